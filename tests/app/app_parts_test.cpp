/*
 * Tests pieces of the application shell: loading language files and falling back to English, the
 * progress form's delayed showing and owner handling, nested busy cursors, and the message form's
 * checkbox and buttons. The language tests point the TDataMain singleton at a temporary folder and
 * reset it at the end, so that later tests see the default folder. The message form test answers
 * each modal dialog through TModalAnswers, whose handler runs on the dialog while it is open.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include "app_fixture.h"
#include "app_texts.h"
#include "message_form.h"
#include "progress_form.h"

namespace loomstep {
namespace {

using test::TModalAnswers;
using test::TTempDir;

void WriteText(const std::filesystem::path& Path, const char* Text)
{
    QFile File(QString::fromStdString(Path.string()));
    // ASSERT in a void helper ends only the helper; the calling test goes on.
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Text);
}

TEST(Language, AFileOverridesTheTextsItHasAndEnglishFillsTheRest)
{
    TTempDir Dir;
    // The file holds a backslash, r, backslash, n as four characters, so the check below shows
    // that the reader turns that escape into a real line break.
    WriteText(Dir / "de.lang",
              "# test\nLanguage = Deutsch\nstrSaveChanges = Änderungen an der Animation speichern?\n"
              "strFrameBeingEdited = Zeile 1\\r\\nZeile 2\nCmdNew.Caption = Neu\n");
    // A file without a Language line is not listed, nor is one without the .lang extension.
    WriteText(Dir / "broken.lang", "strSaveChanges = no language name\n");
    WriteText(Dir / "notes.txt", "Language = Ignored\n");
    TDataMain& Data = TDataMain::Instance();
    Data.SetLanguageFolder(QString::fromStdString(Dir.Path().string()));
    // English comes first though no file for it is in the folder.
    EXPECT_EQ(Data.Languages(), (QStringList{QStringLiteral("English"), QStringLiteral("Deutsch")}));

    ASSERT_TRUE(Data.SelectLanguage(QStringLiteral("Deutsch")));
    EXPECT_EQ(Tr(msgkey::strSaveChanges), QStringLiteral("Änderungen an der Animation speichern?"));
    EXPECT_EQ(Tr(msgkey::strFrameBeingEdited), QStringLiteral("Zeile 1\r\nZeile 2"));
    EXPECT_EQ(Tr(QStringLiteral("CmdNew.Caption"), QStringLiteral("New")), QStringLiteral("Neu"));
    // A key the file lacks gives the English text, and a key given with its own default text gives
    // that default.
    EXPECT_EQ(Tr(msgkey::strCouldNotBeFound), QStringLiteral("The file %s could not be found."));
    EXPECT_EQ(Tr(QStringLiteral("CmdOpen.Caption"), QStringLiteral("Open")), QStringLiteral("Open"));

    // An unknown name fails and leaves English selected, whose built-in texts are then returned.
    EXPECT_FALSE(Data.SelectLanguage(QStringLiteral("Klingon")));
    EXPECT_EQ(Data.Language(), QStringLiteral("English"));
    EXPECT_EQ(Tr(msgkey::strSaveChanges), QStringLiteral("Do you want to save the changes to current animation?"));
    Data.SetLanguageFolder({});
}

TEST(Language, TheShippedEnglishFileHasEveryMessageKeyWithTheBuiltInText)
{
    TLanguageFile File;
    // Checks that the shipped English file holds every key with exactly the built-in text, so a
    // text changed in only one place is caught.
    ASSERT_TRUE(ReadLanguageFile(QStringLiteral(LOOMSTEP_SOURCE_DATA_DIR "/lang/English.lang"), File));
    EXPECT_EQ(File.Name, QStringLiteral("English"));
    for (const QString& Key : MessageKeys()) {
        SCOPED_TRACE(Key.toStdString());
        ASSERT_TRUE(File.Texts.contains(Key));
        EXPECT_EQ(File.Texts[Key], EnglishText(Key));
    }
}

TEST(ProgressForm, ShowsOnlyAfterTheDelayAndAlwaysGivesTheOwnerBack)
{
    QWidget Owner;
    Owner.show();
    TProgressForm Form;
    // Starting a run disables the owner at once, before any window shows.
    Form.StartProgress(&Owner);
    EXPECT_FALSE(Owner.isEnabled());
    Form.DrawProgress(50);
    EXPECT_FALSE(Form.isVisible());  // quicker than 200 ms: no window
    Form.StopProgress(&Owner);
    EXPECT_TRUE(Owner.isEnabled());
    // Waits past the delay, so a timer left over from the stopped run would have had time to fire.
    QTest::qWait(TProgressForm::ShowDelayMs + 50);
    EXPECT_FALSE(Form.isVisible());  // the timer of a stopped run shows nothing

    Form.StartNeverendingProgress(&Owner);
    QTest::qWait(TProgressForm::ShowDelayMs + 50);
    EXPECT_TRUE(Form.isVisible());
    EXPECT_TRUE(Form.Neverending());
    Form.StopProgress(&Owner);
    EXPECT_FALSE(Form.isVisible());

    try {
        // The scope's last argument makes the form show at once; its destructor runs while the
        // exception unwinds and still enables the owner and hides the form.
        TProgressScope Scope(Form, &Owner, true);
        EXPECT_TRUE(Form.isVisible());
        throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(Owner.isEnabled());
    EXPECT_FALSE(Form.isVisible());
}

TEST(BusyCursor, OnlyTheOutermostPairChangesTheCursor)
{
    // The check below that the cursor is back relies on no cursor being overridden at the start.
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        TBusyCursor Outer;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        {
            TBusyCursor Inner;
            // Each nested TBusyCursor raises the depth, while only the outer one set the override
            // cursor.
            EXPECT_EQ(WaitDepth(), 2);
        }
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    StopWait();  // an unmatched stop changes nothing
    EXPECT_EQ(WaitDepth(), 0);
}

TEST(MessageForm, ShowsUntilTurnedOffAndEscMeansOkWithoutCancel)
{
    bool Show = false;
    // With Show off, Execute returns true without showing anything, so no modal answer is queued
    // for it.
    EXPECT_TRUE(TMessageForm::Execute(nullptr, QStringLiteral("text"), QStringLiteral("caption"), Show, true));

    struct TCase {
        bool AllowCancel;
        bool TickBox;
        const char* Press;  // "ok", "cancel" or "esc"
        bool Result;
    };
    // Three cases: OK with the box ticked; Cancel; and Esc on a dialog without Cancel, which must
    // return true as OK would.
    for (const TCase& C : {TCase{true, true, "ok", true}, TCase{true, false, "cancel", false},
                           TCase{false, false, "esc", true}}) {
        SCOPED_TRACE(C.Press);
        Show = true;
        TModalAnswers Answers;
        // Runs on the modal dialog once it is open; it checks the caption and whether Cancel
        // exists, ticks the box if the case asks, then presses the case's key or button.
        Answers.Then([&](QWidget* W) {
            EXPECT_EQ(W->windowTitle(), QStringLiteral("caption"));
            auto* Buttons = W->findChild<QDialogButtonBox*>();
            EXPECT_EQ(Buttons->button(QDialogButtonBox::Cancel) != nullptr, C.AllowCancel);
            if (C.TickBox) W->findChild<QCheckBox*>()->setChecked(true);
            if (std::string(C.Press) == "ok") Buttons->button(QDialogButtonBox::Ok)->click();
            else if (std::string(C.Press) == "cancel") Buttons->button(QDialogButtonBox::Cancel)->click();
            else QTest::keyClick(W, Qt::Key_Escape);
        });
        EXPECT_EQ(TMessageForm::Execute(nullptr, QStringLiteral("text"), QStringLiteral("caption"), Show, C.AllowCancel),
                  C.Result);
        // Ticking the box turns Show off, so the message is not shown next time; otherwise Show
        // stays on.
        EXPECT_EQ(Show, !C.TickBox);
    }
}

}  // namespace
}  // namespace loomstep

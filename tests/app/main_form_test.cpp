/*
 * Drives the main window through the shared test fixtures. Each test builds a window inside a
 * settings sandbox, acts on it through its actions, dialogs and accessors, and then checks the
 * document, the status bar, the widgets and the stored settings. Modal dialogs are answered ahead
 * of time with TModalAnswers, which is set up before the action that opens them, so the triggering
 * call returns once the answer is given. Tests that check stored values first end the window,
 * either by leaving a scope or by resetting it, and only then reopen the sandbox. The default
 * dither mode is a global shared by every window, so the options test puts it back at its end.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QComboBox>
#include <QImage>
#include <QRadioButton>
#include <QSpinBox>
#include <QKeyEvent>
#include <QTimer>
#include <QTest>
#include <QToolButton>

#include "app_fixture.h"
#include "backstage.h"
#include "editable_image.h"
#include "main_form.h"
#include "options_form.h"
#include "progress_form.h"

namespace loomstep {
namespace {

using test::TModalAnswers;
using test::TSettingsSandbox;
using test::TTempDir;
using test::TWindow;
using test::Q;
using test::WriteGif;

// A fresh sandbox has no stored values, so the window must start from a value-initialised
// TProgramSettings and write every key in the table when it is destroyed.
TEST(MainFormSettings, FirstStartHasTheDefaultsAndWritesEveryValueAtClose)
{
    TSettingsSandbox Sandbox;
    {
        // The inner scope destroys the window before the store is read, because the values are
        // expected to be written at close.
        TWindow W;
        EXPECT_TRUE(W.Form->Settings() == TProgramSettings{});
        EXPECT_EQ(TEditableImage::DefaultDitherMode, TDitherMode::dmFloydSteinberg);
        EXPECT_TRUE(W.Form->Img().Looping);
        EXPECT_EQ(W.Form->Img().RepeatCount, 0);
    }
    auto S = Sandbox.Open();
    const std::pair<const char*, QVariant> Expected[] = {
        {"WelcomeScreen", true},       {"UseWizard", true},       {"ColorReduction", 1},   {"Dithering", 0},
        {"TipNumber", 0},              {"ImageEditor", QString()}, {"DefaultForever", true}, {"DefaultRepeatCnt", 1},
        {"DefaultDelay", 500},         {"ShowFrameEditingMsg", true}, {"BlankFrameWidth", 200},
        {"BlankFrameHeight", 200},     {"BrushSize", 1},          {"BrushSmooth", true},   {"BrushStyle", 0},
        {"ShapeWidth", 1},             {"ShapeSmooth", true},     {"ShapeFill", 0},        {"LineWidth", 1},
        {"LineSmooth", true},          {"InterfaceLanguage", QStringLiteral("English")},
        {"OnionSkin", false},          {"OnionSkinPrevious", 1},  {"OnionSkinNext", 1},  {"OnionSkinOpacity", 30},
        {"OnionSkinPreviousColor", QStringLiteral("#e0301e")}, {"OnionSkinNextColor", QStringLiteral("#1e9e3c")},
        {"OnionSkinOverFrame", false},
    };
    for (const auto& [Name, Value] : Expected) {
        SCOPED_TRACE(Name);
        ASSERT_TRUE(S->contains(Name));
        // Both sides go through toString, so a stored bool or int matches its table entry whatever
        // type the store hands back, and QString() matches an empty value.
        EXPECT_EQ(S->value(Name).toString(), Value.toString());
    }
}

TEST(MainFormSettings, StoredNumbersOutsideTheChoicesKeepTheDefaults)
{
    struct TCase {
        QVariant Stored;
        TColorReduction Read;
        int Written;
    };
    // Each case stores one colour reduction and checks what is read and written back. For example,
    // 5 is outside the choices, so it reads as rmQuantizeWindows and is written back as 1, and the
    // text "x" behaves the same way. The values 0 and 2 are valid choices and are kept.
    for (const TCase& C : {TCase{5, TColorReduction::rmQuantizeWindows, 1}, TCase{0, TColorReduction::rmNetscape, 0},
                           TCase{2, TColorReduction::rmQuantize, 2}, TCase{QStringLiteral("x"), TColorReduction::rmQuantizeWindows, 1}}) {
        SCOPED_TRACE(C.Stored.toString().toStdString());
        TSettingsSandbox Sandbox;
        Sandbox.Open()->setValue("ColorReduction", C.Stored);
        // The value 7 is outside the dither choices, so it must fall back to Floyd-Steinberg,
        // which is written back as 0. The delay of 120 is in range and is kept, which shows that
        // only the bad values are replaced.
        Sandbox.Open()->setValue("Dithering", 7);
        Sandbox.Open()->setValue("DefaultDelay", 120);
        {
            TWindow W;
            EXPECT_EQ(W.Form->Settings().ColorReduction, C.Read);
            EXPECT_EQ(W.Form->Settings().Dithering, TDitherMode::dmFloydSteinberg);
            EXPECT_EQ(W.Form->Settings().DefaultDelay, 120);
        }
        // What is written at close is the value the window used, not the value it found, so a bad
        // stored number is overwritten.
        EXPECT_EQ(Sandbox.Open()->value("ColorReduction").toInt(), C.Written);
        EXPECT_EQ(Sandbox.Open()->value("Dithering").toInt(), 0);
    }
}

TEST(MainFormRecentFiles, KeepsTheFourNewestNewestFirstAndMovesAReopenedOne)
{
    TSettingsSandbox Sandbox;
    TTempDir Dir;
    std::vector<QString> Paths;
    // The sixth name holds markup and an entity, to check that the welcome page shows it as text
    // rather than reading it.
    for (const char* Name : {"1.gif", "2.gif", "3.gif", "4.gif", "5.gif", "<u>6 &amp; co<u>.gif"}) {
        WriteGif(Dir / Name);
        Paths.push_back(Q(Dir / Name));
    }
    {
        TWindow W;
        for (const QString& P : Paths) ASSERT_TRUE(W.Form->OpenGIF(P, false, {}, true, false));
        // Six files were opened, so only the newest four remain, newest first: 6, 5, 4, 3.
        EXPECT_EQ(W.Form->RecentFiles().Items(), (QStringList{Paths[5], Paths[4], Paths[3], Paths[2]}));
        W.Form->OpenGIF(Paths[3], false, {}, true, false);
        // Reopening file 4, which is already listed, moves it to the front without duplicating it.
        // The list shifts to 4, 6, 5, 3.
        EXPECT_EQ(W.Form->RecentFiles().Items(), (QStringList{Paths[3], Paths[5], Paths[4], Paths[2]}));
        // The welcome page lists them by file name, as plain text.
        const auto Entries = W.Form->Backstage()->findChildren<QToolButton*>(QStringLiteral("RecentFile"));
        ASSERT_EQ(Entries.size(), 4);
        // The "&" is doubled so the button does not read it as a mnemonic, and the tags stay
        // literal characters.
        EXPECT_EQ(Entries[1]->text(), QStringLiteral("<u>6 &&amp; co<u>.gif"));
        // The tool tip is rich text, so the full path is HTML-escaped, and white-space:pre keeps a
        // long path on one line.
        EXPECT_EQ(Entries[1]->toolTip(), QStringLiteral("<p style='white-space:pre'>%1</p>").arg(Paths[5].toHtmlEscaped()));
    }
    auto S = Sandbox.Open();
    // The list is stored under the MRU group as MRU1 to MRU4. MRU5 being absent shows that the
    // four-entry limit also holds on disk.
    S->beginGroup("MRU");
    EXPECT_EQ(S->value("MRU1").toString(), Paths[3]);
    EXPECT_EQ(S->value("MRU4").toString(), Paths[2]);
    EXPECT_FALSE(S->contains("MRU5"));
}

TEST(MainFormStart, CommandLineWordsAreOnePathAndTheWelcomePageShowsOnlyWithout)
{
    TTempDir Dir;
    std::filesystem::create_directories(Dir / "My Files");
    WriteGif(Dir / "My Files" / "a b.gif", 3);
    // The path contains two spaces, so splitting it gives three words, the way a shell would pass
    // an unquoted path.
    const QStringList Words = Q(Dir / "My Files" / "a b.gif").split(u' ');
    ASSERT_EQ(Words.size(), 3);
    struct TCase {
        QStringList Args;
        bool WelcomeSetting;
        bool WelcomeShown;
        int Frames;
    };
    // The cases are: words that rejoin to one existing file, which gives 3 frames and no welcome
    // page; no arguments with the welcome setting on, which shows the page; no arguments with it
    // off; and a missing file, which is reported and gives no frames and no welcome page.
    for (const TCase& C : {TCase{Words, true, false, 3}, TCase{{}, true, true, 0}, TCase{{}, false, false, 0},
                           TCase{{Q(Dir / "missing.gif")}, true, false, 0}}) {
        SCOPED_TRACE(C.Args.join(u' ').toStdString());
        TSettingsSandbox Sandbox;
        Sandbox.Open()->setValue("WelcomeScreen", C.WelcomeSetting);
        TModalAnswers Answers;
        // The answer is queued in every case, but only the missing-file case opens a box to use
        // it.
        Answers.Press(QMessageBox::Ok);  // a missing file is reported
        TWindow W(C.Args);
        // Waiting lets anything the window defers past construction run before the checks.
        QTest::qWait(60);
        EXPECT_EQ(W.Form->BackstageVisible(), C.WelcomeShown);
        EXPECT_EQ(W.Form->Img().Count, C.Frames);
        EXPECT_EQ(W.Form->Modified(), false);
        // The title names the file only when frames were loaded.
        EXPECT_EQ(W.Form->windowTitle(), C.Frames ? QStringLiteral("Loomstep - a b.gif") : QStringLiteral("Loomstep"));
    }
}

TEST(MainFormStart, SeveralFilesFromAFileManagerMakeANewAnimation)
{
    TTempDir Dir;
    QStringList Pictures;
    for (const char* Name : {"one.png", "two.png", "three.png"}) {
        QImage Picture(6, 4, QImage::Format_ARGB32);
        Picture.fill(Qt::red);
        ASSERT_TRUE(Picture.save(Q(Dir / Name)));
        Pictures << Q(Dir / Name);
    }
    TSettingsSandbox Sandbox;
    // Several picture paths as arguments become the frames of one new animation, not separate
    // documents. The width of 6 comes from the pictures.
    TWindow W(Pictures);
    QTest::qWait(60);
    EXPECT_FALSE(W.Form->BackstageVisible());
    EXPECT_EQ(W.Form->Img().Count, 3);
    EXPECT_EQ(W.Form->Img().ScreenWidth, 6);
}

TEST(MainFormActions, EnableRulesFollowTheDocument)
{
    TSettingsSandbox Sandbox;
    TTempDir Dir;
    WriteGif(Dir / "a.gif", 3);
    TWindow W;
    TActionSet& A = W.Form->Actions();
    auto Enabled = [&](const char* Name) { return A[Name]->isEnabled(); };
    // With an empty document nothing can be saved, edited or undone.
    for (const char* Name : {"CmdSave", "CmdSaveAs", "CmdUndo", "CmdRedo", "CmdCut", "CmdDelete", "CmdUp", "CmdDown"})
        EXPECT_FALSE(Enabled(Name)) << Name;
    for (const char* Name : {"CmdNew", "CmdOpen", "CmdExit", "CmdOptions", "CmdHelp", "CmdAbout"})
        EXPECT_TRUE(Enabled(Name)) << Name;
    EXPECT_EQ(W.Form->StatusText(TMainForm::spFrames), QStringLiteral("0 frames"));

    // Opening a file enables saving but leaves the undo history empty.
    ASSERT_TRUE(W.Form->OpenGIF(Q(Dir / "a.gif"), false, {}, true, false));
    for (const char* Name : {"CmdSave", "CmdSaveAs"}) EXPECT_TRUE(Enabled(Name)) << Name;
    EXPECT_FALSE(Enabled("CmdUndo"));  // opening clears the history
    EXPECT_EQ(W.Form->StatusText(TMainForm::spSize), QStringLiteral("4 x 3"));
    EXPECT_EQ(W.Form->StatusText(TMainForm::spFrames), QStringLiteral("3 frames"));
    // The three frames total 0.3 seconds in the duration panel.
    EXPECT_EQ(W.Form->StatusText(TMainForm::spDuration), QStringLiteral("0.3 sec"));

    // An action whose command is not there yet stays disabled, whatever its rule says.
    for (QAction* Action : A.All()) {
        // Available reports whether the action has a command behind it. Such actions must stay
        // disabled even after the document rules above have run.
        if (!TActionSet::Available(Action)) {
            EXPECT_FALSE(Action->isEnabled()) << Action->objectName().toStdString();
        }
    }

    // Records an undo step by hand: start the step, snapshot the image, then change it.
    // UpdateActions is called so the action states reflect the new history.
    W.Form->Undo().StartUndoAction();
    W.Form->Undo().AddStepChangeImage(W.Form->Img());
    W.Form->Img().DeleteFrame(0);
    W.Form->UpdateActions();
    EXPECT_TRUE(Enabled("CmdUndo"));
    // Undoing brings back the deleted frame, and it counts as a change, so the document is
    // modified and Redo becomes possible.
    A["CmdUndo"]->trigger();
    EXPECT_EQ(W.Form->Img().Count, 3);
    EXPECT_TRUE(W.Form->Modified());
    EXPECT_TRUE(Enabled("CmdRedo"));
    EXPECT_EQ(W.Form->StatusText(TMainForm::spDuration), QStringLiteral("0.3 sec"));
}

// Widgets that read "&" as a mnemonic must give every single "&" a letter or digit to mark (a
// "&" meant as text is written "&&"), and a label's mnemonic needs a buddy to show as one.
std::vector<std::string> AmpersandFaults(QWidget* Root)
{
    std::vector<std::string> Faults;
    // Finds a lone or odd-length run of "&" that is not followed by a letter or digit. For
    // example, "A & B" matches, while "Export && Send" and "&File" do not, because in the first
    // the pair is literal and in the second the mark has a letter.
    const QRegularExpression Stray(QStringLiteral("(^|[^&])&(&&)*([^&A-Za-z0-9]|$)"));
    // Finds an odd-length run of "&" directly before a letter or digit, which means a real
    // mnemonic mark.
    const QRegularExpression Mnemonic(QStringLiteral("(^|[^&])(&&)*&[A-Za-z0-9]"));
    auto Check = [&](const QString& Text, const QString& Where) {
        if (Stray.match(Text).hasMatch()) Faults.push_back((Where + ": " + Text).toStdString());
    };
    for (auto* Box : Root->findChildren<QGroupBox*>()) Check(Box->title(), "group");
    for (auto* Button : Root->findChildren<QAbstractButton*>()) Check(Button->text(), "button");
    for (auto* Tabs : Root->findChildren<QTabBar*>())
        for (int I = 0; I < Tabs->count(); ++I) Check(Tabs->tabText(I), "tab");
    for (auto* Label : Root->findChildren<QLabel*>()) {
        // Rich-text labels are skipped because "&" there starts an HTML entity, not a mnemonic.
        if (Label->textFormat() == Qt::RichText || Qt::mightBeRichText(Label->text())) continue;
        // A label with a buddy shows its mnemonic, so its text gets the same check as buttons. A
        // label without a buddy must have no mnemonic at all.
        if (Label->buddy()) Check(Label->text(), "label");
        else if (Mnemonic.match(Label->text()).hasMatch())
            Faults.push_back(("label without a buddy: " + Label->text()).toStdString());
    }
    return Faults;
}

TEST(MainFormLooks, AmpersandsMarkMnemonicsOrShowAsText)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    // The welcome page is shown so that its group boxes and buttons are checked as well.
    W.Form->ShowBackstage(true);
    EXPECT_EQ(AmpersandFaults(W.Form.get()), std::vector<std::string>{});
    // The backstage's export page names itself with a real ampersand.
    bool Export = false;
    // The doubled "&" is what a single visible "&" must look like in a group title.
    for (auto* Box : W.Form->findChildren<QGroupBox*>()) Export = Export || Box->title() == QStringLiteral("Export && Send");
    EXPECT_TRUE(Export);
    W.Form->ShowBackstage(false);
    // Insert Blank Frame asks on an empty animation; its colour label marks its button.
    TModalAnswers Answers;
    // Starting with a fault makes the check fail if the dialog never opens.
    std::vector<std::string> Faults = {"not shown"};
    Answers.Then([&](QWidget* Dialog) {
        Faults = AmpersandFaults(Dialog);
        // Rejecting closes the dialog without inserting a frame.
        static_cast<QDialog*>(Dialog)->reject();
    });
    W.Form->Actions()["CmdInsertBlank"]->trigger();
    EXPECT_EQ(Faults, std::vector<std::string>{});
}

TEST(MainFormLooks, SmallDialogsAreWideEnoughForTheirTitles)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    // A selected frame gives the three commands something to act on, so each one opens its dialog.
    W.Form->Img().AddFrame32(TBitmap32(4, 4, clWhite32));
    W.Form->RefreshAll();
    W.Form->SelectFrame(0, true);
    for (const char* Action : {"CmdRotateSelection", "CmdResizeAnimation", "CmdCanvasSize"}) {
        TModalAnswers Answers;
        int Width = 0, Wanted = -1;
        QString Title;
        Answers.Then([&](QWidget* Dialog) {
            Title = Dialog->windowTitle();
            Width = Dialog->width();
            Wanted = DialogWidthForTitle(Title);
            static_cast<QDialog*>(Dialog)->reject();
        });
        W.Form->Actions()[QString::fromLatin1(Action)]->trigger();
        // Every queued answer was used, so the dialog really opened.
        ASSERT_TRUE(Answers.AllUsed()) << Action;
        EXPECT_GE(Width, Wanted) << Action << ' ' << Title.toStdString();
        // The wanted width must exceed the bare text width of the title, so it leaves room beyond
        // the text itself.
        EXPECT_GT(Wanted, QFontMetrics(QApplication::font()).horizontalAdvance(Title)) << Action;
    }
}

TEST(MainFormLooks, ShadowHasAnIconAndCommandButtonsAHint)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    // A command no icon theme has a picture for draws its own.
    EXPECT_FALSE(W.Form->Actions()["CmdShadow"]->icon().isNull());
    EXPECT_TRUE(W.Form->testAttribute(Qt::WA_AlwaysShowToolTips));
    int Buttons = 0;
    for (auto* Button : W.Form->findChildren<QToolButton*>()) {
        // A tool button carries its action either as its default action or in an "action"
        // property, so both places are tried.
        auto* Action = Button->defaultAction() ? Button->defaultAction() : qobject_cast<QAction*>(Button->property("action").value<QObject*>());
        if (!Action || Action->text().isEmpty()) continue;
        ++Buttons;
        EXPECT_FALSE(Button->toolTip().isEmpty()) << Action->objectName().toStdString();
        // A button's hint begins with its action's own tool tip and may add a description line
        // after it, as the Resize Animation hint below shows.
        EXPECT_TRUE(Button->toolTip().startsWith(Action->toolTip())) << Button->toolTip().toStdString();
    }
    // The count keeps the loop from passing when no buttons are found.
    EXPECT_GT(Buttons, 40);  // the tool bar's sixteen and the ribbon's
    auto* Resize = W.Form->findChild<QToolButton*>(QStringLiteral("btnResizeAnimation"));
    ASSERT_NE(Resize, nullptr);
    EXPECT_EQ(Resize->toolTip(), QStringLiteral("Resize Animation\nChanges the size of the animation"));
}

TEST(MainFormLooks, AWindowOpenedOnAFileGivesTheEditorTheKeys)
{
    TSettingsSandbox Sandbox;
    TTempDir Dir;
    WriteGif(Dir / "a.gif", 2);
    TWindow W({Q(Dir / "a.gif")});
    W.Form->resize(1100, 720);
    W.Form->show();
    W.Form->activateWindow();
    // Focus can only be checked once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(W.Form.get()));
    EXPECT_EQ(QApplication::focusWidget(), W.Form->KeyReceiver());
}

TEST(MainFormLooks, TheEditorTakesTheKeysWhenTheFirstFrameArrives)
{
    // The welcome page had the keyboard; a picture inserted from a dialog makes the first frame.
    TSettingsSandbox Sandbox;
    TWindow W;
    W.Form->resize(1100, 720);
    W.Form->show();
    W.Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(W.Form.get()));
    W.Form->ShowBackstage(false);
    // Clearing focus keeps an earlier focus widget from making the check pass by accident.
    if (QWidget* Had = QApplication::focusWidget()) Had->clearFocus();
    W.Form->Img().AddFrame32(TBitmap32(8, 6, clWhite32));
    W.Form->RefreshAll();
    W.Form->SelectFrame(0, true);
    EXPECT_EQ(QApplication::focusWidget(), W.Form->KeyReceiver());
}

TEST(MainFormClose, TheUnsavedChangesQuestionDecidesWhetherTheWindowCloses)
{
    TSettingsSandbox Sandbox;
    TTempDir Dir;
    std::filesystem::create_directories(Dir / "gone");
    WriteGif(Dir / "gone" / "a.gif", 2);
    WriteGif(Dir / "b.gif", 2);
    // The size is kept so the end of the test can see that "yes, saved" rewrote b.gif.
    const auto BSize = std::filesystem::file_size(Dir / "b.gif");

    struct TCase {
        const char* Name;
        std::filesystem::path File;
        std::vector<QMessageBox::StandardButton> Answers;
        bool Closes;
        bool StaysModified;
    };
    // Yes with a save that fails (the file's folder is gone) keeps the window: the work is not lost.
    for (const TCase& C : {TCase{"cancel", Dir / "b.gif", {QMessageBox::Cancel}, false, true},
                           TCase{"no", Dir / "b.gif", {QMessageBox::No}, true, true},
                           TCase{"yes, saved", Dir / "b.gif", {QMessageBox::Yes}, true, false},
                           TCase{"yes, save fails", Dir / "gone" / "a.gif", {QMessageBox::Yes, QMessageBox::Ok}, false, true}}) {
        SCOPED_TRACE(C.Name);
        TWindow W;
        W.Form->show();
        ASSERT_TRUE(W.Form->OpenGIF(Q(C.File), false, {}, true, false));
        // Deleting a frame leaves one frame, so a successful save writes a smaller file.
        W.Form->Img().DeleteFrame(0);
        W.Form->SetModified(true);
        // The folder is removed after the file is opened, so the later save into it must fail.
        if (C.File.parent_path().filename() == "gone") std::filesystem::remove_all(C.File.parent_path());
        TModalAnswers Answers;
        // Answers are used in order: first the save question, then Ok on the failure report in the
        // last case.
        for (auto A : C.Answers) Answers.Press(A);
        // close returns whether the window agreed to close.
        EXPECT_EQ(W.Form->close(), C.Closes);
        EXPECT_TRUE(Answers.AllUsed());
        ASSERT_FALSE(Answers.Texts.empty());
        EXPECT_EQ(Answers.Texts[0], "Do you want to save the changes to current animation?");
        EXPECT_EQ(W.Form->isVisible(), !C.Closes);
        // Answering the question never changes the frames. A failed save keeps the document
        // modified.
        EXPECT_EQ(W.Form->Img().Count, 1);  // the document is untouched by the question
        EXPECT_EQ(W.Form->Modified(), C.StaysModified);
    }
    EXPECT_LT(std::filesystem::file_size(Dir / "b.gif"), BSize);  // "yes, saved" wrote one frame
}

TEST(MainFormLoading, EscDuringALoadAbortsItAndKeepsTheDocument)
{
    TSettingsSandbox Sandbox;
    TTempDir Dir;
    WriteGif(Dir / "first.gif", 2);
    WriteGif(Dir / "long.gif", 40);
    TWindow W;
    W.Form->show();
    ASSERT_TRUE(W.Form->OpenGIF(Q(Dir / "first.gif"), false, {}, true, false));
    // The key arrives while the load runs: its progress reports let events through.
    QTimer::singleShot(0, W.Form.get(), [&] {
        QCoreApplication::postEvent(W.Form.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    // The abort leaves OpenGIF as an ELoadAborted exception, not as a false return.
    EXPECT_THROW(W.Form->OpenGIF(Q(Dir / "long.gif"), false, {}, true, false), ELoadAborted);
    // The document open before the load keeps its two frames and its file name.
    EXPECT_EQ(W.Form->Img().Count, 2);
    EXPECT_EQ(W.Form->FileName(), Q(Dir / "first.gif"));
    EXPECT_TRUE(W.Form->isEnabled());  // the progress window gave the window back
    EXPECT_EQ(W.Form->StatusText(TMainForm::spMessage), QStringLiteral("Ready"));
}

TEST(MainFormOptions, OkWritesTheChoicesBackAndCancelChangesNothing)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    // The New Wizard command is hidden while UseWizard is on, because New already opens the
    // wizard.
    ASSERT_FALSE(W.Form->Actions()["CmdNewWizard"]->isVisible());  // "New" opens the wizard already
    for (bool Ok : {false, true}) {
        SCOPED_TRACE(Ok ? "OK" : "Cancel");
        TModalAnswers Answers;
        Answers.Then([Ok](QWidget* Dialog) {
            auto* Form = static_cast<TOptionsForm*>(Dialog);
            // The delay is shown in hundredths of a second, so the stored 500 ms appears as 50,
            // and 25 means 250 ms.
            EXPECT_EQ(Form->seDelay->value(), 50);  // 500 ms shown in hundredths
            EXPECT_EQ(Form->cbLanguage->itemText(0), QStringLiteral("English"));
            Form->seDelay->setValue(25);
            Form->cbUseWizard->setChecked(false);
            // Choosing Repeat turns off loop forever, with a count of 4.
            Form->rbRepeat->setChecked(true);
            Form->seRepeat->setValue(4);
            // Dithering index 1 is read back below as dmNearest.
            Form->cbDithering->setCurrentIndex(1);
            if (Ok) Form->accept();
            else Form->reject();
        });
        W.Form->Actions()["CmdOptions"]->trigger();
        const TProgramSettings& S = W.Form->Settings();
        EXPECT_EQ(S.DefaultDelay, Ok ? 250 : 500);
        EXPECT_EQ(S.UseWizard, !Ok);
        EXPECT_EQ(S.DefaultForever, !Ok);
        EXPECT_EQ(S.DefaultRepeatCnt, Ok ? 4 : 1);
        EXPECT_EQ(TEditableImage::DefaultDitherMode, Ok ? TDitherMode::dmNearest : TDitherMode::dmFloydSteinberg);
        // Once OK turns UseWizard off, the separate New Wizard command becomes visible.
        EXPECT_EQ(W.Form->Actions()["CmdNewWizard"]->isVisible(), Ok);
    }
    // Destroying the window writes the settings, including the dither choice of 1.
    W.Form.reset();
    EXPECT_EQ(Sandbox.Open()->value("Dithering").toInt(), 1);
    // The dither default is a global shared by later tests, so it is restored here.
    TEditableImage::DefaultDitherMode = TDitherMode::dmFloydSteinberg;
}

TEST(MainFormWelcome, TheCheckBoxSetsTheSettingAndBlankAnimationLeavesThePage)
{
    TSettingsSandbox Sandbox;
    {
        TWindow W;
        QTest::qWait(60);
        ASSERT_TRUE(W.Form->BackstageVisible());
        QCheckBox* Box = W.Form->Backstage()->DontShowBox();
        EXPECT_FALSE(Box->isChecked());
        // Clicking the box changes the setting right away, before the window closes.
        Box->click();
        EXPECT_FALSE(W.Form->Settings().WelcomeScreen);
        // The button is found by its object name.
        W.Form->Backstage()->findChild<QToolButton*>(QStringLiteral("Create New Blank Animation"))->click();
        EXPECT_FALSE(W.Form->BackstageVisible());
    }
    EXPECT_FALSE(Sandbox.Open()->value("WelcomeScreen").toBool());
}

}  // namespace
}  // namespace loomstep

// The Flash wizard driven through its real pages, and its command in the main window.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>

#include "app_fixture.h"
#include "file_io.h"
#include "flash_movie.h"
#include "flash_wizard.h"
#include "swf_reader.h"
#include "wav_bytes.h"

namespace loomstep {
namespace {

using test::Q;
using test::TModalAnswers;

// Builds a test animation of Frames frames, each 6 by 4 pixels with its AnimateInterval set to
// Delay. The first colour argument steps by 60 per frame so frames differ; the uint8_t cast wraps
// past 255, so frame 5 gets 300 - 256 = 44.
TEditableImage Animation(int Frames, std::int32_t Delay)
{
    TEditableImage Img;
    for (int I = 0; I < Frames; ++I) {
        Img.AddFrame32(TBitmap32(6, 4, Color32(std::uint8_t(60 * I), 120, 30)));
        Img.Frames[std::size_t(I)].AnimateInterval = Delay;
    }
    return Img;
}

// Chooses Path in the next file dialog, after checking its title and filters.
void Choose(TModalAnswers& Answers, const QString& Path, const QString& Title, const QStringList& Filters,
            std::function<void()> Then = {})
{
    // Queues a handler for the next modal widget. A failed ASSERT inside the lambda only leaves
    // the lambda, but it still fails the test. Then runs after accept(), so a test can change the
    // disk between choosing a path and the wizard writing to it.
    Answers.Then([=](QWidget* W) {
        auto* Dialog = qobject_cast<QFileDialog*>(W);
        ASSERT_NE(Dialog, nullptr);
        EXPECT_EQ(Dialog->windowTitle(), Title);
        EXPECT_EQ(Dialog->nameFilters(), Filters);
        test::TypeFileName(Dialog, Path);
        static_cast<QDialog*>(Dialog)->accept();
        if (Then) Then();
    });
}

// Queues a rejection of the next file dialog, as if the user closed the save dialog.
void Cancel(TModalAnswers& Answers)
{
    Answers.Then([](QWidget* W) {
        ASSERT_NE(qobject_cast<QFileDialog*>(W), nullptr);
        static_cast<QDialog*>(W)->reject();
    });
}

// The expected look of one wizard page: which page it is, its title label, the caption of Next,
// and whether Back is enabled.
struct TPageLook {
    TfmFlashWiz::TPage Page;
    QString Title, Next;
    bool Back;
};
// Checks all four parts together, so each page step in a test is one line.
void ExpectPage(const TfmFlashWiz& W, const TPageLook& L)
{
    EXPECT_EQ(W.Page(), L.Page);
    EXPECT_EQ(W.lblTitle->text(), L.Title);
    EXPECT_EQ(W.btnNext->text(), L.Next);
    EXPECT_EQ(W.btnBack->isEnabled(), L.Back);
}

// Every save dialog in these tests must show exactly this title and this single filter.
const QStringList SwfFilter = {QStringLiteral("Flash File (*.swf)")};
const QString SaveTitle = QStringLiteral("Save Flash Animation");

// Each test gets its own settings sandbox and a fresh temporary folder. The is_empty check relies
// on Dir starting empty.
class FlashWizard : public ::testing::Test {
protected:
    test::TSettingsSandbox Settings;
    test::TTempDir Dir{"loomstep-flash-wizard"};
};

TEST_F(FlashWizard, PagesSaveAndShowTheCodeAskingAgainAfterBack)
{
    const TEditableImage Img = Animation(3, 100);
    TfmFlashWiz W(Img);
    W.show();
    TModalAnswers Answers;
    EXPECT_EQ(W.windowTitle(), "Export To Flash Wizard");
    // The link field starts with only the scheme prefix. The sound test relies on this default
    // producing no link button.
    EXPECT_EQ(W.edWebsite->text(), "http://");
    EXPECT_EQ(W.OriginalCode(), QString::fromStdString(FlashHtmlTemplate()));
    // Back is disabled only on the first page.
    ExpectPage(W, {TfmFlashWiz::fpLink, "Link to a Website", "&Next >", false});
    W.edWebsite->setText(QStringLiteral("http://example.org/"));
    W.btnNext->click();
    ExpectPage(W, {TfmFlashWiz::fpSound, "Sound", "&Next >", true});
    EXPECT_TRUE(W.rbLoop->isChecked());
    W.btnBack->click();
    ExpectPage(W, {TfmFlashWiz::fpLink, "Link to a Website", "&Next >", false});
    W.btnNext->click();
    // Two Next clicks from the link page reach Ready, so the sound page goes on with no file
    // named.
    W.btnNext->click();
    ExpectPage(W, {TfmFlashWiz::fpReady, "Ready", "&Next >", true});

    // A cancelled save dialog keeps "Ready" and writes nothing.
    Cancel(Answers);
    // The answer is queued before the click because the save dialog is modal and the click returns
    // only after it is answered.
    W.btnNext->click();
    // AllUsed confirms that the dialog actually opened and consumed the queued answer.
    EXPECT_TRUE(Answers.AllUsed());
    ExpectPage(W, {TfmFlashWiz::fpReady, "Ready", "&Next >", true});
    EXPECT_TRUE(std::filesystem::is_empty(Dir.Path()));

    const auto First = Dir / "first.swf";
    Choose(Answers, Q(First), SaveTitle, SwfFilter);
    W.btnNext->click();
    ExpectPage(W, {TfmFlashWiz::fpHtmlCode, "HTML Code", "&Finish", true});
    const QString Code = W.memCode->toPlainText();
    EXPECT_TRUE(Code.contains(QStringLiteral("value=\"first.swf\"")));
    EXPECT_TRUE(Code.contains(QStringLiteral("<embed src=\"first.swf\"")));
    // The 6 by 4 image size appears twice in the code, once for the object tag and once for the
    // embed tag.
    EXPECT_EQ(Code.count(QStringLiteral("width=\"6\" height=\"4\"")), 2);
    EXPECT_TRUE(W.memCode->isReadOnly());
    EXPECT_EQ(W.memCode->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(W.memCode->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(W.memCode->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    const test::TSwfFile Movie = test::ReadSwf(ReadFileBytes(First));
    // Three image frames give 3 * 2 + 1 = 7 movie frames.
    EXPECT_EQ(Movie.FrameCount, 3 * 2 + 1);
    // Exactly one button is defined because the link field now holds a real address.
    EXPECT_EQ(Movie.Count(test::tDefineButton2), 1);

    W.btnCopy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Code);

    // Back and Next again asks again and rebuilds the code from the original.
    W.btnBack->click();
    ExpectPage(W, {TfmFlashWiz::fpReady, "Ready", "&Next >", true});
    const auto Second = Dir / "second & last.swf";
    Choose(Answers, Q(Second), SaveTitle, SwfFilter);
    W.btnNext->click();
    EXPECT_TRUE(Answers.AllUsed());
    ExpectPage(W, {TfmFlashWiz::fpHtmlCode, "HTML Code", "&Finish", true});
    // The file name is percent-encoded in the code: the space becomes %20 and the ampersand
    // becomes %26.
    EXPECT_TRUE(W.memCode->toPlainText().contains(QStringLiteral("value=\"second%20%26%20last.swf\"")));
    // No trace of the first name remains, so the code was rebuilt from the template rather than
    // edited from the previous result.
    EXPECT_FALSE(W.memCode->toPlainText().contains(QStringLiteral("first.swf")));
    EXPECT_TRUE(std::filesystem::exists(Second));

    // On the last page Next reads Finish; clicking it accepts and hides the dialog.
    W.btnNext->click();
    EXPECT_EQ(W.result(), QDialog::Accepted);
    EXPECT_FALSE(W.isVisible());
}

TEST_F(FlashWizard, SoundPageChecksTheFileBeforeGoingOn)
{
    const TEditableImage Img = Animation(2, 100);
    TfmFlashWiz W(Img);
    W.show();
    TModalAnswers Answers;
    W.btnNext->click();
    ASSERT_EQ(W.Page(), TfmFlashWiz::fpSound);

    const auto Tone = Dir / "tone.wav";
    // Tone is a well-formed WAV from the test helper. Short is ten 'R' bytes, which is not a
    // usable sound file.
    WriteFileAtomic(Tone, test::Wav(22050, 1, 2205));
    const auto Short = Dir / "short.wav";
    WriteFileAtomic(Short, std::vector<std::uint8_t>(10, 'R'));
    // Play and stop only for a name of an existing file.
    struct TCase {
        QString Text;
        bool Enabled;
    };
    // The cases are empty text, a missing file, a folder and a real file. Only the real file
    // enables Play and Stop.
    for (const TCase& C : {TCase{QString(), false}, {Q(Dir / "none.wav"), false}, {Q(Dir.Path()), false}, {Q(Tone), true}}) {
        W.edSound->setText(C.Text);
        EXPECT_EQ(W.btnPlay->isEnabled(), C.Enabled) << C.Text.toStdString();
        EXPECT_EQ(W.btnStop->isEnabled(), C.Enabled) << C.Text.toStdString();
    }

    // A file that cannot be used is named in a message and the page stays.
    for (const auto& Bad : {Short, Dir / "none.wav"}) {
        W.edSound->setText(Q(Bad));
        Answers.Press(QMessageBox::Ok);
        W.btnNext->click();
        ASSERT_TRUE(Answers.AllUsed());
        // The message must name the rejected path. The page check below shows that the wizard did
        // not advance.
        EXPECT_NE(Answers.Texts.back().find(Bad.string()), std::string::npos) << Answers.Texts.back();
        EXPECT_EQ(W.Page(), TfmFlashWiz::fpSound);
    }

    // Play reports a file that went away since it was typed.
    const auto Gone = Dir / "gone.wav";
    WriteFileAtomic(Gone, test::Wav(22050, 1, 100));
    W.edSound->setText(Q(Gone));
    ASSERT_TRUE(W.btnPlay->isEnabled());
    // The file is removed after the text is set, so Play stays enabled and the existence check
    // happens only on click.
    std::filesystem::remove(Gone);
    Answers.Press(QMessageBox::Ok);
    W.btnPlay->click();
    ASSERT_TRUE(Answers.AllUsed());
    EXPECT_EQ(Answers.Texts.back(), "Specified file does not exist.");

    // A usable sound, previewed, then played once from a frame of its own. Leaving the page
    // closes the preview.
    W.edSound->setText(Q(Tone));
    // Without a default audio output, Play reports that instead of playing, so each branch asserts
    // what that machine can do.
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        // Machines without sound hardware (build servers) are told so.
        Answers.Press(QMessageBox::Ok);
        W.btnPlay->click();
        ASSERT_TRUE(Answers.AllUsed());
        EXPECT_EQ(Answers.Texts.back(), flash_msg::NoSoundOutput);
        EXPECT_FALSE(W.SoundPlaying());
    } else {
        W.btnPlay->click();
        EXPECT_TRUE(W.SoundPlaying());
        W.btnStop->click();
        EXPECT_FALSE(W.SoundPlaying());
        W.btnPlay->click();
        EXPECT_TRUE(W.SoundPlaying());
    }
    // With play-once chosen, the movie below gets one extra frame.
    W.rbPlayOnce->setChecked(true);
    W.btnNext->click();
    ASSERT_EQ(W.Page(), TfmFlashWiz::fpReady);
    // Moving to Ready stops any preview that was still playing.
    EXPECT_FALSE(W.SoundPlaying());
    const auto Out = Dir / "sound.swf";
    Choose(Answers, Q(Out), SaveTitle, SwfFilter);
    W.btnNext->click();
    ASSERT_EQ(W.Page(), TfmFlashWiz::fpHtmlCode);
    const test::TSwfFile Movie = test::ReadSwf(ReadFileBytes(Out));
    // Two image frames with a play-once sound give 1 + 2 * 2 + 1 = 6 movie frames.
    EXPECT_EQ(Movie.FrameCount, 1 + 2 * 2 + 1);
    EXPECT_EQ(Movie.Count(test::tDefineSound), 1);
    EXPECT_EQ(Movie.Count(test::tDefineButton2), 0) << "the link field was left at http://";
}

TEST_F(FlashWizard, WriteErrorsAndTooLongMoviesKeepReady)
{
    const TEditableImage Img = Animation(2, 100);
    TfmFlashWiz W(Img);
    W.show();
    TModalAnswers Answers;
    W.btnNext->click();
    W.btnNext->click();
    ASSERT_EQ(W.Page(), TfmFlashWiz::fpReady);
    // The chosen folder goes away before the movie is written.
    const auto Folder = Dir / "gone";
    std::filesystem::create_directory(Folder);
    const QString Target = Q(Folder / "loomstep-flash.swf");
    // The callback deletes the chosen folder after the dialog is accepted, so the write fails.
    Choose(Answers, Target, SaveTitle, SwfFilter, [&] { std::filesystem::remove_all(Folder); });
    // This answers the error message box that follows the failed write.
    Answers.Press(QMessageBox::Ok);
    W.btnNext->click();
    ASSERT_TRUE(Answers.AllUsed());
    EXPECT_TRUE(Answers.Texts.back().starts_with("Could not save the Flash animation " + Target.toStdString()))
        << Answers.Texts.back();
    EXPECT_EQ(W.Page(), TfmFlashWiz::fpReady);
    // Even though the page stays on Ready, the code text already names the chosen file.
    EXPECT_TRUE(W.memCode->toPlainText().contains(QStringLiteral("loomstep-flash.swf")));

    // Too many frames: said before any file is asked for.
    const TEditableImage Long = Animation(6, 655350);
    TfmFlashWiz L(Long);
    L.show();
    L.btnNext->click();
    L.btnNext->click();
    Answers.Press(QMessageBox::Ok);
    L.btnNext->click();
    ASSERT_TRUE(Answers.AllUsed());
    EXPECT_NE(Answers.Texts.back().find("78643"), std::string::npos) << Answers.Texts.back();
    EXPECT_EQ(L.Page(), TfmFlashWiz::fpReady);
}

// The export command is disabled with no document, enabled once a GIF is open, and triggering it
// opens the wizard.
TEST_F(FlashWizard, MainWindowRunsItWhenTheDocumentHasFrames)
{
    test::TWindow Window;
    TMainForm& Form = *Window.Form;
    QAction* Command = Form.Actions()["CmdExportToFlash"];
    EXPECT_FALSE(Command->isEnabled());
    test::WriteGif(Dir / "a.gif");
    ASSERT_TRUE(Form.OpenGIF(Q(Dir / "a.gif"), false, {}, true, true));
    EXPECT_TRUE(Command->isEnabled());
    EXPECT_EQ(Command->text(), "Export to Flash");
    TModalAnswers Answers;
    QString Seen;
    // Records the title of whatever modal window opens, then rejects it so the trigger call
    // returns.
    Answers.Then([&](QWidget* W) {
        Seen = W->windowTitle();
        static_cast<QDialog*>(W)->reject();
    });
    Command->trigger();
    EXPECT_TRUE(Answers.AllUsed());
    EXPECT_EQ(Seen, "Export To Flash Wizard");
}

}  // namespace
}  // namespace loomstep

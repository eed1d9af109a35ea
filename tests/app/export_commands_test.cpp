// Export To AVI, Generate HTML Code, Preview in Browser and Send via E-mail through the main
// window, with stand-ins for the browser and the mail program.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <fstream>

#include "app_fixture.h"
#include "avi_writer.h"
#include "color_picker.h"
#include "web_forms.h"

namespace loomstep {
namespace {

using test::ChooseFile;
using test::Q;
using test::TModalAnswers;
using test::TSettingsSandbox;
using test::TTempDir;
using test::TWindow;
using test::WriteGif;

// Returns an empty string when the file cannot be opened, so a missing file reads as no text.
QString ReadText(const QString& Path)
{
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
}

// An unsaved animation of Frames pictures of W x H.
void NewAnimation(TWindow& Window, const TTempDir& Dir, int Frames, int W = 8, int H = 6)
{
    QStringList Files;
    for (int I = 0; I < Frames; ++I) {
        QImage Image(W, H, QImage::Format_ARGB32);
        // Red steps by 40 per picture so the pictures differ.
        Image.fill(QColor(40 * I, 90, 160));
        Files << Q(Dir / ("p" + std::to_string(I) + ".png"));
        // An ASSERT here returns only from this helper, not from the calling test.
        ASSERT_TRUE(Image.save(Files.back()));
    }
    Window.Form->OpenFiles(Files);
    ASSERT_EQ(Window.Form->Img().Count, Frames);
}

// Points the user's cache folder (preview pages, mail attachments) and PATH somewhere of the
// test's own for the life of the object.
class TEnvironment {
public:
    // Old values are read in the initializer list, before the body changes them, and the
    // destructor puts them back.
    TEnvironment() : FOldCache(qgetenv("XDG_CACHE_HOME")), FOldPath(qgetenv("PATH"))
    {
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(Cache.Path().string()));
        std::filesystem::create_directories(Stubs);
        std::filesystem::create_directories(Empty);
    }
    ~TEnvironment()
    {
        qputenv("XDG_CACHE_HOME", FOldCache);
        qputenv("PATH", FOldPath);
        // Tests set STUB_EXIT to make the script fail; unsetting it means a later script exits 0.
        qunsetenv("STUB_EXIT");
    }
    // A stand-in desktop program (the mail program, the opener) that writes its arguments, one a
    // line, to <Name>.args and exits with $STUB_EXIT.
    void InstallStub(const std::string& Name = "xdg-email")
    {
        const auto Script = Stubs / Name;
        std::ofstream(Script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"${0%/*}/" << Name << ".args\"\nexit ${STUB_EXIT:-0}\n";
        // owner_all includes execute permission, which running the script needs.
        std::filesystem::permissions(Script, std::filesystem::perms::owner_all);
        // PATH is replaced, not extended: only programs in the stubs folder can be found by name.
        qputenv("PATH", QByteArray::fromStdString(Stubs.string()));
    }
    void InstallMailStub() { InstallStub(); }
    // Points PATH at an empty folder so neither the mail program nor the opener can be found.
    void NoMailProgram() { qputenv("PATH", QByteArray::fromStdString(Empty.string())); }
    QStringList Arguments(const std::string& Name = "xdg-email")
    {
        const QString Text = ReadText(Q(Stubs / (Name + ".args")));
        // Removing the file resets Started, so the next run is detected afresh.
        std::filesystem::remove(Stubs / (Name + ".args"));
        // SkipEmptyParts drops the empty piece after the final newline.
        return Text.split(u'\n', Qt::SkipEmptyParts);
    }
    QStringList MailArguments() { return Arguments(); }
    bool Started(const std::string& Name = "xdg-email") const { return std::filesystem::exists(Stubs / (Name + ".args")); }
    bool MailStarted() const { return Started(); }

    TTempDir Cache{"loomstep-cache"};
    TTempDir Bin{"loomstep-bin"};
    // Stubs and Empty are built from Bin, which is declared, and so initialized, before them.
    const std::filesystem::path Stubs = Bin / "stubs";
    const std::filesystem::path Empty = Bin / "empty";

private:
    QByteArray FOldCache, FOldPath;
};

TEST(ExportCommands, ExportToAviWritesTheChosenFileAndExplainsARefusal)
{
    TSettingsSandbox Sandbox;
    TTempDir Dir;
    WriteGif(Dir / "a.gif", 2);
    TWindow W;
    ASSERT_TRUE(W.Form->OpenGIF(Q(Dir / "a.gif"), false, {}, true, false));
    {
        TModalAnswers Answers;
        ChooseFile(Answers, Q(Dir / "movie.avi"));
        W.Form->Actions()["CmdExportAVI"]->trigger();
        EXPECT_TRUE(Answers.AllUsed());
    }
    EXPECT_EQ(std::filesystem::file_size(Dir / "movie.avi"), AviFileSize(4, 3, 2));

    // 65537 video frames of 640 x 480 would pass the format's 4 GB.
    TTempDir Big;
    NewAnimation(W, Big, 3, 640, 480);
    // The three delays add up to 655370 ms; at 10 ms a video frame that is the 65537 frames
    // counted above.
    W.Form->Img().Frames[2].AnimateInterval = 655350;
    W.Form->Img().Frames[0].AnimateInterval = W.Form->Img().Frames[1].AnimateInterval = 10;
    TModalAnswers Answers;
    ChooseFile(Answers, Q(Big / "big.avi"));
    QString Caption, Text;
    // Queued after the file choice: the refusal comes as a message box once the name is chosen,
    // and its caption and text are kept for the checks below.
    Answers.Then([&](QWidget* Box) {
        Caption = Box->windowTitle();
        Text = static_cast<QMessageBox*>(Box)->text();
        static_cast<QMessageBox*>(Box)->accept();
    });
    W.Form->Actions()["CmdExportAVI"]->trigger();
    EXPECT_TRUE(Answers.AllUsed());
    EXPECT_EQ(Caption, "Error while converting");
    EXPECT_TRUE(Text.startsWith("Could not convert GIF image to AVI file big.avi.")) << Text.toStdString();
    EXPECT_TRUE(Text.contains("larger than 4 GB")) << Text.toStdString();
    // A refused export leaves no partial file behind.
    EXPECT_FALSE(std::filesystem::exists(Big / "big.avi"));
}

TEST(ExportCommands, HtmlCodeAsksForASaveFirstThenShowsAndCopiesTheCode)
{
    TSettingsSandbox Sandbox;
    TTempDir Dir;
    TWindow W;
    NewAnimation(W, Dir, 2, 8, 6);
    {
        TModalAnswers Answers;
        // Answering No shows only this question and goes no further.
        Answers.Press(QMessageBox::No);
        W.Form->Actions()["CmdHTML"]->trigger();
        ASSERT_EQ(Answers.Texts, std::vector<std::string>{"You must save your animation first. Would you like to save it now?"});
    }
    {
        // Yes saves; the code waits for the next time.
        TModalAnswers Answers;
        Answers.Press(QMessageBox::Yes);
        ChooseFile(Answers, Q(Dir / "my page.gif"));
        W.Form->Actions()["CmdHTML"]->trigger();
        EXPECT_TRUE(Answers.AllUsed());
        EXPECT_EQ(W.Form->FileName(), Q(Dir / "my page.gif"));
        // After saving, no HTML dialog is left open; the code is shown only on the next trigger.
        EXPECT_FALSE(QApplication::activeModalWidget());
    }
    TModalAnswers Answers;
    QString Shown;
    Answers.Then([&](QWidget* Dialog) {
        auto* Form = dynamic_cast<THTMLForm*>(Dialog);
        ASSERT_NE(Form, nullptr);
        auto* Memo = Form->findChild<QPlainTextEdit*>("memCode");
        // The space in the saved name is percent-encoded, and the size is the 8 x 6 of the
        // pictures.
        EXPECT_EQ(Memo->toPlainText(), R"(<img src="my%20page.gif" width="8" height="6" border="0">)");
        Form->findChild<QLineEdit*>("edHint")->setText("say \"hi\"");
        Form->findChild<QLineEdit*>("edAddress")->setText("http://example.org");
        Form->findChild<QComboBox*>("cbTarget")->setEditText("_blank");
        // Read after the edits, so the memo must already reflect the hint, link and target.
        Shown = Memo->toPlainText();
        Form->findChild<QPushButton*>("btnCopy")->click();
        Form->reject();
    });
    W.Form->Actions()["CmdHTML"]->trigger();
    ASSERT_TRUE(Answers.AllUsed());
    const QString Code = "<a href=\"http://example.org\" target=\"_blank\">\r\n"
                         "<img src=\"my%20page.gif\" width=\"8\" height=\"6\" border=\"0\" alt=\"say &quot;hi&quot;\">\r\n</a>";
    // The memo shows plain newlines while the clipboard gets CR LF line ends; the quotes in the
    // hint become &quot; in alt.
    EXPECT_EQ(Shown, QString(Code).replace("\r\n", "\n"));
    EXPECT_EQ(QApplication::clipboard()->text(), Code);
}

TEST(ExportCommands, PreviewInBrowserOpensAPageInTheUsersFolderOnTheChosenColour)
{
    TSettingsSandbox Sandbox;
    TEnvironment Env;
    TTempDir Dir;
    TWindow W;
    NewAnimation(W, Dir, 2, 8, 6);
    // Opaque red given as ARGB; the preview dialog must open on the same colour without alpha.
    W.Form->SetBackgroundColor(0xFFFF0000);
    Env.InstallStub("xdg-open");
    {
        TModalAnswers Answers;
        QColor Shown;
        Answers.Then([&](QWidget* Dialog) {
            auto* Form = dynamic_cast<TWebForm*>(Dialog);
            ASSERT_NE(Form, nullptr);
            Shown = Form->BackColor();
            Form->accept();
        });
        W.Form->Actions()["CmdWebPreview"]->trigger();
        EXPECT_TRUE(Answers.AllUsed());
        EXPECT_EQ(Shown, QColor(255, 0, 0));
    }
    // Polled, as the opener may still be running when the action returns.
    QTRY_VERIFY(Env.Started("xdg-open"));
    const QStringList Opened = Env.Arguments("xdg-open");
    ASSERT_EQ(Opened.size(), 1);
    const QString Page = Opened[0];
    // The page is written under XDG_CACHE_HOME, which TEnvironment moved into its own temporary
    // folder.
    EXPECT_TRUE(Page.startsWith(Q(Env.Cache.Path()))) << Page.toStdString();
    const QString Html = ReadText(Page);
    EXPECT_TRUE(Html.startsWith("<html><head><meta charset=\"utf-8\">")) << Html.toStdString();
    EXPECT_TRUE(Html.contains("<body bgcolor=\"#FF0000\"><img src=\"file://")) << Html.toStdString();
    const qsizetype Src = Html.indexOf("src=\"") + 5;
    const QString Gif = QUrl(Html.mid(Src, Html.indexOf('"', Src) - Src)).toLocalFile();
    EXPECT_EQ(QFileInfo(Gif).absolutePath(), QFileInfo(Page).absolutePath());
    TEditableImage Shown;
    Shown.LoadFromFile(Gif.toStdString());
    EXPECT_EQ(Shown.Count, 2);

    // Without a browser (no opener, or one that finds nothing) the failure is reported with
    // where the page is.
    for (const bool NoOpener : {false, true}) {
        // First pass: the opener runs but exits 3; second pass: PATH has no opener at all.
        // STUB_EXIT stays set in the second pass, but no script reads it.
        if (NoOpener) Env.NoMailProgram();
        else qputenv("STUB_EXIT", "3");
        TModalAnswers Answers;
        // The colour dialog is accepted first, then the failure message box is answered with Ok;
        // only that message ends up in Texts, and it must name the page's folder.
        Answers.Then([&](QWidget* Dialog) { static_cast<QDialog*>(Dialog)->accept(); });
        Answers.Press(QMessageBox::Ok);
        W.Form->Actions()["CmdWebPreview"]->trigger();
        QTRY_VERIFY(Answers.AllUsed());
        ASSERT_EQ(Answers.Texts.size(), 1u);
        EXPECT_EQ(Answers.Texts[0].rfind("No web browser could be started to show the preview.", 0), 0u) << Answers.Texts[0];
        EXPECT_NE(Answers.Texts[0].find(QFileInfo(Page).absolutePath().toStdString()), std::string::npos) << Answers.Texts[0];
    }
}

TEST(ExportCommands, ThePreviewColourComesFromThePanelOrTheButton)
{
    TWebForm Form;
    // Alpha is dropped: BackColor gives back only red, green and blue.
    Form.SetBackColor(QColor(1, 2, 3, 4));
    EXPECT_EQ(Form.BackColor(), QColor(1, 2, 3));
    TModalAnswers Answers;
    // Answers run in queue order: blue for the button, yellow for the panel, then a rejection for
    // the second button click.
    for (const QColor Choice : {QColor(Qt::blue), QColor(Qt::yellow)})
        Answers.Then([Choice](QWidget* Dialog) {
            auto* Picker = dynamic_cast<TfmColorPickerEx*>(Dialog);
            ASSERT_NE(Picker, nullptr);
            const TColor32 Wanted = Color32(std::uint8_t(Choice.red()), std::uint8_t(Choice.green()), std::uint8_t(Choice.blue()));
            // Each choice differs from the colour the picker opens with, so the checks below can
            // only pass if the choice was applied.
            EXPECT_NE(Picker->NewColor(), Wanted);
            Picker->SetNewColor(Wanted);
            Picker->accept();
        });
    Answers.Then([](QWidget* Dialog) { static_cast<QDialog*>(Dialog)->reject(); });
    Form.findChild<QPushButton*>("btnPickColor")->click();
    EXPECT_EQ(Form.BackColor(), QColor(Qt::blue));
    QWidget* Panel = Form.findChild<QWidget*>("BackColor");
    // Shown so the panel is on screen for the mouse click.
    Form.show();
    QTest::mouseClick(Panel, Qt::LeftButton);
    EXPECT_EQ(Form.BackColor(), QColor(Qt::yellow));
    EXPECT_EQ(Panel->palette().color(QPalette::Window), QColor(Qt::yellow));
    Form.findChild<QPushButton*>("btnPickColor")->click();  // cancelled: the colour stays
    EXPECT_EQ(Form.BackColor(), QColor(Qt::yellow));
    EXPECT_TRUE(Answers.AllUsed());
}

TEST(ExportCommands, SendViaEmailHandsAKeptAttachmentToTheMailProgram)
{
    TSettingsSandbox Sandbox;
    TEnvironment Env;
    TTempDir Dir;
    QString First;
    {
        TWindow W;
        NewAnimation(W, Dir, 2);
        Env.InstallMailStub();
        // The first attachment is kept, so the second send gets a numbered name instead of
        // overwriting it.
        for (const char* Name : {"animation.gif", "animation(1).gif"}) {
            W.Form->Actions()["CmdSend"]->trigger();
            QTRY_VERIFY(Env.MailStarted());
            const QStringList Args = Env.MailArguments();
            // Four arguments: the subject with the file name, and the attachment path.
            ASSERT_EQ(Args.size(), 4);
            EXPECT_EQ(Args[0], "--subject");
            EXPECT_EQ(Args[1], QString("Animated GIF - ") + Name);
            EXPECT_EQ(Args[2], "--attach");
            EXPECT_EQ(QFileInfo(Args[3]).fileName(), Name);
            EXPECT_TRUE(Args[3].startsWith(Q(Env.Cache.Path())));
            EXPECT_TRUE(QFileInfo::exists(Args[3])) << "the mail client reads it later";
            QTRY_VERIFY(W.Form->StatusText(TMainForm::spMessage).contains(Args[3]));
            if (First.isEmpty()) First = Args[3];
        }
        TEditableImage Sent;
        Sent.LoadFromFile(First.toStdString());
        EXPECT_EQ(Sent.Count, 2);

        // A failing mail program keeps its code in the message; no program at all (missing, or
        // finding no mail client) says so and what to do.
        TModalAnswers Answers;
        // Exit 4 gives a plain error with the code, while exit 3 is reported like having no mail
        // program; one Ok answer is queued before each send and used up before the next.
        for (const char* Code : {"4", "3"}) {
            Answers.Press(QMessageBox::Ok);
            qputenv("STUB_EXIT", Code);
            W.Form->Actions()["CmdSend"]->trigger();
            QTRY_VERIFY(Answers.AllUsed());
        }
        qunsetenv("STUB_EXIT");
        Answers.Press(QMessageBox::Ok);
        Env.NoMailProgram();
        // With an empty PATH the program cannot start, which the message reports as error -1.
        W.Form->Actions()["CmdSend"]->trigger();
        QTRY_VERIFY(Answers.AllUsed());
        ASSERT_EQ(Answers.Texts.size(), 3u);
        EXPECT_EQ(Answers.Texts[0], "Error sending mail (4).");
        for (const auto& [Text, Code] : {std::pair{Answers.Texts[1], "(error 3)"}, std::pair{Answers.Texts[2], "(error -1)"}}) {
            EXPECT_EQ(Text.rfind("No e-mail program is set up on this computer", 0), 0u) << Text;
            EXPECT_NE(Text.find(Code), std::string::npos) << Text;
            EXPECT_NE(Text.find("animation"), std::string::npos) << "names the file to attach by hand";
        }
    }
    // The attachments outlive the window that sent them; a fresh window, with the same cache
    // folder still in force, removes them.
    ASSERT_TRUE(QFileInfo::exists(First));
    TWindow Restarted;
    EXPECT_FALSE(QFileInfo::exists(First));
}

}  // namespace
}  // namespace loomstep

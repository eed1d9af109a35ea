/*
 * Tests the picture web search: the dialog's paging and its checks on its own, then the main
 * window's insert, frame and open actions with their failures, and the search options. Every
 * request goes to a TFakeWebService that serves fixed answers for fixed paths. TWebFixture points
 * the window's settings at that service, and its Run method opens the search dialog through
 * TModalAnswers, searches, and presses one button in a result cell. A polling QTimer catches the
 * warning box, because that box runs its own nested event loop inside the modal answer.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "app_fixture.h"
#include "fake_web_service.h"
#include "options_form.h"
#include "web_search_form.h"

namespace loomstep {
namespace {

using test::TFakeAnswer;
using test::TFakeWebService;
using test::TModalAnswers;
using test::TSettingsSandbox;
using test::TWindow;

// Returns an empty array when the file can't be opened, so a missing file is served as an empty
// body.
QByteArray FileBytes(const std::filesystem::path& Path)
{
    QFile F(test::Q(Path));
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// The main window with settings pointing at a fake service, and the service's pictures.
struct TWebFixture {
    // Members are built in declaration order, so the settings sandbox and the service exist before
    // the window reads its settings.
    TSettingsSandbox Sandbox;
    test::TTempDir Dir{"web-search-app"};
    TFakeWebService Service;
    TWindow W;
    TWebFixture()
    {
        // Qt's test mode sends QStandardPaths lookups to test locations instead of the user's own
        // folders.
        QStandardPaths::setTestModeEnabled(true);
        // Any key is enough here; with an empty key the dialog sends no request, as
        // NoKeyAsksForOneAndSendsNothing shows.
        W.Form->Settings().WebSearchServer = Service.Base();
        W.Form->Settings().WebSearchKey = QStringLiteral("1234567-0123456789abcdef0123456789");
        test::WriteGif(Dir / "anim.gif", 3);
        Service.Set("/anim.gif", {200, FileBytes(Dir / "anim.gif")});
        Service.Set("/pic.png", {200, test::PngBytes(6, 5, 0xFF2040C0)});
        Service.Set("/thumb.png", {200, test::PngBytes(30, 20, 0xFF00C000)});
        // The name says JPEG but the body is HTML, so the download succeeds and decoding must
        // reject it.
        Service.Set("/page.jpg", {200, "<html>moved</html>"});
        Service.Set("/broken.png", {200, QByteArray("\x89PNG\r\n\x1A\n", 8) + "not really"});
        Service.Set("/error.png", {500, "oops"});
        // The body is eight bytes longer than PictureLimit, which is enough to exceed the size
        // limit.
        Service.Set("/huge.png", {200, QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(PictureLimit, '0')});
        // The true flag holds this answer back, which the tests meet as a download with no answer.
        Service.Set("/stall.png", {200, {}, true});
        W.Form->resize(1000, 700);
        W.Form->show();
        W.Form->ShowBackstage(false);
    }
    TMainForm& Form() { return *W.Form; }
    void OpenAnimation()
    {
        test::WriteGif(Dir / "doc.gif", 2);
        // Gives the document two frames and a file name, which the failure test checks are still
        // there afterwards.
        ASSERT_TRUE(Form().OpenGIF(test::Q(Dir / "doc.gif"), false, {}, true, true));
    }
    // Runs the command: searches, then presses the cell button Action of the first result, whose
    // picture is Picture. With Failure the warning is answered and the dialog closed; its text is
    // returned.
    std::string Run(const char* Action, const char* Picture, bool Failure)
    {
        // The search answer has one hit whose picture address is the served path Picture.
        Service.Set("/api/", {200, Service.Answer(1, {Service.Base() + QLatin1String(Picture)})});
        std::string Warning;
        TModalAnswers Answers;
        Answers.Then([&](QWidget* W) {
            auto* D = dynamic_cast<TfmWebSearch*>(W);
            ASSERT_NE(D, nullptr);
            // The stalled download now fails after 400 ms instead of holding up the test; the
            // expected message still names 30 seconds.
            D->Search().Fetcher().TimeoutMs = 400;
            D->edSearch->setText(QStringLiteral("cat"));
            D->btnSearch->click();
            // Results arrive asynchronously, so the handler waits for the single cell before
            // looking for its button.
            ASSERT_TRUE(QTest::qWaitFor([&] { return D->lstResults->count() == 1; }, 5000));
            QWidget* Cell = D->lstResults->itemWidget(D->lstResults->item(0));
            auto* Button = Cell->findChild<QToolButton*>(QLatin1String(Action));
            ASSERT_NE(Button, nullptr);
            // The warning runs its own event loop inside this answer, where only another timer
            // can reach it.
            QTimer Warn;
            // Each tick checks whether a message box is the active modal; on ticks where none is,
            // it does nothing.
            QObject::connect(&Warn, &QTimer::timeout, [&] {
                if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    Warning = Box->text().toStdString();
                    Box->button(QMessageBox::Ok)->click();
                }
            });
            // The timer starts before the click because the click does not return until the
            // warning box is closed.
            Warn.start(5);
            Button->click();
            // On success the handler ends here, and the tests expect Warning to still be empty.
            if (!Failure) return;
            ASSERT_TRUE(QTest::qWaitFor([&] { return !Warning.empty(); }, 5000));
            EXPECT_TRUE(D->isVisible());  // the user may choose another picture
            // Closing the dialog lets CmdWebSearch return, so Run can check that every answer was
            // used.
            D->reject();
        });
        Form().CmdWebSearch();
        EXPECT_TRUE(Answers.AllUsed());
        return Warning;
    }
};

// With 25 hits and ten shown per page, the label counts ceil(25 / 10) = 3 pages.
TEST(WebSearchDialog, ShowsAPageOfResultsAndPages)
{
    TFakeWebService Service;
    QStringList Pictures;
    for (int I = 0; I < 10; ++I) Pictures << Service.Base() + QStringLiteral("/p%1.jpg").arg(I);
    QByteArray Answer = Service.Answer(25, Pictures);
    // A picture type we do not read and an address that is not a web page are not shown.
    Answer.replace("]}", R"(,{"previewURL":"https://a/t.png","webformatURL":"https://a/p.webp","pageURL":"https://a/"},)"
                         R"({"previewURL":"https://a/t.png","webformatURL":"ftp://a/p.png","pageURL":"https://a/"}]})");
    Service.Set("/api/", {200, Answer});
    // A 300 x 200 thumbnail has to appear at 150 x 100, scaled down to fit the cell with its shape
    // kept.
    Service.Set("/thumb.png", {200, test::PngBytes(300, 200, 0xFF00C000)});
    test::TTempDir Dir("web-search-form");
    TfmWebSearch D(Service.Base(), QStringLiteral("k"), test::Q(Dir.Path()));
    D.show();
    // Before any search the message page is shown and nothing can be paged or inserted.
    EXPECT_EQ(D.FStack->currentWidget(), D.lblMessage);
    EXPECT_FALSE(D.btnNext->isEnabled());
    EXPECT_FALSE(D.btnInsert->isEnabled());

    D.edSearch->setText(QStringLiteral("red car"));
    QTest::keyClick(D.edSearch, Qt::Key_Return);  // Enter searches
    // The busy bar is checked right after Enter, while the request is still pending.
    EXPECT_TRUE(D.pbBusy->isVisibleTo(&D));
    ASSERT_TRUE(QTest::qWaitFor([&] { return D.lstResults->count() > 0; }, 5000));
    EXPECT_FALSE(D.pbBusy->isVisibleTo(&D));
    EXPECT_EQ(D.lstResults->count(), 10);
    EXPECT_EQ(D.lstResults->currentRow(), 0);
    EXPECT_EQ(D.focusWidget(), D.lstResults);
    EXPECT_EQ(D.lblPage->text(), QStringLiteral("Page 1 of 3"));
    EXPECT_FALSE(D.btnPrev->isEnabled());
    EXPECT_TRUE(D.btnNext->isEnabled());
    EXPECT_TRUE(D.btnInsert->isEnabled());
    auto* Thumb = D.lstResults->itemWidget(D.lstResults->item(3))->findChild<QLabel*>(QStringLiteral("thumb"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Thumb->pixmap().isNull(); }, 5000));
    EXPECT_EQ(Thumb->pixmap().size(), QSize(150, 100));  // scaled into the cell
    QWidget* Cell = D.lstResults->itemWidget(D.lstResults->item(0));
    QStringList Tips;
    for (auto* B : Cell->findChildren<QToolButton*>()) Tips << B->toolTip();
    // Each cell has five buttons, and all of them need a tooltip.
    EXPECT_EQ(Tips.size(), 5);
    EXPECT_FALSE(Tips.contains(QString()));

    D.btnNext->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return D.lblPage->text() == QStringLiteral("Page 2 of 3"); }, 5000));
    D.btnNext->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return D.lblPage->text() == QStringLiteral("Page 3 of 3"); }, 5000));
    EXPECT_FALSE(D.btnNext->isEnabled());
    EXPECT_TRUE(D.btnPrev->isEnabled());
    QStringList Pages;
    // Takes the page parameter from every API request, so a page fetched twice or skipped would
    // change the list.
    for (const QString& R : Service.Requests)
        if (R.startsWith(QStringLiteral("GET /api/"))) Pages << R.section(QStringLiteral("&page="), 1).section(u'&', 0, 0);
    EXPECT_EQ(Pages, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // The space in the query is encoded as a plus sign.
    EXPECT_TRUE(Service.Requests[0].contains(QStringLiteral("&q=red+car&")));

    // An answer with zero hits sends the dialog back to the message page and clears the page
    // label.
    Service.Set("/api/", {200, R"({"totalHits":0,"hits":[]})"});
    D.btnSearch->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return D.FStack->currentWidget() == D.lblMessage; }, 5000));
    EXPECT_EQ(D.lblMessage->text(), QString::fromLatin1(websearch_msg::NoMatch));
    EXPECT_TRUE(D.lblPage->text().isEmpty());
    EXPECT_FALSE(D.btnInsert->isEnabled());
}

TEST(WebSearchDialog, NoKeyAsksForOneAndSendsNothing)
{
    TFakeWebService Service;
    test::TTempDir Dir("web-search-form");
    TfmWebSearch D(Service.Base(), QString(), test::Q(Dir.Path()));
    D.edSearch->setText(QStringLiteral("cat"));
    D.btnSearch->click();
    EXPECT_EQ(D.lblMessage->text(), QString::fromLatin1(websearch_msg::NoKey));
    // Gives an asynchronous request time to reach the service before the test checks that none
    // did.
    QTest::qWait(50);
    EXPECT_TRUE(Service.Requests.isEmpty());
}

TEST(WebSearchCommands, InsertFloatsThePictureOverTheFrame)
{
    TWebFixture F;
    F.OpenAnimation();
    EXPECT_EQ(F.Run("insert", "/pic.png", false), "");
    EXPECT_EQ(F.Form().Img().Count, 2);
    // Insert adds no frame; the picture floats as a selection and keeps its 6 x 5 size.
    const TEditorSelectionRecord& Sel = F.Form().Img().FEditor.Selection;
    EXPECT_TRUE(Sel.IsSelected);
    EXPECT_EQ(Sel.SelPic.Width(), 6);
    EXPECT_EQ(Sel.SelPic.Height(), 5);
    EXPECT_EQ(Sel.SelPic.Pixel(0, 0), 0xFF2040C0u);
}

TEST(WebSearchCommands, InsertOnAnEmptyDocumentAndFrameAppendAFrame)
{
    TWebFixture F;
    EXPECT_EQ(F.Run("insert", "/pic.png", false), "");
    ASSERT_EQ(F.Form().Img().Count, 1);
    EXPECT_EQ(F.Form().Img().Frames[0].B.Pixel(0, 0), 0xFF2040C0u);
    // The new frame's picture floats as a selection over the whole frame.
    const TEditorSelectionRecord& Sel = F.Form().Img().FEditor.Selection;
    EXPECT_TRUE(Sel.IsSelected);
    // The selection rectangle covers the whole 6 x 5 frame from its origin.
    EXPECT_EQ(Sel.SelRect, (TRect{0, 0, 6, 5}));
    EXPECT_EQ(Sel.SelPic.Pixel(0, 0), 0xFF2040C0u);

    F.OpenAnimation();
    EXPECT_EQ(F.Run("frame", "/pic.png", false), "");
    ASSERT_EQ(F.Form().Img().Count, 3);
    EXPECT_EQ(F.Form().Img().FrameIndex, 2);
    EXPECT_EQ(F.Form().Img().Frames[2].B.Pixel(0, 0), 0xFF2040C0u);
    EXPECT_TRUE(F.Form().Img().FEditor.Selection.IsSelected);  // the placed picture floats
    // A single undo removes the appended frame, so the action is recorded as one step.
    F.Form().Undo().Undo(F.Form().Img());  // one undo action takes it back
    EXPECT_EQ(F.Form().Img().Count, 2);
}

TEST(WebSearchCommands, OpenMakesANewUnnamedAnimation)
{
    TWebFixture F;
    F.OpenAnimation();
    EXPECT_EQ(F.Run("open", "/anim.gif", false), "");
    EXPECT_EQ(F.Form().Img().Count, 3);
    EXPECT_EQ(F.Form().Img().FrameIndex, 2);
    EXPECT_TRUE(F.Form().FileName().isEmpty());  // Save asks where: the download is scratch
    EXPECT_TRUE(F.Form().Modified());

    // Run answers only the search dialog, so the document must be unmodified to avoid a save
    // question before it.
    F.Form().SetModified(false);
    EXPECT_EQ(F.Run("open", "/pic.png", false), "");
    EXPECT_EQ(F.Form().Img().Count, 1);
    EXPECT_EQ(F.Form().Img().Frames[0].B.Width(), 6);
    EXPECT_TRUE(F.Form().FileName().isEmpty());
}

TEST(WebSearchCommands, FailedPicturesLeaveTheDocumentAsItWas)
{
    // Every failing picture is tried with all three actions, which makes fifteen runs on the same
    // window and document.
    const std::string Unusable = websearch_msg::PictureUnusable;
    const struct {
        const char* Picture;
        std::string Message;
    } Cases[] = {
        {"/broken.png", Unusable},
        {"/page.jpg", Unusable},
        {"/huge.png", "The picture could not be downloaded: the answer is larger than 20 MiB."},
        {"/error.png", "The picture's server answered with an error (HTTP 500)."},
        {"/stall.png", "The picture could not be downloaded: no answer within 30 seconds."},
    };
    TWebFixture F;
    F.OpenAnimation();
    // A copy of frame 0 is kept for comparison, so any change to its pixels fails the check.
    const TBitmap32 Before = F.Form().Img().Frames[0].B.Copy();
    for (const auto& C : Cases) {
        for (const char* Action : {"insert", "frame", "open"}) {
            // The message and the label are checked, then the document must still have its two
            // frames, no selection, the same pixels and its file name.
            EXPECT_EQ(F.Run(Action, C.Picture, true), C.Message) << C.Picture << ' ' << Action;
            EXPECT_EQ(F.Form().Img().Count, 2) << C.Picture << ' ' << Action;
            EXPECT_FALSE(F.Form().Img().FEditor.Selection.IsSelected) << C.Picture << ' ' << Action;
            EXPECT_TRUE(F.Form().Img().Frames[0].B.Copy() == Before) << C.Picture << ' ' << Action;
            EXPECT_FALSE(F.Form().FileName().isEmpty()) << C.Picture << ' ' << Action;
        }
    }
}

TEST(WebSearchCommands, ServerAndKeyAreOptions)
{
    TSettingsSandbox Sandbox;
    TProgramSettings S;
    EXPECT_EQ(S.WebSearchServer, QStringLiteral("https://pixabay.com"));
    EXPECT_TRUE(S.WebSearchKey.isEmpty());
    TOptionsForm Form;
    Form.Fill(S);
    EXPECT_EQ(Form.edWebSearchKey->echoMode(), QLineEdit::Password);
    // The spaces around the server address are gone by the time it is read back.
    Form.edWebSearchServer->setText(QStringLiteral(" http://127.0.0.1:8099 "));
    Form.edWebSearchKey->setText(QStringLiteral("1234567-abc"));
    Form.Store(S);
    {
        auto Q = Sandbox.Open();
        S.Write(*Q);
    }
    TProgramSettings Read;
    auto Q = Sandbox.Open();
    Read.Read(*Q);
    EXPECT_EQ(Read.WebSearchServer, QStringLiteral("http://127.0.0.1:8099"));
    EXPECT_EQ(Read.WebSearchKey, QStringLiteral("1234567-abc"));
}

}  // namespace
}  // namespace loomstep

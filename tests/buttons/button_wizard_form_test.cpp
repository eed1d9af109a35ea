// The "Button Wizard" driven through its widgets.

#include "button_wizard_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <functional>

#include "button_templates_form.h"
#include "gradient_swatch_box.h"
#include "preview_player.h"
#include "temp_dir.h"

namespace loomstep {
namespace {

// The shipped category folder, used as the wizard's template folder.
const std::filesystem::path Shipped = std::filesystem::path(LOOMSTEP_BUILD_DATA_DIR) / "buttons";

// Answers the modal windows that open, in order, and keeps the message boxes' texts.
class TModalReplies {
public:
    // Polls every 5 ms for the active modal widget and passes it the oldest queued reply. FLast
    // stops a tick that arrives while a reply is still running from handling the same widget
    // twice. Ticks with no modal widget or no queued reply do nothing.
    TModalReplies()
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            QWidget* W = QApplication::activeModalWidget();
            if (!W || W == FLast || FReplies.empty()) return;
            FLast = W;
            auto Reply = std::move(FReplies.front());
            FReplies.pop_front();
            Reply(W);
            FLast = nullptr;
        });
        FTimer.start();
    }
    // Replies are used first in, first out, one for each modal window that opens.
    void Then(std::function<void(QWidget*)> Reply) { FReplies.push_back(std::move(Reply)); }
    // Queues a reply that expects a QMessageBox. It records the box's text in Texts and accepts
    // it, and any other widget fails the test.
    void Ok()
    {
        Then([this](QWidget* W) {
            auto* Box = qobject_cast<QMessageBox*>(W);
            ASSERT_NE(Box, nullptr);
            Texts.push_back(Box->text());
            Box->accept();
        });
    }
    QStringList Texts;

private:
    QTimer FTimer;
    std::deque<std::function<void(QWidget*)>> FReplies;
    QWidget* FLast = nullptr;
};

QString Q(const std::filesystem::path& P) { return QString::fromStdString(P.string()); }

// Saves a WxH PNG into Dir: opaque black with a one-pixel transparent border. A failed save fails
// the test, but the path is returned anyway.
std::filesystem::path WritePicture(const test::TTempDir& Dir, const std::string& Name, int W, int H)
{
    QImage Img(W, H, QImage::Format_ARGB32);
    Img.fill(Qt::transparent);
    for (int Y = 1; Y < H - 1; ++Y)
        for (int X = 1; X < W - 1; ++X)
            Img.setPixel(X, Y, qRgba(0, 0, 0, 255));
    const auto Path = Dir / Name;
    EXPECT_TRUE(Img.save(Q(Path)));
    return Path;
}

// Walk presses Next or Back Steps times and records the page index after each press.
struct TWizard : TfmBtnWiz {
    TWizard() { SetTemplateFolder(Shipped); }
    std::vector<int> Walk(int Steps, bool Forward)
    {
        std::vector<int> Pages;
        for (int I = 0; I < Steps; ++I) {
            (Forward ? btnNext : btnBack)->click();
            Pages.push_back(Page());
        }
        return Pages;
    }
};

TEST(ButtonWizardForm, PageJumpsFollowTheShape)
{
    TWizard W;
    EXPECT_EQ(W.lblTitle->text(), QStringLiteral("Select Shape"));
    EXPECT_FALSE(W.btnBack->isEnabled());
    // A rectangle has no smoothing page.
    EXPECT_EQ(W.Walk(4, true), (std::vector<int>{1, 2, 3, 5}));
    EXPECT_EQ(W.lblTitle->text(), QStringLiteral("Enter Caption"));
    EXPECT_FALSE(W.btnNext->isEnabled());
    EXPECT_EQ(W.Walk(1, false), std::vector<int>{3});
    EXPECT_TRUE(W.rbNormalBorder->isVisibleTo(&W));

    // Three Back presses from page 3 return to page 0.
    W.Walk(3, false);
    W.rbShapeEllipse->click();
    EXPECT_EQ(W.Walk(5, true), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(W.Walk(1, false), std::vector<int>{4});
    W.Walk(1, false);
    // Only the rectangle offers the 3D border.
    EXPECT_FALSE(W.rb3DBorder->isVisibleTo(&W));

    // A template goes from the size page straight to the captions, and back.
    test::TTempDir Dir;
    // Back to page 0, where a picture file becomes the template. Next then goes 1 to 5, and Back
    // goes 5 to 1. The size fields take the picture's 64x24.
    W.Walk(3, false);
    ASSERT_TRUE(W.UseTemplateFile(WritePicture(Dir, "t.png", 64, 24)));
    EXPECT_EQ(W.Walk(2, true), (std::vector<int>{1, 5}));
    EXPECT_EQ(W.Walk(1, false), std::vector<int>{1});
    EXPECT_EQ(W.edWidth->value(), 64);
    EXPECT_EQ(W.edHeight->value(), 24);
}

TEST(ButtonWizardForm, ValidationMessagesKeepThePage)
{
    test::TTempDir Dir;
    TWizard W;
    W.show();
    TModalReplies Replies;

    // setChecked does not emit clicked, so the gallery does not open; a click would open it, as
    // the gallery test below shows.
    W.rbShapeTemplate->setChecked(true);  // no template of either kind
    // Each Ok() is queued just before a Next press that must show a box. The four texts are
    // compared in order at the end.
    Replies.Ok();
    W.btnNextClick();
    EXPECT_EQ(W.Page(), TfmBtnWiz::wpShape);

    // A template file that disappeared before its size was taken.
    const auto T = WritePicture(Dir, "gone.png", 10, 10);
    ASSERT_TRUE(W.UseTemplateFile(T));
    // Deleted after it was chosen, so its size can no longer be read when Next is pressed.
    std::filesystem::remove(T);
    Replies.Ok();
    W.btnNextClick();
    EXPECT_EQ(W.Page(), TfmBtnWiz::wpShape);

    W.rbShapeRectangle->click();
    W.btnNextClick();
    // Two Next presses go shape, size, background.
    W.btnNextClick();
    ASSERT_EQ(W.Page(), TfmBtnWiz::wpBackground);
    W.rbPicture->setChecked(true);
    // Picture chosen with no file gives SelectTexture. A missing file gives ImageMissing with its
    // path.
    Replies.Ok();
    W.btnNextClick();
    const QString Missing = Q(Dir / "none.png");
    W.edBgFile->setText(Missing);
    Replies.Ok();
    W.btnNextClick();
    EXPECT_EQ(W.Page(), TfmBtnWiz::wpBackground);
    W.edBgFile->setText(Q(WritePicture(Dir, "bg.png", 4, 4)));
    W.btnNextClick();
    EXPECT_EQ(W.Page(), TfmBtnWiz::wpBorder);

    // The ImageMissing text has the missing path filled in through arg().
    EXPECT_EQ(Replies.Texts, (QStringList{QString::fromLatin1(btnwiz_msg::SelectShape),
                                          QString::fromLatin1(btnwiz_msg::TemplateInvalid),
                                          QString::fromLatin1(btnwiz_msg::SelectTexture),
                                          QString::fromLatin1(btnwiz_msg::ImageMissing).arg(Missing)}));
}

TEST(ButtonWizardForm, FirstVisitOfACaptionCopiesTheLastEditedOne)
{
    TWizard W;
    // These are set on caption 1 before caption 2 is ever shown.
    W.cbxFontSize->setCurrentText(QStringLiteral("24"));
    W.btnBold->click();
    W.cbxDuration->setCurrentIndex(5);
    W.pnlFontColor->SetColor(0xFFFFFFFF);
    // Caption 2 is shown for the first time here. It takes caption 1's size, bold, duration and
    // colour, but not its text.
    W.TextTabs->setCurrentIndex(1);
    const TTextSettings& Second = W.Settings().Texts[1];
    EXPECT_EQ(Second.Font.pixelSize(), 24);
    EXPECT_TRUE(Second.Font.bold());
    EXPECT_EQ(Second.Duration, 5);
    EXPECT_EQ(Second.FontColor, 0xFFFFFFFFu);
    EXPECT_TRUE(Second.Text.isEmpty());
    EXPECT_EQ(W.cbxFontSize->currentText(), QStringLiteral("24"));
    EXPECT_TRUE(W.edText->toPlainText().isEmpty());
    EXPECT_EQ(W.edText->palette().color(QPalette::Base), QColor(Qt::black));  // white text shows
    // Caption 1 keeps its own text.
    W.TextTabs->setCurrentIndex(0);
    EXPECT_EQ(W.edText->toPlainText(), QStringLiteral("Click Here"));
    // An unreadable size counts as 16.
    W.cbxFontSize->setCurrentText(QStringLiteral("50000"));
    EXPECT_EQ(W.Settings().Texts[0].Font.pixelSize(), 16);
}

TEST(ButtonWizardForm, FramesFromTheCaptionsThroughTheControls)
{
    TWizard W;
    W.btnFinishClick();
    ASSERT_EQ(W.Image().Count, 1);  // "Click Here" alone
    // With one caption the frame lasts 2000 ms and the image does not loop.
    EXPECT_EQ(W.Image().Frames[0].AnimateInterval, 2000);
    EXPECT_FALSE(W.Image().Looping);

    // Each entry is {text, duration index}. Per the checks below, index 0 means 500 ms, 1 means
    // 1000 ms and 11 means 15000 ms.
    const std::pair<const char*, int> Captions[] = {{"One", 0}, {"Two", 1}, {"Three", 11}};
    for (int I = 0; I < 3; ++I) {
        W.TextTabs->setCurrentIndex(I);
        W.edText->setPlainText(QString::fromLatin1(Captions[I].first));
        W.cbxDuration->setCurrentIndex(Captions[I].second);
    }
    // Finish right after the last edit, inside the preview's pause: the edit is in the result.
    ASSERT_TRUE(W.PreviewPending());
    W.btnFinishClick();
    ASSERT_EQ(W.Image().Count, 3);
    EXPECT_EQ(W.Image().Frames[0].AnimateInterval, 500);
    EXPECT_EQ(W.Image().Frames[1].AnimateInterval, 1000);
    EXPECT_EQ(W.Image().Frames[2].AnimateInterval, 15000);
    EXPECT_TRUE(W.Image().Looping);
    // Several captions make the image loop without end (RepeatCount 0).
    EXPECT_EQ(W.Image().RepeatCount, 0);
    EXPECT_EQ(W.Player()->Image().Count(), 3);
    EXPECT_EQ(W.Player()->size(), QSize(W.edWidth->value(), W.edHeight->value()));  // shown, not 0 x 0

    for (int I = 0; I < 3; ++I) {
        W.TextTabs->setCurrentIndex(I);
        // With every caption empty a single frame remains, with interval 0.
        W.edText->clear();
    }
    W.btnFinishClick();
    ASSERT_EQ(W.Image().Count, 1);
    EXPECT_EQ(W.Image().Frames[0].AnimateInterval, 0);
}

TEST(ButtonWizardForm, OnePixelHighButtonWithSwatchFive)
{
    TWizard W;
    W.edHeight->setValue(1);
    W.rbGradient->click();
    // Clicks the centre of swatch 5 in the gradient box, which sets GradNum to 5.
    QTest::mouseClick(W.GradientImg, Qt::LeftButton, {}, W.GradientImg->SwatchRect(5).center());
    EXPECT_EQ(W.Settings().Background.GradNum, 5);
    W.btnFinishClick();
    ASSERT_EQ(W.Image().Count, 1);
    EXPECT_EQ(W.Image().ScreenHeight, 1);
    EXPECT_EQ(W.Image().ScreenWidth, W.edWidth->value());
}

TEST(ButtonWizardForm, SmoothedEdgesSaveAgainstTheBackgroundAreaColour)
{
    TWizard W;
    W.rbShapeEllipse->click();
    W.cbSmooth->setChecked(true);
    W.pnlSmoothColor->SetColor(0xFF00FF00);
    W.RegeneratePreview();
    // The smoothing colour becomes the image's BackgroundColor. Corner (0,0), outside the ellipse,
    // must stay fully transparent.
    EXPECT_EQ(W.Image().BackgroundColor, 0xFF00FF00u);
    const TBitmap32& F = W.Image().Frames[0].B.Copy();
    EXPECT_EQ(AlphaComponent(F.Pixel(0, 0)), 0);
}

TEST(ButtonWizardForm, GalleryChosenFromTheWizardBecomesTheTemplate)
{
    TWizard W;
    W.show();
    TModalReplies Replies;
    // The cast confirms the modal window is the template gallery before accepting it.
    Replies.Then([](QWidget* M) {
        auto* Gallery = dynamic_cast<TfmBtnTemplates*>(M);
        ASSERT_NE(Gallery, nullptr);
        Gallery->accept();  // the first template is selected
    });
    W.rbShapeTemplate->click();  // no template yet: the gallery opens
    ASSERT_NE(W.Gallery(), nullptr);
    EXPECT_TRUE(W.rbShapeTemplate->isChecked());
    // The size is set to the gallery's 130x38 button.
    W.edWidth->setValue(130);
    W.edHeight->setValue(38);
    W.btnFinishClick();
    ASSERT_EQ(W.Image().Count, 1);
    EXPECT_EQ(W.Image().ScreenWidth, 130);

    // Cancelling the gallery with no template at all returns to the last plain shape.
    TWizard Fresh;
    Fresh.show();
    Fresh.rbShapeEllipse->click();
    // Replies is shared with the first wizard. This reply rejects the gallery, and with no
    // template at all the shape goes back to the ellipse.
    Replies.Then([](QWidget* M) { static_cast<QDialog*>(M)->reject(); });
    Fresh.rbShapeTemplate->click();
    EXPECT_TRUE(Fresh.rbShapeEllipse->isChecked());
}

}  // namespace
}  // namespace loomstep

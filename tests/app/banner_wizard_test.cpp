/*
 * Drives the banner wizard dialog through the main window's CmdBanWizard action and checks what it
 * hands back. Each test queues TModalAnswers entries that are used in queue order, one for each
 * modal window that opens: a Then callback works the wizard and closes it, and a Press answers a
 * message box. Clicks that open a message box or file dialog are posted with
 * QTimer::singleShot(0), so they run after the callback returns and the next queued entry meets
 * the new window. Once the action returns, the tests check the main form's image and its Modified
 * flag.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "app_fixture.h"
#include "backstage.h"
#include "banner_wizard_form.h"
#include "gradient_swatch_box.h"
#include "preview_player.h"

namespace loomstep {
namespace {

using test::Q;
using test::TModalAnswers;
using test::TSettingsSandbox;
using test::TTempDir;
using test::TWindow;

// Casts the modal widget to the wizard and records a non-fatal failure if it is some other window.
// The cast then yields null and EXPECT_NE does not stop the test, so callers still need
// ASSERT_TRUE on the result.
TfmBanWiz* AsBanner(QWidget* W)
{
    auto* Wizard = dynamic_cast<TfmBanWiz*>(W);
    EXPECT_NE(Wizard, nullptr);
    return Wizard;
}

TEST(BannerWizard, FinishOnTheFirstPageHandsOverTheDefaultBanner)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TMainForm& Form = *W.Form;
    // Values read inside the callback are copied out here so they can still be checked after the
    // dialog has closed.
    int PreviewFrames = 0, FirstDelay = 0;
    TModalAnswers Answers;
    Answers.Then([&](QWidget* Modal) {
        TfmBanWiz* Wizard = AsBanner(Modal);
        ASSERT_TRUE(Wizard);
        EXPECT_EQ(Wizard->windowTitle(), QStringLiteral("Banner Wizard"));
        EXPECT_EQ(Wizard->lbTitle->text(), QStringLiteral("Banner Size"));
        EXPECT_FALSE(Wizard->btnBack->isEnabled());
        EXPECT_TRUE(Wizard->btnFinish->isEnabled());
        // On the size page no message text is drawn yet.
        EXPECT_FALSE(Wizard->DrawTexts());
        // The size list shows whole rows, never a row cut in half.
        const QListWidget* Sizes = Wizard->lstSizes;
        // The viewport height must be an exact multiple of the first row's height and must hold at
        // least four rows. With rows 20 pixels high, a 100-pixel viewport passes both checks and a
        // 110-pixel one fails the first.
        const int Row = Sizes->sizeHintForRow(0);
        EXPECT_EQ(Sizes->viewport()->height() % Row, 0) << Sizes->viewport()->height() << " / " << Row;
        EXPECT_GE(Sizes->viewport()->height() / Row, 4);
        PreviewFrames = Wizard->Player()->Image().Count();
        FirstDelay = Wizard->Player()->Image().Frames[0].Delay;
        // Finish is pressed on the first page, so every later page keeps its defaults.
        Wizard->btnFinish->click();
    });
    Form.Actions()["CmdBanWizard"]->trigger();
    ASSERT_TRUE(Answers.AllUsed());
    EXPECT_EQ(PreviewFrames, 1);  // the background alone until the messages are drawn
    EXPECT_EQ(FirstDelay, 10);
    const TEditableImage& Img = Form.Img();
    ASSERT_EQ(Img.Count, 1);
    EXPECT_EQ(Img.ScreenWidth, 468);
    EXPECT_EQ(Img.ScreenHeight, 60);
    // The handed-over frame's interval (5000) is a different value from the preview's first delay
    // (10), so the two are checked separately.
    EXPECT_EQ(Img.Frames[0].AnimateInterval, 5000);
    EXPECT_TRUE(Img.Looping);
    EXPECT_EQ(Img.RepeatCount, 0);
    // Taking a banner marks the document modified, unlike the Cancel paths in the tests below.
    EXPECT_TRUE(Form.Modified());
}

TEST(BannerWizard, SizeMessagesAndTheirSuppression)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TModalAnswers Answers;
    TfmBanWiz* Wizard = nullptr;
    Answers.Then([&](QWidget* Modal) {
        Wizard = AsBanner(Modal);
        ASSERT_TRUE(Wizard);
        // Switching the choice and editing the size refuse quietly.
        Wizard->rbFromPicture->setChecked(true);
        Wizard->seWidth->setValue(800);
        Wizard->seHeight->setValue(600);
        // Editing the spin boxes switches the choice to Custom, even though From Picture was
        // checked just before.
        EXPECT_TRUE(Wizard->rbCustom->isChecked());
        EXPECT_EQ(Wizard->Settings().Width, 800);  // 800 x 60 was taken, 800 x 600 was not
        EXPECT_EQ(Wizard->Settings().Height, 60);
        // Next is posted so that the too-big message box opens after this callback has returned,
        // where the following Press(Ok) meets it.
        QTimer::singleShot(0, Wizard->btnNext, &QPushButton::click);
    });
    Answers.Press(QMessageBox::Ok);  // too big
    Answers.Then([&](QWidget* Modal) {
        // After the message box the same wizard is still open and still on the size page.
        ASSERT_EQ(Modal, Wizard);
        EXPECT_EQ(Wizard->Page(), TfmBanWiz::bpSize);
        // From Picture with no picture chosen gives the second message.
        Wizard->rbFromPicture->setChecked(true);
        QTimer::singleShot(0, Wizard->btnNext, &QPushButton::click);
    });
    Answers.Press(QMessageBox::Ok);  // no picture
    Answers.Then([&](QWidget* Modal) {
        ASSERT_EQ(Modal, Wizard);
        EXPECT_EQ(Wizard->Page(), TfmBanWiz::bpSize);
        Wizard->rbStandard->setChecked(true);
        Wizard->lstSizes->setCurrentRow(6);  // 728 x 90
        Wizard->btnNext->click();
        EXPECT_EQ(Wizard->Page(), TfmBanWiz::bpBackground);
        EXPECT_EQ(Wizard->Settings().Width, 728);
        EXPECT_EQ(Wizard->Settings().Height, 90);
        // Cancel on the background page hands nothing over, as the empty image and unmodified form
        // checked below show.
        Wizard->btnCancel->click();
    });
    W.Form->Actions()["CmdBanWizard"]->trigger();
    ASSERT_TRUE(Answers.AllUsed());
    // Texts holds the message boxes' texts in the order the boxes were shown.
    EXPECT_EQ(Answers.Texts, (std::vector<std::string>{"The specified size of the banner is too big.",
                                                       "Please select background image."}));
    EXPECT_TRUE(W.Form->Img().Empty);
    EXPECT_FALSE(W.Form->Modified());
}

TEST(BannerWizard, SizeFromPictureSwitchesTheBackgroundToThePicture)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TTempDir Dir("banner-size");
    QImage Picture(120, 40, QImage::Format_RGB32);
    Picture.fill(Qt::darkGreen);
    const QString File = Q(Dir / "size.png");
    ASSERT_TRUE(Picture.save(File));
    TModalAnswers Answers;
    TfmBanWiz* Wizard = nullptr;
    Answers.Then([&](QWidget* Modal) {
        Wizard = AsBanner(Modal);
        ASSERT_TRUE(Wizard);
        // Browse opens a file dialog, so its click is posted; test::ChooseFile then answers that
        // dialog with the saved file.
        QTimer::singleShot(0, Wizard->btnBrowseSize, &QPushButton::click);
    });
    test::ChooseFile(Answers, File);
    Answers.Then([&](QWidget* Modal) {
        ASSERT_EQ(Modal, Wizard);
        EXPECT_TRUE(Wizard->rbFromPicture->isChecked());
        // The label shows the file name followed by the picture's width and height.
        EXPECT_EQ(Wizard->lbPicture->text(), QStringLiteral("size.png (120x40)"));
        EXPECT_EQ(Wizard->Settings().Width, 120);
        EXPECT_EQ(Wizard->Settings().Height, 40);
        // Taking the size from a picture also picks that picture as the background, so on the next
        // page only the picture group is visible.
        EXPECT_TRUE(Wizard->rbPicture->isChecked());
        Wizard->btnNext->click();
        EXPECT_TRUE(Wizard->gbPicture->isVisible());
        EXPECT_FALSE(Wizard->gbColor->isVisible());
        Wizard->btnCancel->click();
    });
    W.Form->Actions()["CmdBanWizard"]->trigger();
    EXPECT_TRUE(Answers.AllUsed());
}

TEST(BannerWizard, SecondTabInheritsTheLookWithAnEmptyTextAndThePreviewFollows)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TModalAnswers Answers;
    Answers.Then([&](QWidget* Modal) {
        TfmBanWiz* Wizard = AsBanner(Modal);
        ASSERT_TRUE(Wizard);
        // Two clicks of Next go from the size page, through the background page, to the text page.
        Wizard->btnNext->click();
        Wizard->btnNext->click();
        EXPECT_EQ(Wizard->lbTitle->text(), QStringLiteral("Text Messages"));
        EXPECT_TRUE(Wizard->DrawTexts());
        EXPECT_EQ(Wizard->Player()->Image().Count(), 2);  // background, then the message
        EXPECT_EQ(Wizard->memText->toPlainText(), QStringLiteral("Your Text Goes Here"));
        EXPECT_EQ(Wizard->cbxShow->itemText(13), QStringLiteral("Merge horizontally"));
        EXPECT_EQ(Wizard->cbxHide->itemText(13), QStringLiteral("Merge horizontally"));
        EXPECT_EQ(Wizard->cbxDuration->currentText(), QStringLiteral("5 sec."));

        Wizard->cbxSize->setCurrentText(QStringLiteral("24"));
        Wizard->btnBold->click();
        Wizard->cbxShow->setCurrentIndex(1);
        Wizard->cbxHide->setCurrentIndex(2);
        // Each of the four changes only schedules a preview build; PreviewPending shows that the
        // build is still waiting.
        EXPECT_TRUE(Wizard->PreviewPending());
        const int Builds = Wizard->Builds();
        // Waits up to three seconds for the build counter to pass its earlier value. The next
        // check requires exactly one build for all four changes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Wizard->Builds() > Builds; }, 3000));
        EXPECT_EQ(Wizard->Builds(), Builds + 1);  // one rebuild after the last of the changes
        EXPECT_EQ(Wizard->Player()->Image().Count(), 13);

        Wizard->tabTexts->setCurrentIndex(1);
        EXPECT_EQ(Wizard->memText->toPlainText(), QString());
        EXPECT_EQ(Wizard->cbxSize->currentText(), QStringLiteral("24"));
        EXPECT_TRUE(Wizard->btnBold->isChecked());
        EXPECT_EQ(Wizard->cbxShow->currentIndex(), 1);
        EXPECT_EQ(Wizard->cbxHide->currentIndex(), 2);
        // The settings, not only the controls, carry the inherited font size over to the second
        // message.
        EXPECT_EQ(Wizard->Settings().Texts[1].FontSize, 24);
        EXPECT_EQ(Wizard->Settings().Texts[1].Text, "");
        // Going back keeps the first message's own text.
        Wizard->tabTexts->setCurrentIndex(0);
        EXPECT_EQ(Wizard->memText->toPlainText(), QStringLiteral("Your Text Goes Here"));
        // White text gets a black memo.
        Wizard->SetTextColor(clWhite32);
        EXPECT_EQ(Wizard->memText->palette().color(QPalette::Base), QColor(Qt::black));
        Wizard->btnFinish->click();
    });
    W.Form->Actions()["CmdBanWizard"]->trigger();
    ASSERT_TRUE(Answers.AllUsed());
    // The duration shown as "5 sec." appears as an AnimateInterval of 5000 on frame 5 of the image
    // handed over.
    EXPECT_EQ(W.Form->Img().Count, 12);
    EXPECT_EQ(W.Form->Img().Frames[5].AnimateInterval, 5000);
}

TEST(BannerWizard, DeletedMessagesLeaveNoFrames)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TModalAnswers Answers;
    Answers.Then([&](QWidget* Modal) {
        TfmBanWiz* Wizard = AsBanner(Modal);
        ASSERT_TRUE(Wizard);
        Wizard->btnNext->click();
        Wizard->btnNext->click();
        // With the default message, the wizard's own banner holds one frame on the text page.
        EXPECT_EQ(Wizard->BanImg().Count, 1);
        // Clearing the only message leaves nothing to animate, so Finish leaves BanImg empty and
        // the main form stays unmodified.
        Wizard->memText->clear();
        Wizard->btnFinish->click();
        EXPECT_TRUE(Wizard->BanImg().Empty);
    });
    W.Form->Actions()["CmdBanWizard"]->trigger();
    ASSERT_TRUE(Answers.AllUsed());
    EXPECT_TRUE(W.Form->Img().Empty);
    EXPECT_FALSE(W.Form->Modified());
}

TEST(BannerWizard, SaveRequestIsHonouredOnlyAfterFinish)
{
    // Each pass gets its own settings sandbox, window and folder, so the Finish run cannot leave a
    // file or a flag behind for the Cancel run.
    for (const bool Finish : {true, false}) {
        TSettingsSandbox Sandbox;
        TWindow W;
        TTempDir Dir("banner-save");
        const auto Target = Dir / "banner.gif";
        TModalAnswers Answers;
        Answers.Then([&](QWidget* Modal) {
            TfmBanWiz* Wizard = AsBanner(Modal);
            ASSERT_TRUE(Wizard);
            // Three clicks of Next reach the finish page, where Next is disabled.
            for (int I = 0; I < 3; ++I) Wizard->btnNext->click();
            EXPECT_EQ(Wizard->Page(), TfmBanWiz::bpFinish);
            EXPECT_FALSE(Wizard->btnNext->isEnabled());
            // Save only records the request in MustSave; no file dialog opens inside the wizard.
            Wizard->btnSave->click();
            EXPECT_TRUE(Wizard->MustSave());
            if (Finish) Wizard->btnFinish->click();
            else Wizard->btnCancel->click();
        });
        // A file dialog answer is queued only for the Finish run. On Cancel no dialog may open, or
        // AllUsed and the file check would tell.
        if (Finish) test::ChooseFile(Answers, Q(Target));
        W.Form->Actions()["CmdBanWizard"]->trigger();
        // Lets pending events run before the file and the flags are checked.
        QTest::qWait(50);
        EXPECT_TRUE(Answers.AllUsed()) << Finish;
        EXPECT_EQ(std::filesystem::exists(Target), Finish);
        EXPECT_EQ(W.Form->Modified(), false) << Finish;  // saved, or nothing made
        EXPECT_EQ(W.Form->Img().Empty, !Finish);
    }
}

TEST(BannerWizard, GradientSwatchesAndBackgroundChoice)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TModalAnswers Answers;
    Answers.Then([&](QWidget* Modal) {
        TfmBanWiz* Wizard = AsBanner(Modal);
        ASSERT_TRUE(Wizard);
        Wizard->btnNext->click();
        EXPECT_TRUE(Wizard->gbColor->isVisible());
        EXPECT_FALSE(Wizard->gbGradient->isVisible());
        Wizard->rbGradient->setChecked(true);
        EXPECT_TRUE(Wizard->gbGradient->isVisible());
        EXPECT_FALSE(Wizard->gbColor->isVisible());
        // Checking Gradient shows the gradient group and hides the colour group; the second colour
        // starts as this light blue.
        EXPECT_EQ(Wizard->Settings().Background.Color2, Color32(157, 206, 255));
        // A click on the second swatch chooses the left-to-right gradient.
        QTest::mouseClick(Wizard->Swatches, Qt::LeftButton, {}, Wizard->Swatches->SwatchRect(2).center());
        EXPECT_EQ(Wizard->Settings().Background.GradNum, 2);
        // Swap exchanges the two colours, so the light blue becomes colour 1 and white becomes
        // colour 2.
        Wizard->btnSwap->click();
        EXPECT_EQ(Wizard->Settings().Background.Color1, Color32(157, 206, 255));
        EXPECT_EQ(Wizard->Settings().Background.Color2, clWhite32);
        Wizard->btnFinish->click();
    });
    W.Form->Actions()["CmdBanWizard"]->trigger();
    ASSERT_TRUE(Answers.AllUsed());
    // Copy reads the frame's pixels. The left column is colour 1 at both the top and the bottom
    // row, and the right edge at x 467 is colour 2, which is a left-to-right gradient across the
    // 468 x 60 banner.
    const TBitmap32 F = W.Form->Img().Frames[0].B.Copy();
    EXPECT_EQ(F.Pixel(0, 0), Color32(157, 206, 255));  // colour 1 on the left
    EXPECT_EQ(F.Pixel(0, 59), Color32(157, 206, 255));
    EXPECT_EQ(F.Pixel(467, 0), clWhite32);
}

TEST(BannerWizard, WelcomePageCreatesABanner)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    bool Shown = false;
    TModalAnswers Answers;
    Answers.Then([&](QWidget* Modal) {
        Shown = dynamic_cast<TfmBanWiz*>(Modal) != nullptr;
        // The wizard is rejected at once; the test only needs to know which dialog the Backstage
        // button opened.
        static_cast<QDialog*>(Modal)->reject();
    });
    QToolButton* Create = nullptr;
    // The button is found by its visible text among the Backstage's tool buttons; if it were
    // missing, the ASSERT below would stop the test.
    for (auto* B : W.Form->Backstage()->findChildren<QToolButton*>())
        if (B->text() == QStringLiteral("Create Animated Banner")) Create = B;
    ASSERT_NE(Create, nullptr);
    Create->click();
    EXPECT_TRUE(Shown);
}

}  // namespace
}  // namespace loomstep

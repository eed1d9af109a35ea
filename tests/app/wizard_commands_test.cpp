/*
 * Tests the animation wizard, which builds a new animation from picture files. It checks the
 * enabling rules on its pages, the seconds label, how each placement puts pictures on the canvas,
 * an unreadable file, Cancel, and which commands open the wizard. Each test triggers a main-window
 * command and answers the modal wizard through TModalAnswers callbacks, sometimes with a save
 * question or a file dialog before or after it. TPictures writes three PNG files of different
 * sizes that serve as the frames.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "app_fixture.h"
#include "backstage.h"
#include "wizard_form.h"

namespace loomstep {
namespace {

using test::Q;
using test::TModalAnswers;
using test::TSettingsSandbox;
using test::TTempDir;
using test::TWindow;

// Three pictures of different sizes: 4 x 2 red, 2 x 3 green, 6 x 5 blue.
struct TPictures {
    // The files last only as long as this object; Files lists them in the order a, b, c.
    TTempDir Dir{"wizard-app"};
    QStringList Files;
    TPictures()
    {
        const std::tuple<const char*, int, int, QRgb> Specs[] = {
            {"a.png", 4, 2, 0xFFFF0000}, {"b.png", 2, 3, 0xFF00FF00}, {"c.png", 6, 5, 0xFF0000FF}};
        for (const auto& [Name, W, H, Color] : Specs) {
            QImage Image(W, H, QImage::Format_ARGB32);
            Image.fill(Color);
            Files << Q(Dir / Name);
            // A failed save is recorded as a test failure but does not stop the constructor.
            EXPECT_TRUE(Image.save(Files.back(), "PNG"));
        }
    }
};

// Returns nullptr when the modal is something else, with the failure already recorded; callers
// then ASSERT_TRUE to stop.
TWizardForm* AsWizard(QWidget* W)
{
    auto* Wizard = dynamic_cast<TWizardForm*>(W);
    EXPECT_NE(Wizard, nullptr);
    return Wizard;
}

// Stops on the finish page without pressing Finish, so callers can still go back, cancel or
// finish.
void GoToFinish(TWizardForm& Wizard)
{
    while (Wizard.Page() != TWizardForm::wpFinish) Wizard.btnNext->click();
}

TEST(AnimationWizard, EnableRulesSecondsLabelAndNavigation)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TMainForm& Form = *W.Form;
    // With the setting off, the wizard's check box starts unchecked, and the test then sees one
    // click turn it on.
    Form.Settings().UseWizard = false;
    TPictures P;
    bool Checked = false;
    TModalAnswers Answers;
    Answers.Then([&](QWidget* Modal) {
        TWizardForm* Wizard = AsWizard(Modal);
        ASSERT_TRUE(Wizard);
        EXPECT_EQ(Wizard->windowTitle(), QStringLiteral("Animation Wizard"));
        EXPECT_EQ(Wizard->lbTitle->text(), QStringLiteral("Frame Images"));
        EXPECT_FALSE(Wizard->btnNext->isEnabled());
        EXPECT_FALSE(Wizard->btnBack->isVisible());
        EXPECT_TRUE(Wizard->cbUseWizard->isVisible());
        EXPECT_FALSE(Wizard->cbUseWizard->isChecked());

        // Three files are added and the last one is selected, at row 2, so it can move up but not
        // down.
        Wizard->AddFiles(P.Files);
        EXPECT_EQ(Wizard->lbFiles->currentRow(), 2);  // the last added is selected
        EXPECT_TRUE(Wizard->btnNext->isEnabled());
        EXPECT_TRUE(Wizard->btnImageUp->isEnabled());
        EXPECT_FALSE(Wizard->btnImageDown->isEnabled());
        Wizard->lbFiles->setCurrentRow(0);
        EXPECT_FALSE(Wizard->btnImageUp->isEnabled());
        EXPECT_TRUE(Wizard->btnImageDown->isEnabled());
        // Moving the first file down swaps it with the second in Values().Files, which the two
        // checks below compare.
        Wizard->btnImageDown->click();
        EXPECT_EQ(Wizard->lbFiles->currentRow(), 1);
        EXPECT_TRUE(Wizard->btnImageUp->isEnabled());
        EXPECT_TRUE(Wizard->btnImageDown->isEnabled());
        EXPECT_EQ(Wizard->Values().Files[1], P.Files[0].toStdString());
        EXPECT_EQ(Wizard->Values().Files[0], P.Files[1].toStdString());
        Wizard->btnImageUp->click();
        EXPECT_EQ(Wizard->Values().Files[0], P.Files[0].toStdString());
        // Three removals empty the list, and an empty list disables Next.
        for (int I = 0; I < 3; ++I) Wizard->btnRemoveImage->click();
        EXPECT_EQ(Wizard->lbFiles->count(), 0);
        EXPECT_FALSE(Wizard->btnNext->isEnabled());
        Wizard->AddFiles({P.Files[0]});
        EXPECT_TRUE(Wizard->btnNext->isEnabled());
        EXPECT_FALSE(Wizard->btnImageUp->isEnabled());
        EXPECT_FALSE(Wizard->btnImageDown->isEnabled());

        // The setting is written at once, and the main window's entry follows it.
        Wizard->cbUseWizard->click();
        // The setting is read inside the answer, while the wizard is still open.
        Checked = Form.Settings().UseWizard;
        EXPECT_FALSE(Form.Actions()["CmdNewWizard"]->isVisible());

        Wizard->btnNext->click();
        EXPECT_EQ(Wizard->lbTitle->text(), QStringLiteral("Loop and Delay"));
        EXPECT_TRUE(Wizard->btnBack->isVisible());
        EXPECT_FALSE(Wizard->cbUseWizard->isVisible());
        EXPECT_TRUE(Wizard->rbForever->isChecked());
        // The delay is counted in hundredths of a second, so 50 shows as 0.5 seconds and 150 as
        // 1.5.
        EXPECT_EQ(Wizard->DelayTime->value(), 50);
        EXPECT_EQ(Wizard->lbSeconds->text(), QStringLiteral("= 0.5 second(s)"));
        const std::pair<int, const char*> Seconds[] = {
            {100, "= 1 second(s)"}, {150, "= 1.5 second(s)"}, {1000, "= 10 second(s)"}, {50, "= 0.5 second(s)"}};
        for (const auto& [Delay, Text] : Seconds) {
            Wizard->DelayTime->setValue(Delay);
            EXPECT_EQ(Wizard->lbSeconds->text(), QString::fromLatin1(Text));
        }
        GoToFinish(*Wizard);
        // On the last page Next becomes Finish, and going back turns it into Next again.
        EXPECT_EQ(Wizard->btnNext->text(), QStringLiteral("&Finish"));
        Wizard->btnBack->click();
        EXPECT_EQ(Wizard->btnNext->text(), QStringLiteral("&Next >"));
        // Cancel leaves the document empty, as checked after the command returns.
        Wizard->btnCancel->click();
    });
    Form.Actions()["CmdNewWizard"]->trigger();
    EXPECT_TRUE(Answers.AllUsed());
    EXPECT_TRUE(Checked);
    EXPECT_TRUE(Form.Img().Empty);
}

TEST(AnimationWizard, AddImageTakesTheFilesChosenInTheDialog)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TPictures P;
    int Count = 0;
    TModalAnswers Answers;
    Answers.Then([&](QWidget* Modal) {
        TWizardForm* Wizard = AsWizard(Modal);
        ASSERT_TRUE(Wizard);
        // The click is queued so it runs in the wizard's own event loop once this answer returns;
        // the next answer then meets the file dialog it opens.
        QTimer::singleShot(0, Wizard->btnAddImage, &QPushButton::click);
    });
    test::ChooseFile(Answers, P.Files[2]);
    // After the file dialog closes, the wizard is the modal again, and its list should hold the
    // one chosen file.
    Answers.Then([&](QWidget* Modal) {
        TWizardForm* Wizard = AsWizard(Modal);
        ASSERT_TRUE(Wizard);
        Count = Wizard->lbFiles->count();
        Wizard->btnCancel->click();
    });
    // With the sandbox's default settings, New opens the wizard.
    W.Form->Actions()["CmdNew"]->trigger();
    EXPECT_TRUE(Answers.AllUsed());
    EXPECT_EQ(Count, 1);
}

TEST(AnimationWizard, FinishBuildsTheAnimationInEachPlacement)
{
    struct TCase {
        const char* Placement;
        int Frame, X, Y;
        TColor32 Expected;
    };
    // The canvas takes the largest picture's size, 6 x 5. With top, the red 4 x 2 picture sits at
    // the origin, so (3,1) is red and (4,1) is empty. With center it is moved by (6-4)/2 = 1 and
    // (5-2)/2 = 1, so (1,1) is red and (0,0) is empty. With fit it is scaled 1.5 times to 6 x 3,
    // so row 2 is red and row 3 is empty.
    const TCase Cases[] = {
        {"top", 0, 4, 1, 0},        {"top", 0, 3, 1, Color32(255, 0, 0)},     {"top", 1, 1, 2, Color32(0, 255, 0)},
        {"center", 0, 0, 0, 0},     {"center", 0, 1, 1, Color32(255, 0, 0)},  {"center", 1, 2, 1, Color32(0, 255, 0)},
        {"fit", 0, 5, 2, Color32(255, 0, 0)}, {"fit", 0, 5, 3, 0},            {"fit", 1, 2, 4, Color32(0, 255, 0)},
    };
    TPictures P;
    // Each placement gets a fresh sandbox and window, so no setting or document carries over.
    for (const char* Placement : {"top", "center", "fit"}) {
        TSettingsSandbox Sandbox;
        TWindow W;
        TMainForm& Form = *W.Form;
        TModalAnswers Answers;
        Answers.Then([&](QWidget* Modal) {
            TWizardForm* Wizard = AsWizard(Modal);
            ASSERT_TRUE(Wizard);
            Wizard->AddFiles(P.Files);
            Wizard->btnNext->click();
            Wizard->rbRepeat->setChecked(true);
            Wizard->RepeatCnt->setValue(3);
            Wizard->DelayTime->setValue(20);
            Wizard->btnNext->click();
            if (std::string(Placement) == "center") Wizard->rbCenter->setChecked(true);
            if (std::string(Placement) == "fit") Wizard->rbResizeFit->setChecked(true);
            GoToFinish(*Wizard);
            // This last Next is the Finish button.
            Wizard->btnNext->click();
        });
        EXPECT_EQ(Form.Actions()["CmdNew"]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
        Form.Actions()["CmdNew"]->trigger();
        ASSERT_TRUE(Answers.AllUsed()) << Placement;
        const TEditableImage& Img = Form.Img();
        ASSERT_EQ(Img.Count, 3) << Placement;
        EXPECT_EQ(Img.ScreenWidth, 6);
        EXPECT_EQ(Img.ScreenHeight, 5);
        // A delay of 20 hundredths is stored as 200 ms for each frame, and a repeat count of 3 in
        // the wizard is stored as RepeatCount 2.
        for (const auto& F : Img.Frames) EXPECT_EQ(F.AnimateInterval, 200);
        EXPECT_TRUE(Img.Looping);
        EXPECT_EQ(Img.RepeatCount, 2);
        EXPECT_TRUE(Form.Modified());
        for (const TCase& C : Cases) {
            if (std::string(C.Placement) == Placement) {
                EXPECT_EQ(Img.Frames[std::size_t(C.Frame)].B.Pixel(C.X, C.Y), C.Expected)
                    << Placement << " frame " << C.Frame << " at " << C.X << "," << C.Y;
            }
        }
    }
}

TEST(AnimationWizard, UnreadablePictureIsNamedAndTheOthersAreBuilt)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TMainForm& Form = *W.Form;
    TPictures P;
    TModalAnswers Answers;
    Answers.Then([&](QWidget* Modal) {
        TWizardForm* Wizard = AsWizard(Modal);
        ASSERT_TRUE(Wizard);
        Wizard->AddFiles(P.Files);
        // Deleting the file after it was added means the error only shows up when the wizard
        // builds the frames.
        QFile::remove(P.Files[1]);  // gone before Finish
        GoToFinish(*Wizard);
        Wizard->btnNext->click();
    });
    // The box naming the missing file is answered, and the two readable pictures still become
    // frames.
    Answers.Press(QMessageBox::Ok);
    Form.Actions()["CmdNew"]->trigger();
    ASSERT_TRUE(Answers.AllUsed());
    ASSERT_EQ(Answers.Texts.size(), 1u);
    EXPECT_NE(Answers.Texts[0].find("b.png"), std::string::npos);
    EXPECT_EQ(Form.Img().Count, 2);
}

TEST(AnimationWizard, CancelLeavesAnEmptyUnmodifiedDocument)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TMainForm& Form = *W.Form;
    // A modified frame makes the command ask about saving before the wizard appears.
    TBitmap32 B(3, 3);
    Form.Img().AddFrame32(B);
    Form.SetModified(true);
    Form.RefreshAll();
    TModalAnswers Answers;
    Answers.Press(QMessageBox::No);  // do not save the changes
    Answers.Then([](QWidget* Modal) {
        TWizardForm* Wizard = AsWizard(Modal);
        ASSERT_TRUE(Wizard);
        Wizard->btnCancel->click();
    });
    Form.Actions()["CmdNewWizard"]->trigger();
    EXPECT_TRUE(Answers.AllUsed());
    // The unsaved frame was discarded before the wizard, so Cancel leaves an empty, unmodified
    // document.
    EXPECT_TRUE(Form.Img().Empty);
    EXPECT_FALSE(Form.Modified());
}

TEST(AnimationWizard, NewRunsTheWizardOnlyWhenItShould)
{
    struct TCase {
        bool UseWizard;
        bool Blank;  // the welcome page's "Create New Blank Animation"
        bool Shown;
    };
    // The wizard opens from New when it is turned on, does not open when it is off, and the
    // blank-animation button skips it even when it is on.
    for (const TCase C : {TCase{true, false, true}, TCase{false, false, false}, TCase{true, true, false}}) {
        TSettingsSandbox Sandbox;
        TWindow W;
        TMainForm& Form = *W.Form;
        Form.Settings().UseWizard = C.UseWizard;
        bool Shown = false;
        TModalAnswers Answers;
        Answers.Then([&](QWidget* Modal) {
            Shown = dynamic_cast<TWizardForm*>(Modal) != nullptr;
            // Any modal is rejected whatever it is, so a wrong dialog can't hold up the loop.
            static_cast<QDialog*>(Modal)->reject();
        });
        if (C.Blank) {
            QToolButton* Blank = nullptr;
            for (auto* B : Form.Backstage()->findChildren<QToolButton*>())
                if (B->text() == QStringLiteral("Create New Blank Animation")) Blank = B;
            ASSERT_NE(Blank, nullptr);
            Blank->click();
        } else {
            Form.Actions()["CmdNew"]->trigger();
        }
        // Gives a modal opened through the event loop time to appear before Shown is checked.
        QTest::qWait(30);
        EXPECT_EQ(Shown, C.Shown) << C.UseWizard << C.Blank;
    }
}

TEST(AnimationWizard, WelcomePageCreateNewAnimationRunsTheWizard)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TMainForm& Form = *W.Form;
    Form.Settings().UseWizard = true;  // the menu entry is hidden, the welcome page's button still works
    bool Shown = false;
    TModalAnswers Answers;
    Answers.Then([&](QWidget* Modal) {
        Shown = dynamic_cast<TWizardForm*>(Modal) != nullptr;
        static_cast<QDialog*>(Modal)->reject();
    });
    QToolButton* Create = nullptr;
    for (auto* B : Form.Backstage()->findChildren<QToolButton*>())
        if (B->text() == QStringLiteral("Create New Animation")) Create = B;
    ASSERT_NE(Create, nullptr);
    Create->click();
    EXPECT_TRUE(Shown);
}

}  // namespace
}  // namespace loomstep

/*
 * Exercises the resize, canvas size, crop, grey, flip, invert and hue commands through their
 * dialogs and actions. TEditing fills a shown window with Numbered frames, each frame with a
 * comment and a delay. A Numbered frame's pixel colours hold their own place and the frame index,
 * as the crop checks read them, so a moved pixel can be traced to its source. Command tests queue
 * answers on TModalAnswers, trigger an action and compare frames with a snapshot from Pictures.
 * They then undo and check that the snapshot comes back in one step. Dialog tests build TfmResize
 * and TfmResizeCanvas directly and check how their edits and anchor grid react.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "app_fixture.h"
#include "numbered_picture.h"
#include "crop_form.h"
#include "editor_tools.h"
#include "editor_view.h"
#include "floating_selection.h"
#include "frame_list.h"
#include "hsl_form.h"
#include "memory_budget.h"
#include "size_forms.h"

namespace loomstep {
namespace {

using test::TModalAnswers;
using test::TSettingsSandbox;
using test::TWindow;

using test::Numbered;

// A shown window holding Count frames of Picture's size, frame i tagged i, with comments.
struct TEditing {
    TSettingsSandbox Sandbox;
    TWindow W;
    TEditing(int Width, int Height, int Count)
    {
        test::ShowEditing(*W.Form, [&](TEditableImage& Img) {
            for (int I = 0; I < Count; ++I) {
                Img.AddFrame32(Numbered(Width, Height, I));
                // Comments c0, c1, ... and delays 100, 200, 300, ... let the tests see which
                // commands keep or drop them.
                Img.Frames[std::size_t(I)].Comment = "c" + std::to_string(I);
                Img.Frames[std::size_t(I)].AnimateInterval = 100 * (I + 1);
            }
        });
        QApplication::processEvents();
    }
    TMainForm& Form() { return *W.Form; }
    TEditableImage& Img() { return W.Form->Img(); }
    TBitmap32 Frame(int I) { return Img().Frames[std::size_t(I)].B.Copy(); }
    void Run(const char* Action) { Form().Actions()[Action]->trigger(); }
    std::vector<TBitmap32> Pictures()
    {
        std::vector<TBitmap32> Out;
        for (const auto& F : Img().Frames) Out.push_back(F.B.Copy());
        return Out;
    }
};

using test::Dialog;

TEST(ResizeDialog, EditsStayCoupledInBothModes)
{
    // A 200 x 100 animation, so the locked ratio is 2:1.
    TfmResize F(200, 100);
    EXPECT_EQ(F.windowTitle(), QStringLiteral("Resize Animation"));
    EXPECT_TRUE(F.rbPixels->isChecked());
    EXPECT_TRUE(F.cbRatio->isChecked());
    EXPECT_TRUE(F.cbSmooth->isChecked());
    EXPECT_FALSE(F.edW2->isEnabled());
    // A disabled edit's base shows the dialog's button colour.
    EXPECT_EQ(F.edW2->palette().color(QPalette::Disabled, QPalette::Base), F.palette().color(QPalette::Button));

    F.rbPercent->setChecked(true);
    EXPECT_TRUE(F.edW2->isEnabled());
    EXPECT_FALSE(F.edW1->isEnabled());
    F.edW2->setValue(50);
    EXPECT_EQ(F.edH2->value(), 50);
    // 50 % of 200 x 100 is 100 x 50, and the locked ratio made the height follow the width.
    EXPECT_EQ(F.NewWidth(), 100);
    EXPECT_EQ(F.NewHeight(), 50);

    F.rbPixels->setChecked(true);
    F.edW1->setValue(300);  // height follows the ratio, the percentages the pixels
    // 300 wide keeps 2:1 at 150 high, and both sides are then 150 % of 200 and 100.
    EXPECT_EQ(F.edH1->value(), 150);
    EXPECT_EQ(F.edW2->value(), 150);
    EXPECT_EQ(F.edH2->value(), 150);
    F.cbRatio->setChecked(false);
    F.edH1->setValue(25);
    // With the ratio off, the height moves alone: the width stays 300 and the height percentage
    // becomes 25.
    EXPECT_EQ(F.edW1->value(), 300);
    EXPECT_EQ(F.edH2->value(), 25);
}

TEST(ResizeCommand, ScalesEveryFrameDropsCommentsKeepsTransparencyAndUndoesInOneStep)
{
    TEditing E(20, 10, 3);
    // Frame 1 is made fully transparent, to show that the resize keeps alpha.
    E.Img().Frames[1].B.Modify([](TBitmap32& P) { P.FillRectS(0, 0, 20, 10, 0); });  // a transparent frame
    E.Img().Looping = true;
    E.Img().RepeatCount = 4;
    const std::vector<TBitmap32> Before = E.Pictures();
    TModalAnswers Answers;
    Answers.Then([](QWidget* W) {
        auto* F = Dialog<TfmResize>(W);
        ASSERT_NE(F, nullptr);
        F->edW1->setValue(10);
        F->cbSmooth->setChecked(false);
        F->accept();
    });
    auto* Button = E.Form().findChild<QToolButton*>(QStringLiteral("btnResizeAnimation"));
    ASSERT_NE(Button, nullptr);
    Button->click();
    ASSERT_TRUE(Answers.AllUsed());
    // 20 x 10 set to 10 wide gives 5 high by the kept ratio.
    EXPECT_EQ(E.Img().ScreenWidth, 10);
    EXPECT_EQ(E.Img().ScreenHeight, 5);
    // Resizing drops comments but keeps delays, so frame 2 still has 300.
    EXPECT_EQ(E.Img().Frames[2].Comment, "");
    EXPECT_EQ(E.Img().Frames[2].AnimateInterval, 300);
    // Without smoothing, target (3, 2) holds source (7, 5): (3 + 0.5) x 2 = 7 and (2 + 0.5) x 2 =
    // 5, the source pixel under the target pixel's centre. The blue 2 is the frame index.
    EXPECT_EQ(E.Frame(2).Pixel(3, 2), Color32(7, 5, 2));
    EXPECT_EQ(E.Frame(1), TBitmap32(10, 5, 0));
    EXPECT_TRUE(E.Img().Looping);
    EXPECT_EQ(E.Img().RepeatCount, 4);
    EXPECT_TRUE(E.Form().Modified());

    E.Run("CmdUndo");
    EXPECT_EQ(E.Pictures(), Before);
    EXPECT_EQ(E.Img().Frames[2].Comment, "c2");
    EXPECT_FALSE(E.Form().Undo().CanUndo());
    E.Run("CmdRedo");
    EXPECT_EQ(E.Img().ScreenWidth, 10);

    // A zero side changes nothing, though the step is recorded.
    E.Form().Undo().Clear();
    Answers.Then([](QWidget* W) {
        auto* F = Dialog<TfmResize>(W);
        F->cbRatio->setChecked(false);
        F->edW1->setValue(0);
        F->accept();
    });
    E.Run("CmdResizeAnimation");
    EXPECT_EQ(E.Img().ScreenWidth, 10);
    EXPECT_TRUE(E.Form().Undo().CanUndo());
}

TEST(ResizeCommand, TooLargeForMemoryShowsTheMessageAndChangesNothing)
{
    TEditing E(16, 12, 20);
    // A 64 MiB budget. 20 frames of 30000 x 30000, 900,000,000 pixels each, are far beyond it.
    SetMemoryBudgetForTesting(64ull << 20);
    const std::vector<TBitmap32> Before = E.Pictures();
    TModalAnswers Answers;
    Answers.Then([](QWidget* W) {
        auto* F = Dialog<TfmResize>(W);
        F->cbRatio->setChecked(false);
        F->edW1->setValue(30000);
        F->edH1->setValue(30000);
        F->accept();
    });
    // Queues the answer to the message box that the refused resize shows. Its text is collected in
    // Texts.
    Answers.Press(QMessageBox::Ok);
    E.Run("CmdResizeAnimation");
    // The budget is reset right away, so later tests are not limited by it.
    SetMemoryBudgetForTesting(std::nullopt);
    ASSERT_TRUE(Answers.AllUsed());
    ASSERT_EQ(Answers.Texts.size(), 1u);
    EXPECT_EQ(Answers.Texts[0], "The resized animation is too large to fit in memory.\nPlease reduce the animation size.");
    EXPECT_EQ(E.Pictures(), Before);
    // The refusal also keeps the comments, which a resize would drop.
    EXPECT_EQ(E.Img().Frames[3].Comment, "c3");
    EXPECT_FALSE(E.Form().Undo().CanUndo());

    // Canvas Size has the same check.
    SetMemoryBudgetForTesting(64ull << 20);
    Answers.Then([](QWidget* W) {
        auto* F = Dialog<TfmResizeCanvas>(W);
        F->cbRatio->setChecked(false);
        F->edW1->setValue(30000);
        F->edH1->setValue(30000);
        F->accept();
    });
    Answers.Press(QMessageBox::Ok);
    E.Run("CmdCanvasSize");
    SetMemoryBudgetForTesting(std::nullopt);
    // The canvas refusal added a second message.
    EXPECT_EQ(Answers.Texts.size(), 2u);
    EXPECT_EQ(E.Pictures(), Before);
    EXPECT_FALSE(E.Form().Undo().CanUndo());
}

TEST(CanvasDialog, AnchorGridShowsTheDotAndArrowsAwayFromIt)
{
    TfmResizeCanvas F(10, 10);
    EXPECT_EQ(F.windowTitle(), QStringLiteral("Resize Canvas"));
    // 5 is the middle cell. Cells 1..9 run left to right and top to bottom, with 1 at the top
    // left.
    EXPECT_EQ(F.AnchorPosition(), 5);
    EXPECT_TRUE(F.AnchorButton(5)->isChecked());
    // Middle: a dot in the middle, arrows all round pointing outwards.
    const int Middle[9] = {7, 8, 9, 4, 5, 6, 1, 2, 3};
    // CellImage(anchor, cell) gives the picture index that a cell shows for that anchor.
    for (int C = 1; C <= 9; ++C) EXPECT_EQ(TfmResizeCanvas::CellImage(5, C), Middle[C - 1]) << C;
    // Top-left: the far cells are blank.
    const int TopLeft[9] = {5, 6, 0, 2, 3, 0, 0, 0, 0};
    for (int C = 1; C <= 9; ++C) EXPECT_EQ(TfmResizeCanvas::CellImage(1, C), TopLeft[C - 1]) << C;
    F.AnchorButton(9)->click();
    EXPECT_EQ(F.AnchorPosition(), 9);
    EXPECT_TRUE(F.AnchorButton(9)->isChecked());
    EXPECT_FALSE(F.AnchorButton(5)->isChecked());
    // For anchor 9, cell 1 is blank, so its icon's centre is transparent, while the anchor cell
    // shows a mark there.
    EXPECT_TRUE(F.AnchorButton(1)->icon().pixmap(24).toImage().pixelColor(12, 12).alpha() == 0);
    EXPECT_FALSE(F.AnchorButton(9)->icon().pixmap(24).toImage().pixelColor(12, 12).alpha() == 0);
}

TEST(CanvasCommand, NineAnchorsGrowingAndShrinkingLeaveTheNewAreaTransparent)
{
    struct TCase {
        int Anchor, W, H, X, Y;
    };
    const TCase Cases[] = {
        {1, 104, 102, 0, 0},  {2, 104, 102, 2, 0},  {3, 104, 102, 4, 0}, {4, 104, 102, 0, 1}, {5, 104, 102, 2, 1},
        {6, 104, 102, 4, 1},  {7, 104, 102, 0, 2},  {8, 104, 102, 2, 2}, {9, 104, 102, 4, 2}, {5, 101, 101, 0, 0},
        {5, 99, 99, 0, 0},    {9, 96, 97, -4, -3}, {2, 90, 100, -5, 0},
    };
    // X and Y are where the old top-left lands. Anchor 2 to 104 x 102 centres across at (104 -
    // 100) / 2 = 2 and keeps the top at 0. Anchor 9 to 96 x 97 gives -4, -3, and a centred 101 x
    // 101 rounds 1 / 2 down to 0.
    TEditing E(100, 100, 2);
    const std::vector<TBitmap32> Before = E.Pictures();
    TModalAnswers Answers;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << "anchor " << C.Anchor << " to " << C.W << " x " << C.H);
        Answers.Then([C](QWidget* W) {
            auto* F = Dialog<TfmResizeCanvas>(W);
            F->cbRatio->setChecked(false);
            F->edW1->setValue(C.W);
            F->edH1->setValue(C.H);
            F->AnchorButton(C.Anchor)->click();
            F->accept();
        });
        E.Run("CmdCanvasSize");
        ASSERT_EQ(E.Img().ScreenWidth, C.W);
        ASSERT_EQ(E.Img().ScreenHeight, C.H);
        EXPECT_EQ(E.Img().Frames[1].Comment, "");
        for (int F = 0; F < 2; ++F)
            for (const auto& [Px, Py] : {std::pair{0, 0}, std::pair{C.W - 1, C.H - 1}, std::pair{C.W / 2, 0}, std::pair{0, C.H - 1}}) {
                // Canvas pixel (Px, Py) comes from old pixel (Px - X, Py - Y). Outside the old 100
                // x 100 it must be 0, fully transparent.
                const int Sx = Px - C.X, Sy = Py - C.Y;
                const bool Inside = Sx >= 0 && Sy >= 0 && Sx < 100 && Sy < 100;
                EXPECT_EQ(E.Frame(F).Pixel(Px, Py), Inside ? Before[std::size_t(F)].Pixel(Sx, Sy) : 0u) << Px << "," << Py;
            }
        // Each case is undone, so the next one starts again from the 100 x 100 pictures and
        // comment c1 returns.
        E.Run("CmdUndo");
        ASSERT_EQ(E.Pictures(), Before);
        EXPECT_EQ(E.Img().Frames[1].Comment, "c1");
    }
}

// The crop dialog's view: the viewport point of a picture pixel's top-left corner, which the view
// takes for that pixel (screen positions are divided by the scale and rounded).
QPoint Spot(TCropView& V, int X, int Y)
{
    return V.PictureToView(X, Y);
}

void DragOn(TCropView& V, QPoint From, QPoint To)
{
    QTest::mousePress(V.viewport(), Qt::LeftButton, {}, From);
    // Built by hand so the move carries the held left button, and sent straight to the viewport.
    QMouseEvent Move(QEvent::MouseMove, To, V.viewport()->mapToGlobal(To), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(V.viewport(), &Move);
    QTest::mouseRelease(V.viewport(), Qt::LeftButton, {}, To);
}

TEST(CropCommand, ADragCropsEveryFrameKeepsCommentsAndAClickAloneKeepsTheRectangle)
{
    TEditing E(30, 20, 3);
    E.Form().SelectFrame(2, true);
    const std::vector<TBitmap32> Before = E.Pictures();
    TModalAnswers Answers;
    Answers.Then([](QWidget* W) {
        auto* F = Dialog<TfmCrop>(W);
        ASSERT_NE(F, nullptr);
        EXPECT_EQ(F->windowTitle(), QStringLiteral("Crop Animation"));
        // Three frames, so the slider ends at 2.
        EXPECT_EQ(F->Slider()->maximum(), 2);
        TCropView& V = *F->View();
        V.SetZoomer(3);
        // Zoomer 3 gives a scale of 4.0.
        EXPECT_EQ(V.Scale(), 4.0);
        DragOn(V, Spot(V, 4, 3), Spot(V, 11, 8));
        EXPECT_TRUE(V.IsSelected);
        EXPECT_TRUE(V.Crawling());
        // A drag from pixel (4, 3) to (11, 8) takes in the end pixel. Right and bottom, 12 and 9,
        // lie just past it, so the rectangle is 8 x 6.
        EXPECT_EQ(F->SelRect(), (TRect{4, 3, 12, 9}));
        // A click forgets the outline but not the rectangle.
        DragOn(V, Spot(V, 20, 15), Spot(V, 20, 15));
        EXPECT_FALSE(V.IsSelected);
        EXPECT_FALSE(V.Crawling());
        EXPECT_EQ(F->SelRect(), (TRect{4, 3, 12, 9}));
        // A drag wholly beside the picture selects nothing, not a turned-round rectangle.
        DragOn(V, Spot(V, -6, 2), Spot(V, -2, 5));
        EXPECT_FALSE(V.IsSelected);
        EXPECT_EQ(F->SelRect(), (TRect{4, 3, 12, 9}));
        F->accept();
    });
    E.Run("CmdCropEdges");
    ASSERT_TRUE(Answers.AllUsed());
    EXPECT_EQ(E.Img().ScreenWidth, 8);
    EXPECT_EQ(E.Img().ScreenHeight, 6);
    for (int F = 0; F < 3; ++F) {
        // Cropping keeps comments, unlike resize and canvas size.
        EXPECT_EQ(E.Img().Frames[std::size_t(F)].Comment, "c" + std::to_string(F));
        // The crop's (0, 0) came from old (4, 3), and its (7, 5) from old (11, 8).
        EXPECT_EQ(E.Frame(F).Pixel(0, 0), Color32(4, 3, std::uint8_t(F)));
        EXPECT_EQ(E.Frame(F).Pixel(7, 5), Color32(11, 8, std::uint8_t(F)));
    }
    // Frame 0 becomes current and the only one selected, though frame 2 was current before.
    EXPECT_EQ(E.Img().FrameIndex, 0);
    EXPECT_EQ(E.Form().SelectedFrames(), std::vector<int>{0});
    E.Run("CmdUndo");
    EXPECT_EQ(E.Pictures(), Before);
    E.Run("CmdRedo");
    EXPECT_EQ(E.Img().ScreenWidth, 8);

    // A fresh dialog with nothing drawn: OK only selects the first frame.
    E.Form().SelectFrame(1, true);
    Answers.Then([](QWidget* W) { static_cast<QDialog*>(W)->accept(); });
    E.Run("CmdCropEdges");
    EXPECT_EQ(E.Img().ScreenWidth, 8);
    // With nothing drawn the size stays 8 wide, yet frame 0 becomes current again.
    EXPECT_EQ(E.Img().FrameIndex, 0);
}

TEST(CropView, OutlineIsFourOnThreeOffCrawlingWithTheClock)
{
    std::string Pattern;
    for (int I = 0; I < 14; ++I) Pattern += TCropView::OutlineInverted(I, 0) ? '#' : '.';
    // A period of 7: four pixels inverted, then three not.
    EXPECT_EQ(Pattern, "####...####...");
    // 100 ms later every pixel shows what its neighbour further on showed.
    for (int I = 0; I < 14; ++I) EXPECT_EQ(TCropView::OutlineInverted(I, 100), TCropView::OutlineInverted(I + 1, 0));
}

TEST(GrayCommand, EveryFrameTurnsGreyByTheGreenWeightedFormulaInOneStep)
{
    TEditing E(2, 2, 2);
    E.Img().Frames[1].B.Modify([&](TBitmap32& P) { P.Clear(Color32(255, 0, 0)); });
    const std::vector<TBitmap32> Before = E.Pictures();
    E.Run("CmdGray");
    // Pure red (255, 0, 0) becomes grey 60.
    EXPECT_EQ(E.Frame(1).Pixel(0, 0), Color32(60, 60, 60));
    E.Run("CmdUndo");
    EXPECT_EQ(E.Pictures(), Before);
}

TEST(AdjustCommands, FlipMirrorsTheSelectionAndTheWholePicturesOfTheOtherSelectedFrames)
{
    TEditing E(12, 8, 4);
    // The select tool is chosen so that the floating selection below belongs to it.
    E.Form().Tools().SelectTool(TEditTool::etSelect);
    const std::vector<TBitmap32> Before = E.Pictures();
    // A selection of (2, 1)-(6, 4) on frame 0, frames 2 and 3 selected in the list as well.
    E.Form().FrameList()->SetSelected(2, true);
    E.Form().FrameList()->SetSelected(3, true);
    TEditorSelectionRecord& S = E.Img().FEditor.Selection;
    // Lifts the rectangle on frame 0's working picture. (2, 1)-(6, 4) covers x 2..5 and y 1..3.
    FloatRect(S, {2, 1, 6, 4}, E.Form().EditView()->WorkPicture());
    E.Form().SetSelected(true);
    E.Run("CmdHorizFlip");
    for (int Y = 0; Y < 8; ++Y)
        for (int X = 0; X < 12; ++X) {
            const bool In = X >= 2 && X < 6 && Y >= 1 && Y < 4;
            // Inside the rectangle, x mirrors within 2..5, so 7 - X maps 2 to 5 and 3 to 4.
            // Outside it nothing moves.
            EXPECT_EQ(E.Frame(0).Pixel(X, Y), Before[0].Pixel(In ? 7 - X : X, Y)) << X << "," << Y;
            // The other selected frames mirror whole across a width of 12: 11 - X.
            EXPECT_EQ(E.Frame(2).Pixel(X, Y), Before[2].Pixel(11 - X, Y));
            EXPECT_EQ(E.Frame(3).Pixel(X, Y), Before[3].Pixel(11 - X, Y));
        }
    // Frame 1 is not selected, so it stays as it was.
    EXPECT_EQ(E.Frame(1), Before[1]);
    E.Run("CmdUndo");
    EXPECT_EQ(E.Pictures(), Before);
    EXPECT_FALSE(E.Form().Undo().CanUndo());
}

TEST(AdjustCommands, GrayscaleUndoKeepsTheAutomaticSelectionInvertsDoesNot)
{
    struct TCase {
        const char* Action;
        bool SelectedAfterUndo;
        TColor32 Red;
    };
    // Pure red turns grey 143 under grayscale and (0, 255, 255) under invert.
    const TCase Cases[] = {{"CmdGrayscale", true, Color32(143, 143, 143)}, {"CmdInvert", false, Color32(0, 255, 255)}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Action);
        TEditing E(4, 4, 1);
        E.Img().Frames[0].B.Modify([&](TBitmap32& P) { P.Clear(Color32(255, 0, 0)); });
        E.Form().SelectFrame(0, true);
        const TBitmap32 Before = E.Frame(0);
        // Nothing is selected before the command, and the command selects by itself.
        ASSERT_FALSE(E.Img().FEditor.Selection.IsSelected);
        E.Run(C.Action);
        EXPECT_TRUE(E.Img().FEditor.Selection.IsSelected);
        EXPECT_EQ(E.Frame(0).Pixel(2, 2), C.Red);
        E.Run("CmdUndo");
        EXPECT_EQ(E.Frame(0), Before);
        // After undo, grayscale leaves the selection in place and invert does not.
        EXPECT_EQ(E.Img().FEditor.Selection.IsSelected, C.SelectedAfterUndo);
    }
}

TEST(AdjustCommands, HueDialogPreviewsFromTheStartAndCancelRecordsNothing)
{
    TEditing E(6, 4, 1);
    E.Img().Frames[0].B.Modify([&](TBitmap32& P) { P.Clear(Color32(255, 0, 0)); });
    E.Form().SelectFrame(0, true);
    const TBitmap32 Before = E.Frame(0);
    TModalAnswers Answers;
    Answers.Then([](QWidget* W) {
        auto* F = Dialog<TfmHSL>(W);
        ASSERT_NE(F, nullptr);
        EXPECT_EQ(F->windowTitle(), QStringLiteral("Adjust Hue/Saturation"));
        EXPECT_GE(F->minimumWidth(), 340);
        EXPECT_GE(F->minimumHeight(), 400);
        F->trackHue->setValue(50);
        EXPECT_EQ(F->edHue->text(), QStringLiteral("50"));
        // Hue 50 is a half turn, which takes red to cyan.
        EXPECT_EQ(F->PreviewPicture().Pixel(0, 0), Color32(0, 255, 255));
        F->trackHue->setValue(50);  // the same value twice is still a half turn, not a full one
        F->trackSaturation->setValue(-100);
        // Saturation -100 takes all colour away, leaving grey 128.
        EXPECT_EQ(F->PreviewPicture().Pixel(0, 0), Color32(128, 128, 128));
        static_cast<QDialog*>(W)->reject();
    });
    E.Run("CmdHSL");
    ASSERT_TRUE(Answers.AllUsed());
    // The preview never touched the frame, and Cancel recorded no step.
    EXPECT_EQ(E.Frame(0), Before);
    EXPECT_FALSE(E.Form().Undo().CanUndo());

    // Typed values move the slider when they are whole numbers in range; Reset puts all back.
    Answers.Then([](QWidget* W) {
        auto* F = Dialog<TfmHSL>(W);
        F->edHue->setFocus();
        QTest::keyClicks(F->edHue, QStringLiteral("0"));  // "00"
        F->edHue->clear();
        QTest::keyClicks(F->edHue, QStringLiteral("250"));
        EXPECT_EQ(F->trackHue->value(), 25);  // "2", "25" were taken, "250" is out of range
        F->trackBrightness->setValue(40);
        // Reset is found by its object name.
        F->findChild<QPushButton*>(QStringLiteral("btnReset"))->click();
        EXPECT_EQ(F->trackHue->value(), 0);
        EXPECT_EQ(F->trackBrightness->value(), 0);
        F->edHue->clear();
        QTest::keyClicks(F->edHue, QStringLiteral("50"));
        F->accept();
    });
    E.Run("CmdHSL");
    ASSERT_TRUE(Answers.AllUsed());
    // The typed 50 that was accepted turned the frame cyan.
    EXPECT_EQ(E.Frame(0).Pixel(3, 2), Color32(0, 255, 255));
    E.Run("CmdUndo");
    EXPECT_EQ(E.Frame(0), Before);
}

TEST(TransformActions, DisabledOnAnEmptyDocumentEnabledWithFrames)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    const char* Names[] = {"CmdResizeAnimation", "CmdCanvasSize", "CmdCropEdges", "CmdGray",  "CmdGrayscale",
                           "CmdInvert",          "CmdHorizFlip",  "CmdVertFlip",  "CmdHSL"};
    // With no frames, every one of these actions is disabled.
    for (const char* N : Names) EXPECT_FALSE(W.Form->Actions()[N]->isEnabled()) << N;
    W.Form->Img().AddFrame32(TBitmap32(3, 3, clWhite32));
    // After a frame is added and the window refreshed, every one is enabled.
    W.Form->RefreshAll();
    for (const char* N : Names) EXPECT_TRUE(W.Form->Actions()[N]->isEnabled()) << N;
}

}  // namespace
}  // namespace loomstep

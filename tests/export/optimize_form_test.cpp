/*
 * Tests the optimised-save dialog, checking what each colour and dither list position means, how
 * the size and gain text is written, and how the dialog rebuilds its file in the background. After
 * `InitializeOptimization`, every change to a list, checkbox or resize copy starts a new build,
 * and `Busy()` stays true until it is done. Each test waits for idle and then compares
 * `OptimizedBytes()` with `OptimizedGifBytes` for the choice it expects. The resize link goes
 * through the `OnResizeCopy` callback, which the tests set to accept or decline without showing a
 * dialog.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "gif_image.h"
#include "optimize_form.h"
#include "preview_player.h"

namespace loomstep {
namespace {

// Red follows X, green follows Y and blue is the frame index times 40, so every frame differs from
// the one before it and the frames cannot merge into one.
TEditableImage Sample(int Frames, int W, int H)
{
    TEditableImage Img;
    for (int I = 0; I < Frames; ++I) {
        TBitmap32 B(W, H);
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X)
                B.SetPixel(X, Y, Color32(std::uint8_t(X * 255 / W), std::uint8_t(Y * 255 / H), std::uint8_t(I * 40)));
        B.SetPixel(0, 0, 0);  // one transparent pixel
        Img.AddFrame32(B);
        // Every frame gets the same interval of 50.
        Img.Frames[std::size_t(I)].AnimateInterval = 50;
    }
    return Img;
}

// `qWaitFor` keeps processing events while it polls, so queued rebuilds can finish; it returns
// false after 30000 ms, which lets callers `ASSERT` on it.
bool WaitIdle(const TfmOptimize& Form)
{
    return QTest::qWaitFor([&] { return !Form.Busy(); }, 30000);
}

TEST(OptimizeChoice, ListPositionsMapToColoursGreyAndDithering)
{
    struct TCase {
        int ColorsItem, DitherItem, Colors;
        bool Grey;
        TDitherMode Dither;
    };
    // Colour item 0 gives 256, item 3 gives 32 and item 7 gives 2; items 8 and 9 are the grey
    // entries with 256 and 2. Dither items 0 to 4 map to Nearest, FloydSteinberg, Stucki, Sierra
    // and Burkes.
    for (const TCase& C : {TCase{0, 0, 256, false, TDitherMode::dmNearest}, TCase{3, 2, 32, false, TDitherMode::dmStucki},
                           TCase{7, 4, 2, false, TDitherMode::dmBurkes}, TCase{8, 1, 256, true, TDitherMode::dmFloydSteinberg},
                           TCase{9, 3, 2, true, TDitherMode::dmSierra}}) {
        const TOptimizeChoice Got = OptimizeChoiceFor(C.ColorsItem, C.DitherItem, true, false);
        EXPECT_EQ(Got.Colors, C.Colors);
        EXPECT_EQ(Got.Grayscale, C.Grey);
        EXPECT_EQ(Got.Dither, C.Dither);
    }
    // Kb is bytes divided by 1024 and truncated, and gain is the saving against the second
    // argument. For example, 51200 of 102400 gives 50 Kb and 50%, 3000 against 2000 shows 2 Kb
    // (2.93 truncated) and -50%, and 2500 of 10000 gives 2 Kb and 75%.
    EXPECT_EQ(OptimizedSizeText(51200, 102400), "50 Kb (50% gain)");
    EXPECT_EQ(OptimizedSizeText(3000, 2000), "2 Kb (-50% gain)");
    EXPECT_EQ(OptimizedSizeText(2500, 10000), "2 Kb (75% gain)");
}

TEST(OptimizeForm, RegeneratesAfterChangesAndOkMeansTheLastShownFile)
{
    TEditableImage Img = Sample(5, 60, 40);
    TfmOptimize Form;
    Form.InitializeOptimization(Img);
    ASSERT_TRUE(WaitIdle(Form));
    // With nothing changed, the first build uses list items 0 and 0 with the merge flag off.
    EXPECT_EQ(Form.OptimizedBytes(), OptimizedGifBytes(Img, OptimizeChoiceFor(0, 0, true, false)));
    EXPECT_EQ(Form.Player()->Image().Count(), 5);
    EXPECT_TRUE(Form.lbOptimized->text().endsWith("% gain)"));
    EXPECT_TRUE(Form.btnOk->isEnabled());

    // Several quick changes: only the last choice counts.
    Form.cmbColors->setCurrentIndex(1);
    Form.cmbDither->setCurrentIndex(1);
    // `btnOk` goes disabled as soon as a change starts a rebuild.
    EXPECT_FALSE(Form.btnOk->isEnabled());  // nothing to write until it is done
    Form.cbMergeSimilarColors->setChecked(true);
    Form.cmbColors->setCurrentIndex(4);
    ASSERT_TRUE(WaitIdle(Form));
    // The expected choice keeps dither item 1 from earlier and takes the last colour item 4, with
    // the fourth argument now true because the merge box is checked.
    EXPECT_EQ(Form.OptimizedBytes(), OptimizedGifBytes(Img, OptimizeChoiceFor(4, 1, true, true)));
    EXPECT_FALSE(Img.OnProgress == nullptr);  // the dialog's cancel check, while it lives
}

TEST(OptimizeForm, BlackAndWhiteHasTwoColoursAndNoTransparency)
{
    TEditableImage Img = Sample(2, 30, 20);
    TfmOptimize Form;
    Form.InitializeOptimization(Img);
    // Item 9 is grey with 2 colours, as the cases in the first test show.
    Form.cmbColors->setCurrentIndex(9);
    ASSERT_TRUE(WaitIdle(Form));
    TGIFImage Gif;
    Gif.LoadFromBytes(Form.OptimizedBytes());
    for (int I = 0; I < Gif.ImageCount(); ++I) {
        // Empty sub-images have no pixels, so there is no colour map to check in them.
        if (Gif.Images(I).Empty()) continue;
        EXPECT_LE(Gif.Images(I).ActiveColorMap().Count(), 2);
        EXPECT_FALSE(Gif.Images(I).Transparent());
    }
}

TEST(OptimizeForm, OneFrameDisablesPlayingAndSmallAnimationsHideTheResizeLink)
{
    struct TCase {
        int Frames, W, H;
        bool Play, Link;
    };
    // A single 150 x 150 frame turns off the playing controls and hides the link, while three
    // frames of 150 x 250 turn both on.
    for (const TCase& C : {TCase{1, 150, 150, false, false}, TCase{3, 150, 250, true, true}}) {
        TEditableImage Img = Sample(C.Frames, C.W, C.H);
        Img.Looping = true;  // Back from frame 0 goes round to the last
        TfmOptimize Form;
        // The handler declines, so no resized copy is ever made in this test.
        Form.OnResizeCopy = [](TEditableImage&) { return false; };
        Form.InitializeOptimization(Img);
        ASSERT_TRUE(WaitIdle(Form));
        EXPECT_EQ(Form.btnPlay->isEnabled(), C.Play);
        EXPECT_EQ(Form.btnBack->isEnabled(), C.Play);
        EXPECT_EQ(Form.btnNext->isEnabled(), C.Play);
        EXPECT_EQ(Form.Slider->isEnabled(), C.Play);
        // `isVisibleTo` checks visibility relative to the form, which works even though the form
        // is never shown.
        EXPECT_EQ(Form.lbResize->isVisibleTo(&Form), C.Link);
    }
}

TEST(OptimizeForm, TheResizeLinkSavesASmallerCopyAndLeavesTheDocumentAlone)
{
    TEditableImage Img = Sample(3, 240, 220);
    // This snapshot is compared at the end to prove that the document's pixels were never changed.
    const TBitmap32 FirstBefore = Img.Frames[0].B.Copy();
    TfmOptimize Form;
    int Asked = 0;
    bool Answer = false;
    // Stands in for the user's choice in the resize dialog: half the size, or Cancel.
    Form.OnResizeCopy = [&](TEditableImage& Copy) {
        ++Asked;
        EXPECT_EQ(Copy.ScreenWidth, 240);  // always a copy of the document, never of a resized copy
        if (!Answer) return false;
        for (TEditableFrame& F : Copy.Frames) {
            TBitmap32 Half(F.B.Width() / 2, F.B.Height() / 2);
            const TPictureRef Full = F.B.Read();
            Full->DrawTo(Half, Half.BoundsRect(), Full->BoundsRect(), TDrawOptions::Opaque());
            F.B.Assign(std::move(Half));
        }
        Copy.Changed();
        return true;
    };
    Form.InitializeOptimization(Img);
    ASSERT_TRUE(WaitIdle(Form));
    const QString Unoptimized = Form.lbUnoptimized->text();
    const std::size_t FullBytes = Form.OptimizedBytes().size();

    // When the handler declines, `ResizeCopy` returns false and the saved image stays the document
    // itself.
    EXPECT_FALSE(Form.ResizeCopy());  // cancelled: still the document
    EXPECT_EQ(Form.SavedImage(), &Img);

    Answer = true;
    // Emitting `linkActivated` directly takes the same path as a click on the link.
    Form.lbResize->linkActivated(QStringLiteral("resize"));
    ASSERT_TRUE(WaitIdle(Form));
    ASSERT_NE(Form.SavedImage(), &Img);
    // The copy's width is 240 / 2 = 120.
    EXPECT_EQ(Form.SavedImage()->ScreenWidth, 120);
    EXPECT_EQ(Form.OptimizedBytes(), OptimizedGifBytes(*Form.SavedImage(), OptimizeChoiceFor(0, 0, true, false)));
    EXPECT_LT(Form.OptimizedBytes().size(), FullBytes);
    EXPECT_EQ(Form.Player()->Image().Count(), 3);
    EXPECT_EQ(Form.lbUnoptimized->text(), Unoptimized);  // the gain is against the document as it is
    // Resizing again starts from the document, and other choices keep the copy.
    EXPECT_TRUE(Form.ResizeCopy());
    Form.cmbColors->setCurrentIndex(3);
    ASSERT_TRUE(WaitIdle(Form));
    EXPECT_EQ(Form.OptimizedBytes(), OptimizedGifBytes(*Form.SavedImage(), OptimizeChoiceFor(3, 0, true, false)));
    // The handler ran three times: once on the cancelled call, once through the link and once on
    // the second `ResizeCopy`.
    EXPECT_EQ(Asked, 3);
    EXPECT_EQ(Img.ScreenWidth, 240);
    EXPECT_EQ(Img.Frames[0].B.Copy(), FirstBefore);
}

}  // namespace
}  // namespace loomstep

/*
 * Exercises the whole-animation commands on small documents built from numbered pictures, whose
 * pixel at (x, y) of frame f reads as Color32(x, y, f), so each expected pixel names the source
 * position it came from. Canvas size and resize are checked for what they keep (delays, looping,
 * repeat count, current frame) and for the comments they drop, and crop for keeping comments. The
 * adjustments are checked for their per-pixel formulas, alpha handling and rectangle limits.
 * ResizeFitsMemory is checked against a testing memory budget that the test sets and then clears.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "animation_transform.h"
#include "memory_budget.h"
#include "numbered_picture.h"

namespace loomstep {
namespace {

using test::Numbered;

// A document of Count numbered W x H frames with delays 10, 20, ..., comments and looping.
TEditableImage Doc(int W, int H, int Count)
{
    TEditableImage Img;
    for (int I = 0; I < Count; ++I) {
        TEditableFrame F;
        F.B = TFramePicture(Numbered(W, H, I));
        // Delay 10 (I + 1) gives each frame a distinct value, so the later checks of 10 * (F + 1)
        // show that every frame kept its own delay rather than some shared one.
        F.AnimateInterval = 10 * (I + 1);
        // Only frame 0 carries a transparent colour; the canvas-size test checks that it survives
        // there.
        F.TransparentColor = I == 0 ? TSysColor(0x123456) : clNone;
        // Non-empty comments show which commands clear them (canvas size, resize) and which keep
        // them (crop).
        F.Comment = "frame " + std::to_string(I);
        Img.Frames.push_back(std::move(F));
    }
    // Looping and a repeat count of 3 are set so the commands can be seen to leave them unchanged.
    Img.Looping = true;
    Img.RepeatCount = 3;
    Img.Changed();
    return Img;
}

// Anchors 1 to 9 run row by row from top-left to bottom-right, and each axis moves by none, half
// or all of the size difference. Halves truncate towards zero: at anchor 5, 100 to 101 gives 1 / 2
// = 0, and 100 to 97 gives -3 / 2 = -1, not -2. Anchors 0 and 12, outside 1 to 9, give the centred
// offset (5, 5) of anchor 5.
TEST(AnchorOffset, NineAnchorsGrowingAndShrinkingTruncateTowardsZero)
{
    struct TCase {
        int Anchor, OldW, OldH, NewW, NewH, X, Y;
    };
    const TCase Cases[] = {
        {1, 100, 50, 110, 60, 0, 0},  {2, 100, 50, 110, 60, 5, 0},   {3, 100, 50, 110, 60, 10, 0},
        {4, 100, 50, 110, 60, 0, 5},  {5, 100, 50, 110, 60, 5, 5},   {6, 100, 50, 110, 60, 10, 5},
        {7, 100, 50, 110, 60, 0, 10}, {8, 100, 50, 110, 60, 5, 10},  {9, 100, 50, 110, 60, 10, 10},
        {5, 100, 100, 101, 101, 0, 0}, {5, 100, 100, 99, 99, 0, 0},  {5, 100, 100, 97, 97, -1, -1},
        {9, 100, 100, 99, 98, -1, -2}, {3, 100, 100, 90, 100, -10, 0}, {0, 10, 10, 20, 20, 5, 5},
        {12, 10, 10, 20, 20, 5, 5},
    };
    for (const auto& C : Cases) {
        const auto [X, Y] = AnchorOffset(C.Anchor, C.OldW, C.OldH, C.NewW, C.NewH);
        EXPECT_EQ(X, C.X) << "anchor " << C.Anchor << " to " << C.NewW;
        EXPECT_EQ(Y, C.Y) << "anchor " << C.Anchor << " to " << C.NewH;
    }
}

TEST(CanvasSize, PlacesPicturesAtTheAnchorWithTheNewAreaTransparentAndDropsComments)
{
    TEditableImage Img = Doc(4, 3, 2);
    Img.FrameIndex = 1;
    CanvasSizeAnimation(Img, 8, 5, 9);  // bottom-right: offset (4, 2)
    ASSERT_EQ(Img.Count, 2);
    EXPECT_EQ(Img.ScreenWidth, 8);
    EXPECT_EQ(Img.ScreenHeight, 5);
    EXPECT_EQ(Img.FrameIndex, 1);
    EXPECT_TRUE(Img.Looping);
    EXPECT_EQ(Img.RepeatCount, 3);
    for (int F = 0; F < 2; ++F) {
        const TEditableFrame& Fr = Img.Frames[std::size_t(F)];
        EXPECT_EQ(Fr.Comment, "");
        EXPECT_EQ(Fr.AnimateInterval, 10 * (F + 1));
        for (int Y = 0; Y < 5; ++Y)
            for (int X = 0; X < 8; ++X) {
                // The moved picture ends exactly at the canvas edge (4 + 4 = 8, 2 + 3 = 5), so
                // inside is just x >= 4 and y >= 2, where the numbered colour is the source
                // position (x - 4, y - 2).
                const bool Inside = X >= 4 && Y >= 2;
                EXPECT_EQ(Fr.B.Pixel(X, Y), Inside ? Color32(std::uint8_t(X - 4), std::uint8_t(Y - 2), std::uint8_t(F))
                                                    : clTransparent32)
                    << X << "," << Y;
            }
    }
    EXPECT_EQ(Img.Frames[0].TransparentColor, TSysColor(0x123456));
}

TEST(CanvasSize, ShrinkingCutsAtTheAnchorAndKeepsAlphaOfTheCopiedPixels)
{
    TBitmap32 B = Numbered(5, 5);
    B.SetPixel(1, 1, 0x00ABCDEF);  // transparent with colour: copied as it is, not blended
    // Shrinking 5 to 3 at anchor 5 gives (3 - 5) / 2 = -1, so destination (0, 0) reads source (1,
    // 1) and destination (2, 2) reads source (3, 3), hence Color32(3, 3, 0).
    const TBitmap32 C = CanvasPicture(B, 3, 3, 5);  // offset (-1, -1)
    EXPECT_EQ(C.Pixel(0, 0), 0x00ABCDEFu);
    EXPECT_EQ(C.Pixel(2, 2), Color32(3, 3, 0));
}

TEST(Resize, ZeroSideChangesNothingAndNonZeroDropsCommentsKeepsDelaysAndLooping)
{
    TEditableImage Img = Doc(20, 10, 3);
    // A zero width must leave the document untouched, comments included; the second call does the
    // real halving, with smoothing off.
    ResizeAnimation(Img, 0, 5, true);
    EXPECT_EQ(Img.ScreenWidth, 20);
    EXPECT_EQ(Img.Frames[1].Comment, "frame 1");

    // 20 x 10 to 10 x 5: rows follow the same rule as columns, so destination row 2 reads source
    // row 5, giving Color32(7, 5, F).
    ResizeAnimation(Img, 10, 5, false);
    EXPECT_EQ(Img.ScreenWidth, 10);
    EXPECT_EQ(Img.ScreenHeight, 5);
    EXPECT_TRUE(Img.Looping);
    EXPECT_EQ(Img.RepeatCount, 3);
    for (int F = 0; F < 3; ++F) {
        EXPECT_EQ(Img.Frames[std::size_t(F)].Comment, "");
        EXPECT_EQ(Img.Frames[std::size_t(F)].AnimateInterval, 10 * (F + 1));
        // Nearest pixel at half size: destination x samples source 2x + 1.
        EXPECT_EQ(Img.Frames[std::size_t(F)].B.Pixel(3, 2), Color32(7, 5, std::uint8_t(F)));
    }
}

TEST(Resize, TransparentStaysTransparentAndOpaqueStaysOpaqueWhenSmoothed)
{
    // Left half opaque red, right half fully transparent.
    TBitmap32 B(8, 8, 0);
    // FillRectS covers columns 0 to 3 of the 8 x 8 picture; the other pixels stay 0, alpha
    // included.
    B.FillRectS(0, 0, 4, 8, Color32(255, 0, 0));
    // Both paths, at half and at double size, must keep the far corners exact: red may not bleed
    // into the transparent half, nor transparency into the red.
    for (const bool Smooth : {true, false}) {
        const TBitmap32 Half = ResizedPicture(B, 4, 4, Smooth);
        EXPECT_EQ(Half.Pixel(0, 0), Color32(255, 0, 0)) << Smooth;
        EXPECT_EQ(AlphaComponent(Half.Pixel(3, 3)), 0) << Smooth;
        const TBitmap32 Double = ResizedPicture(B, 16, 16, Smooth);
        EXPECT_EQ(Double.Pixel(0, 0), Color32(255, 0, 0)) << Smooth;
        EXPECT_EQ(AlphaComponent(Double.Pixel(15, 15)), 0) << Smooth;
    }
}

TEST(Resize, SmoothHalfIsTheBoxAverage)
{
    TBitmap32 B(2, 2);
    B.SetPixel(0, 0, Color32(0, 0, 0));
    B.SetPixel(1, 0, Color32(100, 0, 0));
    B.SetPixel(0, 1, Color32(200, 0, 0));
    B.SetPixel(1, 1, Color32(100, 40, 0));
    // Smoothed halving of 2 x 2 to 1 x 1 averages the four pixels: red (0 + 100 + 200 + 100) / 4 =
    // 100, green (0 + 0 + 0 + 40) / 4 = 10.
    EXPECT_EQ(ResizedPicture(B, 1, 1, true).Pixel(0, 0), Color32(100, 10, 0));
}

TEST(Resize, MemoryCheckCountsNewFramesAndTheUndoCopyWithoutOverflow)
{
    const TEditableImage Img = Doc(10, 10, 20);
    // 30000 x 30000 x 4 overflows int; the count must still be exact.
    const std::uint64_t New = 30000ull * 30000ull * 4ull * 21ull;
    // 21 pictures at the new size plus the 20 old ones of 10 x 10 x 4 = 400 bytes make up the
    // expected total.
    EXPECT_EQ(ResizeBytesNeeded(Img, 30000, 30000), New + 20ull * 400ull);
    SetMemoryBudgetForTesting(1'000'000);
    EXPECT_FALSE(ResizeFitsMemory(Img, 30000, 30000));
    // Against 1,000,000 bytes, 20 x 20 needs 21 x 1600 + 20 x 400 = 41,600 bytes and fits; the
    // 30000 square does not.
    EXPECT_TRUE(ResizeFitsMemory(Img, 20, 20));
    // The testing budget is cleared again so it does not carry over into later tests.
    SetMemoryBudgetForTesting(std::nullopt);
}

TEST(Crop, KeepsTheClippedRectangleOfEveryFrameWithCommentsAndDelays)
{
    TEditableImage Img = Doc(6, 4, 2);
    CropAnimation(Img, {4, 1, 10, 3});  // clipped to (4, 1)-(6, 3)
    // Only the 2 x 2 overlap remains; its (0, 0) is source (4, 1), so the numbered colour reads
    // Color32(4, 1, F).
    ASSERT_EQ(Img.ScreenWidth, 2);
    ASSERT_EQ(Img.ScreenHeight, 2);
    for (int F = 0; F < 2; ++F) {
        const TEditableFrame& Fr = Img.Frames[std::size_t(F)];
        // Unlike canvas size and resize, crop keeps each frame's comment.
        EXPECT_EQ(Fr.Comment, "frame " + std::to_string(F));
        EXPECT_EQ(Fr.AnimateInterval, 10 * (F + 1));
        EXPECT_EQ(Fr.B.Pixel(0, 0), Color32(4, 1, std::uint8_t(F)));
        EXPECT_EQ(Fr.B.Pixel(1, 1), Color32(5, 2, std::uint8_t(F)));
    }
    CropAnimation(Img, {5, 5, 9, 9});  // nothing of it inside
    // A rectangle with no overlap leaves the 2 x 2 document as it was.
    EXPECT_EQ(Img.ScreenWidth, 2);
}

TEST(Adjust, GreyFormulasOfTheTwoCommandsDiffer)
{
    TEditableImage Img = Doc(1, 1, 1);
    Img.Frames[0].B.Modify([&](TBitmap32& P) { P.SetPixel(0, 0, Color32(255, 0, 0, 77)); });
    // GrayScale on the document and SelectionGrey give different greys for the same red; both keep
    // alpha 77.
    Img.GrayScale();
    EXPECT_EQ(Img.Frames[0].B.Pixel(0, 0), Color32(60, 60, 60, 77));
    // 255 x 56 = 14280, over 100 gives 142.8, rounded to 143.
    EXPECT_EQ(SelectionGrey(Color32(255, 0, 0, 77)), Color32(143, 143, 143, 77));
    // Whole-number sums of 56 R + 33 G + 11 B; exact halves go to the even neighbour.
    EXPECT_EQ(SelectionGrey(Color32(3, 2, 1)) & 0xFF, 2u);   // 168 + 66 + 11 = 245 -> 2
    EXPECT_EQ(SelectionGrey(Color32(1, 1, 9)) & 0xFF, 2u);   // 56 + 33 + 99 = 188 -> 2
    EXPECT_EQ(SelectionGrey(Color32(4, 2, 1)) & 0xFF, 3u);   // 224 + 66 + 11 = 301 -> 3
    EXPECT_EQ(SelectionGrey(Color32(0, 0, 50)) & 0xFF, 6u);  // 550 -> 5.5 -> 6
    EXPECT_EQ(SelectionGrey(Color32(0, 0, 150)) & 0xFF, 16u); // 1650 -> 16.5 -> 16
}

TEST(Adjust, InvertTwiceRestoresAndKeepsAlpha)
{
    TBitmap32 B = Numbered(3, 2, 9);
    B.SetPixel(2, 1, 0x00102030);
    const TBitmap32 Before = B;
    ApplyAdjustment(B, {TAdjustKind::akInvert});
    // Invert replaces each colour channel c with 255 - c and keeps alpha: 0x00102030 becomes
    // 0x00EFDFCF, and Color32(0, 0, 9) becomes (255, 255, 246).
    EXPECT_EQ(B.Pixel(2, 1), 0x00EFDFCFu);
    EXPECT_EQ(B.Pixel(0, 0), Color32(255, 255, 246));
    ApplyAdjustment(B, {TAdjustKind::akInvert});
    EXPECT_EQ(B, Before);
}

TEST(Adjust, FlipsMirrorOnlyInsideTheRectangle)
{
    TBitmap32 B = Numbered(5, 4);
    // Rectangle {1, 1, 4, 3} spans columns 1 to 3, so column x takes source column 4 - x: (1, 1)
    // gets column 3, column 2 stays, (3, 2) gets column 1, and columns 0 and 4 are untouched.
    ApplyAdjustment(B, {1, 1, 4, 3}, {TAdjustKind::akHorizFlip});
    EXPECT_EQ(B.Pixel(1, 1), Color32(3, 1, 0));
    EXPECT_EQ(B.Pixel(2, 2), Color32(2, 2, 0));
    EXPECT_EQ(B.Pixel(3, 2), Color32(1, 2, 0));
    EXPECT_EQ(B.Pixel(0, 1), Color32(0, 1, 0));
    EXPECT_EQ(B.Pixel(4, 1), Color32(4, 1, 0));
    TBitmap32 V = Numbered(3, 3);
    // Without a rectangle the flip covers the whole 3 x 3 picture, so row y takes source row 2 -
    // y.
    ApplyAdjustment(V, {TAdjustKind::akVertFlip});
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 3; ++X)
            EXPECT_EQ(V.Pixel(X, Y), Color32(std::uint8_t(X), std::uint8_t(2 - Y), 0));
}

TEST(Adjust, HueHalfTurnGivesTheComplementFullTurnTheColourItself)
{
    const TColor32 Colours[] = {Color32(255, 0, 0), Color32(200, 120, 30, 128), Color32(12, 90, 240),
                                Color32(77, 77, 77), Color32(250, 240, 10)};
    // A difference of one in any channel is accepted.
    auto Near = [](int A, int B) { return std::abs(A - B) <= 1; };
    for (const TColor32 C : Colours) {
        const int R = RedComponent(C), G = GreenComponent(C), B = BlueComponent(C);
        // A half turn of hue should turn each channel into Sum minus itself: (255, 0, 0), with Sum
        // 255, becomes (0, 255, 255).
        const int Sum = std::max({R, G, B}) + std::min({R, G, B});
        const TColor32 Half = AdjustHSLPixel(C, 50, 0, 0);
        EXPECT_TRUE(Near(RedComponent(Half), Sum - R)) << std::hex << C << " " << Half;
        EXPECT_TRUE(Near(GreenComponent(Half), Sum - G)) << std::hex << C << " " << Half;
        EXPECT_TRUE(Near(BlueComponent(Half), Sum - B)) << std::hex << C << " " << Half;
        EXPECT_EQ(AlphaComponent(Half), AlphaComponent(C));
        const TColor32 Full = AdjustHSLPixel(C, 100, 0, 0);
        EXPECT_TRUE(Near(RedComponent(Full), R) && Near(GreenComponent(Full), G) && Near(BlueComponent(Full), B))
            << std::hex << C << " " << Full;
    }
    // Saturation -100 must give equal channels; lightness -100 and +100 must give black and white,
    // the black one keeping alpha 9.
    const TColor32 Grey = AdjustHSLPixel(Color32(10, 200, 30), 0, -100, 0);
    EXPECT_EQ(RedComponent(Grey), GreenComponent(Grey));
    EXPECT_EQ(GreenComponent(Grey), BlueComponent(Grey));
    EXPECT_EQ(AdjustHSLPixel(Color32(10, 200, 30, 9), 0, 0, -100), Color32(0, 0, 0, 9));
    EXPECT_EQ(AdjustHSLPixel(Color32(10, 200, 30), 0, 0, 100), Color32(255, 255, 255));
}

TEST(Adjust, HSLIgnoreTransparencyLeavesAlphaZeroPixels)
{
    TBitmap32 B(2, 1);
    B.SetPixel(0, 0, 0x00FF0000);
    B.SetPixel(1, 0, Color32(255, 0, 0));
    // With IgnoreTransparency set, the alpha-zero pixel must come out unchanged while the opaque
    // red goes white.
    TAdjustment A{TAdjustKind::akHSL, 0, 0, 100, true};
    TBitmap32 Kept = B;
    ApplyAdjustment(Kept, A);
    EXPECT_EQ(Kept.Pixel(0, 0), 0x00FF0000u);
    EXPECT_EQ(Kept.Pixel(1, 0), Color32(255, 255, 255));
    A.IgnoreTransparency = false;
    // With the flag cleared, the alpha-zero pixel is whitened too, still with alpha 0.
    ApplyAdjustment(B, A);
    EXPECT_EQ(B.Pixel(0, 0), 0x00FFFFFFu);
}

}  // namespace
}  // namespace loomstep

/*
 * Tests for the floating-selection helpers: colour combining, drag rectangles, cutting out or
 * placing a picture, moving, resizing, deleting, centring, handle hit-testing, rotation and the
 * clipboard alpha block. Most tests build a TEditorSelectionRecord with FloatRect, which lifts an
 * area of the work picture and keeps no background, or with PlaceSelection, which paints a pasted
 * picture and keeps what lay under it. The other calls are then driven against a start picture and
 * a work picture. The moving test draws the background into a copy first, and the moved result
 * shows that copy's hole where the selection was.
 */
#include <gtest/gtest.h>

#include "floating_selection.h"

namespace loomstep {
namespace {

// Colours are 0xAARRGGBB, so the alpha sits in the top byte and each of these is fully opaque.
constexpr TColor32 Red = 0xFFFF0000, Blue = 0xFF0000FF, Green = 0xFF00FF00;

// A picture whose every pixel differs, so that a shift or a scale shows.
TBitmap32 Pattern(int W, int H)
{
    TBitmap32 B(W, H);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) B.SetPixel(X, Y, 0xFF000000 | TColor32(X * 7 % 256) << 16 | TColor32(Y * 5 % 256) << 8);
    return B;
}

// Zero alpha keeps the background, full alpha replaces it even over a transparent hole, and
// partial alpha is blended with BlendReg; the last check requires half-transparent red over opaque
// blue to give alpha 255.
TEST(SelectionCombine, AlphaDecidesBetweenKeepReplaceAndBlend)
{
    struct TCase {
        TColor32 F, B;
        TColor32 Expected;
    } Cases[] = {
        {0x00FF0000, Blue, Blue},                          // transparent keeps
        {Red, Blue, Red},                                  // opaque replaces
        {Red, 0x00000000, Red},                            // opaque over a hole
        {0x80FF0000, Blue, BlendReg(0x80FF0000, Blue)},    // half over opaque stays opaque
    };
    for (const TCase& C : Cases) {
        TColor32 B = C.B;
        CombineForegroundOnBackground(C.F, B);
        EXPECT_EQ(B, C.Expected) << std::hex << C.F << " over " << C.B;
    }
    TColor32 B = Blue;
    CombineForegroundOnBackground(0x80FF0000, B);
    EXPECT_EQ(AlphaComponent(B), 255);
}

// DragRect returns a half-open rectangle, so the end pixel is included: a drag from (2,2) to (5,5)
// gives right and bottom 6. The corners may come in either order, and the result is clipped to the
// 20 x 10 picture, so 40 becomes 20 and -9 becomes 0, while the start (3,3) still gives 4.
TEST(SelectionDrag, RectangleIncludesBothPixelsAndStopsAtTheEdges)
{
    struct TCase {
        int X0, Y0, X, Y;
        TRect Expected;
    } Cases[] = {
        {2, 2, 5, 5, {2, 2, 6, 6}},
        {5, 5, 2, 2, {2, 2, 6, 6}},
        {2, 2, 40, 5, {2, 2, 20, 6}},   // past the right edge
        {3, 3, -9, -9, {0, 0, 4, 4}},   // past the top-left corner
    };
    for (const TCase& C : Cases) EXPECT_EQ(DragRect(C.X0, C.Y0, C.X, C.Y, 20, 10), C.Expected) << C.X << "," << C.Y;
}

TEST(SelectionMove, CutOutLeavesTransparencyPlacedPictureRestoresWhatWasUnder)
{
    TBitmap32 Work(10, 10, Blue);
    TEditorSelectionRecord S;
    // A cut-out lifts the 2 x 2 area at (2,2) and stores no background, so HasBG stays false.
    ASSERT_TRUE(FloatRect(S, {2, 2, 4, 4}, Work));
    EXPECT_FALSE(S.HasBG);
    EXPECT_EQ(S.SelPic, TBitmap32(2, 2, Blue));
    // The press takes the picture without the selection as the background of the drag.
    TBitmap32 Start = Work;
    DrawBackground(S, Start);
    // Moving 3 to the right leaves the start copy's transparent hole at (2,2) and paints the blue
    // picture at (5,2); SelRect shifts from 2..4 to 5..7.
    MoveSelection(S, 3, 0, Start, Work);
    EXPECT_EQ(Work.Pixel(2, 2), 0u);
    EXPECT_EQ(Work.Pixel(5, 2), Blue);
    EXPECT_EQ((S.SelRect), (TRect{5, 2, 7, 4}));

    TBitmap32 Work2 = Pattern(10, 10);
    const TBitmap32 Before = Work2;
    TEditorSelectionRecord P;
    // The pasted 2 x 2 red goes at (1,1) and the pixels under it are kept, so HasBG is true.
    PlaceSelection(P, TBitmap32(2, 2, Red), 1, 1, Work2);
    EXPECT_TRUE(P.IsSelected && P.HasBG);
    EXPECT_EQ(Work2.Pixel(1, 1), Red);
    // The same picture serves as start and work. Moving down 4 puts the stored pixel back at (1,1)
    // and paints red on rows 5 and 6.
    MoveSelection(P, 0, 4, Work2, Work2);
    EXPECT_EQ(Work2.Pixel(1, 1), Before.Pixel(1, 1));
    EXPECT_EQ(Work2.Pixel(2, 6), Red);
    // Moved off the picture and back, what lay under it comes back whole.
    MoveSelection(P, 50, 50, Work2, Work2);
    EXPECT_EQ(Work2, Before);
}

TEST(SelectionFloat, APointDropsTheSelection)
{
    TBitmap32 Work(4, 4, Blue);
    TEditorSelectionRecord S;
    S.IsSelected = true;
    // A rectangle with no area is refused, and IsSelected is cleared even though it was set.
    EXPECT_FALSE(FloatRect(S, {1, 1, 1, 1}, Work));
    EXPECT_FALSE(S.IsSelected);
}

TEST(SelectionResize, ShiftKeepsTheAspectAndRepeatedResizingScalesFromTheFirstSize)
{
    TBitmap32 Work(300, 200, Blue);
    TEditorSelectionRecord S;
    // Handle 5 is the bottom-right corner, as the handle test shows, so the pointer sets right and
    // bottom. With Shift and SelAspect 2 the result follows the height 80, making the width 160,
    // and the picture is rescaled to match.
    FloatRect(S, {0, 0, 100, 50}, Work);
    S.SelAspect = 2;
    ASSERT_TRUE(ResizeSelection(S, 5, 120, 80, true, Work, Work));
    EXPECT_EQ(S.SelRect, (TRect{0, 0, 160, 80}));
    EXPECT_EQ(S.SelPic.Width(), 160);

    TBitmap32 Pic = Pattern(40, 30);
    TBitmap32 Work2(100, 100, 0);
    TEditorSelectionRecord R;
    PlaceSelection(R, Pic, 0, 0, Work2);
    const TBitmap32 Start = TBitmap32(100, 100, 0);
    // Each resize scales from the picture first placed, not from the last result: shrinking to 10
    // x 10 and then growing back to 40 x 30 returns the exact original.
    ASSERT_TRUE(ResizeSelection(R, 5, 10, 10, false, Start, Work2));
    EXPECT_EQ(R.SelPic.Width(), 10);
    ASSERT_TRUE(ResizeSelection(R, 5, 40, 30, false, Start, Work2));
    EXPECT_EQ(R.SelPic, Pic);
    // The pointer at the same place changes nothing.
    EXPECT_FALSE(ResizeSelection(R, 5, 40, 30, false, Start, Work2));
}

TEST(SelectionResize, AHandleStopsAtThePixelBudget)
{
    TBitmap32 Work(10, 10, Blue);
    TEditorSelectionRecord S;
    FloatRect(S, {0, 0, 4, 4}, Work);
    // A false return means nothing changed: the rectangle stays 4 x 4 rather than being cut down
    // to fit.
    EXPECT_FALSE(ResizeSelection(S, 5, 100000, 100000, false, Work, Work));
    EXPECT_EQ(S.SelRect, (TRect{0, 0, 4, 4}));
    // Just past the budget is refused as well; within it the handle follows.
    EXPECT_FALSE(ResizeSelection(S, 5, 8001, 8001, false, Work, Work));
    // 600 x 600 is within the limit, so the handle follows and the picture is scaled to 600 wide.
    EXPECT_TRUE(ResizeSelection(S, 5, 600, 600, false, Work, Work));
    EXPECT_EQ(S.SelPic.Width(), 600);
}

TEST(SelectionDelete, CutOutLeavesAFloatingHolePlacedPictureIsTakenAway)
{
    const TColor32 Bg = 0xFF123456;
    TBitmap32 Work(10, 10, Blue);
    TEditorSelectionRecord S;
    FloatRect(S, {2, 2, 5, 5}, Work);
    // Deleting a cut-out fills it with Bg at alpha 0 and returns true, because the selection stays
    // floating as a hole. (5,5) lies outside the half-open 2..5 rectangle and keeps blue.
    EXPECT_TRUE(DeleteSelection(S, Work, Bg));
    EXPECT_EQ(Work.Pixel(3, 3), 0x00123456u);
    EXPECT_EQ(Work.Pixel(5, 5), Blue);

    TBitmap32 Work2(10, 10, Blue);
    TEditorSelectionRecord P;
    PlaceSelection(P, TBitmap32(3, 3, Red), 2, 2, Work2);
    // A placed picture is taken away and the stored pixels are restored, so the work picture is
    // plain blue again and the selection ends.
    EXPECT_FALSE(DeleteSelection(P, Work2, Bg));
    EXPECT_FALSE(P.IsSelected);
    EXPECT_EQ(Work2, TBitmap32(10, 10, Blue));
}

TEST(SelectionCenter, OffsetPutsTheSelectionInTheMiddle)
{
    TBitmap32 Work(100, 100, Blue);
    TEditorSelectionRecord S;
    FloatRect(S, {0, 0, 30, 10}, Work);
    // For a 30 x 10 selection in 100 x 100 the offsets are (100-30)/2 = 35 and (100-10)/2 = 45.
    const auto [Dx, Dy] = CenterOffset(S, 100, 100);
    MoveSelection(S, Dx, Dy, Work, Work);
    EXPECT_EQ(S.SelRect, (TRect{35, 45, 65, 55}));
}

TEST(SelectionHandles, HitSquaresRunFromFourBeforeToThreeAfter)
{
    // H is indexed from 0, while HandleAt returns the index plus one, or 0 for a miss. H[0] is the
    // top-left (10,10) and is hit as 1; H[1] is the top middle (20,10); H[3] is the right middle
    // (31,15). The square around (10,10) spans 6..13, so 14 and 5 both miss, and the centre
    // (20,15) hits nothing.
    const auto H = HandlePositions(10, 10, 31, 20);
    EXPECT_EQ(H[1], (std::pair{20, 10}));
    EXPECT_EQ(H[3], (std::pair{31, 15}));
    struct TCase {
        int X, Y, Handle;
    } Cases[] = {{10, 10, 1}, {6, 6, 1}, {13, 13, 1}, {14, 10, 0}, {5, 10, 0}, {20, 10, 2}, {34, 23, 5}, {10, 15, 8},
                 {20, 15, 0}};
    for (const TCase& C : Cases) EXPECT_EQ(HandleAt(H, C.X, C.Y), C.Handle) << C.X << "," << C.Y;
}

TEST(SelectionRotate, QuarterTurnMakesAWideSelectionTallAboutItsCentre)
{
    TBitmap32 Work(100, 100, 0);
    TEditorSelectionRecord S;
    TBitmap32 Pic(40, 20, Red);
    Pic.FillRectS(0, 0, 40, 1, Green);  // the top row turns into the right column
    PlaceSelection(S, Pic, 30, 40, Work);
    // The 40 x 20 picture at (30,40) has its centre at (50,50). A quarter turn makes it 20 x 40
    // about that centre, giving (40,30)-(60,70), and the green top row ends up in column 19.
    RotateSelection(S, 90, false, Work, Blue);
    EXPECT_EQ(S.SelPic.Width(), 20);
    EXPECT_EQ(S.SelPic.Height(), 40);
    EXPECT_EQ(S.SelRect, (TRect{40, 30, 60, 70}));
    EXPECT_EQ(S.SelPic.Pixel(19, 5), Green);
    EXPECT_EQ(S.SelPic.Pixel(0, 5), Red);
    EXPECT_EQ(Work.Pixel(31, 41), 0u);  // the old area is cleared
    EXPECT_EQ(Work.Pixel(45, 60), Red);

    // No turn: the picture stays but a border of zero pixels is cropped.
    TBitmap32 Framed(10, 8, 0);
    Framed.FillRectS(2, 1, 7, 6, Red);
    // With angle 0 only the crop happens: the red block from 2..7 by 1..6 becomes 5 x 5.
    const TBitmap32 Same = RotatedPicture(Framed, 0, false);
    EXPECT_EQ(Same, TBitmap32(5, 5, Red));
}

TEST(ClipboardAlpha, BlockCarriesCountAndAlphaRowByRow)
{
    TBitmap32 B(3, 2, Red);
    B.SetPixel(1, 0, 0x10FF0000);
    B.SetPixel(0, 1, 0x00000000);
    // The block is a 4-byte count with its low byte first, followed by one alpha byte per pixel,
    // row by row. A 3 x 2 picture gives count 6 and 10 bytes.
    const auto Block = EncodeAlphaBlock(B);
    ASSERT_EQ(Block.size(), 10u);
    EXPECT_EQ((std::vector<std::uint8_t>(Block.begin(), Block.begin() + 4)), (std::vector<std::uint8_t>{6, 0, 0, 0}));
    EXPECT_EQ((std::vector<std::uint8_t>(Block.begin() + 4, Block.end())),
              (std::vector<std::uint8_t>{255, 0x10, 255, 0, 255, 255}));
    TBitmap32 Back(3, 2, Red);
    // Only alpha is applied and the colour channels are kept, so (0,1) comes back as red with
    // alpha 0 because Back was red.
    ApplyAlphaBlock(Back, Block);
    EXPECT_EQ(Back.Pixel(1, 0), 0x10FF0000u);
    EXPECT_EQ(Back.Pixel(0, 1), 0x00FF0000u);
}

TEST(ClipboardAlpha, ShortOrMismatchedBlocksAreRefusedAndChangeNothing)
{
    const std::vector<std::vector<std::uint8_t>> Bad = {
        {},
        {6, 0},
        {6, 0, 0, 0, 1, 2, 3},                 // count 6, three bytes
        {5, 0, 0, 0, 1, 2, 3, 4, 5},           // count differs from the 6 pixels
        {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4},  // huge count
    };
    // Each bad block must throw EAlphaBlock before any pixel changes, so the bitmap still equals
    // the plain red one.
    for (const auto& Block : Bad) {
        TBitmap32 B(3, 2, Red);
        EXPECT_THROW(ApplyAlphaBlock(B, Block), EAlphaBlock) << Block.size();
        EXPECT_EQ(B, TBitmap32(3, 2, Red));
    }
    // A count that does not match the picture's pixels must be reported with AlphaCountMessage.
    try {
        TBitmap32 B(3, 2, Red);
        ApplyAlphaBlock(B, Bad[3]);
    } catch (const EAlphaBlock& E) {
        EXPECT_STREQ(E.what(), AlphaCountMessage);
    }
}

}  // namespace
}  // namespace loomstep

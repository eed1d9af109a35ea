/*
 * Tests the painting helpers behind the editor's tools: brush, eraser and colour-replacer dabs,
 * stroke spacing, line and shape drawing with their Shift constraints, the airbrush, flood and
 * picture fills, and the special fill from a colour or a picture file. Each test draws into a
 * small TBitmap32 and checks its pixels. Rows turns the picture into strings so a shape can be
 * compared at a glance, and Count totals the pixels of one colour.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <climits>
#include <string>

#include "paint_tools.h"
#include "special_fill.h"

namespace loomstep {
namespace {

constexpr TColor32 Red = 0xFFFF0000, White = clWhite32, Black = clBlack32;

// The picture as rows of characters: '#' where the pixel is Ink, '.' elsewhere.
std::vector<std::string> Rows(const TBitmap32& B, TColor32 Ink)
{
    std::vector<std::string> Out;
    for (int Y = 0; Y < B.Height(); ++Y) {
        std::string Row;
        // Only exact 32-bit matches count as '#', so a pixel blended to a nearby colour or alpha
        // shows as '.'.
        for (int X = 0; X < B.Width(); ++X) Row += B.Pixel(X, Y) == Ink ? '#' : '.';
        Out.push_back(Row);
    }
    return Out;
}

int Count(const TBitmap32& B, TColor32 C)
{
    int N = 0;
    for (int Y = 0; Y < B.Height(); ++Y)
        for (int X = 0; X < B.Width(); ++X) N += B.Pixel(X, Y) == C;
    return N;
}

// Each dab is centred at (2,2) in a transparent 5 x 5 picture. A size-1 dab covers one pixel, a
// rectangular size-3 dab a 3 x 3 square, and a round size-3 dab a disc without the four corners.
TEST(BrushDab, HardDabsOfSizeTwoAndThreeHaveTheirShapes)
{
    struct TCase {
        int Size;
        TBrushShape Shape;
        std::vector<std::string> Expected;
    };
    const TCase Cases[] = {
        {1, TBrushShape::bsRound, {".....", ".....", "..#..", ".....", "....."}},
        {2, TBrushShape::bsRectangular, {".....", ".....", "..#..", ".....", "....."}},  // its ring has alpha 0
        {2, TBrushShape::bsRound, {".....", ".###.", ".###.", ".###.", "....."}},        // corners about 75
        {3, TBrushShape::bsRound, {".###.", "#####", "#####", "#####", ".###."}},
        {3, TBrushShape::bsRectangular, {".....", ".###.", ".###.", ".###.", "....."}},
    };
    for (const TCase& C : Cases) {
        TBitmap32 B(5, 5, 0);
        // The false argument asks for a hard dab; the soft test passes true.
        BrushDab(B, 2, 2, C.Size, C.Shape, false, Red);
        EXPECT_EQ(Rows(B, Red), C.Expected) << C.Size << " " << int(C.Shape);
    }
}

TEST(BrushDab, SoftDabsFadeOutwardsAndMergeOverThePicture)
{
    TBitmap32 B(9, 9, White);
    // A soft round dab of size 4 over white keeps the centre fully black, while the red channel
    // rises with distance as less black is blended in. The picture stays opaque and (0,0) is
    // untouched.
    BrushDab(B, 4, 4, 4, TBrushShape::bsRound, true, Black);
    EXPECT_EQ(B.Pixel(4, 4), Black);
    const int Near = RedComponent(B.Pixel(5, 4)), Far = RedComponent(B.Pixel(7, 4));
    EXPECT_GT(Near, 0);
    EXPECT_GT(Far, Near);  // further out, more of the white shows
    EXPECT_EQ(B.Pixel(0, 0), White);
    EXPECT_EQ(AlphaComponent(B.Pixel(7, 4)), 255);
}

TEST(BrushDab, SizesFarBeyondThePictureCoverOnlyThePicture)
{
    TBitmap32 B(6, 4, 0);
    // Sizes far past INT_MAX must not overflow: all 24 pixels of the 6 x 4 picture are covered,
    // whether the centre is inside or far outside.
    BrushDab(B, 2, 2, std::int64_t(INT_MAX) * 4, TBrushShape::bsRectangular, false, Red);
    EXPECT_EQ(Count(B, Red), 24);
    EraserDab(B, 2, 2, std::int64_t(INT_MAX) * 4, TBrushShape::bsRound, false, White);
    EXPECT_EQ(Count(B, 0), 24);
    // The replacer's colour 0 matches the transparent pixels the eraser left, so all of them turn
    // red.
    ReplacerDab(B, -1000, -1000, std::int64_t(1) << 40, TBrushShape::bsRound, 0, Red);
    EXPECT_EQ(Count(B, Red), 24);
}

TEST(BrushStroke, ASizeTenStrokeLeavesDabsEvery304Hundredths)
{
    // The brush step for size 10 is 3.04 pixels; the replacer's is 19 x 0.13 = 2.47.
    EXPECT_DOUBLE_EQ(BrushStep(10), 3.04);
    EXPECT_DOUBLE_EQ(ReplacerStep(10), 19 * 0.13);
    // Along 10 pixels the dabs fall at 3.04, 6.08 and 9.12, and the start point gets none.
    const auto Dabs = DabsAlong({0, 0}, {10, 0}, BrushStep(10));
    ASSERT_EQ(Dabs.size(), 3u);
    for (int K = 0; K < 3; ++K) EXPECT_NEAR(Dabs[std::size_t(K)].X, 3.04 * (K + 1), 1e-9);
    // A short move draws nothing until the pointer has gone far enough.
    EXPECT_TRUE(DabsAlong({0, 0}, {2, 2}, BrushStep(10)).empty());
    // The move from (0,0) to (3,4) is 5 long, so step 1 gives 5 dabs, the first at (0.6, 0.8)
    // along the unit direction.
    const auto Diagonal = DabsAlong({0, 0}, {3, 4}, 1.0);
    ASSERT_EQ(Diagonal.size(), 5u);
    EXPECT_NEAR(Diagonal[0].X, 0.6, 1e-9);
    EXPECT_NEAR(Diagonal[0].Y, 0.8, 1e-9);
}

TEST(EraserDab, LowersAlphaByTheDabAndClearsWhatReachesZero)
{
    const TColor32 Half = Color32(10, 20, 30, 100);
    {
        TBitmap32 B(11, 11, Half);
        // A hard round dab of size 5 takes alpha 100 down to 0 at (5,5) and (7,5), and such pixels
        // become 0 rather than a transparent copy of their colour.
        EraserDab(B, 5, 5, 5, TBrushShape::bsRound, false, White);
        EXPECT_EQ(B.Pixel(5, 5), 0u);   // alpha 100 under a hard dab: transparent black
        EXPECT_EQ(B.Pixel(7, 5), 0u);
        EXPECT_EQ(B.Pixel(0, 0), Half);  // outside the dab
    }
    {
        // A soft rectangular dab of size 18 has alpha 60 at 13 pixels from its centre.
        TBitmap32 B(40, 3, Half);
        // Alpha 100 minus 60 leaves 40, with the colour kept.
        EraserDab(B, 1, 1, 18, TBrushShape::bsRectangular, true, White);
        EXPECT_EQ(B.Pixel(14, 1), Color32(10, 20, 30, 40));
    }
    {
        TBitmap32 B(3, 3, Half);
        // Size 1 sets the single pixel to the given colour with alpha 0 instead of lowering its
        // alpha; the neighbour stays as it was.
        EraserDab(B, 1, 1, 1, TBrushShape::bsRound, false, Color32(1, 2, 3));
        EXPECT_EQ(B.Pixel(1, 1), 0x00010203u);  // size 1: the background colour with alpha 0
        EXPECT_EQ(B.Pixel(0, 1), Half);
    }
}

TEST(LineTool, ShiftSnapsToHorizontalVerticalOrFortyFiveDegrees)
{
    struct TCase {
        int Dx, Dy, Ex, Ey;
    };
    // (10,4) is nearer horizontal and (4,10) nearer vertical; (10,7) snaps to the diagonal using
    // the smaller size, 7. Each sign is kept.
    const TCase Cases[] = {{10, 4, 10, 0}, {10, 7, 7, 7}, {4, 10, 0, 10}, {-10, -7, -7, -7}, {-10, 7, -7, 7}, {3, -3, 3, -3}};
    for (const TCase& C : Cases) {
        int Dx = C.Dx, Dy = C.Dy;
        ConstrainLine(Dx, Dy);
        EXPECT_EQ(std::make_pair(Dx, Dy), std::make_pair(C.Ex, C.Ey)) << C.Dx << "," << C.Dy;
    }
    int Dx = -9, Dy = 4;
    // The square also takes the smaller size, 4, and keeps each sign, so (-9,4) becomes (-4,4).
    ConstrainSquare(Dx, Dy);
    EXPECT_EQ(std::make_pair(Dx, Dy), std::make_pair(-4, 4));
}

TEST(LineTool, WideHardLinesCoverTheirWidthAndThinOnesOnePixel)
{
    TBitmap32 B(12, 9, 0);
    // Width 3 along y=4 covers rows 3 to 5 in column 5 and nothing more.
    DrawToolLine(B, 1, 4, 10, 4, 3, false, Red);
    for (int Y = 0; Y < 9; ++Y) EXPECT_EQ(B.Pixel(5, Y) == Red, Y >= 3 && Y <= 5) << Y;
    TBitmap32 Thin(5, 5, 0);
    DrawToolLine(Thin, 0, 0, 4, 4, 0, false, Red);  // width 0 counts as 1
    EXPECT_EQ(Rows(Thin, Red), (std::vector<std::string>{"#....", ".#...", "..#..", "...#.", "....#"}));
}

TEST(RectangleTool, RingsAreDrawnOnlyWhileTheyFit)
{
    // Width 3 over 4 x 4: two rings, the third does not fit; over 5 x 5 the centre keeps the fill.
    const TShapeStyle S = ShapeStyleFor(1, Black, White, 3, true);
    TBitmap32 Four(6, 6, 0);
    // The corners come in reverse order and are inclusive, so the shape spans 1..4 on each axis.
    DrawToolRectangle(Four, 4, 4, 1, 1, S);
    EXPECT_EQ(Rows(Four, Black), (std::vector<std::string>{"......", ".####.", ".####.", ".####.", ".####.", "......"}));
    TBitmap32 Five(5, 5, 0);
    DrawToolRectangle(Five, 0, 0, 4, 4, S);
    EXPECT_EQ(Rows(Five, Black), (std::vector<std::string>{"#####", "#####", "##.##", "#####", "#####"}));
    // The centre pixel left inside the two rings takes the white fill of style 1.
    EXPECT_EQ(Five.Pixel(2, 2), White);
    // Empty fill leaves the inside alone.
    TBitmap32 Empty(5, 5, Red);
    DrawToolRectangle(Empty, 0, 0, 4, 4, ShapeStyleFor(0, Black, White, 1, true));
    EXPECT_EQ(Empty.Pixel(2, 2), Red);
    // A width-1 outline around a 5 x 5 square is 16 pixels.
    EXPECT_EQ(Count(Empty, Black), 16);
}

TEST(EllipseTool, HardBlackOutlineAndFillAreDrawnOpaque)
{
    // An opaque black outline on a transparent picture: the coverage mask finds its pixels.
    TBitmap32 Outline(16, 12, 0);
    DrawToolEllipse(Outline, 2, 2, 13, 9, ShapeStyleFor(0, Black, White, 1, false));
    EXPECT_GT(Count(Outline, Black), 20);
    EXPECT_EQ(Outline.Pixel(2, 5), Black);   // the left end of the ellipse
    EXPECT_EQ(Outline.Pixel(7, 5), 0u);      // the inside stays
    EXPECT_EQ(Outline.Pixel(0, 0), 0u);
    TBitmap32 Solid(16, 12, White);
    // Fill kind 2 paints the inside in the outline colour, and every pixel ends fully opaque, with
    // the white ones outside untouched.
    DrawToolEllipse(Solid, 2, 2, 13, 9, ShapeStyleFor(2, Black, White, 1, false));
    EXPECT_EQ(Solid.Pixel(7, 5), Black);
    EXPECT_EQ(Solid.Pixel(0, 0), White);
    for (int Y = 0; Y < 12; ++Y)
        for (int X = 0; X < 16; ++X) EXPECT_EQ(AlphaComponent(Solid.Pixel(X, Y)), 255);
}

TEST(EllipseTool, SmoothShapesKeepTheirGeometry)
{
    TBitmap32 B(30, 20, 0);
    // With the last flag set the shape is drawn smooth, so the checks use pixels well inside, at
    // (0,0), and the alpha at the top of the ring rather than exact colours.
    DrawToolEllipse(B, 2, 2, 26, 16, ShapeStyleFor(2, Black, White, 4, true));
    EXPECT_EQ(B.Pixel(14, 9), Black);  // solid inside
    EXPECT_EQ(B.Pixel(0, 0), 0u);
    TBitmap32 Ring(30, 20, 0);
    DrawToolEllipse(Ring, 2, 2, 26, 16, ShapeStyleFor(0, Black, White, 4, true));
    EXPECT_EQ(Ring.Pixel(14, 9), 0u);                   // a ring has a hole
    EXPECT_EQ(AlphaComponent(Ring.Pixel(14, 2)), 255);  // on the top of the ring
    TBitmap32 Round(30, 20, 0);
    DrawToolRoundRect(Round, 2, 2, 26, 16, ShapeStyleFor(0, Black, White, 3, false));
    EXPECT_EQ(Round.Pixel(14, 2), Black);  // top edge
    EXPECT_EQ(Round.Pixel(14, 9), 0u);
    EXPECT_EQ(Round.Pixel(1, 1), 0u);  // the corner is rounded off
    EXPECT_EQ(Round.Pixel(1, 9), Black);
}

TEST(Airbrush, SpraysAboutATenthOfTheDiscAndKeepsAdding)
{
    // A fixed seed makes each run spray the same pixels.
    std::mt19937 Random(7);
    TBitmap32 B(41, 41, 0);
    AirbrushSpray(B, 20, 20, 10, TBrushShape::bsRound, Red, Random);
    const int First = Count(B, Red);
    EXPECT_GT(First, 10);   // about 31 of 314
    EXPECT_LT(First, 80);
    for (int Y = 0; Y < 41; ++Y)
        for (int X = 0; X < 41; ++X) {
            if (B.Pixel(X, Y) == Red) {
                // Every painted pixel lies strictly within radius 10 of the centre (20,20).
                ASSERT_LT((X - 20) * (X - 20) + (Y - 20) * (Y - 20), 100);
            }
        }
    // Twenty more sprays must more than quadruple the count, so the spray keeps adding pixels in
    // new places.
    for (int I = 0; I < 20; ++I) AirbrushSpray(B, 20, 20, 10, TBrushShape::bsRound, Red, Random);
    EXPECT_GT(Count(B, Red), First * 4);
}

TEST(ColorReplacer, TransparentReplaceColourPaintsOnlyTransparentPixels)
{
    // Columns alternate transparent and opaque green.
    auto Picture = [] {
        TBitmap32 B(6, 5, 0);
        for (int Y = 0; Y < 5; ++Y)
            for (int X = 1; X < 6; X += 2) B.SetPixel(X, Y, 0xFF00FF00);
        return B;
    };
    for (int Size : {1, 3}) {
        TBitmap32 B = Picture();
        // Replace colour 0 paints only transparent pixels: (2,2) turns red, while the green
        // columns 1 and 3 stay.
        ReplacerDab(B, 2, 2, Size, TBrushShape::bsRectangular, 0, Red);
        EXPECT_EQ(B.Pixel(2, 2), Red) << Size;
        EXPECT_EQ(B.Pixel(1, 2), 0xFF00FF00u) << Size;
        EXPECT_EQ(B.Pixel(3, 2), 0xFF00FF00u) << Size;
        if (Size == 3) {
            EXPECT_EQ(B.Pixel(0, 0), Red);  // the square's top-left corner
            EXPECT_EQ(B.Pixel(4, 4), 0u);   // the dab's transparent margin changes nothing
        }
    }
    // Replacing green by transparent; alpha is not compared for a colour.
    TBitmap32 B = Picture();
    B.SetPixel(3, 2, 0x4000FF00);
    // Replacing green with transparent: (3,2) at alpha 0x40 still matches, because only the colour
    // is compared.
    ReplacerDab(B, 2, 2, 2, TBrushShape::bsRound, 0xFF00FF00, 0);
    EXPECT_EQ(B.Pixel(3, 2), 0u);
    EXPECT_EQ(B.Pixel(1, 1), 0u);
    EXPECT_EQ(B.Pixel(5, 2), 0xFF00FF00u);
    // Replace all: exact 32-bit matches only.
    TBitmap32 All = Picture();
    All.SetPixel(1, 0, 0x8000FF00);
    // Columns 1, 3 and 5 hold 15 green pixels; the one changed to alpha 0x80 is not an exact
    // match, so 14 are replaced.
    EXPECT_TRUE(ReplaceAllColor(All, 0xFF00FF00, Red));
    EXPECT_EQ(Count(All, Red), 14);
    EXPECT_EQ(All.Pixel(1, 0), 0x8000FF00u);
}

TEST(FloodFill, ToleranceDecidesWhichNeighboursJoin)
{
    // ColorDistance runs from 0 for equal colours to 100 for white against transparent black.
    EXPECT_EQ(ColorDistance(White, 0), 100);
    EXPECT_EQ(ColorDistance(Red, Red), 0);
    EXPECT_EQ(ColorDistance(Color32(0, 0, 0), Color32(51, 0, 0)), 10);
    struct TCase {
        int Tolerance;
        int Filled;
    };
    // A row: seed white, white at alpha 253 (distance 0.39, which rounds to 0), light grey, black.
    for (const TCase& C : {TCase{0, 1}, TCase{1, 2}, TCase{10, 3}, TCase{100, 4}}) {
        TBitmap32 B(4, 1);
        B.SetPixel(0, 0, White);
        B.SetPixel(1, 0, 0xFDFFFFFF);
        B.SetPixel(2, 0, Color32(230, 230, 230));
        B.SetPixel(3, 0, Black);
        // Each larger tolerance takes in the next pixel of the row: 0 only the seed, 1 the
        // alpha-253 white, 10 the light grey, and 100 also the black.
        EXPECT_TRUE(FloodFill(B, 0, 0, Red, C.Tolerance));
        EXPECT_EQ(Count(B, Red), C.Filled) << C.Tolerance;
    }
    TBitmap32 B(3, 3, White);
    // The seed (3,0) lies outside the 3-wide picture, so false is returned and nothing is filled.
    EXPECT_FALSE(FloodFill(B, 3, 0, Red, 100));
    EXPECT_EQ(Count(B, Red), 0);
}

TEST(FloodFill, RegionsTouchingOnlyAtACornerAreFilledSeparately)
{
    TBitmap32 B(4, 4, White);
    B.FillRectS(0, 0, 2, 2, Black);
    B.FillRectS(2, 2, 4, 4, Black);
    // The fill joins only side neighbours: the black squares touch only diagonally, between (1,1)
    // and (2,2), so the fill stays in the top-left square.
    FloodFill(B, 0, 0, Red, 0);
    EXPECT_EQ(Rows(B, Red), (std::vector<std::string>{"##..", "##..", "....", "...."}));
    // Filling at (3,0) with transparency takes only the top-right white block, because the
    // bottom-left white touches it only at a corner.
    FloodFill(B, 3, 0, 0, 0);  // transparency
    EXPECT_EQ(Rows(B, 0), (std::vector<std::string>{"..##", "..##", "....", "...."}));
    EXPECT_EQ(B.Pixel(0, 3), White);
    EXPECT_EQ(B.Pixel(3, 3), Black);
}

TEST(FloodFill, AWindingRegionIsFilledCompletely)
{
    // A spiral-like comb: every other column open at alternating ends.
    TBitmap32 B(9, 9, White);
    // The black columns at odd x leave row 8 open when x % 4 == 1 and row 0 open otherwise, so the
    // white path winds back and forth; a fill that stopped at the first turn would leave white
    // behind.
    for (int X = 1; X < 9; X += 2) B.FillRectS(X, X % 4 == 1 ? 0 : 1, X + 1, X % 4 == 1 ? 8 : 9, Black);
    const int WhiteCount = Count(B, White);
    FloodFill(B, 0, 0, Red, 0);
    EXPECT_EQ(Count(B, Red), WhiteCount);
}

TEST(GradientFill, FillsTheClickedColourOnlyInsideTheArea)
{
    TBitmap32 B(8, 4, White);
    B.FillRectS(0, 3, 8, 4, Black);
    TBitmap32 Fill(3, 2, 0x00123456);  // made opaque when copied
    Fill.SetPixel(1, 0, 0x00ABCDEF);
    // The seed (6,0) picks the white region, rows 0 to 2. Only its pixels inside the area
    // (2,1)-(5,3) take the picture, laid from the area's corner and made opaque, so area pixel
    // (3,1) gets picture pixel (1,0).
    EXPECT_TRUE(FillRegionFromPicture(B, 6, 0, {2, 1, 5, 3}, Fill));
    EXPECT_EQ(Rows(B, 0xFF123456), (std::vector<std::string>{"........", "..#.#...", "..###...", "........"}));
    EXPECT_EQ(B.Pixel(3, 1), 0xFFABCDEFu);
    EXPECT_EQ(B.Pixel(6, 1), White);  // the white goes on outside the area
    // A seed outside the picture returns false.
    EXPECT_FALSE(FillRegionFromPicture(B, -1, 0, {0, 0, 8, 4}, Fill));
}

TEST(SpecialFill, PaintsColourOneUnderAPictureThatCannotBeRead)
{
    TSpecialFill F;
    F.Kind = TSpecialFill::fkPicture;
    F.Color1 = Color32(1, 2, 3);
    F.PictureFile = QStringLiteral("/nonexistent/picture.bmp");
    TBitmap32 B(5, 4, 0);
    // The picture file cannot be read, so Color1 fills all 20 pixels.
    PaintSpecialFill(B, F);
    EXPECT_EQ(Count(B, Color32(1, 2, 3)), 20);
}

TEST(SpecialFill, TilesStretchesOrCentresAPicture)
{
    // A 2 x 2 red tile with one blue pixel at (0,0) is saved into the test's temp directory.
    const QString Path = QString::fromStdString(::testing::TempDir()) + QStringLiteral("/special_fill_2x2.png");
    QImage Tile(2, 2, QImage::Format_ARGB32);
    Tile.fill(qRgb(255, 0, 0));
    Tile.setPixel(0, 0, qRgb(0, 0, 255));
    ASSERT_TRUE(Tile.save(Path));
    TSpecialFill F;
    F.Kind = TSpecialFill::fkPicture;
    F.PictureFile = Path;
    F.Color1 = White;
    const TColor32 Blue = 0xFF0000FF;
    struct TCase {
        TSpecialFill::TPlacement Placement;
        int Blues, Whites;
    };
    // Tiled over 5 x 5, blue lands where x and y are both in {0,2,4}, 9 pixels. Centred, the tile
    // starts at (5-2)/2 = 1, giving one blue pixel, and the 21 pixels outside the tile keep
    // Color1.
    for (const TCase& C : {TCase{TSpecialFill::fpTile, 9, 0}, TCase{TSpecialFill::fpCenter, 1, 21}}) {
        F.Placement = C.Placement;
        TBitmap32 B(5, 5);
        PaintSpecialFill(B, F);
        EXPECT_EQ(Count(B, Blue), C.Blues) << int(C.Placement);
        EXPECT_EQ(Count(B, White), C.Whites) << int(C.Placement);
    }
    F.Placement = TSpecialFill::fpCenter;
    TBitmap32 Centred(5, 5);
    PaintSpecialFill(Centred, F);
    EXPECT_EQ(Centred.Pixel(1, 1), Blue);
    F.Placement = TSpecialFill::fpStretch;
    // Stretched to 8 x 8, the tile leaves no white, and the corners lean towards the tile's own
    // corner colours.
    TBitmap32 Stretched(8, 8);
    PaintSpecialFill(Stretched, F);
    EXPECT_EQ(Count(Stretched, White), 0);
    EXPECT_GT(BlueComponent(Stretched.Pixel(0, 0)), RedComponent(Stretched.Pixel(0, 0)));
    EXPECT_GT(RedComponent(Stretched.Pixel(7, 7)), BlueComponent(Stretched.Pixel(7, 7)));
}

}  // namespace
}  // namespace loomstep

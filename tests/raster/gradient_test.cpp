/*
 * Checks the integer helper MulDiv and DrawGradient on small bitmaps whose pixels can be read back
 * exactly. The gradient tests cover the grey ramp of style 0, the edge-to-middle bands of styles 4
 * and 5, areas only one pixel high or wide, every swatch style at once, and how the rectangle
 * argument is read. Each test builds its own bitmap and calls DrawGradient once per style, so the
 * tests share no state and need no call order.
 */
#include <gtest/gtest.h>

#include "gradient.h"

namespace loomstep {
namespace {

TEST(MulDiv, RoundsHalvesAwayFromZeroAndRefusesZeroDivisor)
{
    const std::array<int, 4> Cases[] = {{1, 1, 2, 1}, {3, 1, 2, 2}, {-1, 1, 2, -1}, {255, 255, 255, 255},
                                        {7, 100, 0, -1}, {2000000000, 3, 4, 1500000000}};
    for (const auto& C : Cases) EXPECT_EQ(MulDiv(C[0], C[1], C[2]), C[3]) << C[0] << "*" << C[1] << "/" << C[2];
}

TEST(DrawGradient, StyleZeroOver256PixelsIsOneStripPerGreyLevel)
{
    TBitmap32 B(256, 3);
    // From black to white across 256 columns, column X gets grey level X in all three channels, so
    // each column is a strip of one level that stays the same down all 3 rows.
    DrawGradient(B, 0, clBlack32, {0, 0, 256, 3}, clWhite32);
    for (int X = 0; X < 256; ++X)
        for (int Y = 0; Y < 3; ++Y) ASSERT_EQ(B.Pixel(X, Y), Color32(std::uint8_t(X), std::uint8_t(X), std::uint8_t(X))) << X;
}

TEST(DrawGradient, EdgeStylesRunFromColourOneAtTheEdgesToColourTwoInTheMiddle)
{
    const TColor32 C1 = Color32(200, 0, 0), C2 = Color32(0, 0, 100);
    TBitmap32 Rows(3, 5), Cols(5, 3);
    // Style 4 varies down the rows and style 5 across the columns, so each is read along its own
    // axis at index 1 of the other. Over 5 cells the ends 0 and 4 are colour 1 and the middle cell
    // 2 is colour 2. Cell 1 is halfway: red 200 falls to 100 and blue 0 rises to 50.
    DrawGradient(Rows, 4, C1, {0, 0, 3, 5}, C2);
    DrawGradient(Cols, 5, C1, {0, 0, 5, 3}, C2);
    for (const TBitmap32* B : {&Rows, &Cols}) {
        const bool R = B == &Rows;
        auto At = [&](int K) { return R ? B->Pixel(1, K) : B->Pixel(K, 1); };
        EXPECT_EQ(At(0), C1);
        EXPECT_EQ(At(4), C1);
        EXPECT_EQ(At(1), Color32(100, 0, 50));  // band 1 of 2
        EXPECT_EQ(At(2), C2);
    }
}

TEST(DrawGradient, OnePixelHighOrWideAreasGetColourOneInsteadOfDividingByZero)
{
    const TColor32 C1 = Color32(10, 20, 30), C2 = Color32(200, 210, 220);
    // A height of 1 for style 4, or a width of 1 for style 5, leaves no room for bands. Each such
    // case, the 1 x 1 ones included, must come out as colour 1 everywhere.
    const std::pair<int, TRect> Cases[] = {{4, {0, 0, 7, 1}}, {5, {0, 0, 1, 7}}, {4, {0, 0, 1, 1}}, {5, {0, 0, 1, 1}}};
    for (const auto& [Style, R] : Cases) {
        TBitmap32 B(R.Right, R.Bottom, 0);
        DrawGradient(B, Style, C1, R, C2);
        for (int Y = 0; Y < B.Height(); ++Y)
            for (int X = 0; X < B.Width(); ++X) EXPECT_EQ(B.Pixel(X, Y), C1) << Style << " at " << X << "," << Y;
    }
}

TEST(DrawGradient, EveryStyleIsOpaqueStartsWithColourOneAndReachesColourTwo)
{
    const TColor32 C1 = clWhite32, C2 = clBlack32;
    for (int Style : GradientSwatchStyles) {
        TBitmap32 B(60, 40, 0);
        // Both colours are passed with alpha 0, yet every pixel must come out with alpha 255. The
        // red test below 40 shows that dark colour 2 is reached somewhere in the 60 x 40 area.
        DrawGradient(B, Style, C1 & 0x00FFFFFF, {0, 0, 60, 40}, C2 & 0x00FFFFFF);  // alpha is ignored
        bool Opaque = true, HasDark = false;
        for (int Y = 0; Y < 40; ++Y)
            for (int X = 0; X < 60; ++X) {
                Opaque &= AlphaComponent(B.Pixel(X, Y)) == 255;
                HasDark |= RedComponent(B.Pixel(X, Y)) < 40;
            }
        EXPECT_TRUE(Opaque) << Style;
        EXPECT_TRUE(HasDark) << Style;
        // Colour 1 sits at an outer edge for every style but the first two, which start there.
        EXPECT_GT(RedComponent(B.Pixel(0, 0)), 200) << Style;
    }
}

TEST(DrawGradient, PaintsOnlyTheRectanglesSizeAtTheOrigin)
{
    TBitmap32 B(10, 10, 0x12345678);
    DrawGradient(B, 0, clBlack32, {5, 5, 4, 3}, clWhite32);  // right and bottom give the size
    // With {5, 5, 4, 3} the painted area is columns 0 to 3 and rows 0 to 2. So (3, 2) is painted,
    // while (4, 2) and (3, 3) keep the fill colour.
    EXPECT_EQ(AlphaComponent(B.Pixel(3, 2)), 255);
    EXPECT_EQ(B.Pixel(4, 2), 0x12345678u);
    EXPECT_EQ(B.Pixel(3, 3), 0x12345678u);
}

}  // namespace
}  // namespace loomstep

#include <gtest/gtest.h>

#include "shadow_effect.h"

namespace loomstep {
namespace {

constexpr TColor32 Red = 0xFFFF0000;

// A W x H transparent picture with an opaque red block [X0, X1) x [Y0, Y1).
TBitmap32 Block(int W, int H, int X0, int Y0, int X1, int Y1)
{
    TBitmap32 B(W, H, 0);
    B.FillRectS(X0, Y0, X1, Y1, Red);
    return B;
}

TShadowParams Params(int Intensity, int Blur, int Distance, int Angle, TColor32 Color = clBlack32)
{
    return {Intensity, Blur, Distance, Angle, Color};
}

// Pixels that differ from Before, as (x, y, new pixel).
std::vector<std::tuple<int, int, TColor32>> Changes(const TBitmap32& Before, const TBitmap32& After)
{
    std::vector<std::tuple<int, int, TColor32>> R;
    for (int Y = 0; Y < After.Height(); ++Y)
        for (int X = 0; X < After.Width(); ++X)
            if (Before.Pixel(X, Y) != After.Pixel(X, Y)) R.emplace_back(X, Y, After.Pixel(X, Y));
    return R;
}

TEST(ShadowOffset, CosineAndSineOfTheAngleTimesTheDistanceRounded)
{
    const std::array<int, 4> Cases[] = {{45, 8, 6, 6},   {90, 8, 0, 8},  {-90, 8, 0, -8}, {0, 8, 8, 0},
                                        {180, 3, -3, 0}, {360, 5, 5, 0}, {-45, 8, 6, -6}, {45, 0, 0, 0}};
    for (const auto& C : Cases)
        EXPECT_EQ(ShadowOffset(C[0], C[1]), std::make_pair(C[2], C[3])) << C[0] << " deg x " << C[1];
}

TEST(BlurDiagonalPass, WorksInPlaceInRasterOrder)
{
    // One row: the diagonal neighbours clamp onto the row itself; the second pixel already sees
    // the first one's new value.
    TBitmap32 B(3, 1, 0);
    B.SetPixel(0, 0, 200u << 24);
    BlurDiagonalPass(B);
    EXPECT_EQ(B.Pixel(0, 0), 100u << 24);
    EXPECT_EQ(B.Pixel(1, 0), 50u << 24);
    EXPECT_EQ(B.Pixel(2, 0), 25u << 24);
}

TEST(ApplyShadow, BlurZeroGivesAHardEdgedShadowAtTheOffset)
{
    const TBitmap32 Before = Block(8, 8, 2, 2, 4, 4);
    TBitmap32 P = Before;
    ApplyShadow(P, Params(255, 0, 2, 0));
    using C = std::tuple<int, int, TColor32>;
    EXPECT_EQ(Changes(Before, P), (std::vector<C>{{4, 2, clBlack32}, {5, 2, clBlack32}, {4, 3, clBlack32}, {5, 3, clBlack32}}));
}

TEST(ApplyShadow, IntensityZeroShowsNothingAndIntensityScalesTheShadowsAlpha)
{
    const TBitmap32 Before = Block(8, 8, 2, 2, 4, 4);
    TBitmap32 P = Before;
    ApplyShadow(P, Params(0, 3, 2, 45));
    EXPECT_EQ(P, Before);

    P = Before;
    const TColor32 Blue = 0xFF0000FF;
    ApplyShadow(P, Params(128, 0, 2, 90, Blue));
    EXPECT_EQ(P.Pixel(2, 5), (128u << 24) | 0x0000FF);
    EXPECT_EQ(P.Pixel(3, 3), Red);  // the picture stays over its shadow
}

TEST(ApplyShadow, DistanceZeroPutsTheBlurredShadowUnderThePicture)
{
    const TBitmap32 Before = Block(9, 9, 3, 3, 6, 6);
    TBitmap32 P = Before;
    ApplyShadow(P, Params(255, 2, 0, 45));
    for (int Y = 3; Y < 6; ++Y)
        for (int X = 3; X < 6; ++X) EXPECT_EQ(P.Pixel(X, Y), Red);
    // The blur shows around the block on all four sides, in the shadow's colour.
    for (const auto& [X, Y] : {std::pair{2, 4}, std::pair{6, 4}, std::pair{4, 2}, std::pair{4, 6}}) {
        EXPECT_GT(AlphaComponent(P.Pixel(X, Y)), 0) << X << "," << Y;
        EXPECT_EQ(P.Pixel(X, Y) & 0x00FFFFFF, 0u) << X << "," << Y;
    }
}

TEST(ApplyShadow, StraightDownAndUpForPlusAndMinusNinetyDegrees)
{
    // (angle, pixel row, shadow row)
    for (const auto& [Angle, From, To] : {std::tuple{90, 2, 10}, std::tuple{-90, 10, 2}}) {
        const TBitmap32 Before = Block(12, 16, 5, From, 6, From + 1);
        TBitmap32 P = Before;
        ApplyShadow(P, Params(255, 0, 8, Angle));
        EXPECT_EQ(Changes(Before, P), (std::vector<std::tuple<int, int, TColor32>>{{5, To, clBlack32}})) << Angle;
    }
}

TEST(ApplyShadow, AnOpaquePictureHidesItsShadowAndTheShadowIsClippedAtTheEdges)
{
    TBitmap32 Opaque(6, 5, Color32(10, 20, 30));
    const TBitmap32 Before = Opaque;
    ApplyShadow(Opaque, Params(255, 3, 4, 45));
    EXPECT_EQ(Opaque, Before);

    // A block at the right edge: its shadow would fall outside; nothing wraps to the left side.
    const TBitmap32 Edge = Block(10, 6, 8, 2, 10, 4);
    TBitmap32 P = Edge;
    ApplyShadow(P, Params(255, 0, 3, 0));
    EXPECT_EQ(P, Edge);
    EXPECT_EQ(P.Width(), 10);
}

TEST(ShadowEffect, GenerateColoursTheCutOutAndPaintToDrawsOnlyWhenEnabled)
{
    TBitmap32 Src(4, 4, 0);
    Src.SetPixel(1, 1, 0x80FF0000);
    Src.SetPixel(2, 2, Red);
    TShadowEffect E;
    E.Blur = 0;
    E.Color = clWhite;
    TBitmap32 S;
    E.GenerateShadow(Src, S, {1, 1, 3, 3});
    ASSERT_EQ(S.Width(), 2);
    EXPECT_EQ(S.Pixel(0, 0), 0x80FFFFFFu);
    EXPECT_EQ(S.Pixel(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(S.Pixel(1, 0), 0x00FFFFFFu);
    E.Color = clNone;
    E.GenerateShadow(Src, S, {1, 1, 3, 3});
    EXPECT_EQ(S.Pixel(0, 0), 0x80FF0000u);

    TShadowEffect Copy;
    Copy.Assign(E);
    Copy.SetOffset(1, 0);
    Copy.Opacity = 255;
    TBitmap32 Dst(4, 4, clBlack32);
    Copy.PaintTo(Src, Dst, {2, 2, 3, 3}, 0, 0);
    EXPECT_EQ(Dst, TBitmap32(4, 4, clBlack32));
    Copy.Enabled = true;
    Copy.PaintTo(Src, Dst, {2, 2, 3, 3}, 0, 0);
    EXPECT_EQ(Dst.Pixel(1, 0), Red);
    EXPECT_EQ(Dst.Pixel(0, 0), clBlack32);
}

}  // namespace
}  // namespace loomstep

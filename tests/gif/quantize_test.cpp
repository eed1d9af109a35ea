// Palettes, nearest colours and the ditherers.

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "gif_error.h"
#include "quantize.h"

using namespace loomstep;

namespace {

struct TPicture {
    int Width, Height;
    std::vector<std::uint32_t> Bits;
    TPixels32 View() const { return {Bits.data(), Width, Height}; }
};

TPicture Grey(int W, int H, std::uint8_t V)
{
    return {W, H, std::vector<std::uint32_t>(std::size_t(W * H), 0xFF000000u | (V << 16) | (V << 8) | V)};
}

// W x H, pixel (x, y) = grey level 40 x + 25 y + 10 (x and y small).
TPicture Gradient(int W, int H)
{
    TPicture P{W, H, {}};
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            const std::uint32_t V = std::uint32_t(std::min(255, 40 * X + 25 * Y + 10));
            P.Bits.push_back(0xFF000000u | (V << 16) | ((255 - V) << 8) | (V / 2));
        }
    return P;
}

std::vector<int> Reduce(const TPicture& P, TDitherMode Mode, const TPalette& Palette, bool Protect = false)
{
    const auto B = ReduceBitmapColors(P.View(), TColorReduction::rmPalette, Mode, 8, Palette, Protect);
    return std::vector<int>(B.Pixels.begin(), B.Pixels.end());
}

}  // namespace

TEST(OctreePalette, DistinctColoursAreKeptExactly)
{
    TPicture P{10, 1, {}};
    std::set<std::uint32_t> Colors;
    for (std::uint32_t I = 0; I < 10; ++I) {
        const std::uint32_t C = (I * 0x1F3A5Bu) & 0xFFFFFF;
        P.Bits.push_back(0xFF000000u | C);
        Colors.insert(C);
    }
    for (const bool Protect : {false, true}) {
        const auto Palette = CreateFramePalette(P.View(), 256, 8, Protect);
        ASSERT_EQ(Palette.size(), 256u);
        std::set<std::uint32_t> Got;
        const std::size_t First = Protect ? 1 : 0;
        for (std::size_t I = First; I < First + 10; ++I)
            Got.insert((std::uint32_t(Palette[I].Red) << 16) | (Palette[I].Green << 8) | Palette[I].Blue);
        EXPECT_EQ(Got, Colors);
        if (Protect) {
            EXPECT_EQ(Palette[0], (TGIFColor{0, 0, 0}));
        }
        for (std::size_t I = First + 10; I < 256; ++I)
            EXPECT_EQ(Palette[I], (TGIFColor{0, 0, 0})) << I;
    }
}

TEST(OctreePalette, ReductionMergesTheDeepestNewestNodesFirst)
{
    // Three colours into two: (0, 0, 0) and (0, 0, 1) share every node down to level 7, white
    // has a node of its own there, made last. That one is reduced first (to a leaf of its own),
    // then the pair is merged; their average (integer division) stays black.
    TPicture P{3, 1, {0xFF000000, 0xFF000001, 0xFFFFFFFF}};
    EXPECT_EQ(CreateFramePalette(P.View(), 2), (TPalette{{0, 0, 0}, {255, 255, 255}}));
    // Sums and counts are kept: a weighted average of many pixels.
    TPicture Q{4, 1, {0xFF0000F0, 0xFF0000F0, 0xFF0000F0, 0xFF0000F4}};
    EXPECT_EQ(CreateFramePalette(Q.View(), 1), (TPalette{{0, 0, 241}}));
    // A shared palette counts every picture.
    const TPicture Pictures[] = {Grey(2, 2, 10), Grey(1, 1, 250)};
    const TPixels32 Views[] = {Pictures[0].View(), Pictures[1].View()};
    const auto Shared = CreateSharedPalette(Views, 4);
    EXPECT_EQ(Shared, (TPalette{{10, 10, 10}, {250, 250, 250}, {0, 0, 0}, {0, 0, 0}}));
    EXPECT_THROW(CreateSharedPalette({}, 4), EGIFError);
}

TEST(OctreePalette, BuiltRowByRowAsFromWholePictures)
{
    // The save adds the frames' rows one at a time: the palette must be the one of the whole
    // pictures, also when the tree has to be reduced part way, and with the protected entry.
    const TPicture Pictures[] = {Gradient(7, 5), Gradient(3, 9), Grey(4, 2, 77)};
    const TPixels32 Views[] = {Pictures[0].View(), Pictures[1].View(), Pictures[2].View()};
    for (const int Colors : {3, 8, 256})
        for (const bool Protect : {false, true}) {
            TSharedPaletteBuilder Builder(Colors, 8, Protect);
            EXPECT_FALSE(Builder.Added());
            for (const TPicture& P : Pictures)
                for (int Y = 0; Y < P.Height; ++Y)
                    Builder.Add({P.Bits.data() + std::size_t(Y * P.Width), P.Width, 1});
            EXPECT_TRUE(Builder.Added());
            EXPECT_EQ(Builder.Palette(), CreateSharedPalette(Views, Colors, 8, Protect)) << Colors << ' ' << Protect;
        }
}

TEST(FixedPalettes, GreyRampAndBlackWhite)
{
    const auto Ramp = GrayRampPalette();
    ASSERT_EQ(Ramp.size(), 256u);
    EXPECT_EQ(Ramp[77], (TGIFColor{77, 77, 77}));
    EXPECT_EQ(BlackWhitePalette(), (TPalette{{0, 0, 0}, {255, 255, 255}}));
}

TEST(NearestColour, TiesAndTheProtectedEntry)
{
    TFastColorLookup Ties({{0, 0, 0}, {2, 2, 2}}, false);
    EXPECT_EQ(Ties.Lookup(1, 1, 1), 0);  // equal distance: the lower index
    TFastColorLookup Protected({{10, 10, 10}, {200, 200, 200}, {10, 10, 10}}, true);
    EXPECT_EQ(Protected.Lookup(10, 10, 10), 2);  // never entry 0, even for its exact colour
    EXPECT_EQ(Protected.Lookup(0, 0, 0), 2);
    TFastColorLookup Plain({{10, 10, 10}, {200, 200, 200}, {10, 10, 10}}, false);
    EXPECT_EQ(Plain.Lookup(10, 10, 10), 0);  // exact colours: the lowest index
    EXPECT_EQ(Plain.Lookup(150, 150, 150), 1);
}

TEST(Dithering, FloydSteinbergByHand)
{
    // Grey 100 on black and white, worked through by hand: errors carried right (7/16) and to
    // the next row, which runs right to left.
    EXPECT_EQ(Reduce(Grey(3, 2, 100), TDitherMode::dmFloydSteinberg, BlackWhitePalette()),
              (std::vector<int>{0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(Reduce(Grey(3, 2, 100), TDitherMode::dmNearest, BlackWhitePalette()), std::vector<int>(6, 0));
}

TEST(Dithering, BurkesByHand)
{
    // Grey 100 on black and white: 8 and 4 of 32 ahead, 2 4 8 4 2 on the next row.
    EXPECT_EQ(Reduce(Grey(3, 2, 100), TDitherMode::dmBurkes, BlackWhitePalette()), (std::vector<int>{0, 0, 1, 0, 1, 0}));
}

// Pinned outputs on a colour gradient, so that any change to a ditherer shows.
TEST(Dithering, ExactOutputOfEveryDitherer)
{
    const TPalette Palette = {{0, 0, 0}, {255, 255, 255}, {200, 60, 20}, {40, 220, 120}};
    const auto P = Gradient(5, 3);
    struct TCase {
        TDitherMode Mode;
        std::vector<int> Expected;
    };
    const TCase Cases[] = {
        {TDitherMode::dmNearest, {3, 3, 3, 2, 2, 3, 3, 2, 2, 2, 3, 3, 2, 2, 2}},
        {TDitherMode::dmFloydSteinberg, {3, 3, 3, 2, 2, 3, 2, 3, 2, 2, 3, 3, 2, 2, 2}},
        {TDitherMode::dmStucki, {3, 3, 3, 2, 2, 3, 3, 3, 2, 2, 3, 2, 2, 2, 2}},
        {TDitherMode::dmSierra, {3, 3, 3, 2, 2, 3, 3, 3, 2, 2, 3, 2, 2, 2, 2}},
        {TDitherMode::dmBurkes, {3, 3, 3, 2, 2, 3, 3, 3, 2, 2, 3, 2, 2, 2, 2}},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(Reduce(P, C.Mode, Palette), C.Expected) << int(C.Mode);
}

TEST(Dithering, NearestIgnoresTheScanDirection)
{
    const auto P = Gradient(7, 4);
    const TPalette Palette = {{0, 0, 0}, {255, 255, 255}, {200, 60, 20}, {40, 220, 120}, {128, 128, 128}};
    const auto Got = Reduce(P, TDitherMode::dmNearest, Palette);
    TFastColorLookup Lookup(Palette, false);
    for (std::size_t I = 0; I < P.Bits.size(); ++I)
        EXPECT_EQ(Got[I], Lookup.Lookup(std::uint8_t(P.Bits[I] >> 16), std::uint8_t(P.Bits[I] >> 8), std::uint8_t(P.Bits[I])));
}

TEST(Dithering, ProtectedEntryAndNarrowPictures)
{
    // Entry 0 is never chosen, whatever the ditherer; one-pixel-wide pictures stay inside the rows.
    const TPalette Palette = {{0, 0, 0}, {0, 0, 0}, {255, 255, 255}};
    for (const auto Mode : {TDitherMode::dmNearest, TDitherMode::dmFloydSteinberg, TDitherMode::dmStucki,
                            TDitherMode::dmSierra, TDitherMode::dmBurkes}) {
        for (const int W : {1, 2}) {
            const auto Got = Reduce(Gradient(W, 6), Mode, Palette, true);
            EXPECT_TRUE(std::none_of(Got.begin(), Got.end(), [](int I) { return I == 0; })) << int(Mode);
        }
    }
    const auto B = ReduceBitmapColors(Grey(2, 1, 9).View(), TColorReduction::rmPalette, TDitherMode::dmNearest, 8,
                                      {{9, 9, 9}}, false);
    ASSERT_EQ(B.Palette.size(), 256u);  // padded with black
    EXPECT_EQ(B.Palette[0], (TGIFColor{9, 9, 9}));
    EXPECT_EQ(B.Palette[255], (TGIFColor{0, 0, 0}));
    EXPECT_TRUE(ReduceBitmapColors(Grey(2, 1, 9).View(), TColorReduction::rmPalette, TDitherMode::dmNearest, 8, {}, false)
                    .Pixels.empty());
    EXPECT_THROW(ReduceBitmapColors(TPixels32{}, TColorReduction::rmPalette, TDitherMode::dmNearest, 8, Palette, false),
                 EGIFError);
}

TEST(NearestColour, SameAsAFullSearch)
{
    // Random palettes with repeated colours and equal distances, against a plain scan of all entries.
    std::mt19937 Gen(5);
    for (const bool Protect : {false, true}) {
        TPalette Palette;
        for (int I = 0; I < 60; ++I)
            Palette.push_back({std::uint8_t(Gen() % 8 * 32), std::uint8_t(Gen() % 8 * 32), std::uint8_t(Gen() % 8 * 32)});
        TFastColorLookup Lookup(Palette, Protect);
        for (int K = 0; K < 3000; ++K) {
            const std::uint8_t R = std::uint8_t(Gen()), G = std::uint8_t(Gen()), B = std::uint8_t(Gen() % 2 ? Gen() : 16);
            int Best = Protect ? 1 : 0, BestDistance = 196608;
            for (int I = Best; I < int(Palette.size()); ++I) {
                const int Dr = R - Palette[std::size_t(I)].Red, Dg = G - Palette[std::size_t(I)].Green,
                          Db = B - Palette[std::size_t(I)].Blue;
                if (Dr * Dr + Dg * Dg + Db * Db < BestDistance) {
                    BestDistance = Dr * Dr + Dg * Dg + Db * Db;
                    Best = I;
                }
            }
            ASSERT_EQ(Lookup.Lookup(R, G, B), Best) << int(R) << "," << int(G) << "," << int(B);
        }
    }
}

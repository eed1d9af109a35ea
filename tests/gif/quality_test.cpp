// The quality mode's parts: the fitted palette, lossy LZW and the frame coder over what is shown.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "gif_stream.h"
#include "lzw.h"
#include "quality.h"

using namespace loomstep;

namespace {

// Packs a colour as 0xAARRGGBB with the alpha byte fully set, so Rgb(255, 0, 0) is 0xFFFF0000;
// pictures and screens in these tests use this form throughout.
std::uint32_t Rgb(int R, int G, int B)
{
    return 0xFF000000u | (std::uint32_t(R) << 16) | (std::uint32_t(G) << 8) | std::uint32_t(B);
}

// Puts a palette entry into the same packed form as the pictures, so Distance can compare a chosen
// entry with the colour a pixel wanted.
std::uint32_t Packed(const TGIFColor& C)
{
    return Rgb(C.Red, C.Green, C.Blue);
}

// Euclidean distance over the three colour bytes, ignoring alpha; for example Rgb(0, 199, 0)
// against Rgb(0, 200, 0) is 1, and against Rgb(0, 120, 0) it is 80.
double Distance(std::uint32_t A, std::uint32_t B)
{
    const double R = double((A >> 16) & 255) - double((B >> 16) & 255);
    const double G = double((A >> 8) & 255) - double((B >> 8) & 255);
    const double Bl = double(A & 255) - double(B & 255);
    return std::sqrt(R * R + G * G + Bl * Bl);
}

// A smooth photograph-like picture: three interfering waves and some grain.
std::vector<std::uint32_t> Photo(int W, int H, int Shift = 0)
{
    // Row-major, one packed colour per pixel: pixel (X, Y) is at Y * W + X.
    std::vector<std::uint32_t> P(std::size_t(W) * std::size_t(H));
    // A fixed seed gives the same grain on every call, so two pictures of the same size differ
    // only where the waves or Shift make them differ.
    std::mt19937 Rng(7);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            const double U = (X + Shift) / double(W), V = Y / double(H);
            // Rng() % 7 is 0 to 6, so the grain runs from -3 to +3 levels and is added equally to
            // all three channels before clamping.
            const int Grain = int(Rng() % 7) - 3;
            P[std::size_t(Y * W + X)] =
                Rgb(std::clamp(int(128 + 110 * std::sin(6 * U + 2 * V)) + Grain, 0, 255),
                    std::clamp(int(128 + 100 * std::sin(4 * V - 3 * U)) + Grain, 0, 255),
                    std::clamp(int(100 + 90 * std::cos(5 * U * V + 1)) + Grain, 0, 255));
        }
    return P;
}

// Mean squared error of mapping each pixel to the entry TFastColorLookup picks; zero means every
// pixel's colour is in the palette exactly.
double MappingError(const std::vector<std::uint32_t>& P, const TPalette& Palette, bool Reserved)
{
    TFastColorLookup Lookup(Palette, Reserved);
    double Sum = 0;
    for (const auto C : P) {
        const int K = Lookup.Lookup(std::uint8_t(C >> 16), std::uint8_t(C >> 8), std::uint8_t(C));
        Sum += std::pow(Distance(C, Packed(Palette[std::size_t(K)])), 2);
    }
    return Sum / double(P.size());
}

// Compressed size in bytes of an index image, used as the yardstick when lossy choices are
// compared with exact ones.
std::size_t LzwSize(const std::vector<std::uint8_t>& Pixels, int W, int H)
{
    std::vector<std::uint8_t> Out;
    EncodeLZW(Out, 8, 256, Pixels, W, H);
    return Out.size();
}

// What a decoder shows after drawing Image over Screen (no disposal, entry 0 transparent).
void Draw(std::vector<std::uint32_t>& Screen, int W, const TQualityImage& Image, const TPalette& Palette)
{
    // Value 0 is skipped, so whatever the screen already holds shows through; other pixels
    // overwrite the screen at the image's Left/Top offset, which must lie inside the W-wide
    // screen.
    for (int Y = 0; Y < Image.Height; ++Y)
        for (int X = 0; X < Image.Width; ++X)
            if (const auto V = Image.Pixels[std::size_t(Y * Image.Width + X)]; V != 0)
                Screen[std::size_t((Image.Top + Y) * W + Image.Left + X)] = Packed(Palette[V]);
}

}  // namespace

// Four pixels with three distinct colours plus the entry reserved at 0 make four entries; red is
// used twice, so it takes entry 1.
TEST(QualityPalette, KeepsEveryColourWhenThereAreFewAndReservesEntryZero)
{
    std::vector<std::uint32_t> P = {Rgb(255, 0, 0), Rgb(0, 0, 255), Rgb(255, 0, 0), Rgb(10, 200, 30)};
    const TPixels32 View{P.data(), 2, 2};
    const TPalette Palette = CreateQualityPalette({&View, 1}, 255, true);
    ASSERT_EQ(Palette.size(), 4u);
    EXPECT_EQ(Palette[0], (TGIFColor{0, 0, 0}));
    EXPECT_EQ(Palette[1], (TGIFColor{255, 0, 0})) << "the most used colour comes first";
    EXPECT_EQ(MappingError(P, Palette, true), 0.0);
}

// Each palette size must beat the octree's mapping error by at least 20%.
TEST(QualityPalette, FitsAPhotographBetterThanTheOctree)
{
    const auto P = Photo(160, 120);
    const TPixels32 View{P.data(), 160, 120};
    for (const int Colors : {16, 64, 255}) {
        const double Ours = MappingError(P, CreateQualityPalette({&View, 1}, Colors, true), true);
        const double Octree = MappingError(P, CreateSharedPalette({&View, 1}, Colors + 1, 8, true), true);
        EXPECT_LT(Ours, Octree * 0.8) << Colors << " colours";
    }
    // A sample of the pixels gives nearly the palette of all of them.
    const double Sampled = MappingError(P, CreateQualityPalette({&View, 1}, 64, true, 2000), true);
    EXPECT_LT(Sampled, MappingError(P, CreateQualityPalette({&View, 1}, 64, true), true) * 1.5);
}

TEST(LossyLZW, StaysWithinEveryPixelsLimitShrinksTheCodeAndCountsItsBits)
{
    const int W = 96, H = 64;
    const auto P = Photo(W, H);
    const TPixels32 View{P.data(), W, H};
    const TPalette Palette = CreateQualityPalette({&View, 1}, 255, true);
    TFastColorLookup Lookup(Palette, true);
    // The nearest entry for every pixel: the baseline that lossy coding may only move away from
    // within each pixel's limit.
    std::vector<std::uint8_t> Exact(P.size());
    for (std::size_t I = 0; I < P.size(); ++I)
        Exact[I] = std::uint8_t(Lookup.Lookup(std::uint8_t(P[I] >> 16), std::uint8_t(P[I] >> 8), std::uint8_t(P[I])));

    // A bound with no worth given to bits changes nothing; bits worth more error shrink the code
    // more, never past a pixel's limit.
    struct TCase {
        // Bound is added to each pixel's exact-choice distance to form its limit; Lambda is set as
        // Image.Lambda before each run.
        float Bound, Lambda;
        double MostOfExact;  // the code's size against the exact choices', at most
    };
    // Starting at SIZE_MAX lets the first case pass the strictly-shrinking check; the cases are
    // ordered by growing Lambda.
    std::size_t Before = SIZE_MAX;
    for (const TCase& C : {TCase{30, 0, 1.0}, TCase{10, 20, 0.9}, TCase{30, 200, 0.75}}) {
        auto Pixels = Exact;
        // Limits are squared distances: a pixel whose exact choice is 4 away with Bound 10 may go
        // up to (4 + 10)^2 = 196; -1 marks a pixel that must keep its exact index.
        std::vector<float> Limit(P.size());
        for (std::size_t I = 0; I < P.size(); ++I) {
            const float E = float(Distance(P[I], Packed(Palette[Exact[I]])));
            // every tenth pixel must stay exactly as it is
            Limit[I] = I % 10 == 0 ? -1.0f : (E + C.Bound) * (E + C.Bound);
        }
        // The span of colours underneath is left empty, so nothing shows through and transparency
        // is never a valid choice.
        TLossyImage Image{Pixels, P, Limit, {}, &Palette, 0};
        Image.Lambda = C.Lambda;
        // Pixels is rewritten in place; the returned count is compared with the real encoder's
        // output below.
        const std::size_t Bits = ApplyLossyLZW(Image, 8);
        for (std::size_t I = 0; I < P.size(); ++I) {
            ASSERT_NE(Pixels[I], 0) << "nothing to show through, so never transparent";
            if (Limit[I] < 0)
                ASSERT_EQ(Pixels[I], Exact[I]);
            else
                ASSERT_LE(std::pow(Distance(P[I], Packed(Palette[Pixels[I]])), 2), Limit[I] + 1e-3);
        }
        if (C.Lambda == 0) {
            EXPECT_EQ(Pixels, Exact) << "no bit is worth any error";
        }
        // Each case must compress to at most its MostOfExact share of the exact image and strictly
        // smaller than the case before.
        const std::size_t Size = LzwSize(Pixels, W, H);
        EXPECT_LE(double(Size), double(LzwSize(Exact, W, H)) * C.MostOfExact) << C.Lambda;
        EXPECT_LT(Size, Before) << C.Lambda;
        Before = Size;
        // The walk follows the encoder's dictionary, so the bits it counted are the ones written
        // (besides the code size, block lengths and the first and last codes).
        EXPECT_NEAR(double(Bits) / 8, double(Size), double(Size) * 0.02 + 8) << C.Lambda;
    }
}

TEST(LossyLZW, TakesTheTransparentIndexOnlyWhereWhatShowsThroughIsWithinTheLimit)
{
    // A run of one colour, then pixels that want that colour too: what shows through them is
    // near it or far from it. Where it is near, continuing the run through them is allowed.
    const TPalette Palette = {{0, 0, 0}, {200, 0, 0}, {0, 200, 0}};
    struct TCase {
        std::uint32_t Under;  // what shows through the last pixels
        bool ShowThrough;     // whether the image is drawn over anything
        bool MayBeTransparent;
    };
    const TCase Cases[] = {
        {Rgb(0, 199, 0), true, true},
        {Rgb(0, 120, 0), true, false},
        {Rgb(0, 199, 0), false, false},
    };
    for (const TCase& C : Cases) {
        const std::size_t N = 64;
        // The first eight pixels are red and fixed (limit -1); the other 56 want green with limit
        // 9, a distance of 3. Under Rgb(0, 199, 0) is 1 away and may show through; Rgb(0, 120, 0)
        // is 80 away and may not.
        std::vector<std::uint8_t> Pixels(N, 0);  // transparent where allowed...
        std::vector<std::uint32_t> Target(N, Rgb(0, 200, 0)), Under(N, C.Under);
        std::vector<float> Limit(N, 9.0f);  // 3 levels
        std::vector<std::uint8_t> Nearest(N, 2);
        for (std::size_t I = 0; I < 8; ++I)
            Pixels[I] = 1, Target[I] = Rgb(200, 0, 0), Nearest[I] = 1, Limit[I] = -1;
        for (std::size_t I = 8; I < N; ++I)
            Pixels[I] = C.MayBeTransparent ? 0 : 2;  // ...or the nearest colour
        TLossyImage Image{Pixels, Target, Limit,
                          C.ShowThrough ? std::span<const std::uint32_t>(Under) : std::span<const std::uint32_t>(),
                          &Palette, 0, Nearest};
        Image.Lambda = 100;
        // A code size of 2 covers the three entries.
        ApplyLossyLZW(Image, 2);
        for (std::size_t I = 8; I < N; ++I)
            ASSERT_TRUE(Pixels[I] == 2 || (Pixels[I] == 0 && C.MayBeTransparent)) << I << " " << int(Pixels[I]);
        // The fixed red run must come through untouched in every case.
        EXPECT_EQ(std::vector<std::uint8_t>(Pixels.begin(), Pixels.begin() + 8), std::vector<std::uint8_t>(8, 1));
    }
}

TEST(QualityFrames, ErrorsThatStayOnTheScreenAreWeighedByHowLongTheyStay)
{
    // The same first frame, once shown briefly and once for many frames: the one that stays
    // gets the closer colours.
    const int W = 64, H = 48;
    const auto P = Photo(W, H);
    const TPixels32 View{P.data(), W, H};
    const TPalette Palette = CreateQualityPalette({&View, 1}, 64, true);
    const std::vector<std::uint8_t> Brief(P.size(), 0), Long(P.size(), 200);
    auto ErrorOf = [&](const std::vector<std::uint8_t>& Lasting) {
        // Each call builds a fresh coder, so the two runs differ only in the lasting values given
        // for the one frame.
        TQualityFrameEncoder Coder(Palette, true, QualitySettingsFor(40), W, H, true);
        const TQualityImage Image = Coder.Next(View, nullptr, Lasting.data());
        double Sum = 0;
        for (std::size_t I = 0; I < P.size(); ++I)
            Sum += std::pow(Distance(P[I], Packed(Palette[Image.Pixels[I]])), 2);
        return Sum;
    };
    // The frame that lasts must come out with at least 20% less squared error.
    EXPECT_LT(ErrorOf(Long), ErrorOf(Brief) * 0.8);

    // How long each pixel stays: the frames after it that keep about its colour.
    std::vector<std::uint32_t> A(4, Rgb(10, 10, 10)), B = A, C = A;
    B[1] = Rgb(12, 10, 10);  // within the tolerance
    B[2] = C[2] = Rgb(90, 10, 10);
    C[3] = Rgb(90, 10, 10);
    const TPixels32 Frames[] = {{A.data(), 2, 2}, {B.data(), 2, 2}, {C.data(), 2, 2}};
    // Traced: pixel 0 keeps its colour through both later frames (2, 1, 0); pixel 1 drifts by 2,
    // counted as kept; pixel 2 changes in B and stays changed, so it lasts 0 from A and 1 from B;
    // pixel 3 changes only in C, so it lasts 1 from A.
    const auto Lasting = LastingOf(Frames, 4);
    EXPECT_EQ(Lasting[0], (std::vector<std::uint8_t>{2, 2, 0, 1}));
    EXPECT_EQ(Lasting[1], (std::vector<std::uint8_t>{1, 1, 1, 0}));
    EXPECT_EQ(Lasting[2], (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST(QualityPalette, RenumberingPutsTheColoursMostImagesUseFirstAndKeepsEveryPixelsColour)
{
    const TPalette Palette = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}};
    // Entry 3 is used by all three images; entry 2 by B alone with three pixels; entry 1 by A
    // alone with one pixel.
    std::vector<std::uint8_t> A = {3, 3, 1, 0}, B = {3, 2, 2, 2}, C = {3, 0, 0, 0};
    const std::vector<std::vector<std::uint8_t>> Before = {A, B, C};
    // The spans refer to A, B and C, so renumbering rewrites them in place; Before keeps the old
    // indices for the colour check below.
    const std::vector<std::span<std::uint8_t>> Images = {A, B, C};
    const TPalette After = RenumberByUse(Palette, true, Images);
    EXPECT_EQ(After[0], Palette[0]) << "the transparent entry stays";
    EXPECT_EQ(After[1], Palette[3]) << "used by every image";
    EXPECT_EQ(After[2], Palette[2]) << "one image, more pixels than entry 1";
    for (std::size_t K = 0; K < Images.size(); ++K)
        for (std::size_t I = 0; I < Images[K].size(); ++I)
            EXPECT_EQ(After[Images[K][I]], Palette[Before[K][I]]) << K << " " << I;
}

TEST(QualityFrames, UnchangedPixelsShowThroughAndTheImageIsCutToWhatChanged)
{
    const int W = 40, H = 30;
    auto A = Photo(W, H);
    auto B = A;
    for (int Y = 10; Y < 14; ++Y)
        for (int X = 20; X < 25; ++X)
            B[std::size_t(Y * W + X)] = Rgb(250, 250, 0);
    // The red channel moves up one level, capped at 255; the expected rectangle below shows this
    // drift produces no change at quality 90.
    B[0] = Rgb(std::min(255, int((A[0] >> 16) & 255) + 1), (A[0] >> 8) & 255, A[0] & 255);  // a drift of one level
    const TPixels32 Views[] = {{A.data(), W, H}, {B.data(), W, H}};
    const TPalette Palette = CreateQualityPalette(Views, 255, true);
    TQualityFrameEncoder Coder(Palette, true, QualitySettingsFor(90), W, H, true);
    // The first frame has nothing beneath it, so it covers the whole screen and needs no
    // transparency.
    const TQualityImage First = Coder.Next(Views[0]);
    EXPECT_EQ(First.Width * First.Height, W * H);
    EXPECT_FALSE(First.Transparent);
    const TQualityImage Second = Coder.Next(Views[1]);
    EXPECT_EQ((std::vector<int>{Second.Left, Second.Top, Second.Width, Second.Height}), (std::vector<int>{20, 10, 5, 4}));
    EXPECT_FALSE(Second.Transparent) << "every pixel of the rectangle changed";
    // Giving the same frame again yields a zero-width image.
    EXPECT_EQ(Coder.Next(Views[1]).Width, 0) << "a frame that changes nothing has no image";
}

TEST(QualityFrames, ErrorsDoNotBuildUpOverManySmallChanges)
{
    // A picture brightening by one level a frame: each step is below the tolerance, the sum of
    // them is far above it. What is shown must stay within the bounds of the frame it shows.
    const int W = 24, H = 16, Frames = 60;
    // Each frame adds F to every channel, capped at 255, so frame 59 is up to 59 levels brighter
    // than frame 0.
    const auto Base = Photo(W, H);
    std::vector<std::vector<std::uint32_t>> Pictures;
    for (int F = 0; F < Frames; ++F) {
        auto P = Base;
        for (auto& C : P)
            C = Rgb(std::min(255, int((C >> 16) & 255) + F), std::min(255, int((C >> 8) & 255) + F),
                    std::min(255, int(C & 255) + F));
        Pictures.push_back(std::move(P));
    }
    std::vector<TPixels32> Views;
    for (const auto& P : Pictures)
        Views.push_back({P.data(), W, H});
    const TPalette Palette = CreateQualityPalette(Views, 255, true);
    for (const int Quality : {30, 70}) {
        const TQualitySettings S = QualitySettingsFor(Quality);
        TQualityFrameEncoder Coder(Palette, true, S, W, H, true);
        TFastColorLookup Lookup(Palette, true);
        // The screen starts at 0, but the first frame covers it whole, so no pixel is checked
        // against that start value.
        std::vector<std::uint32_t> Screen(std::size_t(W * H), 0);
        std::size_t Written = 0;
        for (int F = 0; F < Frames; ++F) {
            const TQualityImage Image = Coder.Next(Views[std::size_t(F)]);
            Written += std::size_t(std::count_if(Image.Pixels.begin(), Image.Pixels.end(), [](auto V) { return V != 0; }));
            Draw(Screen, W, Image, Palette);
            for (std::size_t I = 0; I < Screen.size(); ++I) {
                const std::uint32_t Want = Pictures[std::size_t(F)][I];
                const int K = Lookup.Lookup(std::uint8_t(Want >> 16), std::uint8_t(Want >> 8), std::uint8_t(Want));
                const double Nearest = Distance(Want, Packed(Palette[std::size_t(K)]));
                // The shown colour may be no farther from the wanted one than its nearest entry
                // plus both allowances, whatever drift has built up over earlier frames.
                ASSERT_LE(Distance(Screen[I], Want), Nearest + S.Tolerance + S.LossyBound + 1e-6)
                    << "quality " << Quality << ", frame " << F << ", pixel " << I;
            }
        }
        // Written counts only non-transparent pixels, which must stay under a quarter of all
        // pixels of all 60 frames.
        EXPECT_LT(Written, std::size_t(W * H * Frames / 4)) << "most pixels show through most of the time";
    }
}

TEST(QualityFrames, FramesWithHolesStayWholeWithTheHolesTransparent)
{
    const int W = 8, H = 4;
    auto A = Photo(W, H);
    std::vector<std::uint8_t> Holes(std::size_t(W * H), 0);
    Holes[3] = Holes[17] = 1;
    const TPixels32 View{A.data(), W, H};
    const TPalette Palette = CreateQualityPalette({&View, 1}, 255, true);
    // With false as the last argument, even the repeated second frame comes out at full size.
    TQualityFrameEncoder Coder(Palette, true, QualitySettingsFor(20), W, H, false);
    for (int F = 0; F < 2; ++F) {
        const TQualityImage Image = Coder.Next(View, Holes.data());
        ASSERT_EQ(Image.Width * Image.Height, W * H);
        EXPECT_TRUE(Image.Transparent);
        for (std::size_t I = 0; I < Holes.size(); ++I)
            EXPECT_EQ(Image.Pixels[I] == 0, Holes[I] != 0) << I;
    }
}

TEST(QualitySettings, LowerQualityAllowsMoreError)
{
    // Quality 100 allows no lossy error and no tolerance at all.
    TQualitySettings Before = QualitySettingsFor(100);
    EXPECT_EQ(Before.LossyBound, 0);
    EXPECT_EQ(Before.Tolerance, 0);
    // Going down in quality, LossyBound must strictly grow, Tolerance must not shrink and Colors
    // must not grow.
    for (const int Q : {90, 70, 40, 10, 1}) {
        const TQualitySettings S = QualitySettingsFor(Q);
        EXPECT_GT(S.LossyBound, Before.LossyBound) << Q;
        EXPECT_GE(S.Tolerance, Before.Tolerance) << Q;
        EXPECT_LE(S.Colors, Before.Colors) << Q;
        Before = S;
    }
    // Quality 0 gives the same LossyBound as quality 1.
    EXPECT_EQ(QualitySettingsFor(0).LossyBound, QualitySettingsFor(1).LossyBound) << "clamped";
}

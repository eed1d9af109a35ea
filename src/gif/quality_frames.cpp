// The quality mode's frame coder: what each quality asks, and frames turned into images over
// what the screen already shows.

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "gif_image.h"
#include "lzw.h"
#include "quality.h"

namespace loomstep {

namespace {

inline int Distance2(std::uint32_t A, std::uint32_t B)
{
    const int R = int((A >> 16) & 255) - int((B >> 16) & 255);
    const int G = int((A >> 8) & 255) - int((B >> 8) & 255);
    const int Bl = int(A & 255) - int(B & 255);
    return R * R + G * G + Bl * Bl;
}

inline std::uint32_t Packed(const TGIFColor& C)
{
    return 0xFF000000u | (std::uint32_t(C.Red) << 16) | (std::uint32_t(C.Green) << 8) | C.Blue;
}

// Where a pixel may as well show through as take its nearest colour (Pixels holds the
// transparent index there), the choice that changes the index least often in coding order: long
// runs of one index are what LZW codes best, so an unchanged stretch takes the colour of the
// changed pixels beside it rather than breaking their run.
void FewestChanges(std::span<std::uint8_t> Pixels, std::span<const std::uint8_t> Near, std::uint8_t Transparent)
{
    const std::size_t N = Pixels.size();
    if (N == 0)
        return;
    constexpr std::uint32_t Never = 0xFFFFFFFFu / 2;
    // Per pixel, for ending in its colour (bit 0) or showing through (bit 1): whether the pixel
    // before showed through.
    std::vector<std::uint8_t> From(N, 0);
    std::uint32_t Colour = 0, Through = Pixels[0] == Transparent ? 0 : Never;
    for (std::size_t I = 1; I < N; ++I) {
        const bool Free = Pixels[I] == Transparent;
        const std::uint32_t StayColour = Colour + (Near[I - 1] != Near[I]), FromThrough = Through + 1;
        const std::uint32_t NextColour = std::min(StayColour, FromThrough);
        std::uint8_t Back = FromThrough < StayColour ? 1 : 0;
        std::uint32_t NextThrough = Never;
        if (Free) {
            NextThrough = std::min(Through, Colour + 1);
            Back |= Through <= Colour + 1 ? 2 : 0;
        }
        From[I] = Back;
        Colour = NextColour;
        Through = NextThrough;
    }
    bool Shows = Through <= Colour;
    for (std::size_t I = N; I-- > 0;) {
        Pixels[I] = Shows ? Transparent : Near[I];
        Shows = (From[I] >> (Shows ? 1 : 0)) & 1;
    }
}

std::size_t PlainSize(const std::vector<std::uint8_t>& Pixels, int Bits, int Width, int Height)
{
    std::vector<std::uint8_t> Out;
    EncodeLZW(Out, Bits, 1 << Bits, Pixels, Width, Height);
    return Out.size();
}

}  // namespace

TQualitySettings QualitySettingsFor(int Quality)
{
    Quality = std::clamp(Quality, 1, 100);
    const double Loss = (100 - Quality) / 100.0;
    TQualitySettings S;
    // Below 40 fewer colours: halved every 13 steps, down to 32 at quality 1.
    S.Colors = Quality >= 40 ? 256 : std::max(2, int(std::lround(256 * std::pow(2.0, -(40 - Quality) / 13.0))));
    S.Tolerance = 20 * Loss;
    S.LossyBound = 40 * Loss;
    // A bit of the file is worth more error the lower the quality.
    S.Lambda = 1000 * Loss * Loss;
    return S;
}

std::vector<std::vector<std::uint8_t>> LastingOf(std::span<const TPixels32> Pictures, double Tolerance)
{
    std::vector<std::vector<std::uint8_t>> Out(Pictures.size());
    const int Within = int(Tolerance * Tolerance);
    for (std::size_t K = Pictures.size(); K-- > 0;) {
        const TPixels32& P = Pictures[K];
        const std::size_t N = std::size_t(std::max(P.Width, 0)) * std::size_t(std::max(P.Height, 0));
        Out[K].assign(N, 0);
        if (K + 1 == Pictures.size())
            continue;
        const std::uint32_t* Next = Pictures[K + 1].Bits;
        const std::uint8_t* After = Out[K + 1].data();
        for (std::size_t I = 0; I < N; ++I)
            if (Distance2(P.Bits[I], Next[I]) <= Within)
                Out[K][I] = std::uint8_t(std::min(255, After[I] + 1));
    }
    return Out;
}

TQualityFrameEncoder::TQualityFrameEncoder(const TPalette& Palette, bool Reserved, const TQualitySettings& Settings,
                                           int Width, int Height, bool InterFrame)
    : FPalette(Palette),
      FReserved(Reserved),
      FSettings(Settings),
      FWidth(Width),
      FHeight(Height),
      FInterFrame(InterFrame && Reserved),
      FBits(std::max(ColorTableBits(int(Palette.size())), 2)),
      FLookup(FPalette, Reserved)
{
}

TQualityImage TQualityFrameEncoder::Next(const TPixels32& Picture, const std::uint8_t* Holes,
                                         const std::uint8_t* Lasting)
{
    const std::size_t N = std::size_t(FWidth) * std::size_t(FHeight);
    const std::uint32_t* Want = Picture.Bits;
    const int Transparent = FReserved ? 0 : -1;
    const bool Over = !FFirst && FInterFrame;
    const float Bound = float(FSettings.LossyBound), Tolerance = float(FSettings.Tolerance);
    // Every pixel's nearest colour, and the squared distance from what it wants that it may end
    // at: that colour's error plus the bound (and the tolerance, for what already shows).
    std::vector<std::uint8_t> Nearest(N), Pref(N), Settled(Over ? N : 0);
    const int Steady = int(FSettings.Steady * FSettings.Steady);
    std::vector<float> Limit(N);
    int X0 = FWidth, Y0 = FHeight, X1 = -1, Y1 = -1;
    for (int Y = 0; Y < FHeight; ++Y)
        for (int X = 0; X < FWidth; ++X) {
            const std::size_t I = std::size_t(Y) * std::size_t(FWidth) + std::size_t(X);
            const std::uint32_t C = Want[I];
            const int K = FLookup.Lookup(std::uint8_t(C >> 16), std::uint8_t(C >> 8), std::uint8_t(C));
            Nearest[I] = Pref[I] = std::uint8_t(K);
            const int Own = Distance2(Packed(FPalette[std::size_t(K)]), C);
            const float Error = std::sqrt(float(Own));
            Limit[I] = (Error + Bound) * (Error + Bound);
            if (Holes && Holes[I] && Transparent >= 0) {
                Pref[I] = std::uint8_t(Transparent);
                Limit[I] = -1;  // stays transparent, and nothing else turns into it
                continue;
            }
            if (!Over)
                continue;
            const int Shown = Distance2(FShown[I], C);
            const float Keep = Error + Bound + Tolerance;
            if (float(Shown) > Keep * Keep) {
                X0 = std::min(X0, X);
                X1 = std::max(X1, X);
                Y0 = std::min(Y0, Y);
                Y1 = std::max(Y1, Y);
            } else {
                Limit[I] = std::max(Limit[I], float(Shown));
                // What shows is kept where it is as good as the nearest colour, or was written
                // for the colour still wanted (its error was weighed then).
                Settled[I] = Distance2(FWanted[I], C) <= Steady;
                if (Shown <= Own || Settled[I])
                    Pref[I] = std::uint8_t(Transparent);
            }
        }

    TQualityImage Image;
    std::vector<std::uint32_t> Target, Under;
    std::vector<std::uint8_t> Near, Last, Kept;
    if (!Over) {
        Image.Width = FWidth;
        Image.Height = FHeight;
        Image.Pixels = std::move(Pref);
        Image.Transparent = Transparent >= 0 &&
                            std::find(Image.Pixels.begin(), Image.Pixels.end(), std::uint8_t(Transparent)) !=
                                Image.Pixels.end();
        Target.assign(Want, Want + N);
        Near = std::move(Nearest);
        if (Lasting)
            Last.assign(Lasting, Lasting + N);
    } else {
        if (X1 < 0)
            return Image;  // nothing changed
        Image.Left = X0;
        Image.Top = Y0;
        Image.Width = X1 - X0 + 1;
        Image.Height = Y1 - Y0 + 1;
        const std::size_t M = std::size_t(Image.Width) * std::size_t(Image.Height);
        Image.Pixels.resize(M);
        Target.resize(M);
        Under.resize(M);
        Near.resize(M);
        Kept.resize(M);
        if (Lasting)
            Last.resize(M);
        std::vector<float> Cut(M);
        for (int Y = 0; Y < Image.Height; ++Y)
            for (int X = 0; X < Image.Width; ++X) {
                const std::size_t S = std::size_t(Y0 + Y) * std::size_t(FWidth) + std::size_t(X0 + X);
                const std::size_t D = std::size_t(Y) * std::size_t(Image.Width) + std::size_t(X);
                Image.Pixels[D] = Pref[S];
                Target[D] = Want[S];
                Under[D] = FShown[S];
                Near[D] = Nearest[S];
                Cut[D] = Limit[S];
                Kept[D] = Settled[S];
                if (Lasting)
                    Last[D] = Lasting[S];
            }
        Limit = std::move(Cut);
    }
    // Unchanged stretches shown through, or in the colour of the changed pixels beside them:
    // whichever plain coding makes smaller is where the lossy coder starts.
    if (Over) {
        std::vector<std::uint8_t> Runs = Image.Pixels;
        FewestChanges(Runs, Near, std::uint8_t(Transparent));
        if (Runs != Image.Pixels && PlainSize(Runs, FBits, Image.Width, Image.Height) <
                                        PlainSize(Image.Pixels, FBits, Image.Width, Image.Height))
            Image.Pixels = std::move(Runs);
    }
    if (Bound > 0)
        ApplyLossyLZW({Image.Pixels, Target, Limit, Under, &FPalette, Transparent, Near, Last, Kept,
                       float(FSettings.Lambda)},
                      FBits);

    // What the screen shows now.
    if (FInterFrame) {
        if (FShown.size() != N) {
            FShown.assign(N, 0xFF000000u);
            FWanted.assign(N, 0xFF000000u);
        }
        for (int Y = 0; Y < Image.Height; ++Y)
            for (int X = 0; X < Image.Width; ++X) {
                const std::uint8_t V = Image.Pixels[std::size_t(Y) * std::size_t(Image.Width) + std::size_t(X)];
                const std::size_t I = std::size_t(Image.Top + Y) * std::size_t(FWidth) + std::size_t(Image.Left + X);
                if (V != Transparent) {
                    FShown[I] = Packed(FPalette[V]);
                    FWanted[I] = Want[I];
                }
            }
    }
    if (!Image.Transparent && Transparent >= 0 && Over)
        Image.Transparent = std::find(Image.Pixels.begin(), Image.Pixels.end(), std::uint8_t(Transparent)) !=
                            Image.Pixels.end();
    FFirst = false;
    return Image;
}

}  // namespace loomstep

// The quality mode's frame coder: what each quality asks, and frames turned into images over
// what the screen already shows.

#include <algorithm>
#include <cmath>

#include "gif_image.h"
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
    return S;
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

TQualityImage TQualityFrameEncoder::Next(const TPixels32& Picture, const std::uint8_t* Holes)
{
    const std::size_t N = std::size_t(FWidth) * std::size_t(FHeight);
    const std::uint32_t* Want = Picture.Bits;
    const int Transparent = FReserved ? 0 : -1;
    // Every pixel's nearest colour, and the distance from what it wants that the lossy steps may
    // add to: the error of that nearest colour plus the bound.
    std::vector<std::uint8_t> Nearest(N);
    std::vector<float> Error(N);
    for (std::size_t I = 0; I < N; ++I) {
        const std::uint32_t C = Want[I];
        const int K = FLookup.Lookup(std::uint8_t(C >> 16), std::uint8_t(C >> 8), std::uint8_t(C));
        Nearest[I] = std::uint8_t(K);
        Error[I] = std::sqrt(float(Distance2(Packed(FPalette[std::size_t(K)]), C)));
    }
    const float Tolerance = float(FSettings.Tolerance), Bound = float(FSettings.LossyBound);

    TQualityImage Image;
    std::vector<std::uint32_t> Target, Under;
    std::vector<float> Limit;
    if (FFirst || !FInterFrame) {
        Image.Width = FWidth;
        Image.Height = FHeight;
        Image.Pixels = std::move(Nearest);
        Target.assign(Want, Want + N);
        Limit.resize(N);
        for (std::size_t I = 0; I < N; ++I) {
            if (Holes && Holes[I] && Transparent >= 0) {
                Image.Pixels[I] = std::uint8_t(Transparent);
                Limit[I] = -1;  // stays transparent, and nothing else turns into it
                Image.Transparent = true;
            } else {
                Limit[I] = (Error[I] + Bound) * (Error[I] + Bound);
            }
        }
    } else {
        // Pixels about as close to what they want as the nearest colour would be show through:
        // within the tolerance, and within the lossy coder's bound (else what it left a frame
        // before would be sent again in every frame).
        std::vector<std::uint8_t> Pixels(N);
        int X0 = FWidth, Y0 = FHeight, X1 = -1, Y1 = -1;
        for (int Y = 0; Y < FHeight; ++Y)
            for (int X = 0; X < FWidth; ++X) {
                const std::size_t I = std::size_t(Y) * std::size_t(FWidth) + std::size_t(X);
                const float Keep = Error[I] + Tolerance + Bound;
                if (float(Distance2(FShown[I], Want[I])) <= Keep * Keep) {
                    Pixels[I] = std::uint8_t(Transparent);
                } else {
                    Pixels[I] = Nearest[I];
                    X0 = std::min(X0, X);
                    X1 = std::max(X1, X);
                    Y0 = std::min(Y0, Y);
                    Y1 = std::max(Y1, Y);
                }
            }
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
        Limit.resize(M);
        for (int Y = 0; Y < Image.Height; ++Y)
            for (int X = 0; X < Image.Width; ++X) {
                const std::size_t S = std::size_t(Y0 + Y) * std::size_t(FWidth) + std::size_t(X0 + X);
                const std::size_t D = std::size_t(Y) * std::size_t(Image.Width) + std::size_t(X);
                Image.Pixels[D] = Pixels[S];
                Target[D] = Want[S];
                Under[D] = FShown[S];
                Limit[D] = (Error[S] + Bound) * (Error[S] + Bound);
            }
    }
    if (Bound > 0)
        ApplyLossyLZW({Image.Pixels, Target, Limit, Under, &FPalette, Transparent}, FBits);

    // What the screen shows now.
    if (FInterFrame) {
        if (FShown.size() != N)
            FShown.assign(N, 0xFF000000u);
        for (int Y = 0; Y < Image.Height; ++Y)
            for (int X = 0; X < Image.Width; ++X) {
                const std::uint8_t V = Image.Pixels[std::size_t(Y) * std::size_t(Image.Width) + std::size_t(X)];
                if (V != Transparent)
                    FShown[std::size_t(Image.Top + Y) * std::size_t(FWidth) + std::size_t(Image.Left + X)] =
                        Packed(FPalette[V]);
            }
    }
    if (!Image.Transparent && Transparent >= 0 && !FFirst && FInterFrame)
        Image.Transparent = std::find(Image.Pixels.begin(), Image.Pixels.end(), std::uint8_t(Transparent)) !=
                            Image.Pixels.end();
    FFirst = false;
    return Image;
}

}  // namespace loomstep

/*
 * Builds drop shadows from a picture's alpha shape. GenerateShadow copies a region opaquely,
 * optionally replaces every pixel's RGB with one colour while keeping alpha, and then runs Blur
 * passes of diagonal averaging. PaintTo blends that result onto another bitmap at an offset.
 * ApplyShadow instead shifts the shadow inside the picture's own bounds, bakes Opacity into each
 * pixel's alpha, and draws the picture on top.
 */
#include "shadow_effect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "combine.h"

namespace loomstep {

void BlurDiagonalPass(TBitmap32& B)
{
    const int W = B.Width(), H = B.Height();
    for (int Y = 0; Y < H; ++Y) {
        // Edge pixels reuse their own row or column as the missing neighbour.
        const int Up = std::max(Y - 1, 0), Down = std::min(Y + 1, H - 1);
        TColor32* Row = B.ScanLine(Y);
        for (int X = 0; X < W; ++X) {
            const int L = std::max(X - 1, 0), R = std::min(X + 1, W - 1);
            const TColor32 N[4] = {B.Pixel(L, Up), B.Pixel(R, Up), B.Pixel(L, Down), B.Pixel(R, Down)};
            TColor32 Out = 0;
            // All four bytes are averaged, alpha included; e.g. neighbour alphas 255, 255, 0 and 0
            // sum to 510, and 510 >> 2 gives 127. The sum is at most 1020, so a byte never
            // overflows into the next.
            for (int Shift = 0; Shift < 32; Shift += 8) {
                std::uint32_t Sum = 0;
                for (const TColor32 C : N) Sum += (C >> Shift) & 0xFF;
                Out |= (Sum >> 2) << Shift;
            }
            Row[X] = Out;
        }
    }
}

void TShadowEffect::GenerateShadow(const TBitmap32& Src, TBitmap32& Dst, const TRect& R) const
{
    // A rectangle with negative size clamps to 0 x 0, and the function returns with Dst empty.
    Dst.SetSize(std::max(0, R.Width()), std::max(0, R.Height()), 0);
    if (Dst.Empty())
        return;
    Src.DrawTo(Dst, Dst.BoundsRect(), R, TDrawOptions::Opaque());
    if (Color != clNone) {
        // Only RGB comes from Color; the loop keeps each pixel's own alpha byte.
        const TColor32 Rgb = Color32(Color) & 0x00FFFFFF;
        TColor32* P = Dst.Bits();
        for (std::size_t I = 0, N = std::size_t(Dst.Width()) * std::size_t(Dst.Height()); I < N; ++I)
            P[I] = (P[I] & 0xFF000000) | Rgb;
    }
    for (int I = 0; I < Blur; ++I) BlurDiagonalPass(Dst);
}

void TShadowEffect::PaintTo(const TBitmap32& Src, TBitmap32& Dst, const TRect& R, int DstX, int DstY) const
{
    TBitmap32 Shadow;
    GenerateShadow(Src, Shadow, R);
    if (Enabled)
        Shadow.DrawTo(Dst, DstX + OffsetX, DstY + OffsetY, DrawOptions());
}

std::pair<int, int> ShadowOffset(int Angle, int Distance)
{
    // Degrees become radians; e.g. angle 45 at distance 8 gives 5.657 on each axis, which rounds
    // to (6, 6).
    const double A = double(Angle) * std::numbers::pi / 180.0;
    // nearbyint rounds halves to even in the default rounding mode.
    return {int(std::nearbyint(std::cos(A) * Distance)), int(std::nearbyint(std::sin(A) * Distance))};
}

void ApplyShadow(TBitmap32& Picture, const TShadowParams& Params)
{
    if (Picture.Empty())
        return;
    TShadowEffect Effect;
    Effect.Opacity = std::uint8_t(std::clamp(Params.Intensity, 0, 255));
    Effect.Blur = std::uint8_t(std::clamp(Params.Blur, 0, 255));
    Effect.Color = WinColor(Params.Color);
    TBitmap32 Shadow;
    Effect.GenerateShadow(Picture, Shadow, Picture.BoundsRect());
    const auto [Dx, Dy] = ShadowOffset(Params.Angle, Params.Distance);
    Shadow.Roll(Dx, Dy, true, 0);
    // The master alpha goes into the pixels, so that the picture can be laid over them.
    TColor32* P = Shadow.Bits();
    for (std::size_t I = 0, N = std::size_t(Shadow.Width()) * std::size_t(Shadow.Height()); I < N; ++I) {
        // Each pixel's alpha is scaled by Opacity, so the picture can later be drawn over the
        // shadow without a master alpha.
        const std::uint32_t A = std::min<std::uint32_t>(255, MulDiv255(AlphaComponent(P[I]), Effect.Opacity));
        P[I] = (P[I] & 0x00FFFFFF) | (A << 24);
    }
    // The picture is drawn at 0, 0 over the shifted shadow, and the composite then replaces it.
    Picture.DrawTo(Shadow, 0, 0, TBitmap32Helper::ForegroundOnBackground());
    Picture = std::move(Shadow);
}

}  // namespace loomstep

#pragma once

#include <cstdint>

#include "bitmap32.h"

namespace loomstep {

// A drop shadow generator: the picture's alpha shape in one colour, blurred, drawn shifted with
// an opacity.
class TShadowEffect {
public:
    std::uint8_t Blur = 2;       // blur passes
    TSysColor Color = clBlack;   // clNone keeps the picture's own colours
    bool Enabled = false;        // PaintTo draws only when set
    int OffsetX = 8;             // pixels, used by PaintTo
    int OffsetY = 8;
    std::uint8_t Opacity = 128;  // the master alpha the shadow is drawn with

    // The pixels of Src inside R (clipped to Src) coloured and blurred into Dst, which gets R's
    // size. Dst is meant to be drawn blended at master alpha Opacity (DrawOptions()).
    void GenerateShadow(const TBitmap32& Src, TBitmap32& Dst, const TRect& R) const;
    // Generates the shadow of R and, when enabled, blends it onto Dst at (DstX, DstY) + offset.
    void PaintTo(const TBitmap32& Src, TBitmap32& Dst, const TRect& R, int DstX, int DstY) const;
    void SetOffset(int X, int Y)
    {
        OffsetX = X;
        OffsetY = Y;
    }
    void Assign(const TShadowEffect& Other) { *this = Other; }
    TDrawOptions DrawOptions() const { return TDrawOptions::Blend(TCombineMode::cmBlend, Opacity); }
};

// One blur pass in place, in raster order: each pixel becomes the per-channel average of its four
// diagonal neighbours (coordinates clamped to the picture); neighbours already replaced in this
// pass count with their new values.
void BlurDiagonalPass(TBitmap32& B);

// What the shadow dialog chooses.
struct TShadowParams {
    int Intensity = 128;        // 0..255
    int Blur = 2;               // 0..100 passes
    int Distance = 8;           // 0..100 pixels
    int Angle = 45;             // degrees, -360..360; y grows downwards
    TColor32 Color = clBlack32;

    // The shadow of freshly inserted text.
    static TShadowParams TextPreset() { return {255, 1, 2, 45, clBlack32}; }
    friend bool operator==(const TShadowParams&, const TShadowParams&) = default;
};

// The shift of the shadow: round(cos a x d), round(sin a x d), halves to even.
std::pair<int, int> ShadowOffset(int Angle, int Distance);
// Lays a shadow under Picture's non-transparent pixels, within Picture's own size: what falls
// outside is cut off.
void ApplyShadow(TBitmap32& Picture, const TShadowParams& Params);
// How far a selection grows on each side to make room for its shadow.
inline int ShadowGrowth(const TShadowParams& Params) { return Params.Distance + Params.Blur; }

}  // namespace loomstep

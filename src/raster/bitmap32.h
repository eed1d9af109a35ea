#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "color32.h"
#include "pixel_store.h"

class QFont;
class QImage;

namespace loomstep {

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

TRect IntersectRect(const TRect& A, const TRect& B);

enum class TDrawMode : std::uint8_t { dmOpaque, dmBlend, dmCustom };

// How a picture is sampled when it is stretched or transformed.
enum class TResampler : std::uint8_t {
    Nearest,  // "TNearestResampler": the pixel under the sample point
    Draft,    // "TDraftResampler": box average when shrinking, linear when enlarging
    Linear,   // "TLinearResampler": a tent filter as wide as the scale
};
// The resampler for a class name; unknown names give the nearest-pixel resampler.
TResampler ResamplerByName(std::string_view Name);

// A per-pixel combine: F is the source pixel, B the destination pixel it replaces.
using TPixelCombineEvent = std::function<void(TColor32 F, TColor32& B, std::uint8_t MasterAlpha)>;

// How one draw combines source and destination; an argument of each draw, never kept by a
// bitmap, so that a copy made to restore pixels is always exact.
struct TDrawOptions {
    TDrawMode DrawMode = TDrawMode::dmOpaque;
    TCombineMode CombineMode = TCombineMode::cmBlend;
    std::uint8_t MasterAlpha = 255;
    TPixelCombineEvent OnPixelCombine;  // for dmCustom
    TResampler Resampler = TResampler::Nearest;

    static TDrawOptions Opaque(TResampler R = TResampler::Nearest) { return {TDrawMode::dmOpaque, {}, 255, {}, R}; }
    static TDrawOptions Blend(TCombineMode C = TCombineMode::cmBlend, std::uint8_t Master = 255,
                              TResampler R = TResampler::Nearest)
    {
        return {TDrawMode::dmBlend, C, Master, {}, R};
    }
};

// What kind of picture a QImage was read from, for the alpha it keeps when assigned.
enum class TPictureKind : std::uint8_t {
    pkBitmap,    // a bitmap: one with an alpha channel keeps it, others become opaque
    pkIcon,      // keeps its alpha; one with no alpha at all is taken as a metafile
    pkMetafile,  // opaque where it looks the same on white and on red, transparent elsewhere
    pkOther,     // drawn on opaque white
};

// A 32-bit ARGB surface: contiguous rows, top-down, no gaps; pixel (x, y) is y * width + x.
// Copies are deep.
class TBitmap32 {
public:
    TBitmap32() = default;
    TBitmap32(int Width, int Height, TColor32 Fill = 0) { SetSize(Width, Height, Fill); }

    // New pixels are all Fill (transparent black unless given).
    void SetSize(int Width, int Height, TColor32 Fill = 0);
    void SetSizeFrom(const TBitmap32& Other) { SetSize(Other.Width(), Other.Height()); }
    // New pixels are whatever the memory held: for a caller that writes every pixel next.
    void SetSizeUninitialised(int Width, int Height);
    // Takes slot Slot of Arena, made for pictures of Width x Height, with the pixels it holds.
    void UseArenaSlot(int Width, int Height, const std::shared_ptr<TPixelArena>& Arena, std::size_t Slot);
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    TRect BoundsRect() const { return {0, 0, FWidth, FHeight}; }

    TColor32* Bits() { return FBits.data(); }
    const TColor32* Bits() const { return FBits.data(); }
    TColor32* ScanLine(int Y) { return FBits.data() + std::size_t(Y) * std::size_t(FWidth); }
    const TColor32* ScanLine(int Y) const { return FBits.data() + std::size_t(Y) * std::size_t(FWidth); }
    TColor32 Pixel(int X, int Y) const { return FBits[std::size_t(Y) * std::size_t(FWidth) + std::size_t(X)]; }
    void SetPixel(int X, int Y, TColor32 C) { FBits[std::size_t(Y) * std::size_t(FWidth) + std::size_t(X)] = C; }
    bool Contains(int X, int Y) const { return X >= 0 && Y >= 0 && X < FWidth && Y < FHeight; }
    // Clipped: outside the surface a get gives 0 and a set does nothing.
    TColor32 PixelS(int X, int Y) const { return Contains(X, Y) ? Pixel(X, Y) : 0; }
    void SetPixelS(int X, int Y, TColor32 C)
    {
        if (Contains(X, Y))
            SetPixel(X, Y, C);
    }
    // Clipped and blended by C's alpha.
    void SetPixelTS(int X, int Y, TColor32 C, TCombineMode Mode = TCombineMode::cmBlend);

    friend bool operator==(const TBitmap32&, const TBitmap32&) = default;

    void Clear(TColor32 C = 0);
    void ResetAlpha(std::uint8_t Alpha = 255);
    // Right and bottom are exclusive; all clipped.
    void FillRectS(int Left, int Top, int Right, int Bottom, TColor32 C);
    void FillRectTS(int Left, int Top, int Right, int Bottom, TColor32 C, TCombineMode Mode = TCombineMode::cmBlend);
    void FrameRectS(int Left, int Top, int Right, int Bottom, TColor32 C);
    // Lines from (X1, Y1) to (X2, Y2), both ends included unless SkipLast.
    void LineS(int X1, int Y1, int X2, int Y2, TColor32 C, bool SkipLast = false);
    void LineTS(int X1, int Y1, int X2, int Y2, TColor32 C, bool SkipLast = false,
                TCombineMode Mode = TCombineMode::cmBlend);
    // Anti-aliased: each touched pixel is blended with C at its coverage.
    void LineAS(double X1, double Y1, double X2, double Y2, TColor32 C, TCombineMode Mode = TCombineMode::cmBlend);

    void FlipHorz();
    void FlipVert();
    void Rotate90();   // clockwise; width and height swap
    void Rotate180();
    void Rotate270();  // counter-clockwise
    // Moves the pixels by (Dx, Dy); the uncovered part gets FillColor, or, without FillBack, the
    // pixels that moved out on the other side.
    void Roll(int Dx, int Dy, bool FillBack, TColor32 FillColor = 0);

    // The whole surface at (X, Y) of Dst.
    void DrawTo(TBitmap32& Dst, int X = 0, int Y = 0, const TDrawOptions& Options = {}) const;
    // The whole surface stretched into DstRect.
    void DrawTo(TBitmap32& Dst, const TRect& DstRect, const TDrawOptions& Options = {}) const;
    // SrcRect of the surface stretched into DstRect.
    void DrawTo(TBitmap32& Dst, const TRect& DstRect, const TRect& SrcRect, const TDrawOptions& Options = {}) const;

    // A QImage (Format_ARGB32) that shares these pixels: a QPainter on it draws on the surface.
    // Valid while the surface keeps its size.
    QImage AsQImage();
    // A copy as a QImage (Format_ARGB32).
    QImage ToQImage() const;
    // Takes a picture by the alpha rules of its kind; TransparentKey (RGB, red low byte) marks a
    // bitmap's transparent colour: matching pixels keep their RGB and get alpha 0.
    void Assign(const QImage& Image, TPictureKind Kind = TPictureKind::pkBitmap,
                std::optional<TSysColor> TransparentKey = std::nullopt);

    // Text in Font at (X, Y) (top-left of the text box), merged in colour C by the glyphs' coverage.
    void TextOut(int X, int Y, const std::string& Text, const QFont& Font, TColor32 C);
    // Width and height of Text in Font.
    std::pair<int, int> TextExtent(const std::string& Text, const QFont& Font) const;

private:
    void Turn(bool Clockwise);  // a quarter turn

    int FWidth = 0;
    int FHeight = 0;
    TPixelStore FBits;
};

// Combines one source pixel into a destination pixel by the options' draw mode.
void CombinePixel(const TDrawOptions& Options, TColor32 F, TColor32& B);

}  // namespace loomstep

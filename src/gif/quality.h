#pragma once

// The quality mode of the encoder: the smallest file at a chosen quality. A palette fitted by
// least squares, pixels that did not (visibly) change left transparent, and LZW coding that may
// take a nearby colour where that continues a longer match. Each of them bounds the error it adds
// against the picture wanted, so that no error builds up from frame to frame.

#include <cstdint>
#include <span>
#include <vector>

#include "quantize.h"

namespace loomstep {

// What one quality (1 .. 100) asks of the encoder.
struct TQualitySettings {
    int Colors = 256;         // palette entries for colours (the transparent one not counted)
    double Tolerance = 0;     // RGB distance a pixel may drift and still count as unchanged
    double LossyBound = 0;    // RGB distance the lossy coder may add to a pixel's error
};
TQualitySettings QualitySettingsFor(int Quality);

// Colours entries fitted to the pictures' pixels (a sample of at most MaxSamples of them): boxes
// of a colour histogram split where that removes the most squared error, then refined by k-means,
// so the palette minimises the squared RGB error of nearest-colour mapping. With
// ReserveTransparent entry 0 is black and kept for transparency, and the colours follow it.
TPalette CreateQualityPalette(std::span<const TPixels32> Pictures, int Colors, bool ReserveTransparent,
                              std::size_t MaxSamples = std::size_t(1) << 21);

// One image for the lossy coder.
struct TLossyImage {
    std::span<std::uint8_t> Indices;        // the exact choices in; what is to be written out
    std::span<const std::uint32_t> Target;  // the colour wanted at every pixel (0xAARRGGBB)
    std::span<const float> Limit;           // squared RGB distance from Target a pixel may end at; < 0: exact
    std::span<const std::uint32_t> Under;   // what shows through TransparentIndex; empty: nothing
    const TPalette* Palette = nullptr;
    int TransparentIndex = -1;
};

// Rewrites Indices so that plain LZW coding (EncodeLZW with BitsPerPixel) makes fewer codes: where
// the string being matched has no entry for a pixel's index but has one for an index whose colour
// stays within the pixel's Limit, that index is taken. The codes EncodeLZW writes for the result
// are the ones this walk made, as it follows the same dictionary rules.
void ApplyLossyLZW(const TLossyImage& Image, int BitsPerPixel);

// One image of the animation as the quality mode writes it: a rectangle of the screen, 8-bit
// indices into the shared palette. A frame that changes nothing has no image (Width 0).
struct TQualityImage {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::vector<std::uint8_t> Pixels;
    bool Transparent = false;  // some pixel is the transparent index
};

// Turns frames into images one after the other, remembering what the screen shows. With
// InterFrame every image after the first is drawn over what the one before left (no disposal):
// pixels within Tolerance (and the lossy bound) of what is shown become transparent and the image is cut to what
// changed. Without it (frames with transparent pixels of their own) every image is whole and its
// Holes are transparent.
class TQualityFrameEncoder {
public:
    TQualityFrameEncoder(const TPalette& Palette, bool Reserved, const TQualitySettings& Settings, int Width,
                         int Height, bool InterFrame);
    // Holes: one byte a pixel, non-zero where the frame is transparent (nullptr: none).
    TQualityImage Next(const TPixels32& Picture, const std::uint8_t* Holes = nullptr);
    int BitsPerPixel() const { return FBits; }

private:
    TPalette FPalette;
    bool FReserved;
    TQualitySettings FSettings;
    int FWidth, FHeight;
    bool FInterFrame;
    int FBits;
    bool FFirst = true;
    std::vector<std::uint32_t> FShown;  // the screen after the last image
    TFastColorLookup FLookup;
};

}  // namespace loomstep

#pragma once

// The quality mode of the encoder: the smallest file at a chosen quality. A palette fitted by
// least squares, pixels that did not (visibly) change left transparent, and LZW coding that
// weighs every code's bits against the error its pixels add (an error counted for as long as it
// stays on the screen). Each part bounds the error it adds against the picture wanted, so that no
// error builds up from frame to frame.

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
    double Lambda = 0;        // squared RGB error one bit of the file is worth
    double Steady = 8;        // RGB distance within which a pixel's wanted colour counts as unchanged
};
TQualitySettings QualitySettingsFor(int Quality);

// Colours entries fitted to the pictures' pixels (a sample of at most MaxSamples of them): boxes
// of a colour histogram split where that removes the most squared error, then refined by k-means,
// so the palette minimises the squared RGB error of nearest-colour mapping. With
// ReserveTransparent entry 0 is black and kept for transparency, and the colours follow it.
TPalette CreateQualityPalette(std::span<const TPixels32> Pictures, int Colors, bool ReserveTransparent,
                              std::size_t MaxSamples = std::size_t(1) << 21);

// For every picture (all of one size), one byte a pixel: how many of the pictures right after it
// keep about its colour there (within Tolerance, an RGB distance), at most 255.
std::vector<std::vector<std::uint8_t>> LastingOf(std::span<const TPixels32> Pictures, double Tolerance);

// Renumbers the palette so that the colours the most images use come first (entry 0 stays where it
// is when Reserved), and the images' indices with it: an image that uses only the first colours
// then needs fewer code bits (TGIFImage::NarrowCodes). Returns the renumbered palette.
TPalette RenumberByUse(const TPalette& Palette, bool Reserved, std::span<const std::span<std::uint8_t>> Images);

// One image for the lossy coder.
struct TLossyImage {
    std::span<std::uint8_t> Indices;        // the preferred choices in; what is to be written out
    std::span<const std::uint32_t> Target;  // the colour wanted at every pixel (0xAARRGGBB)
    std::span<const float> Limit;           // squared RGB distance from Target a pixel may end at; < 0: exact
    std::span<const std::uint32_t> Under;   // what shows through TransparentIndex; empty: nothing
    const TPalette* Palette = nullptr;
    int TransparentIndex = -1;
    std::span<const std::uint8_t> Nearest;  // every pixel's nearest colour; empty: Indices
    std::span<const std::uint8_t> Lasting;  // frames after this one that show the same; empty: none
    std::span<const std::uint8_t> Settled;  // non-zero: what shows through was written for this colour
    float Lambda = 0;                       // squared error one bit of code is worth
};

// Rewrites Indices so that plain LZW coding (EncodeLZW with BitsPerPixel) makes fewer codes: at
// every code the dictionary is searched for the string of least cost per pixel, a code's bits
// (times Lambda) plus the squared error its pixels add to their nearest colours' (times the
// frames they stay, up to a few), among the strings whose every pixel stays within its Limit. A
// string ends only where the encoder's greedy match would end too, so the codes EncodeLZW writes
// for the result are the ones this walk made. With Lambda 0 no error is added. Returns the bits
// of those codes (without the clear and end codes).
std::size_t ApplyLossyLZW(const TLossyImage& Image, int BitsPerPixel);

// One image of the animation as the quality mode writes it: a rectangle of the screen, 8-bit
// indices into the shared palette. A frame that changes nothing has no image (Width 0).
struct TQualityImage {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::vector<std::uint8_t> Pixels;
    bool Transparent = false;  // some pixel is the transparent index
};

// Turns frames into images one after the other, remembering what the screen shows. With
// InterFrame every image after the first is drawn over what the one before left (no disposal):
// pixels within Tolerance (and the lossy bound) of what is shown may become transparent and the
// image is cut to what must change; where showing through and the nearest colour are both free,
// the choice that codes smaller starts the lossy coder. Without it (frames with transparent pixels of their own) every image is whole and its
// Holes are transparent.
class TQualityFrameEncoder {
public:
    TQualityFrameEncoder(const TPalette& Palette, bool Reserved, const TQualitySettings& Settings, int Width,
                         int Height, bool InterFrame);
    // Holes: one byte a pixel, non-zero where the frame is transparent (nullptr: none).
    // Lasting: one byte a pixel, how many of the frames after this one want (about) the same
    // colour there (nullptr: unknown), which weighs the errors that will stay on the screen.
    TQualityImage Next(const TPixels32& Picture, const std::uint8_t* Holes = nullptr,
                       const std::uint8_t* Lasting = nullptr);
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
    std::vector<std::uint32_t> FWanted; // the colour each pixel of the screen was written for
    TFastColorLookup FLookup;
};

}  // namespace loomstep

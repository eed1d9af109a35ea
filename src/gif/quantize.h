#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "gif_image.h"
#include "gif_types.h"

namespace loomstep {

enum class TColorReduction : std::uint8_t {
    rmNone, rmWindows20, rmWindows256, rmWindowsGray, rmMonochrome, rmGrayScale, rmNetscape, rmQuantize,
    rmQuantizeWindows, rmPalette,
};

enum class TDitherMode : std::uint8_t { dmNearest, dmFloydSteinberg, dmStucki, dmSierra, dmBurkes };

// A picture read as 24-bit RGB: 32-bit pixels (alpha in the top byte, ignored; red, green, blue
// below it), rows top to bottom without gaps.
struct TPixels32 {
    const std::uint32_t* Bits = nullptr;
    int Width = 0;
    int Height = 0;
};

using TPalette = std::vector<TGIFColor>;

namespace quantize_msg {
inline constexpr const char* InvalidBitmapList = "Invalid bitmap list";
inline constexpr const char* InvalidDimensions = "Invalid image dimensions";
}

// An octree palette of exactly Colors entries over all pictures; with ProtectTransparent entry 0
// stays black for transparency and the tree gets Colors - 1 colours.
TPalette CreateSharedPalette(std::span<const TPixels32> Bitmaps, int Colors, int ColorBits = 8,
                             bool ProtectTransparent = false);
TPalette CreateFramePalette(const TPixels32& Bitmap, int Colors, int ColorBits = 8, bool ProtectTransparent = false);
// The shared palette built picture by picture: the same pictures (or rows) added in the same order
// give CreateSharedPalette's palette, without every picture held at once.
class TSharedPaletteBuilder {
public:
    TSharedPaletteBuilder(int Colors, int ColorBits = 8, bool ProtectTransparent = false);
    ~TSharedPaletteBuilder();
    TSharedPaletteBuilder(const TSharedPaletteBuilder&) = delete;
    TSharedPaletteBuilder& operator=(const TSharedPaletteBuilder&) = delete;

    void Add(const TPixels32& Bitmap);
    // Whether any picture was added, even an empty one.
    bool Added() const { return FAdded; }
    TPalette Palette() const;

private:
    struct TTree;
    std::unique_ptr<TTree> FTree;
    int FColors;
    bool FProtect;
    bool FAdded = false;
};

TPalette GrayRampPalette();
TPalette BlackWhitePalette();

// Nearest palette entry by squared RGB distance, ties to the lower index; with
// ProtectTransparentColorEntry entry 0 is never returned. Each colour is searched once; the
// inverse table costs only what the colours looked up touch.
class TFastColorLookup {
public:
    TFastColorLookup(const TPalette& Palette, bool ProtectTransparentColorEntry);
    ~TFastColorLookup();
    TFastColorLookup(const TFastColorLookup&) = delete;
    TFastColorLookup& operator=(const TFastColorLookup&) = delete;

    int Lookup(std::uint8_t R, std::uint8_t G, std::uint8_t B)
    {
        if (const auto& Block = FBlocks[std::size_t(((R >> 4) << 8) | ((G >> 4) << 4) | (B >> 4))]) {
            const std::int16_t S = Block[std::size_t(((R & 15) << 8) | ((G & 15) << 4) | (B & 15))];
            if (S > 0 || (S == 0 && !FProtect))
                return S;
        }
        return Resolve(R, G, B);
    }
    const TGIFColor& Entry(int Index) const { return FPaletteEntries[std::size_t(Index)]; }

private:
    int Resolve(std::uint8_t R, std::uint8_t G, std::uint8_t B);
    int Search(std::uint8_t R, std::uint8_t G, std::uint8_t B) const;
    std::int16_t& Slot(std::uint8_t R, std::uint8_t G, std::uint8_t B);

    TPalette FPaletteEntries;
    bool FProtect;
    // The searchable entries ordered by red, for a search that stops once red alone is too far.
    struct TByRed {
        std::int16_t Red, Green, Blue, Index;
    };
    std::vector<TByRed> FByRed;
    // The inverse table in blocks of 16 x 16 x 16 colours, each made (all "unknown") on first use.
    std::array<std::unique_ptr<std::int16_t[]>, 4096> FBlocks;
};

// The picture reduced to Palette (rmPalette) with the ditherer: an 8-bit picture whose colour
// table is the palette padded with black to 256 entries. Pixels marked in Transparent (one byte
// a pixel, non-zero: transparent) become index 0 and pass no error on to their neighbours.
// Lookup, when given, is a nearest-colour table for the same palette and protection, kept
// between pictures so that each colour is searched once for all of them.
TPaletteBitmap ReduceBitmapColors(const TPixels32& Bitmap, TColorReduction ColorReduction, TDitherMode DitherMode,
                                  int ReductionBits, const TPalette& CustomPalette, bool ProtectTransparent,
                                  const std::uint8_t* Transparent = nullptr, TFastColorLookup* Lookup = nullptr);

}  // namespace loomstep

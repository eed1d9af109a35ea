#pragma once
// The compact form of a frame picture: lossless and self-describing, so that it can be kept in
// memory, written to a file and read back as it is.
//
// A picture of at most 256 distinct ARGB values (every frame read from a GIF file whose images
// share a colour table, and most screen content) is a palette and one index byte per pixel; the
// index plane is compressed with zstd when that saves at least an eighth (screen content: tens
// of times smaller; dithered photographs: not worth the time). Any other picture is its ARGB
// pixels compressed with zstd. The form is canonical: the palette lists the colours in the order
// they first appear, so equal pixels always give equal bytes.
//
// Bytes (little-endian):
//   0  "LSP1"                       magic and version
//   4  u8 kind                      1 = palette and indices, 2 = ARGB pixels
//   5  u8 packing                   0 = raw, 1 = one zstd frame
//   6  u8 flags                     bit 0: every pixel is opaque
//   7  u8 0
//   8  u32 width, u32 height        pixels
//   16 u32 colours                  palette entries (kind 1: 1 to 256; kind 2: 0)
//   20 u32 0
//   24 palette                      colours x u32 ARGB
//   .. payload                      indices (width x height bytes) or pixels (x 4 bytes), packed

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "bitmap32.h"

namespace loomstep {

namespace compact_msg {
inline constexpr const char* Damaged = "The frame data is damaged.";
}

class TCompactPicture {
public:
    // A 0 x 0 picture.
    TCompactPicture();

    // The compact form of Width x Height pixels (rows top-down, no gaps).
    [[nodiscard]] static TCompactPicture Encode(const TColor32* Pixels, int Width, int Height);
    [[nodiscard]] static TCompactPicture Encode(const TBitmap32& Picture);
    // The compact form of Width x Height indices into Palette (256 entries; entries may repeat):
    // the same bytes as Encode of the pixels they give, without looking at the pixels.
    [[nodiscard]] static TCompactPicture EncodeIndexed(const std::uint8_t* Indices, int Width, int Height,
                                                       std::span<const TColor32, 256> Palette);
    // Bytes as Bytes() gives them, from anywhere: checked through to the last pixel without
    // being expanded; anything else fails with EDocumentError(compact_msg::Damaged).
    [[nodiscard]] static TCompactPicture FromBytes(std::vector<std::uint8_t> Bytes);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Opaque() const { return FOpaque; }
    // Distinct colours of a paletted picture; 0 for one kept as ARGB pixels.
    int Colors() const { return FColors; }
    // Made by this program's encoder: equal pixels then mean equal bytes. Bytes read from
    // elsewhere may describe the same pixels differently.
    bool Canonical() const { return FCanonical; }
    std::span<const std::uint8_t> Bytes() const { return *FBytes; }
    const std::shared_ptr<const std::vector<std::uint8_t>>& SharedBytes() const { return FBytes; }

    // The pixels, into Out (resized).
    void ExpandInto(TBitmap32& Out) const;
    [[nodiscard]] TBitmap32 Expand() const;

private:
    friend class TFrameStore;
    static TCompactPicture Parse(std::shared_ptr<const std::vector<std::uint8_t>> Bytes, bool Check);

    std::shared_ptr<const std::vector<std::uint8_t>> FBytes;
    int FWidth = 0;
    int FHeight = 0;
    int FColors = 0;
    bool FOpaque = true;
    bool FCanonical = true;
};

// A 64-bit hash of Bytes, for finding equal pictures quickly (equality is then checked).
std::uint64_t HashBytes(std::span<const std::uint8_t> Bytes);

}  // namespace loomstep

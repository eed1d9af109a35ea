#pragma once

// Builds GIF byte sequences by hand for tests: every record can be written exactly as a test
// needs it, well formed or not.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace loomstep::test {

using TBytes = std::vector<std::uint8_t>;

// Packs codes least significant bit first; each entry is (code, width in bits).
struct TCode {
    int Code;
    int Width;
};
TBytes PackCodes(std::initializer_list<TCode> Codes);
TBytes PackCodes(const std::vector<TCode>& Codes);

// Wraps data in sub-blocks of at most BlockSize bytes, with or without the zero terminator.
TBytes SubBlocks(const TBytes& Data, int BlockSize = 255, bool Terminate = true);

// Image data: the minimum code size, then the packed codes in sub-blocks.
TBytes ImageDataBytes(int MinCodeSize, const std::vector<TCode>& Codes, bool Terminate = true);

class TGifBuilder {
public:
    TGifBuilder& Raw(std::initializer_list<std::uint8_t> Bytes);
    TGifBuilder& Raw(const TBytes& Bytes);
    TGifBuilder& Text(const std::string& Bytes);
    TGifBuilder& Word(int W);

    TGifBuilder& Header(const char* Signature = "GIF89a");
    // Logical screen with a global table of Colors entries (0 = none), grey levels 0, 1, 2, ...
    TGifBuilder& Screen(int Width, int Height, int Colors = 2, int Background = 0);
    TGifBuilder& ColorTable(int Colors);
    TGifBuilder& GraphicControl(int Disposal, int DelayCs, int TransparentIndex = -1);
    TGifBuilder& Comment(std::initializer_list<std::string> Lines);
    TGifBuilder& Loop(int Count);
    // Descriptor; LocalColors > 0 adds a local table.
    TGifBuilder& Descriptor(int Left, int Top, int Width, int Height, int LocalColors = 0, bool Interlaced = false);
    // Minimum code size and data in sub-blocks.
    TGifBuilder& ImageData(int MinCodeSize, const TBytes& Codes, int BlockSize = 255, bool Terminate = true);
    // A complete image encoded with plain literal codes and clears (no dictionary use), m = 2..8.
    TGifBuilder& SimpleImage(int Width, int Height, const TBytes& Pixels, int MinCodeSize = 2);
    TGifBuilder& Trailer();

    const TBytes& Bytes() const { return FBytes; }

private:
    TBytes FBytes;
};

}  // namespace loomstep::test

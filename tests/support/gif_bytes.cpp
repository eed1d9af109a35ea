/*
 * Writes GIF records byte by byte into one growing buffer, FBytes. The free functions pack
 * variable-width LZW codes least significant bit first and cut data into sub-blocks that each
 * start with their own length byte. Every builder record method chains through Raw, Text and Word.
 * The caller picks the order of records (Header, Screen, extensions and images, Trailer), and
 * nothing checks that the result is valid.
 */
#include "gif_bytes.h"

#include <algorithm>

namespace loomstep::test {

TBytes PackCodes(std::initializer_list<TCode> Codes)
{
    return PackCodes(std::vector<TCode>(Codes));
}

TBytes PackCodes(const std::vector<TCode>& Codes)
{
    TBytes Out;
    // Acc holds the bits not yet written. Each code is ORed in above them, and whole bytes leave
    // from the bottom: codes (4, 3) and (5, 3) give Acc 4, then 4 | 5 << 3 = 44 with 6 bits, so
    // one byte 0x2C comes out at the end.
    std::uint32_t Acc = 0;
    int Bits = 0;
    for (const auto& C : Codes) {
        Acc |= std::uint32_t(C.Code) << Bits;
        Bits += C.Width;
        while (Bits >= 8) {
            Out.push_back(std::uint8_t(Acc));
            Acc >>= 8;
            Bits -= 8;
        }
    }
    // The last partial byte, its unused high bits zero.
    if (Bits > 0)
        Out.push_back(std::uint8_t(Acc));
    return Out;
}

TBytes SubBlocks(const TBytes& Data, int BlockSize, bool Terminate)
{
    TBytes Out;
    // 300 bytes at BlockSize 255 become a block of 255 and one of 45; empty data gives no blocks,
    // only the terminator when asked.
    for (std::size_t I = 0; I < Data.size(); I += std::size_t(BlockSize)) {
        const std::size_t N = std::min(Data.size() - I, std::size_t(BlockSize));
        Out.push_back(std::uint8_t(N));
        Out.insert(Out.end(), Data.begin() + std::ptrdiff_t(I), Data.begin() + std::ptrdiff_t(I + N));
    }
    if (Terminate)
        Out.push_back(0);
    return Out;
}

TBytes ImageDataBytes(int MinCodeSize, const std::vector<TCode>& Codes, bool Terminate)
{
    // Unlike ImageData, this packs the codes itself and always uses full 255-byte blocks.
    TBytes Out{std::uint8_t(MinCodeSize)};
    const auto Blocks = SubBlocks(PackCodes(Codes), 255, Terminate);
    Out.insert(Out.end(), Blocks.begin(), Blocks.end());
    return Out;
}

TGifBuilder& TGifBuilder::Raw(std::initializer_list<std::uint8_t> Bytes)
{
    FBytes.insert(FBytes.end(), Bytes);
    return *this;
}

TGifBuilder& TGifBuilder::Raw(const TBytes& Bytes)
{
    FBytes.insert(FBytes.end(), Bytes.begin(), Bytes.end());
    return *this;
}

TGifBuilder& TGifBuilder::Text(const std::string& Bytes)
{
    FBytes.insert(FBytes.end(), Bytes.begin(), Bytes.end());
    return *this;
}

TGifBuilder& TGifBuilder::Word(int W)
{
    return Raw({std::uint8_t(W & 0xFF), std::uint8_t((W >> 8) & 0xFF)});
}

TGifBuilder& TGifBuilder::Header(const char* Signature)
{
    return Text(Signature);
}

namespace {
// The smallest B with 2^B >= Colors, less one, which is the GIF size field: 2 colours give 0, 3 or
// 4 give 1, 5 give 2.
int SizeBits(int Colors)
{
    int B = 1;
    while ((1 << B) < Colors)
        ++B;
    return B - 1;
}
}  // namespace

TGifBuilder& TGifBuilder::Screen(int Width, int Height, int Colors, int Background)
{
    Word(Width).Word(Height);
    // 0x80 marks a global table, 0x70 sets all colour resolution bits, and the low bits give the
    // table size; the last byte is the aspect ratio, 0.
    Raw({std::uint8_t(Colors > 0 ? 0x80 | 0x70 | SizeBits(Colors) : 0), std::uint8_t(Background), 0});
    if (Colors > 0)
        ColorTable(Colors);
    return *this;
}

TGifBuilder& TGifBuilder::ColorTable(int Colors)
{
    const int Padded = 2 << SizeBits(Colors);
    for (int I = 0; I < Padded; ++I) {
        const auto V = std::uint8_t(I < Colors ? I * 10 : 0);
        Raw({V, V, V});
    }
    return *this;
}

TGifBuilder& TGifBuilder::GraphicControl(int Disposal, int DelayCs, int TransparentIndex)
{
    // The disposal method sits in bits 2 to 4, and bit 0 flags that the transparent index counts.
    Raw({0x21, 0xF9, 4, std::uint8_t((Disposal << 2) | (TransparentIndex >= 0 ? 1 : 0))});
    Word(DelayCs);
    return Raw({std::uint8_t(TransparentIndex >= 0 ? TransparentIndex : 0), 0});
}

TGifBuilder& TGifBuilder::Comment(std::initializer_list<std::string> Lines)
{
    Raw({0x21, 0xFE});
    for (const auto& L : Lines) {
        // Each line becomes one sub-block, its length byte first.
        FBytes.push_back(std::uint8_t(L.size()));
        Text(L);
    }
    return Raw({0});
}

TGifBuilder& TGifBuilder::Loop(int Count)
{
    Raw({0x21, 0xFF, 11});
    Text("NETSCAPE2.0");
    // A sub-block of 3 bytes: id 1, then the loop count as a word.
    Raw({3, 1});
    Word(Count);
    return Raw({0});
}

TGifBuilder& TGifBuilder::Descriptor(int Left, int Top, int Width, int Height, int LocalColors, bool Interlaced)
{
    Raw({0x2C});
    Word(Left).Word(Top).Word(Width).Word(Height);
    std::uint8_t Packed = Interlaced ? 0x40 : 0;
    if (LocalColors > 0)
        Packed |= std::uint8_t(0x80 | SizeBits(LocalColors));
    Raw({Packed});
    if (LocalColors > 0)
        ColorTable(LocalColors);
    return *this;
}

TGifBuilder& TGifBuilder::ImageData(int MinCodeSize, const TBytes& Codes, int BlockSize, bool Terminate)
{
    // Codes is already packed here, unlike ImageDataBytes.
    FBytes.push_back(std::uint8_t(MinCodeSize));
    return Raw(SubBlocks(Codes, BlockSize, Terminate));
}

TGifBuilder& TGifBuilder::SimpleImage(int Width, int Height, const TBytes& Pixels, int MinCodeSize)
{
    // A clear before every literal keeps the code width at m + 1.
    const int Clear = 1 << MinCodeSize;
    std::vector<TCode> Codes;
    for (const auto P : Pixels) {
        Codes.push_back({Clear, MinCodeSize + 1});
        Codes.push_back({P, MinCodeSize + 1});
    }
    // The end-of-information code. With m = 2, Clear is 4, every code is 3 bits, and pixel 1
    // becomes codes 4, 1.
    Codes.push_back({Clear + 1, MinCodeSize + 1});
    Descriptor(0, 0, Width, Height);
    return ImageData(MinCodeSize, PackCodes(Codes));
}

TGifBuilder& TGifBuilder::Trailer()
{
    return Raw({0x3B});
}

}  // namespace loomstep::test

// LZW image-data coding: exact encoder output, round trips, and the decoder on malformed streams.

#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "gif_bytes.h"
#include "gif_error.h"
#include "lzw.h"

using namespace loomstep;
using namespace loomstep::test;

namespace {

struct TDecoded {
    std::vector<std::uint8_t> Pixels;
    std::vector<std::string> Warnings;
    std::size_t End = 0;  // reader position afterwards
};

TDecoded Decode(const TBytes& Data, int Width, int Height, bool Interlaced = false, std::uint8_t Fill = 0)
{
    TDecoded R;
    R.Pixels.assign(std::size_t(Width) * std::size_t(Height), Fill);
    TGIFReader Reader(Data);
    DecodeLZW(Reader, R.Pixels, Width, Height, Interlaced,
              [&](TGIFSeverity, const std::string& M) { R.Warnings.push_back(M); });
    R.End = Reader.Position();
    return R;
}

TBytes Encode(const std::vector<std::uint8_t>& Pixels, int Width, int Height, int Bits)
{
    TBytes Out;
    EncodeLZW(Out, Bits, 1 << Bits, Pixels, Width, Height);
    return Out;
}

// Codes of an encoded stream read back with the decoder's width rules, for checks on the code
// sequence itself: the code, and the next free code the decoder has when it reads it.
struct TCodeSeen {
    int Code;
    int Next;
};

std::vector<TCodeSeen> ParseCodes(const TBytes& Data)
{
    const int M = Data[0];
    TBytes Packed;
    for (std::size_t I = 1; I < Data.size() && Data[I] != 0; I += Data[I] + 1u)
        Packed.insert(Packed.end(), Data.begin() + std::ptrdiff_t(I + 1),
                      Data.begin() + std::ptrdiff_t(I + 1 + Data[I]));
    const int Clear = 1 << M;
    int Width = M + 1, Next = Clear + 2, Limit = 2 * Clear;
    bool AfterClear = true;
    std::vector<TCodeSeen> Codes;
    std::size_t Bit = 0;
    while (Bit + std::size_t(Width) <= Packed.size() * 8) {
        int Code = 0;
        for (int K = 0; K < Width; ++K, ++Bit)
            Code |= ((Packed[Bit / 8] >> (Bit % 8)) & 1) << K;
        Codes.push_back({Code, Next});
        if (Code == Clear + 1)
            break;
        if (Code == Clear) {
            Width = M + 1, Next = Clear + 2, Limit = 2 * Clear;
            AfterClear = true;
            continue;
        }
        if (!AfterClear && Next < 4096 && ++Next >= Limit && Limit < 4096)
            Limit *= 2, ++Width;
        AfterClear = false;
    }
    return Codes;
}

TBytes Concat(TBytes A, const TBytes& B)
{
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

std::vector<std::uint8_t> RandomPixels(std::size_t N, int Colors, unsigned Seed)
{
    std::mt19937 Gen(Seed);
    std::vector<std::uint8_t> P(N);
    for (auto& V : P)
        V = std::uint8_t(Gen() % unsigned(Colors));
    return P;
}

}  // namespace

TEST(LzwEncoder, OnePixelTwoColoursIsClearPixelEnd)
{
    // m = 2: clear 4, the pixel, end 5, all three bits wide.
    EXPECT_EQ(Encode({1}, 1, 1, 1), (TBytes{2, 2, 0x4C, 0x01, 0}));
    EXPECT_EQ(Encode({0}, 1, 1, 1), (TBytes{2, 2, 0x44, 0x01, 0}));
}

TEST(LzwEncoder, NoPixelsWritesOnlyTheEndCode)
{
    EXPECT_EQ(Encode({}, 0, 0, 1), (TBytes{2, 1, 0x05, 0}));
}

TEST(LzwEncoder, FullDictionaryIsClearedBeforeCode4095)
{
    const auto Pixels = RandomPixels(300 * 300, 256, 7);
    const auto Data = Encode(Pixels, 300, 300, 8);
    const auto Codes = ParseCodes(Data);
    int MidClears = 0;
    int Highest = 0;
    for (std::size_t I = 1; I < Codes.size(); ++I) {
        if (Codes[I].Code == 256) {
            ++MidClears;
            EXPECT_EQ(Codes[I].Next, 4095) << "clear at code " << I;
        } else {
            Highest = std::max(Highest, Codes[I].Code);
        }
    }
    EXPECT_GT(MidClears, 0);
    EXPECT_LE(Highest, 4094);  // never 4095: the table is cleared first
    EXPECT_EQ(Decode(Data, 300, 300).Pixels, Pixels);
}

TEST(LzwEncoder, RestartsClearTheTableAtTheirPixels)
{
    // Restarts anywhere (the second pixel, mid-string in a flat run, near a full table, the last
    // pixel) decode to the same pixels; in a stream too short to fill the table each is one
    // clear code.
    auto Clears = [](const TBytes& D) {
        const auto Codes = ParseCodes(D);
        return std::count_if(Codes.begin() + 1, Codes.end(), [](const TCodeSeen& C) { return C.Code == 1 << 4; });
    };
    const auto Short = RandomPixels(40 * 50, 16, 5);
    TBytes Data;
    EncodeLZW(Data, 4, 16, Short, 40, 50, std::vector<std::size_t>{1, 700, 40 * 50 - 1});
    EXPECT_EQ(Clears(Data), 3);
    EXPECT_EQ(Decode(Data, 40, 50).Pixels, Short);

    auto Pixels = RandomPixels(300 * 300, 256, 9);
    std::fill(Pixels.begin() + 1000, Pixels.begin() + 3000, std::uint8_t(7));
    Data.clear();
    EncodeLZW(Data, 8, 256, Pixels, 300, 300, std::vector<std::size_t>{1, 2000, 20000, 45000, 300 * 300 - 1});
    const auto D = Decode(Data, 300, 300);
    EXPECT_EQ(D.Pixels, Pixels);
    EXPECT_TRUE(D.Warnings.empty());
}

TEST(LzwEncoder, PixelOutsideTheTableFails)
{
    TBytes Out;
    EXPECT_THROW(
        {
            try {
                EncodeLZW(Out, 2, 3, std::vector<std::uint8_t>{0, 1, 3}, 3, 1);
            } catch (const EGIFError& E) {
                EXPECT_STREQ(E.what(), "Color not in color table");
                throw;
            }
        },
        EGIFError);
}

TEST(LzwRoundTrip, DecodesWhatWasEncoded)
{
    struct TCase {
        int Width, Height, Bits;
        const char* Pattern;
    };
    const TCase Cases[] = {
        {1, 1, 1, "random"},   {3, 2, 1, "random"},     {17, 13, 2, "random"},  {64, 64, 4, "gradient"},
        {640, 1, 8, "random"}, {1, 480, 8, "constant"}, {200, 150, 8, "random"}, {97, 31, 5, "gradient"},
        {500, 400, 3, "constant"},
    };
    for (const auto& C : Cases) {
        const std::size_t N = std::size_t(C.Width) * std::size_t(C.Height);
        std::vector<std::uint8_t> Pixels;
        if (std::string(C.Pattern) == "random")
            Pixels = RandomPixels(N, 1 << C.Bits, unsigned(N));
        else if (std::string(C.Pattern) == "gradient")
            for (std::size_t I = 0; I < N; ++I)
                Pixels.push_back(std::uint8_t((I / 3) % (1u << C.Bits)));
        else
            Pixels.assign(N, std::uint8_t((1 << C.Bits) - 1));
        const auto Data = Encode(Pixels, C.Width, C.Height, C.Bits);
        const auto D = Decode(Data, C.Width, C.Height);
        EXPECT_EQ(D.Pixels, Pixels) << C.Width << "x" << C.Height << " " << C.Pattern;
        EXPECT_TRUE(D.Warnings.empty()) << C.Width << "x" << C.Height;
        EXPECT_EQ(D.End, Data.size());
    }
}

TEST(LzwDecoder, CodesSpanningSeveralOneByteSubBlocks)
{
    // 9- to 12-bit codes in 1-byte sub-blocks: most codes cross two or three of them.
    const auto Pixels = RandomPixels(40 * 40, 256, 3);
    const auto Data = Encode(Pixels, 40, 40, 8);
    TBytes Packed;
    for (std::size_t I = 1; Data[I] != 0; I += Data[I] + 1u)
        Packed.insert(Packed.end(), Data.begin() + std::ptrdiff_t(I + 1),
                      Data.begin() + std::ptrdiff_t(I + 1 + Data[I]));
    TBytes OneByte{8};
    const auto Blocks = SubBlocks(Packed, 1);
    OneByte.insert(OneByte.end(), Blocks.begin(), Blocks.end());
    const auto D = Decode(OneByte, 40, 40);
    EXPECT_EQ(D.Pixels, Pixels);
    EXPECT_EQ(D.End, OneByte.size());
}

TEST(LzwDecoder, MinimumCodeSizeAbove8IsTakenAs8)
{
    const std::vector<std::uint8_t> Pixels = {0, 255, 7, 7, 7, 7};
    auto Data = Encode(Pixels, 3, 2, 8);
    Data[0] = 11;
    EXPECT_EQ(Decode(Data, 3, 2).Pixels, Pixels);
}

TEST(LzwDecoder, InterlacedRowsArePlacedInPassOrder)
{
    EXPECT_EQ(InterlacedRowOrder(5), (std::vector<int>{0, 4, 2, 1, 3}));
    EXPECT_EQ(InterlacedRowOrder(1), (std::vector<int>{0}));
    // A 1 x 5 image storing rows in pass order 0, 4, 2, 1, 3 holds the values 10, 14, 12, 11, 13.
    const auto Data = Encode({10, 14, 12, 11, 13}, 1, 5, 4);
    EXPECT_EQ(Decode(Data, 1, 5, true).Pixels, (std::vector<std::uint8_t>{10, 11, 12, 13, 14}));
}

// Malformed streams: what the image keeps and where the reader is left. Every stream below is
// followed by the marker byte 0x3B, which the reader must be left at.
TEST(LzwDecoder, MalformedStreams)
{
    // m = 2: clear 4, end 5, codes 3 bits wide until the table reaches 8 entries.
    struct TCase {
        const char* Name;
        TBytes Data;
        int Width, Height;
        std::uint8_t Fill;
        std::vector<std::uint8_t> Pixels;
        std::vector<std::string> Warnings;
    };
    const TCase Cases[] = {
        {"end code before the last pixel, garbage sub-blocks after it",
         Concat(ImageDataBytes(2, {{4, 3}, {1, 3}, {5, 3}}, false), {3, 0xAA, 0xBB, 0xCC, 0}),
         2, 2, 0, {1, 0, 0, 0}, {}},
        {"codes after the last pixel",
         ImageDataBytes(2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 3}, {1, 3}, {5, 3}}),
         2, 1, 0, {1, 2}, {}},
        {"no end code: the image is full, the next read under-runs",
         // m = 7 makes every code one byte, so no padding bits are left over.
         TBytes{7, 3, 128, 1, 2, 0},
         2, 1, 0, {1, 2}, {"Decoder bit buffer under-run"}},
        {"too few codes keep the fill value",
         ImageDataBytes(2, {{4, 3}, {3, 3}}),
         2, 2, 9, {3, 9, 9, 9}, {"Decoder bit buffer under-run"}},
        {"clear followed by the end code",
         ImageDataBytes(2, {{4, 3}, {5, 3}}),
         2, 1, 7, {7, 7}, {}},
        {"repeated clears",
         ImageDataBytes(2, {{4, 3}, {4, 3}, {4, 3}, {2, 3}, {4, 3}, {3, 3}, {5, 3}}),
         2, 1, 0, {2, 3}, {}},
    };
    for (const auto& C : Cases) {
        TBytes Data = C.Data;
        Data.push_back(0x3B);
        const auto D = Decode(Data, C.Width, C.Height, false, C.Fill);
        EXPECT_EQ(D.Pixels, C.Pixels) << C.Name;
        EXPECT_EQ(D.Warnings, C.Warnings) << C.Name;
        EXPECT_EQ(D.End, Data.size() - 1) << C.Name;
    }
}

TEST(LzwDecoder, TruncatedDataKeepsThePixelsReadSoFar)
{
    const auto Pixels = RandomPixels(64 * 64, 16, 11);
    auto Data = Encode(Pixels, 64, 64, 4);
    Data.resize(Data.size() / 2);  // cut inside a sub-block
    const auto D = Decode(Data, 64, 64, false, 200);
    EXPECT_EQ(D.Warnings, std::vector<std::string>{"Premature end of data"});
    EXPECT_EQ(D.End, Data.size());
    const auto Decoded = std::size_t(std::find(D.Pixels.begin(), D.Pixels.end(), 200) - D.Pixels.begin());
    EXPECT_GT(Decoded, 100u);
    EXPECT_TRUE(std::equal(D.Pixels.begin(), D.Pixels.begin() + std::ptrdiff_t(Decoded), Pixels.begin()));
    EXPECT_TRUE(std::all_of(D.Pixels.begin() + std::ptrdiff_t(Decoded), D.Pixels.end(),
                            [](std::uint8_t V) { return V == 200; }));
}

TEST(LzwDecoder, CodesBeyondTheTableAreTakenAsTheNextCode)
{
    // m = 3 (clear 8): 0, then 12 while the next free code is 10, acts as "previous + its first".
    const auto Data = ImageDataBytes(3, {{8, 4}, {0, 4}, {12, 4}, {9, 4}});
    EXPECT_EQ(Decode(Data, 3, 1).Pixels, (std::vector<std::uint8_t>{0, 0, 0}));
}

TEST(LzwDecoder, DictionaryCyclesFailInsteadOfOverflowing)
{
    const std::pair<const char*, std::vector<TCode>> Cases[] = {
        // 7 is defined with itself as prefix, then used.
        {"self reference", {{4, 3}, {0, 3}, {7, 3}, {7, 3}, {7, 4}, {5, 4}}},
        // 11 gets prefix 12 while 12 is undefined, then 12 gets prefix 11: 11 -> 12 -> 11 ...
        {"two-entry cycle", {{8, 4}, {0, 4}, {12, 4}, {11, 4}, {0, 4}, {11, 4}, {9, 4}}},
    };
    for (const auto& [Name, Codes] : Cases) {
        const auto Data = ImageDataBytes(Codes[0].Code == 4 ? 2 : 3, Codes);
        try {
            Decode(Data, 100, 100);
            ADD_FAILURE() << Name << ": no error";
        } catch (const EGIFError& E) {
            EXPECT_STREQ(E.what(), "Circular decoder table entry") << Name;
        }
    }
}

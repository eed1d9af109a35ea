#include "lzw.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "gif_error.h"

namespace loomstep {

namespace {

constexpr int MaxCodes = 4096;
constexpr int MaxStack = 4096;

// The codes of one image, gathered from its sub-blocks into one padded run of bytes so that a
// code may span any number of sub-blocks.
class TBitSource {
public:
    TBitSource(TGIFReader& Reader, const TGIFWarningEvent& OnWarning, std::vector<std::uint8_t>& Buffer)
        : FBuffer(Buffer)
    {
        FBuffer.clear();
        // Sizes first, so that the data is copied once into a buffer of the right size.
        std::size_t Total = 0;
        for (std::size_t P = Reader.Position(); P < Reader.Size();) {
            const std::size_t Size = Reader.ByteAt(P);
            if (Size == 0)
                break;
            Total += Size;
            P += Size + 1;
        }
        FBuffer.reserve(Total + 8);
        for (;;) {
            if (Reader.AtEnd())
                break;  // no terminator: the codes simply stop
            const std::size_t Size = Reader.ReadByte();
            if (Size == 0) {
                FTerminated = true;
                break;
            }
            auto Block = Reader.TakeSome(Size);
            if (Block.size() < Size && OnWarning)
                OnWarning(TGIFSeverity::gsWarning, gif_msg::PrematureEnd);
            FBuffer.insert(FBuffer.end(), Block.begin(), Block.end());
        }
        FTotalBits = std::uint64_t(FBuffer.size()) * 8;
        FBuffer.insert(FBuffer.end(), 8, 0);  // lets a code be read with one 64-bit load
    }

    // False when fewer bits than a code remain; the zero-size sub-block having been seen, that
    // is reported as an under-run.
    [[gnu::always_inline]] bool Read(int Width, int& Code, const TGIFWarningEvent& OnWarning)
    {
        if (FBitPos + std::uint64_t(Width) > FTotalBits) [[unlikely]]
            return Underrun(OnWarning);
        std::uint64_t Word;
        std::memcpy(&Word, FBuffer.data() + (FBitPos >> 3), sizeof Word);
        if constexpr (std::endian::native == std::endian::big)
            Word = __builtin_bswap64(Word);
        Code = int((Word >> (FBitPos & 7)) & ((1u << Width) - 1));
        FBitPos += std::uint64_t(Width);
        return true;
    }

private:
    [[gnu::noinline]] bool Underrun(const TGIFWarningEvent& OnWarning) const
    {
        if (FTerminated && OnWarning)
            OnWarning(TGIFSeverity::gsWarning, gif_msg::BitBufferUnderrun);
        return false;
    }

    std::vector<std::uint8_t>& FBuffer;
    std::uint64_t FTotalBits = 0;
    std::uint64_t FBitPos = 0;
    bool FTerminated = false;
};

struct TDecoderTable {
    std::array<std::uint16_t, MaxCodes> Prefix;
    std::array<std::uint8_t, MaxCodes> Suffix;
    // Where each code's string was written in the output and how long it is. Trusted only while
    // no entry has been given a prefix that was not yet defined, which only crafted data does;
    // the strings are then copied from the output instead of following the prefix chains.
    std::array<std::uint32_t, MaxCodes> Offset;
    std::array<std::uint16_t, MaxCodes> Length;
    std::array<std::uint8_t, MaxStack> Stack;
};

// Decodes into a run of Count pixels; returns how many were produced. Pixels past those keep
// what the run held before.
std::size_t DecodeRun(TBitSource& Source, int MinCodeSize, std::uint8_t* Out, std::size_t Count,
                      const TGIFWarningEvent& OnWarning)
{
    auto T = std::make_unique<TDecoderTable>();
    const int Clear = 1 << MinCodeSize;
    const int End = Clear + 1;
    int Width = MinCodeSize + 1;
    int Limit = 2 * Clear;
    int Next = Clear + 2;
    int Prev = 0;
    std::uint8_t FirstPixel = 0;
    bool Exact = true;
    std::size_t Pos = 0;
    std::size_t PrevPos = 0;  // where the previous code's string starts in the output
    std::size_t PrevLen = 0;
    bool Ended = false;
    // Short strings are copied 16 bytes at a time; what that writes past a string is written
    // again by the strings that follow, or put back when decoding stops.
    constexpr std::size_t Wide = 16;
    const std::uint8_t Untouched = Count > 0 ? Out[Count - 1] : 0;

    // Codes below the clear code stand for themselves; every other entry is prefix 0, suffix 0.
    auto Reset = [&] {
        T->Prefix.fill(0);
        T->Suffix.fill(0);
        for (int C = 0; C < Clear; ++C)
            T->Suffix[std::size_t(C)] = std::uint8_t(C);
        Width = MinCodeSize + 1;
        Limit = 2 * Clear;
        Next = Clear + 2;
        Exact = true;
    };

    // Len bytes from Src (earlier in the output, ending at or before Pos) to Pos, cut to the room left.
    auto Copy = [&](std::size_t Src, std::size_t Len) {
        const std::size_t Room = Count - Pos;
        if (Len <= Wide && Pos + Wide <= Count) {
            std::memmove(Out + Pos, Out + Src, Wide);
        } else {
            std::memmove(Out + Pos, Out + Src, std::min(Len, Room));
        }
    };

    bool Started = false;
    while (Pos < Count) {
        int Code = 0;
        if (!Started) {
            Code = Clear;  // the first request yields a clear without reading
            Started = true;
        } else if (!Source.Read(Width, Code, OnWarning)) {
            break;
        }

        if (Code == Clear) {
            Reset();
            do {
                if (!Source.Read(Width, Code, OnWarning))
                    goto Done;
            } while (Code == Clear);
            if (Code == End) {  // an empty stream: clear, end
                Ended = true;
                break;
            }
            FirstPixel = std::uint8_t(Code);
            Prev = Code;
            PrevPos = Pos;
            PrevLen = 1;
            Out[Pos++] = std::uint8_t(Code);
            if (Code >= Next)
                Exact = false;
            continue;
        }
        if (Code == End) {
            Ended = true;
            break;
        }

        if (Code > Next)
            Exact = false;  // a code beyond the table makes the previous code undefined
        const std::size_t Start = Pos;
        std::size_t Len;
        if (Exact) {
            if (Code < Clear) {
                Out[Pos] = std::uint8_t(Code);
                Len = 1;
            } else if (Code == Next) {
                // The previous string and its own first pixel: the previous string ends where
                // this one starts.
                Copy(PrevPos, PrevLen);
                if (Pos + PrevLen < Count)
                    Out[Pos + PrevLen] = Out[PrevPos];
                Len = PrevLen + 1;
            } else {
                Len = T->Length[std::size_t(Code)];
                Copy(T->Offset[std::size_t(Code)], Len);
            }
            FirstPixel = Out[Start];
            Pos += std::min(Len, Count - Pos);
        } else {
            // Follow the chain one entry at a time, as deep as the stack allows.
            int Sp = 0;
            auto Push = [&](std::uint8_t V) {
                if (Sp >= MaxStack)
                    throw EGIFError(gif_msg::CircularTableEntry);
                T->Stack[std::size_t(Sp++)] = V;
            };
            int C = Code;
            if (C >= Next) {
                Push(FirstPixel);
                C = Prev;
            }
            while (C >= Clear) {
                Push(T->Suffix[std::size_t(C)]);
                if (T->Prefix[std::size_t(C)] == C)
                    throw EGIFError(gif_msg::CircularTableEntry);
                C = T->Prefix[std::size_t(C)];
            }
            FirstPixel = T->Suffix[std::size_t(C)];
            Push(FirstPixel);
            Len = std::size_t(Sp);
            while (Sp > 0 && Pos < Count)
                Out[Pos++] = T->Stack[std::size_t(--Sp)];
        }

        if (Next < MaxCodes) {
            T->Prefix[std::size_t(Next)] = std::uint16_t(Prev);
            T->Suffix[std::size_t(Next)] = FirstPixel;
            if (Prev >= Next) {
                Exact = false;
            } else if (Exact) {
                // The previous string followed by this one's first pixel, which is where the
                // previous string was written.
                T->Offset[std::size_t(Next)] = std::uint32_t(PrevPos);
                T->Length[std::size_t(Next)] = std::uint16_t(PrevLen + 1);
            }
            ++Next;
            while (Next >= Limit && Limit < MaxCodes) {
                Limit *= 2;
                ++Width;
            }
        }
        Prev = Code;
        PrevPos = Start;
        PrevLen = Len;
    }

    // One more code follows the last pixel; in a well-formed stream it is the end code.
    if (!Ended && Pos >= Count) {
        int Code;
        (void)Source.Read(Width, Code, OnWarning);
    }
Done:
    std::fill(Out + Pos, Out + std::min(Count, Pos + Wide), Untouched);
    return Pos;
}

}  // namespace

std::uint8_t HighestIndex(std::span<const std::uint8_t> Data)
{
    std::uint8_t Highest = 0;
    for (const std::uint8_t V : Data)  // a plain loop, so that it vectorises
        Highest = V > Highest ? V : Highest;
    return Highest;
}

std::vector<int> InterlacedRowOrder(int Height)
{
    std::vector<int> Rows;
    Rows.reserve(std::size_t(std::max(Height, 0)));
    static constexpr int Start[] = {0, 4, 2, 1};
    static constexpr int Step[] = {8, 8, 4, 2};
    for (int Pass = 0; Pass < 4; ++Pass)
        for (int Row = Start[Pass]; Row < Height; Row += Step[Pass])
            Rows.push_back(Row);
    return Rows;
}

std::size_t DecodeLZW(TGIFReader& Reader, std::span<std::uint8_t> Pixels, int Width, int Height, bool Interlaced,
                      const TGIFWarningEvent& OnWarning)
{
    if (Reader.AtEnd())
        return 0;
    const int MinCodeSize = std::min<int>(Reader.ReadByte(), 8);
    // The gathered codes and the interlaced rows live in buffers kept from one image to the next:
    // a file of hundreds of images then allocates (and faults in) them once, not once an image.
    thread_local std::vector<std::uint8_t> Buffer;
    thread_local std::vector<std::uint8_t> Run;
    struct TTrim {
        ~TTrim()
        {
            constexpr std::size_t Kept = std::size_t(4) << 20;  // more is given back after a large image
            if (Buffer.capacity() > Kept)
                std::vector<std::uint8_t>().swap(Buffer);
            if (Run.capacity() > Kept)
                std::vector<std::uint8_t>().swap(Run);
        }
    } Trim;
    TBitSource Source(Reader, OnWarning, Buffer);

    const std::size_t Count = std::size_t(std::max(Width, 0)) * std::size_t(std::max(Height, 0));
    if (!Interlaced || Width <= 0)
        return DecodeRun(Source, MinCodeSize, Pixels.data(), std::min(Count, Pixels.size()), OnWarning);
    Run.assign(Count, 0);
    const std::size_t Got = DecodeRun(Source, MinCodeSize, Run.data(), Count, OnWarning);
    const auto Rows = InterlacedRowOrder(Height);
    const std::size_t W = std::size_t(Width);
    for (std::size_t I = 0; I * W < Got; ++I)
        std::memcpy(Pixels.data() + std::size_t(Rows[I]) * W, Run.data() + I * W, std::min(W, Got - I * W));
    return Got;
}

namespace {

constexpr std::uint32_t HashSize = 8009;  // a prime above 4096
constexpr std::uint32_t EmptySlot = 0xFFFFFFFFu;

// The slot of key k = prefix * 256 + pixel is (k xor (k shr 4)) mod 8009. The bits of that xor
// above the low byte depend on the prefix alone, w = prefix xor (prefix shr 4), so the slot is
// ((w shl 8) mod 8009 + low byte) reduced once: the division leaves the per-pixel path for a
// table lookup by prefix.
constexpr auto PrefixSlotBase = [] {
    std::array<std::uint16_t, 4096> T{};
    for (std::uint32_t Prefix = 0; Prefix < 4096; ++Prefix)
        T[Prefix] = std::uint16_t(((Prefix ^ (Prefix >> 4)) << 8) % HashSize);
    return T;
}();

inline std::uint32_t HashSlot(std::uint32_t Prefix, std::uint32_t Pixel)
{
    const std::uint32_t Slot = PrefixSlotBase[Prefix] + (((Prefix & 15) << 4) ^ Pixel ^ (Pixel >> 4));
    return Slot >= HashSize ? Slot - HashSize : Slot;
}

// The code output: codes packed least significant bit first, cut into sub-blocks of at most 255
// bytes as they are produced. Writes into room reserved up front for the worst case.
class TCodeWriter {
public:
    TCodeWriter(std::vector<std::uint8_t>& Out, std::size_t MaxCodes) : FOut(Out)
    {
        // 12 bits a code, a size byte every 255 bytes, the terminator.
        const std::size_t MaxBytes = MaxCodes * 3 / 2 + 8;
        FStart = Out.size();
        Out.resize(FStart + MaxBytes + MaxBytes / 255 + 2);
        FPos = FStart;
        Open();
    }

    void Put(std::uint32_t Code, int Width)
    {
        FBucket |= std::uint64_t(Code) << FBits;
        FBits += Width;
        while (FBits >= 8) {
            Byte(std::uint8_t(FBucket));
            FBucket >>= 8;
            FBits -= 8;
        }
    }

    // Writes the last partial byte with zero high bits, the last sub-block and the terminator.
    void Finish()
    {
        if (FBits > 0)
            Byte(std::uint8_t(FBucket));
        if (FCount == 0)
            --FPos;
        else
            FOut[FSizePos] = std::uint8_t(FCount);
        FOut[FPos++] = 0;
        FOut.resize(FPos);
    }

private:
    void Byte(std::uint8_t B)
    {
        if (FCount == 255) {
            FOut[FSizePos] = 255;
            Open();
        }
        FOut[FPos++] = B;
        ++FCount;
    }

    void Open()
    {
        FSizePos = FPos++;
        FCount = 0;
    }

    std::vector<std::uint8_t>& FOut;
    std::size_t FStart = 0;
    std::size_t FPos = 0;
    std::size_t FSizePos = 0;
    int FCount = 0;
    std::uint64_t FBucket = 0;
    int FBits = 0;
};

}  // namespace

void EncodeLZW(std::vector<std::uint8_t>& Out, int BitsPerPixel, int ColorCount,
               std::span<const std::uint8_t> Data, int Width, int Height, std::span<const std::size_t> Restarts)
{
    const std::size_t Count = std::size_t(std::max(Width, 0)) * std::size_t(std::max(Height, 0));
    const bool HasPixels = !Data.empty() && Width > 0 && Height > 0;
    const std::size_t N = HasPixels ? std::min(Count, Data.size()) : 0;
    // Checked before any code is written; one pass over the pixels costs far less than a test
    // in the coding loop.
    if (N > 0 && ColorCount < 256 && HighestIndex(Data.first(N)) >= ColorCount)
        throw EGIFError(gif_msg::ColorNotInTable);

    const int M = std::max(BitsPerPixel, 2);
    Out.push_back(std::uint8_t(M));
    const std::uint32_t Clear = 1u << M;
    const std::uint32_t End = Clear + 1;
    int CodeWidth = M + 1;
    std::uint32_t MaxCode = (1u << (M + 1)) - 1;
    std::uint32_t FreeEntry = Clear + 2;
    TCodeWriter Codes(Out, N + N / 4000 + 2 + Restarts.size());

    auto Emit = [&](std::uint32_t Code) {
        Codes.Put(Code, CodeWidth);
        if (Code == Clear) {
            CodeWidth = M + 1;
            MaxCode = (1u << (M + 1)) - 1;
        } else if (FreeEntry > MaxCode) {
            ++CodeWidth;
            MaxCode = CodeWidth == 12 ? 4096 : (1u << CodeWidth) - 1;
        }
    };

    if (N > 0) {
        std::array<std::uint32_t, HashSize> Hash;
        Hash.fill(EmptySlot);
        Emit(Clear);
        const std::uint8_t* Pixel = Data.data();
        std::uint32_t Prefix = Pixel[0];
        auto Restart = Restarts.begin();
        while (Restart != Restarts.end() && *Restart < 1)
            ++Restart;
        for (std::size_t I = 1; I < N; ++I) {
            const std::uint32_t P = Pixel[I];
            if (Restart != Restarts.end() && *Restart == I) [[unlikely]] {
                // The string ends here and the table starts over, as at a full table.
                ++Restart;
                Emit(Prefix);
                Prefix = P;
                Emit(Clear);
                Hash.fill(EmptySlot);
                FreeEntry = Clear + 2;
                continue;
            }
            const std::uint32_t Key = (Prefix << 8) | P;
            std::uint32_t Slot = HashSlot(Prefix, P);
            std::uint32_t Entry = Hash[Slot];
            if (Entry != EmptySlot && (Entry >> 12) != Key) {
                const std::uint32_t Disp = Slot == 0 ? 1 : HashSize - Slot;
                do {
                    Slot = Slot >= Disp ? Slot - Disp : Slot + HashSize - Disp;
                    Entry = Hash[Slot];
                } while (Entry != EmptySlot && (Entry >> 12) != Key);
            }
            if (Entry != EmptySlot) {
                Prefix = Entry & 0xFFF;
                continue;
            }
            Emit(Prefix);
            Prefix = P;
            if (FreeEntry >= 4095) {
                Emit(Clear);
                Hash.fill(EmptySlot);
                FreeEntry = Clear + 2;
            } else {
                Hash[Slot] = (Key << 12) | FreeEntry++;
            }
        }
        Emit(Prefix);
    }
    Emit(End);
    Codes.Finish();
}

}  // namespace loomstep

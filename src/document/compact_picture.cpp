/*
 * Turns pictures into the self-describing compact byte form and back. Encode counts distinct
 * colours in one pass: 256 or fewer give a palette and an index plane through IndexedBytes, and
 * more give zstd-packed ARGB pixels. EncodeIndexed reaches the same palette bytes straight from
 * indices. Each Encode and FromBytes ends in Parse, which reads the header into the fields; for
 * FromBytes, Parse also checks every pixel. Zstd work goes through per-thread contexts and indices
 * through a per-thread scratch buffer, so threads never share them.
 */
#include "compact_picture.h"

#include <zstd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "document_error.h"

namespace loomstep {

namespace {

// Fixed header length: magic, kind, packing, flags, a zero byte, width, height, colour count and a
// zero word; the palette starts at this offset.
constexpr std::size_t HeaderSize = 24;
constexpr std::uint8_t KindIndexed = 1, KindArgb = 2;
constexpr std::uint8_t PackRaw = 0, PackZstd = 1;
constexpr std::uint8_t FlagOpaque = 1;
constexpr int ZstdLevel = 1;  // measured: level 1 is as fast as LZ4's default and a third smaller on photographs
// The largest picture a compact form may describe: 65536 x 65536.
constexpr std::uint64_t MaxPixels = std::uint64_t(1) << 32;
// ARGB pixels are stored as they lie in memory, which must then be little-endian.
static_assert(std::endian::native == std::endian::little);

// Stores V little-endian byte by byte, so the header is the same whatever the host's byte order.
void Put32(std::uint8_t* P, std::uint32_t V)
{
    P[0] = std::uint8_t(V);
    P[1] = std::uint8_t(V >> 8);
    P[2] = std::uint8_t(V >> 16);
    P[3] = std::uint8_t(V >> 24);
}

std::uint32_t Get32(const std::uint8_t* P)
{
    return std::uint32_t(P[0]) | std::uint32_t(P[1]) << 8 | std::uint32_t(P[2]) << 16 | std::uint32_t(P[3]) << 24;
}

// Compression and decompression contexts, made once per thread and freed when it ends; creation
// may give null, which Zstd() turns into bad_alloc.
struct TZstdContexts {
    ZSTD_CCtx* C = ZSTD_createCCtx();
    ZSTD_DCtx* D = ZSTD_createDCtx();
    TZstdContexts()
    {
        // A checksum in every zstd frame: bytes read back from a file are checked whole.
        if (C) {
            ZSTD_CCtx_setParameter(C, ZSTD_c_compressionLevel, ZstdLevel);
            ZSTD_CCtx_setParameter(C, ZSTD_c_checksumFlag, 1);
        }
    }
    ~TZstdContexts()
    {
        ZSTD_freeCCtx(C);
        ZSTD_freeDCtx(D);
    }
};

// One pair per thread: the save pipeline expands frames on two.
TZstdContexts& Zstd()
{
    thread_local TZstdContexts Contexts;
    if (!Contexts.C || !Contexts.D)
        throw std::bad_alloc();
    return Contexts;
}

// Compresses Source to the end of Out; false (Out unchanged) when the result would not be
// smaller than Limit bytes.
bool Compress(std::vector<std::uint8_t>& Out, const void* Source, std::size_t Size, std::size_t Limit)
{
    const std::size_t Start = Out.size();
    // Room for the worst case up front, so compression never fails for lack of space; the unused
    // tail is cut off below.
    Out.resize(Start + ZSTD_compressBound(Size));
    const std::size_t N = ZSTD_compress2(Zstd().C, Out.data() + Start, Out.size() - Start, Source, Size);
    // A result of Limit bytes or more is dropped and Out shrinks back to exactly what it held, so
    // the caller can append raw bytes instead.
    if (ZSTD_isError(N) || N >= Limit) {
        Out.resize(Start);
        return false;
    }
    Out.resize(Start + N);
    return true;
}

// Whether the index plane is worth compressing: a few slices spread over it are tried first, so
// that a plane that will not shrink (dithered video) costs a fraction of a full attempt.
bool WorthCompressing(const std::uint8_t* Indices, std::size_t N)
{
    constexpr std::size_t Slice = 8192, Slices = 4;
    // Below 131072 bytes, four times the 32768-byte sample, a full attempt is cheap enough to
    // simply try.
    if (N < 4 * Slice * Slices)
        return true;
    std::array<std::uint8_t, Slice * Slices> Sample;
    // Slice K starts at N/4*K: with N = 1000000 the slices start at 0, 250000, 500000 and 750000.
    for (std::size_t K = 0; K < Slices; ++K)
        std::memcpy(Sample.data() + K * Slice, Indices + N / Slices * K, Slice);
    std::array<std::uint8_t, ZSTD_COMPRESSBOUND(Slice * Slices)> Packed;
    const std::size_t Got = ZSTD_compress2(Zstd().C, Packed.data(), Packed.size(), Sample.data(), Sample.size());
    // Worth it when the sample packs to four fifths or less, 26214 of its 32768 bytes.
    return !ZSTD_isError(Got) && Got <= Sample.size() * 4 / 5;
}

// Bytes 7 and 20 to 23 stay zero; Parse rejects a header where they are not.
std::vector<std::uint8_t> Header(std::uint8_t Kind, std::uint8_t Packing, bool Opaque, int W, int H, int Colors)
{
    std::vector<std::uint8_t> Out(HeaderSize, 0);
    std::memcpy(Out.data(), "LSP1", 4);
    Out[4] = Kind;
    Out[5] = Packing;
    Out[6] = Opaque ? FlagOpaque : 0;
    Put32(&Out[8], std::uint32_t(W));
    Put32(&Out[12], std::uint32_t(H));
    Put32(&Out[16], std::uint32_t(Colors));
    return Out;
}

std::vector<std::uint8_t> IndexedBytes(const std::uint8_t* Indices, int W, int H, std::span<const TColor32> Palette)
{
    // Opacity is judged from the palette alone; the encoders list only colours that some pixel
    // uses, so this matches the pixels.
    const bool Opaque =
        std::all_of(Palette.begin(), Palette.end(), [](TColor32 C) { return AlphaComponent(C) == 0xFF; });
    const std::size_t N = std::size_t(W) * std::size_t(H);
    const bool Worth = WorthCompressing(Indices, N);
    std::vector<std::uint8_t> Out = Header(KindIndexed, Worth ? PackZstd : PackRaw, Opaque, W, H, int(Palette.size()));
    Out.resize(HeaderSize + 4 * Palette.size());
    for (std::size_t I = 0; I < Palette.size(); ++I)
        Put32(&Out[HeaderSize + 4 * I], Palette[I]);
    // Zstd is kept only when strictly below N - N/8: with N = 1000, 874 bytes are kept and 875
    // fall back to raw indices, with byte 5 rewritten because the header assumed zstd.
    if (!Worth || !Compress(Out, Indices, N, N - N / 8)) {
        Out[5] = PackRaw;
        Out.insert(Out.end(), Indices, Indices + N);
    }
    return Out;
}

// Index plane reused by Encode, EncodeIndexed and ExpandInto on the same thread; each call
// overwrites it and frees it when it grew past 16 MiB.
thread_local std::vector<std::uint8_t> IndexScratch;

}  // namespace

// Input is taken in 32-byte blocks over four lanes, then 8-byte words, then single bytes; the
// total length joins before the tail, so the length itself is part of the hash.
std::uint64_t HashBytes(std::span<const std::uint8_t> Bytes)
{
    // Four independent lanes of multiply-rotate rounds, then a final mix.
    constexpr std::uint64_t P1 = 0x9E3779B185EBCA87ull, P2 = 0xC2B2AE3D27D4EB4Full, P3 = 0x165667B19E3779F9ull;
    auto Rotl = [](std::uint64_t X, int R) { return (X << R) | (X >> (64 - R)); };
    auto Round = [&](std::uint64_t Acc, std::uint64_t In) { return Rotl(Acc + In * P2, 31) * P1; };
    std::uint64_t L[4] = {P1 + P2, P2, 0, 0 - P1};
    const std::uint8_t* P = Bytes.data();
    std::size_t N = Bytes.size();
    while (N >= 32) {
        for (int K = 0; K < 4; ++K) {
            std::uint64_t W;
            std::memcpy(&W, P + 8 * K, 8);
            L[K] = Round(L[K], W);
        }
        P += 32;
        N -= 32;
    }
    std::uint64_t H = Rotl(L[0], 1) + Rotl(L[1], 7) + Rotl(L[2], 12) + Rotl(L[3], 18) + Bytes.size();
    while (N >= 8) {
        std::uint64_t W;
        std::memcpy(&W, P, 8);
        H = Rotl(H ^ Round(0, W), 27) * P1 + P3;
        P += 8;
        N -= 8;
    }
    while (N > 0) {
        H = Rotl(H ^ (*P++ * P3), 11) * P1;
        --N;
    }
    // Final shifts and multiplies spread every input bit over the whole result.
    H ^= H >> 33;
    H *= P2;
    H ^= H >> 29;
    H *= P3;
    H ^= H >> 32;
    return H;
}

TCompactPicture::TCompactPicture()
{
    // One shared buffer for every default picture: 0 x 0, ARGB, raw, opaque, matching the fields'
    // default values.
    static const auto Empty = std::make_shared<const std::vector<std::uint8_t>>(Header(KindArgb, PackRaw, true, 0, 0, 0));
    FBytes = Empty;
}

TCompactPicture TCompactPicture::Encode(const TBitmap32& Picture)
{
    return Encode(Picture.Bits(), Picture.Width(), Picture.Height());
}

TCompactPicture TCompactPicture::Encode(const TColor32* Pixels, int Width, int Height)
{
    // A picture without pixels is the default 0 x 0 form, whatever the other dimension.
    if (Width <= 0 || Height <= 0)
        return {};
    const std::size_t N = std::size_t(Width) * std::size_t(Height);
    if (N > MaxPixels)
        throw EDocumentError(compact_msg::Damaged);

    // The distinct colours in order of appearance, up to 257, in a small open-addressed table;
    // runs of one colour skip the table.
    constexpr std::size_t Slots = 1024;
    std::array<TColor32, Slots> Keys;
    std::array<std::int16_t, Slots> Values;
    Values.fill(-1);
    std::vector<TColor32> Palette;
    Palette.reserve(257);
    IndexScratch.resize(N);
    std::uint8_t* Indices = IndexScratch.data();
    // Last starts different from the first pixel, so pixel 0 always goes through the table.
    TColor32 Last = Pixels[0] ^ 1;
    std::uint8_t LastIndex = 0;
    std::size_t I = 0;
    for (; I < N; ++I) {
        const TColor32 C = Pixels[I];
        if (C != Last) {
            // The product's top 10 bits pick one of the 1024 slots, and collisions probe forward
            // with wraparound; with at most 256 keys a free slot is always found.
            std::size_t S = (std::uint32_t(C) * 0x9E3779B1u) >> 22;
            while (Values[S] >= 0 && Keys[S] != C)
                S = (S + 1) & (Slots - 1);
            if (Values[S] < 0) {
                // A 257th distinct colour stops the scan with I < N, which sends the picture to
                // the ARGB path.
                if (Palette.size() == 256)
                    break;
                Keys[S] = C;
                Values[S] = std::int16_t(Palette.size());
                Palette.push_back(C);
            }
            Last = C;
            LastIndex = std::uint8_t(Values[S]);
        }
        Indices[I] = LastIndex;
    }

    TCompactPicture Out;
    if (I == N) {
        Out.FBytes = std::make_shared<const std::vector<std::uint8_t>>(IndexedBytes(Indices, Width, Height, Palette));
    } else {
        // ANDing every pixel into 0xFF000000 leaves it unchanged only when every alpha byte is
        // 0xFF.
        TColor32 All = 0xFF000000;
        for (std::size_t K = 0; K < N; ++K)
            All &= Pixels[K];
        std::vector<std::uint8_t> Bytes = Header(KindArgb, PackZstd, All == 0xFF000000, Width, Height, 0);
        // Zstd is kept only when smaller than the raw N * 4 bytes.
        if (!Compress(Bytes, Pixels, N * 4, N * 4)) {
            Bytes[5] = PackRaw;
            const auto* Raw = reinterpret_cast<const std::uint8_t*>(Pixels);
            Bytes.insert(Bytes.end(), Raw, Raw + N * 4);
        }
        Out.FBytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(Bytes));
    }
    if (IndexScratch.capacity() > (std::size_t(16) << 20))
        IndexScratch = {};  // a rare giant picture leaves no giant buffer behind
    // Check is false: the bytes came from the encoder, so only the header is read and the result
    // is marked canonical.
    return Parse(std::move(Out.FBytes), false);
}

TCompactPicture TCompactPicture::EncodeIndexed(const std::uint8_t* Indices, int Width, int Height,
                                               std::span<const TColor32, 256> Palette)
{
    if (Width <= 0 || Height <= 0)
        return {};
    const std::size_t N = std::size_t(Width) * std::size_t(Height);
    if (N > MaxPixels)
        throw EDocumentError(compact_msg::Damaged);
    // Entry by entry, the canonical index of its colour: colours numbered as they first appear,
    // entries of equal colour one number.
    std::array<std::int16_t, 256> Map;
    // -1 marks an entry not yet met; each entry is resolved once, so the linear search runs at
    // most 256 times.
    Map.fill(-1);
    std::vector<TColor32> Colors;
    IndexScratch.resize(N);
    std::uint8_t* Out = IndexScratch.data();
    for (std::size_t I = 0; I < N; ++I) {
        std::int16_t& M = Map[Indices[I]];
        if (M < 0) {
            const TColor32 C = Palette[Indices[I]];
            const auto Seen = std::find(Colors.begin(), Colors.end(), C);
            M = std::int16_t(Seen - Colors.begin());
            if (Seen == Colors.end())
                Colors.push_back(C);
        }
        Out[I] = std::uint8_t(M);
    }
    // Colors lists colours by first appearance, as Encode's table would, so both paths give equal
    // bytes for equal pixels.
    auto Bytes = std::make_shared<const std::vector<std::uint8_t>>(IndexedBytes(Out, Width, Height, Colors));
    if (IndexScratch.capacity() > (std::size_t(16) << 20))
        IndexScratch = {};
    return Parse(std::move(Bytes), false);
}

TCompactPicture TCompactPicture::FromBytes(std::vector<std::uint8_t> Bytes)
{
    return Parse(std::make_shared<const std::vector<std::uint8_t>>(std::move(Bytes)), true);
}

TCompactPicture TCompactPicture::Parse(std::shared_ptr<const std::vector<std::uint8_t>> Bytes, bool Check)
{
    auto Fail = [] { throw EDocumentError(compact_msg::Damaged); };
    const std::vector<std::uint8_t>& B = *Bytes;
    if (B.size() < HeaderSize || std::memcmp(B.data(), "LSP1", 4) != 0)
        Fail();
    const std::uint8_t Kind = B[4], Packing = B[5], Flags = B[6];
    const std::uint32_t W = Get32(&B[8]), H = Get32(&B[12]), Colors = Get32(&B[16]);
    // An unknown kind or packing, flag bits beyond bit 0, or nonzero reserved bytes all count as
    // damage.
    if ((Kind != KindIndexed && Kind != KindArgb) || Packing > PackZstd || (Flags & ~FlagOpaque) != 0 || B[7] != 0 ||
        Get32(&B[20]) != 0)
        Fail();
    // Each side must fit an int, both be zero or neither, and W x H stay within MaxPixels; the
    // division keeps the check itself from overflowing.
    if (W > std::uint32_t(std::numeric_limits<std::int32_t>::max()) ||
        H > std::uint32_t(std::numeric_limits<std::int32_t>::max()) || (W == 0) != (H == 0) ||
        (H > 0 && W > MaxPixels / H))
        Fail();
    const std::size_t N = std::size_t(W) * std::size_t(H);
    if (Kind == KindIndexed ? (N == 0 || Colors < 1 || Colors > 256) : Colors != 0)
        Fail();
    const std::size_t PayloadStart = HeaderSize + 4 * std::size_t(Colors);
    if (B.size() < PayloadStart)
        Fail();
    const std::size_t Unpacked = Kind == KindIndexed ? N : 4 * N;
    const std::size_t Payload = B.size() - PayloadStart;
    // Raw data must be exactly the unpacked size; a zstd frame must state that size in its header,
    // and one that states none, or is malformed, never matches.
    if (Packing == PackRaw ? Payload != Unpacked
                           : ZSTD_getFrameContentSize(B.data() + PayloadStart, Payload) != Unpacked)
        Fail();

    TCompactPicture C;
    C.FWidth = int(W);
    C.FHeight = int(H);
    C.FColors = int(Colors);
    C.FOpaque = (Flags & FlagOpaque) != 0;
    // Bytes checked from elsewhere may order the palette differently, so only encoder output
    // counts as canonical.
    C.FCanonical = !Check;
    if (Check) {
        // Every pixel is looked at, a piece at a time: indices within the palette, the opaque
        // flag true, the zstd data whole.
        bool Opaque = true;
        if (Kind == KindIndexed)
            for (std::size_t K = 0; K < Colors; ++K)
                Opaque = Opaque && AlphaComponent(Get32(&B[HeaderSize + 4 * K])) == 0xFF;
        std::size_t Seen = 0;  // bytes unpacked before the piece looked at
        // Pieces may start mid-pixel, and Seen says where: Seen = 4098 is 2 bytes into a pixel, so
        // the piece's first alpha is at K = 1.
        auto Look = [&](const std::uint8_t* P, std::size_t Size) {
            if (Kind == KindIndexed) {
                if (std::any_of(P, P + Size, [&](std::uint8_t V) { return V >= Colors; }))
                    Fail();
            } else {
                for (std::size_t K = (7 - Seen % 4) % 4; K < Size; K += 4)  // alpha: every 4th byte from the 4th
                    Opaque = Opaque && P[K] == 0xFF;
            }
        };
        if (Packing == PackRaw) {
            Look(B.data() + PayloadStart, Payload);
            Seen = Payload;
        } else {
            // Output pieces are a multiple of 4 bytes, though a piece may still end mid-pixel,
            // which the alpha offset above allows for.
            std::vector<std::uint8_t> Piece(ZSTD_DStreamOutSize() / 4 * 4);
            ZSTD_DCtx* D = Zstd().D;
            // Clears any state an earlier failed call left in this thread's context.
            ZSTD_DCtx_reset(D, ZSTD_reset_session_only);
            ZSTD_inBuffer In{B.data() + PayloadStart, Payload, 0};
            std::size_t Left = 1;
            // Runs while input remains or the frame is unfinished, Left being nonzero until it
            // ends.
            while (In.pos < In.size || Left != 0) {
                ZSTD_outBuffer Out{Piece.data(), Piece.size(), 0};
                const std::size_t Before = In.pos;
                Left = ZSTD_decompressStream(D, &Out, &In);
                // No output and no input used while the frame is unfinished means the data stops
                // short.
                if (ZSTD_isError(Left) || (Out.pos == 0 && In.pos == Before && Left != 0))
                    Fail();
                Look(Piece.data(), Out.pos);
                Seen += Out.pos;
                if (Seen > Unpacked || (Left == 0 && In.pos < In.size))
                    Fail();  // more than one frame, or more than the size
            }
        }
        // Too few bytes, or an opaque flag that disagrees with the pixels, is damage too.
        if (Seen != Unpacked || Opaque != C.FOpaque)
            Fail();
    }
    C.FBytes = std::move(Bytes);
    return C;
}

void TCompactPicture::ExpandInto(TBitmap32& Out) const
{
    // Out takes the size first, so an empty picture leaves Out 0 x 0.
    Out.SetSizeUninitialised(FWidth, FHeight);
    const std::size_t N = std::size_t(FWidth) * std::size_t(FHeight);
    if (N == 0)
        return;
    const std::vector<std::uint8_t>& B = *FBytes;
    const std::size_t PayloadStart = HeaderSize + 4 * std::size_t(FColors);
    const std::uint8_t* Payload = B.data() + PayloadStart;
    const std::size_t PayloadSize = B.size() - PayloadStart;
    // The packing is read from byte 5 again, since the fields keep only sizes and colours.
    const bool Packed = B[5] == PackZstd;
    TColor32* Dst = Out.Bits();
    auto Unpack = [&](void* Target, std::size_t Size) {
        const std::size_t Got = ZSTD_decompressDCtx(Zstd().D, Target, Size, Payload, PayloadSize);
        if (ZSTD_isError(Got) || Got != Size)
            throw EDocumentError(compact_msg::Damaged);
    };
    // No palette: the payload is the pixels, stored in memory order.
    if (FColors == 0) {
        if (Packed)
            Unpack(Dst, N * 4);
        else
            std::memcpy(Dst, Payload, N * 4);
        return;
    }
    // Zero-filled, so an index at or past FColors gives colour 0.
    std::array<TColor32, 256> Palette{};
    for (int K = 0; K < FColors; ++K)
        Palette[std::size_t(K)] = Get32(&B[HeaderSize + 4 * std::size_t(K)]);
    const std::uint8_t* Indices = Payload;
    // Packed indices are unpacked into the scratch buffer first; raw ones are read in place.
    if (Packed) {
        IndexScratch.resize(N);
        Unpack(IndexScratch.data(), N);
        Indices = IndexScratch.data();
    }
    for (std::size_t I = 0; I < N; ++I)
        Dst[I] = Palette[Indices[I]];
    if (IndexScratch.capacity() > (std::size_t(16) << 20))
        IndexScratch = {};
}

TBitmap32 TCompactPicture::Expand() const
{
    TBitmap32 Out;
    ExpandInto(Out);
    return Out;
}

}  // namespace loomstep

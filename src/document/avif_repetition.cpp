#include "avif_repetition.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace loomstep {

namespace {

// Unsigned big-endian reads and writes of Width bytes (0, 2, 3, 4 or 8).
std::uint64_t ReadBe(const std::uint8_t* P, std::size_t Width)
{
    std::uint64_t V = 0;
    for (std::size_t I = 0; I < Width; ++I)
        V = (V << 8) | P[I];
    return V;
}
void WriteBe(std::uint8_t* P, std::size_t Width, std::uint64_t V)
{
    for (std::size_t I = Width; I-- > 0; V >>= 8)
        P[I] = std::uint8_t(V & 0xFF);
}
bool FitsIn(std::uint64_t V, std::size_t Width) { return Width >= 8 || V < (std::uint64_t(1) << (8 * Width)); }

// A box inside the file: its header at Start, its contents from Body to End.
struct TBox {
    std::size_t Start = 0, Body = 0, End = 0;
    std::size_t HeaderSize() const { return Body - Start; }
};

// The box at Pos, which must lie within [Pos, End) of Bytes.
std::optional<TBox> BoxAt(std::span<const std::uint8_t> Bytes, std::size_t Pos, std::size_t End)
{
    if (End > Bytes.size() || Pos > End || End - Pos < 8)
        return std::nullopt;
    std::uint64_t Size = ReadBe(&Bytes[Pos], 4);
    std::size_t Header = 8;
    if (Size == 1) {
        if (End - Pos < 16)
            return std::nullopt;
        Size = ReadBe(&Bytes[Pos + 8], 8);
        Header = 16;
    } else if (Size == 0) {
        Size = End - Pos;  // to the end of the enclosing box
    }
    if (Size < Header || Size > End - Pos)
        return std::nullopt;
    return TBox{Pos, Pos + Header, Pos + std::size_t(Size)};
}

bool IsType(std::span<const std::uint8_t> Bytes, const TBox& Box, const char* Type)
{
    return std::memcmp(&Bytes[Box.Start + 4], Type, 4) == 0;
}

// The children of type Type in [Begin, End); empty when one of the boxes there is damaged.
std::vector<TBox> Children(std::span<const std::uint8_t> Bytes, std::size_t Begin, std::size_t End, const char* Type)
{
    std::vector<TBox> Found;
    for (std::size_t Pos = Begin; Pos < End;) {
        const std::optional<TBox> Box = BoxAt(Bytes, Pos, End);
        if (!Box)
            return {};
        if (IsType(Bytes, *Box, Type))
            Found.push_back(*Box);
        Pos = Box->End;
    }
    return Found;
}
std::optional<TBox> Child(std::span<const std::uint8_t> Bytes, const TBox& Parent, const char* Type, std::size_t Skip = 0)
{
    if (Parent.End - Parent.Body < Skip)
        return std::nullopt;
    const std::vector<TBox> Found = Children(Bytes, Parent.Body + Skip, Parent.End, Type);
    return Found.empty() ? std::nullopt : std::optional<TBox>(Found.front());
}

// A field of a full box: its place and width, found from the box's version.
struct TField {
    std::size_t Pos = 0, Width = 0;
};
// The duration of a movie, track or media header (mvhd, tkhd, mdhd); nullopt when the box is too
// short for it.
std::optional<TField> DurationField(std::span<const std::uint8_t> Bytes, const TBox& Header, bool TrackHeader)
{
    if (Header.End - Header.Body < 4)
        return std::nullopt;
    const bool Long = Bytes[Header.Body] == 1;
    // version, flags; creation and modification times; the timescale or the track id (with a
    // reserved word in a track header)
    std::size_t Offset = 4 + (Long ? 16 : 8) + (TrackHeader ? 8 : 4);
    const TField F{Header.Body + Offset, std::size_t(Long ? 8 : 4)};
    if (Header.End - Header.Body < Offset + F.Width)
        return std::nullopt;
    return F;
}

std::uint64_t Forever(std::size_t Width) { return Width >= 8 ? std::numeric_limits<std::uint64_t>::max() : 0xFFFFFFFFu; }

struct TTrack {
    TBox Trak, Mdia;
    TField Duration;
    std::optional<TBox> Edts;
    bool Picture = false;  // the sequence itself, not its alpha
};

std::vector<TTrack> Tracks(std::span<const std::uint8_t> Bytes, const TBox& Moov)
{
    std::vector<TTrack> Result;
    for (const TBox& Trak : Children(Bytes, Moov.Body, Moov.End, "trak")) {
        TTrack T;
        T.Trak = Trak;
        const std::optional<TBox> Tkhd = Child(Bytes, Trak, "tkhd");
        const std::optional<TField> Duration = Tkhd ? DurationField(Bytes, *Tkhd, true) : std::nullopt;
        if (!Duration)
            return {};
        T.Duration = *Duration;
        T.Edts = Child(Bytes, Trak, "edts");
        const std::optional<TBox> Mdia = Child(Bytes, Trak, "mdia");
        if (!Mdia)
            return {};
        T.Mdia = *Mdia;
        const std::optional<TBox> Hdlr = Child(Bytes, *Mdia, "hdlr");
        // version and flags, pre_defined, then the handler type
        T.Picture = Hdlr && Hdlr->End - Hdlr->Body >= 12 && std::memcmp(&Bytes[Hdlr->Body + 8], "pict", 4) == 0;
        Result.push_back(T);
    }
    return Result;
}

std::optional<TBox> TopLevel(std::span<const std::uint8_t> Bytes, const char* Type)
{
    const std::vector<TBox> Found = Children(Bytes, 0, Bytes.size(), Type);
    return Found.size() == 1 ? std::optional<TBox>(Found.front()) : std::nullopt;
}

// ---- Moving file offsets past inserted bytes -----------------------------------------------------

struct TInsertion {
    std::size_t Pos = 0;
    std::vector<std::uint8_t> Bytes;
};

// Where the byte at Offset of the original file lies once the insertions are made.
std::uint64_t Moved(const std::vector<TInsertion>& Insertions, std::uint64_t Offset)
{
    std::uint64_t Result = Offset;
    for (const TInsertion& I : Insertions)
        if (I.Pos <= Offset)
            Result += I.Bytes.size();
    return Result;
}

// A cursor over one box's contents that refuses to read past its end.
struct TCursor {
    std::span<std::uint8_t> Bytes;
    std::size_t Pos, End;
    bool Ok = true;
    std::size_t Take(std::size_t Width)
    {
        if (!Ok || End - Pos < Width) {
            Ok = false;
            return Pos;
        }
        Pos += Width;
        return Pos - Width;
    }
    std::uint64_t Read(std::size_t Width)
    {
        const std::size_t At = Take(Width);
        return Ok ? ReadBe(&Bytes[At], Width) : 0;
    }
};

// Chunk offsets of a sample table (stco, 32 bits, or co64).
bool MoveChunkOffsets(std::span<std::uint8_t> Bytes, const TBox& Box, std::size_t Width,
                      const std::vector<TInsertion>& Insertions)
{
    TCursor C{Bytes, Box.Body, Box.End};
    C.Take(4);
    const std::uint64_t Count = C.Read(4);
    for (std::uint64_t I = 0; C.Ok && I < Count; ++I) {
        const std::size_t At = C.Take(Width);
        if (!C.Ok)
            break;
        const std::uint64_t V = Moved(Insertions, ReadBe(&Bytes[At], Width));
        if (!FitsIn(V, Width))
            return false;
        WriteBe(&Bytes[At], Width, V);
    }
    return C.Ok;
}

// The item locations of the still picture that leads the file: items stored in the file itself
// (construction method 0) point at absolute offsets, a base offset plus each extent's offset.
bool MoveItemLocations(std::span<std::uint8_t> Bytes, const TBox& Iloc, const std::vector<TInsertion>& Insertions)
{
    TCursor C{Bytes, Iloc.Body, Iloc.End};
    const std::uint64_t Version = C.Read(1);
    C.Take(3);
    const std::uint64_t Sizes = C.Read(2);
    const std::size_t OffsetSize = (Sizes >> 12) & 0xF, LengthSize = (Sizes >> 8) & 0xF;
    const std::size_t BaseSize = (Sizes >> 4) & 0xF, IndexSize = Version >= 1 ? Sizes & 0xF : 0;
    auto Valid = [](std::size_t W) { return W == 0 || W == 4 || W == 8; };
    if (!C.Ok || Version > 2 || !Valid(OffsetSize) || !Valid(LengthSize) || !Valid(BaseSize) || !Valid(IndexSize))
        return false;
    const std::uint64_t Items = C.Read(Version < 2 ? 2 : 4);
    for (std::uint64_t I = 0; C.Ok && I < Items; ++I) {
        C.Take(Version < 2 ? 2 : 4);  // item id
        const std::uint64_t Method = Version >= 1 ? C.Read(2) & 0xF : 0;
        const std::uint64_t Reference = C.Read(2);
        const std::size_t BaseAt = C.Take(BaseSize);
        const std::uint64_t Base = C.Ok && BaseSize > 0 ? ReadBe(&Bytes[BaseAt], BaseSize) : 0;
        const std::uint64_t Extents = C.Read(2);
        const bool InFile = Method == 0 && Reference == 0;
        std::optional<std::uint64_t> BaseShift;
        for (std::uint64_t E = 0; C.Ok && E < Extents; ++E) {
            C.Take(IndexSize);
            const std::size_t OffsetAt = C.Take(OffsetSize);
            C.Take(LengthSize);
            if (!C.Ok || !InFile)
                continue;
            const std::uint64_t Extent = OffsetSize > 0 ? ReadBe(&Bytes[OffsetAt], OffsetSize) : 0;
            if (Extent > std::numeric_limits<std::uint64_t>::max() - Base)
                return false;
            const std::uint64_t Shift = Moved(Insertions, Base + Extent) - (Base + Extent);
            if (BaseSize > 0 && Base > 0) {
                // The base moves once; extents of one item cannot straddle an insertion.
                if (BaseShift && *BaseShift != Shift)
                    return false;
                BaseShift = Shift;
            } else {
                if (Shift == 0)
                    continue;
                if (OffsetSize == 0 || !FitsIn(Extent + Shift, OffsetSize))
                    return false;
                WriteBe(&Bytes[OffsetAt], OffsetSize, Extent + Shift);
            }
        }
        if (BaseShift && *BaseShift > 0) {
            if (!FitsIn(Base + *BaseShift, BaseSize))
                return false;
            WriteBe(&Bytes[BaseAt], BaseSize, Base + *BaseShift);
        }
    }
    return C.Ok;
}

// An edit list of one edit over a single pass of the media, from its start at normal speed.
std::vector<std::uint8_t> EditList(std::uint64_t PassDuration, bool Repeats)
{
    std::vector<std::uint8_t> B(44, 0);
    WriteBe(&B[0], 4, 44);
    std::memcpy(&B[4], "edts", 4);
    WriteBe(&B[8], 4, 36);
    std::memcpy(&B[12], "elst", 4);
    B[16] = 1;                           // version 1: 64-bit durations
    WriteBe(&B[17], 3, Repeats ? 1 : 0);  // flags: the edit repeats
    WriteBe(&B[20], 4, 1);                // one edit
    WriteBe(&B[24], 8, PassDuration);     // in the movie's timescale
    WriteBe(&B[32], 8, 0);                // from the media's start
    WriteBe(&B[40], 2, 1);                // rate 1.0
    return B;
}

// Grows a box's size field by Delta; false when the field cannot hold the new size.
bool Grow(std::span<std::uint8_t> Bytes, const TBox& Box, std::uint64_t Delta)
{
    if (Box.HeaderSize() == 16) {
        WriteBe(&Bytes[Box.Start + 8], 8, ReadBe(&Bytes[Box.Start + 8], 8) + Delta);
        return true;
    }
    const std::uint64_t Size = ReadBe(&Bytes[Box.Start], 4);
    if (Size == 0)  // runs to the end of the file, and still does
        return true;
    if (!FitsIn(Size + Delta, 4))
        return false;
    WriteBe(&Bytes[Box.Start], 4, Size + Delta);
    return true;
}

}  // namespace

std::int32_t AvifPlays(std::span<const std::uint8_t> Bytes)
{
    const std::optional<TBox> Moov = TopLevel(Bytes, "moov");
    if (!Moov)
        return 0;
    const std::vector<TTrack> All = Tracks(Bytes, *Moov);
    const auto Sequence = std::find_if(All.begin(), All.end(), [](const TTrack& T) { return T.Picture; });
    if (Sequence == All.end() || !Sequence->Edts)
        return 0;
    const std::optional<TBox> Elst = Child(Bytes, *Sequence->Edts, "elst");
    if (!Elst || Elst->End - Elst->Body < 8)
        return 0;
    const bool Long = Bytes[Elst->Body] == 1;
    const bool Repeats = (ReadBe(&Bytes[Elst->Body + 1], 3) & 1) != 0;
    if (!Repeats)
        return 1;
    const std::size_t Width = Long ? 8 : 4;
    if (ReadBe(&Bytes[Elst->Body + 4], 4) == 0 || Elst->End - Elst->Body < 8 + Width)
        return 0;
    const std::uint64_t Pass = ReadBe(&Bytes[Elst->Body + 8], Width);
    const std::uint64_t Total = ReadBe(&Bytes[Sequence->Duration.Pos], Sequence->Duration.Width);
    if (Pass == 0 || Total == Forever(Sequence->Duration.Width))
        return 0;
    // Passes begun count, as browsers count them; more than a document holds are cut to its most.
    const std::uint64_t Passes = Total / Pass + (Total % Pass != 0 ? 1 : 0);
    return std::int32_t(std::clamp<std::uint64_t>(Passes, 1, 65536));
}

std::vector<std::uint8_t> WithAvifPlays(std::span<const std::uint8_t> Bytes, std::int32_t Plays)
{
    std::vector<std::uint8_t> Out(Bytes.begin(), Bytes.end());
    const std::optional<TBox> Moov = TopLevel(Bytes, "moov");
    const std::optional<TBox> Mvhd = Moov ? Child(Bytes, *Moov, "mvhd") : std::nullopt;
    const std::optional<TField> MovieDuration = Mvhd ? DurationField(Bytes, *Mvhd, false) : std::nullopt;
    if (!MovieDuration || Plays < 0)
        return Out;
    const std::vector<TTrack> All = Tracks(Bytes, *Moov);
    if (All.empty() || std::any_of(All.begin(), All.end(), [](const TTrack& T) { return T.Edts.has_value(); }))
        return Out;

    // Durations: each track's single pass, and all passes together.
    std::vector<TInsertion> Insertions;
    std::uint64_t Longest = 0;
    for (const TTrack& T : All) {
        const std::uint64_t Pass = ReadBe(&Bytes[T.Duration.Pos], T.Duration.Width);
        if (Pass == 0 || Pass == Forever(T.Duration.Width))
            return {Bytes.begin(), Bytes.end()};
        const std::uint64_t Total = Plays == 0 ? Forever(T.Duration.Width) : Pass * std::uint64_t(Plays);
        if (Plays > 0 && (Total / std::uint64_t(Plays) != Pass || !FitsIn(Total, T.Duration.Width) ||
                          Total == Forever(T.Duration.Width)))
            return {Bytes.begin(), Bytes.end()};
        WriteBe(&Out[T.Duration.Pos], T.Duration.Width, Total);
        Longest = std::max(Longest, Total);
        // Where the boxes' usual order has it: after the header and references, before the media.
        Insertions.push_back({T.Mdia.Start, EditList(Pass, Plays != 1)});
    }
    const std::uint64_t MovieTotal = Plays == 0 ? Forever(MovieDuration->Width) : Longest;
    if (!FitsIn(MovieTotal, MovieDuration->Width))
        return {Bytes.begin(), Bytes.end()};
    WriteBe(&Out[MovieDuration->Pos], MovieDuration->Width, MovieTotal);

    // Sizes of the boxes that hold the new ones, then every offset into the file past them.
    bool Ok = Grow(Out, *Moov, 44 * All.size());
    for (const TTrack& T : All)
        Ok = Ok && Grow(Out, T.Trak, 44);
    for (const TTrack& T : All) {
        const std::optional<TBox> Minf = Child(Bytes, T.Mdia, "minf");
        const std::optional<TBox> Stbl = Minf ? Child(Bytes, *Minf, "stbl") : std::nullopt;
        if (!Stbl)
            return {Bytes.begin(), Bytes.end()};
        for (const TBox& Stco : Children(Bytes, Stbl->Body, Stbl->End, "stco"))
            Ok = Ok && MoveChunkOffsets(Out, Stco, 4, Insertions);
        for (const TBox& Co64 : Children(Bytes, Stbl->Body, Stbl->End, "co64"))
            Ok = Ok && MoveChunkOffsets(Out, Co64, 8, Insertions);
    }
    if (const std::optional<TBox> Meta = TopLevel(Bytes, "meta"))
        if (const std::optional<TBox> Iloc = Child(Bytes, *Meta, "iloc", 4))  // after version and flags
            Ok = Ok && MoveItemLocations(Out, *Iloc, Insertions);
    if (!Ok)
        return {Bytes.begin(), Bytes.end()};

    std::vector<std::uint8_t> Result;
    Result.reserve(Out.size() + 44 * All.size());
    std::size_t From = 0;
    for (const TInsertion& I : Insertions) {  // in file order: tracks follow one another
        Result.insert(Result.end(), Out.begin() + std::ptrdiff_t(From), Out.begin() + std::ptrdiff_t(I.Pos));
        Result.insert(Result.end(), I.Bytes.begin(), I.Bytes.end());
        From = I.Pos;
    }
    Result.insert(Result.end(), Out.begin() + std::ptrdiff_t(From), Out.end());
    return Result;
}

}  // namespace loomstep

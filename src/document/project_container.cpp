/*
 * Lays out and checks the project file's bytes: an 80-byte header with two 32-byte commit slots,
 * CRC-guarded blobs, and an index made of tagged records. ReadProjectHeader picks the newest slot
 * whose own CRC, bounds and index all pass. TRecordWriter and TRecordReader build and walk the
 * index records, and the reader raises Damaged at any read past its payload. TProjectFileWriter
 * appends blobs and an index after the committed end, syncs, then writes the free slot and syncs
 * again; on failure it truncates or deletes what it started.
 */
#include "project_container.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "editable_image.h"
#include "file_io.h"

namespace loomstep {

namespace {

// Header: signature, version (u16), oldest version that reads the file's records (u16), header
// size (u32), then the two slots.
constexpr std::size_t SlotAt[2] = {16, 48};
// A slot holds generation (u64), index offset (u64), index length (u64) and index CRC (u32), then
// the CRC of those first 28 bytes (u32). The two slots end at byte 80, the header size.
constexpr std::size_t SlotSize = 32;
// An index larger than this is not one this program wrote.
constexpr std::uint64_t MaxIndexBytes = std::uint64_t(256) << 20;

// Reads a little-endian value of Bytes bytes at At, starting from its last byte: 0x34, 0x12 gives
// 0x1234. The caller keeps At + Bytes inside B.
std::uint64_t Le(std::span<const std::uint8_t> B, std::size_t At, int Bytes)
{
    std::uint64_t V = 0;
    for (int I = Bytes - 1; I >= 0; --I)
        V = (V << 8) | B[At + std::size_t(I)];
    return V;
}

// Writes the low byte first, so Le reads back what PutLe wrote.
void PutLe(std::uint8_t* To, std::uint64_t V, int Bytes)
{
    for (int I = 0; I < Bytes; ++I, V >>= 8)
        To[I] = std::uint8_t(V & 0xFF);
}

std::array<std::uint8_t, SlotSize> SlotBytes(const TProjectCommit& C)
{
    std::array<std::uint8_t, SlotSize> S{};
    PutLe(S.data(), C.Generation, 8);
    PutLe(S.data() + 8, C.IndexOffset, 8);
    PutLe(S.data() + 16, C.IndexLength, 8);
    PutLe(S.data() + 24, C.IndexCrc, 4);
    // The slot's own CRC covers its first 28 bytes, so a slot torn by a broken write fails the
    // check and is passed over.
    PutLe(S.data() + 28, Crc32({S.data(), 28}), 4);
    return S;
}

std::array<std::uint8_t, ProjectHeaderSize> HeaderBytes()
{
    std::array<std::uint8_t, ProjectHeaderSize> H{};
    std::copy(ProjectSignature.begin(), ProjectSignature.end(), H.begin());
    PutLe(H.data() + 8, ProjectVersion, 2);
    PutLe(H.data() + 10, ProjectVersion, 2);
    PutLe(H.data() + 12, ProjectHeaderSize, 4);
    return H;  // both slots empty
}

[[noreturn]] void Damaged()
{
    throw EDocumentError(project_msg::Damaged);
}

}  // namespace

std::uint32_t Crc32(std::span<const std::uint8_t> Bytes)
{
    uLong Crc = crc32(0, nullptr, 0);
    // zlib takes lengths as unsigned int: large spans go in pieces.
    constexpr std::size_t Piece = std::size_t(1) << 30;
    for (std::size_t At = 0; At < Bytes.size(); At += Piece)
        Crc = crc32(Crc, Bytes.data() + At, uInt(std::min(Piece, Bytes.size() - At)));
    return std::uint32_t(Crc);
}

bool HasProjectSignature(std::span<const std::uint8_t> Bytes)
{
    return Bytes.size() >= ProjectSignature.size() && std::equal(ProjectSignature.begin(), ProjectSignature.end(), Bytes.begin());
}

bool IsProjectFile(const std::filesystem::path& Path)
{
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        return false;
    std::array<std::uint8_t, ProjectSignature.size()> Head{};
    // Only the 8 signature bytes are read. A short file, or any open or read error, gives false.
    const ssize_t Got = ::pread(Fd, Head.data(), Head.size(), 0);
    ::close(Fd);
    return Got == ssize_t(Head.size()) && HasProjectSignature(Head);
}

TProjectCommit ReadProjectHeader(std::span<const std::uint8_t> Header, std::uint64_t FileSize,
                                 const std::function<bool(const TProjectCommit&)>& IndexSound)
{
    if (!HasProjectSignature(Header))
        throw EDocumentError(project_msg::NotProject);
    // The signature is checked first, so a foreign file reports NotProject rather than Damaged. A
    // header shorter than 80 bytes is damaged.
    if (Header.size() < ProjectHeaderSize || FileSize < ProjectHeaderSize)
        Damaged();
    // A newer writer names the oldest version that can read its records; ours reads version 1.
    const auto Oldest = std::uint16_t(Le(Header, 10, 2));
    if (Oldest > ProjectVersion)
        throw EDocumentError(project_msg::Newer);
    const std::uint64_t HeaderBytes = Le(Header, 12, 4);
    // The recorded header size may be larger than ours, but never smaller than it and never past
    // the file's end.
    if (HeaderBytes < ProjectHeaderSize || HeaderBytes > FileSize)
        Damaged();
    std::vector<TProjectCommit> Commits;
    for (const std::size_t At : SlotAt) {
        const auto Slot = Header.subspan(At, SlotSize);
        if (Le(Slot, 28, 4) != Crc32(Slot.first(28)))
            continue;  // never written whole
        TProjectCommit C{Le(Slot, 0, 8), Le(Slot, 8, 8), Le(Slot, 16, 8), std::uint32_t(Le(Slot, 24, 4))};
        // Generation 0 marks an unused slot. The offset is checked against FileSize before the
        // length is compared with FileSize - IndexOffset, so the subtraction cannot wrap.
        if (C.Generation == 0 || C.IndexOffset < HeaderBytes || C.IndexOffset > FileSize ||
            C.IndexLength > FileSize - C.IndexOffset || C.IndexLength > MaxIndexBytes)
            continue;
        Commits.push_back(C);
    }
    // Newest first: if IndexSound rejects generation 5, the other slot, say generation 4, is tried
    // before the file is called damaged.
    std::sort(Commits.begin(), Commits.end(),
              [](const TProjectCommit& A, const TProjectCommit& B) { return A.Generation > B.Generation; });
    for (const auto& C : Commits)
        if (IndexSound(C))
            return C;
    Damaged();
}

std::span<const std::uint8_t> ProjectIndex(std::span<const std::uint8_t> File)
{
    // A file shorter than the header passes only its own bytes, which ReadProjectHeader then
    // rejects. The lambda runs only for slots whose index lies inside File, so its subspan stays
    // in range.
    const auto Commit = ReadProjectHeader(File.first(std::min(File.size(), ProjectHeaderSize)), File.size(),
                                          [&](const TProjectCommit& C) {
                                              return Crc32(File.subspan(C.IndexOffset, C.IndexLength)) == C.IndexCrc;
                                          });
    return File.subspan(Commit.IndexOffset, Commit.IndexLength);
}

std::span<const std::uint8_t> BlobIn(std::span<const std::uint8_t> File, const TBlobRef& Ref)
{
    // Offset is compared first, so File.size() - Ref.Offset cannot wrap.
    if (Ref.Offset > File.size() || Ref.Length > File.size() - Ref.Offset)
        Damaged();
    const auto Bytes = File.subspan(Ref.Offset, Ref.Length);
    if (Crc32(Bytes) != Ref.Crc)
        Damaged();
    return Bytes;
}

// ---- records ---------------------------------------------------------------------------------

void TRecordWriter::U16(std::uint16_t V)
{
    std::uint8_t B[2];
    PutLe(B, V, 2);
    Bytes(B);
}

void TRecordWriter::U32(std::uint32_t V)
{
    std::uint8_t B[4];
    PutLe(B, V, 4);
    Bytes(B);
}

void TRecordWriter::U64(std::uint64_t V)
{
    std::uint8_t B[8];
    PutLe(B, V, 8);
    Bytes(B);
}

void TRecordWriter::Record(const char (&Tag)[5], std::span<const std::uint8_t> Payload)
{
    // Only the tag's four characters are written, not the literal's terminating null.
    Bytes({reinterpret_cast<const std::uint8_t*>(Tag), 4});
    U32(std::uint32_t(Payload.size()));
    Bytes(Payload);
}

std::span<const std::uint8_t> TRecordReader::Bytes(std::size_t N)
{
    // Asking for more than is left raises Damaged; every typed read below goes through this check.
    // The returned span views the payload itself.
    if (N > Remaining())
        Damaged();
    const auto B = FBytes.subspan(FPos, N);
    FPos += N;
    return B;
}

std::uint8_t TRecordReader::U8()
{
    return Bytes(1)[0];
}

std::uint16_t TRecordReader::U16()
{
    return std::uint16_t(Le(Bytes(2), 0, 2));
}

std::uint32_t TRecordReader::U32()
{
    return std::uint32_t(Le(Bytes(4), 0, 4));
}

std::uint64_t TRecordReader::U64()
{
    return Le(Bytes(8), 0, 8);
}

std::string TRecordReader::Text()
{
    // Consumes everything left, so a text value must be the last one in its payload.
    const auto B = Bytes(Remaining());
    return std::string(B.begin(), B.end());
}

bool TRecordReader::Next(TRecordTag& Tag, std::span<const std::uint8_t>& Payload)
{
    if (AtEnd())
        return false;
    const auto T = Bytes(4);
    std::copy(T.begin(), T.end(), Tag.begin());
    Payload = Bytes(U32());
    return true;
}

void WriteBlobTable(TRecordWriter& Out, std::span<const TBlobRef> Blobs)
{
    TRecordWriter Table;
    // Each entry is offset (u64), length (u64), CRC (u32) and kind (u32): 24 bytes, BlobEntrySize.
    for (const auto& B : Blobs) {
        Table.U64(B.Offset);
        Table.U64(B.Length);
        Table.U32(B.Crc);
        Table.U32(std::uint32_t(B.Kind));
    }
    Out.Record("BLOB", Table);
}

std::vector<TBlobRef> ReadBlobTable(std::span<const std::uint8_t> Payload, std::uint64_t FileSize)
{
    if (Payload.size() % BlobEntrySize != 0)
        Damaged();
    // A payload that is not a whole number of entries is damaged: 48 bytes are two entries, 50 are
    // refused.
    std::vector<TBlobRef> Blobs(Payload.size() / BlobEntrySize);
    TRecordReader R(Payload);
    for (auto& B : Blobs) {
        B.Offset = R.U64();
        B.Length = R.U64();
        B.Crc = R.U32();
        B.Kind = TBlobKind(R.U32());
        // No blob may start inside the header or reach past the file. The kind is kept as stored
        // and checked where the blob is used.
        if (B.Offset < ProjectHeaderSize || B.Offset > FileSize || B.Length > FileSize - B.Offset)
            Damaged();
    }
    return Blobs;
}

// ---- writing ----------------------------------------------------------------------------------

TProjectFileWriter::TProjectFileWriter(std::filesystem::path Path, unsigned Mode) : FPath(std::move(Path)), FMode(Mode) {}

TProjectFileWriter::~TProjectFileWriter()
{
    // The unfinished commit is given up; exceptions are swallowed because a destructor must not
    // throw.
    if (FFd >= 0) {
        try {
            Abandon();
        } catch (...) {
        }
    }
}

void TProjectFileWriter::Fail(const char* What, int Error)
{
    // The message is built from the caller's error before Abandon runs. Abandon's own failures are
    // swallowed, so this error is the one reported.
    const auto Message = std::string(What) + ": " + std::strerror(Error);
    try {
        Abandon();
    } catch (...) {
    }
    throw EFileError(FPath, Message);
}

void TProjectFileWriter::WriteAt(std::uint64_t Offset, std::span<const std::uint8_t> Bytes)
{
    while (!Bytes.empty()) {
        // pwrite may write less than asked, and the loop goes on from where it stopped. A write
        // interrupted by a signal is retried, and a write of zero bytes is reported as ENOSPC
        // instead of being looped on.
        const ssize_t N = ::pwrite(FFd, Bytes.data(), Bytes.size(), off_t(Offset));
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            Fail("Cannot write file", N < 0 ? errno : ENOSPC);
        Bytes = Bytes.subspan(std::size_t(N));
        Offset += std::uint64_t(N);
    }
}

void TProjectFileWriter::Flush()
{
    if (Sync && ::fdatasync(FFd) != 0)
        Fail("Cannot write file", errno);
}

void TProjectFileWriter::BeginNew()
{
    if (FFd >= 0)
        Abandon();
    const std::filesystem::path Folder = FPath.has_parent_path() ? FPath.parent_path() : ".";
    std::random_device Random;
    // O_EXCL never opens an existing file. A taken name tries another random one, up to 16 times;
    // any other error stops at once.
    for (int Attempt = 0; Attempt < 16 && FFd < 0; ++Attempt) {
        FTemp = Folder / ("." + FPath.filename().string() + "." + std::to_string(Random()) + ".tmp");
        FFd = ::open(FTemp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, FMode);
        if (FFd < 0 && errno != EEXIST)
            break;
    }
    if (FFd < 0)
        throw EFileError(FPath, std::string("Cannot create file: ") + std::strerror(errno));
    FAppending = false;
    const auto Header = HeaderBytes();
    // The header goes in with both slots empty, so the file reads as having no commit until Commit
    // fills one. Blobs start at byte 80.
    WriteAt(0, Header);
    FEnd = Header.size();
}

void TProjectFileWriter::BeginAppend()
{
    if (!FHasFile) {
        BeginNew();
        return;
    }
    if (FFd >= 0)
        Abandon();
    FFd = ::open(FPath.c_str(), O_RDWR | O_CLOEXEC);
    if (FFd < 0) {
        const int Error = errno;
        // Forgetting the file makes the next BeginAppend start a new one instead of failing again.
        FHasFile = false;
        throw EFileError(FPath, std::string("Cannot open file: ") + std::strerror(Error));
    }
    FAppending = true;
    // Writing resumes at the committed end, so bytes left past it by an abandoned commit are
    // overwritten.
    FEnd = FCommittedEnd;
}

TBlobRef TProjectFileWriter::AddBlob(std::span<const std::uint8_t> Bytes, TBlobKind Kind)
{
    TBlobRef Ref{FEnd, Bytes.size(), Crc32(Bytes), Kind};
    WriteAt(FEnd, Bytes);
    FEnd += Bytes.size();
    return Ref;
}

void TProjectFileWriter::Commit(std::span<const std::uint8_t> Index)
{
    // An appended commit takes the next generation; a new file starts at 1.
    const TProjectCommit C{FAppending ? FGeneration + 1 : 1, FEnd, Index.size(), Crc32(Index)};
    WriteAt(FEnd, Index);
    FEnd += Index.size();
    // The data is on the disk before any slot points at it.
    Flush();
    // A new file uses slot 0, and appends alternate, so the slot of the previous commit stays
    // whole. Generation 1 goes in slot 0, generation 2 in slot 1, and generation 3 back in slot 0
    // over generation 1.
    const int Slot = FAppending ? FNextSlot : 0;
    WriteAt(SlotAt[Slot], SlotBytes(C));
    Flush();
    const int Fd = FFd;
    // The descriptor is cleared before close, so Abandon and the destructor never close it twice.
    FFd = -1;
    // A failed close is an error only for a new file. Its temporary is removed before Path is
    // touched.
    if (::close(Fd) != 0 && !FAppending) {
        const int Error = errno;
        std::error_code Ignored;
        std::filesystem::remove(FTemp, Ignored);
        throw EFileError(FPath, std::string("Cannot write file: ") + std::strerror(Error));
    }
    if (!FAppending) MoveIntoPlace(FTemp, FPath);
    // The bookkeeping changes only after the commit is in place, so a failure above leaves the
    // next BeginAppend working from the last good commit.
    FHasFile = true;
    FGeneration = C.Generation;
    FNextSlot = 1 - Slot;
    FCommittedEnd = FEnd;
}

void TProjectFileWriter::Abandon()
{
    if (FFd < 0)
        return;
    if (FAppending) {
        // What was appended after the last commit goes; the commit itself was never touched.
        [[maybe_unused]] const int Ignored = ::ftruncate(FFd, off_t(FCommittedEnd));
    }
    ::close(FFd);
    FFd = -1;
    if (!FAppending) {
        std::error_code Ignored;
        std::filesystem::remove(FTemp, Ignored);
    }
}

}  // namespace loomstep

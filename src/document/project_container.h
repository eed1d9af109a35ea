#pragma once
// The frame of a project file (docs/project-file.md): a header with two commit slots, then blobs
// (pictures, encoded GIF images) and indexes that describe the document and list its blobs.
//
// A file is written once as a whole, or extended in place: new blobs and a new index are
// appended, synced, and only then does a commit slot point at the new index. The slot of the
// commit before stays as it was, so a write broken off at any point leaves a file that reads as
// the last complete commit. Everything read is outside input: every offset, length and count is
// checked against the file before it is used.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace loomstep {

namespace project_msg {
inline constexpr const char* NotProject = "This is not a Loomstep project file.";
inline constexpr const char* Damaged = "The project file is damaged.";
inline constexpr const char* Newer = "The project file was written by a newer version of Loomstep.";
}  // namespace project_msg

inline constexpr std::uint16_t ProjectVersion = 1;
inline constexpr std::size_t ProjectHeaderSize = 80;
inline constexpr std::array<std::uint8_t, 8> ProjectSignature = {0x89, 'L', 'S', 'T', '\r', '\n', 0x1A, '\n'};

// Whether Bytes begin with the project file's signature.
bool HasProjectSignature(std::span<const std::uint8_t> Bytes);
// Whether the file at Path begins with it (false when it cannot be read).
bool IsProjectFile(const std::filesystem::path& Path);

enum class TBlobKind : std::uint32_t { bkPicture = 1, bkGifImage = 2 };

// Where a blob lies in the file.
struct TBlobRef {
    std::uint64_t Offset = 0;  // bytes from the file's start
    std::uint64_t Length = 0;  // bytes
    std::uint32_t Crc = 0;     // CRC-32 of the bytes
    TBlobKind Kind = TBlobKind::bkPicture;
};

// A commit: the index that describes the document.
struct TProjectCommit {
    std::uint64_t Generation = 0;  // counts the commits of a file; 0 marks an empty slot
    std::uint64_t IndexOffset = 0;
    std::uint64_t IndexLength = 0;
    std::uint32_t IndexCrc = 0;
};

std::uint32_t Crc32(std::span<const std::uint8_t> Bytes);

// The newest commit of a file of FileSize bytes that begins with Header (at least
// ProjectHeaderSize bytes) whose index IndexSound accepts (IndexSound reads the index and checks
// its CRC). Raises EDocumentError with a project_msg text: not a project file, a newer version,
// or no sound commit.
TProjectCommit ReadProjectHeader(std::span<const std::uint8_t> Header, std::uint64_t FileSize,
                                 const std::function<bool(const TProjectCommit&)>& IndexSound);
// The index of the newest sound commit of a whole file in memory.
std::span<const std::uint8_t> ProjectIndex(std::span<const std::uint8_t> File);
// A blob of a whole file in memory: inside the file and matching its CRC, else EDocumentError.
std::span<const std::uint8_t> BlobIn(std::span<const std::uint8_t> File, const TBlobRef& Ref);

// ---- the index: records of a tag and a payload, nested where a payload holds records ------------

using TRecordTag = std::array<char, 4>;

// Appends little-endian values and records to a byte buffer.
class TRecordWriter {
public:
    void U8(std::uint8_t V) { FBytes.push_back(V); }
    void U16(std::uint16_t V);
    void U32(std::uint32_t V);
    void U64(std::uint64_t V);
    void Bytes(std::span<const std::uint8_t> B) { FBytes.insert(FBytes.end(), B.begin(), B.end()); }
    void Text(const std::string& S) { Bytes({reinterpret_cast<const std::uint8_t*>(S.data()), S.size()}); }
    // A record: tag, payload length (u32), payload.
    void Record(const char (&Tag)[5], std::span<const std::uint8_t> Payload);
    void Record(const char (&Tag)[5], const TRecordWriter& Payload) { Record(Tag, Payload.FBytes); }
    const std::vector<std::uint8_t>& Result() const { return FBytes; }
    std::vector<std::uint8_t>& Result() { return FBytes; }

private:
    std::vector<std::uint8_t> FBytes;
};

// Reads values and records from a payload; reading past its end raises EDocumentError(Damaged).
class TRecordReader {
public:
    explicit TRecordReader(std::span<const std::uint8_t> Bytes) : FBytes(Bytes) {}
    bool AtEnd() const { return FPos >= FBytes.size(); }
    std::size_t Remaining() const { return FBytes.size() - FPos; }
    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    std::uint64_t U64();
    std::int32_t I32() { return std::int32_t(U32()); }
    std::span<const std::uint8_t> Bytes(std::size_t N);
    // The rest of the payload as text.
    std::string Text();
    // The next record; false at the end of the payload.
    bool Next(TRecordTag& Tag, std::span<const std::uint8_t>& Payload);

private:
    std::span<const std::uint8_t> FBytes;
    std::size_t FPos = 0;
};

inline bool IsTag(const TRecordTag& Tag, const char (&Name)[5])
{
    return Tag[0] == Name[0] && Tag[1] == Name[1] && Tag[2] == Name[2] && Tag[3] == Name[3];
}

// Blob table entries as the index stores them (24 bytes each).
inline constexpr std::size_t BlobEntrySize = 24;
void WriteBlobTable(TRecordWriter& Out, std::span<const TBlobRef> Blobs);
std::vector<TBlobRef> ReadBlobTable(std::span<const std::uint8_t> Payload, std::uint64_t FileSize);

// ---- writing ----------------------------------------------------------------------------------

// Writes project files: a whole new file, or a commit appended to a file this object wrote.
// Blobs and the index go to the end, are synced, and then the header's slot is written and synced.
// A failure (EFileError naming the file) takes the file back to its last commit.
class TProjectFileWriter {
public:
    // Permissions of files this writer creates (the process's umask applies too).
    explicit TProjectFileWriter(std::filesystem::path Path, unsigned Mode = 0666);
    ~TProjectFileWriter();
    TProjectFileWriter(const TProjectFileWriter&) = delete;
    TProjectFileWriter& operator=(const TProjectFileWriter&) = delete;

    // Starts a whole new file, written under a temporary name beside Path.
    void BeginNew();
    // Starts a commit appended to the file the last Commit finished (BeginNew when there is none).
    void BeginAppend();
    bool Appending() const { return FAppending; }
    TBlobRef AddBlob(std::span<const std::uint8_t> Bytes, TBlobKind Kind);
    // Writes the index and makes it the file's commit; a new file replaces Path.
    void Commit(std::span<const std::uint8_t> Index);
    // Gives the started commit up: the file stays at its last commit.
    void Abandon();

    // Bytes of the file after the last commit.
    std::uint64_t FileBytes() const { return FCommittedEnd; }
    const std::filesystem::path& Path() const { return FPath; }
    // Whether the data reaches the disk before each commit (off for files the user saves, whose
    // safety is the rename).
    bool Sync = true;

private:
    void WriteAt(std::uint64_t Offset, std::span<const std::uint8_t> Bytes);
    void Flush();
    [[noreturn]] void Fail(const char* What, int Error);

    std::filesystem::path FPath;
    std::filesystem::path FTemp;
    unsigned FMode;
    int FFd = -1;
    bool FAppending = false;
    std::uint64_t FEnd = 0;           // where the next blob goes
    std::uint64_t FCommittedEnd = 0;  // the file's length at its last commit
    std::uint64_t FGeneration = 0;    // of the last commit
    int FNextSlot = 0;                // the slot that does not hold the last commit
    bool FHasFile = false;            // Path holds a file this writer committed
};

}  // namespace loomstep

#pragma once
// The frame store's temporary file: compact pictures that the memory budget has no room for.
// Private (0600, a unique name in the chosen folder) and unlinked as soon as it is open, so it
// goes with the process however the process ends; a file left by a crash in the moment between
// creating and unlinking it is removed by RemoveLeftovers at the next start.

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>

namespace loomstep {

class TSpillFile {
public:
    // Creates the file in Folder; throws EDocumentError saying why it cannot.
    explicit TSpillFile(const std::filesystem::path& Folder);
    ~TSpillFile();
    TSpillFile(const TSpillFile&) = delete;
    TSpillFile& operator=(const TSpillFile&) = delete;

    // Writes Bytes where there is room and returns where; on failure (a full disk) throws
    // EDocumentError and the file holds what it held.
    std::uint64_t Write(std::span<const std::uint8_t> Bytes);
    // Reads Out.size() bytes written at Offset; throws EDocumentError when it cannot.
    void Read(std::uint64_t Offset, std::span<std::uint8_t> Out) const;
    // The Size bytes at Offset are not needed any more: their disk space goes back.
    void Free(std::uint64_t Offset, std::uint64_t Size);
    // Bytes written and not freed.
    std::uint64_t Used() const { return FUsed; }

    // Removes files of this kind in Folder that this user's processes left when they crashed
    // (their process is gone); named NamePrefix, the process id, '-' and six characters.
    static void RemoveLeftovers(const std::filesystem::path& Folder);
    static constexpr const char* NamePrefix = "loomstep-frames-";

private:
    int FFile = -1;
    std::uint64_t FEnd = 0;   // bytes of the file in use or free below this
    std::uint64_t FUsed = 0;
    std::map<std::uint64_t, std::uint64_t> FFree;  // offset -> size, neighbours merged
};

}  // namespace loomstep

#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace loomstep {

// A file that cannot be opened, read or written; the text says what failed and why.
class EFileError : public std::runtime_error {
public:
    EFileError(std::filesystem::path File, const std::string& Message)
        : std::runtime_error(Message), FFile(std::move(File))
    {
    }
    const std::filesystem::path& File() const { return FFile; }

private:
    std::filesystem::path FFile;
};

[[nodiscard]] std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& Path);

// A whole file's bytes, read at once and held until this goes. A large regular file is read into
// memory of its own with huge pages, which the system supplies with a few page faults instead
// of one for every 4 KiB; other files as ReadFileBytes reads them, with its errors.
class TFileBytes {
public:
    explicit TFileBytes(const std::filesystem::path& Path);
    ~TFileBytes();
    TFileBytes(const TFileBytes&) = delete;
    TFileBytes& operator=(const TFileBytes&) = delete;

    std::span<const std::uint8_t> Bytes() const { return FBytes; }
    // The bytes before End (inside Bytes) are not needed any more: whole huge pages of them go
    // back to the system and read as 0 from then on. A file read the plain way keeps its bytes.
    void Release(const std::uint8_t* End);

private:
    std::vector<std::uint8_t> FSmall;
    void* FMap = nullptr;
    std::size_t FMapBytes = 0;
    std::size_t FReleased = 0;  // bytes from the start of FBytes given back
    std::span<const std::uint8_t> FBytes;
};

// Writes Bytes to a new temporary file in Path's folder and renames it over Path. On any failure
// Path is left as it was and the temporary file is removed.
void WriteFileAtomic(const std::filesystem::path& Path, std::span<const std::uint8_t> Bytes);
// Puts a written temporary file in Path's place, keeping an existing file's permissions; on failure
// the temporary file is removed and EFileError raised.
void MoveIntoPlace(const std::filesystem::path& Temp, const std::filesystem::path& Path);

// A file written piece by piece under a temporary name in Path's folder; Commit renames it over
// Path. Until then Path is untouched, and a writer that fails or is destroyed uncommitted
// removes its temporary file. Errors are EFileError naming Path.
class TAtomicFileWriter {
public:
    explicit TAtomicFileWriter(std::filesystem::path Path);
    ~TAtomicFileWriter();
    TAtomicFileWriter(const TAtomicFileWriter&) = delete;
    TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

    void Write(std::span<const std::uint8_t> Bytes);
    void Commit();

private:
    [[noreturn]] void Abandon(const char* What, int Error);

    std::filesystem::path FPath;
    std::filesystem::path FTemp;
    std::FILE* FFile = nullptr;
};

}  // namespace loomstep

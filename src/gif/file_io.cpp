/*
 * Reads whole files and writes files so that the target changes all at once or not at all.
 * ReadFileBytes reads through stdio into a vector. TFileBytes takes that route for small or
 * unusual files, and reads a large regular file into anonymous memory aligned to 2 MiB huge pages,
 * whose front part Release can give back while the bytes are consumed. A TAtomicFileWriter is used
 * as construct, then Write any number of times, then Commit. The constructor creates a uniquely
 * named temporary file beside the target, Commit flushes, closes and hands it to MoveIntoPlace,
 * and the destructor removes the temporary file if Commit was never reached. Every error is raised
 * through Fail as EFileError with the system's message.
 */
#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace loomstep {

namespace {

[[noreturn]] void Fail(const char* What, const std::filesystem::path& Path, int Error)
{
    // For example "Cannot open file: No such file or directory".
    throw EFileError(Path, std::string(What) + ": " + std::strerror(Error));
}

struct TFileCloser {
    void operator()(std::FILE* F) const { std::fclose(F); }
};
using TFile = std::unique_ptr<std::FILE, TFileCloser>;

}  // namespace

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& Path)
{
    std::error_code Ec;
    // A directory can be opened for reading, with reads then failing, so it is reported as EISDIR
    // before fopen.
    if (std::filesystem::is_directory(Path, Ec))
        Fail("Cannot open file", Path, EISDIR);
    // Cleared so that a failure that sets no errno is reported as EIO rather than as some older
    // error.
    errno = 0;
    TFile F(std::fopen(Path.c_str(), "rb"));
    if (!F)
        Fail("Cannot open file", Path, errno ? errno : EIO);
    std::vector<std::uint8_t> Bytes;
    // Room for the whole file at once where its size is known: growing step by step would copy
    // the bytes again and again and fault in every copy.
    std::error_code SizeError;
    if (const auto Size = std::filesystem::file_size(Path, SizeError); !SizeError && Size < Bytes.max_size())
        Bytes.reserve(std::size_t(Size) + 1);
    std::uint8_t Chunk[1 << 16];
    for (;;) {
        const std::size_t N = std::fread(Chunk, 1, sizeof Chunk, F.get());
        Bytes.insert(Bytes.end(), Chunk, Chunk + N);
        // A short read means end of file or an error, and ferror tells them apart. A file of
        // exactly 128 KiB reads two full chunks, then a read of 0 bytes ends the loop.
        if (N < sizeof Chunk) {
            if (std::ferror(F.get()))
                Fail("Cannot read file", Path, errno ? errno : EIO);
            break;
        }
    }
    return Bytes;
}

TFileBytes::TFileBytes(const std::filesystem::path& Path)
{
    constexpr std::size_t Large = std::size_t(8) << 20;
    constexpr std::size_t HugePage = std::size_t(2) << 20;
    struct stat Info {};
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    // The plain read is used when the file cannot be opened or examined, is not a regular file, is
    // under 8 MiB, or is over half the address range. ReadFileBytes then raises its own error
    // where there is one.
    if (Fd < 0 || ::fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode) || std::size_t(Info.st_size) < Large ||
        std::size_t(Info.st_size) > SIZE_MAX / 2) {
        if (Fd >= 0)
            ::close(Fd);
        FSmall = ReadFileBytes(Path);
        FBytes = FSmall;
        return;
    }
    const std::size_t Size = std::size_t(Info.st_size);
    // One huge page more, so that the bytes can start on a huge-page boundary.
    FMapBytes = (Size + HugePage - 1) / HugePage * HugePage + HugePage;
    // Private anonymous memory, not a mapping of the file, so the bytes are copied in by read and
    // later changes to the file do not show through.
    FMap = ::mmap(nullptr, FMapBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (FMap == MAP_FAILED) {
        FMap = nullptr;
        ::close(Fd);
        FSmall = ReadFileBytes(Path);
        FBytes = FSmall;
        return;
    }
    auto* Start = static_cast<std::uint8_t*>(FMap);
    // Moves Start forward to the next 2 MiB boundary; the outer % makes the step 0 when the
    // mapping is already aligned. The spare huge page leaves room for this step.
    Start += (HugePage - reinterpret_cast<std::uintptr_t>(Start) % HugePage) % HugePage;
#ifdef MADV_HUGEPAGE
    (void)::madvise(Start, (Size + HugePage - 1) / HugePage * HugePage, MADV_HUGEPAGE);  // advice only
#endif
    std::size_t Got = 0;
    while (Got < Size) {
        // read may return fewer bytes than asked, so the loop goes on until Size bytes are in or
        // the file ends; an interrupted read is retried.
        const ssize_t N = ::read(Fd, Start + Got, Size - Got);
        if (N < 0 && errno == EINTR)
            continue;
        if (N < 0) {
            const int Error = errno;
            ::close(Fd);
            ::munmap(FMap, FMapBytes);
            FMap = nullptr;
            Fail("Cannot read file", Path, Error ? Error : EIO);
        }
        if (N == 0)
            break;  // the file shrank while being read: what was there
        Got += std::size_t(N);
    }
    std::uint8_t Probe;
    // One more byte after exactly Size bytes means the file grew after fstat.
    const bool Grew = Got == Size && ::read(Fd, &Probe, 1) > 0;
    ::close(Fd);
    if (Grew) {  // the file grows while being read: read it the plain way, to its end
        ::munmap(FMap, FMapBytes);
        FMap = nullptr;
        FSmall = ReadFileBytes(Path);
        FBytes = FSmall;
        return;
    }
    // FBytes points into the mapping and FSmall stays empty; a short file gives Got < Size here.
    FBytes = {Start, Got};
}

TFileBytes::~TFileBytes()
{
    if (FMap)
        ::munmap(FMap, FMapBytes);
}

void TFileBytes::Release(const std::uint8_t* End)
{
    constexpr std::size_t HugePage = std::size_t(2) << 20;
    // Nothing to do for a file read the plain way, or for an End outside the bytes.
    if (!FMap || End < FBytes.data() || End > FBytes.data() + FBytes.size())
        return;
    // FBytes starts on a huge-page boundary; only whole pages go, so none is split.
    const std::size_t Upto = std::size_t(End - FBytes.data()) / HugePage * HugePage;
    if (Upto <= FReleased)
        return;
    (void)::madvise(const_cast<std::uint8_t*>(FBytes.data()) + FReleased, Upto - FReleased, MADV_DONTNEED);
    FReleased = Upto;
}

void WriteFileAtomic(const std::filesystem::path& Path, std::span<const std::uint8_t> Bytes)
{
    TAtomicFileWriter Writer(Path);
    Writer.Write(Bytes);
    Writer.Commit();
}

TAtomicFileWriter::TAtomicFileWriter(std::filesystem::path Path) : FPath(std::move(Path))
{
    // The temporary file goes in the target's own folder, so the final rename stays within one
    // file system.
    const std::filesystem::path Folder = FPath.has_parent_path() ? FPath.parent_path() : ".";
    std::random_device Random;
    for (int Attempt = 0; Attempt < 16 && !FFile; ++Attempt) {
        FTemp = Folder / ("." + FPath.filename().string() + "." + std::to_string(Random()) + ".tmp");
        errno = 0;
        // On EEXIST another random name is tried, up to 16 in all; any other error ends the
        // attempts at once.
        FFile = std::fopen(FTemp.c_str(), "wbx");  // fails when the name exists
        if (!FFile && errno != EEXIST)
            break;
    }
    if (!FFile)
        Fail("Cannot create file", FPath, errno ? errno : EIO);
}

TAtomicFileWriter::~TAtomicFileWriter()
{
    // FFile is still set only when neither Commit nor Abandon ran, so this is the uncommitted
    // case.
    if (FFile) {
        std::fclose(FFile);
        std::error_code Ignored;
        std::filesystem::remove(FTemp, Ignored);
    }
}

void TAtomicFileWriter::Abandon(const char* What, int Error)
{
    if (FFile)
        std::fclose(FFile);
    // Cleared before Fail throws, so the destructor does not close the file a second time.
    FFile = nullptr;
    std::error_code Ignored;
    std::filesystem::remove(FTemp, Ignored);
    Fail(What, FPath, Error);
}

void TAtomicFileWriter::Write(std::span<const std::uint8_t> Bytes)
{
    // Commit and Abandon clear FFile, so a later Write or Commit fails with EBADF.
    if (!FFile)
        Fail("Cannot write file", FPath, EBADF);
    errno = 0;
    if (!Bytes.empty() && std::fwrite(Bytes.data(), 1, Bytes.size(), FFile) != Bytes.size())
        Abandon("Cannot write file", errno ? errno : EIO);
}

void TAtomicFileWriter::Commit()
{
    if (!FFile)
        Fail("Cannot write file", FPath, EBADF);
    errno = 0;
    // Flushing first brings errors in buffered writes to light while the file can still be
    // abandoned.
    if (std::fflush(FFile) != 0)
        Abandon("Cannot write file", errno ? errno : EIO);
    std::FILE* F = FFile;
    // Cleared before fclose, so the destructor cannot close the same FILE again even when fclose
    // fails.
    FFile = nullptr;
    if (std::fclose(F) != 0) {
        const int Error = errno ? errno : EIO;
        std::error_code Ignored;
        std::filesystem::remove(FTemp, Ignored);
        Fail("Cannot write file", FPath, Error);
    }
    MoveIntoPlace(FTemp, FPath);
}

void MoveIntoPlace(const std::filesystem::path& Temp, const std::filesystem::path& Path)
{
    // An existing file keeps its permissions.
    std::error_code Ec;
    const auto Status = std::filesystem::status(Path, Ec);
    // Rights are copied only onto an existing target; a new file keeps the mode fopen gave the
    // temporary file.
    if (!Ec && std::filesystem::exists(Status))
        std::filesystem::permissions(Temp, Status.permissions(), Ec);
    // rename replaces an existing Path in one step, so readers see either the old file or the new
    // one.
    std::filesystem::rename(Temp, Path, Ec);
    if (Ec) {
        std::error_code Ignored;
        std::filesystem::remove(Temp, Ignored);
        Fail("Cannot write file", Path, Ec.value());
    }
}

}  // namespace loomstep

#include "spill_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "document_error.h"

namespace loomstep {

namespace {

[[noreturn]] void Fail(const std::string& What, int Error)
{
    throw EDocumentError(What + ": " + std::strerror(Error));
}

}  // namespace

TSpillFile::TSpillFile(const std::filesystem::path& Folder)
{
    // The process's id in the name tells a later start whether the file's owner is gone.
    std::string Name = (Folder / (std::string(NamePrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    // mkostemp makes the name unique and the file 0600; it is unlinked at once, so that
    // nothing is left behind whatever happens to the process.
    FFile = ::mkostemp(Name.data(), O_CLOEXEC);
    if (FFile < 0)
        Fail("Cannot create a temporary file in " + Folder.string(), errno);
    if (::unlink(Name.c_str()) != 0 && errno != ENOENT) {  // ENOENT: another start removed it as a leftover
        const int Error = errno;
        ::close(FFile);
        ::unlink(Name.c_str());
        Fail("Cannot unlink the temporary file " + Name, Error);
    }
}

TSpillFile::~TSpillFile()
{
    if (FFile >= 0)
        ::close(FFile);
}

std::uint64_t TSpillFile::Write(std::span<const std::uint8_t> Bytes)
{
    const std::uint64_t Size = Bytes.size();
    // The first free piece that is large enough, else the end.
    std::uint64_t At = FEnd;
    auto Piece = FFree.begin();
    for (; Piece != FFree.end(); ++Piece)
        if (Piece->second >= Size) {
            At = Piece->first;
            break;
        }
    for (std::uint64_t Done = 0; Done < Size;) {
        const ssize_t N = ::pwrite(FFile, Bytes.data() + Done, Size - Done, off_t(At + Done));
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            Fail("Cannot write the temporary file of the frames", N < 0 ? errno : ENOSPC);
        Done += std::uint64_t(N);
    }
    if (Piece != FFree.end()) {
        const std::uint64_t Left = Piece->second - Size;
        FFree.erase(Piece);
        if (Left > 0)
            FFree.emplace(At + Size, Left);
    } else {
        FEnd += Size;
    }
    FUsed += Size;
    return At;
}

void TSpillFile::Read(std::uint64_t Offset, std::span<std::uint8_t> Out) const
{
    for (std::size_t Done = 0; Done < Out.size();) {
        const ssize_t N = ::pread(FFile, Out.data() + Done, Out.size() - Done, off_t(Offset + Done));
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            Fail("Cannot read the temporary file of the frames", N < 0 ? errno : EIO);
        Done += std::size_t(N);
    }
}

void TSpillFile::Free(std::uint64_t Offset, std::uint64_t Size)
{
    if (Size == 0)
        return;
    FUsed -= Size;
    // Merged with free neighbours; a free piece at the end shortens the file instead.
    auto Next = FFree.lower_bound(Offset);
    if (Next != FFree.end() && Offset + Size == Next->first) {
        Size += Next->second;
        Next = FFree.erase(Next);
    }
    if (Next != FFree.begin()) {
        auto Before = std::prev(Next);
        if (Before->first + Before->second == Offset) {
            Offset = Before->first;
            Size += Before->second;
            FFree.erase(Before);
        }
    }
    if (Offset + Size == FEnd) {
        FEnd = Offset;
        (void)::ftruncate(FFile, off_t(FEnd));  // advice on disk space only
        return;
    }
    FFree.emplace(Offset, Size);
#ifdef FALLOC_FL_PUNCH_HOLE
    (void)::fallocate(FFile, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(Offset), off_t(Size));
#endif
}

void TSpillFile::RemoveLeftovers(const std::filesystem::path& Folder)
{
    std::error_code Ec;
    const std::size_t Prefix = std::strlen(NamePrefix);
    for (std::filesystem::directory_iterator It(Folder, Ec), End; !Ec && It != End; It.increment(Ec)) {
        const std::string Name = It->path().filename().string();
        // NamePrefix, the creator's process id, '-', six characters.
        const std::size_t Dash = Name.find('-', Prefix);
        if (!Name.starts_with(NamePrefix) || Dash == std::string::npos || Dash == Prefix || Name.size() != Dash + 7)
            continue;
        long Pid = 0;
        for (std::size_t I = Prefix; I < Dash && Pid >= 0; ++I)
            Pid = (Name[I] >= '0' && Name[I] <= '9' && Pid < 100000000) ? Pid * 10 + (Name[I] - '0') : -1;
        // A process that is still running owns its file (it unlinks it itself in a moment).
        if (Pid <= 0 || ::kill(pid_t(Pid), 0) == 0 || errno != ESRCH)
            continue;
        // Only files of this user: a shared folder holds other people's files too.
        struct stat S {};
        std::error_code Ignored;
        if (::lstat(It->path().c_str(), &S) == 0 && S_ISREG(S.st_mode) && S.st_uid == ::getuid())
            std::filesystem::remove(It->path(), Ignored);
    }
}

}  // namespace loomstep

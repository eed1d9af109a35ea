#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <utility>

namespace loomstep {

namespace {

[[noreturn]] void Fail(const char* What, const std::filesystem::path& Path, int Error)
{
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
    if (std::filesystem::is_directory(Path, Ec))
        Fail("Cannot open file", Path, EISDIR);
    errno = 0;
    TFile F(std::fopen(Path.c_str(), "rb"));
    if (!F)
        Fail("Cannot open file", Path, errno ? errno : EIO);
    std::vector<std::uint8_t> Bytes;
    std::uint8_t Chunk[1 << 16];
    for (;;) {
        const std::size_t N = std::fread(Chunk, 1, sizeof Chunk, F.get());
        Bytes.insert(Bytes.end(), Chunk, Chunk + N);
        if (N < sizeof Chunk) {
            if (std::ferror(F.get()))
                Fail("Cannot read file", Path, errno ? errno : EIO);
            break;
        }
    }
    return Bytes;
}

void WriteFileAtomic(const std::filesystem::path& Path, std::span<const std::uint8_t> Bytes)
{
    TAtomicFileWriter Writer(Path);
    Writer.Write(Bytes);
    Writer.Commit();
}

TAtomicFileWriter::TAtomicFileWriter(std::filesystem::path Path) : FPath(std::move(Path))
{
    const std::filesystem::path Folder = FPath.has_parent_path() ? FPath.parent_path() : ".";
    std::random_device Random;
    for (int Attempt = 0; Attempt < 16 && !FFile; ++Attempt) {
        FTemp = Folder / ("." + FPath.filename().string() + "." + std::to_string(Random()) + ".tmp");
        errno = 0;
        FFile = std::fopen(FTemp.c_str(), "wbx");  // fails when the name exists
        if (!FFile && errno != EEXIST)
            break;
    }
    if (!FFile)
        Fail("Cannot create file", FPath, errno ? errno : EIO);
}

TAtomicFileWriter::~TAtomicFileWriter()
{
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
    FFile = nullptr;
    std::error_code Ignored;
    std::filesystem::remove(FTemp, Ignored);
    Fail(What, FPath, Error);
}

void TAtomicFileWriter::Write(std::span<const std::uint8_t> Bytes)
{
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
    if (std::fflush(FFile) != 0)
        Abandon("Cannot write file", errno ? errno : EIO);
    std::FILE* F = FFile;
    FFile = nullptr;
    if (std::fclose(F) != 0) {
        const int Error = errno ? errno : EIO;
        std::error_code Ignored;
        std::filesystem::remove(FTemp, Ignored);
        Fail("Cannot write file", FPath, Error);
    }
    // An existing file keeps its permissions.
    std::error_code Ec;
    const auto Status = std::filesystem::status(FPath, Ec);
    if (!Ec && std::filesystem::exists(Status))
        std::filesystem::permissions(FTemp, Status.permissions(), Ec);
    std::filesystem::rename(FTemp, FPath, Ec);
    if (Ec) {
        std::error_code Ignored;
        std::filesystem::remove(FTemp, Ignored);
        Fail("Cannot write file", FPath, Ec.value());
    }
}

}  // namespace loomstep

#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <system_error>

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
    const std::filesystem::path Folder = Path.has_parent_path() ? Path.parent_path() : ".";
    std::random_device Random;
    std::filesystem::path Temp;
    TFile F;
    for (int Attempt = 0; Attempt < 16 && !F; ++Attempt) {
        Temp = Folder / ("." + Path.filename().string() + "." + std::to_string(Random()) + ".tmp");
        errno = 0;
        F.reset(std::fopen(Temp.c_str(), "wbx"));  // fails when the name exists
        if (!F && errno != EEXIST)
            break;
    }
    if (!F)
        Fail("Cannot create file", Path, errno ? errno : EIO);

    auto Abandon = [&](const char* What, int Error) {
        F.reset();
        std::error_code Ignored;
        std::filesystem::remove(Temp, Ignored);
        Fail(What, Path, Error);
    };
    errno = 0;
    if (!Bytes.empty() && std::fwrite(Bytes.data(), 1, Bytes.size(), F.get()) != Bytes.size())
        Abandon("Cannot write file", errno ? errno : EIO);
    if (std::fflush(F.get()) != 0)
        Abandon("Cannot write file", errno ? errno : EIO);
    if (std::fclose(F.release()) != 0)
        Abandon("Cannot write file", errno ? errno : EIO);

    // An existing file keeps its permissions.
    std::error_code Ec;
    const auto Status = std::filesystem::status(Path, Ec);
    if (!Ec && std::filesystem::exists(Status))
        std::filesystem::permissions(Temp, Status.permissions(), Ec);
    std::filesystem::rename(Temp, Path, Ec);
    if (Ec)
        Abandon("Cannot write file", Ec.value());
}

}  // namespace loomstep

#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace loomstep::test {

// A fresh folder in the system's temporary folder, removed with everything in it at the end.
class TTempDir {
public:
    explicit TTempDir(const std::string& Prefix = "loomstep-test")
        : FPath(std::filesystem::temp_directory_path() / (Prefix + "-" + std::to_string(std::random_device()())))
    {
        std::filesystem::create_directories(FPath);
    }
    ~TTempDir()
    {
        std::error_code Ignored;
        std::filesystem::remove_all(FPath, Ignored);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    std::filesystem::path operator/(const std::string& Name) const { return FPath / Name; }

private:
    std::filesystem::path FPath;
};

}  // namespace loomstep::test

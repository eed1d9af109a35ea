/*
 * Finds the shipped data folder by trying each candidate near the running executable in turn and
 * taking the first that exists.
 */
#include "data_folder.h"

#include <system_error>

namespace loomstep {

std::filesystem::path ProgramDataFolder()
{
    std::error_code Ec;
    const std::filesystem::path Exe = std::filesystem::read_symlink("/proc/self/exe", Ec);
    const std::filesystem::path Dir = Exe.parent_path();
    const std::filesystem::path Candidates[] = {
        Dir / "data",
        Dir / ".." / "share" / "loomstep" / "data",
#ifdef LOOMSTEP_BUILD_DATA_DIR
        LOOMSTEP_BUILD_DATA_DIR,
#endif
    };
    for (const auto& Folder : Candidates)
        if (std::filesystem::is_directory(Folder, Ec))
            return Folder.lexically_normal();
    // When none exists, the first candidate is returned anyway.
    return Candidates[0];
}

}  // namespace loomstep

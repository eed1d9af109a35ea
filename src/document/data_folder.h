#pragma once

#include <filesystem>

namespace loomstep {

// The folder of the data shipped with the program (clipart, language files), found relative to
// the executable: "data" beside it, the installed share folder, or the build tree's data folder.
std::filesystem::path ProgramDataFolder();

}  // namespace loomstep

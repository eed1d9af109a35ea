#pragma once
// Category files of button templates (".cbn"): versions 1 to 4, read as outside input. A file
// whose counts, lengths or picture sizes do not fit its bytes or the limits reads as empty with
// a message, never as a huge allocation.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmap32.h"
#include "menu_editor.h"

namespace loomstep {

// Pictures larger than this on either side are refused.
inline constexpr int MaxTemplateSide = 4096;

struct TButtonTemplate {
    std::array<TBitmap32, 3> States;  // normal, hover, pressed
    int Ex1 = 0, Ex2 = 0, Ey1 = 0, Ey2 = 0;  // left, right, top, bottom: the normal state's
    std::array<TButtonPoint, 3> CaptionOffsets{};
};

struct TButtonCategory {
    int Version = 0;  // 1 to 4; 0 when nothing was read
    std::vector<TButtonTemplate> Templates;
    std::string Error;  // empty when the file read cleanly
    // The size the gallery shows templates at.
    int FixedWidth() const { return 130; }
    int FixedHeight() const { return Version == 1 ? 30 : 38; }
};

TButtonCategory ReadButtonCategory(const std::vector<std::uint8_t>& Bytes);
TButtonCategory ReadButtonCategoryFile(const std::filesystem::path& File);

// The category files of a folder, sorted by name (the displayed name is the stem).
std::vector<std::filesystem::path> ButtonCategoryFiles(const std::filesystem::path& Folder);

// Clears Set and fills it with the category's templates as the gallery shows them: fixed size,
// caption " ", the first template selected, state images regenerated and laid out.
void LoadButtonCategory(TMenuEditor& Set, const TButtonCategory& Category);

}  // namespace loomstep

#pragma once

#include <filesystem>

#include "bitmap32.h"

class QWidget;

namespace loomstep {

// The picture loader of the window's commands: like the document's loader, but an icon file goes
// through the icon picker, which is shown when Interactive (its Cancel gives false and leaves
// Target alone) and otherwise only gives its default image. An icon the picker cannot read is
// taken as the plain loader reads it. Raises the document loader's errors for unreadable files.
bool LoadPictureToBitmap32(const std::filesystem::path& FileName, TBitmap32& Target, bool Interactive,
                           QWidget* Parent = nullptr);

// Whether the file name has the extension of an icon or cursor file.
bool IsIconFileName(const std::filesystem::path& FileName);

}  // namespace loomstep

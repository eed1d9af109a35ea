#pragma once

#include <filesystem>

#include "bitmap32.h"

namespace loomstep {

// Reads a picture file into Target without asking anything: GIF through the codec (its first
// frame), icons (ICO, CUR) their default image, other pictures through Qt's readers; BMP files
// become opaque, other pictures keep their alpha. An empty picture leaves Target unchanged.
// Raises EDocumentError or EFileError when the file cannot be read.
bool LoadPictureToBitmap32(const std::filesystem::path& FileName, TBitmap32& Target);

}  // namespace loomstep

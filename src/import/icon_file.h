#pragma once

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace loomstep {

// One entry of an icon or cursor file's directory.
struct TIconDirEntry {
    int Width = 0, Height = 0;  // from the directory: 0 means 256
    int BitCount = 0;           // colour depth from the image data, else from the directory
    std::uint32_t Size = 0, Offset = 0;
    std::size_t EntryAt = 0;    // where the 16-byte entry lies in the file
};

// The directory of ICO or CUR bytes. The file is outside input: an entry whose data does not lie
// within the bytes gives no entry; a header that is not an icon's gives none at all.
std::vector<TIconDirEntry> ReadIconDirectory(std::span<const std::uint8_t> Bytes);

// One readable image of an icon file, in file order.
struct TIconImage {
    QImage Image;  // ARGB32
    int Depth = 0;
    int Width() const { return Image.width(); }
    int Height() const { return Image.height(); }
};
// Every image of the icon file that can be read; empty when none can.
std::vector<TIconImage> LoadIconImages(const std::filesystem::path& FileName);
std::vector<TIconImage> LoadIconImages(std::span<const std::uint8_t> Bytes);

// The display order: colour depth deepest first, then height smallest first.
std::vector<int> IconOrder(const std::vector<TIconImage>& Images);
// The row chosen at first: from row Current, down the rows the smallest 32-bit image wins.
int DefaultIconRow(const std::vector<TIconImage>& Images, const std::vector<int>& Order, int Current = 0);
// The row that best fits Size: the first row, replaced by any later one whose sides fit Size and are
// both larger than the choice so far.
int BestSizeFitRow(const std::vector<TIconImage>& Images, const std::vector<int>& Order, int Size);

}  // namespace loomstep

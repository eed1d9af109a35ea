// libFuzzer target: icon and cursor files come from anywhere. The directory reader keeps only
// entries whose data lies inside the bytes; every image that reads has a size and an ARGB picture,
// and the list orders and picks stay within the images read.

#include <cstddef>
#include <cstdint>
#include <span>

#include "icon_file.h"

using namespace loomstep;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::span<const std::uint8_t> Bytes(Data, Size);
    for (const TIconDirEntry& E : ReadIconDirectory(Bytes))
        if (std::uint64_t(E.Offset) + E.Size > Size || E.EntryAt + 16 > Size) __builtin_trap();
    const std::vector<TIconImage> Images = LoadIconImages(Bytes);
    for (const TIconImage& I : Images)
        if (I.Image.isNull() || I.Width() <= 0 || I.Height() <= 0) __builtin_trap();
    const std::vector<int> Order = IconOrder(Images);
    if (Order.size() != Images.size()) __builtin_trap();
    if (!Images.empty()) {
        const int Row = DefaultIconRow(Images, Order);
        const int Fit = BestSizeFitRow(Images, Order, 32);
        if (Row < 0 || Row >= int(Order.size()) || Fit < 0 || Fit >= int(Order.size())) __builtin_trap();
    }
    return 0;
}

// libFuzzer target: animated AVIF files come from anywhere. A file either fails with the
// reader's message or gives frames that are all of one size with delays that are not negative;
// nothing larger than the memory allowed is allocated.

#include <cstddef>
#include <cstdint>
#include <span>

#include "animation_file.h"
#include "editable_image.h"

using namespace loomstep;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    TAnimationData A;
    try {
        A = ReadAvifAnimation(std::span<const std::uint8_t>(Data, Size), std::size_t(256) << 20);
    } catch (const EDocumentError&) {
        return 0;
    }
    if (A.Frames.empty()) __builtin_trap();
    for (const TAnimationFrame& F : A.Frames)
        if (F.Picture.Empty() || F.Picture.Width() != A.Frames[0].Picture.Width() ||
            F.Picture.Height() != A.Frames[0].Picture.Height() || F.Delay < 0)
            __builtin_trap();
    return 0;
}

#pragma once

// What the fuzz targets of the animation readers check: a file either fails with the reader's
// message or gives frames that are all of one size with delays that are not negative; nothing
// larger than the memory allowed is allocated.

#include <cstddef>
#include <cstdint>
#include <span>

#include "animation_file.h"
#include "editable_image.h"

namespace loomstep {

template <class TReader>
int FuzzAnimationReader(TReader Read, const std::uint8_t* Data, std::size_t Size)
{
    TAnimationData A;
    try {
        A = Read(std::span<const std::uint8_t>(Data, Size), std::size_t(256) << 20, TFrameProgress{});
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

}  // namespace loomstep

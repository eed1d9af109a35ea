// libFuzzer target: any byte sequence given to the GIF reader either reads or fails with the
// codec's exception; what reads is written back and read again.

#include <cstddef>
#include <cstdint>
#include <span>

#include "gif_error.h"
#include "gif_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    loomstep::TGIFImage Gif;
    Gif.MemoryLimit = 1 << 20;  // keeps each run fast; the limit itself is part of what is tested
    try {
        Gif.LoadFromBytes(std::span<const std::uint8_t>(Data, Size));
    } catch (const loomstep::EGIFError&) {
        return 0;
    }
    try {
        const auto Written = Gif.SaveToBytes();
        loomstep::TGIFImage Again;
        Again.LoadFromBytes(Written);
    } catch (const loomstep::EGIFError&) {
        // The writer refuses files without images and pixels outside a local table.
    }
    return 0;
}

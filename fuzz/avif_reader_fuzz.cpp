// libFuzzer target: animated AVIF files come from anywhere (see animation_reader_fuzz.h).

#include "animation_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    return loomstep::FuzzAnimationReader(loomstep::ReadAvifAnimation, Data, Size);
}

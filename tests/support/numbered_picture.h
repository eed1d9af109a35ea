#pragma once

#include <cstdint>

#include "bitmap32.h"
#include "color32.h"

namespace loomstep::test {

// A picture whose every pixel tells where it was: red = x, green = y, blue = Tag; opaque.
inline TBitmap32 Numbered(int W, int H, int Tag = 0)
{
    TBitmap32 B(W, H);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            B.SetPixel(X, Y, Color32(std::uint8_t(X), std::uint8_t(Y), std::uint8_t(Tag)));
    return B;
}

}  // namespace loomstep::test

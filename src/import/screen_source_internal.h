#pragma once

// What the capture backends share.

#include <cstdint>

namespace loomstep {

// The longest side a recorded area may have (pixels).
inline constexpr int MaxCaptureSide = 16384;

// Draws a W x H pointer picture of premultiplied ARGB pixels with its top-left at (X, Y) over
// the picture Into of IntoW x IntoH, clipped.
void DrawPremultipliedPointer(std::uint32_t* Into, int IntoW, int IntoH, const std::uint32_t* Pointer, int W, int H, int X, int Y);

}  // namespace loomstep

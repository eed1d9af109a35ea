#pragma once

#include "bitmap32.h"

namespace loomstep {

// A * B / C rounded to the nearest integer, halves away from zero, in 64 bits; -1 when C is 0.
int MulDiv(int A, int B, int C);

// The gradient styles the gradient swatches choose, swatch 1 to 8 in order.
inline constexpr int GradientSwatchStyles[8] = {1, 0, 2, 3, 4, 5, 10, 12};

// Paints a two-colour gradient of Style (0, 1, 2, 3, 4, 5, 10 or 12) into a Rect.Right x
// Rect.Bottom area at Canvas's origin (clipped to Canvas): bands of colours from Color1 to Color2,
// drawn opaque and without anti-aliasing.
//   0 vertical strips left to right      1 horizontal strips top to bottom
//   2 concentric ellipses                3 concentric rectangles
//   4 rows from top and bottom edges     5 columns from left and right edges
//   10 four triangles from the centre    12 nested quadrilaterals
// Any other style leaves the area in Color1.
void DrawGradient(TBitmap32& Canvas, int Style, TColor32 Color1, const TRect& Rect, TColor32 Color2);

}  // namespace loomstep

#pragma once

#include <cstdint>
#include <filesystem>

#include "bitmap32.h"

namespace loomstep {

// What covers a wizard's background: a plain colour, a two-colour gradient or a picture.
enum class TBackgroundKind : std::uint8_t { bkColor, bkGradient, bkPicture };

// How a background picture covers a surface larger or smaller than itself.
enum class TPicturePlacement : std::uint8_t {
    ppTile,     // repeated from (0, 0) in steps of its size, row by row
    ppStretch,  // stretched over the whole surface
    ppCenter,   // once, its centre on the surface's centre
};

// The background page's choices, shared by the wizards that have one.
struct TBackgroundFill {
    TBackgroundKind Kind = TBackgroundKind::bkColor;
    TColor32 Color = clWhite32;                     // "Simple Color"
    TColor32 GradColor1 = clWhite32;                // "Gradient Color"
    TColor32 GradColor2 = Color32(157, 206, 255);
    int GradNum = 1;                                // chosen swatch, 1..8
    TBitmap32 Picture;                              // "Picture or Texture"; empty when none could be read
    TPicturePlacement Placement = TPicturePlacement::ppTile;
};

// The gradient style of swatch GradNum (1..8); numbers outside that range take swatch 1's.
int GradientStyleOfSwatch(int GradNum);

// Covers all of Dst: first the simple colour, then the gradient or the placed picture over it.
// An empty picture is skipped (it could never cover anything, and tiling by 0 would not end).
void DrawBackgroundFill(TBitmap32& Dst, const TBackgroundFill& Fill);

// Draws Picture onto Dst by Placement, blended by the picture's own alpha.
void DrawPlacedPicture(TBitmap32& Dst, const TBitmap32& Picture, TPicturePlacement Placement);

// Reads a background picture; a missing, unreadable or empty file gives an empty bitmap, since a
// picture that cannot be read is simply left out of the background.
TBitmap32 LoadBackgroundPicture(const std::filesystem::path& FileName);

}  // namespace loomstep

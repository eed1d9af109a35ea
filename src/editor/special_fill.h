#pragma once

#include <QString>

#include "bitmap32.h"

namespace loomstep {

// What the "Special Fill" dialog paints: a gradient of two colours, or a picture placed on
// colour 1.
struct TSpecialFill {
    enum TKind : std::uint8_t { fkGradient, fkPicture };
    enum TPlacement : std::uint8_t { fpTile, fpStretch, fpCenter };
    TKind Kind = fkGradient;
    TColor32 Color1 = clWhite32;
    TColor32 Color2 = clBlack32;
    int GradNum = 1;  // the chosen gradient swatch, 1 .. 8
    QString PictureFile;
    TPlacement Placement = fpTile;
};

// Paints Fill over the whole of B: colour 1 first, then the gradient or the picture. A picture
// that is missing, unreadable or empty leaves colour 1.
void PaintSpecialFill(TBitmap32& B, const TSpecialFill& Fill);

}  // namespace loomstep

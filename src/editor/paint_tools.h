#pragma once

// The drawing of the painting tools and fills on a picture, free of any window: the editor's
// tool dispatch calls these, and tests drive them directly.

#include <cstdint>
#include <random>
#include <vector>

#include "bitmap32.h"

namespace loomstep {

enum class TBrushShape : std::uint8_t { bsRound = 0, bsRectangular = 1 };

// Distance between two dabs of a brush or eraser of Size, and of the colour replacer.
double BrushStep(std::int64_t Size);
double ReplacerStep(std::int64_t Size);

struct TDabPoint {
    double X = 0, Y = 0;
};
// Dabs along the way from Last to P, Step apart; empty when P is closer than Step. The last dab
// is where the next stroke segment starts.
std::vector<TDabPoint> DabsAlong(TDabPoint Last, TDabPoint P, double Step);

// The alpha (0 .. 255, before rounding) of the dab offset (Dx, Dy) for a dab of Size >= 2.
double DabAlpha(std::int64_t Dx, std::int64_t Dy, std::int64_t Size, TBrushShape Shape, bool Smooth);

// One brush dab centred on (X, Y): Color's red, green and blue merged at the dab's alpha; size 1
// sets the pixel plainly.
void BrushDab(TBitmap32& B, int X, int Y, std::int64_t Size, TBrushShape Shape, bool Smooth, TColor32 Color);
// One eraser dab: lowers alpha by the dab's alpha; a pixel reaching 0 becomes transparent black.
// Size 1 sets the pixel to Background with alpha 0.
void EraserDab(TBitmap32& B, int X, int Y, std::int64_t Size, TBrushShape Shape, bool Smooth, TColor32 Background);

// Shift on a line: vertical, horizontal or 45 degrees, whichever the pointer is nearest.
void ConstrainLine(int& Dx, int& Dy);
// Shift on a shape: the larger side shrinks to the smaller one.
void ConstrainSquare(int& Dx, int& Dy);

// A line of Width (below 1 counts as 1) from (X0, Y0) to (X1, Y1) merged in Color.
void DrawToolLine(TBitmap32& B, int X0, int Y0, int X1, int Y1, int Width, bool Smooth, TColor32 Color);

// Shape options: the outline in Outline, the inside in Fill unless HasFill.
struct TShapeStyle {
    TColor32 Outline = clBlack32;
    TColor32 Fill = clWhite32;
    bool HasFill = false;
    int Width = 1;  // at least 1
    bool Smooth = true;
};
// The outline and fill colours for ShapeFill (0 empty, 1 the other colour, 2 solid).
TShapeStyle ShapeStyleFor(int ShapeFill, TColor32 Outline, TColor32 Other, int Width, bool Smooth);

void DrawToolRectangle(TBitmap32& B, int X0, int Y0, int X1, int Y1, const TShapeStyle& S);
void DrawToolEllipse(TBitmap32& B, int X0, int Y0, int X1, int Y1, const TShapeStyle& S);
void DrawToolRoundRect(TBitmap32& B, int X0, int Y0, int X1, int Y1, const TShapeStyle& S);

// One spray of the airbrush: each pixel within Size of (X, Y) (the whole square for the
// rectangular shape) is set to Color with probability 1/10.
void AirbrushSpray(TBitmap32& B, int X, int Y, std::int64_t Size, TBrushShape Shape, TColor32 Color,
                   std::mt19937& Random);

// Whether a pixel matches the replacer's "Replace" colour (0 = transparent pixels).
bool ReplacerMatches(TColor32 Pixel, TColor32 Replace);
// One colour-replacer dab.
void ReplacerDab(TBitmap32& B, int X, int Y, std::int64_t Size, TBrushShape Shape, TColor32 Replace, TColor32 With);
// Every pixel equal to Replace becomes With; whether any changed.
bool ReplaceAllColor(TBitmap32& B, TColor32 Replace, TColor32 With);

// round(sqrt(dR^2 + dG^2 + dB^2 + dA^2) / 510 * 100): 0 for equal colours, 100 at most.
int ColorDistance(TColor32 A, TColor32 B);
// Fills the area around (X, Y) whose colours are within Tolerance of the seed's with Color;
// whether the seed was inside the picture.
bool FloodFill(TBitmap32& B, int X, int Y, TColor32 Color, int Tolerance);
// The pixels connected to (X, Y) through side neighbours of exactly its colour, as a mask of
// B's size (1 = in the region); empty when (X, Y) is outside.
std::vector<std::uint8_t> SameColorRegion(const TBitmap32& B, int X, int Y);
// Gradient Fill: the region of the clicked colour, within Area, takes Fill's pixels (Fill's
// origin at Area's corner) made opaque; whether anything was inside the picture to fill.
bool FillRegionFromPicture(TBitmap32& B, int X, int Y, const TRect& Area, const TBitmap32& Fill);

}  // namespace loomstep

#pragma once

#include <array>
#include <functional>
#include <vector>

#include "bitmap32.h"

class QPainter;
class QPainterPath;

namespace loomstep {

struct TFloatPoint {
    double X = 0;
    double Y = 0;
    friend bool operator==(const TFloatPoint&, const TFloatPoint&) = default;
};

struct TFloatRect {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// A 2-D affine map from source to destination coordinates, built up from operations applied in
// order (each acts on the result of the ones before it).
class TAffineTransformation {
public:
    TAffineTransformation() { Clear(); }

    void Clear();
    // Degrees; positive turns counter-clockwise on the screen (y grows downwards).
    void Rotate(double Cx, double Cy, double Alpha);
    void Translate(double Dx, double Dy);
    void Scale(double Sx, double Sy);

    // The part of the source that is drawn (the whole source when not set).
    TFloatRect SrcRect{};
    bool HasSrcRect = false;
    void SetSrcRect(const TFloatRect& R)
    {
        SrcRect = R;
        HasSrcRect = true;
    }

    TFloatPoint Transform(TFloatPoint P) const;
    TFloatPoint ReverseTransform(TFloatPoint P) const;
    // The destination pixels the source rectangle can reach.
    TRect GetTransformedBounds(const TFloatRect& Source) const;

private:
    std::array<std::array<double, 3>, 3> FMatrix{};  // row-major; points are columns (x, y, 1)
};

// Draws Src onto Dst through T: every destination pixel inside the mapped source rectangle takes
// the source sampled at its centre mapped back (the options' resampler: nearest, or bilinear for
// the others) and is combined by the options' draw mode.
void Transform(TBitmap32& Dst, const TBitmap32& Src, const TAffineTransformation& T, const TDrawOptions& Options = {});

enum class TPolyFillMode : std::uint8_t { pfAlternate, pfWinding };

// Closed polygons of one or more outlines, filled and outlined through QPainter.
class TPolygon32 {
public:
    bool Antialiased = true;
    TPolyFillMode FillMode = TPolyFillMode::pfAlternate;

    void Clear() { FPoints = {{}}; }
    void Add(TFloatPoint P) { FPoints.back().push_back(P); }
    void NewLine() { FPoints.emplace_back(); }
    const std::vector<std::vector<TFloatPoint>>& Points() const { return FPoints; }

    void DrawFill(TBitmap32& Bitmap, TColor32 Color) const;
    void DrawEdge(TBitmap32& Bitmap, TColor32 Color) const;
    void Draw(TBitmap32& Bitmap, TColor32 OutlineColor, TColor32 FillColor) const
    {
        DrawFill(Bitmap, FillColor);
        DrawEdge(Bitmap, OutlineColor);
    }
    // A copy moved outwards by Delta (inwards when negative) along the outlines' normals;
    // outlines are taken to run clockwise on the screen.
    TPolygon32 Grow(double Delta) const;
    // The outline as a polygon one pixel wide (the band between Grow(-0.5) and Grow(0.5)).
    TPolygon32 Outline() const;

private:
    // A QPainter on the bitmap, antialiased as set, with the outlines as a path.
    void Paint(TBitmap32& Bitmap, const std::function<void(QPainter&, const QPainterPath&)>& Draw) const;

    std::vector<std::vector<TFloatPoint>> FPoints{{}};
};

}  // namespace loomstep

/*
 * Pixel routines behind the paint tools on TBitmap32: brush, eraser, airbrush and replacer dabs,
 * spacing of dabs along a stroke, lines and shapes, colour replacement and region fills. The dab
 * routines share ClipSquare, which limits a square around the centre to the bitmap, and DabAlpha,
 * which weighs each pixel by its distance. Smooth shapes are TPolygon32 outlines built from
 * flattened cubic arcs and then filled; rings cut an inner outline out under the alternate fill
 * rule. FloodFill, SameColorRegion and FillRegionFromPicture all rest on WalkRegion, a scanline
 * walk that visits each connected qualifying pixel once.
 */
#include "paint_tools.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "transform32.h"

namespace loomstep {

namespace {

// The part of a square of half-size R around (X, Y) that lies inside B, as inclusive offsets;
// false when nothing does. 64-bit so that any size is safe.
struct TSpan {
    std::int64_t X0, X1, Y0, Y1;
};
// Offsets run from the farther of -RLow and the left edge to the nearer of RHigh and the right
// edge: width 10, X 2, R 5 gives -2..5.
bool ClipSquare(const TBitmap32& B, std::int64_t X, std::int64_t Y, std::int64_t RLow, std::int64_t RHigh, TSpan& S)
{
    S.X0 = std::max(-RLow, -X);
    S.X1 = std::min(RHigh, std::int64_t(B.Width()) - 1 - X);
    S.Y0 = std::max(-RLow, -Y);
    S.Y1 = std::min(RHigh, std::int64_t(B.Height()) - 1 - Y);
    return S.X0 <= S.X1 && S.Y0 <= S.Y1;
}

TColor32 WithAlpha(TColor32 C, std::uint32_t A)
{
    return (C & 0x00FFFFFF) | (A << 24);
}

// A cubic Bezier from P0 to P3, flattened into Poly (P0 itself not added).
void AddBezier(TPolygon32& Poly, TFloatPoint P0, TFloatPoint C1, TFloatPoint C2, TFloatPoint P3)
{
    // T runs over 1/24 to 1, so P3 is added exactly and P0 is left to the caller, and joined arcs
    // share no duplicate point.
    constexpr int Steps = 24;
    for (int I = 1; I <= Steps; ++I) {
        const double T = double(I) / Steps, U = 1 - T;
        const double A = U * U * U, Bc = 3 * U * U * T, Cc = 3 * U * T * T, D = T * T * T;
        Poly.Add({A * P0.X + Bc * C1.X + Cc * C2.X + D * P3.X, A * P0.Y + Bc * C1.Y + Cc * C2.Y + D * P3.Y});
    }
}

// An ellipse inscribed in the rectangle, clockwise on the screen, as four cubic arcs.
void AddEllipse(TPolygon32& Poly, double L, double T, double R, double B)
{
    constexpr double K = 0.276127175730979;
    const double W = R - L, H = B - T, Cx = (L + R) / 2, Cy = (T + B) / 2;
    const TFloatPoint Top{Cx, T}, Right{R, Cy}, Bottom{Cx, B}, Left{L, Cy};
    Poly.Add(Top);
    AddBezier(Poly, Top, {Cx + W * K, T}, {R, Cy - H * K}, Right);
    AddBezier(Poly, Right, {R, Cy + H * K}, {Cx + W * K, B}, Bottom);
    AddBezier(Poly, Bottom, {Cx - W * K, B}, {L, Cy + H * K}, Left);
    AddBezier(Poly, Left, {L, Cy - H * K}, {Cx - W * K, T}, Top);
}

// A rectangle with corners of radius Rad, clockwise, each corner a cubic quarter arc.
void AddRoundRect(TPolygon32& Poly, double L, double T, double R, double B, double Rad)
{
    constexpr double K = 0.4477152501692066;
    // The radius is clamped between 0 and half the smaller side, so opposite corner arcs never
    // overlap.
    Rad = std::max(0.0, std::min({Rad, (R - L) / 2, (B - T) / 2}));
    const double C = std::round(Rad * K * 65536) / 65536;
    // The path starts just after the top-left corner and goes clockwise, with each straight edge
    // followed by the next corner's arc, and ends back at its start.
    Poly.Add({L + Rad, T});
    Poly.Add({R - Rad, T});
    AddBezier(Poly, {R - Rad, T}, {R - C, T}, {R, T + C}, {R, T + Rad});
    Poly.Add({R, B - Rad});
    AddBezier(Poly, {R, B - Rad}, {R, B - C}, {R - C, B}, {R - Rad, B});
    Poly.Add({L + Rad, B});
    AddBezier(Poly, {L + Rad, B}, {L + C, B}, {L, B - C}, {L, B - Rad});
    Poly.Add({L, T + Rad});
    AddBezier(Poly, {L, T + Rad}, {L, T + C}, {L + C, T}, {L + Rad, T});
}

// The outline Outer with the outline Inner cut out of it.
void FillRing(TBitmap32& B, TPolygon32 Outer, const TPolygon32& Inner, bool Antialiased, TColor32 Color)
{
    // Outer is a copy, so the caller's polygon is unchanged; every non-empty line of Inner becomes
    // another contour, and the alternate rule leaves the overlap unfilled.
    for (const auto& Line : Inner.Points()) {
        if (Line.empty()) continue;
        Outer.NewLine();
        for (const TFloatPoint& P : Line) Outer.Add(P);
    }
    Outer.Antialiased = Antialiased;
    Outer.FillMode = TPolyFillMode::pfAlternate;
    Outer.DrawFill(B, Color);
}

struct TNormRect {
    int L, T, R, B;
};
TNormRect Normalised(int X0, int Y0, int X1, int Y1)
{
    return {std::min(X0, X1), std::min(Y0, Y1), std::max(X0, X1), std::max(Y0, Y1)};
}

}  // namespace

// Spacing grows with the dab's width: Size 5 gives 9 * 0.16 = 1.44 pixels; sizes below 1 count as
// 1.
double BrushStep(std::int64_t Size)
{
    return double(2 * std::max<std::int64_t>(Size, 1) - 1) * 0.16;
}

// The replacer packs its dabs tighter: Size 5 gives 9 * 0.13 = 1.17 pixels.
double ReplacerStep(std::int64_t Size)
{
    return double(2 * std::max<std::int64_t>(Size, 1) - 1) * 0.13;
}

// Dabs lie every Step along the segment, Last itself excluded: from (0, 0) to (3, 4) with Step 2
// they land at (1.2, 1.6) and (2.4, 3.2). None when Step is not positive or the segment is
// shorter.
std::vector<TDabPoint> DabsAlong(TDabPoint Last, TDabPoint P, double Step)
{
    std::vector<TDabPoint> Dabs;
    const double Dx = P.X - Last.X, Dy = P.Y - Last.Y;
    const double D = std::hypot(Dx, Dy);
    if (Step <= 0 || D < Step) return Dabs;
    for (std::int64_t K = 1; double(K) * Step <= D; ++K)
        Dabs.push_back({Last.X + double(K) * Step * Dx / D, Last.Y + double(K) * Step * Dy / D});
    return Dabs;
}

double DabAlpha(std::int64_t Dx, std::int64_t Dy, std::int64_t Size, TBrushShape Shape, bool Smooth)
{
    double A;
    // Rectangular fades by the larger of the two offsets to 0 at Size - 1, so Size must be at
    // least 2: Size 5 gives 127.5 two pixels from the centre.
    if (Shape == TBrushShape::bsRectangular)
        A = 255.0 - 255.0 * double(std::max(std::llabs(Dx), std::llabs(Dy))) / double(Size - 1);
    else
        A = 255.0 - 255.0 * std::sqrt(double(Dx) * double(Dx) + double(Dy) * double(Dy)) / double(Size);
    if (A < 0) A = 0;
    // Without smoothing the dab is hard: alpha 30 or above becomes 255, anything less 0.
    if (!Smooth) A = A >= 30 ? 255 : 0;
    return A;
}

namespace {

// Calls Apply(pixel, alpha) for every pixel of a dab of Size >= 2 at (X, Y) that lies inside B and
// has a rounded alpha above 0.
template <typename F>
void ForDabPixels(TBitmap32& B, int X, int Y, std::int64_t Size, TBrushShape Shape, bool Smooth, F&& Apply)
{
    TSpan S;
    // The square reaches Size - 1 each way, so Size 5 covers offsets -4..4; pixels whose alpha
    // rounds to 0 are skipped.
    if (!ClipSquare(B, X, Y, Size - 1, Size - 1, S)) return;
    for (std::int64_t Dy = S.Y0; Dy <= S.Y1; ++Dy) {
        TColor32* Row = B.ScanLine(int(Y + Dy));
        for (std::int64_t Dx = S.X0; Dx <= S.X1; ++Dx) {
            const auto A = std::uint32_t(std::lround(DabAlpha(Dx, Dy, Size, Shape, Smooth)));
            if (A != 0) Apply(Row[X + Dx], A);
        }
    }
}

}  // namespace

void BrushDab(TBitmap32& B, int X, int Y, std::int64_t Size, TBrushShape Shape, bool Smooth, TColor32 Color)
{
    // Sizes 0 and 1 set just the centre pixel, through the bounds-checking SetPixelS.
    if (Size <= 1) {
        B.SetPixelS(X, Y, Color);
        return;
    }
    // The dab's alpha replaces the colour's own before it is merged over the pixel.
    ForDabPixels(B, X, Y, Size, Shape, Smooth, [&](TColor32& P, std::uint32_t A) { P = MergeReg(WithAlpha(Color, A), P); });
}

void EraserDab(TBitmap32& B, int X, int Y, std::int64_t Size, TBrushShape Shape, bool Smooth, TColor32 Background)
{
    if (Size <= 1) {
        // A one-pixel eraser leaves Background's colour at alpha 0.
        B.SetPixelS(X, Y, Background & 0x00FFFFFF);
        return;
    }
    ForDabPixels(B, X, Y, Size, Shape, Smooth, [](TColor32& P, std::uint32_t A) {
        const int Left = int(AlphaComponent(P)) - int(A);
        // The dab's alpha is taken from the pixel's: alpha 200 under a dab pixel of 100 keeps 100,
        // under 255 becomes 0, and a pixel left at 0 is cleared completely.
        P = Left <= 0 ? 0 : WithAlpha(P, std::uint32_t(Left));
    });
}

void ConstrainLine(int& Dx, int& Dy)
{
    const int Ax = std::abs(Dx), Ay = std::abs(Dy);
    // Snaps to vertical, horizontal or 45 degrees: (10, 4) becomes (10, 0) since 8 < 10, while
    // (10, 6) becomes (6, 6).
    if (2 * Ax < Ay) {
        Dx = 0;
    } else if (2 * Ay < Ax) {
        Dy = 0;
    } else {
        const int M = std::min(Ax, Ay);
        Dx = Dx < 0 ? -M : M;
        Dy = Dy < 0 ? -M : M;
    }
}

void ConstrainSquare(int& Dx, int& Dy)
{
    // Both sides shrink to the shorter one and keep their signs, so (-7, 3) becomes (-3, 3).
    const int M = std::min(std::abs(Dx), std::abs(Dy));
    Dx = Dx < 0 ? -M : M;
    Dy = Dy < 0 ? -M : M;
}

void DrawToolLine(TBitmap32& B, int X0, int Y0, int X1, int Y1, int Width, bool Smooth, TColor32 Color)
{
    Width = std::max(Width, 1);
    if (Width < 2) {
        if (Smooth) {
            B.LineAS(X0, Y0, X1, Y1, Color, TCombineMode::cmMerge);
            // The end pixel is set as well, after the anti-aliased line.
            B.SetPixelTS(X1, Y1, Color, TCombineMode::cmMerge);
        } else {
            B.LineTS(X0, Y0, X1, Y1, Color, false, TCombineMode::cmMerge);
        }
        return;
    }
    // The segment between pixel centres grown by half the width on both sides.
    const double Ax = X0 + 0.5, Ay = Y0 + 0.5, Bx = X1 + 0.5, By = Y1 + 0.5;
    const double Len = std::hypot(Bx - Ax, By - Ay), Half = Width / 2.0;
    TPolygon32 Poly;
    Poly.Antialiased = Smooth;
    Poly.FillMode = TPolyFillMode::pfWinding;
    // A zero-length line becomes a Width-sized square centred on the pixel.
    if (Len == 0) {
        Poly.Add({Ax - Half, Ay - Half});
        Poly.Add({Ax + Half, Ay - Half});
        Poly.Add({Ax + Half, Ay + Half});
        Poly.Add({Ax - Half, Ay + Half});
    } else {
        // The normal is scaled to half the width: a horizontal line of width 4 gives (0, 2), a
        // band 2 pixels above and below the centre line.
        const double Nx = -(By - Ay) / Len * Half, Ny = (Bx - Ax) / Len * Half;
        Poly.Add({Ax + Nx, Ay + Ny});
        Poly.Add({Bx + Nx, By + Ny});
        Poly.Add({Bx - Nx, By - Ny});
        Poly.Add({Ax - Nx, Ay - Ny});
    }
    Poly.DrawFill(B, Color);
}

TShapeStyle ShapeStyleFor(int ShapeFill, TColor32 Outline, TColor32 Other, int Width, bool Smooth)
{
    TShapeStyle S;
    S.Outline = Outline;
    // ShapeFill 1 fills with Other, 2 with the outline colour, and any other value draws only the
    // outline.
    S.HasFill = ShapeFill == 1 || ShapeFill == 2;
    S.Fill = ShapeFill == 2 ? Outline : Other;
    S.Width = std::max(Width, 1);
    S.Smooth = Smooth;
    return S;
}

void DrawToolRectangle(TBitmap32& B, int X0, int Y0, int X1, int Y1, const TShapeStyle& S)
{
    const TNormRect N = Normalised(X0, Y0, X1, Y1);
    // The corners are inclusive, so the fill covers one pixel past R and B.
    if (S.HasFill) B.FillRectS(N.L, N.T, N.R + 1, N.B + 1, S.Fill);
    const std::int64_t W = std::max(S.Width, 1);
    for (std::int64_t K = 1; K <= W; ++K) {
        // Frames step inwards one per unit of width until they would cross: a rectangle 5 pixels
        // wide gets at most two frames whatever the width.
        if (!(N.L + K <= N.R + 1 - K && N.T + K <= N.B + 1 - K)) break;
        const int D = int(K - 1);
        B.FrameRectS(N.L + D, N.T + D, N.R + 1 - D, N.B + 1 - D, S.Outline);
    }
}

void DrawToolEllipse(TBitmap32& B, int X0, int Y0, int X1, int Y1, const TShapeStyle& S)
{
    const int W = std::max(S.Width, 1);
    const int Dx = std::abs(X1 - X0), Dy = std::abs(Y1 - Y0);
    if (!S.Smooth) {
        // Drawn into a coverage mask cleared to 0 with anti-aliasing off; every covered pixel is
        // copied opaque. (The painter writes opaque pixels, so "changed" cannot be told from alpha.)
        const std::int64_t Sw = std::int64_t(Dx) + W, Sh = std::int64_t(Dy) + W;
        if (Sw > 1 << 15 || Sh > 1 << 15) return;  // far beyond any picture; nothing sensible to draw
        TBitmap32 Mask(int(Sw), int(Sh), 0);
        {
            QImage Image = Mask.AsQImage();
            QPainter P(&Image);
            P.setRenderHint(QPainter::Antialiasing, false);
            P.setPen(QPen(QColor::fromRgba(S.Outline | 0xFF000000), W, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            if (S.HasFill) P.setBrush(QColor::fromRgba(S.Fill | 0xFF000000));
            else P.setBrush(Qt::NoBrush);
            P.drawEllipse(QRect(W / 2, W / 2, Dx, Dy));
        }
        const int Left = std::min(X0, X1), Top = std::min(Y0, Y1);
        for (int J = 0; J < Mask.Height(); ++J)
            for (int I = 0; I < Mask.Width(); ++I) {
                const TColor32 C = Mask.Pixel(I, J);
                // Copied forced opaque.
                if (C != 0) B.SetPixelS(Left + I, Top + J, C | 0xFF000000);
            }
        return;
    }
    if (S.HasFill) {
        TPolygon32 Fill;
        const TNormRect N = Normalised(X0, Y0, X1, Y1);
        AddEllipse(Fill, N.L, N.T, N.R, N.B);
        Fill.Antialiased = true;
        Fill.FillMode = TPolyFillMode::pfWinding;
        Fill.DrawFill(B, S.Fill);
    }
    // A full ring needs the box to be at least the width both ways; a smaller one becomes a solid
    // dot grown by half the width.
    if (Dx >= W && Dy >= W) {
        const TNormRect E = Normalised(X0, Y0, X1 - 1, Y1 - 1);
        if (W == 1) {
            TPolygon32 Edge;
            // A width of 1 strokes an ellipse through pixel centres as one outline.
            AddEllipse(Edge, E.L + 0.5, E.T + 0.5, E.R + 0.5, E.B + 0.5);
            Edge.Antialiased = true;
            Edge.Outline().DrawFill(B, S.Outline);
            return;
        }
        // The outer ellipse grows by W / 2 and the inner lies W inside it, so the ring is W wide:
        // W 4 spans 2 pixels each side of the centre line. Without room for an inner one the
        // ellipse is solid.
        const int G = W / 2;
        const double L = E.L - G, T = E.T - G, R = E.R + G, Bt = E.B + G;
        TPolygon32 Outer, Inner;
        AddEllipse(Outer, L, T, R, Bt);
        if (R - L > 2 * W && Bt - T > 2 * W) AddEllipse(Inner, L + W, T + W, R - W, Bt - W);
        FillRing(B, Outer, Inner, true, S.Outline);
    } else {
        const TNormRect N = Normalised(X0, Y0, X1, Y1);
        // Rounded up: width 3 grows the dot by 2 pixels on each side.
        const int G = (W + 1) / 2;
        TPolygon32 Dot;
        AddEllipse(Dot, N.L - G, N.T - G, N.R + G, N.B + G);
        Dot.Antialiased = true;
        Dot.FillMode = TPolyFillMode::pfWinding;
        Dot.DrawFill(B, S.Outline);
    }
}

void DrawToolRoundRect(TBitmap32& B, int X0, int Y0, int X1, int Y1, const TShapeStyle& S)
{
    const int W = std::max(S.Width, 1);
    const TNormRect N = Normalised(X0, Y0, X1, Y1);
    // The corner radius is a quarter of the smaller side: a 40 x 20 drag gives 5.
    const int Radius = std::min(std::abs(X1 - X0) / 4, std::abs(Y1 - Y0) / 4);
    if (S.HasFill) {
        TPolygon32 Fill;
        AddRoundRect(Fill, N.L, N.T, N.R, N.B, Radius);
        Fill.Antialiased = true;
        Fill.FillMode = TPolyFillMode::pfWinding;
        Fill.DrawFill(B, S.Fill);
    }
    if (N.R - N.L >= W && N.B - N.T >= W) {
        // The stroke is centred on the pixel centres of the rectangle's edge pixels.
        const double L = N.L + 0.5, T = N.T + 0.5, R = N.R - 1 + 0.5, Bt = N.B - 1 + 0.5;
        TPolygon32 Path;
        AddRoundRect(Path, L, T, R, Bt, Radius);
        Path.Antialiased = S.Smooth;
        if (W == 1) {
            TPolygon32 Edge = Path.Outline();
            Edge.Antialiased = S.Smooth;
            Edge.DrawFill(B, S.Outline);
            return;
        }
        const double H = W / 2.0;
        TPolygon32 Outer, Inner;
        // The corner radius also grows by H outside and shrinks by H inside, so the stroke keeps
        // its width around the corners.
        AddRoundRect(Outer, L - H, T - H, R + H, Bt + H, Radius + H);
        if (R - L > W && Bt - T > W) AddRoundRect(Inner, L + H, T + H, R - H, Bt - H, std::max(0.0, Radius - H));
        FillRing(B, Outer, Inner, S.Smooth, S.Outline);
    } else {
        const int G = (W + 1) / 2;
        TPolygon32 Dot;
        // The dot's corners take half the smaller side, so a thin box comes out fully rounded.
        AddRoundRect(Dot, N.L - G, N.T - G, N.R + G, N.B + G, std::min((N.R - N.L) / 2, (N.B - N.T) / 2));
        Dot.Antialiased = true;
        Dot.FillMode = TPolyFillMode::pfWinding;
        Dot.DrawFill(B, S.Outline);
    }
}

void AirbrushSpray(TBitmap32& B, int X, int Y, std::int64_t Size, TBrushShape Shape, TColor32 Color,
                   std::mt19937& Random)
{
    // Each pixel in the square of half-size Size gets Color with a 1 in 10 chance from the
    // caller's generator, so one seed always sprays the same pixels.
    Size = std::max<std::int64_t>(Size, 0);
    TSpan S;
    if (!ClipSquare(B, X, Y, Size, Size, S)) return;
    std::uniform_int_distribution<int> Tenth(0, 9);
    const double Limit = double(Size) * double(Size);
    for (std::int64_t Dy = S.Y0; Dy <= S.Y1; ++Dy)
        for (std::int64_t Dx = S.X0; Dx <= S.X1; ++Dx) {
            // Round keeps only pixels strictly closer than Size, so Size 0 sprays nothing.
            if (Shape == TBrushShape::bsRound && double(Dx) * double(Dx) + double(Dy) * double(Dy) >= Limit) continue;
            if (Tenth(Random) == 0) B.SetPixel(int(X + Dx), int(Y + Dy), Color);
        }
}

bool ReplacerMatches(TColor32 Pixel, TColor32 Replace)
{
    // Replace 0 matches any fully transparent pixel; otherwise only the colour channels count and
    // alpha is ignored.
    if (Replace == 0) return AlphaComponent(Pixel) == 0;
    return (Pixel & 0x00FFFFFF) == (Replace & 0x00FFFFFF);
}

void ReplacerDab(TBitmap32& B, int X, int Y, std::int64_t Size, TBrushShape Shape, TColor32 Replace, TColor32 With)
{
    if (Size <= 1) {
        // One pixel is replaced by With exactly as given, alpha included.
        if (B.Contains(X, Y) && ReplacerMatches(B.Pixel(X, Y), Replace)) B.SetPixel(X, Y, With);
        return;
    }
    // The dab's shape is opaque With (or 0); its margin is transparent and changes nothing, and
    // laying an opaque dab pixel over a match gives With's colour at full alpha.
    const TColor32 Paint = With == 0 ? 0 : (With | 0xFF000000);
    const std::int64_t R = Size - 1;
    TSpan S;
    // Rectangular: the square of 2s - 2 pixels at the dab's top-left corner.
    if (!ClipSquare(B, X, Y, R, Shape == TBrushShape::bsRectangular ? R - 1 : R, S)) return;
    // Round: the filled circle of radius s - 1 as the midpoint algorithm draws it.
    const double Limit = double(R) * double(R) + double(R);
    for (std::int64_t Dy = S.Y0; Dy <= S.Y1; ++Dy) {
        TColor32* Row = B.ScanLine(int(Y + Dy));
        for (std::int64_t Dx = S.X0; Dx <= S.X1; ++Dx) {
            if (Shape == TBrushShape::bsRound && double(Dx) * double(Dx) + double(Dy) * double(Dy) > Limit) continue;
            TColor32& P = Row[X + Dx];
            if (ReplacerMatches(P, Replace)) P = Paint;
        }
    }
}

// Unlike the replacer, every 32 bits must match, alpha included; returns whether any pixel
// changed.
bool ReplaceAllColor(TBitmap32& B, TColor32 Replace, TColor32 With)
{
    bool Any = false;
    TColor32* P = B.Bits();
    const std::size_t N = std::size_t(B.Width()) * std::size_t(B.Height());
    for (std::size_t I = 0; I < N; ++I)
        if (P[I] == Replace) {
            P[I] = With;
            Any = true;
        }
    return Any;
}

int ColorDistance(TColor32 A, TColor32 B)
{
    auto D = [&](int Shift) {
        const int V = int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF);
        return double(V) * V;
    };
    // Euclidean over all four channels, scaled so 510, the largest possible distance, is 100:
    // opaque black against white is 441.7, which gives 87.
    return int(std::nearbyint(std::sqrt(D(0) + D(8) + D(16) + D(24)) / 510.0 * 100.0));
}

namespace {

// Span walk over the pixels connected to (X, Y) for which Qualifies holds; Visit is called once
// for every region pixel, and Qualifies is never asked again about a visited one, so Visit may
// repaint it. The stack holds one seed per run of a neighbouring row, so memory stays small.
template <typename Q, typename V>
void WalkRegion(const TBitmap32& B, int X, int Y, Q&& Qualifies, V&& Visit)
{
    const int W = B.Width(), H = B.Height();
    // One byte per pixel marks what has been taken into a run.
    std::vector<std::uint8_t> Seen(std::size_t(W) * std::size_t(H), 0);
    auto Index = [W](int Px, int Py) { return std::size_t(Py) * std::size_t(W) + std::size_t(Px); };
    if (!Qualifies(X, Y)) return;
    std::vector<std::pair<int, int>> Stack{{X, Y}};
    auto SeedRow = [&](int L, int R, int Ny) {
        bool InRun = false;
        for (int Px = L; Px <= R; ++Px) {
            const bool Take = !Seen[Index(Px, Ny)] && Qualifies(Px, Ny);
            if (Take && !InRun) Stack.emplace_back(Px, Ny);
            InRun = Take;
        }
    };
    while (!Stack.empty()) {
        auto [Sx, Sy] = Stack.back();
        Stack.pop_back();
        // A pixel can be seeded from two rows; the second seed is dropped here.
        if (Seen[Index(Sx, Sy)]) continue;
        int L = Sx, R = Sx;
        Seen[Index(Sx, Sy)] = 1;
        while (R + 1 < W && !Seen[Index(R + 1, Sy)] && Qualifies(R + 1, Sy)) Seen[Index(++R, Sy)] = 1;
        while (L - 1 >= 0 && !Seen[Index(L - 1, Sy)] && Qualifies(L - 1, Sy)) Seen[Index(--L, Sy)] = 1;
        // Once the run is grown both ways, each neighbouring row gets one seed per unseen
        // qualifying run between L and R; only direct neighbours connect.
        if (Sy > 0) SeedRow(L, R, Sy - 1);
        if (Sy + 1 < H) SeedRow(L, R, Sy + 1);
        // Visit comes last, after the run is marked and its neighbours seeded, so a repainted
        // pixel is never asked about again.
        for (int Px = L; Px <= R; ++Px) Visit(Px, Sy);
    }
}

}  // namespace

bool FloodFill(TBitmap32& B, int X, int Y, TColor32 Color, int Tolerance)
{
    // A seed outside the picture changes nothing and gives false.
    if (!B.Contains(X, Y)) return false;
    const TColor32 Seed = B.Pixel(X, Y);
    WalkRegion(
        B, X, Y,
        [&](int Px, int Py) {
            // The rounded distance is 0 for colours a channel step or two apart; tolerance 0 means
            // exactly the seed's colour.
            const TColor32 C = B.Pixel(Px, Py);
            // A grey step of 20 on each of red, green and blue is 34.6 apart, which rounds to 7
            // and passes tolerance 10.
            return Tolerance <= 0 ? C == Seed : ColorDistance(C, Seed) <= Tolerance;
        },
        [&](int Px, int Py) { B.SetPixel(Px, Py, Color); });
    return true;
}

std::vector<std::uint8_t> SameColorRegion(const TBitmap32& B, int X, int Y)
{
    // An empty mask means the seed lay outside; FillRegionFromPicture takes it as failure.
    if (!B.Contains(X, Y)) return {};
    std::vector<std::uint8_t> Mask(std::size_t(B.Width()) * std::size_t(B.Height()), 0);
    const TColor32 Seed = B.Pixel(X, Y);
    WalkRegion(
        B, X, Y, [&](int Px, int Py) { return B.Pixel(Px, Py) == Seed; },
        [&](int Px, int Py) { Mask[std::size_t(Py) * std::size_t(B.Width()) + std::size_t(Px)] = 1; });
    return Mask;
}

bool FillRegionFromPicture(TBitmap32& B, int X, int Y, const TRect& Area, const TBitmap32& Fill)
{
    const std::vector<std::uint8_t> Mask = SameColorRegion(B, X, Y);
    if (Mask.empty()) return false;
    // Only pixels inside both Area and the picture are filled; each takes Fill's pixel at the same
    // place relative to Area's top-left, forced opaque.
    const TRect R = IntersectRect(Area, B.BoundsRect());
    for (int Py = R.Top; Py < R.Bottom; ++Py)
        for (int Px = R.Left; Px < R.Right; ++Px) {
            if (!Mask[std::size_t(Py) * std::size_t(B.Width()) + std::size_t(Px)]) continue;
            B.SetPixel(Px, Py, Fill.PixelS(Px - Area.Left, Py - Area.Top) | 0xFF000000);
        }
    return true;
}

}  // namespace loomstep

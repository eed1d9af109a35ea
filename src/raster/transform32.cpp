/*
 * Maps bitmaps through affine transformations and paints polygons. TAffineTransformation keeps one
 * 3x3 matrix, and each Translate, Scale or Rotate left-multiplies it, so the new step acts on
 * points after all the earlier ones. Transform visits every destination pixel in the mapped bounds
 * of the source rectangle, maps its centre back through the inverse, samples the source there and
 * combines the result into the destination. TPolygon32 turns its outlines into a QPainterPath for
 * QPainter to fill or stroke. Grow offsets the outlines along their corner normals, and Outline
 * pairs an outward and an inward copy into a band one pixel wide.
 */
#include "transform32.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace loomstep {

namespace {

using TMatrix = std::array<std::array<double, 3>, 3>;

TMatrix Multiply(const TMatrix& A, const TMatrix& B)
{
    // Value initialisation zeroes R, so each entry is a plain sum of three products.
    TMatrix R{};
    for (int I = 0; I < 3; ++I)
        for (int J = 0; J < 3; ++J)
            for (int K = 0; K < 3; ++K)
                R[I][J] += A[I][K] * B[K][J];
    return R;
}

constexpr TMatrix Identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

}  // namespace

void TAffineTransformation::Clear()
{
    FMatrix = Identity;
    HasSrcRect = false;
}

void TAffineTransformation::Translate(double Dx, double Dy)
{
    TMatrix M = Identity;
    M[0][2] = Dx;
    M[1][2] = Dy;
    // Left multiplication: Translate(10, 0) followed by Scale(2, 1) maps x = 1 to (1 + 10) x 2 =
    // 22.
    FMatrix = Multiply(M, FMatrix);
}

void TAffineTransformation::Scale(double Sx, double Sy)
{
    TMatrix M = Identity;
    M[0][0] = Sx;
    M[1][1] = Sy;
    FMatrix = Multiply(M, FMatrix);
}

void TAffineTransformation::Rotate(double Cx, double Cy, double Alpha)
{
    const double A = Alpha * std::numbers::pi / 180;
    const double S = std::sin(A);
    const double C = std::cos(A);
    // Rotates about (Cx, Cy): the centre is moved to the origin, the turn is made, then the centre
    // is moved back, each step left-multiplied in that order.
    Translate(-Cx, -Cy);
    TMatrix M = Identity;
    M[0][0] = C;
    M[0][1] = S;
    M[1][0] = -S;
    M[1][1] = C;
    FMatrix = Multiply(M, FMatrix);
    Translate(Cx, Cy);
}

TFloatPoint TAffineTransformation::Transform(TFloatPoint P) const
{
    return {FMatrix[0][0] * P.X + FMatrix[0][1] * P.Y + FMatrix[0][2],
            FMatrix[1][0] * P.X + FMatrix[1][1] * P.Y + FMatrix[1][2]};
}

TFloatPoint TAffineTransformation::ReverseTransform(TFloatPoint P) const
{
    const auto& M = FMatrix;
    // The inverse takes the translation off first, then applies the inverse of the 2x2 linear part
    // through its determinant.
    const double Det = M[0][0] * M[1][1] - M[0][1] * M[1][0];
    if (Det == 0)
        return {std::nan(""), std::nan("")};
    const double X = P.X - M[0][2];
    const double Y = P.Y - M[1][2];
    return {(M[1][1] * X - M[0][1] * Y) / Det, (-M[1][0] * X + M[0][0] * Y) / Det};
}

TRect TAffineTransformation::GetTransformedBounds(const TFloatRect& S) const
{
    const TFloatPoint Corners[] = {Transform({S.Left, S.Top}), Transform({S.Right, S.Top}),
                                   Transform({S.Left, S.Bottom}), Transform({S.Right, S.Bottom})};
    // An affine map sends the rectangle to a parallelogram whose extremes lie at its corners, so
    // four corners bound it; floor and ceil widen the result to whole pixels.
    double L = Corners[0].X, T = Corners[0].Y, R = L, B = T;
    for (const auto& C : Corners) {
        L = std::min(L, C.X);
        T = std::min(T, C.Y);
        R = std::max(R, C.X);
        B = std::max(B, C.Y);
    }
    return {int(std::floor(L)), int(std::floor(T)), int(std::ceil(R)), int(std::ceil(B))};
}

void Transform(TBitmap32& Dst, const TBitmap32& Src, const TAffineTransformation& T, const TDrawOptions& Options)
{
    if (Src.Empty() || Dst.Empty())
        return;
    const TFloatRect S = T.HasSrcRect ? T.SrcRect : TFloatRect{0, 0, double(Src.Width()), double(Src.Height())};
    const TRect Area = IntersectRect(T.GetTransformedBounds(S), Dst.BoundsRect());
    const bool Nearest = Options.Resampler == TResampler::Nearest;
    // Source pixels outside S are transparent; bilinear samples fade out at its edges.
    auto At = [&](int X, int Y) -> TColor32 {
        // A source pixel counts only when it lies wholly inside S, so a fractional right edge of
        // 10.5 excludes pixel 10.
        if (X < S.Left || Y < S.Top || X + 1 > S.Right || Y + 1 > S.Bottom)
            return 0;
        return Src.PixelS(X, Y);
    };
    for (int Y = Area.Top; Y < Area.Bottom; ++Y) {
        for (int X = Area.Left; X < Area.Right; ++X) {
            // Pixel centres are mapped, so under the identity destination pixel (0, 0) samples
            // source point (0.5, 0.5).
            const TFloatPoint P = T.ReverseTransform({X + 0.5, Y + 0.5});
            if (!(P.X >= S.Left && P.X < S.Right && P.Y >= S.Top && P.Y < S.Bottom))
                continue;
            TColor32 C;
            if (Nearest) {
                C = At(int(std::floor(P.X)), int(std::floor(P.Y)));
            } else {
                // Shifting by half a pixel puts the source pixel centres on whole coordinates
                // before the four neighbours are weighted by distance.
                const double Fx = P.X - 0.5, Fy = P.Y - 0.5;
                const int X0 = int(std::floor(Fx)), Y0 = int(std::floor(Fy));
                const double Wx = Fx - X0, Wy = Fy - Y0;
                const TColor32 Q[4] = {At(X0, Y0), At(X0 + 1, Y0), At(X0, Y0 + 1), At(X0 + 1, Y0 + 1)};
                const double W[4] = {(1 - Wx) * (1 - Wy), Wx * (1 - Wy), (1 - Wx) * Wy, Wx * Wy};
                double A = 0, R = 0, G = 0, B = 0;
                for (int K = 0; K < 4; ++K) {
                    // Colours are weighted by alpha as well as by area, then divided by the total
                    // alpha. Halfway between opaque red and transparent, A is 127.5 (stored as
                    // 128) and red stays 255 instead of darkening to 128.
                    const double Wa = W[K] * AlphaComponent(Q[K]);
                    A += Wa;
                    R += Wa * RedComponent(Q[K]);
                    G += Wa * GreenComponent(Q[K]);
                    B += Wa * BlueComponent(Q[K]);
                }
                auto Byte = [](double V) { return std::uint32_t(std::clamp(std::lround(V), 0L, 255L)); };
                // A is 0 only when every weighted neighbour is transparent; the result is then
                // transparent and no division by 0 occurs.
                C = A <= 0 ? 0 : (Byte(A) << 24) | (Byte(R / A) << 16) | (Byte(G / A) << 8) | Byte(B / A);
            }
            TColor32 D = Dst.Pixel(X, Y);
            CombinePixel(Options, C, D);
            Dst.SetPixel(X, Y, D);
        }
    }
}

namespace {

QPainterPath PathOf(const std::vector<std::vector<TFloatPoint>>& Outlines, TPolyFillMode Mode)
{
    QPainterPath Path;
    Path.setFillRule(Mode == TPolyFillMode::pfWinding ? Qt::WindingFill : Qt::OddEvenFill);
    for (const auto& Line : Outlines) {
        // Empty outlines are skipped: Clear leaves one, and NewLine adds one that may stay empty.
        if (Line.empty())
            continue;
        Path.moveTo(Line[0].X, Line[0].Y);
        for (std::size_t I = 1; I < Line.size(); ++I)
            Path.lineTo(Line[I].X, Line[I].Y);
        Path.closeSubpath();
    }
    return Path;
}

QColor QtColor(TColor32 C)
{
    return QColor(RedComponent(C), GreenComponent(C), BlueComponent(C), AlphaComponent(C));
}

}  // namespace

void TPolygon32::DrawFill(TBitmap32& Bitmap, TColor32 Color) const
{
    Paint(Bitmap, [&](QPainter& P, const QPainterPath& Path) { P.fillPath(Path, QtColor(Color)); });
}

void TPolygon32::DrawEdge(TBitmap32& Bitmap, TColor32 Color) const
{
    Paint(Bitmap, [&](QPainter& P, const QPainterPath& Path) {
        P.setPen(QPen(QtColor(Color), 1));
        P.setBrush(Qt::NoBrush);
        P.drawPath(Path);
    });
}

void TPolygon32::Paint(TBitmap32& Bitmap, const std::function<void(QPainter&, const QPainterPath&)>& Draw) const
{
    if (Bitmap.Empty())
        return;
    QImage Image = Bitmap.AsQImage();
    QPainter P(&Image);
    P.setRenderHint(QPainter::Antialiasing, Antialiased);
    // Draw receives the painter with the antialiasing set here, and the outlines as one path in
    // the polygon's fill rule.
    Draw(P, PathOf(FPoints, FillMode));
}

TPolygon32 TPolygon32::Grow(double Delta) const
{
    TPolygon32 Out = *this;
    for (auto& Line : Out.FPoints) {
        const std::size_t N = Line.size();
        // Outlines of fewer than three points are copied unchanged.
        if (N < 3)
            continue;
        // Normals are taken from the original points, because Line is overwritten corner by
        // corner.
        const auto Src = Line;
        for (std::size_t I = 0; I < N; ++I) {
            const TFloatPoint& Prev = Src[(I + N - 1) % N];
            const TFloatPoint& Cur = Src[I];
            const TFloatPoint& Next = Src[(I + 1) % N];
            // Outward normals of the two edges meeting here (clockwise on screen: left-hand normal).
            auto Normal = [](TFloatPoint A, TFloatPoint B) {
                const double Dx = B.X - A.X, Dy = B.Y - A.Y;
                const double L = std::hypot(Dx, Dy);
                return L == 0 ? TFloatPoint{0, 0} : TFloatPoint{Dy / L, -Dx / L};
            };
            const TFloatPoint N1 = Normal(Prev, Cur), N2 = Normal(Cur, Next);
            TFloatPoint M{N1.X + N2.X, N1.Y + N2.Y};
            const double Dot = 1 + N1.X * N2.X + N1.Y * N2.Y;  // |M|^2 / 2
            // The corner moves so that both edges move by Delta (bounded for very sharp corners).
            const double K = Dot > 0.1 ? Delta / Dot : Delta / 0.1;
            Line[I] = {Cur.X + M.X * K, Cur.Y + M.Y * K};
        }
    }
    return Out;
}

TPolygon32 TPolygon32::Outline() const
{
    // The band's outer edge lies half a pixel outside the outline and its inner edge half a pixel
    // inside.
    TPolygon32 Outer = Grow(0.5);
    const TPolygon32 Inner = Grow(-0.5);
    // Odd-even filling leaves the inside area, covered by both copies, unfilled, whatever
    // direction the outlines run.
    Outer.FillMode = TPolyFillMode::pfAlternate;
    for (const auto& Line : Inner.FPoints) {
        if (Line.empty())
            continue;
        Outer.FPoints.emplace_back(Line.rbegin(), Line.rend());
    }
    return Outer;
}

}  // namespace loomstep

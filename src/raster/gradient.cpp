/*
 * Fills an area with one of several two-colour gradient styles, on an offscreen opaque surface
 * that is then copied opaquely to the canvas. Each style paints a series of bands, with colours
 * stepped from Color1 to Color2 by BandColor. Some styles fill rectangles directly, and others use
 * a QPainter on pixels shared through AsQImage.
 */
#include "gradient.h"

#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cstdint>

namespace loomstep {

// Returns A * B / C rounded half away from zero, using 64-bit products so no overflow occurs; a
// zero divisor gives -1. For example, (3, 10, 4) gives 8 and (-3, 10, 4) gives -8.
int MulDiv(int A, int B, int C)
{
    if (C == 0) return -1;
    const std::int64_t P = std::int64_t(A) * B;
    const std::int64_t Q = C;
    const bool Negative = (P < 0) != (Q < 0);
    const std::int64_t N = (P < 0 ? -P : P), D = (Q < 0 ? -Q : Q);
    const std::int64_t R = (2 * N + D) / (2 * D);
    return int(Negative ? -R : R);
}

namespace {

// Band K of N between two colours, channel by channel; always opaque.
TColor32 BandColor(TColor32 C1, TColor32 C2, int K, int N)
{
    auto Ch = [&](int Shift) {
        const int A = int((C1 >> Shift) & 0xFF), B = int((C2 >> Shift) & 0xFF);
        // K = 0 gives C1's channel and K = N gives C2's. Callers must keep N above zero, or
        // MulDiv's -1 shifts the channel by one.
        return std::uint32_t(std::clamp(A + MulDiv(K, B - A, N), 0, 255)) << Shift;
    };
    return 0xFF000000 | Ch(16) | Ch(8) | Ch(0);
}

}  // namespace

void DrawGradient(TBitmap32& Canvas, int Style, TColor32 Color1, const TRect& Rect, TColor32 Color2)
{
    // Only Right and Bottom are used, as the size; Left and Top are ignored, and the result lands
    // at (0, 0) of Canvas.
    const int W = std::max(0, Rect.Right), H = std::max(0, Rect.Bottom);
    if (W == 0 || H == 0) return;
    Color1 |= 0xFF000000;
    Color2 |= 0xFF000000;
    // Pixels that no band reaches keep Color1, as do all pixels for an unknown style.
    TBitmap32 Off(W, H, Color1);
    {
        QImage Image = Off.AsQImage();
        QPainter P(&Image);
        // No anti-aliasing, so band edges write whole opaque pixels.
        P.setRenderHint(QPainter::Antialiasing, false);
        P.setPen(Qt::NoPen);
        auto Brush = [&](int K, int N) { P.setBrush(QColor::fromRgba(BandColor(Color1, Color2, K, N))); };
        switch (Style) {
        case 0:
            for (int K = 0; K <= 255; ++K) {
                // The area is split into 256 columns. With W = 100, column K = 0 is empty and
                // skipped, and K = 1 fills x = 0; colours are chosen over 255 steps.
                const int X1 = MulDiv(K, W, 256), X2 = MulDiv(K + 1, W, 256);
                if (X2 > X1) Off.FillRectS(X1, 0, X2, H, BandColor(Color1, Color2, K, 255));
            }
            break;
        case 1:
            for (int K = 0; K <= 255; ++K) {
                const int Y1 = MulDiv(K, H, 256), Y2 = MulDiv(K + 1, H, 256);
                if (Y2 > Y1) Off.FillRectS(0, Y1, W, Y2, BandColor(Color1, Color2, K, 255));
            }
            break;
        case 2: {
            // Step so that 155 steps move each edge from a quarter beyond the area inward by three
            // quarters of its size.
            const double Dx = (W / 2.0 + W / 4.0) / 155.0, Dy = (H / 2.0 + H / 4.0) / 155.0;
            for (int K = 0; K <= 155; ++K) {
                const int L = int(-W / 4.0 + (K + 1) * Dx), T = int(-H / 4.0 + (K + 1) * Dy);
                const int R = int(W + W / 4.0 + 4 - (K + 1) * Dx), B = int(H + H / 4.0 + 4 - (K + 1) * Dy);
                // The ellipses shrink toward the centre; stop once one is empty.
                if (R <= L || B <= T) break;
                Brush(K, 155);
                P.drawEllipse(QRect(L, T, R - L, B - T));
            }
            break;
        }
        case 3:
            for (int K = 0; K <= 255; ++K) {
                const int X = int(K * W / 2.0 / 255.0), Y = int(K * H / 2.0 / 255.0);
                // The nested rectangles shrink by half the size over 255 steps; stop once the
                // inner one is empty.
                if (W - X <= X || H - Y <= Y) break;
                Off.FillRectS(X, Y, W - X, H - Y, BandColor(Color1, Color2, K, 255));
            }
            break;
        case 4: {
            // A one-pixel-high area has no middle: it keeps colour 1.
            const int N = H / 2;
            // With H = 5, N = 2: rows 0 and 4 get Color1, rows 1 and 3 the midpoint, and row 2
            // Color2.
            for (int K = 0; K <= N && N > 0; ++K) {
                const TColor32 C = BandColor(Color1, Color2, K, N);
                Off.FillRectS(0, K, W, K + 1, C);
                Off.FillRectS(0, H - 1 - K, W, H - K, C);
            }
            break;
        }
        case 5: {
            const int N = W / 2;
            for (int K = 0; K <= N && N > 0; ++K) {
                const TColor32 C = BandColor(Color1, Color2, K, N);
                Off.FillRectS(K, 0, K + 1, H, C);
                Off.FillRectS(W - 1 - K, 0, W - K, H, C);
            }
            break;
        }
        case 10: {
            const QPoint C(W / 2, H / 2);
            for (int K = 0; K <= 255; ++K) {
                const int Xk = MulDiv(K, W, 255), Xk1 = MulDiv(K + 1, W, 255);
                const int Yk = MulDiv(K, H, 255), Yk1 = MulDiv(K + 1, H, 255);
                Brush(K, 255);
                // Four fans of thin triangles from the centre meet each edge, covering the area
                // band by band.
                P.drawPolygon(QPolygon({C, QPoint(0, Yk), QPoint(0, Yk1)}));
                P.drawPolygon(QPolygon({C, QPoint(W, H - Yk), QPoint(W, H - Yk1)}));
                P.drawPolygon(QPolygon({C, QPoint(Xk, 0), QPoint(Xk1, 0)}));
                P.drawPolygon(QPolygon({C, QPoint(W - Xk, H), QPoint(W - Xk1, H)}));
            }
            break;
        }
        case 12:
            for (int K = 0; K <= 255; ++K) {
                const int Xk = MulDiv(K, W / 2, 255), Yk = MulDiv(K, H / 2, 255);
                Brush(K, 255);
                // K = 0 covers the whole area; later, narrower quadrilaterals paint over earlier
                // ones toward the centre along the diagonal from bottom-left to top-right.
                P.drawPolygon(QPolygon({QPoint(Xk, Yk), QPoint(0, H), QPoint(W - Xk, H - Yk), QPoint(W, 0)}));
            }
            break;
        default:
            break;
        }
    }
    // The painter blends nothing (all opaque), but make sure no alpha below 255 remains.
    Off.ResetAlpha(255);
    // The surface is copied opaquely at (0, 0); Canvas clips it to its own size.
    Off.DrawTo(Canvas, 0, 0, TDrawOptions::Opaque());
}

}  // namespace loomstep

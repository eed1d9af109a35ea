/*
 * Builds transition frames between two pictures of one size. GenerateTransition checks the input,
 * picks the random source, runs one effect function, then gives every frame the same delay. Each
 * effect adds its frames in order through TFrameSink, which stores them and reports the running
 * count to OnStep. TransitionFrameCount and TransitionBytes predict the count and the memory
 * without drawing. InsertTransitionFrames places the result after the start frame. Slide,
 * SlideCorners, Iris and Zoom step K from 1 to N at K/(N+1) of the way, so none of their frames is
 * either picture alone.
 */
#include "transition_effects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "combine.h"
#include "memory_budget.h"
#include "transform32.h"

namespace loomstep {

namespace {

using TE = TTransitionEffect;

int Round(double X)
{
    return RoundHalfEven(X);
}

// The start and end pictures are laid with alpha blending that composes the alpha too, so that a
// picture drawn over a transparent area shows there.
const TDrawOptions& BlendDraft()
{
    static const TDrawOptions O = TDrawOptions::Blend(TCombineMode::cmMerge, 255, TResampler::Draft);
    return O;
}

// Collects the frames of one generation.
class TFrameSink {
public:
    // Keeps a reference to the input, which must outlive the sink; OnStep is checked again for
    // every frame.
    explicit TFrameSink(const TTransitionInput& In) : FIn(In) {}
    void Add(const TBitmap32& Dst)
    {
        Out.AddFrame32(Dst);
        if (FIn.OnStep)
            FIn.OnStep(Out.Count);
    }
    TEditableImage Out;

private:
    const TTransitionInput& FIn;
};

// Dir 0 and 1 move along the width, 2 and 3 along the height. Mode 0 moves the old picture off
// over the new, 1 brings the new in over the old, and 2 moves both together. E.g. W=100, N=4: Step
// is 20, so R runs 20, 40, 60, 80, and for Dir 0 the new picture's left edge goes 80, 60, 40, 20.
void Slide(const TTransitionInput& In, TFrameSink& Sink)
{
    const TBitmap32& S = *In.S;
    const TBitmap32& E = *In.E;
    const int W = S.Width(), H = S.Height(), N = In.N;
    const int Dir = In.Params[0], Mode = In.Params[1];
    const double Step = (Dir <= 1 ? W : H) / double(N + 1);
    for (int K = 1; K <= N; ++K) {
        const int R = Round(Step * K);
        // The frame starts as the picture that stays put: the old one when only the new moves in,
        // otherwise the new one.
        TBitmap32 Dst = Mode == 1 ? S : E;
        if (Mode == 1 || Mode == 2) {
            const int X = Dir == 0 ? W - R : Dir == 1 ? R - W : 0;
            const int Y = Dir == 2 ? H - R : Dir == 3 ? R - H : 0;
            E.DrawTo(Dst, X, Y, BlendDraft());
        }
        if (Mode == 0 || Mode == 2) {
            const int X = Dir == 0 ? -R : Dir == 1 ? R : 0;
            const int Y = Dir == 2 ? -R : Dir == 3 ? R : 0;
            S.DrawTo(Dst, X, Y, BlendDraft());
        }
        Sink.Add(Dst);
    }
}

// The moving picture travels diagonally by the same fraction of width and height. With MoveNew,
// the new picture enters from the corner opposite Dir and moves towards Dir; otherwise the old
// picture leaves towards Dir.
void SlideCorners(const TTransitionInput& In, TFrameSink& Sink)
{
    const TBitmap32& S = *In.S;
    const TBitmap32& E = *In.E;
    const int W = S.Width(), H = S.Height(), N = In.N;
    const int Dir = In.Params[0];
    const bool MoveNew = In.Params[1] == 1;
    for (int K = 1; K <= N; ++K) {
        const int Cx = Round(W / double(N + 1) * K);
        const int Cy = Round(H / double(N + 1) * K);
        // Directions: 0 left-up, 1 right-up, 2 right-down, 3 left-down.
        const bool Right = Dir == 1 || Dir == 2;
        const bool Down = Dir == 2 || Dir == 3;
        TBitmap32 Dst = MoveNew ? S : E;
        if (MoveNew)
            E.DrawTo(Dst, Right ? Cx - W : W - Cx, Down ? Cy - H : H - Cy, BlendDraft());
        else
            S.DrawTo(Dst, Right ? Cx : -Cx, Down ? Cy : -Cy, BlendDraft());
        Sink.Add(Dst);
    }
}

// The moving picture is cut into its four quarters, and each is drawn at its own rectangle. The
// IrisStyle variants slide each quarter along one axis only; the others move them along both axes.
// A and B are the distance travelled, K/(N+1) of the half width and half height.
void Iris(const TTransitionInput& In, TFrameSink& Sink)
{
    const TBitmap32& S = *In.S;
    const TBitmap32& E = *In.E;
    const int W = S.Width(), H = S.Height(), N = In.N;
    const bool IrisStyle = In.Params[0] == 1;
    const bool MoveNew = In.Params[1] == 1;
    const int Hw = W / 2, Hh = H / 2;
    // With an odd W or H, the right or bottom quarters are one pixel larger; a dimension of 1
    // gives empty quarters, which are skipped.
    const TRect Quarters[4] = {{0, 0, Hw, Hh}, {Hw, 0, W, Hh}, {0, Hh, Hw, H}, {Hw, Hh, W, H}};
    auto Rect = [](double L, double T, double R, double B) { return TRect{Round(L), Round(T), Round(R), Round(B)}; };
    for (int K = 1; K <= N; ++K) {
        const double A = K * W / double(N + 1) / 2;
        const double B = K * H / double(N + 1) / 2;
        TRect D[4];
        if (MoveNew && !IrisStyle) {
            D[0] = Rect(A - Hw, B - Hh, A, B);
            D[1] = Rect(W - A, B - Hh, W - A + Hw, B);
            D[2] = Rect(A - Hw, H - B, A, H - B + Hh);
            D[3] = Rect(W - A, H - B, W - A + Hw, H - B + Hh);
        } else if (MoveNew) {
            D[0] = Rect(A - Hw, 0, A, Hh);
            D[1] = Rect(Hw, B - Hh, W, B);
            D[2] = Rect(0, H - B, Hw, H - B + Hh);
            D[3] = Rect(W - A, Hh, W - A + Hw, H);
        } else if (!IrisStyle) {
            D[0] = Rect(-A, -B, -A + Hw, -B + Hh);
            D[1] = Rect(A + Hw, -B, A + W, -B + Hh);
            D[2] = Rect(-A, B + Hh, -A + Hw, B + H);
            D[3] = Rect(A + Hw, B + Hh, A + W, B + H);
        } else {
            D[0] = Rect(-A, 0, -A + Hw, Hh);
            D[1] = Rect(Hw, -B, W, -B + Hh);
            D[2] = Rect(0, B + Hh, Hw, B + H);
            D[3] = Rect(A + Hw, Hh, A + W, H);
        }
        TBitmap32 Dst = MoveNew ? S : E;
        const TBitmap32& Moving = MoveNew ? E : S;
        for (int Q = 0; Q < 4; ++Q)
            if (!Quarters[Q].IsEmpty())
                Moving.DrawTo(Dst, D[Q], Quarters[Q], TDrawOptions::Opaque(TResampler::Draft));
        Sink.Add(Dst);
    }
}

// Scaled (Params[0] 0) stretches the whole moving picture into R; otherwise only the part lying
// inside R is copied there. MoveNew grows R from the centre; the old picture instead shrinks in
// from the borders. E.g. W=100, N=4: A steps by 10, so the new picture's width goes 20, 40, 60,
// 80.
void Zoom(const TTransitionInput& In, TFrameSink& Sink)
{
    const TBitmap32& S = *In.S;
    const TBitmap32& E = *In.E;
    const int W = S.Width(), H = S.Height(), N = In.N;
    const bool Scaled = In.Params[0] == 0;
    const bool MoveNew = In.Params[1] == 1;
    const int Hw = W / 2, Hh = H / 2;
    for (int K = 1; K <= N; ++K) {
        const double A = W / double(N + 1) / 2 * K;
        const double B = H / double(N + 1) / 2 * K;
        const TRect R = MoveNew ? TRect{Round(Hw - A), Round(Hh - B), Round(A + Hw), Round(B + Hh)}
                                : TRect{Round(A), Round(B), Round(W - A), Round(H - B)};
        TBitmap32 Dst = MoveNew ? S : E;
        const TBitmap32& Moving = MoveNew ? E : S;
        if (Scaled)
            Moving.DrawTo(Dst, R, BlendDraft());
        else
            Moving.DrawTo(Dst, R, R, BlendDraft());
        Sink.Add(Dst);
    }
}

// The count is made even so that the frames split into two halves: the old picture narrows towards
// the centre line, then the new one widens from it, each over the Background colour from
// Params[1]. E.g. N=5 becomes 6, with Half 3 and Fw=W/7.
void Spin(const TTransitionInput& In, TFrameSink& Sink)
{
    const TBitmap32& S = *In.S;
    const TBitmap32& E = *In.E;
    const int W = S.Width(), H = S.Height();
    const int N = In.N + In.N % 2;
    const bool Vertical = In.Params[0] == 0;
    const TColor32 Background = TColor32(In.Params[1]);
    const int Half = N / 2;
    const double Fw = W / double(N + 1), Fh = H / double(N + 1);
    TBitmap32 Dst(W, H);
    for (int K = 1; K <= N; ++K) {
        // Cleared on every frame because Dst is reused.
        Dst.Clear(Background);
        if (K <= Half) {
            const TRect R = Vertical ? TRect{Round(Fw * K), 0, Round(W - Fw * K), H}
                                     : TRect{0, Round(Fh * K), W, Round(H - Fh * K)};
            S.DrawTo(Dst, R, BlendDraft());
        } else {
            const int C = K - Half;
            const TRect R = Vertical ? TRect{Round(W / 2 - Fw * C), 0, Round(W / 2 + Fw * C), H}
                                     : TRect{0, Round(H / 2 - Fh * C), W, Round(H / 2 + Fh * C)};
            E.DrawTo(Dst, R, BlendDraft());
        }
        Sink.Add(Dst);
    }
}

// Makes only N-1 frames, with the new picture's opacity at 255*K/N; e.g. N=4 gives 63, 127, 191,
// since integer division truncates.
void Fade(const TTransitionInput& In, TFrameSink& Sink)
{
    const int N = In.N;
    for (int K = 1; K <= N - 1; ++K) {
        TBitmap32 Dst = *In.S;
        In.E->DrawTo(Dst, 0, 0, TDrawOptions::Blend(TCombineMode::cmMerge, std::uint8_t(255 * K / N), TResampler::Draft));
        Sink.Add(Dst);
    }
}

// A picture ready to be turned: its outermost rows and columns transparent (colour kept), so
// that the smooth sampling fades its edges out instead of cutting them.
TBitmap32 PrepareMoving(const TBitmap32& P)
{
    TBitmap32 M = P;
    const int W = M.Width(), H = M.Height();
    auto Clear = [&](int X, int Y) { M.SetPixel(X, Y, M.Pixel(X, Y) & 0x00FFFFFF); };
    for (int X = 0; X < W; ++X) {
        Clear(X, 0);
        Clear(X, H - 1);
    }
    for (int Y = 0; Y < H; ++Y) {
        Clear(0, Y);
        Clear(W - 1, Y);
    }
    return M;
}

// The old picture turns over the new one by Angle times K/N, so the last frame reaches the full
// angle. Center picks the pivot: 0 the middle, 1 top-left, 2 top-right, 3 bottom-left, 4
// bottom-right. The first translation brings the pivot to the origin, and the second takes it back
// after the rotation.
void Rotate(const TTransitionInput& In, TFrameSink& Sink)
{
    const int W = In.S->Width(), H = In.S->Height(), N = In.N;
    const int Angle = In.Params[0];
    const bool Ccw = In.Params[1] == 1;
    const int Center = In.Params[2];
    double Dx = 0, Dy = 0;
    switch (Center) {
    case 0: Dx = (1 - W) / 2.0; Dy = (1 - H) / 2.0; break;
    case 2: Dx = 1 - W; break;
    case 3: Dy = 1 - H; break;
    case 4: Dx = 1 - W; Dy = 1 - H; break;
    default: break;
    }
    // Prepared once, outside the loop, since every frame turns the same picture.
    const TBitmap32 Moving = PrepareMoving(*In.S);
    for (int K = 1; K <= N; ++K) {
        TBitmap32 Dst = *In.E;
        TAffineTransformation T;
        T.SetSrcRect({0, 0, double(W), double(H)});
        T.Translate(Dx, Dy);
        const double A = double(Angle) * K / N;
        T.Rotate(0, 0, Ccw ? A : -A);
        T.Translate(-Dx, -Dy);
        Transform(Dst, Moving, T, TBitmap32Helper::ForegroundOnBackground());
        Sink.Add(Dst);
    }
}

// The sparkle is scaled to Size percent of its own size, and each frame lays PerFrame copies at
// random places. Base is about how many sparkles cover half the picture: e.g. 640x480 with 32x32
// sparkles gives 150, and Amount 25 then lays 150 per frame.
void Sparkles(const TTransitionInput& In, TFrameSink& Sink, TRandomSource& Rnd)
{
    if (!In.Sparkle || In.Sparkle->Empty())
        return;
    const TBitmap32& S = *In.S;
    const int W = S.Width(), H = S.Height();
    const int Size = In.Params[0], Amount = In.Params[1];
    const bool Noise = In.Params[2] == 1;
    const int Pw = In.Sparkle->Width(), Ph = In.Sparkle->Height();
    const int Sw = Size * Pw / 100, Sh = Size * Ph / 100;
    const std::int64_t Area = std::int64_t(Sw) * Sh;
    // An Area below 1 (Size 0 or a zero-sized sparkle) is kept out of the division.
    const int Base = Area < 1 ? 1 : std::max(1, Round(double(W) * H / double(Area) / 2));
    const int PerFrame = Amount * Base / 25;
    const int Frames = TransitionFrameCount(int(TE::teSparkles), In.N);
    // Every sparkle has the same size: it is resampled once, then only laid.
    TBitmap32 Scaled(std::max(Sw, 0), std::max(Sh, 0));
    if (!Scaled.Empty())
        In.Sparkle->DrawTo(Scaled, Scaled.BoundsRect(), TDrawOptions::Opaque(TResampler::Draft));
    const TDrawOptions Lay = TBitmap32Helper::ForegroundOnBackground();
    for (int F = 0; F < Frames; ++F) {
        TBitmap32 Dst = S;
        for (int I = 0; I < PerFrame; ++I) {
            // The range reaches Sw and Sh past each side, so a sparkle can straddle any edge.
            const int X = Rnd.Random(W + 2 * Sw) - Sw;
            const int Y = Rnd.Random(H + 2 * Sh) - Sh;
            if (!Scaled.Empty())
                Scaled.DrawTo(Dst, X, Y, Lay);
        }
        // Noise replaces about a ninth of the pixels, chosen at random with possible repeats, with
        // white at a random alpha.
        if (Noise) {
            for (int I = 0; I < W * H / 9; ++I) {
                const int Px = Rnd.Random(W);
                const int Py = Rnd.Random(H);
                const auto A = std::uint32_t(Rnd.Random(255));
                Dst.SetPixel(Px, Py, (A << 24) | 0x00FFFFFF);
            }
        }
        Sink.Add(Dst);
    }
}

// F is the scale for each frame. The new picture grows from 1/N to full (zoom in) or shrinks from
// nearly 3 down to 1 (zoom out). The old picture grows from just over 1 to 3, or shrinks to
// nothing at K=N. Over the N frames the picture makes one full turn.
void ZoomAndRotate(const TTransitionInput& In, TFrameSink& Sink)
{
    const int W = In.S->Width(), H = In.S->Height(), N = In.N;
    const bool New = In.Params[0] == 1, ZoomIn = In.Params[1] == 1, Clockwise = In.Params[2] == 1;
    const TBitmap32 Moving = PrepareMoving(New ? *In.E : *In.S);
    for (int K = 1; K <= N; ++K) {
        TBitmap32 Dst = New ? *In.S : *In.E;
        double F;
        if (New)
            F = ZoomIn ? double(K) / N : double(3 * N - 2 * K) / N;
        else
            F = ZoomIn ? double(N + 2 * K) / N : double(N - K) / N;
        if (F > 0) {  // the old picture zoomed out to nothing leaves the new one alone
            TAffineTransformation T;
            T.SetSrcRect({0, 0, double(W), double(H)});
            T.Translate((1 - W) / 2.0, (1 - H) / 2.0);
            const double A = 360.0 * K / N;
            T.Rotate(0, 0, Clockwise ? -A : A);
            T.Scale(F, F);
            T.Translate((W - 1) / 2.0, (H - 1) / 2.0);
            Transform(Dst, Moving, T, TBitmap32Helper::ForegroundOnBackground());
        }
        Sink.Add(Dst);
    }
}

// X laid onto Dst through Mask's alpha: full coverage copies, partial coverage blends X with its
// alpha scaled by the coverage, none leaves Dst.
void LayThroughMask(TBitmap32& Dst, const TBitmap32& X, const TBitmap32& Mask)
{
    const std::size_t Count = std::size_t(Dst.Width()) * std::size_t(Dst.Height());
    TColor32* D = Dst.Bits();
    const TColor32* P = X.Bits();
    const TColor32* M = Mask.Bits();
    for (std::size_t I = 0; I < Count; ++I) {
        const std::uint32_t C = AlphaComponent(M[I]);
        if (C == 255) {
            D[I] = P[I];
        } else if (C > 0) {
            const auto A = std::uint32_t(std::clamp(Round(AlphaComponent(P[I]) * C / 255.0), 0, 255));
            D[I] = MergeReg((P[I] & 0x00FFFFFF) | (A << 24), D[I]);
        }
    }
}

// Out grows the ellipse from the centre and shows the new picture inside it. Otherwise the ellipse
// starts around the whole frame and shrinks, uncovering the new picture outside it. Dw and Dh are
// the box sizes that enclose the frame: the diagonal for a circle, or sqrt(2) times each side for
// an ellipse of the frame's shape.
void Ellipse(const TTransitionInput& In, TFrameSink& Sink)
{
    const int W = In.S->Width(), H = In.S->Height(), N = In.N;
    const bool Out = In.Params[0] == 1, Circle = In.Params[1] == 1;
    const float Sqrt2 = std::sqrt(2.0f);
    const float Dw = Circle ? std::sqrt(float(W) * W + float(H) * H) : Sqrt2 * float(W);
    const float Dh = Circle ? Dw : Sqrt2 * float(H);
    int L = W / 2, R = W / 2, T = H / 2, B = H / 2;
    if (!Out) {
        L -= Round(Dw / 2);
        R += Round(Dw / 2);
        T -= Round(Dh / 2);
        B += Round(Dh / 2);
    }
    const float Sx = Dw / float(2 * N), Sy = Dh / float(2 * N);
    // Shrinking rounds the step up, while growing rounds to nearest; e.g. Sx 12.3 shrinks each
    // side by 13 but grows it by 12.
    const int Gx = Out ? Round(Sx) : -int(std::ceil(Sx));
    const int Gy = Out ? Round(Sy) : -int(std::ceil(Sy));
    TBitmap32 Mask(W, H);
    for (int K = 1; K <= N; ++K) {
        TBitmap32 Dst = Out ? *In.S : *In.E;
        L -= Gx;
        R += Gx;
        T -= Gy;
        B += Gy;
        Mask.Clear(0);
        // Once the box has closed, the mask stays empty and only Dst shows.
        if (R > L && B > T) {
            // The ellipse inscribed in (L, T, R, B) as four cubic Bezier arcs, flattened.
            const double Cx = (L + R) / 2.0, Cy = (T + B) / 2.0, Rx = (R - L) / 2.0, Ry = (B - T) / 2.0;
            // The usual constant for approximating a quarter ellipse with one cubic Bezier curve.
            constexpr double Kappa = 0.5522847498307936;
            TPolygon32 Poly;
            const TFloatPoint Ends[5] = {{Cx + Rx, Cy}, {Cx, Cy + Ry}, {Cx - Rx, Cy}, {Cx, Cy - Ry}, {Cx + Rx, Cy}};
            for (int Q = 0; Q < 4; ++Q) {
                const TFloatPoint P0 = Ends[Q], P3 = Ends[Q + 1];
                // Control points run along the tangents at the two ends.
                const TFloatPoint T0{(P0.Y - Cy) / Ry * -Rx, (P0.X - Cx) / Rx * Ry};  // tangent at P0
                const TFloatPoint T3{(P3.Y - Cy) / Ry * -Rx, (P3.X - Cx) / Rx * Ry};  // tangent at P3
                const TFloatPoint C1{P0.X + Kappa * T0.X, P0.Y + Kappa * T0.Y};
                const TFloatPoint C2{P3.X - Kappa * T3.X, P3.Y - Kappa * T3.Y};
                constexpr int Steps = 24;
                for (int I = 0; I < Steps; ++I) {
                    const double U = double(I) / Steps, V = 1 - U;
                    const double B0 = V * V * V, B1 = 3 * V * V * U, B2 = 3 * V * U * U, B3 = U * U * U;
                    Poly.Add({B0 * P0.X + B1 * C1.X + B2 * C2.X + B3 * P3.X, B0 * P0.Y + B1 * C1.Y + B2 * C2.Y + B3 * P3.Y});
                }
            }
            Poly.DrawFill(Mask, clWhite32);
        }
        LayThroughMask(Dst, Out ? *In.E : *In.S, Mask);
        Sink.Add(Dst);
    }
}

// A sector swept from the top grows by a full turn divided by N each frame, and the new picture
// shows through it. The arc is split into steps of at most pi/90; e.g. N=4 gives a first frame
// sweeping pi/2 in 45 steps.
void Clock(const TTransitionInput& In, TFrameSink& Sink)
{
    const int W = In.S->Width(), H = In.S->Height(), N = In.N;
    const bool Clockwise = In.Params[0] == 1;
    const double Cx = W / 2.0, Cy = H / 2.0;
    const double R = std::sqrt(Cx * Cx + Cy * Cy);
    TBitmap32 Mask(W, H);
    for (int K = 1; K <= N; ++K) {
        TBitmap32 Dst = *In.S;
        Mask.Clear(0);
        const double Sweep = 2 * std::numbers::pi * K / N;
        const int Steps = std::max(2, int(std::ceil(Sweep / (std::numbers::pi / 90))));
        const double Step = Sweep / Steps;
        // Vertices outside the circle, so that the chords between them still reach every
        // pixel the sector covers: the last frame shows the end picture whole.
        const double Rv = R / std::cos(Step / 2) + 1;
        TPolygon32 Poly;
        Poly.Add({Cx, Cy});
        for (int I = 0; I <= Steps; ++I) {
            const double A = std::numbers::pi / 2 + (Clockwise ? -1 : 1) * Step * I;
            Poly.Add({Cx + Rv * std::cos(A), Cy - Rv * std::sin(A)});  // y grows downwards
        }
        Poly.DrawFill(Mask, clWhite32);
        LayThroughMask(Dst, *In.E, Mask);
        Sink.Add(Dst);
    }
}

}  // namespace

int TransitionFrameCount(int Effect, int N)
{
    // An unknown effect counts 0 frames. Spin rounds N up to even, Fade makes one fewer, and
    // Sparkles makes N/3.9 rounded but at least 2, e.g. 5 for N=20.
    if (Effect < 1 || Effect > TransitionEffectCount)
        return 0;
    switch (TE(Effect)) {
    case TE::teSpin: return N + N % 2;
    case TE::teFade: return std::max(N - 1, 0);
    case TE::teSparkles: return std::max(2, Round(N / 3.9));
    default: return N;
    }
}

std::uint64_t TransitionBytes(int W, int H, int Effect, int N)
{
    // Counts 2*frames+4 pictures of W x H, with negative sizes taken as 0.
    return PictureBytes(std::uint64_t(std::max(W, 0)), std::uint64_t(std::max(H, 0)),
                        2 * std::uint64_t(TransitionFrameCount(Effect, N)) + 4);
}

TBitmap32 PrepareEndFrame(const TBitmap32& EndFrame)
{
    TBitmap32 E = EndFrame;
    TEditableImage::ChangeTransparentColor(E, EndFrame, true);
    return E;
}

int TransitionEndFrame(int StartFrame, int FrameCount)
{
    // The frame after the start, wrapping to the first: with 5 frames, start 4 gives 0.
    const int End = StartFrame + 1;
    return End >= FrameCount ? 0 : End;
}

TEditableImage GenerateTransition(int Effect, const TTransitionInput& In, int Delay)
{
    TFrameSink Sink(In);
    // Bad input gives an empty result rather than an error: a missing or empty picture, unequal
    // sizes, N below 1, or an unknown effect.
    if (!In.S || !In.E || In.S->Empty() || In.S->Width() != In.E->Width() || In.S->Height() != In.E->Height() ||
        In.N < 1 || Effect < 1 || Effect > TransitionEffectCount)
        return std::move(Sink.Out);
    // Only Sparkles draws from this source.
    TRandomSource& Rnd = In.Random ? *In.Random : ProgramRandom();
    switch (TE(Effect)) {
    case TE::teSlide: Slide(In, Sink); break;
    case TE::teSlideCorners: SlideCorners(In, Sink); break;
    case TE::teIris: Iris(In, Sink); break;
    case TE::teZoom: Zoom(In, Sink); break;
    case TE::teSpin: Spin(In, Sink); break;
    case TE::teFade: Fade(In, Sink); break;
    case TE::teRotate: Rotate(In, Sink); break;
    case TE::teSparkles: Sparkles(In, Sink, Rnd); break;
    case TE::teZoomAndRotate: ZoomAndRotate(In, Sink); break;
    case TE::teEllipse: Ellipse(In, Sink); break;
    case TE::teClock: Clock(In, Sink); break;
    }
    for (auto& F : Sink.Out.Frames)
        F.AnimateInterval = Delay;
    return std::move(Sink.Out);
}

TTransitionInsert TransitionInsertFor(int Effect)
{
    if (Effect == int(TE::teSparkles))
        return {false, true};
    return {true, false};
}

void InsertTransitionFrames(TEditableImage& Doc, int StartFrame, const TEditableImage& Frames,
                            const TTransitionInsert& Insert)
{
    // Nothing generated inserts nothing; removing the start frame then would only lose it.
    if (Frames.Count == 0 || StartFrame < 0 || StartFrame >= Doc.Count)
        return;
    // Each frame is appended, given the generated frame's data, then moved, so the I-th one lands
    // at StartFrame+I+1 and the run keeps its order.
    for (int I = 0; I < Frames.Count; ++I) {
        const int At = Doc.AddFrame32(Frames.Frames[std::size_t(I)].B);
        Doc.AssignFrameData(At, Frames.Frames[std::size_t(I)]);
        Doc.MoveFrame(At, StartFrame + I + 1);
    }
    if (!Insert.IncludeStartFrame)
        Doc.DeleteFrame(StartFrame);
    // The counts are equal only when the start frame was deleted and was the document's only
    // frame, so the document now holds nothing but the generated frames.
    if (Insert.TryForceLoop && Frames.Count == Doc.Count) {
        Doc.Looping = true;
        Doc.RepeatCount = 0;
    }
}

}  // namespace loomstep

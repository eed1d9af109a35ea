/*
 * Pixel operations on TBitmap32, a width x height array of 32-bit ARGB pixels stored row after
 * row. It covers filling, lines, flips, rotations and rolls, scaled and unscaled drawing onto
 * another bitmap, and conversion from and to QImage. Rectangles are clipped through IntersectRect.
 * Scaled drawing first builds a resampled copy with Resample, and each DrawTo ends in Compose,
 * which applies TDrawOptions through CombinePixel or a faster special case. Text is rendered by Qt
 * into a coverage mask and merged here.
 */
#include "bitmap32.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace loomstep {

TRect IntersectRect(const TRect& A, const TRect& B)
{
    // An empty intersection comes back as a default TRect rather than an inverted one; e.g. {0, 0,
    // 10, 10} and {5, 5, 20, 20} give {5, 5, 10, 10}, while {0, 0, 5, 5} and {8, 8, 9, 9} give the
    // default.
    TRect R{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right), std::min(A.Bottom, B.Bottom)};
    if (R.IsEmpty())
        return {};
    return R;
}

TResampler ResamplerByName(std::string_view Name)
{
    // Any unrecognised name selects Nearest.
    if (Name == "TDraftResampler")
        return TResampler::Draft;
    if (Name == "TLinearResampler")
        return TResampler::Linear;
    return TResampler::Nearest;
}

void CombinePixel(const TDrawOptions& Options, TColor32 F, TColor32& B)
{
    switch (Options.DrawMode) {
    case TDrawMode::dmOpaque:
        B = F;
        break;
    case TDrawMode::dmBlend:
        B = CombineReg(Options.CombineMode, F, B, Options.MasterAlpha);
        break;
    case TDrawMode::dmCustom:
        // dmCustom without a callback leaves B unchanged.
        if (Options.OnPixelCombine)
            Options.OnPixelCombine(F, B, Options.MasterAlpha);
        break;
    }
}

void TBitmap32::SetSize(int Width, int Height, TColor32 Fill)
{
    // Negative sizes become 0, which gives an empty bitmap.
    FWidth = std::max(Width, 0);
    FHeight = std::max(Height, 0);
    FBits.Assign(std::size_t(FWidth) * std::size_t(FHeight), Fill);
}

void TBitmap32::SetSizeUninitialised(int Width, int Height)
{
    FWidth = std::max(Width, 0);
    FHeight = std::max(Height, 0);
    FBits.AssignUninitialised(std::size_t(FWidth) * std::size_t(FHeight));
}

void TBitmap32::UseArenaSlot(int Width, int Height, const std::shared_ptr<TPixelArena>& Arena, std::size_t Slot)
{
    FBits.AssignSlot(Arena, Slot);
    FWidth = std::max(Width, 0);
    FHeight = std::max(Height, 0);
}

void TBitmap32::SetPixelTS(int X, int Y, TColor32 C, TCombineMode Mode)
{
    // Points outside the bitmap are ignored.
    if (Contains(X, Y))
        SetPixel(X, Y, CombineReg(Mode, C, Pixel(X, Y)));
}

void TBitmap32::Clear(TColor32 C)
{
    std::fill(FBits.begin(), FBits.end(), C);
}

void TBitmap32::ResetAlpha(std::uint8_t Alpha)
{
    const TColor32 A = TColor32(Alpha) << 24;
    for (auto& P : FBits)
        P = (P & 0x00FFFFFF) | A;
}

void TBitmap32::FillRectS(int Left, int Top, int Right, int Bottom, TColor32 C)
{
    // Right and Bottom are exclusive. The rectangle is clipped first, so one lying off the bitmap
    // fills nothing.
    const TRect R = IntersectRect({Left, Top, Right, Bottom}, BoundsRect());
    for (int Y = R.Top; Y < R.Bottom; ++Y)
        std::fill(ScanLine(Y) + R.Left, ScanLine(Y) + R.Right, C);
}

void TBitmap32::FillRectTS(int Left, int Top, int Right, int Bottom, TColor32 C, TCombineMode Mode)
{
    const TRect R = IntersectRect({Left, Top, Right, Bottom}, BoundsRect());
    for (int Y = R.Top; Y < R.Bottom; ++Y)
        for (TColor32* P = ScanLine(Y) + R.Left; P < ScanLine(Y) + R.Right; ++P)
            *P = CombineReg(Mode, C, *P);
}

void TBitmap32::FrameRectS(int Left, int Top, int Right, int Bottom, TColor32 C)
{
    // Right and Bottom are exclusive, so the outline runs along Right - 1 and Bottom - 1; an empty
    // rectangle draws nothing.
    if (Right <= Left || Bottom <= Top)
        return;
    LineS(Left, Top, Right - 1, Top, C);
    LineS(Left, Bottom - 1, Right - 1, Bottom - 1, C);
    LineS(Left, Top, Left, Bottom - 1, C);
    LineS(Right - 1, Top, Right - 1, Bottom - 1, C);
}

namespace {

// Bresenham from (X1, Y1) to (X2, Y2), calling Plot for every pixel.
template <class F>
void Bresenham(int X1, int Y1, int X2, int Y2, bool SkipLast, F&& Plot)
{
    // Integer error form covering all eight directions: Dy is negative, and each step moves along
    // x, y or both as the error demands. E.g. (0, 0) to (3, 1) plots (0, 0), (1, 0), (2, 1), (3,
    // 1). SkipLast leaves out the end point, so joined segments do not plot their shared point
    // twice.
    const int Dx = std::abs(X2 - X1);
    const int Dy = -std::abs(Y2 - Y1);
    const int Sx = X1 < X2 ? 1 : -1;
    const int Sy = Y1 < Y2 ? 1 : -1;
    int Err = Dx + Dy;
    for (;;) {
        const bool Last = X1 == X2 && Y1 == Y2;
        if (!(Last && SkipLast))
            Plot(X1, Y1);
        if (Last)
            break;
        const int E2 = 2 * Err;
        if (E2 >= Dy) {
            Err += Dy;
            X1 += Sx;
        }
        if (E2 <= Dx) {
            Err += Dx;
            Y1 += Sy;
        }
    }
}

}  // namespace

void TBitmap32::LineS(int X1, int Y1, int X2, int Y2, TColor32 C, bool SkipLast)
{
    Bresenham(X1, Y1, X2, Y2, SkipLast, [&](int X, int Y) { SetPixelS(X, Y, C); });
}

void TBitmap32::LineTS(int X1, int Y1, int X2, int Y2, TColor32 C, bool SkipLast, TCombineMode Mode)
{
    Bresenham(X1, Y1, X2, Y2, SkipLast, [&](int X, int Y) { SetPixelTS(X, Y, C, Mode); });
}

void TBitmap32::LineAS(double X1, double Y1, double X2, double Y2, TColor32 C, TCombineMode Mode)
{
    // Xiaolin Wu's line: two pixels across the line share its coverage.
    auto Plot = [&](int X, int Y, double Coverage) {
        // The alpha is rounded, and pixels whose scaled alpha comes to 0 are not touched.
        const auto A = std::uint32_t(std::lround(AlphaComponent(C) * std::clamp(Coverage, 0.0, 1.0)));
        if (A > 0)
            SetPixelTS(X, Y, (C & 0x00FFFFFF) | (A << 24), Mode);
    };
    // Steep lines are walked along y by swapping the axes, and Put swaps them back; the ends are
    // then ordered so that X only grows.
    const bool Steep = std::abs(Y2 - Y1) > std::abs(X2 - X1);
    if (Steep) {
        std::swap(X1, Y1);
        std::swap(X2, Y2);
    }
    if (X1 > X2) {
        std::swap(X1, X2);
        std::swap(Y1, Y2);
    }
    const double Dx = X2 - X1;
    // Dx is zero only when both ends coincide, because a line that is not steep has |dx| >= |dy|;
    // rounding then gives a single column.
    const double Gradient = Dx == 0 ? 1.0 : (Y2 - Y1) / Dx;
    auto Put = [&](int Major, int Minor, double Coverage) {
        if (Steep)
            Plot(Minor, Major, Coverage);
        else
            Plot(Major, Minor, Coverage);
    };
    const int XStart = int(std::lround(X1));
    const int XEnd = int(std::lround(X2));
    for (int X = XStart; X <= XEnd; ++X) {
        // E.g. Y = 2.25 gives pixel 2 a coverage of 0.75 and pixel 3 a coverage of 0.25, each
        // scaling C's alpha; a whole-number Y puts all the coverage on one pixel.
        const double Y = Y1 + Gradient * (X - X1);
        const double Fl = std::floor(Y);
        const double Frac = Y - Fl;
        Put(X, int(Fl), 1 - Frac);
        if (Frac > 0)
            Put(X, int(Fl) + 1, Frac);
    }
}

void TBitmap32::FlipHorz()
{
    for (int Y = 0; Y < FHeight; ++Y)
        std::reverse(ScanLine(Y), ScanLine(Y) + FWidth);
}

void TBitmap32::FlipVert()
{
    // Rows are swapped in pairs from the outside in; the middle row of an odd height stays where
    // it is.
    for (int Y = 0; Y < FHeight / 2; ++Y)
        std::swap_ranges(ScanLine(Y), ScanLine(Y) + FWidth, ScanLine(FHeight - 1 - Y));
}

void TBitmap32::Rotate90()
{
    Turn(true);
}

void TBitmap32::Rotate180()
{
    // Rows are contiguous, so reversing the whole buffer reverses both the row order and every
    // row.
    std::reverse(FBits.begin(), FBits.end());
}

void TBitmap32::Rotate270()
{
    Turn(false);
}

void TBitmap32::Turn(bool Clockwise)
{
    // The result is H wide and W high. Clockwise, source (x, y) lands at (H - 1 - y, x);
    // counter-clockwise at (y, W - 1 - x).
    TPixelStore R;
    R.AssignUninitialised(FBits.size());  // every pixel is written below
    for (int Y = 0; Y < FHeight; ++Y)
        for (int X = 0; X < FWidth; ++X) {
            // The target index uses FHeight as the new row width; e.g. for a bitmap 3 wide and 2
            // high turned clockwise, source (0, 0) goes to (1, 0), index 1, and (2, 1) goes to (0,
            // 2), index 4.
            const std::size_t Tx = std::size_t(Clockwise ? FHeight - 1 - Y : Y);
            const std::size_t Ty = std::size_t(Clockwise ? X : FWidth - 1 - X);
            R[Ty * std::size_t(FHeight) + Tx] = Pixel(X, Y);
        }
    std::swap(FWidth, FHeight);
    FBits = std::move(R);
}

void TBitmap32::Roll(int Dx, int Dy, bool FillBack, TColor32 FillColor)
{
    if (Empty())
        return;
    TPixelStore R;
    // Filled first so that, with FillBack, the uncovered parts get FillColor; when wrapping, every
    // pixel is overwritten.
    R.Assign(FBits.size(), FillColor);
    for (int Y = 0; Y < FHeight; ++Y) {
        int Ty = Y + Dy;
        // The double modulo keeps the index in range for negative shifts too; e.g. with Height 4
        // and Dy -1, row 0 goes to ((-1 % 4) + 4) % 4 = 3. With FillBack, rows shifted past the
        // edge are dropped.
        if (!FillBack)
            Ty = ((Ty % FHeight) + FHeight) % FHeight;
        else if (Ty < 0 || Ty >= FHeight)
            continue;
        for (int X = 0; X < FWidth; ++X) {
            int Tx = X + Dx;
            if (!FillBack)
                Tx = ((Tx % FWidth) + FWidth) % FWidth;
            else if (Tx < 0 || Tx >= FWidth)
                continue;
            R[std::size_t(Ty) * std::size_t(FWidth) + std::size_t(Tx)] = Pixel(X, Y);
        }
    }
    FBits = std::move(R);
}

namespace {

// The source pixels one destination pixel draws from along one axis, with their weights.
struct TContribution {
    int First = 0;
    std::vector<float> Weights;
};

std::vector<TContribution> Contributions(int SrcStart, int SrcLen, int DstLen, TResampler R, int SrcLimit)
{
    // For each destination pixel along one axis, its center is mapped into source coordinates and
    // given the source run [First, First + Weights.size()) with weights summing to 1. Nearest
    // takes the pixel under the center. Linear uses a tent of radius max(1, Scale), which widens
    // when shrinking. Draft uses that tent when enlarging and a box of width Scale when shrinking.
    // Runs are clipped to [0, SrcLimit), the whole source bitmap's extent.
    std::vector<TContribution> Out(std::size_t(std::max(DstLen, 0)));
    const double Scale = double(SrcLen) / DstLen;  // source pixels per destination pixel
    for (int D = 0; D < DstLen; ++D) {
        const double Center = SrcStart + (D + 0.5) * Scale;
        auto& C = Out[std::size_t(D)];
        if (R == TResampler::Nearest) {
            C.First = std::clamp(int(std::floor(Center)), 0, SrcLimit - 1);
            C.Weights = {1.0f};
            continue;
        }
        const bool Box = R == TResampler::Draft && Scale > 1;
        const double Radius = Box ? Scale / 2 : std::max(1.0, Scale);
        const int Lo = std::max(int(std::floor(Center - Radius)), 0);
        const int Hi = std::min(int(std::ceil(Center + Radius)), SrcLimit);
        C.First = Lo;
        double Sum = 0;
        for (int S = Lo; S < Hi; ++S) {
            double W;
            if (Box) {
                // The part of source pixel [S, S + 1] under the box.
                W = std::max(0.0, std::min(S + 1.0, Center + Radius) - std::max(double(S), Center - Radius));
            } else {
                // E.g. enlarging 2 pixels to 4 with Linear: Scale is 0.5, so pixel 1 has center
                // 0.75 and radius 1, with weight 0.75 for source 0 and 0.25 for source 1.
                W = std::max(0.0, 1.0 - std::abs(S + 0.5 - Center) / Radius);
            }
            C.Weights.push_back(float(W));
            Sum += W;
        }
        if (Sum <= 0) {  // a sample point outside the source: take the nearest edge pixel
            C.First = std::clamp(int(std::floor(Center)), 0, SrcLimit - 1);
            C.Weights = {1.0f};
            continue;
        }
        for (auto& W : C.Weights)
            W = float(W / Sum);
    }
    return Out;
}

// SrcRect of Src resampled to DstW x DstH. Colours are weighted by their alpha, so that the
// colour under transparent pixels does not bleed into the result.
TBitmap32 Resample(const TBitmap32& Src, const TRect& SrcRect, int DstW, int DstH, TResampler R)
{
    // With an empty destination or source, the bitmap is returned as constructed.
    TBitmap32 Out(DstW, DstH);
    if (Out.Empty() || SrcRect.IsEmpty())
        return Out;
    const auto Cx = Contributions(SrcRect.Left, SrcRect.Width(), DstW, R, Src.Width());
    const auto Cy = Contributions(SrcRect.Top, SrcRect.Height(), DstH, R, Src.Height());
    // Nearest needs no arithmetic: each destination pixel copies the one source pixel its two runs
    // pick.
    if (R == TResampler::Nearest) {
        for (int Y = 0; Y < DstH; ++Y) {
            const TColor32* Row = Src.ScanLine(Cy[std::size_t(Y)].First);
            TColor32* O = Out.ScanLine(Y);
            for (int X = 0; X < DstW; ++X)
                O[X] = Row[Cx[std::size_t(X)].First];
        }
        return Out;
    }
    // Horizontal pass into premultiplied rows (a, r a, g a, b a), only for the rows needed.
    const int RowLo = Cy.front().First;
    int RowHi = RowLo;
    for (const auto& C : Cy)
        RowHi = std::max(RowHi, C.First + int(C.Weights.size()));
    std::vector<float> Mid(std::size_t(RowHi - RowLo) * std::size_t(DstW) * 4);
    for (int Y = RowLo; Y < RowHi; ++Y) {
        const TColor32* Row = Src.ScanLine(Y);
        float* M = &Mid[std::size_t(Y - RowLo) * std::size_t(DstW) * 4];
        for (int X = 0; X < DstW; ++X, M += 4) {
            const auto& C = Cx[std::size_t(X)];
            float A = 0, Rr = 0, G = 0, B = 0;
            for (std::size_t K = 0; K < C.Weights.size(); ++K) {
                const TColor32 P = Row[C.First + int(K)];
                const float Wa = C.Weights[K] * float(AlphaComponent(P));
                A += Wa;
                Rr += Wa * float(RedComponent(P));
                G += Wa * float(GreenComponent(P));
                B += Wa * float(BlueComponent(P));
            }
            M[0] = A;
            M[1] = Rr;
            M[2] = G;
            M[3] = B;
        }
    }
    auto Byte = [](float V) { return std::uint32_t(std::clamp(std::lround(V), 0L, 255L)); };
    for (int Y = 0; Y < DstH; ++Y) {
        const auto& C = Cy[std::size_t(Y)];
        TColor32* O = Out.ScanLine(Y);
        for (int X = 0; X < DstW; ++X) {
            float A = 0, Rr = 0, G = 0, B = 0;
            for (std::size_t K = 0; K < C.Weights.size(); ++K) {
                const float* M = &Mid[(std::size_t(C.First + int(K) - RowLo) * std::size_t(DstW) + std::size_t(X)) * 4];
                A += C.Weights[K] * M[0];
                Rr += C.Weights[K] * M[1];
                G += C.Weights[K] * M[2];
                B += C.Weights[K] * M[3];
            }
            // Dividing by the summed alpha undoes the weighting. E.g. an invisible red pixel and
            // an opaque blue one at weights 0.5 each give A 127.5, red 0 and blue 255, so the
            // result is blue at alpha 128 with no red. A total alpha of zero gives 0, fully
            // transparent.
            O[X] = A <= 0 ? 0 : (Byte(A) << 24) | (Byte(Rr / A) << 16) | (Byte(G / A) << 8) | Byte(B / A);
        }
    }
    return Out;
}

// Src (already of DstRect's size) combined into Dst at DstRect, clipped.
void Compose(const TBitmap32& Src, int SrcX, int SrcY, TBitmap32& Dst, const TRect& DstRect, const TDrawOptions& O)
{
    const TRect R = IntersectRect(DstRect, Dst.BoundsRect());
    if (R.IsEmpty())
        return;
    // Clipping at the left or top shifts the source start as well; e.g. DstRect.Left -5 is clipped
    // to 0, and reading starts 5 pixels into the source row.
    const int Ox = SrcX + R.Left - DstRect.Left;
    const int Oy = SrcY + R.Top - DstRect.Top;
    for (int Y = R.Top; Y < R.Bottom; ++Y) {
        const TColor32* S = Src.ScanLine(Oy + Y - R.Top) + Ox;
        TColor32* D = Dst.ScanLine(Y) + R.Left;
        if (O.DrawMode == TDrawMode::dmOpaque) {
            std::memcpy(D, S, std::size_t(R.Width()) * sizeof(TColor32));
            continue;
        }
        if (O.DrawMode == TDrawMode::dmBlend && O.MasterAlpha == 255) {
            // Most pixels are fully opaque or fully transparent: no arithmetic for those.
            for (int X = 0; X < R.Width(); ++X) {
                const TColor32 F = S[X];
                // F >= 0xFF000000 means alpha 255. With cmBlend the destination keeps its alpha
                // and takes F's colour; any other mode stores F as it is. Pixels with alpha 0,
                // below 0x01000000, are skipped.
                if (F >= 0xFF000000u)
                    D[X] = O.CombineMode == TCombineMode::cmBlend ? (F & 0x00FFFFFF) | (D[X] & 0xFF000000) : F;
                else if (F >= 0x01000000u)
                    D[X] = CombineReg(O.CombineMode, F, D[X]);
            }
            continue;
        }
        for (int X = 0; X < R.Width(); ++X)
            CombinePixel(O, S[X], D[X]);
    }
}

}  // namespace

void TBitmap32::DrawTo(TBitmap32& Dst, int X, int Y, const TDrawOptions& Options) const
{
    Compose(*this, 0, 0, Dst, {X, Y, X + FWidth, Y + FHeight}, Options);
}

void TBitmap32::DrawTo(TBitmap32& Dst, const TRect& DstRect, const TDrawOptions& Options) const
{
    DrawTo(Dst, DstRect, BoundsRect(), Options);
}

void TBitmap32::DrawTo(TBitmap32& Dst, const TRect& DstRect, const TRect& SrcRect, const TDrawOptions& Options) const
{
    const TRect Src = IntersectRect(SrcRect, BoundsRect());
    if (Src.IsEmpty() || DstRect.IsEmpty())
        return;
    // A source rectangle lying wholly inside the bitmap and drawn at its own size is composed
    // directly, without resampling.
    if (Src == SrcRect && DstRect.Width() == Src.Width() && DstRect.Height() == Src.Height()) {
        Compose(*this, Src.Left, Src.Top, Dst, DstRect, Options);
        return;
    }
    // Only the visible part of the destination is resampled.
    const TRect Visible = IntersectRect(DstRect, Dst.BoundsRect());
    if (Visible.IsEmpty())
        return;
    // Scaled has DstRect's size, so it is composed from its origin, and Compose clips it to Dst.
    const TBitmap32 Scaled = Resample(*this, SrcRect, DstRect.Width(), DstRect.Height(), Options.Resampler);
    Compose(Scaled, 0, 0, Dst, DstRect, Options);
}

QImage TBitmap32::AsQImage()
{
    if (Empty())
        return QImage();
    // The QImage wraps FBits without copying. Writes through it reach the bitmap, and it stays
    // valid only while the pixel store stays in place.
    return QImage(reinterpret_cast<uchar*>(FBits.data()), FWidth, FHeight, FWidth * 4, QImage::Format_ARGB32);
}

QImage TBitmap32::ToQImage() const
{
    if (Empty())
        return QImage();
    QImage Image(FWidth, FHeight, QImage::Format_ARGB32);
    // A copy the caller owns, unaffected by later changes to the bitmap; it is filled row by row
    // through scanLine.
    for (int Y = 0; Y < FHeight; ++Y)
        std::memcpy(Image.scanLine(Y), ScanLine(Y), std::size_t(FWidth) * 4);
    return Image;
}

namespace {

QImage Composed(const QImage& Image, QColor Background)
{
    // Paints Image over a solid Background, flattening its transparency onto that colour.
    QImage Out(Image.size(), QImage::Format_ARGB32);
    Out.fill(Background);
    QPainter P(&Out);
    P.drawImage(0, 0, Image);
    return Out;
}

}  // namespace

void TBitmap32::Assign(const QImage& Image, TPictureKind Kind, std::optional<TSysColor> TransparentKey)
{
    if (Image.isNull()) {
        SetSize(0, 0);
        return;
    }
    auto CopyFrom = [this](const QImage& Argb) {
        // Every pixel is written below: no fill first.
        FWidth = Argb.width();
        FHeight = Argb.height();
        FBits.AssignUninitialised(std::size_t(FWidth) * std::size_t(FHeight));
        for (int Y = 0; Y < FHeight; ++Y)
            std::memcpy(ScanLine(Y), Argb.constScanLine(Y), std::size_t(FWidth) * 4);
    };
    // Alpha is recovered by drawing on white and on red. A pixel that is equal in both is fully
    // covered and becomes opaque; any other pixel gets alpha 0 and keeps its colour from the white
    // drawing. Partly transparent pixels therefore become fully transparent.
    auto AsMetafile = [&](const QImage& Picture) {
        const QImage OnWhite = Composed(Picture, Qt::white);
        const QImage OnRed = Composed(Picture, Qt::red);
        CopyFrom(OnWhite);
        for (int Y = 0; Y < FHeight; ++Y) {
            const auto* R = reinterpret_cast<const TColor32*>(OnRed.constScanLine(Y));
            TColor32* P = ScanLine(Y);
            for (int X = 0; X < FWidth; ++X)
                P[X] = P[X] == R[X] ? (P[X] | 0xFF000000) : (P[X] & 0x00FFFFFF);
        }
    };
    switch (Kind) {
    case TPictureKind::pkBitmap:
        // Without an alpha channel, the image is read as RGB32 and ResetAlpha then sets the alpha.
        if (Image.hasAlphaChannel()) {
            CopyFrom(Image.convertToFormat(QImage::Format_ARGB32));
        } else {
            CopyFrom(Image.convertToFormat(QImage::Format_RGB32));
            ResetAlpha();
        }
        break;
    case TPictureKind::pkIcon: {
        const QImage Argb = Image.convertToFormat(QImage::Format_ARGB32);
        CopyFrom(Argb);
        // An icon whose pixels all have alpha 0 carries no usable alpha, so its transparency is
        // worked out as for a metafile.
        if (std::all_of(FBits.begin(), FBits.end(), [](TColor32 P) { return AlphaComponent(P) == 0; }))
            AsMetafile(Argb);
        break;
    }
    case TPictureKind::pkMetafile:
        AsMetafile(Image.convertToFormat(QImage::Format_ARGB32));
        break;
    case TPictureKind::pkOther:
        // Other kinds are flattened onto white and made opaque.
        CopyFrom(Composed(Image, Qt::white));
        ResetAlpha();
        break;
    }
    // Pixels whose colour matches the key keep their colour and get alpha 0; this applies after
    // every kind above.
    if (TransparentKey) {
        const TColor32 Key = Color32(*TransparentKey) & 0x00FFFFFF;
        for (auto& P : FBits)
            if ((P & 0x00FFFFFF) == Key)
                P &= 0x00FFFFFF;
    }
}

void TBitmap32::TextOut(int X, int Y, const std::string& Text, const QFont& Font, TColor32 C)
{
    if (Empty() || Text.empty())
        return;
    // Qt draws the glyphs' coverage; the colour is merged here, so that text on a transparent
    // surface gets C's colour with the coverage as its alpha.
    const QString S = QString::fromStdString(Text);
    const QFontMetrics M(Font);
    // Box is where the text lies when (X, Y) is its top-left corner, so the baseline sits at Y +
    // ascent, with two pixels added on each side. QRect's right and bottom are inclusive, hence
    // the + 1 below.
    const QRect Box = M.boundingRect(S).translated(X, Y + M.ascent()).adjusted(-2, -2, 2, 2);
    const TRect Area = IntersectRect({Box.left(), Box.top(), Box.right() + 1, Box.bottom() + 1}, BoundsRect());
    if (Area.IsEmpty())
        return;
    // Mask covers only the clipped area. Drawing in white on transparent leaves each pixel's alpha
    // as the glyph coverage.
    QImage Mask(Area.Width(), Area.Height(), QImage::Format_ARGB32_Premultiplied);
    Mask.fill(Qt::transparent);
    {
        QPainter P(&Mask);
        P.setFont(Font);
        P.setPen(Qt::white);
        P.drawText(QPoint(X - Area.Left, Y + M.ascent() - Area.Top), S);
    }
    for (int Row = 0; Row < Area.Height(); ++Row) {
        const auto* Coverage = reinterpret_cast<const QRgb*>(Mask.constScanLine(Row));
        TColor32* D = ScanLine(Area.Top + Row) + Area.Left;
        for (int Col = 0; Col < Area.Width(); ++Col)
            if (const int A = qAlpha(Coverage[Col]))
                D[Col] = MergeReg((C & 0x00FFFFFF) | (MulDiv255(AlphaComponent(C), std::uint32_t(A)) << 24), D[Col]);
    }
}

std::pair<int, int> TBitmap32::TextExtent(const std::string& Text, const QFont& Font) const
{
    const QFontMetrics M(Font);
    // The width is the text's advance and the height is the font's line height, not the bounds of
    // the drawn glyphs.
    return {M.horizontalAdvance(QString::fromStdString(Text)), M.height()};
}

}  // namespace loomstep

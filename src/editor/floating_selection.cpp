/*
 * Keeps a selection floating over a working picture, held as three parts. SelPic is the lifted
 * picture, SelRect the rectangle it covers and SelBg a copy of what lies beneath it. Moving,
 * growing and resizing follow one order: put SelBg back onto Work, change the rectangle or
 * picture, capture the new background from a given source, and draw SelPic with a blend that never
 * makes a pixel more transparent. Resizing resamples from OrigSizePic, the picture as it was
 * before its first resize, which is cleared whenever a new picture is lifted. The helpers also
 * place and hit-test eight resize handles, rotate a picture into a trimmed bitmap, and pack or
 * unpack a picture's alpha channel as a byte block.
 */
#include "floating_selection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "transform32.h"

namespace loomstep {

// An opaque foreground pixel replaces the one below, and a fully transparent one leaves it. Only
// partial alpha is blended.
void CombineForegroundOnBackground(TColor32 F, TColor32& B, std::uint8_t /*MasterAlpha*/)
{
    const std::uint8_t A = AlphaComponent(F);
    if (A == 255) {
        B = F;
        return;
    }
    if (A == 0) return;
    const std::uint8_t Before = AlphaComponent(B);
    TColor32 R = BlendReg(F, B, 255);
    // Blending must not make the pixel below more transparent than it was.
    if (AlphaComponent(R) < Before) R |= TColor32(Before) << 24;
    B = R;
}

// Draw options that send every pixel through CombineForegroundOnBackground.
TDrawOptions SelectionDrawOptions()
{
    TDrawOptions O;
    O.DrawMode = TDrawMode::dmCustom;
    O.OnPixelCombine = CombineForegroundOnBackground;
    return O;
}

// Turns a drag from (X0, Y0) to (X, Y), in either direction, into a rectangle with exclusive right
// and bottom, clipped to a W x H picture. Dragging from (5, 5) to (2, 8) in a 4 x 10 picture gives
// left 2, top 5, right 4, bottom 9.
TRect DragRect(int X0, int Y0, int X, int Y, int W, int H)
{
    return {std::max(0, std::min(X0, X)), std::max(0, std::min(Y0, Y)), std::min(W, std::max(X0, X) + 1),
            std::min(H, std::max(Y0, Y) + 1)};
}

namespace {

// SelBg sized as SelPic, filled with Source's pixels under SelRect (transparent outside it).
void CaptureBackground(TEditorSelectionRecord& S, const TBitmap32& Source)
{
    S.SelBg.SetSize(S.SelPic.Width(), S.SelPic.Height(), 0);
    const TRect R = S.SelRect;
    // Copied with Opaque options, so the background's own alpha is kept exactly for DrawBackground
    // to put back.
    Source.DrawTo(S.SelBg, TRect{0, 0, R.Width(), R.Height()}, R, TDrawOptions::Opaque());
    // ClearArea reads HasBG to choose between restoring the background and erasing the area.
    S.HasBG = true;
}

void DrawSelection(const TEditorSelectionRecord& S, TBitmap32& Work)
{
    // Blended rather than copied, so transparent parts of the selection show the work picture
    // through.
    S.SelPic.DrawTo(Work, S.SelRect.Left, S.SelRect.Top, SelectionDrawOptions());
}

}  // namespace

void DrawBackground(const TEditorSelectionRecord& S, TBitmap32& Work)
{
    // An opaque copy, so it fully replaces whatever the selection had blended there.
    S.SelBg.DrawTo(Work, S.SelRect.Left, S.SelRect.Top, TDrawOptions::Opaque());
}

bool FloatRect(TEditorSelectionRecord& S, const TRect& Rect, const TBitmap32& Source)
{
    // Only a rectangle whose two corners coincide is refused. It clears IsSelected and leaves the
    // rest of the record alone.
    if (Rect.Left == Rect.Right && Rect.Top == Rect.Bottom) {
        S.IsSelected = false;
        return false;
    }
    // The corners are normalised, so a rectangle given right to left or bottom to top is accepted.
    const TRect R{std::min(Rect.Left, Rect.Right), std::min(Rect.Top, Rect.Bottom), std::max(Rect.Left, Rect.Right),
                  std::max(Rect.Top, Rect.Bottom)};
    S.IsSelected = true;
    S.SelRect = R;
    S.SelPic.SetSize(R.Width(), R.Height(), 0);
    // The pixels are copied into SelPic, but Work is not changed and no background is captured.
    // HasBG stays false until a later lift, move or resize captures one.
    Source.DrawTo(S.SelPic, TRect{0, 0, R.Width(), R.Height()}, R, TDrawOptions::Opaque());
    // A newly floated picture starts a new resize source.
    S.OrigSizePic = TBitmap32();
    S.SelBg.SetSize(R.Width(), R.Height(), 0);
    S.HasBG = false;
    return true;
}

void PlaceSelection(TEditorSelectionRecord& S, const TBitmap32& Picture, int X, int Y, TBitmap32& Work)
{
    // The rectangle takes the picture's own size at (X, Y). Any previous background is not put
    // back first.
    S.SelRect = {X, Y, X + Picture.Width(), Y + Picture.Height()};
    S.SelPic = Picture;
    LiftAtOrigin(S, Work);
}

void LiftAtOrigin(TEditorSelectionRecord& S, TBitmap32& Work)
{
    S.OrigSizePic = TBitmap32();
    // Captures from Work before drawing, so the background taken is the picture without this
    // selection on it.
    CaptureBackground(S, Work);
    S.IsSelected = true;
    DrawSelection(S, Work);
}

void MoveSelection(TEditorSelectionRecord& S, int Dx, int Dy, const TBitmap32& Background, TBitmap32& Work)
{
    // Restores the old area first, while SelRect still points at it. Moving first would restore at
    // the new place and leave the old pixels behind.
    DrawBackground(S, Work);
    S.SelRect = {S.SelRect.Left + Dx, S.SelRect.Top + Dy, S.SelRect.Right + Dx, S.SelRect.Bottom + Dy};
    // The new background is captured from Background, not from Work.
    CaptureBackground(S, Background);
    DrawSelection(S, Work);
}

void GrowSelection(TEditorSelectionRecord& S, int G, TBitmap32& Work)
{
    DrawBackground(S, Work);
    const TRect R = S.SelRect;
    S.SelRect = {R.Left - G, R.Top - G, R.Right + G, R.Bottom + G};
    // Grows by G on every side and copies the old picture into the middle, leaving a transparent
    // G-pixel border. A 10 x 6 selection grown by 2 becomes 14 x 10, with its pixels starting at
    // (2, 2).
    TBitmap32 Grown(S.SelRect.Width(), S.SelRect.Height(), 0);
    S.SelPic.DrawTo(Grown, G, G, TDrawOptions::Opaque());
    S.SelPic = std::move(Grown);
    // LiftAtOrigin also clears OrigSizePic and captures the larger background from Work, which
    // DrawBackground has just restored.
    LiftAtOrigin(S, Work);
}

void RedrawSelection(TEditorSelectionRecord& S, TBitmap32& Work)
{
    // The same SelRect is used for both steps, so this suits a SelPic changed in place.
    DrawBackground(S, Work);
    DrawSelection(S, Work);
}

namespace {

// Clears the selection's area as Del does; true when a captured background was put back.
bool ClearArea(TEditorSelectionRecord& S, TBitmap32& Work, TColor32 BgCol)
{
    // With a captured background, the area goes back to what it was, and HasBG is cleared so a
    // second call won't restore it again.
    if (S.HasBG) {
        DrawBackground(S, Work);
        S.HasBG = false;
        return true;
    }
    // Without one, SelPic itself is overwritten with BgCol at zero alpha and copied opaquely. The
    // area becomes fully transparent and the selection's pixels are gone.
    S.SelPic.Clear(BgCol & 0x00FFFFFF);
    S.SelPic.DrawTo(Work, S.SelRect.Left, S.SelRect.Top, TDrawOptions::Opaque());
    return false;
}

}  // namespace

bool DeleteSelection(TEditorSelectionRecord& S, TBitmap32& Work, TColor32 BgCol)
{
    // A restored background ends the selection. A cleared area leaves it selected. The return
    // value tells whether it is still selected.
    if (ClearArea(S, Work, BgCol)) S.IsSelected = false;
    return S.IsSelected;
}

std::pair<int, int> CenterOffset(const TEditorSelectionRecord& S, int W, int H)
{
    const TRect& R = S.SelRect;
    // The offset that centres the selection in a W x H picture. A selection from x 10 to 30 in
    // width 100 gives (100 - 20) / 2 - 10 = 30, which moves it to 40..60.
    return {(W + R.Left - R.Right) / 2 - R.Left, (H + R.Top - R.Bottom) / 2 - R.Top};
}

std::array<std::pair<int, int>, 8> HandlePositions(int Ax, int Ay, int Bx, int By)
{
    // Handles run clockwise from the top-left corner. Odd numbers are corners and even numbers are
    // edge midpoints. Midpoints use integer division.
    const int Mx = Ax + (Bx - Ax) / 2, My = Ay + (By - Ay) / 2;
    return {{{Ax, Ay}, {Mx, Ay}, {Bx, Ay}, {Bx, My}, {Bx, By}, {Mx, By}, {Ax, By}, {Ax, My}}};
}

int HandleAt(const std::array<std::pair<int, int>, 8>& Handles, int X, int Y)
{
    // Returns the 1-based handle number, or 0 for none. Each box spans Hx - 4 to Hx + 3. Where
    // boxes overlap, as on a tiny selection, the lower number wins.
    for (int I = 0; I < 8; ++I) {
        const auto [Hx, Hy] = Handles[std::size_t(I)];
        if (X >= Hx - 4 && X <= Hx + 3 && Y >= Hy - 4 && Y <= Hy + 3) return I + 1;
    }
    return 0;
}

bool ResizeSelection(TEditorSelectionRecord& S, int Handle, int X, int Y, bool KeepAspect, const TBitmap32& Start,
                     TBitmap32& Work)
{
    // The first resize keeps the lifted picture as its source, so every later step resamples from
    // it instead of from an already resized copy.
    if (S.OrigSizePic.Empty()) S.OrigSizePic = S.SelPic;
    TRect R = S.SelRect;
    // Handles 1, 7 and 8 move the left edge; 1, 2 and 3 the top; 3, 4 and 5 the right; 5, 6 and 7
    // the bottom. An edge moves only while it stays on its own side of the opposite edge, so width
    // and height stay at least 1.
    if ((Handle == 1 || Handle == 7 || Handle == 8) && X < R.Right) R.Left = X;
    if ((Handle == 1 || Handle == 2 || Handle == 3) && Y < R.Bottom) R.Top = Y;
    if ((Handle == 3 || Handle == 4 || Handle == 5) && X > R.Left) R.Right = X;
    if ((Handle == 5 || Handle == 6 || Handle == 7) && Y > R.Top) R.Bottom = Y;
    // Aspect is kept only for the corner handles, which have odd numbers.
    if (KeepAspect && Handle % 2 == 1) {
        std::int64_t W = R.Width(), H = R.Height();
        const long double A = S.SelAspect;
        // The side that is short for SelAspect is enlarged, and the corner opposite the handle
        // stays put. With aspect 2, a 50 x 40 drag has 2 > 1.25, so the width becomes 80. A 100 x
        // 40 drag gets height 50.
        if (H == 0 || A == 0 || A > (long double)W / H) W = RoundHalfEven(double(A * H));
        else H = RoundHalfEven(double(W / A));
        if (Handle == 1 || Handle == 7) R.Left = int(R.Right - W);
        else R.Right = int(R.Left + W);
        if (Handle == 1 || Handle == 3) R.Top = int(R.Bottom - H);
        else R.Bottom = int(R.Top + H);
    }
    // A drag that gives the same rectangle does nothing and returns false.
    if (R == S.SelRect) return false;
    // A handle dragged far out at a small scale would ask for more memory than there is.
    if (std::int64_t(R.Width()) * R.Height() > MaxSelectionPixels) return false;
    // The order is: restore with the old SelRect, set the new rectangle, resample from
    // OrigSizePic, capture under it from Start and draw.
    DrawBackground(S, Work);
    S.SelRect = R;
    S.SelPic.SetSize(R.Width(), R.Height(), 0);
    if (!S.OrigSizePic.Empty() && !S.SelPic.Empty())
        S.OrigSizePic.DrawTo(S.SelPic, S.SelPic.BoundsRect(), TDrawOptions::Opaque(TResampler::Draft));
    // The background is captured from Start rather than from Work.
    CaptureBackground(S, Start);
    DrawSelection(S, Work);
    return true;
}

TBitmap32 RotatedPicture(const TBitmap32& Picture, int Angle, bool Smooth)
{
    const int W = Picture.Width(), H = Picture.Height();
    // The side of the square is twice the larger side of the picture, which exceeds its diagonal
    // (at most 1.42 times the larger side).
    const int Side = 2 * std::max(W, H);
    TBitmap32 Square(Side, Side, 0);
    TAffineTransformation T;
    T.SetSrcRect({0, 0, double(W), double(H)});
    // Rotates about the picture's centre by the negated angle, then shifts it by a quarter of the
    // square's side.
    T.Rotate(W / 2, H / 2, -Angle);
    T.Translate(Side / 4, Side / 4);
    Transform(Square, Picture, T, TDrawOptions::Opaque(Smooth ? TResampler::Linear : TResampler::Nearest));

    // Trims from each side the rows and columns whose pixels are all exactly 0. A pixel with zero
    // alpha but some colour counts as content.
    int Top = 0, Bottom = Side - 1, Left = 0, Right = Side - 1;
    auto RowEmpty = [&](int Y) {
        const TColor32* Row = Square.ScanLine(Y);
        return std::all_of(Row, Row + Side, [](TColor32 C) { return C == 0; });
    };
    auto ColEmpty = [&](int X) {
        // Columns are checked only within the rows already kept.
        for (int Y = Top; Y <= Bottom; ++Y)
            if (Square.Pixel(X, Y) != 0) return false;
        return true;
    };
    while (Top < Side && RowEmpty(Top)) ++Top;
    if (Top == Side) return Square;  // nothing drawn: the whole square is kept
    while (RowEmpty(Bottom)) --Bottom;
    while (ColEmpty(Left)) ++Left;
    while (ColEmpty(Right)) --Right;
    TBitmap32 Result(Right - Left + 1, Bottom - Top + 1, 0);
    Square.DrawTo(Result, Result.BoundsRect(), TRect{Left, Top, Right + 1, Bottom + 1}, TDrawOptions::Opaque());
    return Result;
}

void RotateSelection(TEditorSelectionRecord& S, int Angle, bool Smooth, TBitmap32& Work, TColor32 BgCol)
{
    TBitmap32 Result = RotatedPicture(S.SelPic, Angle, Smooth);
    const TRect Old = S.SelRect;
    // The result is centred on the old rectangle's centre using integer halves. Old left 10, width
    // 21 and a 30-wide result give x = 10 + 10 - 15 = 5.
    const int X = Old.Left + Old.Width() / 2 - Result.Width() / 2;
    const int Y = Old.Top + Old.Height() / 2 - Result.Height() / 2;
    // The old area is cleared first, by restoring the background or making it transparent, so the
    // unrotated pixels don't stay. PlaceSelection then captures under the new rectangle and draws.
    ClearArea(S, Work, BgCol);
    PlaceSelection(S, Result, X, Y, Work);
}

std::vector<std::uint8_t> EncodeAlphaBlock(const TBitmap32& Picture)
{
    const std::uint32_t N = std::uint32_t(Picture.Width()) * std::uint32_t(Picture.Height());
    std::vector<std::uint8_t> Block(4 + std::size_t(N));
    // The block is a 4-byte little-endian pixel count followed by one alpha byte per pixel in Bits
    // order. A 3 x 2 picture gives 06 00 00 00 and then six bytes.
    for (int I = 0; I < 4; ++I) Block[std::size_t(I)] = std::uint8_t(N >> (8 * I));
    for (std::size_t I = 0; I < N; ++I) Block[4 + I] = AlphaComponent(Picture.Bits()[I]);
    return Block;
}

void ApplyAlphaBlock(TBitmap32& Picture, std::span<const std::uint8_t> Block)
{
    // A block shorter than the count header is rejected before anything is read.
    if (Block.size() < 4) throw EAlphaBlock();
    std::uint32_t N = 0;
    // Reassembles the little-endian count.
    for (int I = 0; I < 4; ++I) N |= std::uint32_t(Block[std::size_t(I)]) << (8 * I);
    const std::uint64_t Pixels = std::uint64_t(Picture.Width()) * std::uint64_t(Picture.Height());
    // Any program can put data under our type: the block must hold what its count says.
    if (N != Pixels || Block.size() - 4 < N) throw EAlphaBlock();
    TColor32* P = Picture.Bits();
    // Only each pixel's alpha byte is replaced. The colour bytes stay as they are.
    for (std::size_t I = 0; I < N; ++I) P[I] = (P[I] & 0x00FFFFFF) | (TColor32(Block[4 + I]) << 24);
}

}  // namespace loomstep

/*
 * Builds button images by nine-slicing each state picture to the button's size, lays the buttons
 * out in rows on a shared surface, and redraws that surface after each hover, click or selection
 * change. AddNewButton and RegenerateButtonBitmaps run the same chain. SizeButton picks the size,
 * GenerateStates fills the three generated images, reusing the per-state cache when its size still
 * matches, and PlaceButton assigns the rectangle from the NextBtnX/NextBtnY cursor. DrawButtons
 * composites each button's ShownImage, chosen by its State, and then adds focus frames for
 * SelectedBtns. SetMousePos and ClickMouse change State and the selection, then redraw.
 */
#include "menu_editor.h"

#include <QFont>
#include <QFontMetrics>

#include <algorithm>

namespace loomstep {

namespace {

// Two opposite edges that together exceed Size keep their proportion and fill it exactly;
// negative edges count as 0.
void FitEdges(int& A, int& B, int Size)
{
    A = std::max(A, 0);
    B = std::max(B, 0);
    // The sum is kept in 64 bits so that two large edges cannot overflow int before the
    // comparison.
    const long long Sum = static_cast<long long>(A) + B;
    if (Sum <= Size)
        return;
    // A is scaled by Size/Sum with integer division and B takes the remainder, so the pair always
    // totals exactly Size despite rounding. For example, A=30, B=10, Size=20 gives Sum 40,
    // A=30*20/40=15 and B=5. A negative Size counts as 0, so both edges become 0.
    A = int(static_cast<long long>(A) * std::max(Size, 0) / Sum);
    B = std::max(Size, 0) - A;
}

// A dotted frame just outside the rectangle, as focus rectangles are drawn.
void DrawFocusRect(TBitmap32& B, int Left, int Top, int Right, int Bottom)
{
    constexpr TColor32 Dot = 0xFF000000;
    // Only every second pixel along a side is set, counted from the Left or Top corner, which
    // gives the dotted look. The top and bottom rows use the same pattern, as do the left and
    // right columns.
    for (int X = Left; X <= Right; ++X)
        if ((X - Left) % 2 == 0) {
            B.SetPixelS(X, Top, Dot);
            B.SetPixelS(X, Bottom, Dot);
        }
    for (int Y = Top; Y <= Bottom; ++Y)
        if ((Y - Top) % 2 == 0) {
            B.SetPixelS(Left, Y, Dot);
            B.SetPixelS(Right, Y, Dot);
        }
}

}  // namespace

// SelectedBtns and HoveredBtn hold indices into Buttons, so they must be reset together with it or
// they would point at buttons that no longer exist.
void TMenuEditor::Clear()
{
    Buttons.clear();
    SelectedBtns.clear();
    HoveredBtn = -1;
    NextBtnX = 0;
    NextBtnY = 0;
}

TBitmap32 TMenuEditor::GenerateButton(const TBitmap32& B, int EX1, int EY1, int EX2, int EY2, int Width, int Height)
{
    // Negative sizes give an empty result. That result is returned untouched, as it is for an
    // empty source.
    TBitmap32 Result(std::max(Width, 0), std::max(Height, 0));
    if (B.Empty() || Result.Empty())
        return Result;
    const int w = B.Width(), h = B.Height();
    const int W = Width, H = Height;
    // Source and result each get edges that fit them.
    int sx1 = EX1, sx2 = EX2, sy1 = EY1, sy2 = EY2;
    // Edges are fitted twice, once against the source size for cutting and once against the target
    // size for placing. The same requested edge can therefore shrink in one and not the other. For
    // example, edges 10+10 on a 16-pixel-wide target become 8+8, while a 40-pixel-wide source
    // keeps 10+10.
    FitEdges(sx1, sx2, w);
    FitEdges(sy1, sy2, h);
    int dx1 = EX1, dx2 = EX2, dy1 = EY1, dy2 = EY2;
    FitEdges(dx1, dx2, W);
    FitEdges(dy1, dy2, H);
    const auto Opts = TDrawOptions::Opaque(TResampler::Draft);
    // Each piece is cut out before it is stretched, so that the resampler never reaches into
    // the neighbouring piece.
    const auto Piece = [&](TRect Src, TRect Dst) {
        // Pieces with no area on either side are skipped. This happens to the corners when an edge
        // is 0, or to the centre when the edges take the whole width or height.
        if (Src.IsEmpty() || Dst.IsEmpty())
            return;
        TBitmap32 Cut(Src.Width(), Src.Height());
        B.DrawTo(Cut, Cut.BoundsRect(), Src, TDrawOptions::Opaque());
        Cut.DrawTo(Result, Dst, Cut.BoundsRect(), Opts);
    };
    // The centre comes first, then the four corners (top-left, bottom-left, bottom-right,
    // top-right), then the four edges. Corners scale only when fitting shrank an edge differently
    // in source and target. Edges stretch along their length, and the centre stretches both ways.
    Piece({sx1, sy1, w - sx2, h - sy2}, {dx1, dy1, W - dx2, H - dy2});  // centre
    Piece({0, 0, sx1, sy1}, {0, 0, dx1, dy1});
    Piece({0, h - sy2, sx1, h}, {0, H - dy2, dx1, H});
    Piece({w - sx2, h - sy2, w, h}, {W - dx2, H - dy2, W, H});
    Piece({w - sx2, 0, w, sy1}, {W - dx2, 0, W, dy1});
    Piece({sx1, 0, w - sx2, sy1}, {dx1, 0, W - dx2, dy1});          // top edge
    Piece({sx1, h - sy2, w - sx2, h}, {dx1, H - dy2, W - dx2, H});  // bottom edge
    Piece({0, sy1, sx1, h - sy2}, {0, dy1, dx1, H - dy2});          // left edge
    Piece({w - sx2, sy1, w, h - sy2}, {W - dx2, dy1, W, H - dy2});  // right edge
    return Result;
}

void TMenuEditor::SizeButton(TMenuEditorButton& Button) const
{
    // A fixed size below zero is clamped to 0, and GenerateButton then returns an empty image for
    // that button.
    if (Button.FixedSize) {
        Button.Width = std::max(Button.FixedWidth, 0);
        Button.Height = std::max(Button.FixedHeight, 0);
    } else {
        // Buttons without a fixed size take their normal picture's size.
        Button.Width = Button.NormalB.Width();
        Button.Height = Button.NormalB.Height();
    }
}

void TMenuEditor::GenerateStates(TMenuEditorButton& Button, bool DrawFaces) const
{
    // The three arrays are indexed by state in the same order as ex1/ey1/ex2/ey2 and TextOfs: 0
    // normal, 1 mouse over, 2 mouse down.
    const TBitmap32* Pictures[3] = {&Button.NormalB, &Button.MouseOverB, &Button.MouseDownB};
    TBitmap32* Generated[3] = {&Button.GeneratedNormalB, &Button.GeneratedMouseOverB, &Button.GeneratedMouseDownB};
    TBitmap32* Caches[3] = {&Button.CachedNormalBg, &Button.CachedMouseOverBg, &Button.CachedMouseDownBg};
    for (int S = 0; S < 3; ++S) {
        // The cache is reused only when it is non-empty and already the button's size; otherwise
        // the state is resliced and the cache refreshed. The cache is copied before the caption is
        // drawn, so it always holds the image without text.
        if (!Caches[S]->Empty() && Caches[S]->Width() == Button.Width && Caches[S]->Height() == Button.Height) {
            *Generated[S] = *Caches[S];
        } else {
            *Generated[S] = GenerateButton(*Pictures[S], Button.ex1[S], Button.ey1[S], Button.ex2[S], Button.ey2[S],
                                           Button.Width, Button.Height);
            *Caches[S] = *Generated[S];
        }
        // An empty caption, or one made only of spaces, counts as blank and is not drawn.
        const bool Blank = Button.Caption.find_first_not_of(' ') == std::string::npos;
        if (DrawFaces && !Blank && !Generated[S]->Empty()) {
            QFont Font;
            const auto [TW, TH] = Generated[S]->TextExtent(Button.Caption, Font);
            // The text is centred, then shifted by this state's offset. For example, a
            // 100-pixel-wide button with 40-pixel-wide text and offset X=1 starts the text at
            // (100-40)/2+1=31.
            Generated[S]->TextOut((Button.Width - TW) / 2 + Button.TextOfs[S].X,
                                  (Button.Height - TH) / 2 + Button.TextOfs[S].Y, Button.Caption, Font, 0xFF000000);
        }
    }
}

// The rectangle is inclusive, so a button 60 wide placed at X=0 ends at X2=59. The cursor then
// advances by the width plus the separation.
void TMenuEditor::PlaceButton(TMenuEditorButton& Button)
{
    Button.X = NextBtnX;
    Button.Y = NextBtnY;
    Button.X2 = Button.X + Button.Width - 1;
    Button.Y2 = Button.Y + Button.Height - 1;
    NextBtnX += Button.Width + ButtonSeparateWidth;
    const int AreaWidth = AreaB ? AreaB->Width() : 0;
    // Wrap when another button of the same width would not fit.
    if (WrapButtons && Button.Width < NextBtnX && AreaWidth < Button.Width + NextBtnX) {
        NextBtnX = ButtonSeparateWidth + LeftPadding;
        NextBtnY += Button.Height + ButtonSeparateHeight;
    }
}

int TMenuEditor::AddNewButton(TBitmap32 Normal, TBitmap32 MouseOver, TBitmap32 MouseDown, int ex1, int ey1, int ex2,
                              int ey2, const std::string& ACaption, int OfsX1, int OfsY1, int OfsX2, int OfsY2,
                              int OfsX3, int OfsY3)
{
    // The Has flags are read before the pictures are moved in, because afterwards the arguments
    // are moved-from. Captions are not drawn here; only a later RegenerateButtonBitmaps with
    // DrawFaces puts them on. Placement continues from the current cursor, which Clear sets to
    // (0,0) rather than to the padded origin RearrangeButtons uses.
    TMenuEditorButton Button;
    Button.HasNormal = !Normal.Empty();
    Button.HasMouseOver = !MouseOver.Empty();
    Button.HasMouseDown = !MouseDown.Empty();
    Button.NormalB = std::move(Normal);
    Button.MouseOverB = std::move(MouseOver);
    Button.MouseDownB = std::move(MouseDown);
    Button.ex1.fill(ex1);
    Button.ex2.fill(ex2);
    Button.ey1.fill(ey1);
    Button.ey2.fill(ey2);
    Button.TextOfs = {TButtonPoint{OfsX1, OfsY1}, TButtonPoint{OfsX2, OfsY2}, TButtonPoint{OfsX3, OfsY3}};
    Button.Caption = ACaption;
    SizeButton(Button);
    GenerateStates(Button, false);
    PlaceButton(Button);
    Buttons.push_back(std::move(Button));
    return int(Buttons.size()) - 1;
}

void TMenuEditor::SetButtonDimensions(int Index, bool FixedSize, int FixedWidth, int FixedHeight)
{
    if (Index < 0 || Index >= ButtonCount())
        return;
    // Only the settings are stored here. Width, Height and the state images change on the next
    // RegenerateButtonBitmaps.
    auto& B = Buttons[std::size_t(Index)];
    B.FixedSize = FixedSize;
    B.FixedWidth = FixedWidth;
    B.FixedHeight = FixedHeight;
}

void TMenuEditor::SetButtonHoverRules(int Index, bool MouseOverDisabled, bool MouseDownDisabled)
{
    if (Index < 0 || Index >= ButtonCount())
        return;
    // Takes effect on the next draw, where ShownImage reads these flags.
    Buttons[std::size_t(Index)].MouseOverDisabled = MouseOverDisabled;
    Buttons[std::size_t(Index)].MouseDownDisabled = MouseDownDisabled;
}

void TMenuEditor::RegenerateButtonBitmaps(bool DrawFaces, bool /*UseHSL*/)
{
    for (auto& B : Buttons) {
        // The caches are dropped so that every state is resliced at the new size. The layout is
        // redone afterwards because sizes may have changed.
        B.CachedNormalBg = {};
        B.CachedMouseOverBg = {};
        B.CachedMouseDownBg = {};
        SizeButton(B);
        GenerateStates(B, DrawFaces);
    }
    RearrangeButtons(false);
}

bool TMenuEditor::GetButtonGeneratedBitmaps(int Index, const TBitmap32** NormalB, const TBitmap32** MoveB,
                                            const TBitmap32** DownB) const
{
    // Each out-pointer may be null. The returned pointers refer into Buttons, so they stay valid
    // only until Buttons reallocates, for example on AddNewButton, or is cleared.
    if (Index < 0 || Index >= ButtonCount())
        return false;
    const auto& B = Buttons[std::size_t(Index)];
    if (NormalB)
        *NormalB = &B.GeneratedNormalB;
    if (MoveB)
        *MoveB = &B.GeneratedMouseOverB;
    if (DownB)
        *DownB = &B.GeneratedMouseDownB;
    return true;
}

void TMenuEditor::RearrangeButtons(bool /*CloseItems*/)
{
    // The layout starts one separation plus the padding in from the top-left corner.
    NextBtnX = ButtonSeparateWidth + LeftPadding;
    NextBtnY = ButtonSeparateHeight + TopPadding;
    for (auto& B : Buttons)
        PlaceButton(B);
    DrawButtons(true);
}

const TBitmap32& TMenuEditor::ShownImage(int Index) const
{
    // Falls back from down to over to normal. A pressed button with pressing disabled shows its
    // hover image, or its normal image if hovering is disabled too.
    const auto& B = Buttons[std::size_t(Index)];
    switch (B.State) {
    case TButtonState::bsOver:
        return B.MouseOverDisabled ? B.GeneratedNormalB : B.GeneratedMouseOverB;
    case TButtonState::bsDown:
        if (!B.MouseDownDisabled)
            return B.GeneratedMouseDownB;
        return B.MouseOverDisabled ? B.GeneratedNormalB : B.GeneratedMouseOverB;
    case TButtonState::bsNormal:
        break;
    }
    return B.GeneratedNormalB;
}

void TMenuEditor::DrawButtons(bool /*AllowRecursion*/)
{
    if (!AreaB)
        return;
    // The extent is the farthest button edge plus one separation. The surface is only enlarged to
    // it, never shrunk.
    int ExtentW = 0, ExtentH = 0;
    for (const auto& B : Buttons) {
        ExtentW = std::max(ExtentW, B.X2 + 1 + ButtonSeparateWidth);
        ExtentH = std::max(ExtentH, B.Y2 + 1 + ButtonSeparateHeight);
    }
    if (AreaB->Width() < ExtentW || AreaB->Height() < ExtentH)
        AreaB->SetSize(std::max(AreaB->Width(), ExtentW), std::max(AreaB->Height(), ExtentH));
    AreaB->Clear(BackgroundColor);
    TBitmap32 Layer(ExtentW, ExtentH);
    // Merged onto the transparent layer (keeping the buttons' alpha), then blended onto the surface.
    const auto Merge = TDrawOptions::Blend(TCombineMode::cmMerge);
    for (int I = 0; I < ButtonCount(); ++I)
        ShownImage(I).DrawTo(Layer, Buttons[std::size_t(I)].X, Buttons[std::size_t(I)].Y, Merge);
    Layer.DrawTo(*AreaB, 0, 0, TDrawOptions::Blend());
    // Focus frames sit 2 pixels outside each selected button. They are drawn after the layer, so
    // the blend cannot cover them.
    for (int I : SelectedBtns) {
        const auto& B = Buttons[std::size_t(I)];
        DrawFocusRect(*AreaB, B.X - 2, B.Y - 2, B.X2 + 2, B.Y2 + 2);
    }
    if (OnDraw)
        OnDraw();
}

int TMenuEditor::ButtonAt(int X, int Y) const
{
    // Buttons are tested in index order, so where rectangles overlap the lowest index wins.
    for (int I = 0; I < ButtonCount(); ++I) {
        const auto& B = Buttons[std::size_t(I)];
        if (X >= B.X && X <= B.X2 && Y >= B.Y && Y <= B.Y2)
            return I;
    }
    return -1;
}

void TMenuEditor::SetMousePos(int X, int Y)
{
    // Any point with both coordinates negative counts as the mouse having left.
    const int Hit = (X < 0 && Y < 0) ? -1 : ButtonAt(X, Y);
    // The previously hovered button returns to normal once the mouse is off it, even if it was
    // pressed.
    if (HoveredBtn >= 0 && HoveredBtn < ButtonCount() && HoveredBtn != Hit)
        Buttons[std::size_t(HoveredBtn)].State = TButtonState::bsNormal;
    // Only a normal button turns to hover, so a pressed button under the mouse stays pressed.
    if (Hit >= 0 && Buttons[std::size_t(Hit)].State == TButtonState::bsNormal)
        Buttons[std::size_t(Hit)].State = TButtonState::bsOver;
    const bool Changed = Hit != HoveredBtn;
    HoveredBtn = Hit;
    // Redraws only when the hovered index changes; moving within the same button draws nothing.
    if (Changed)
        DrawButtons(true);
}

void TMenuEditor::ClickMouse(int X, int Y, bool Down)
{
    // A press sets the hit button to down and a release sets it to over. A miss changes no state
    // but still redraws.
    const int Hit = ButtonAt(X, Y);
    if (Hit >= 0) {
        auto& B = Buttons[std::size_t(Hit)];
        B.State = Down ? TButtonState::bsDown : TButtonState::bsOver;
        // Only a press changes the selection. With SingleButtonSelection the selection becomes
        // this button alone; otherwise the button is appended once, so repeated presses add no
        // duplicates.
        if (Down && SingleButtonSelection)
            SelectedBtns = {Hit};
        else if (Down && std::find(SelectedBtns.begin(), SelectedBtns.end(), Hit) == SelectedBtns.end())
            SelectedBtns.push_back(Hit);
    }
    DrawButtons(true);
}

void TMenuEditor::SelectSingleButton(int Index, bool /*Scroll*/)
{
    if (Index < 0 || Index >= ButtonCount())
        return;
    // Replaces any existing selection, including several buttons, with this one.
    SelectedBtns = {Index};
    DrawButtons(true);
}

}  // namespace loomstep

/*
 * Paints a picture zoomed inside a scroll area and converts between viewport and picture
 * coordinates. The zoom step gives the scale. The scale and the picture size give the scroll
 * ranges. PictureOrigin combines those with the scroll values, and every coordinate and paint
 * routine goes through it. A paint draws, in order, the checkerboard, per-pixel cells at high
 * zoom, an onion skin under or over the picture, the picture, the grid lines and last the
 * selection outline. The onion skin is rebuilt from its source only on the first paint after it is
 * marked stale, and a timer moves the marching ants while a selection is shown.
 */
#include "editor_view.h"

#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "color32.h"
#include "editable_image.h"
#include "floating_selection.h"

namespace loomstep {

// Example: a white background has lightness 1, which the capped raise keeps at 1, so the light
// squares are white and the dark ones have lightness 0.8. Black goes from 0 to 0.1 and then up to
// the 0.2 floor, so its dark squares end at lightness 0. Hue and saturation are kept.
TCheckerColors CheckerColorsFor(TColor32 Background)
{
    float H = 0, S = 0, L = 0;
    RGBtoHSL(Background, H, S, L);
    L = std::min(L + 0.1f, 1.0f);
    if (L < 0.2f) L = 0.2f;
    return {HSLtoRGB(H, S, L), HSLtoRGB(H, S, L - 0.2f)};
}

double ZoomScale(int Zoomer)
{
    // Examples: step 3 gives 4, -1 gives 0.5 and -3 gives 0.25, so the range -20..20 spans 1/21 to
    // 21.
    return Zoomer >= 0 ? Zoomer + 1.0 : 1.0 / (1.0 - Zoomer);
}

TEditorView::TEditorView(QWidget* Parent) : QAbstractScrollArea(Parent)
{
    setObjectName(QStringLiteral("imgEdit"));
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Dark);
    // Sets the checker colours through CheckerColorsFor, replacing the TCheckerColors defaults.
    SetBackgroundColor(0xFFFFFFFF);
    // Each step is 30 ms. The phase cycles through 8 values, which is one period of the 4-on,
    // 4-off dash pattern drawn in PaintSelection.
    FAntsTimer.setInterval(30);
    connect(&FAntsTimer, &QTimer::timeout, this, [this] {
        // When the selection is gone or no longer selected, the timer stops itself and repaints
        // once more so the ants left on screen are erased.
        if (!FSelection || !FSelection->IsSelected) {
            FAntsTimer.stop();
            viewport()->update();
            return;
        }
        FAntsPhase = (FAntsPhase + 1) % 8;
        viewport()->update();
    });
}

void TEditorView::SelectionChanged()
{
    // Starts the ants only when they are not already running, so repeated calls don't restart the
    // timer. Stopping is left to the timer's own check.
    if (FSelection && FSelection->IsSelected && !FAntsTimer.isActive()) FAntsTimer.start();
    viewport()->update();
}

QPoint TEditorView::PictureToView(int X, int Y) const
{
    const QPointF O = PictureOrigin();
    // Rounds to whole viewport pixels. With origin x 10 and scale 0.5, picture x 3 maps to 10 +
    // 1.5 = 11.5, which becomes 12 because lround rounds halves away from zero.
    return {int(std::lround(O.x() + X * Scale())), int(std::lround(O.y() + Y * Scale()))};
}

void TEditorView::PaintSelection(QPainter& P)
{
    if (!FSelection || !FSelection->IsSelected) return;
    const TRect& R = FSelection->SelRect;
    // A and B are the rectangle's corners in view space. B is exclusive, so the outline stops one
    // pixel before it, on the last covered view pixel.
    const QPoint A = PictureToView(R.Left, R.Top), B = PictureToView(R.Right, R.Bottom);
    const QRect Outline(A, QPoint(B.x() - 1, B.y() - 1));
    P.setRenderHint(QPainter::Antialiasing, false);
    P.setBrush(Qt::NoBrush);
    // A solid white rectangle under a black 4-on, 4-off dashed one gives alternating black and
    // white dashes. Moving the dash offset by FAntsPhase makes them march.
    P.setPen(QPen(Qt::white, 1));
    P.drawRect(Outline);
    QPen Ants(Qt::black, 1, Qt::CustomDashLine);
    Ants.setDashPattern({4, 4});
    Ants.setDashOffset(FAntsPhase);
    P.setPen(Ants);
    P.drawRect(Outline);
    P.setPen(QPen(Qt::black, 1));
    P.setBrush(Qt::white);
    // Each handle is a 6 x 6 square centred on a HandlePositions point. HandleAt hit-tests a
    // larger 8 x 8 box around the same points.
    for (const auto& [Hx, Hy] : HandlePositions(A.x(), A.y(), B.x(), B.y())) P.drawRect(QRect(Hx - 3, Hy - 3, 6, 6));
}

void TEditorView::SetOnionSkinSource(std::function<TOnionLayer()> Source)
{
    // Marks the layer stale instead of building it here, so it is built on the next paint.
    FOnionSource = std::move(Source);
    OnionSkinChanged();
}

void TEditorView::OnionSkinChanged()
{
    // Only sets a flag. Source is called in paintEvent, so several changes between two paints
    // build the layer once.
    FOnionStale = true;
    viewport()->update();
}

void TEditorView::PaintOnionSkin(QPainter& P, const QRectF& Target, bool OverFrame)
{
    // paintEvent calls this twice, before and after the picture. Only the call whose OverFrame
    // matches the layer's flag draws, so the skin lands under or over the picture, never both.
    if (FOnion.isNull() || FOnionOver != OverFrame) return;
    P.save();
    // Multiply darkens the picture by the skin's colours. save/restore keeps this mode from
    // leaking into later drawing.
    if (OverFrame) P.setCompositionMode(QPainter::CompositionMode_Multiply);
    P.drawImage(Target, FOnion);
    P.restore();
    // Set only when something was drawn. paintEvent clears it at the start of each paint.
    FOnionDrawn = true;
}

void TEditorView::LoadPicture(const TBitmap32& Picture)
{
    // Scroll ranges depend on the picture size, so they are recomputed before the repaint.
    FPicture = Picture;
    UpdateScrollBars();
    viewport()->update();
}

void TEditorView::PictureChanged()
{
    // Scroll ranges are not recomputed here, so this suits drawing that keeps the picture's size.
    viewport()->update();
}

void TEditorView::ClearPicture()
{
    FPicture = TBitmap32();
    UpdateScrollBars();
    viewport()->update();
}

void TEditorView::SetBackgroundColor(TColor32 Color)
{
    SetCheckerColors(CheckerColorsFor(Color));
}

void TEditorView::SetCheckerColors(const TCheckerColors& Colors)
{
    FChecker = Colors;
    viewport()->update();
}

void TEditorView::SetZoomer(int Zoomer)
{
    // Out-of-range steps are clamped first. A step equal to the current one returns without
    // touching the scroll bars or repainting.
    Zoomer = std::clamp(Zoomer, MinZoom, MaxZoom);
    if (Zoomer == FZoomer) return;
    FZoomer = Zoomer;
    // Scroll ranges are rescaled before the repaint, so PictureOrigin reads values inside the new
    // range.
    UpdateScrollBars();
    viewport()->update();
}

void TEditorView::SetZoomerAt(int Zoomer, QPointF Anchor)
{
    Zoomer = std::clamp(Zoomer, MinZoom, MaxZoom);
    // The same clamp and early return as in SetZoomer are done before measuring, so an unchanged
    // zoom leaves the scroll bars as they are.
    if (Zoomer == FZoomer) return;
    // The picture position under the anchor, in picture pixels (not rounded to one).
    const QPointF Before = PictureOrigin();
    const QPointF Point = (Anchor - Before) / Scale();
    // SetZoomer runs before the scroll values are set, so the ranges already fit the new scale.
    // QScrollBar::setValue clamps to its range, and that clamp is what limits the anchor near the
    // edges.
    SetZoomer(Zoomer);
    // Example: anchor x 100, origin x -50 and scale 2 give picture point 75. At scale 3 the origin
    // must be 100 - 225 = -125, so the horizontal scroll value becomes 125. When the picture is
    // narrower than the view, PictureOrigin ignores this value.
    const QPointF Wanted = Anchor - Point * Scale();  // where the origin must go
    horizontalScrollBar()->setValue(int(std::lround(-Wanted.x())));
    verticalScrollBar()->setValue(int(std::lround(-Wanted.y())));
}

QPointF TEditorView::ViewCentre() const
{
    // Used as the zoom anchor when ZoomIn or ZoomOut is given none.
    return QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0);
}

QSizeF TEditorView::ScaledSize() const
{
    // Not rounded: UpdateScrollBars rounds it up, and painting uses it as a float rectangle.
    return {FPicture.Width() * Scale(), FPicture.Height() * Scale()};
}

void TEditorView::UpdateScrollBars()
{
    const QSizeF Size = ScaledSize();
    const QSize Port = viewport()->size();
    // The range is the scaled size rounded up minus the viewport size, and never below 0. A
    // 100-pixel picture at scale 3 in a 250-pixel view scrolls 0..50. A picture that fits gets
    // range 0.
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(Size.width())) - Port.width()));
    horizontalScrollBar()->setPageStep(Port.width());
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(Size.height())) - Port.height()));
    verticalScrollBar()->setPageStep(Port.height());
}

QPointF TEditorView::PictureOrigin() const
{
    const QSizeF Size = ScaledSize();
    const QSize Port = viewport()->size();
    // A picture smaller than the view is centred; a larger one scrolls.
    const double X = Size.width() < Port.width() ? (Port.width() - Size.width()) / 2 : -horizontalScrollBar()->value();
    const double Y = Size.height() < Port.height() ? (Port.height() - Size.height()) / 2 : -verticalScrollBar()->value();
    // Floored to whole viewport pixels. A 101-pixel scaled width in a 200-pixel view gives 49.5,
    // which becomes 49.
    return {std::floor(X), std::floor(Y)};
}

QPoint TEditorView::ViewToPicture(QPointF P) const
{
    const QPointF O = PictureOrigin();
    return {int(std::lround((P.x() - O.x()) / Scale())), int(std::lround((P.y() - O.y()) / Scale()))};
}

void TEditorView::resizeEvent(QResizeEvent* Event)
{
    // The viewport size has changed, and the ranges and page steps are derived from it, so they
    // are recomputed.
    QAbstractScrollArea::resizeEvent(Event);
    UpdateScrollBars();
}

void TEditorView::wheelEvent(QWheelEvent* Event)
{
    // Ctrl+wheel zooms one step per event about the cursor, whatever the size of the delta. An
    // event with no vertical delta is still accepted and swallowed. Other wheel events scroll as
    // usual.
    if (Event->modifiers() & Qt::ControlModifier) {
        if (Event->angleDelta().y() > 0) ZoomIn(Event->position());
        else if (Event->angleDelta().y() < 0) ZoomOut(Event->position());
        Event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(Event);
}

void TEditorView::paintEvent(QPaintEvent* Event)
{
    // Cleared first so OnionSkinDrawn reports false for paints that return early.
    FOnionDrawn = false;
    // An empty picture paints nothing beyond the viewport background, not even the selection.
    if (FPicture.Empty()) return;
    if (FOnionStale) {
        FOnionStale = false;
        // The layer is fetched once per stale period. Without a source it is empty.
        TOnionLayer Layer = FOnionSource ? FOnionSource() : TOnionLayer();
        FOnionOver = Layer.OverFrame;
        // The QImage only wraps the layer's pixels, at 4 bytes per pixel with no row padding.
        // convertToFormat makes a separate image, so FOnion stays valid after Layer is destroyed
        // at the end of this block.
        FOnion = Layer.Picture.Empty()
                     ? QImage()
                     : QImage((const uchar*)Layer.Picture.Bits(), Layer.Picture.Width(), Layer.Picture.Height(),
                              Layer.Picture.Width() * 4, QImage::Format_ARGB32)
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    QPainter P(viewport());
    const QPointF O = PictureOrigin();
    const QSizeF Size = ScaledSize();
    const QRectF Target(O, Size);
    // Only the part of the picture inside the exposed region is painted. When none of it is
    // exposed, the selection outline is still drawn, since it can extend beyond the picture.
    const QRectF Visible = Target.intersected(QRectF(Event->rect()));
    if (Visible.isEmpty()) {
        PaintSelection(P);
        return;
    }

    // Checkerboard squares anchored at the picture's corner.
    P.save();
    // The clip keeps checker squares that straddle the visible edge from painting outside it.
    P.setClipRect(Visible);
    const QColor Light = QColor::fromRgba(FChecker.Light), Dark = QColor::fromRgba(FChecker.Dark);
    // Finds the first row and column of 8-pixel squares touching the visible area, counted from
    // the picture's top-left corner. Square (0, 0) is dark because an even Col + Row picks Dark.
    const int FirstCol = int(std::floor((Visible.left() - O.x()) / CheckerSize));
    const int FirstRow = int(std::floor((Visible.top() - O.y()) / CheckerSize));
    for (int Row = FirstRow; O.y() + Row * CheckerSize < Visible.bottom(); ++Row)
        for (int Col = FirstCol; O.x() + Col * CheckerSize < Visible.right(); ++Col)
            P.fillRect(QRectF(O.x() + Col * CheckerSize, O.y() + Row * CheckerSize, CheckerSize, CheckerSize),
                       (Col + Row) % 2 == 0 ? Dark : Light);

    // Each pixel a cell from scale 11 up: transparent ones show the checker colour, the others get
    // a grid line in the inverted colour on their left and top edge (after the picture).
    const bool Cells = FZoomer > 9;
    const double S = Scale();
    // X0..Y1 are the picture pixels the visible rectangle covers, clamped to the picture. At scale
    // 12, a visible left edge 30 view pixels past the origin starts at pixel 2.
    const int X0 = std::max(0, int((Visible.left() - O.x()) / S));
    const int Y0 = std::max(0, int((Visible.top() - O.y()) / S));
    const int X1 = std::min(FPicture.Width() - 1, int((Visible.right() - O.x()) / S));
    const int Y1 = std::min(FPicture.Height() - 1, int((Visible.bottom() - O.y()) / S));
    // Transparent pixels get a whole cell in the checker colours, with the same parity as the
    // squares (an even X + Y is dark). At this zoom the checker therefore follows the pixel grid.
    if (Cells)
        for (int Y = Y0; Y <= Y1; ++Y)
            for (int X = X0; X <= X1; ++X)
                if (AlphaComponent(FPicture.Pixel(X, Y)) == 0)
                    P.fillRect(QRectF(O.x() + X * S, O.y() + Y * S, S, S), (X + Y) % 2 ? Light : Dark);

    // The picture, blended over it with nearest-neighbour scaling, the onion skin under or over it.
    P.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Onion skin pass under the frame, drawn before the picture.
    PaintOnionSkin(P, Target, false);
    // Wraps FPicture's pixels without copying. Drawn into Target with smoothing off, each picture
    // pixel becomes a solid block.
    const QImage Image((const uchar*)FPicture.Bits(), FPicture.Width(), FPicture.Height(), FPicture.Width() * 4,
                       QImage::Format_ARGB32);
    P.drawImage(Target, Image);
    // Onion skin pass over the frame, drawn after the picture so that Multiply darkens it.
    PaintOnionSkin(P, Target, true);

    if (Cells)
        for (int Y = Y0; Y <= Y1; ++Y)
            for (int X = X0; X <= X1; ++X) {
                const TColor32 C = FPicture.Pixel(X, Y);
                if (AlphaComponent(C) == 0) continue;
                // The grid colour is the pixel's RGB inverted, so red 0xFF0000 gets cyan. fromRgb
                // drops the alpha, so the line is opaque.
                const QColor Grid = QColor::fromRgb(0xFFFFFF ^ (C & 0xFFFFFF));
                // One-pixel lines run on each cell's top and left edges. The next cell's lines
                // form the right and bottom, and transparent pixels get none.
                P.fillRect(QRectF(O.x() + X * S, O.y() + Y * S, S, 1), Grid);
                P.fillRect(QRectF(O.x() + X * S, O.y() + Y * S, 1, S), Grid);
            }
    // Restored before the selection is drawn, so the clip to the picture doesn't cut off its
    // outline and handles.
    P.restore();
    PaintSelection(P);
}

}  // namespace loomstep

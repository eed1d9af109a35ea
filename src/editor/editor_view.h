#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QTimer>

#include <functional>

#include "bitmap32.h"

namespace loomstep {
struct TEditorSelectionRecord;
}

namespace loomstep {

// The light and dark squares of the checkerboard behind a picture, made from the document's
// background colour: its lightness raised by 0.1 (at least 0.2) for the light squares, 0.2 less
// for the dark ones.
struct TCheckerColors {
    TColor32 Light = 0xFFFFFFFF;
    TColor32 Dark = 0xFFCCCCCC;
};
TCheckerColors CheckerColorsFor(TColor32 Background);

// The zoom factor of a zoom step (-20 .. 20): step + 1 from 0 up, 1 / (1 - step) below.
double ZoomScale(int Zoomer);

// Shows a picture zoomed and scrollable over a checkerboard; at scale 11 and more every pixel is
// drawn as a cell with a grid line on its left and top edge.
class TEditorView : public QAbstractScrollArea {
public:
    static constexpr int MinZoom = -20;
    static constexpr int MaxZoom = 20;
    static constexpr int CheckerSize = 8;

    explicit TEditorView(QWidget* Parent = nullptr);

    void LoadPicture(const TBitmap32& Picture);
    void ClearPicture();
    const TBitmap32& Picture() const { return FPicture; }
    // The working picture the tools draw into; call PictureChanged after drawing.
    TBitmap32& WorkPicture() { return FPicture; }
    void PictureChanged();

    void SetBackgroundColor(TColor32 Color);
    void SetCheckerColors(const TCheckerColors& Colors);
    int Zoomer() const { return FZoomer; }
    void SetZoomer(int Zoomer);
    // Zooms keeping the picture point under the viewport point Anchor where it is, as far as the
    // scroll range allows (a picture smaller than the view stays centred).
    void SetZoomerAt(int Zoomer, QPointF Anchor);
    // One step in or out, about Anchor; without one, about the middle of the view.
    void ZoomIn() { ZoomIn(ViewCentre()); }
    void ZoomOut() { ZoomOut(ViewCentre()); }
    void ZoomIn(QPointF Anchor) { SetZoomerAt(FZoomer + 1, Anchor); }
    void ZoomOut(QPointF Anchor) { SetZoomerAt(FZoomer - 1, Anchor); }
    double Scale() const { return ZoomScale(FZoomer); }

    // Where the picture's top-left corner is in viewport coordinates.
    QPointF PictureOrigin() const;
    // The picture pixel under a viewport point.
    QPoint ViewToPicture(QPointF P) const;
    // The viewport point of a picture position (a pixel's top-left corner).
    QPoint PictureToView(int X, int Y) const;

    // The floating selection whose outline and handles are painted while it is selected; call
    // SelectionChanged when it starts or ends floating, so the marching ants run.
    void SetSelection(const TEditorSelectionRecord* Selection) { FSelection = Selection; }
    void SelectionChanged();
    bool AntsRunning() const { return FAntsTimer.isActive(); }

    // The onion skin: a picture of the picture's size drawn under it, or multiplied over it. Source
    // makes it (an empty picture for none) when a paint needs it after OnionSkinChanged, so that
    // several changes in a row make it once. It is only drawn: the working picture never holds it.
    struct TOnionLayer {
        TBitmap32 Picture;
        bool OverFrame = false;
    };
    void SetOnionSkinSource(std::function<TOnionLayer()> Source);
    void OnionSkinChanged();
    // Whether the last paint drew an onion skin.
    bool OnionSkinDrawn() const { return FOnionDrawn; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;

private:
    QPointF ViewCentre() const;
    void UpdateScrollBars();
    QSizeF ScaledSize() const;

    void PaintSelection(QPainter& P);
    void PaintOnionSkin(QPainter& P, const QRectF& Target, bool OverFrame);

    TBitmap32 FPicture;
    const TEditorSelectionRecord* FSelection = nullptr;
    QTimer FAntsTimer;
    int FAntsPhase = 0;
    TCheckerColors FChecker;
    int FZoomer = 0;
    std::function<TOnionLayer()> FOnionSource;
    QImage FOnion;  // premultiplied, ready to draw
    bool FOnionOver = false;
    bool FOnionStale = false;
    bool FOnionDrawn = false;
};

}  // namespace loomstep

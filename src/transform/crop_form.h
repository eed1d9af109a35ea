#pragma once
// "Crop Animation" (TfmCrop): the user draws the rectangle to keep on a zoomable view of one frame.

#include <QDialog>
#include <QTimer>

#include "editor_view.h"

class QSlider;
class QToolButton;

namespace loomstep {

class TEditableImage;

// The view of the crop dialog: the frame over the checkerboard, the drag selection and its
// crawling outline (four pixels inverted, three not, moving with the clock).
class TCropView : public TEditorView {
public:
    explicit TCropView(QWidget* Parent = nullptr);

    TRect SelRect;            // picture pixels, right and bottom exclusive
    bool IsSelected = false;
    // Whether the outline's pixel number Index (counted from the top-left corner down the left
    // edge) is inverted at the given tick count in milliseconds.
    static bool OutlineInverted(int Index, std::int64_t TickMs);
    bool Crawling() const { return FCrawl.isActive(); }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;

private:
    void SelectionChanged();

    QPoint FStartPicture, FStartScreen;
    QTimer FCrawl;
};

class TfmCrop : public QDialog {
public:
    TfmCrop(const TEditableImage& Img, QWidget* Parent = nullptr);
    bool Execute() { return exec() == QDialog::Accepted; }
    // The rectangle to keep; empty when nothing was drawn.
    TRect SelRect() const { return FView->SelRect; }

    TCropView* View() const { return FView; }
    QSlider* Slider() const { return FSlider; }
    void ShowFrame(int Index);

private:
    const TEditableImage& FImg;
    TCropView* FView = nullptr;
    QSlider* FSlider = nullptr;
};

}  // namespace loomstep

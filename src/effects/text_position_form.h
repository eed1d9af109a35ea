#pragma once

#include <QDialog>
#include <QPoint>

#include "bitmap32.h"

class QCheckBox;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace loomstep {

// "Change Text Position": the text picture over the frame at 1:1, placed by the edits, the
// arrows, dragging or "Center".
class TfmTextPosition : public QDialog {
public:
    static constexpr TColor32 Backdrop = 0xFFBFBFBF;

    explicit TfmTextPosition(QWidget* Parent = nullptr);

    // Shows the dialog for the frame StartB and the text picture TextB; on OK writes back the
    // custom flag and the position (the centred one when not custom) and returns true.
    bool ShowModalAndGetCoords(bool& Custom, int& X, int& Y, const TBitmap32& StartB, const TBitmap32& TextB);

    // Prepares the dialog without showing it (ShowModalAndGetCoords does this first).
    void Setup(bool Custom, int X, int Y, const TBitmap32& StartB, const TBitmap32& TextB);
    // Where the text is now and whether that is a chosen place.
    bool Custom() const;
    QPoint Position() const;
    // The picture as shown: the frame over grey, the text at its place.
    const TBitmap32& Picture() const { return FPicture; }

    QWidget* imgView = nullptr;
    QSpinBox* edX = nullptr;
    QSpinBox* edY = nullptr;
    QCheckBox* cbCustom = nullptr;  // hidden: holds the custom flag
    QPushButton* btnLeft = nullptr;
    QPushButton* btnRight = nullptr;
    QPushButton* btnUp = nullptr;
    QPushButton* btnDown = nullptr;
    QPushButton* btnCenter = nullptr;
    QPushButton* btnOk = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QPoint Centred() const;
    void MakeCustom();
    void Move(int Dx, int Dy);
    void Redraw();

    TBitmap32 FStart;
    TBitmap32 FText;
    TBitmap32 FPicture;
    QScrollArea* FScroll = nullptr;
    QPoint FPressAt;      // where the mouse went down, in picture pixels
    QPoint FPressPos;     // the text's position then
    bool FDragging = false;
};

}  // namespace loomstep

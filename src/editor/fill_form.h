#pragma once

#include <QDialog>

#include "special_fill.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace loomstep {

class TGradientSamples;

// "Special Fill": a gradient of two colours or a picture, with a live preview. Made once and
// kept for the run, so it remembers its choices.
class TfmFill : public QDialog {
public:
    explicit TfmFill(QWidget* Parent = nullptr);

    // Shows the dialog; on OK paints BgImg (at its own size) and returns true.
    bool Execute(TBitmap32& BgImg);
    const TSpecialFill& Settings() const { return FFill; }
    void SetSettings(const TSpecialFill& Fill);

    QRadioButton* rbGradient = nullptr;
    QRadioButton* rbPicture = nullptr;
    QLabel* pnlColor1 = nullptr;
    QLabel* pnlColor2 = nullptr;
    QLineEdit* edFile = nullptr;
    QRadioButton* rbTile = nullptr;
    QRadioButton* rbStretch = nullptr;
    QRadioButton* rbCenter = nullptr;
    QLabel* imgPreview = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Changed();
    void PickColor(bool First);

    TSpecialFill FFill;
    TGradientSamples* FSamples = nullptr;
    QGroupBox* gbGradient = nullptr;
    QGroupBox* gbPicture = nullptr;
    bool FUpdating = false;
};

}  // namespace loomstep

#pragma once
// "Adjust Hue/Saturation" (TfmHSL): three sliders and a live preview of the adjusted picture.

#include <QDialog>

#include "animation_transform.h"
#include "bitmap32.h"

class QLineEdit;
class QSlider;

namespace loomstep {

class THSLPreview;

class TfmHSL : public QDialog {
public:
    // StartB is the picture to adjust; the preview's panel shows Background around it.
    TfmHSL(const TBitmap32& StartB, TColor32 Background, QWidget* Parent = nullptr);
    bool Execute() { return exec() == QDialog::Accepted; }

    // The adjustment the sliders choose.
    TAdjustment Adjustment() const;
    // The picture the preview shows now.
    const TBitmap32& PreviewPicture() const;

    QSlider* trackHue = nullptr;
    QSlider* trackSaturation = nullptr;
    QSlider* trackBrightness = nullptr;
    QLineEdit* edHue = nullptr;
    QLineEdit* edSaturation = nullptr;
    QLineEdit* edBrightness = nullptr;
    bool IgnoreTransparency = false;

private:
    void SlidersChanged();
    void EditChanged(QLineEdit* Edit, QSlider* Track);
    void ShowSliderValues();

    TBitmap32 StartB;
    THSLPreview* imgPreview = nullptr;
    bool UpdatingControls = false;
};

}  // namespace loomstep

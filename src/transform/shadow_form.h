#pragma once

#include <QDialog>
#include <QImage>

#include "shadow_effect.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QSlider;
class QSpinBox;

namespace loomstep {

// "Shadow": intensity, blur, distance, angle and colour of a drop shadow, with a preview of the
// picture and its shadow over a checkerboard.
class TfmShadow : public QDialog {
public:
    explicit TfmShadow(QWidget* Parent = nullptr);

    // Starts from these values (the defaults, or the text tool's presets).
    void SetParams(const TShadowParams& Params);
    TShadowParams Params() const;
    // Shows the dialog for Bitmap; true on OK, the values then in Params().
    bool SelectShadowParameters(const TBitmap32& Bitmap);
    // The preview surface for the current values: Bitmap with room of the distance and 5 more
    // pixels, its shadow applied.
    TBitmap32 PreviewPicture() const;

private:
    void Pair(QSlider* Track, QLineEdit* Edit);
    void UpdatePreview();
    void ChooseColor();
    void ShowColor();

    TBitmap32 StartB;
    bool UpdatingControls = false;
    bool CanPreview = false;
    TColor32 ShadowColor = clBlack32;
    QSlider* trackIntensity = nullptr;
    QLineEdit* edIntensity = nullptr;
    QSlider* trackBlur = nullptr;
    QLineEdit* edBlur = nullptr;
    QSlider* trackDistance = nullptr;
    QLineEdit* edDistance = nullptr;
    QSpinBox* edAngle = nullptr;
    QLabel* imgColPrev = nullptr;
    QLabel* imgPreview = nullptr;
};

// An 8 x 8 checkerboard of white and light grey under Picture, blended.
QImage OverCheckerboard(const TBitmap32& Picture);

}  // namespace loomstep

#pragma once
// "Onion Skin": whether the editor view shows the neighbouring frames, how many on each side, how
// strongly, in which colours, and under or over the frame.

#include <QDialog>

#include "onion_skin.h"

class QCheckBox;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace loomstep {

class TfmOnionSkin : public QDialog {
public:
    TfmOnionSkin(const TOnionSkinOptions& Options, bool Shown, QWidget* Parent = nullptr);
    bool Execute() { return exec() == QDialog::Accepted; }

    TOnionSkinOptions Options() const;
    bool Shown() const;

    QCheckBox* cbShow = nullptr;
    QCheckBox* cbPrevious = nullptr;
    QCheckBox* cbNext = nullptr;
    QSpinBox* sePrevious = nullptr;
    QSpinBox* seNext = nullptr;
    QSlider* tbOpacity = nullptr;
    QSpinBox* seOpacity = nullptr;
    QPushButton* btnPreviousColor = nullptr;
    QPushButton* btnNextColor = nullptr;
    QRadioButton* rbUnder = nullptr;
    QRadioButton* rbOver = nullptr;

private:
    void PickColor(TColor32& Color, QPushButton* Button);
    void UpdateControls();

    TColor32 FPreviousTint, FNextTint;
};

}  // namespace loomstep

#pragma once

#include <QDialog>

class QCheckBox;
class QSpinBox;

namespace loomstep {

// Asks for the angle (0 .. 360 degrees, clockwise) and smoothing of Rotate Selection.
class TfmRotate : public QDialog {
public:
    explicit TfmRotate(QWidget* Parent = nullptr);
    // Shows the dialog; false on Cancel.
    bool Execute(int& Angle, bool& Smooth);
    QSpinBox* seAngle = nullptr;
    QCheckBox* cbSmooth = nullptr;
};

}  // namespace loomstep

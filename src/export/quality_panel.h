#pragma once

#include <QGroupBox>

#include <cstdint>
#include <functional>

class QLabel;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace loomstep {

// What the quality panel asks for: off (the lists above it decide), a quality, or the highest
// quality within a size.
struct TQualityChoice {
    bool Enabled = false;
    bool TargetSize = false;
    int Quality = 80;              // 1 .. 100
    std::int64_t MaxBytes = 0;     // with TargetSize
};

// The optimised save dialog's panel for the smallest file at a chosen quality: a checkable group
// with "Quality" (a slider) or "Target size" (in Kb), and the predicted size.
class TQualityPanel : public QGroupBox {
public:
    explicit TQualityPanel(QWidget* Parent = nullptr);

    TQualityChoice Choice() const;
    // Shown while the file is made: the size the sample predicts (-1: being predicted).
    void SetPredicted(std::int64_t Bytes);
    // Shown when made: the quality the size search settled on (0: none fits).
    void SetFound(int Quality);
    std::function<void()> OnChange;

    QRadioButton* rbQuality;
    QRadioButton* rbTargetSize;
    QSlider* slQuality;
    QSpinBox* edQuality;
    QSpinBox* edTargetSize;  // Kb
    QLabel* lbPredicted;
    QLabel* lbFound;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Changed();
    void UpdateEnabled();
};

}  // namespace loomstep

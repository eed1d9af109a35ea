#pragma once
// The dialogs of the frame timing tools: "Remove Duplicate Frames" (TfmRemoveDuplicates),
// "Change Speed" (TfmChangeSpeed) and "Reduce Frame Rate" (TfmReduceFrameRate). Each shows what
// OK will do before it is pressed; the work is the model's (frame_timing.h).

#include <QDialog>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <vector>

#include "editable_image.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace loomstep {

// A length in milliseconds as the status bar writes it: seconds, shortest form, " sec".
QString FormatSeconds(std::int64_t Ms);
// The status bar's one-line warning about Count frames with delays under 20 ms.
QString ShortDelaysWarning(int Count);

class TfmRemoveDuplicates : public QDialog {
public:
    TfmRemoveDuplicates(const TEditableImage& Img, QWidget* Parent = nullptr);
    bool Execute() { return exec() == QDialog::Accepted; }

    double Tolerance() const;
    bool KeepTime() const;
    // The frames that go at the tolerance shown (counted now if the count is not up to date).
    const std::vector<int>& Dropped();
    // Counts at once instead of after the pause that follows an edit.
    void CountNow();

    QDoubleSpinBox* seTolerance = nullptr;
    QRadioButton* rbAddTime = nullptr;
    QRadioButton* rbDropTime = nullptr;
    QLabel* lbResult = nullptr;

private:
    void ShowResult();

    const TEditableImage& FImg;
    std::vector<int> FDropped;
    double FCountedAt = -1;  // the tolerance FDropped belongs to
    QTimer FCountTimer;
};

class TfmChangeSpeed : public QDialog {
public:
    // Selected: the frames selected in the list (at least the current one); with PreferSelected
    // the dialog starts on them, else on all frames.
    TfmChangeSpeed(const TEditableImage& Img, const std::vector<int>& Selected, bool PreferSelected,
                   QWidget* Parent = nullptr);
    bool Execute() { return exec() == QDialog::Accepted; }

    int Percent() const;
    bool AllowShort() const;
    // The frames to change, ascending.
    std::vector<int> Frames() const;

    QRadioButton* rbSelected = nullptr;
    QRadioButton* rbAll = nullptr;
    QSpinBox* seSpeed = nullptr;
    QCheckBox* cbAllowShort = nullptr;
    QLabel* lbResult = nullptr;

private:
    void ShowResult();

    const TEditableImage& FImg;
    std::vector<int> FSelected;
};

class TfmReduceFrameRate : public QDialog {
public:
    TfmReduceFrameRate(const TEditableImage& Img, QWidget* Parent = nullptr);
    bool Execute() { return exec() == QDialog::Accepted; }

    // The frames that go with the choice shown.
    std::vector<int> Dropped() const;

    QRadioButton* rbEvery = nullptr;
    QRadioButton* rbFps = nullptr;
    QSpinBox* seEvery = nullptr;
    QDoubleSpinBox* seFps = nullptr;
    QLabel* lbNow = nullptr;
    QLabel* lbResult = nullptr;

private:
    void ShowResult();

    const TEditableImage& FImg;
};

}  // namespace loomstep

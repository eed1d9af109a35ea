#pragma once

#include <QDialog>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "animation_writer.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QProgressBar;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace loomstep {

class TPreviewPlayer;

// The options last used for a format, kept with the settings (group "5.0/Formats/<extension>").
TFormatOptions LoadFormatOptions(TSaveFormat Format);
void StoreFormatOptions(TSaveFormat Format, const TFormatOptions& Options);

// "<Format> Options": the encoder's quality (or lossless), for the videos the frame timing, the
// predicted file size and a preview of the result. The prediction runs on a worker thread a
// moment after each change; a newer change cancels the running one, and so do Cancel and closing.
class TfmFormatOptions : public QDialog {
public:
    static constexpr int DebounceMs = 150;

    TfmFormatOptions(TSaveFormat Format, QWidget* Parent = nullptr);
    ~TfmFormatOptions() override;

    // Shows the options of Img (which must stay unchanged while the dialog runs), starting from
    // the remembered ones; true on OK, when the options are remembered.
    bool Execute(const TEditableImage& Img);
    TFormatOptions Options() const;
    // The whole file, when the prediction encoded every frame with the options chosen; else empty.
    const std::vector<std::uint8_t>& ReadyFile() const { return FReadyFile; }
    bool Busy() const { return FWorker.joinable() || FTimer.isActive(); }
    std::int64_t PredictedBytes() const { return FPredicted; }  // -1 while predicting
    TPreviewPlayer* Player() const { return FPlayer; }

    QSlider* slQuality = nullptr;
    QSpinBox* edQuality = nullptr;
    QCheckBox* cbLossless = nullptr;
    QRadioButton* rbExactTiming = nullptr;
    QRadioButton* rbConstantRate = nullptr;
    QSpinBox* edFps = nullptr;
    QLabel* lbPredicted = nullptr;
    QProgressBar* pbPredicting = nullptr;
    QPushButton* btnOk = nullptr;

private:
    struct TResult;
    void SetOptions(const TFormatOptions& Options);
    void Schedule();
    void StartWorker();
    void Finished(std::shared_ptr<TResult> Result);
    void StopWorker();
    void UpdateEnabled();

    TSaveFormat FFormat;
    TEncodeFrames FFrames;
    TPreviewPlayer* FPlayer;
    QTimer FTimer;
    std::thread FWorker;
    std::atomic<bool> FCancel{false};
    std::atomic<int> FPercent{0};
    bool FAgain = false;
    std::int64_t FPredicted = -1;
    std::vector<std::uint8_t> FReadyFile;
};

// Text of a predicted size: "about 1,234 Kb" or, exact, "1,234 Kb".
QString PredictedSizeText(std::int64_t Bytes, bool Exact);

}  // namespace loomstep

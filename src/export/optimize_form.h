#pragma once

#include <QDialog>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "editable_image.h"
#include "preview_animation.h"
#include "quality_panel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QToolButton;

namespace loomstep {

class TPreviewPlayer;
class TQualitySave;

// The settings of an optimised save, as the dialog's lists offer them.
struct TOptimizeChoice {
    int Colors = 256;
    TDitherMode Dither = TDitherMode::dmNearest;
    bool MergePalettes = true;
    bool MergeSimilarColors = false;
    bool Grayscale = false;
};
// The choice of the lists' positions: colours 256 .. 2, then "Grayscale (256)" and "Black &
// White (2)"; dithering nearest, Floyd-Steinberg, Stucki, Sierra, Burkes.
TOptimizeChoice OptimizeChoiceFor(int ColorsItem, int DitherItem, bool MergePalettes, bool MergeSimilarColors);
// The optimised GIF file of the document.
std::vector<std::uint8_t> OptimizedGifBytes(const TEditableImage& Img, const TOptimizeChoice& Choice);
// The size of the plain export the optimised file is compared with.
std::int64_t UnoptimizedGifSize(const TEditableImage& Img);
// "<kb> Kb (<n>% gain)", n rounded half to even, negative when the optimised file is larger.
QString OptimizedSizeText(std::int64_t Optimized, std::int64_t Unoptimized);

// "Save for Web & Devices": tunes colours, dithering and merging while the result plays and its
// size shows. Each change regenerates the file on a worker thread a moment after the last
// change; a newer change cancels the running one.
class TfmOptimize : public QDialog {
public:
    static constexpr int DebounceMs = 150;

    explicit TfmOptimize(QWidget* Parent = nullptr);
    ~TfmOptimize() override;

    void InitializeOptimization(TEditableImage& Img);
    // "Resize animation for more gain": given a copy of the document, asks the user for a size
    // and resizes the copy; false when the user cancelled. The window supplies it (the resize
    // dialog and its memory check are its own); without it the link stays hidden.
    std::function<bool(TEditableImage& Copy)> OnResizeCopy;
    // Replaces what is saved with a resized copy of the document and optimises again; the
    // document itself is never changed. True when a copy was made.
    bool ResizeCopy();
    // The animation the dialog saves: the document, or its resized copy.
    const TEditableImage* SavedImage() const { return FImg; }
    // The bytes of the last optimised GIF: what OK means to write.
    const std::vector<std::uint8_t>& OptimizedBytes() const { return FOptimized; }
    std::int64_t UnoptimizedSize() const { return FUnoptimizedSize; }  // -1 until measured
    bool Busy() const { return FWorker.joinable() || FTimer.isActive(); }
    TPreviewPlayer* Player() const { return FPlayer; }
    // Milliseconds the last regeneration took.
    double LastRegenerationMs() const { return FLastMs; }

    QComboBox* cmbColors;
    QComboBox* cmbDither;
    QCheckBox* cbMergePalettes;
    QCheckBox* cbMergeSimilarColors;
    QLabel* lbUnoptimized;
    QLabel* lbOptimized;
    QLabel* lbResize;
    QSlider* Slider;
    QLabel* FrameNo;
    QToolButton* btnPlay;
    QToolButton* btnStop;
    QToolButton* btnRewind;
    QToolButton* btnBack;
    QToolButton* btnNext;
    QToolButton* btnForward;
    QPushButton* btnOk;
    TQualityPanel* QualityPanel;

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    struct TResult;
    void ScheduleOptimize();
    void StartWorker();
    void Finished(std::shared_ptr<TResult> Result);
    void UpdateButtons();
    void FrameChanged();
    void Play();
    void Stop();
    void StepTo(int Index);
    void StopWorker();

    void WatchCancel(TEditableImage& Img);
    TEditableImage* FImg = nullptr;       // what is saved: FStartImg or FTempImg
    TEditableImage* FStartImg = nullptr;  // the document
    std::unique_ptr<TEditableImage> FTempImg;
    TProgressEvent FSavedProgress;
    std::vector<std::uint8_t> FOptimized;
    std::int64_t FUnoptimizedSize = -1;  // not measured yet
    std::int64_t FOptimizedSize = 0;
    std::uint16_t FLoopCount = 0;
    TPreviewPlayer* FPlayer;
    QTimer FTimer;
    std::thread FWorker;
    std::atomic<bool> FCancel{false};
    bool FAgain = false;
    double FLastMs = 0;
    // The quality mode's frames and predictions, made on the worker once and kept for the dialog.
    std::shared_ptr<TQualitySave> FQuality;
    void QualityModeChanged();
};

}  // namespace loomstep

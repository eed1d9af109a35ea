#pragma once

#include <QDialog>

#include <cstdint>

#include "editable_image.h"
#include "ff_decoder.h"
#include "video_import.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace loomstep {

class TVideoFrameView;
class TRangeBar;
class TRangeKnob;

// "Import Video File": shows a video one frame at a time, marks the first and last frame of a
// fragment with two knobs on a range bar, and collects the fragment into an animation of its own.
class TfmImportVideo : public QDialog {
public:
    enum class TActiveKnob : std::uint8_t { takBeginning, takEnding };

    explicit TfmImportVideo(QWidget* Parent = nullptr);
    ~TfmImportVideo() override;

    // Opens the file and shows its first frame; false when it is no video that can be decoded.
    bool OpenVideoFile(const QString& FileName);
    // Navigation for the range bar: -1 takes the time from the range-bar position (coarse), any
    // other value is a time to position at exactly.
    void TrackBarChanged(std::int64_t ADesirePTS);

    // The collected animation after OK.
    TEditableImage& Img() { return FImg; }

    TActiveKnob ActiveKnob() const { return FActiveKnob; }
    std::int64_t BeginningPTS() const { return FBeginningPTS; }
    std::int64_t EndingPTS() const { return FEndingPTS; }
    std::int64_t CurrentPTS() const { return FFDecoder.HasFrame() ? FFDecoder.PTS() : NoTimeStamp; }
    int FrameRate() const { return FFrameRate; }  // the source interval, milliseconds
    bool TrackBarEnabled() const { return FTrackBarEnabled; }
    const TBitmap32& Bitmap() const { return FBitmap; }
    // Milliseconds before the import's progress window shows.
    void SetProgressDelay(int Ms) { FProgressDelay = Ms; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void reject() override;

private:
    TRangeKnob* Knob(TActiveKnob K) const;
    std::int64_t& KnobTrack(TActiveKnob K) { return K == TActiveKnob::takBeginning ? FBeginningTrack : FEndingTrack; }
    std::int64_t& KnobPosition(TActiveKnob K)
    {
        return K == TActiveKnob::takBeginning ? FBeginningTrackBarPosition : FEndingTrackBarPosition;
    }
    int BarWidth() const;
    void ShowFrame();
    void PlaceKnobs();
    void ActivateKnob(TActiveKnob K);
    void KnobMouseDown(TActiveKnob K, int X);
    void KnobMouseMove(TActiveKnob K, int X);
    void KnobMouseUp(TActiveKnob K);
    void FocusKnobEditKeyDown(int Key);
    void BarResized();

    void btnRewindClick();
    void btnBackClick();
    void btnNextClick();
    void btnForwardClick();
    void rbPixelsClick();
    void edW1Change();
    void edH1Change();
    void edW2Change();
    void edH2Change();
    void RecomputePercentages();
    void btnOkClick();

    TFFDecoder FFDecoder;
    TVideoInfo FInfo;
    TEditableImage FImg;
    TBitmap32 FBitmap;
    bool FChanging = false;
    std::int64_t FFrames = 0;
    int FFrameRate = 0;  // source interval, milliseconds
    std::int64_t FDuration = 0;  // microseconds
    std::int64_t FLastPosition = -1;
    std::int64_t FBeginningPTS = 0, FEndingPTS = 0;
    std::int64_t FBeginningTrack = 0, FEndingTrack = 0;  // pixels along the bar
    bool FMovingBeginningKnob = false, FMovingEndingKnob = false;
    std::int64_t FBeginningTrackBarPosition = 0, FEndingTrackBarPosition = 0;  // frames
    int FMouseStartX = 0;
    bool FTrackBarEnabled = false;
    TActiveKnob FActiveKnob = TActiveKnob::takEnding;
    std::int64_t FTrackBarPosition = 0;
    int OrigW = -1, OrigH = -1;
    int FProgressDelay = 300;
    bool FImporting = false;
    bool FCancelRequested = false;

    TVideoFrameView* imgFrame;
    TRangeBar* imgTrackBar;
    TRangeKnob* imgKnob1;
    TRangeKnob* imgKnob2;
    QLineEdit* FocusKnob1Edit;
    QLineEdit* FocusKnob2Edit;
    QToolButton* btnRewind;
    QToolButton* btnBack;
    QToolButton* btnNext;
    QToolButton* btnForward;
    QRadioButton* rbPixels;
    QRadioButton* rbPercent;
    QSpinBox* edW1;
    QSpinBox* edH1;
    QSpinBox* edW2;
    QSpinBox* edH2;
    QCheckBox* cbSmooth;
    QCheckBox* cbRatio;
    QCheckBox* cbReduceFrames;
    QLineEdit* edReduceFrameRateTimes;
};

// The file dialog's filter of "Create from Video".
QString VideoFilter();

// Where a picture of W x H lands when fitted into a box, centred, its aspect kept.
QRect FitPictureRect(int W, int H, int BoxW, int BoxH);

}  // namespace loomstep

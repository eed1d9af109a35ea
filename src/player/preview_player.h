#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "preview_animation.h"

namespace loomstep {

// Plays a preview animation with its real delays: each frame stays for its delay, the frames
// follow in order and wrap from the last to the first. Whoever plays counts the passes and stops.
class TPreviewPlayer : public QWidget {
public:
    explicit TPreviewPlayer(QWidget* Parent = nullptr);

    TPreviewAnimation& Image() { return FImage; }
    const TPreviewAnimation& Image() const { return FImage; }
    // Call after changing the image: the shown frame is checked and the widget resized.
    void ImageChanged();

    bool Animate() const { return FAnimate; }
    void SetAnimate(bool Value);
    int FrameIndex() const { return FImage.FrameIndex; }
    void SetFrameIndex(int Index);

    std::function<void()> OnFrameChanged;
    std::function<void()> OnStart;
    std::function<void()> OnStop;
    std::function<void()> OnClick;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    void Tick();
    void ScheduleNext();

    TPreviewAnimation FImage;
    QTimer FTimer;
    bool FAnimate = false;
    // Frames are due by the clock, not by the end of the frame before: the time spent showing a
    // frame does not add up over a long animation.
    QElapsedTimer FClock;
    qint64 FDue = 0;         // milliseconds on FClock when the shown frame's delay ends
    bool FTicking = false;   // the frame was reached by the timer, so its time follows on
};

}  // namespace loomstep

/*
 * Shows one frame of a TPreviewAnimation and, while Animate is on, steps through the frames with a
 * single-shot timer that is restarted for every frame with that frame's delay. SetFrameIndex is
 * the one path that changes the shown frame: it clamps the index, repaints, reports OnFrameChanged
 * and reschedules. Tick calls it with the next index, wrapping after the last frame.
 */
#include "preview_player.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace loomstep {

namespace {
// A frame shown for no time at all would make the player spin; browsers hold such frames too.
constexpr int ShortestDelay = 10;  // milliseconds
}  // namespace

TPreviewPlayer::TPreviewPlayer(QWidget* Parent) : QWidget(Parent)
{
    FTimer.setSingleShot(true);
    FTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
}

void TPreviewPlayer::ImageChanged()
{
    // No frames means index -1, which paintEvent and ScheduleNext both take as nothing to show.
    if (FImage.Count() == 0)
        FImage.FrameIndex = -1;
    else
        FImage.FrameIndex = std::clamp(FImage.FrameIndex, 0, FImage.Count() - 1);
    updateGeometry();
    update();
    if (FAnimate)
        ScheduleNext();
}

void TPreviewPlayer::SetAnimate(bool Value)
{
    if (Value == FAnimate)
        return;
    // Turning on with no frames is ignored, so Animate stays false.
    if (Value && FImage.Count() == 0)
        return;
    FAnimate = Value;
    if (FAnimate) {
        if (FImage.FrameIndex < 0)
            SetFrameIndex(0);
        if (OnStart)
            OnStart();
        ScheduleNext();
    } else {
        FTimer.stop();
        if (OnStop)
            OnStop();
    }
}

void TPreviewPlayer::SetFrameIndex(int Index)
{
    if (FImage.Count() == 0)
        return;
    FImage.FrameIndex = std::clamp(Index, 0, FImage.Count() - 1);
    update();
    if (OnFrameChanged)
        OnFrameChanged();
    if (FAnimate)
        ScheduleNext();
}

void TPreviewPlayer::ScheduleNext()
{
    if (FImage.FrameIndex < 0 || FImage.Count() == 0) {
        FTimer.stop();
        return;
    }
    // A frame's delay is taken as at least ShortestDelay; e.g. a delay of 0 waits 10 ms and one of
    // 40 waits 40. start() restarts a running timer, so a frame set by hand gets its full delay.
    FTimer.start(std::max(FImage.Frames[std::size_t(FImage.FrameIndex)].Delay, ShortestDelay));
}

void TPreviewPlayer::Tick()
{
    if (!FAnimate || FImage.Count() == 0)
        return;
    // E.g. with 5 frames, index 4 goes to 0.
    SetFrameIndex((FImage.FrameIndex + 1) % FImage.Count());
}

QSize TPreviewPlayer::sizeHint() const
{
    return QSize(std::max(FImage.ScreenWidth(), 1), std::max(FImage.ScreenHeight(), 1));
}

void TPreviewPlayer::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    // BackgroundColor holds red in its low byte, then green, then blue.
    const QColor Background(int(FImage.BackgroundColor & 0xFF), int((FImage.BackgroundColor >> 8) & 0xFF),
                            int((FImage.BackgroundColor >> 16) & 0xFF));
    P.fillRect(rect(), Background);
    if (FImage.FrameIndex < 0 || FImage.FrameIndex >= FImage.Count())
        return;
    const TPictureRef Picture = FImage.Frames[std::size_t(FImage.FrameIndex)].Picture.Read();
    if (!Picture->Empty())  // drawn where it lies, not copied
        P.drawImage(0, 0, QImage(reinterpret_cast<const uchar*>(Picture->Bits()), Picture->Width(), Picture->Height(),
                                 Picture->Width() * 4, QImage::Format_ARGB32));
}

void TPreviewPlayer::mouseReleaseEvent(QMouseEvent* Event)
{
    // Only a left-button release inside the widget counts as a click.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && OnClick)
        OnClick();
    QWidget::mouseReleaseEvent(Event);
}

}  // namespace loomstep

// The preview player: real delays, wrapping, events, and painting the current frame.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>

#include "preview_player.h"

using namespace loomstep;

namespace {

// Three solid 4x3 frames, red, green and blue, each with the given delay, starting at frame 0.
TPreviewAnimation ThreeFrames(int DelayMs)
{
    TPreviewAnimation A;
    for (const TColor32 C : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}) {
        TPreviewFrame F;
        F.Picture = TFramePicture(TBitmap32(4, 3, C));
        F.Delay = DelayMs;
        A.Frames.push_back(std::move(F));
    }
    A.FrameIndex = 0;
    return A;
}

}  // namespace

TEST(PreviewPlayer, PlaysInOrderWithTheDelaysAndWraps)
{
    TPreviewPlayer Player;
    // Image() is changed in place, so ImageChanged must follow before the player uses the new
    // frames.
    Player.Image() = ThreeFrames(30);
    Player.ImageChanged();
    std::vector<int> Shown;
    std::vector<qint64> When;
    QElapsedTimer Clock;
    int Starts = 0, Stops = 0;
    Player.OnFrameChanged = [&] {
        Shown.push_back(Player.FrameIndex());
        When.push_back(Clock.elapsed());
    };
    Player.OnStart = [&] { ++Starts; };
    Player.OnStop = [&] { ++Stops; };
    Clock.start();
    Player.SetAnimate(true);
    while (Shown.size() < 5 && Clock.elapsed() < 5000)
        QTest::qWait(5);
    Player.SetAnimate(false);
    ASSERT_GE(Shown.size(), 5u);
    // Playing starts from frame 0, so the first reported frame is 1, and after 2 it wraps to 0.
    EXPECT_EQ(std::vector<int>(Shown.begin(), Shown.begin() + 5), (std::vector<int>{1, 2, 0, 1, 2}));
    for (std::size_t I = 1; I < 5; ++I)
        EXPECT_GE(When[I] - When[I - 1], 25) << I;  // each frame stays for its delay
    EXPECT_EQ(Starts, 1);
    EXPECT_EQ(Stops, 1);
    // After SetAnimate(false) fires OnStop once, the shown frame must stay put.
    const int Stopped = Player.FrameIndex();
    QTest::qWait(100);
    EXPECT_EQ(Player.FrameIndex(), Stopped);
}

// A frame index past the end is clamped to 2 and counted as one change. The painted widget then
// shows that frame's blue, and a left click reaches OnClick.
TEST(PreviewPlayer, ShowsTheChosenFrameAndReportsClicks)
{
    TPreviewPlayer Player;
    Player.Image() = ThreeFrames(1000);
    Player.ImageChanged();
    Player.resize(Player.sizeHint());
    EXPECT_EQ(Player.sizeHint(), QSize(4, 3));
    int Changes = 0, Clicks = 0;
    Player.OnFrameChanged = [&] { ++Changes; };
    Player.OnClick = [&] { ++Clicks; };
    Player.SetFrameIndex(9);  // kept inside the animation
    EXPECT_EQ(Player.FrameIndex(), 2);
    EXPECT_EQ(Changes, 1);
    const QImage Shot = Player.grab().toImage();
    EXPECT_EQ(QColor(Shot.pixel(1, 1)), QColor(0, 0, 255));
    QTest::mouseClick(&Player, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(Clicks, 1);

    TPreviewPlayer Empty;
    // A player without frames refuses to animate, so Animate stays false.
    Empty.SetAnimate(true);  // nothing to play
    EXPECT_FALSE(Empty.Animate());
}

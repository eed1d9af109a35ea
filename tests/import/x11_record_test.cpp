// Recording from a real X server started by the test: the screen changes to known colours at
// known times, and the recording must show them in order with delays that add up.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <numeric>
#include <thread>

#include "screen_recorder.h"
#include "xvfb_server.h"

namespace loomstep {
namespace {

using namespace std::chrono_literals;
using test::TXvfb;

// Colours without an alpha byte, matching Contents, which masks off the top byte.
constexpr std::uint32_t Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF;

// All tests in the suite share one 160x120 Xvfb server, created once in SetUpTestSuite and deleted
// in TearDownTestSuite.
class X11Record : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Server = new TXvfb(160, 120);
    }
    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
    }
    void SetUp() override
    {
        // If Xvfb did not start, each test stops here with this message instead of using a dead
        // display.
        ASSERT_TRUE(Server->Running()) << "Xvfb did not start";
        Server->MovePointer(159, 119);  // away from the areas, unless a test moves it
    }

    static std::unique_ptr<TScreenSource> Open(const TCaptureTarget& Target, bool Pointer = false)
    {
        return OpenX11Source(Server->Display(), Target, Pointer);
    }
    // Turns X, Y, width and height into left, top, right and bottom: Area(10, 10, 64, 48) becomes
    // {10, 10, 74, 58}.
    static TCaptureTarget Area(int X, int Y, int W, int H) { return {TCaptureKind::ckArea, {X, Y, X + W, Y + H}, 0, 0}; }

    // The colours (alpha dropped) at (X, Y) of each frame, and the delays.
    static void Contents(const TCompactFrames& Frames, int X, int Y, std::vector<std::uint32_t>& Colors, std::vector<int>& Delays)
    {
        Colors.clear();
        // Expand yields each stored frame's picture in order, and the colour is sampled at the
        // same point in each.
        Frames.Expand([&](int, const TBitmap32& P) { Colors.push_back(P.Pixel(X, Y) & 0xFFFFFF); });
        Delays = Frames.Delays();
    }

    static TXvfb* Server;
};
TXvfb* X11Record::Server = nullptr;

// The root is filled with three colours 300 ms apart while recording with options {20, 0, 0}.
// Repeated grabs of one colour end up as a single frame, so the samples are exactly red, green and
// blue.
TEST_F(X11Record, ColorsInOrderWithDelaysOfTheRecordedTime)
{
    Server->FillRoot(Red);
    TScreenRecorder Recorder(Open(Area(10, 10, 64, 48)), {20, 0, 0});
    Recorder.Start();
    std::this_thread::sleep_for(300ms);
    Server->FillRoot(Green);
    std::this_thread::sleep_for(300ms);
    Server->FillRoot(Blue);
    std::this_thread::sleep_for(300ms);
    Recorder.Stop();
    const TRecordStatus Status = Recorder.Status();
    EXPECT_EQ(Status.End, TRecordEnd::reStopped);
    const auto Frames = Recorder.TakeFrames();
    ASSERT_TRUE(Frames);
    EXPECT_EQ(Frames->Width(), 64);
    EXPECT_EQ(Frames->Height(), 48);

    std::vector<std::uint32_t> Colors;
    std::vector<int> Delays;
    Contents(*Frames, 30, 20, Colors, Delays);
    // Eighteen pictures of three colours: one frame each.
    EXPECT_EQ(Colors, (std::vector<std::uint32_t>{Red, Green, Blue}));
    const int Total = std::accumulate(Delays.begin(), Delays.end(), 0);
    // Elapsed is in microseconds, as a 300'000 Elapsed with a single 300 ms delay shows elsewhere,
    // so dividing by 1000 gives milliseconds.
    EXPECT_NEAR(Total, Status.Elapsed / 1000, 50) << "the delays add up to the recorded time within a frame (50 ms)";
    // Only the first two delays are checked; the third lasts until Stop.
    ASSERT_EQ(Delays.size(), 3u);
    EXPECT_NEAR(Delays[0], 300, 100);
    EXPECT_NEAR(Delays[1], 300, 100);
}

// Pausing for 600 ms leaves that time out of Elapsed, so about 600 of the 1200 ms count. Green,
// drawn while paused, appears only as the second frame after resuming.
TEST_F(X11Record, PausedTimeIsLeftOut)
{
    Server->FillRoot(Red);
    TScreenRecorder Recorder(Open(Area(0, 0, 32, 32)), {20, 0, 0});
    Recorder.Start();
    std::this_thread::sleep_for(300ms);
    Recorder.SetPaused(true);
    Server->FillRoot(Green);
    std::this_thread::sleep_for(600ms);
    Recorder.SetPaused(false);
    std::this_thread::sleep_for(300ms);
    Recorder.Stop();
    const TRecordStatus Status = Recorder.Status();
    EXPECT_NEAR(double(Status.Elapsed) / 1000, 600, 100);
    std::vector<std::uint32_t> Colors;
    std::vector<int> Delays;
    Contents(*Recorder.TakeFrames(), 5, 5, Colors, Delays);
    EXPECT_EQ(Colors, (std::vector<std::uint32_t>{Red, Green}));
    ASSERT_EQ(Delays.size(), 2u);
    EXPECT_NEAR(Delays[0], 300, 100);
}

// With options {10, 400'000, 300'000}, right after Start the recorder is counting down with 1 left
// and no frames. It then ends by itself at exactly 300'000, with one unchanged frame lasting 300
// ms.
TEST_F(X11Record, CountdownThenStopsAtTheMaximumLength)
{
    Server->FillRoot(Blue);
    TScreenRecorder Recorder(Open(Area(0, 0, 16, 16)), {10, 400'000, 300'000});
    Recorder.Start();
    const TRecordStatus Counting = Recorder.Status();
    EXPECT_TRUE(Counting.Counting);
    EXPECT_EQ(Counting.CountdownLeft, 1);
    EXPECT_EQ(Counting.Frames, 0);
    ASSERT_TRUE(Recorder.WaitFinished(5000));
    const TRecordStatus Status = Recorder.Status();
    EXPECT_EQ(Status.End, TRecordEnd::reMaxLength);
    EXPECT_EQ(Status.Elapsed, 300'000);
    const auto Frames = Recorder.TakeFrames();
    EXPECT_EQ(Frames->Count(), 1);
    EXPECT_EQ(Frames->Delays(), std::vector<int>{300});
}

// The pointer at (40, 40) lies inside the area that starts at (20, 20), on a black screen. With
// the pointer drawn, more than ten pixels are lit; without it, none are.
TEST_F(X11Record, PointerDrawnOnlyWhenAsked)
{
    Server->FillRoot(0x000000);
    Server->MovePointer(40, 40);
    for (const bool Pointer : {true, false}) {
        auto Source = Open(Area(20, 20, 40, 40), Pointer);
        // Grab fills the buffer with Width times Height 32-bit pixels, here 40 by 40.
        std::vector<std::uint32_t> Pixels(40 * 40);
        ASSERT_EQ(Source->Grab(Pixels.data()), TGrabResult::grOk);
        const auto Lit = std::count_if(Pixels.begin(), Pixels.end(), [](std::uint32_t P) { return (P & 0xFFFFFF) != 0; });
        if (Pointer) EXPECT_GT(Lit, 10) << "the pointer's picture is in the frame";
        else EXPECT_EQ(Lit, 0);
    }
}

// Window capture takes the window's 40x30 size and follows it when moved. Destroying the window
// ends the recording with reWindowClosed and keeps the frames already taken.
TEST_F(X11Record, WindowIsFollowedAndItsClosingStopsWithTheFramesKept)
{
    Server->FillRoot(Blue);
    const xcb_window_t Win = Server->MakeWindow(10, 10, 40, 30, Green);
    TScreenRecorder Recorder(Open({TCaptureKind::ckWindow, {}, Win, 0}), {20, 0, 0});
    EXPECT_EQ(Recorder.Width(), 40);
    EXPECT_EQ(Recorder.Height(), 30);
    Recorder.Start();
    std::this_thread::sleep_for(250ms);
    Server->MoveWindow(Win, 100, 70);
    std::this_thread::sleep_for(250ms);
    Server->DestroyWindow(Win);
    ASSERT_TRUE(Recorder.WaitFinished(3000));
    const TRecordStatus Status = Recorder.Status();
    EXPECT_EQ(Status.End, TRecordEnd::reWindowClosed);
    EXPECT_EQ(Status.Message, record_msg::WindowClosed);
    std::vector<std::uint32_t> Colors;
    std::vector<int> Delays;
    // (39, 29) is the window's bottom-right pixel. It is green in every frame, before and after
    // the move, so the blue root never shows.
    Contents(*Recorder.TakeFrames(), 39, 29, Colors, Delays);
    // Wherever the window went, the frames show it alone.
    EXPECT_EQ(Colors, std::vector<std::uint32_t>{Green});
}

// A 50x50 area at (140, 100) on the 160x120 screen is cut to 20x20.
TEST_F(X11Record, AreaPartlyOffTheScreenIsClipped)
{
    Server->FillRoot(Red);
    auto Source = Open(Area(140, 100, 50, 50));
    EXPECT_EQ(Source->Width(), 20);
    EXPECT_EQ(Source->Height(), 20);
}

// Bad targets throw ECaptureError from Open, before any recorder exists. Usage is true for every
// bad target, while the display failure below has it false.
TEST_F(X11Record, WrongTargetsAreRefusedBeforeStarting)
{
    struct TCase {
        TCaptureTarget Target;
        std::string Message;
        bool Usage;
    };
    const std::vector<TCase> Cases = {
        {Area(200, 200, 10, 10), capture_msg::AreaOutside, true},
        {Area(5, 5, 0, 10), capture_msg::AreaEmpty, true},
        {{TCaptureKind::ckWindow, {}, 0x7FFFFF, 0}, "There is no window 8388607", true},
        {{TCaptureKind::ckScreen, {}, 0, 9}, "There is no screen 9", true},
    };
    for (const TCase& C : Cases) {
        try {
            (void)Open(C.Target);
            // Reached only when Open did not throw.
            ADD_FAILURE() << "opened: " << C.Message;
        } catch (const ECaptureError& E) {
            EXPECT_EQ(E.what(), C.Message);
            EXPECT_EQ(E.Usage(), C.Usage);
        }
    }
    try {
        (void)OpenX11Source(":4095", Area(0, 0, 10, 10), false);
        ADD_FAILURE() << "opened a display that does not exist";
    } catch (const ECaptureError& E) {
        EXPECT_EQ(E.what(), CaptureMessage(capture_msg::NoDisplay, ":4095"));
        EXPECT_FALSE(E.Usage());
    }
    // The whole screen is monitor 0, and the server's one monitor is 1.
    EXPECT_EQ(Open({TCaptureKind::ckScreen, {}, 0, 0})->Width(), 160);
    EXPECT_EQ(X11Monitors(Server->Display()).size(), 1u);
}

// An empty or "auto" setting chooses from the environment: a set WAYLAND_DISPLAY, or a session
// type of "wayland", gives the portal, and otherwise X11 is used. An explicit "x11" or "portal"
// overrides the environment.
TEST(CaptureBackend, ChosenFromTheSessionUnlessSet)
{
    struct TCase {
        const char* WaylandDisplay;
        const char* SessionType;
        std::string Setting;
        TCaptureBackend Expected;
    };
    const std::vector<TCase> Cases = {
        {nullptr, nullptr, "", TCaptureBackend::cbX11},
        {"wayland-0", nullptr, "", TCaptureBackend::cbPortal},
        {nullptr, "wayland", "auto", TCaptureBackend::cbPortal},
        {nullptr, "x11", "", TCaptureBackend::cbX11},
        {"wayland-0", nullptr, "x11", TCaptureBackend::cbX11},
        {nullptr, nullptr, "portal", TCaptureBackend::cbPortal},
    };
    // Both variables are saved and restored after the loop, because setenv changes the whole
    // process and later tests would see it; an empty saved value is restored as unset.
    const std::string OldWayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
    const std::string OldType = std::getenv("XDG_SESSION_TYPE") ? std::getenv("XDG_SESSION_TYPE") : "";
    // A null value unsets the variable, so a case can test its absence.
    auto Set = [](const char* Name, const char* Value) {
        if (Value) setenv(Name, Value, 1);
        else unsetenv(Name);
    };
    for (const TCase& C : Cases) {
        Set("WAYLAND_DISPLAY", C.WaylandDisplay);
        Set("XDG_SESSION_TYPE", C.SessionType);
        EXPECT_EQ(ChooseCaptureBackend(C.Setting), C.Expected) << C.Setting;
    }
    Set("WAYLAND_DISPLAY", OldWayland.empty() ? nullptr : OldWayland.c_str());
    Set("XDG_SESSION_TYPE", OldType.empty() ? nullptr : OldType.c_str());
}

}  // namespace
}  // namespace loomstep

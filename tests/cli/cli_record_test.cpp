// loomstep-cli record against an X server of the test's own: usage errors write nothing, a
// recording is written also when a signal ends it, and a recording too large for memory is
// refused with its message.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "cli_run.h"
#include "editable_image.h"
#include "memory_budget.h"
#include "screen_recorder.h"
#include "temp_dir.h"
#include "xvfb_server.h"

namespace loomstep {
namespace {

using namespace std::chrono_literals;
using test::Cli;

// Each test gets its own 200 x 150 virtual X server and temporary folder. SetUp points this
// process at that server before any recording.
class CliRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Nothing below can record without the server, so the test stops here with the reason.
        ASSERT_TRUE(FServer.Running()) << "Xvfb did not start";
        // DISPLAY names the test's server, and the Wayland variables are removed, so the session
        // running the tests does not decide which screen is recorded.
        setenv("DISPLAY", FServer.Display().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XDG_SESSION_TYPE");
        // The pointer is put at a known place before each test.
        FServer.MovePointer(0, 0);
    }
    // The memory limit one test sets is cleared, so it does not carry over into the next test.
    void TearDown() override { SetMemoryBudgetForTesting(std::nullopt); }

    test::TXvfb FServer{200, 150};
    test::TTempDir FDir{"loomstep-record"};
};

TEST_F(CliRecord, UsageErrorsWriteNothing)
{
    const std::string Out = (FDir / "out.gif").string();
    // Every case is refused before recording, including targets that parse but do not exist on
    // this server. These are an area outside 200 x 150, an unknown window and a monitor number
    // past the screens.
    const std::vector<std::vector<std::string>> Cases = {
        {"record", "-o", Out},                                                // nothing to record
        {"record", "--area", "0,0,10,10"},                                    // no -o
        {"record", "-o", Out, "--area", "0,0,10,10", "--duration", "0"},
        {"record", "-o", Out, "--area", "0,0,10,10", "--duration", "-1"},
        {"record", "-o", Out, "--area", "0,0,10"},
        {"record", "-o", Out, "--area", "0,0,0,10"},
        {"record", "-o", Out, "--area", "a,b,c,d"},
        {"record", "-o", Out, "--area", "500,500,10,10", "--duration", "1"},  // outside the screen
        {"record", "-o", Out, "--window", "0x7fffff", "--duration", "1"},     // no such window
        {"record", "-o", Out, "--window", "twelve"},
        {"record", "-o", Out, "--screen", "3", "--duration", "1"},            // no such monitor
        {"record", "-o", Out, "--area", "0,0,10,10", "--screen"},             // two targets
        {"record", "-o", Out, "--area", "0,0,10,10", "--fps", "0"},
        {"record", "-o", Out, "--area", "0,0,10,10", "--fps", "61"},
        {"record", "-o", Out, "--area", "0,0,10,10", "--backend", "wayland"},
        {"record", "-o", Out, "--window", "0x400001", "--backend", "portal"},
        {"record", "-o", Out, "--area", "0,0,10,10", "--quality", "80", "--colors", "16"},
        {"record", "-o", Out, "--area", "0,0,10,10", "extra.gif"},
    };
    for (const auto& Args : Cases) {
        const auto R = Cli(Args);
        std::string Line;
        for (const auto& A : Args)
            Line += A + " ";
        EXPECT_EQ(R.Status, 2) << Line << R.Err;
        EXPECT_TRUE(R.Err.starts_with("loomstep-cli: ")) << Line;
        // A refused run must not create the output.
        EXPECT_FALSE(std::filesystem::exists(Out)) << Line;
    }
}

TEST_F(CliRecord, RecordsForTheDurationAndSaves)
{
    // The root starts in one colour, and a thread switches it to another 250 ms in. A 0.6 s
    // recording therefore sees exactly two pictures.
    FServer.FillRoot(0x204080);
    const std::string Out = (FDir / "out.gif").string();
    std::atomic<bool> Done = false;
    std::thread Painter([&] {
        std::this_thread::sleep_for(250ms);
        FServer.FillRoot(0xF0E0D0);
    });
    // The area 180,140,40,40 runs past the 200 x 150 screen, so 20 x 10 pixels remain after
    // clipping. --no-pointer keeps the pointer out of the compared pixels.
    const auto R = Cli({"record", "-o", Out, "--area", "180,140,40,40", "--fps", "10", "--duration", "0.6", "--no-pointer"});
    Painter.join();
    ASSERT_EQ(R.Status, 0) << R.Err;
    // record prints the size in bytes of the file it wrote.
    EXPECT_EQ(std::stoll(R.Out), std::int64_t(std::filesystem::file_size(Out)));
    TEditableImage Doc;
    Doc.LoadFromFile(Out);
    // Clipped to the screen: 20 x 10 pixels; two colours, two frames, 600 ms in all.
    EXPECT_EQ(Doc.ScreenWidth, 20);
    EXPECT_EQ(Doc.ScreenHeight, 10);
    ASSERT_EQ(Doc.Count, 2);
    // Successive equal pictures end up as one frame, so six captures at 10 fps become two frames
    // whose delays add up to the full 600 ms.
    EXPECT_EQ(Doc.GetAnimationDuration(), 600);
    // Pixel (3,3) lies inside the 20 x 10 picture. The alpha byte is masked off before the colour
    // is compared.
    EXPECT_EQ(Doc.Frames[0].B.Pixel(3, 3) & 0xFFFFFF, 0x204080u);
    EXPECT_EQ(Doc.Frames[1].B.Pixel(3, 3) & 0xFFFFFF, 0xF0E0D0u);
}

TEST_F(CliRecord, SigtermStopsAndTheFileIsStillWritten)
{
    FServer.FillRoot(0x00AA00);
    const std::string Out = (FDir / "signal.gif").string();
    // A separate process is started so SIGTERM reaches the program itself. --screen with no
    // duration means only the signal ends the recording.
    const char* Argv[] = {LOOMSTEP_CLI, "record", "-o", Out.c_str(), "--screen", "--fps", "15", nullptr};
    pid_t Pid = -1;
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    // The program's standard output goes to /dev/null, so its printed size is dropped.
    posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawn(&Pid, LOOMSTEP_CLI, &Actions, nullptr, const_cast<char**>(Argv), environ), 0);
    posix_spawn_file_actions_destroy(&Actions);
    // 800 ms gives the recorder time to capture before the signal arrives.
    std::this_thread::sleep_for(800ms);
    kill(Pid, SIGTERM);
    int Status = 0;
    waitpid(Pid, &Status, 0);
    // WIFEXITED holds only if the program returned normally; being killed by SIGTERM fails here.
    ASSERT_TRUE(WIFEXITED(Status)) << "ended by the signal instead of stopping";
    EXPECT_EQ(WEXITSTATUS(Status), 0);
    TEditableImage Doc;
    Doc.LoadFromFile(Out);
    EXPECT_EQ(Doc.ScreenWidth, 200);
    // The screen never changes, so the whole recording is one whole-screen frame lasting more than
    // 200 ms.
    EXPECT_EQ(Doc.Count, 1);
    EXPECT_GT(Doc.GetAnimationDuration(), 200);
}

TEST_F(CliRecord, TooLargeForMemoryIsRefusedWithItsMessage)
{
    // Room for a few pictures while recording, not for twenty at the end.
    SetMemoryBudgetForTesting(100'000);
    const std::string Out = (FDir / "big.gif").string();
    std::atomic<bool> Stop = false;
    // The painter changes the root every 40 ms through 80 colours, so successive captures keep
    // differing. Setting Stop ends its loop once the recording returns.
    std::thread Painter([&] {
        for (std::uint32_t I = 0; !Stop; ++I) {
            FServer.FillRoot(0x010203 * (I % 80));
            std::this_thread::sleep_for(40ms);
        }
    });
    // 20 fps for 1.2 s asks for about 24 captures of 64 x 64 against a 100,000-byte budget.
    const auto R = Cli({"record", "-o", Out, "--area", "0,0,64,64", "--fps", "20", "--duration", "1.2"});
    Stop = true;
    Painter.join();
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Err, "loomstep-cli: " + Out + ": " + record_msg::TooLargeCli + "\n");
    // The refusal leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(Out));
}

}  // namespace
}  // namespace loomstep

// Recording through the desktop portal for real: a headless Wayland desktop (private session
// bus, sway, PipeWire with WirePlumber, the portal and its wlroots backend) started for the test,
// its screen turning green, blue and white a second apart.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli_run.h"
#include "editable_image.h"
#include "screen_recorder.h"
#include "temp_dir.h"

extern char** environ;

namespace loomstep {
namespace {

namespace fs = std::filesystem;
using test::Cli;

const fs::path StackDir = LOOMSTEP_WAYLAND_HEADLESS_DIR;

class PortalRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0) GTEST_SKIP() << "the headless Wayland desktop starts only as root (sway runs as another user)";
        for (const char* Tool : {"/usr/bin/sway", "/usr/bin/pipewire", "/usr/bin/wireplumber", "/usr/libexec/xdg-desktop-portal",
                                 "/usr/libexec/xdg-desktop-portal-wlr"})
            if (!fs::exists(Tool)) GTEST_SKIP() << Tool << " is missing: scripts/deps.sh test installs the Wayland desktop";
        if (!fs::exists(StackDir / "start-stack.sh")) GTEST_SKIP() << "no headless Wayland desktop at " << StackDir;
        // The desktop's processes outlive the script that starts them: they become this
        // process's children, so that they are reaped the moment they are stopped.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        const std::string Log = (FDir / "start.log").string();
        const std::string Command = "'" + (StackDir / "start-stack.sh").string() + "' '" + (FDir / "stack").string() + "' >'" + Log + "' 2>&1";
        FStarted = true;
        if (std::system(Command.c_str()) != 0) {
            std::ifstream In(Log);
            std::stringstream Text;
            Text << In.rdbuf();
            GTEST_SKIP() << "the headless Wayland desktop did not start:\n" << Text.str();
        }
        // The test talks to that desktop: its bus, its display.
        std::ifstream Env(FDir / "stack" / "env.sh");
        for (std::string Line; std::getline(Env, Line);) {
            if (!Line.starts_with("export ")) continue;
            const auto Eq = Line.find('=');
            setenv(Line.substr(7, Eq - 7).c_str(), Line.substr(Eq + 1).c_str(), 1);
        }
    }
    void TearDown() override
    {
        if (FColours > 0) {
            kill(FColours, SIGTERM);
            waitpid(FColours, nullptr, 0);
        }
        if (!FStarted) return;
        const std::string Script = (StackDir / "stop-stack.sh").string(), Dir = (FDir / "stack").string();
        const char* Argv[] = {"/bin/bash", Script.c_str(), Dir.c_str(), nullptr};
        pid_t Stopper = -1;
        if (posix_spawn(&Stopper, "/bin/bash", nullptr, nullptr, const_cast<char**>(Argv), environ) != 0) return;
        // Reaps each stopped process at once (the script waits until they are gone).
        for (pid_t Pid; (Pid = waitpid(-1, nullptr, 0)) > 0 && Pid != Stopper;) {
        }
    }
    // The screen turns green, blue and white, one a second.
    void StartColours()
    {
        const std::string Script = (StackDir / "colours.sh").string(), Dir = (FDir / "stack").string();
        const char* Argv[] = {"/bin/sh", Script.c_str(), Dir.c_str(), nullptr};
        ASSERT_EQ(posix_spawn(&FColours, "/bin/sh", nullptr, nullptr, const_cast<char**>(Argv), environ), 0);
    }

    test::TTempDir FDir{"loomstep-portal"};
    bool FStarted = false;
    pid_t FColours = -1;
};

TEST_F(PortalRecord, RecordsTheColoursInOrder)
{
    const std::string Out = (FDir / "cast.gif").string();
    StartColours();
    const auto R = Cli({"record", "-o", Out, "--backend", "portal", "--screen", "--fps", "10", "--duration", "4"});
    ASSERT_EQ(R.Status, 0) << R.Err;
    TEditableImage Doc;
    Doc.LoadFromFile(Out);
    EXPECT_EQ(Doc.ScreenWidth, 640);
    EXPECT_EQ(Doc.ScreenHeight, 480);
    // Still stretches between the changes are folded: one frame per colour. (The desktop shows
    // its own grey for a moment while it swaps the background: that frame is real, and skipped.)
    std::vector<std::uint32_t> Colors;
    for (const auto& F : Doc.Frames)
        if (const std::uint32_t C = F.B.Pixel(320, 240) & 0xFFFFFF; C != 0x3F3F3F) Colors.push_back(C);
    // This desktop sends a first picture only when the screen changes: the red it starts with
    // is there when the cast began before the first change.
    if (!Colors.empty() && Colors.front() == 0xFF0000) Colors.erase(Colors.begin());
    EXPECT_EQ(Colors, (std::vector<std::uint32_t>{0x00FF00, 0x0000FF, 0xFFFFFF}));
    EXPECT_LE(Doc.GetAnimationDuration(), 4000);
    EXPECT_GE(Doc.GetAnimationDuration(), 2000);
}

TEST_F(PortalRecord, AnAreaIsACropOfTheStream)
{
    auto Source = OpenPortalSource({TCaptureKind::ckArea, {600, 100, 700, 150}, 0, 0}, false);
    EXPECT_EQ(Source->Width(), 40);  // clipped to the 640-pixel output
    EXPECT_EQ(Source->Height(), 50);
    StartColours();
    std::vector<std::uint32_t> Pixels(40 * 50);
    TGrabResult Result = TGrabResult::grNothing;
    for (int Tries = 0; Tries < 60 && Result == TGrabResult::grNothing; ++Tries) {
        Result = Source->Grab(Pixels.data());
        if (Result == TGrabResult::grNothing) usleep(50'000);
    }
    ASSERT_EQ(Result, TGrabResult::grOk);
    const std::uint32_t Corner = Pixels[0] & 0xFFFFFF;
    EXPECT_TRUE(Corner == 0xFF0000 || Corner == 0x00FF00) << std::hex << Corner;
    EXPECT_EQ(Pixels.back() & 0xFFFFFF, Corner);
}

}  // namespace
}  // namespace loomstep

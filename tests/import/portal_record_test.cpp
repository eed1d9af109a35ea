// Recording through the desktop portal for real: a headless Wayland desktop (private session
// bus, sway, PipeWire with WirePlumber, the portal and its wlroots backend) started for the test,
// its screen turning green, blue and white a second apart.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "cli_run.h"
#include "editable_image.h"
#include "screen_recorder.h"
#include "wayland_desktop.h"

namespace loomstep {
namespace {

namespace fs = std::filesystem;
using test::Cli;

class PortalRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string Why = FDesktop.Start(); !Why.empty()) GTEST_SKIP() << Why;
    }
    void TearDown() override { FDesktop.Stop(); }
    // The screen turns green, blue and white, one a second.
    void StartColours() { ASSERT_TRUE(FDesktop.StartColours()); }

    test::TWaylandDesktop FDesktop{LOOMSTEP_WAYLAND_HEADLESS_DIR};
    const test::TTempDir& FDir = FDesktop.Dir();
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
    // The desktop's own grey shows for a moment while it swaps the background: wait past it.
    TGrabResult Result = TGrabResult::grNothing;
    for (int Tries = 0; Tries < 60; ++Tries) {
        Result = Source->Grab(Pixels.data());
        if (Result == TGrabResult::grOk && (Pixels[0] & 0xFFFFFF) != 0x3F3F3F) break;
        if (Result != TGrabResult::grNothing && Result != TGrabResult::grOk) break;
        usleep(50'000);
    }
    ASSERT_EQ(Result, TGrabResult::grOk);
    const std::uint32_t Corner = Pixels[0] & 0xFFFFFF;
    EXPECT_TRUE(Corner == 0xFF0000 || Corner == 0x00FF00) << std::hex << Corner;
    EXPECT_EQ(Pixels.back() & 0xFFFFFF, Corner);
}

}  // namespace
}  // namespace loomstep

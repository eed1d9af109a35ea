// loomstep-cli text: frame counts and delays of the effect pairs, where the text goes, frames
// without text, and the failures that write nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cli_common.h"
#include "cli_run.h"
#include "editable_image.h"
#include "memory_budget.h"
#include "temp_dir.h"
#include "text_effects.h"

using namespace loomstep;
using namespace loomstep::test;

namespace {

// The opaque white of the first input frame; Plain counts a frame as without text only when every
// pixel equals exactly this value.
constexpr TColor32 Paper = 0xFFFFFFFF;

// Each test gets its own temporary directory; the inputs are written there and every run writes
// its output to the same out.gif path.
class CliText : public ::testing::Test {
protected:
    // One white W x H frame of 500 ms followed by a blue one.
    std::string Input(int W = 120, int H = 60)
    {
        TEditableImage Doc;
        Doc.AddFrame32(TBitmap32(W, H, Paper));
        Doc.AddFrame32(TBitmap32(W, H, Color32(20, 40, 220)));
        // Every input frame lasts 500 ms, so the later delay checks can tell the inserted frames
        // (100 ms steps and durations) apart from the input's own frames.
        for (auto& F : Doc.Frames)
            F.AnimateInterval = 500;
        Doc.Looping = true;
        Doc.RepeatCount = 0;
        // The path holds the width only; an existing file is reused, so Run can call Input for
        // each case without writing the input again.
        const auto P = Temp / ("in" + std::to_string(W) + ".gif");
        if (!std::filesystem::exists(P))
            Doc.SaveToFile(P);
        return P.string();
    }
    std::string Out() const { return (Temp / "out.gif").string(); }
    // Options are appended after the fixed font and size 14. A failing status is only an EXPECT,
    // so the test goes on with an empty document and its own ASSERT_EQ on Count stops it.
    TEditableImage Run(std::vector<std::string> Options)
    {
        std::vector<std::string> Args = {"text", Input(), "-o", Out(), "--font", "DejaVu Sans", "--size", "14"};
        Args.insert(Args.end(), Options.begin(), Options.end());
        const TRun R = Cli(Args);
        EXPECT_EQ(R.Status, 0) << R.Err;
        TEditableImage Doc;
        if (R.Status == 0)
            Doc.LoadFromFile(Out());
        return Doc;
    }
    // Treats Bits() as Width times Height packed pixels; the product is taken in size_t so large
    // frames do not overflow int.
    static bool Plain(const TBitmap32& B)
    {
        return std::all_of(B.Bits(), B.Bits() + std::size_t(B.Width()) * std::size_t(B.Height()),
                           [](TColor32 C) { return C == Paper; });
    }

    TTempDir Temp{"loomstep-cli-text"};
};

TEST_F(CliText, FrameCountsAndDelaysOfTheEffectPairs)
{
    struct TCase {
        std::vector<std::string> Options;
        std::vector<int> Delays;  // of the inserted frames
    };
    // Eleven frames of 100 ms; each case with an empty Delays list uses this and sets the last
    // delay to 1000, the one-second --duration.
    const std::vector<int> Flash(11, 100);
    // The last of the 20 bounce frames holds 4000 ms.
    std::vector<int> Bounce(20, 100);
    Bounce.back() = 4000;
    // Speed 5 gives 100 ms per frame. In the fade case, 4 in-frames and 5 out-frames make 9
    // inserted frames, and the fourth in-frame carries the 0.5 s duration as 500 ms. Both flash
    // lengths, 10 and 11, are expected to give 11 frames.
    const TCase Cases[] = {
        {{"--in", "at-once", "--out", "at-once", "--duration", "4"}, {4000}},
        // H, Hi, Hi, H: the save joins the two equal frames in the middle, adding their delays.
        {{"--text", "Hi", "--in", "type", "--out", "type", "--in-speed", "5", "--out-speed", "5"}, {100, 4100, 100}},
        {{"--in", "flash", "--out", "at-once", "--in-length", "10", "--in-speed", "5", "--duration", "1"}, {}},
        {{"--in", "flash", "--out", "at-once", "--in-length", "11", "--in-speed", "5", "--duration", "1"}, {}},
        {{"--in", "bounce", "--out", "at-once", "--in-length", "10", "--in-speed", "5"}, Bounce},
        {{"--in", "fade-in", "--out", "fade-out", "--in-length", "4", "--out-length", "5", "--duration", "0.5", "--in-speed", "5", "--out-speed", "5"},
         {100, 100, 100, 500, 100, 100, 100, 100, 100}},
    };
    for (const TCase& C : Cases) {
        const TEditableImage Doc = Run(C.Options);
        std::vector<int> Want = C.Delays;
        if (Want.empty()) {  // the flashes: 11 frames, the last with the duration
            Want = Flash;
            Want.back() = 1000;
        }
        ASSERT_EQ(Doc.Count, 2 + int(Want.size())) << C.Options[1];
        for (std::size_t I = 0; I < Want.size(); ++I)
            EXPECT_EQ(Doc.Frames[I + 1].AnimateInterval, Want[I]) << C.Options[1] << " frame " << I;
        // Without --at, the first input frame stays all white and the last one is still the blue
        // input frame.
        EXPECT_TRUE(Plain(Doc.Frames[0].B.Copy()));
        EXPECT_EQ(Doc.Frames.back().B.Pixel(0, 0), Color32(20, 40, 220));
    }
}

TEST_F(CliText, TheTextIsCentredAndFramesWithoutTextArePlain)
{
    const TEditableImage Doc = Run({"--text", "Mid", "--in", "at-once", "--out", "at-once"});
    ASSERT_EQ(Doc.Count, 3);
    const TBitmap32& B = Doc.Frames[1].B.Copy();
    // The bounding box of all non-white pixels starts empty (L at the width, R at -1), so R stays
    // -1 if nothing was drawn.
    int L = B.Width(), R = -1, T = B.Height(), Bo = -1;
    for (int Y = 0; Y < B.Height(); ++Y)
        for (int X = 0; X < B.Width(); ++X)
            if (B.Pixel(X, Y) != Paper) {
                L = std::min(L, X);
                R = std::max(R, X);
                T = std::min(T, Y);
                Bo = std::max(Bo, Y);
            }
    ASSERT_GE(R, 0) << "no text drawn";
    // For the 120-pixel width the box's centre must lie within 2.5 px of 60. The vertical
    // tolerance is wider, 5 px around 30.
    EXPECT_NEAR((L + R) / 2.0, B.Width() / 2.0, 2.5);
    EXPECT_NEAR((T + Bo) / 2.0, B.Height() / 2.0, 5);
    // More than 15 px wide, so three letters were drawn and not just a stray mark.
    EXPECT_GT(R - L, 15);

    // Flash: the even frames show no text.
    const TEditableImage Flash = Run({"--in", "flash", "--out", "at-once", "--in-length", "5"});
    // An in-length of 5 inserts 5 frames. Odd frames 1, 3 and 5 show the text, and even frames 2
    // and 4 are plain.
    ASSERT_EQ(Flash.Count, 7);
    for (int I = 1; I <= 5; ++I)
        EXPECT_EQ(Plain(Flash.Frames[std::size_t(I)].B.Copy()), I % 2 == 0) << I;
    // The exits' last frames show no text.
    for (const char* Exit : {"slide-out", "fade-out", "zoom-out", "merge-vertically"}) {
        // One at-once frame plus 6 exit frames. Frames[1] shows the text, Frames[7] is the last
        // exit frame and must be plain, and Frames[8] is the blue input frame.
        const TEditableImage Doc2 = Run({"--in", "at-once", "--out", Exit, "--out-length", "6"});
        ASSERT_EQ(Doc2.Count, 2 + 1 + 6) << Exit;
        EXPECT_FALSE(Plain(Doc2.Frames[1].B.Copy())) << Exit;
        EXPECT_TRUE(Plain(Doc2.Frames[7].B.Copy())) << Exit;
    }
}

TEST_F(CliText, CustomPlaceAndTheFrameWrittenOver)
{
    // --at 2 puts the text over the second (blue) input frame, and --pos 0,0 with size 30 places
    // the glyph inside the top-left 30 x 30 box checked below.
    const TEditableImage Doc = Run({"--text", "x", "--at", "2", "--in", "at-once", "--out", "at-once", "--pos", "0,0",
                                    "--color", "#FF0000", "--size", "30"});
    ASSERT_EQ(Doc.Count, 3);
    EXPECT_EQ(Doc.Frames[0].B.Pixel(0, 0), Paper);
    const TBitmap32& B = Doc.Frames[2].B.Copy();
    bool Red = false;
    for (int Y = 0; Y < 30; ++Y)
        for (int X = 0; X < 30; ++X)
            Red = Red || B.Pixel(X, Y) == 0xFFFF0000;
    EXPECT_TRUE(Red);
    // The far corner keeps the blue of the frame written over, while frame 0 keeps its white.
    EXPECT_EQ(B.Pixel(B.Width() - 1, B.Height() - 1), Color32(20, 40, 220));
}

TEST_F(CliText, TooLargeOrWrongWritesNothing)
{
    {
        // A 2000 x 2000 input with 3000 typed-in and typed-out letters is refused with status 1
        // and the too-large message, and nothing is written.
        const std::string Big = Input(2000, 2000);
        const TRun R = Cli({"text", Big, "-o", Out(), "--text", std::string(3000, 'w'), "--in", "type", "--out", "type"});
        EXPECT_EQ(R.Status, 1);
        EXPECT_NE(R.Err.find(OneLine(text_msg::TooLarge)), std::string::npos) << R.Err;
        EXPECT_FALSE(std::filesystem::exists(Out()));
    }
    {
        // The tiny budget makes even the default run fail. It is reset right after the call so the
        // later Input calls and tests run without a budget.
        SetMemoryBudgetForTesting(1000);
        const TRun R = Cli({"text", Input(), "-o", Out()});
        SetMemoryBudgetForTesting(std::nullopt);
        EXPECT_EQ(R.Status, 1);
        EXPECT_FALSE(std::filesystem::exists(Out()));
    }
    // Each of these option sets is a usage error with status 2 and leaves no output. Every set has
    // at least two entries, so Bad[1] can label the failure.
    for (const std::vector<std::string>& Bad : {
             std::vector<std::string>{"--size", "0"},
             {"--size", "-40"},
             {"--size", "501"},
             {"--size", "big"},
             {"--in", "fade-in", "--in-direction", "left"},  // an option of another effect
             {"--seed", "3"},                               // only Drop draws numbers
             {"--out", "at-once", "--out-speed", "3"},
             {"--in", "type", "--in-length", "9"},
             {"--in", "slide-in", "--in-length", "3"},
             {"--in", "bounce", "--in-bounce", "11,2"},
             {"--duration", "700"},
             {"--duration", "1.234"},
             {"--pos", "500,0"},
             {"--in", "wipe"},
             {"--color", "red"},
             {"--at", "3"},
         }) {
        std::vector<std::string> Args = {"text", Input(), "-o", Out()};
        Args.insert(Args.end(), Bad.begin(), Bad.end());
        const TRun R = Cli(Args);
        EXPECT_EQ(R.Status, 2) << Bad[0] << " " << Bad[1];
        EXPECT_FALSE(std::filesystem::exists(Out())) << Bad[0];
    }
}

}  // namespace

// loomstep-cli edit: each operation against pixel arithmetic on the frames read, their order,
// --frames, the usage errors and the memory check.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "animation_transform.h"
#include "cli_run.h"
#include "editable_image.h"
#include "memory_budget.h"
#include "temp_dir.h"

using namespace loomstep;
using namespace loomstep::test;

namespace {

// Fixture that writes a three-frame GIF into its own temp directory at construction. Edit runs
// "edit <input> -o out.gif" followed by the given operations, and Load reads a result back from
// disk.
class CliEdit : public ::testing::Test {
protected:
    // Three 12 x 8 frames of few colours (so that the save keeps them exactly): blocks of 4 x 4 in
    // one of 8 colours per frame, a transparent corner pixel, comments on every frame.
    std::string Input()
    {
        // Eight colours, few enough that a save keeps every pixel exactly.
        const TColor32 Colours[8] = {Color32(200, 30, 30), Color32(30, 160, 60), Color32(40, 60, 220),
                                     Color32(250, 250, 20), Color32(10, 10, 10), Color32(240, 240, 240),
                                     Color32(120, 0, 160), Color32(0, 140, 140)};
        TEditableImage Doc;
        for (int F = 0; F < 3; ++F) {
            TBitmap32 B(12, 8);
            for (int Y = 0; Y < 8; ++Y)
                for (int X = 0; X < 12; ++X)
                    B.SetPixel(X, Y, Colours[(X / 4 + Y / 4 * 3 + F) % 8]);
            // The bottom-right pixel is transparent, to check that transparency survives each
            // operation.
            B.SetPixel(11, 7, 0);
            Doc.AddFrame32(B);
            // Delays of 100, 200 and 300 ms, so any reordering or loss of timing shows.
            Doc.Frames[std::size_t(F)].AnimateInterval = 100 * (F + 1);
            Doc.Frames[std::size_t(F)].Comment = "frame " + std::to_string(F);
        }
        Doc.Looping = true;
        const auto P = Temp / "in.gif";
        Doc.SaveToFile(P);
        return P.string();
    }
    // Reads from the file, so both the expected and the actual images have passed through the same
    // save and load.
    static TEditableImage Load(const std::string& Path)
    {
        TEditableImage Doc;
        Doc.LoadFromFile(Path);
        return Doc;
    }
    std::string Out() const { return (Temp / "out.gif").string(); }
    TRun Edit(const std::vector<std::string>& Ops)
    {
        std::vector<std::string> Args = {"edit", In, "-o", Out()};
        Args.insert(Args.end(), Ops.begin(), Ops.end());
        return Cli(Args);
    }

    // Temp is declared before In, so the directory exists when Input() runs during member
    // initialisation.
    TTempDir Temp{"loomstep-cli-edit"};
    std::string In = Input();
};

TEST_F(CliEdit, EachOperationGivesThePixelsOfTheModelFunctions)
{
    using TExpect = std::function<void(TEditableImage&)>;
    // Applies one adjustment to the listed zero-based frames. --frames is 1-based: "2-" means {1,
    // 2} and "1,3" means {0, 2}.
    auto OnFrames = [](std::vector<int> Frames, TAdjustment A) {
        return [Frames, A](TEditableImage& D) {
            for (const int F : Frames) D.Frames[std::size_t(F)].B.Modify([&](TBitmap32& P) { ApplyAdjustment(P, A); });
        };
    };
    struct TCase {
        std::vector<std::string> Ops;
        TExpect Expect;
        int W, H;
        bool CommentsKept;
    };
    // Anchor bottom-right matches 9, no anchor matches 5 and top matches 2. 150% of 12 x 8 is 18 x
    // 12. "24x" and "x4" keep the aspect ratio (24 x 16, 6 x 4). A crop of x,y,w,h "2,1,5,4" is
    // the rectangle {2,1,7,5}, and "8,6,100,100" is clamped to 4 x 2. Only canvas and resize drop
    // comments.
    const TCase Cases[] = {
        {{"--canvas", "16x10", "--anchor", "bottom-right"}, [](TEditableImage& D) { CanvasSizeAnimation(D, 16, 10, 9); }, 16, 10, false},
        {{"--canvas", "10x6"}, [](TEditableImage& D) { CanvasSizeAnimation(D, 10, 6, 5); }, 10, 6, false},
        {{"--canvas", "150%", "--anchor", "top"}, [](TEditableImage& D) { CanvasSizeAnimation(D, 18, 12, 2); }, 18, 12, false},
        {{"--resize", "24x", "--nearest"}, [](TEditableImage& D) { ResizeAnimation(D, 24, 16, false); }, 24, 16, false},
        {{"--resize", "x4", "--nearest"}, [](TEditableImage& D) { ResizeAnimation(D, 6, 4, false); }, 6, 4, false},
        {{"--crop", "2,1,5,4"}, [](TEditableImage& D) { CropAnimation(D, {2, 1, 7, 5}); }, 5, 4, true},
        {{"--crop", "8,6,100,100"}, [](TEditableImage& D) { CropAnimation(D, {8, 6, 12, 8}); }, 4, 2, true},
        {{"--convert-grayscale"}, [](TEditableImage& D) { D.GrayScale(); }, 12, 8, true},
        {{"--grayscale"}, OnFrames({0, 1, 2}, {TAdjustKind::akGrayscale}), 12, 8, true},
        {{"--invert", "--frames", "2-"}, OnFrames({1, 2}, {TAdjustKind::akInvert}), 12, 8, true},
        {{"--flip", "h", "--frames", "1,3"}, OnFrames({0, 2}, {TAdjustKind::akHorizFlip}), 12, 8, true},
        {{"--flip", "v", "--frames", "2"}, OnFrames({1}, {TAdjustKind::akVertFlip}), 12, 8, true},
        {{"--hsl", "50,0,0", "--frames", "1"}, OnFrames({0}, {TAdjustKind::akHSL, 50}), 12, 8, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.Ops));
        const TRun R = Edit(C.Ops);
        ASSERT_EQ(R.Status, 0) << R.Err;
        // Stdout is the written file's size in bytes followed by a newline.
        EXPECT_EQ(R.Out, std::to_string(std::filesystem::file_size(Out())) + "\n");
        TEditableImage Want = Load(In);
        // The expectation comes from running the model functions on the reloaded input.
        C.Expect(Want);
        const TEditableImage Got = Load(Out());
        ASSERT_EQ(Got.Count, 3);
        EXPECT_EQ(Got.ScreenWidth, C.W);
        EXPECT_EQ(Got.ScreenHeight, C.H);
        EXPECT_TRUE(Got.Looping);
        for (int F = 0; F < 3; ++F) {
            const TBitmap32 &G = Got.Frames[std::size_t(F)].B.Copy(), &E = Want.Frames[std::size_t(F)].B.Copy();
            ASSERT_EQ(G.Width(), E.Width());
            // Colours as saved; the file keeps no colour under a transparent pixel.
            for (int Y = 0; Y < G.Height(); ++Y)
                for (int X = 0; X < G.Width(); ++X) {
                    const TColor32 A = G.Pixel(X, Y), B = E.Pixel(X, Y);
                    // Transparent pixels must match; colours are compared only where alpha is
                    // non-zero.
                    ASSERT_EQ(AlphaComponent(A) == 0, AlphaComponent(B) == 0) << F << ": " << X << "," << Y;
                    if (AlphaComponent(B) != 0) {
                        ASSERT_EQ(A, B) << F << ": " << X << "," << Y;
                    }
                }
            // None of these operations change the frame delays.
            EXPECT_EQ(Got.Frames[std::size_t(F)].AnimateInterval, 100 * (F + 1));
            // The model drops or keeps comments as the editor does; the file must say the same.
            EXPECT_EQ(Got.Frames[std::size_t(F)].Comment, Want.Frames[std::size_t(F)].Comment);
            EXPECT_EQ(Got.Frames[std::size_t(F)].Comment.starts_with("frame "), C.CommentsKept);
        }
    }
}

TEST_F(CliEdit, OperationsRunInTheOrderGiven)
{
    // Crop, then canvas: the canvas grows the cropped picture; the other order crops the canvas.
    ASSERT_EQ(Edit({"--crop", "0,0,4,4", "--canvas", "8x8", "--anchor", "top-left"}).Status, 0);
    TEditableImage A = Load(Out());
    ASSERT_EQ(Edit({"--canvas", "8x8", "--anchor", "top-left", "--crop", "0,0,4,4"}).Status, 0);
    TEditableImage B = Load(Out());
    // Crop then canvas gives 4 then 8; canvas then crop gives 8 then 4.
    EXPECT_EQ(A.ScreenWidth, 8);
    EXPECT_EQ(B.ScreenWidth, 4);
    // Grey then invert differs from invert then grey only in rounding; flips then crop shows order.
    ASSERT_EQ(Edit({"--flip", "h", "--crop", "0,0,4,8"}).Status, 0);
    TEditableImage Flipped = Load(Out());
    const TEditableImage Orig = Load(In);
    // After a horizontal flip of the 12-wide frame, column 0 holds the original column 11.
    EXPECT_EQ(Flipped.Frames[0].B.Pixel(0, 1), Orig.Frames[0].B.Pixel(11, 1));
}

TEST_F(CliEdit, UsageErrorsExitTwoAndWriteNothing)
{
    // Each entry must be refused with status 2 before anything is written, whether it is a bad
    // value, an out-of-range frame, a conflicting flag or an unknown flag.
    const std::vector<std::vector<std::string>> Bad = {
        {},
        {"--resize", "0x10"},
        {"--resize", "30001x10"},
        {"--resize", "1001%"},
        {"--resize", "x"},
        {"--resize", "abc"},
        {"--canvas", "10x10", "--anchor", "middle"},
        {"--crop", "1,2,3"},
        {"--crop", "0,0,0,4"},
        {"--crop", "20,0,4,4"},
        {"--flip", "d"},
        {"--hsl", "0,101,0"},
        {"--hsl", "10,10"},
        {"--invert", "--frames", "4"},
        {"--invert", "--frames", "3-2"},
        {"--invert", "--frames", "0"},
        {"--invert", "--smooth", "--nearest"},
        {"--invert", "--delay", "100"},
        {"--invert", "--bogus"},
        {"--invert", "--quality", "50", "--colors", "16"},
        {"--dedupe=101"},
        {"--dedupe=-1"},
        {"--dedupe=x"},
        {"--dedupe=1.2.3"},
        {"--speed", "9"},
        {"--speed", "1001"},
        {"--speed"},
        {"--every", "1"},
        {"--every", "11"},
        {"--fps", "0"},
        {"--fps", "100.5"},
        {"--fps", "ten"},
        {"--ping-pong", "x"},
        {"--every", "2", "--speed", "50", "--frames", "3"},  // two frames left when --speed runs
    };
    for (const auto& Ops : Bad) {
        SCOPED_TRACE(testing::PrintToString(Ops));
        const TRun R = Edit(Ops);
        EXPECT_EQ(R.Status, 2) << R.Err;
        EXPECT_FALSE(std::filesystem::exists(Out()));
    }
    // Leaving out -o is a usage error too.
    EXPECT_EQ(Cli({"edit", In, "--invert"}).Status, 2);
}

TEST_F(CliEdit, TimingOperationsGiveTheFramesAndDelaysOfTheModel)
{
    // Seven 4 x 4 frames, pictures A A B C C C D of one colour each, where a repeated letter moves
    // one pixel's blue by 4 (the save would fold identical frames itself); 100 ms each, D 50 ms.
    const std::string Pictures = "AABCCCD";
    TEditableImage Doc;
    for (std::size_t I = 0; I < Pictures.size(); ++I) {
        const std::uint8_t L = std::uint8_t(Pictures[I]);
        // Red holds the letter's code, read back later; green separates the letters.
        TBitmap32 B(4, 4, Color32(L, std::uint8_t((L - 'A') * 60), 0));
        // Blue at (0, 0) is 4 times the frame's distance from the letter's first occurrence. For
        // example, the second C (index 4, first C at 3) gets blue 4, so repeats are near but not
        // identical.
        B.SetPixel(0, 0, Color32(L, std::uint8_t((L - 'A') * 60), std::uint8_t(4 * (I - Pictures.find(char(L))))));
        Doc.AddFrame32(B);
        Doc.Frames[I].AnimateInterval = L == 'D' ? 50 : 100;
    }
    Doc.Looping = true;
    In = (Temp / "timing.gif").string();
    Doc.SaveToFile(In);
    struct TCase {
        std::vector<std::string> Ops;
        std::string Pictures;
        std::vector<std::int32_t> Delays;
    };
    const std::vector<std::int32_t> Unchanged = {100, 100, 100, 100, 100, 100, 50};
    // Traces: a threshold of 0.01 merges the near-duplicates and sums their delays (AA gives 200,
    // CCC gives 300), while --drop-time keeps 100. --every 3 keeps frames 1, 4 and 7 with the
    // summed delays 300, 300 and 50. --every 10 folds all 650 ms into A. Ping-pong appends C C C B
    // A in reverse, without repeating D or the first A, each with its own delay. In the last case,
    // --frames 6 names the B with 100 ms after ping-pong, which becomes 200 at 50% speed.
    const TCase Cases[] = {
        {{"--dedupe"}, "AABCCCD", Unchanged},  // none identical
        {{"--dedupe=0.01"}, "ABCD", {200, 100, 300, 50}},
        {{"--dedupe=1", "--drop-time"}, "ABCD", {100, 100, 100, 50}},
        {{"--speed", "300", "--frames", "1-3"}, "AABCCCD", {30, 40, 30, 100, 100, 100, 50}},
        {{"--speed", "400"}, "AABCCCD", {30, 20, 30, 20, 30, 20, 20}},
        {{"--speed", "400", "--allow-short", "--frames", "7"}, "AABCCCD", {100, 100, 100, 100, 100, 100, 10}},
        {{"--every", "3"}, "ACD", {300, 300, 50}},
        {{"--every", "10"}, "A", {650}},
        {{"--fps", "4"}, "ABC", {200, 300, 150}},  // ticks at 0, 250, 500 ms
        {{"--ping-pong"}, "AABCCCDCCCBA", {100, 100, 100, 100, 100, 100, 50, 100, 100, 100, 100, 100}},
        // Each operation on the result of the one before; RANGE counted when --speed runs.
        {{"--dedupe=5", "--ping-pong", "--speed", "50", "--frames", "6"}, "ABCDCB", {200, 100, 300, 50, 300, 200}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.Ops));
        const TRun R = Edit(C.Ops);
        ASSERT_EQ(R.Status, 0) << R.Err;
        const TEditableImage Got = Load(Out());
        std::string Letters;
        std::vector<std::int32_t> Delays;
        for (const auto& F : Got.Frames) {
            // (1, 1) is away from the blue tweak at (0, 0), so red is the letter.
            Letters += char(RedComponent(F.B.Pixel(1, 1)));
            Delays.push_back(F.AnimateInterval);
        }
        EXPECT_EQ(Letters, C.Pictures);
        EXPECT_EQ(Delays, C.Delays);
        EXPECT_TRUE(Got.Looping);
    }
}

TEST_F(CliEdit, TooLargeForMemoryExitsOneWithTheMessageAndLeavesNoFile)
{
    // A budget of 256 MiB (256 << 20 bytes), which a 30000 x 30000 animation exceeds.
    SetMemoryBudgetForTesting(256ull << 20);
    const TRun R = Edit({"--resize", "30000x30000"});
    const TRun Canvas = Edit({"--invert", "--canvas", "30000x30000"});
    // Reset before any check, so that later tests run with the normal budget.
    SetMemoryBudgetForTesting(std::nullopt);
    EXPECT_EQ(R.Status, 1);
    // The exact message, prefixed by the program and the input path.
    EXPECT_EQ(R.Err, "loomstep-cli: " + In +
                         ": The resized animation is too large to fit in memory. Please reduce the animation size.\n");
    EXPECT_EQ(Canvas.Status, 1);
    // A failed edit leaves no output file.
    EXPECT_FALSE(std::filesystem::exists(Out()));
    const TRun Missing = Cli({"edit", (Temp / "none.gif").string(), "-o", Out(), "--invert"});
    // An unreadable input is a runtime failure (status 1), not a usage error.
    EXPECT_EQ(Missing.Status, 1);
}

}  // namespace

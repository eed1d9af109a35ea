// loomstep-cli transition: frames and delays inserted, the edge cases of insertion, failures.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli_run.h"
#include "editable_image.h"
#include "memory_budget.h"
#include "temp_dir.h"
#include "transition_effects.h"

using namespace loomstep;
using namespace loomstep::test;

namespace {

const TColor32 FrameColors[3] = {Color32(200, 30, 30), Color32(30, 160, 60), Color32(40, 60, 220)};

class CliTransition : public ::testing::Test {
protected:
    // A 16 x 12 animation of Frames plain-coloured frames of 500 ms, played 3 times or once.
    std::string Input(int Frames = 3, bool Looping = true)
    {
        TEditableImage Doc;
        for (int I = 0; I < Frames; ++I) {
            Doc.AddFrame32(TBitmap32(16, 12, FrameColors[I]));
            Doc.Frames[std::size_t(I)].AnimateInterval = 500;
        }
        Doc.Looping = Looping;
        // A looping input repeats twice, and a non-looping one gets RepeatCount 0. The output's
        // looping is compared against these values.
        Doc.RepeatCount = Looping ? 2 : 0;
        // Named by frame count and rewritten on each call.
        const auto P = Temp / ("in" + std::to_string(Frames) + ".gif");
        Doc.SaveToFile(P);
        return P.string();
    }
    TEditableImage Load(const std::string& Path)
    {
        TEditableImage Doc;
        Doc.LoadFromFile(Path);
        return Doc;
    }
    std::string Out() const { return (Temp / "out.gif").string(); }

    TTempDir Temp{"loomstep-cli-transition"};
};

// The start frame is kept unless the case says otherwise. Spin with length 9 inserts 10 frames,
// fade with length 2 inserts 1, and sparkles with length 36 and speed 10 inserts 9 frames of 400
// ms in place of the start frame.
TEST_F(CliTransition, FrameCountsAndDelaysWithTheOriginalFramesKept)
{
    struct TCase {
        std::vector<std::string> Options;
        int Inserted;
        int DelayMs;
        bool StartKept;
    };
    // Plain-coloured frames: every case's frames differ from their neighbours, so that the save
    // folds none of them together.
    const TCase Cases[] = {
        {{"--effect", "slide", "--length", "9"}, 9, 60, true},  // speed 4: 64 ms, 6 hundredths in the file
        {{"--effect", "spin", "--length", "9", "--speed", "5"}, 10, 100, true},
        {{"--effect", "fade", "--length", "2", "--speed", "5"}, 1, 100, true},
        {{"--effect", "slide", "--length", "9", "--speed", "5", "--at", "2"}, 9, 100, true},
        {{"--effect", "sparkles", "--length", "36", "--speed", "10", "--seed", "3", "--sparkle-amount", "100"}, 9, 400, false},
        {{"--effect", "rotate", "--angle", "360", "--center", "center", "--length", "36", "--speed", "5"}, 36, 100, true},
    };
    const std::string In = Input();
    for (const TCase& C : Cases) {
        std::vector<std::string> Args = {"transition", In, "-o", Out()};
        Args.insert(Args.end(), C.Options.begin(), C.Options.end());
        const TRun R = Cli(Args);
        ASSERT_EQ(R.Status, 0) << R.Err;
        // Standard output holds the size in bytes of the written file.
        EXPECT_EQ(std::stoul(R.Out), std::filesystem::file_size(Out()));
        const TEditableImage Doc = Load(Out());
        // Only the --at 2 case has --at as its seventh option. It inserts after the second frame,
        // so At is 1 there and 0 otherwise.
        const int At = C.Options.size() > 6 && C.Options[6] == "--at" ? 1 : 0;
        // For sparkles, 3 + 9 - 1 = 11 frames, because the start frame is dropped.
        ASSERT_EQ(Doc.Count, 3 + C.Inserted - (C.StartKept ? 0 : 1)) << C.Options[1];
        // The index of the first inserted frame. It is 1 normally, 2 for --at 2, and 0 when the
        // start frame was replaced.
        const int First = At + (C.StartKept ? 1 : 0);
        for (int I = 0; I < C.Inserted; ++I)
            EXPECT_EQ(Doc.Frames[std::size_t(First + I)].AnimateInterval, C.DelayMs) << C.Options[1];
        // The frames around the inserted ones are the input's, untouched.
        std::vector<int> Originals;
        for (int I = 0; I < 3; ++I)
            if (C.StartKept || I != At)
                Originals.push_back(I);
        int Index = 0;
        // Walks the remaining originals in order and jumps over the inserted block. For slide with
        // --at 2, input frames 0 and 1 sit at indexes 0 and 1, and frame 2 sits at 11.
        for (int I : Originals) {
            if (Index == First)
                Index += C.Inserted;
            const auto& F = Doc.Frames[std::size_t(Index++)];
            EXPECT_EQ(F.AnimateInterval, 500);
            EXPECT_EQ(F.B.Pixel(5, 5), FrameColors[I]) << C.Options[1] << " frame " << I;
        }
        EXPECT_TRUE(Doc.Looping);
        EXPECT_EQ(Doc.RepeatCount, 2);  // the input's looping is kept
    }
}

TEST_F(CliTransition, FadeMiddleFrameIsHalfWay)
{
    // A fade of length 4 inserts 3 frames, so 6 frames in all. Frames[2] is the middle inserted
    // frame.
    const TRun R = Cli({"transition", Input(), "-o", Out(), "--effect", "fade", "--length", "4"});
    ASSERT_EQ(R.Status, 0) << R.Err;
    const TEditableImage Doc = Load(Out());
    ASSERT_EQ(Doc.Count, 6);
    // The expected colour is frame 1's colour at alpha 0x7F merged by MergeReg with frame 0's
    // colour. Only the three colour bytes are compared, each within 3 of the expected value.
    const TColor32 Want = MergeReg((FrameColors[1] & 0x00FFFFFF) | 0x7F000000, FrameColors[0]);
    const TColor32 Got = Doc.Frames[2].B.Pixel(8, 6);
    for (int Shift : {0, 8, 16})
        EXPECT_NEAR(int((Got >> Shift) & 0xFF), int((Want >> Shift) & 0xFF), 3) << Shift;
}

TEST_F(CliTransition, SparklesOnOneFrameLoopsForever)
{
    // One frame, not looping.
    const std::string In = Input(1, false);
    const TRun R = Cli({"transition", In, "-o", Out(), "--effect", "sparkles", "--seed", "1", "--sparkle-amount", "100"});
    ASSERT_EQ(R.Status, 0) << R.Err;
    const TEditableImage Doc = Load(Out());
    EXPECT_EQ(Doc.Count, 3);  // the start frame replaced by round(10 / 3.9) frames
    EXPECT_TRUE(Doc.Looping);
    // The output loops with RepeatCount 0 even though the input did not loop.
    EXPECT_EQ(Doc.RepeatCount, 0);
}

TEST_F(CliTransition, FailuresWriteNothing)
{
    const std::string In = Input();
    {
        // The sparkle picture is unreadable. The run fails with status 1 and its message starts
        // with the file's name.
        std::ofstream(Temp / "broken.png") << "not a picture";
        const TRun R = Cli({"transition", In, "-o", Out(), "--effect", "sparkles", "--sparkle", (Temp / "broken.png").string()});
        EXPECT_EQ(R.Status, 1);
        EXPECT_NE(R.Err.find("broken.png: "), std::string::npos) << R.Err;
    }
    {
        // Over the tiny budget the fade fails with status 1 and the effect's too-large message.
        // The budget is reset at once so later runs are not limited.
        SetMemoryBudgetForTesting(1000);
        const TRun R = Cli({"transition", In, "-o", Out(), "--effect", "fade"});
        SetMemoryBudgetForTesting(std::nullopt);
        EXPECT_EQ(R.Status, 1);
        EXPECT_NE(R.Err.find(std::string(": ") + effect_msg::TooLarge), std::string::npos) << R.Err;
    }
    // Each set is a usage error with status 2. Bad.back() names the case.
    for (const std::vector<std::string>& Bad : {
             std::vector<std::string>{"--effect", "slide", "--angle", "90"},  // an option of another effect
             {"--effect", "wipe"},
             {"--effect", "fade", "--length", "37"},
             {"--effect", "fade", "--at", "4"},  // the input has 3 frames
             {"--effect", "slide", "--speed", "10"},
             {"--effect", "sparkles", "--speed", "3"},
             {"--effect", "spin", "--background", "red"},
             {"--length", "5"},
         }) {
        std::vector<std::string> Args = {"transition", In, "-o", Out()};
        Args.insert(Args.end(), Bad.begin(), Bad.end());
        EXPECT_EQ(Cli(Args).Status, 2) << Bad.back();
    }
    // Checked once after every failing run: none of them wrote the output.
    EXPECT_FALSE(std::filesystem::exists(Out()));
}

}  // namespace

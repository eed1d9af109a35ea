// loomstep-cli video: the range, the reduction, the size, and its failures.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli.h"
#include "cli_video.h"
#include "editable_image.h"
#include "memory_budget.h"
#include "temp_dir.h"
#include "video_clips.h"

namespace loomstep {
namespace {

struct TRun {
    int Status;
    std::string Out;
    std::string Err;
};

// Runs the command line in-process, capturing standard output and error as strings.
TRun Cli(std::vector<std::string> Args)
{
    std::ostringstream Out, Err;
    const int Status = RunCli(Args, Out, Err);
    return {Status, Out.str(), Err.str()};
}

// A 96 x 64 clip at 25 fps lasting 2 s, made once under a cache name. The encoder options are
// handed to the clip maker as they stand.
std::string Clip25()
{
    return test::CachedClip("cli-25fps.mp4", [](const std::filesystem::path& P) {
        test::MakeTestClip(P, "96x64", "25", "2", {"-c:v", "mpeg4", "-bf", "2", "-g", "12", "-f", "mp4"});
    }).string();
}

TEST(CliVideoTime, SecondsOrClockTime)
{
    // Times parse to microseconds, with -1 for rejected text. For example, 01:02 is 62 s. A
    // seconds field of 60, a fraction outside the last field, more than three fields, a minus sign
    // and empty text are all rejected.
    for (auto [Text, Micros] : {std::pair{"2.5", 2'500'000LL}, {"0", 0LL}, {"01:02", 62'000'000LL},
                                {"1:00:00.5", 3'600'500'000LL}, {"1:60", -1LL}, {"abc", -1LL}, {"1.2.3", -1LL},
                                {"", -1LL}, {"-1", -1LL}, {"1:2:3:4", -1LL}, {"1.5:00", -1LL}})
        EXPECT_EQ(ParseVideoTime(Text), Micros) << Text;
}

TEST(CliVideo, SavesTheRangeAsTheImportCollectsIt)
{
    test::TTempDir Dir;
    const std::string Out = (Dir / "out.gif").string();
    struct TCase {
        std::vector<std::string> Options;
        int Frames, Delay, Width, Height;
    };
    // 0.2 s to 0.6 s is frames 5 to 15 of the 25 fps clip; the default keeps every second one.
    const TCase Cases[] = {
        {{"--from", "0.2", "--to", "0.6"}, 6, 80, 96, 64},
        {{"--from", "0.6", "--to", "0.2", "--every", "1", "--size", "50%"}, 11, 40, 48, 32},
        {{"--from", "00:00.2", "--to", "0.6", "--every", "5", "--size", "40x30", "--nearest"}, 3, 200, 40, 30},
        {{"--colors", "16", "--dither", "nearest", "--loop", "3"}, 25, 80, 96, 64},  // the whole clip
    };
    for (const TCase& C : Cases) {
        std::vector<std::string> Args = {"video", Clip25(), "-o", Out};
        Args.insert(Args.end(), C.Options.begin(), C.Options.end());
        const TRun R = Cli(Args);
        ASSERT_EQ(R.Status, 0) << R.Err;
        // Standard output is the file size followed by a newline.
        EXPECT_EQ(R.Out, std::to_string(std::filesystem::file_size(Out)) + "\n");
        TEditableImage Doc;
        Doc.LoadFromFile(Out);
        EXPECT_EQ(Doc.Count, C.Frames) << C.Options.front();
        EXPECT_EQ(Doc.Frames.front().AnimateInterval, C.Delay);
        EXPECT_EQ(Doc.ScreenWidth, C.Width);
        EXPECT_EQ(Doc.ScreenHeight, C.Height);
    }
}

TEST(CliVideo, FailuresAndUsageErrors)
{
    test::TTempDir Dir;
    const std::string Out = (Dir / "out.gif").string();
    {
        // The scope closes the stream, so the junk file is complete before the runs read it.
        std::ofstream(Dir / "junk.mp4") << "no video here";
    }
    struct TCase {
        std::vector<std::string> Args;
        int Status;
        std::string Message;
    };
    // Status 1 is a failure while running and status 2 a usage error. Each case checks only that
    // its message appears somewhere in standard error.
    const TCase Cases[] = {
        {{"video", (Dir / "missing.mp4").string(), "-o", Out}, 1, "cannot be opened"},
        {{"video", (Dir / "junk.mp4").string(), "-o", Out}, 1, "cannot be opened"},
        {{"video", Clip25(), "-o", Out, "--from", "10", "--to", "12"}, 1, "The range holds no frame"},
        {{"video", Clip25(), "-o", Out, "--every", "0"}, 2, "--every"},
        {{"video", Clip25(), "-o", Out, "--size", "0x5"}, 2, "--size"},
        {{"video", Clip25(), "-o", Out, "--size", "2000%"}, 2, "--size"},
        {{"video", Clip25(), "-o", Out, "--from", "abc"}, 2, "--from"},
        {{"video", Clip25(), "-o", Out, "--delay", "5"}, 2, "unknown option --delay"},
        {{"video", Clip25()}, 2, "-o"},
    };
    for (const TCase& C : Cases) {
        const TRun R = Cli(C.Args);
        EXPECT_EQ(R.Status, C.Status) << C.Args.back();
        EXPECT_NE(R.Err.find(C.Message), std::string::npos) << R.Err;
        EXPECT_FALSE(std::filesystem::exists(Out));
    }
    // Over the memory budget: refused before anything is collected.
    SetMemoryBudgetForTesting(1'000'000);
    const TRun R = Cli({"video", Clip25(), "-o", Out, "--size", "1000x1000"});
    SetMemoryBudgetForTesting(std::nullopt);
    EXPECT_EQ(R.Status, 1);
    EXPECT_NE(R.Err.find("The selected animation is too large. Please select"), std::string::npos) << R.Err;
    EXPECT_FALSE(std::filesystem::exists(Out));
}

}  // namespace
}  // namespace loomstep

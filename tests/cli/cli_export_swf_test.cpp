// loomstep-cli export --swf: what it prints, what it refuses, and that a refusal leaves OUT alone.

#include <gtest/gtest.h>

#include <sstream>

#include "cli.h"
#include "editable_image.h"
#include "file_io.h"
#include "temp_dir.h"

namespace loomstep {
namespace {

// Result of one in-process run: the exit status and everything written to standard output and
// standard error, kept as strings for exact comparison.
struct TRun {
    int Status;
    std::string Out, Err;
};

// Runs RunCli on string streams instead of the console, so a test sees the printed text without
// starting a process.
TRun Cli(const std::vector<std::string>& Args)
{
    std::ostringstream Out, Err;
    const int Status = RunCli(Args, Out, Err);
    return {Status, Out.str(), Err.str()};
}

class CliExportSwf : public ::testing::Test {
protected:
    // Saves a 6 x 4 document with one solid frame for each entry of Delays, using that entry as
    // the frame's AnimateInterval, and returns its path. The red channel is 30 times the frame
    // index cut to a byte, so neighbouring frames differ.
    std::string Gif(const std::string& Name, std::vector<std::int32_t> Delays)
    {
        TEditableImage Doc;
        for (std::size_t I = 0; I < Delays.size(); ++I) {
            Doc.AddFrame32(TBitmap32(6, 4, Color32(std::uint8_t(30 * I), 90, 160)));
            Doc.Frames[I].AnimateInterval = Delays[I];
        }
        Doc.SaveToFile(Dir / Name);
        return (Dir / Name).string();
    }
    std::string File(const std::string& Name, const std::vector<std::uint8_t>& Bytes)
    {
        WriteFileAtomic(Dir / Name, Bytes);
        return (Dir / Name).string();
    }
    // Every input and output of a test lives here. The fixture holds one per test, so tests do not
    // share files.
    test::TTempDir Dir{"loomstep-cli-swf"};
};

TEST_F(CliExportSwf, WritesTheMovieAndPrintsTheCodeWithTheNameAndSize)
{
    const std::string In = Gif("in.gif", {100, 200});
    const std::string Out = (Dir / "my movie.swf").string();
    // The space in the output name checks that the printed code percent-encodes it; the expected
    // movie value carries %20.
    const TRun R = Cli({"export", In, "--swf", Out, "--link", "http://example.org"});
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Err, "");
    EXPECT_NE(R.Out.find("<param name=movie value=\"my%20movie.swf\" />"), std::string::npos) << R.Out;
    // The printed object must carry the picture's own 6 x 4 size, with the first param on the next
    // line after two spaces.
    EXPECT_NE(R.Out.find("width=\"6\" height=\"4\">\n  <param"), std::string::npos) << R.Out;
    const auto Bytes = ReadFileBytes(Out);
    ASSERT_GT(Bytes.size(), 8u);
    // An uncompressed Flash movie starts with the bytes F, W, S. The size check before it keeps
    // the three-byte slice inside the file.
    EXPECT_EQ(std::string(Bytes.begin(), Bytes.begin() + 3), "FWS");
}

TEST_F(CliExportSwf, RefusalsExitWithOneAndLeaveAnExistingFileAlone)
{
    // Six frames of 655350 ms make 3,932,100 ms in all, enough to push the frame count past the
    // 65535 the message names.
    const std::string Long = Gif("long.gif", std::vector<std::int32_t>(6, 655350));
    const std::string Short = Gif("short.gif", {100});
    // Ten bytes cannot hold any sound. notes.mp3 is 3000 bytes of 'x', so neither a longer file
    // nor the .mp3 extension makes a sound acceptable.
    const std::string TenBytes = File("ten.wav", std::vector<std::uint8_t>(10, 'R'));
    const std::string Text = File("notes.mp3", std::vector<std::uint8_t>(3000, 'x'));
    // keep.swf holds "old", so each refused case can show the output was not touched.
    const std::string Out = File("keep.swf", {'o', 'l', 'd'});
    struct TCase {
        std::vector<std::string> Args;
        std::string Err;
    };
    const std::vector<TCase> Cases = {
        {{"export", Long, "--swf", Out},
         "loomstep-cli: " + Long + ": The Flash movie would need 78643 frames; a Flash movie holds at most 65535. "
                                   "Please shorten the frame delays or remove frames.\n"},
        {{"export", Short, "--swf", Out, "--sound", TenBytes},
         "loomstep-cli: " + TenBytes + ": Not a WAV or MP3 sound that a Flash movie can hold\n"},
        {{"export", Short, "--swf", Out, "--sound", Text, "--play-once"},
         "loomstep-cli: " + Text + ": Not a WAV or MP3 sound that a Flash movie can hold\n"},
        {{"export", Short, "--swf", Out, "--sound", (Dir / "gone.wav").string()},
         "loomstep-cli: " + (Dir / "gone.wav").string() + ": The sound file does not exist\n"},
    };
    for (const TCase& C : Cases) {
        const TRun R = Cli(C.Args);
        EXPECT_EQ(R.Status, 1);
        EXPECT_EQ(R.Err, C.Err);
        EXPECT_EQ(R.Out, "");
        // Checked after every case rather than once at the end, so each refusal on its own must
        // leave the three bytes in place.
        EXPECT_EQ(ReadFileBytes(Out), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    }
    // The same movie with shorter frames is written over it.
    EXPECT_EQ(Cli({"export", Short, "--swf", Out}).Status, 0);
    // Only the size is checked: any written movie is longer than the three bytes of "old".
    EXPECT_NE(ReadFileBytes(Out).size(), 3u);
}

TEST_F(CliExportSwf, UsageErrorsExitWithTwo)
{
    const std::string In = Gif("in.gif", {100});
    const std::string Out = (Dir / "o.swf").string();
    // Cases: no format, no input, --swf without a name, --play-once without a sound, an empty
    // sound name, an option of another command and two inputs.
    for (const auto& Args : std::vector<std::vector<std::string>>{
             {"export", In},
             {"export", "--swf", Out},
             {"export", In, "--swf"},
             {"export", In, "--swf", Out, "--play-once"},
             {"export", In, "--swf", Out, "--sound", ""},
             {"export", In, "--swf", Out, "--colours", "3"},
             {"export", In, In, "--swf", Out},
         }) {
        const TRun R = Cli(Args);
        // The argument count is printed to tell the failing case apart.
        EXPECT_EQ(R.Status, 2) << Args.size();
        // Out never existed in this test, so its absence shows that a usage error created nothing.
        EXPECT_FALSE(std::filesystem::exists(Out));
    }
    // A missing input is a failure of the run, not of its usage, so it exits with 1 instead of 2
    // and still writes nothing.
    const TRun R = Cli({"export", (Dir / "missing.gif").string(), "--swf", Out});
    EXPECT_EQ(R.Status, 1);
    EXPECT_FALSE(std::filesystem::exists(Out));
}

}  // namespace
}  // namespace loomstep

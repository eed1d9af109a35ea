// loomstep-cli export: which option lines are usage errors, and failures that write nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QImage>

#include "cli.h"
#include "cli_run.h"
#include "editable_image.h"
#include "file_io.h"
#include "temp_dir.h"

namespace loomstep {
namespace {

using test::Cli;
using test::TRun;
using test::TTempDir;

// Reads a whole file as a string, so written HTML can be compared literally, line endings
// included.
std::string Text(const std::filesystem::path& P)
{
    const auto B = ReadFileBytes(P);
    return std::string(B.begin(), B.end());
}

class CliExport : public ::testing::Test {
protected:
    // Writes a one-frame 4 x 3 GIF at Gif and a 7 x 2 PNG beside it. The tests can then export an
    // animation and a still picture whose sizes differ.
    void SetUp() override
    {
        TEditableImage Doc;
        Doc.AddFrame32(TBitmap32(4, 3, 0xFF336699));
        Doc.Frames[0].AnimateInterval = 100;
        Doc.SaveToFile(Gif);
        QImage Png(7, 2, QImage::Format_ARGB32);
        Png.fill(Qt::red);
        ASSERT_TRUE(Png.save(QString::fromStdString((Dir / "still.png").string())));
    }
    TTempDir Dir{"loomstep-cli-export"};
    // Gif and Out are declared after Dir, so Dir is built first and its path exists when they are
    // formed from it.
    const std::string Gif = (Dir / "in.gif").string();
    const std::string Out = (Dir / "out.html").string();
};

TEST_F(CliExport, OptionLinesThatAreUsageErrorsWriteNothing)
{
    // Each line is a usage error for its own reason. The three border cases are a value above the
    // range, a negative one and one with a trailing character.
    const std::vector<std::vector<std::string>> Cases = {
        {"export", Gif},                                            // no format
        {"export", "--avi", (Dir / "a.avi").string()},              // no IN
        {"export", Gif, "--avi", (Dir / "a.avi").string(), "--html", Out},  // two formats
        {"export", Gif, "--html", Out, "--link", "http://x"},       // an option of the Flash movie
        {"export", Gif, "--swf", (Dir / "a.swf").string(), "--play-once"},  // playing once needs a sound
        {"export", Gif, "--avi", (Dir / "a.avi").string(), "--alt", "x"},   // an option of another format
        {"export", Gif, "--html", Out, "--border", "30001"},
        {"export", Gif, "--html", Out, "--border", "-1"},
        {"export", Gif, "--html", Out, "--border", "1x"},
        {"export", Gif, "--html"},                                  // no OUT
        {"export", Gif, Gif, "--html", Out},
    };
    for (const auto& Args : Cases) {
        const TRun R = Cli(Args);
        EXPECT_EQ(R.Status, 2) << ::testing::PrintToString(Args);
        // A usage error puts the usage text on standard error along with its reason.
        EXPECT_NE(R.Err.find("Usage:"), std::string::npos);
    }
    // Checked after all cases: none of them may have created any of the three outputs.
    EXPECT_FALSE(std::filesystem::exists(Out));
    EXPECT_FALSE(std::filesystem::exists(Dir / "a.avi"));
    EXPECT_FALSE(std::filesystem::exists(Dir / "a.swf"));
}

TEST_F(CliExport, HtmlCodeOfAGifOrAStillPicture)
{
    // The quotes in the alt text check escaping to &quot;. The border 00012 checks that leading
    // zeros are read as 12.
    TRun R = Cli({"export", Gif, "--html", Out, "--alt", "a \"b\"", "--border", "00012", "--href", "http://e.org",
                  "--target", "_self"});
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Out, "");
    // The code is written to OUT, not printed. Its lines are joined with CR LF, and the picture is
    // wrapped in a link because --href was given.
    EXPECT_EQ(Text(Out), "<a href=\"http://e.org\" target=\"_self\">\r\n"
                         "<img src=\"in.gif\" width=\"4\" height=\"3\" border=\"12\" alt=\"a &quot;b&quot;\">\r\n</a>");
    R = Cli({"export", (Dir / "still.png").string(), "--html", Out});
    ASSERT_EQ(R.Status, 0) << R.Err;
    // With no options the code is a single img line with border 0 and the PNG's own 7 x 2 size.
    EXPECT_EQ(Text(Out), R"(<img src="still.png" width="7" height="2" border="0">)");
}

TEST_F(CliExport, AnInputOrOutputThatFailsIsReportedOnOneLineAndLeavesOutAlone)
{
    // Out starts as "old", so the last check can show that neither failure touched it.
    std::ofstream(Out) << "old";
    const std::string Missing = (Dir / "missing.gif").string();
    TRun R = Cli({"export", Missing, "--html", Out});
    EXPECT_EQ(R.Status, 1);
    // rfind from position 0 succeeds only if the message starts with the program name and the
    // failing path.
    EXPECT_EQ(R.Err.rfind("loomstep-cli: " + Missing + ": ", 0), 0u) << R.Err;
    // The whole message must be one line ending in its only newline.
    EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1);
    // Writing into a folder that does not exist fails, and the error names the output path rather
    // than the input.
    const std::string NoFolder = (Dir / "none" / "x.avi").string();
    R = Cli({"export", Gif, "--avi", NoFolder});
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Err.rfind("loomstep-cli: " + NoFolder + ": ", 0), 0u) << R.Err;
    EXPECT_EQ(Text(Out), "old");
}

}  // namespace
}  // namespace loomstep

// loomstep-cli buttons: the category as JSON, the state images, and failures.

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>

#include "cli_run.h"
#include "temp_dir.h"

using namespace loomstep::test;

namespace {

std::string FixtureFile(int Version)
{
    // Joins the fixture directory with "version<N>.cbn"; for example, 3 gives ".../version3.cbn".
    return std::string(LOOMSTEP_BUTTON_FIXTURE_DIR) + "/version" + std::to_string(Version) + ".cbn";
}

TEST(CliButtons, JsonAsTheGalleryReadsIt)
{
    // Version 3 gives two templates: a 4 x 3 one with edges [1,2,1,0] and distinct caption offsets
    // per state, and a 5 x 5 one with zero edges. The JSON is compact and ends with a newline.
    const TRun R3 = Cli({"buttons", FixtureFile(3)});
    ASSERT_EQ(R3.Status, 0) << R3.Err;
    EXPECT_EQ(R3.Out,
              "{\"version\":3,\"templates\":["
              "{\"width\":4,\"height\":3,\"edges\":[1,2,1,0],\"caption_offsets\":[[1,-1],[2,-2],[3,-3]],"
              "\"states\":[{\"width\":4,\"height\":3},{\"width\":4,\"height\":3},{\"width\":4,\"height\":3}]},"
              "{\"width\":5,\"height\":5,\"edges\":[0,0,0,0],\"caption_offsets\":[[0,0],[0,0],[0,0]],"
              "\"states\":[{\"width\":5,\"height\":5},{\"width\":5,\"height\":5},{\"width\":5,\"height\":5}]}]}\n");
    // A version 2 file reports zero caption offsets for all three states.
    const TRun R2 = Cli({"buttons", FixtureFile(2)});
    EXPECT_NE(R2.Out.find("\"caption_offsets\":[[0,0],[0,0],[0,0]]"), std::string::npos);
}

TEST(CliButtons, StateImagesAtTheChosenSize)
{
    TTempDir Dir;
    // --size stretches every state image to 30 x 12.
    const TRun R = Cli({"buttons", FixtureFile(3), "-o", Dir.Path().string(), "--size", "30x12"});
    ASSERT_EQ(R.Status, 0) << R.Err;
    // Names carry the 1-based, three-digit button number and the state.
    for (const char* Name : {"button-001-normal.png", "button-001-hover.png", "button-002-pressed.png"}) {
        const QImage Image(QString::fromStdString((Dir / Name).string()));
        ASSERT_FALSE(Image.isNull()) << Name;
        EXPECT_EQ(Image.size(), QSize(30, 12));
        EXPECT_TRUE(Image.hasAlphaChannel());
    }
    // The top-left corner pixel of the normal state keeps its half alpha.
    EXPECT_EQ(qAlpha(QImage(QString::fromStdString((Dir / "button-001-normal.png").string())).pixel(0, 0)), 128);
    // Default size: the gallery's, 130 x 30 for version 1.
    TTempDir Dir1;
    // Without --size, version 1 images take the gallery's 130 x 30.
    ASSERT_EQ(Cli({"buttons", FixtureFile(1), "-o", Dir1.Path().string()}).Status, 0);
    EXPECT_EQ(QImage(QString::fromStdString((Dir1 / "button-002-hover.png").string())).size(), QSize(130, 30));
}

TEST(CliButtons, Failures)
{
    TTempDir Dir;
    const auto Bad = Dir / "bad.cbn";
    // A short, malformed file: reading fails with status 1, an error prefixed by the program and
    // path, and nothing on stdout.
    std::ofstream(Bad, std::ios::binary) << "Coo3Stuff\xff\xff\xff\x7f";
    const TRun R = Cli({"buttons", Bad.string()});
    EXPECT_EQ(R.Status, 1);
    // rfind at position 0 is a prefix test.
    EXPECT_EQ(R.Err.rfind("loomstep-cli: " + Bad.string() + ": ", 0), 0u) << R.Err;
    EXPECT_EQ(R.Out, "");
    // A missing input file is also a status-1 failure, not a usage error.
    EXPECT_EQ(Cli({"buttons", (Dir / "missing.cbn").string()}).Status, 1);
    // Zero width, a width over the limit, a missing height and a non-number are usage errors with
    // status 2.
    for (const char* Size : {"0x10", "801x10", "10", "ax5"})
        EXPECT_EQ(Cli({"buttons", FixtureFile(3), "-o", Dir.Path().string(), "--size", Size}).Status, 2) << Size;
    // No file argument is a usage error.
    EXPECT_EQ(Cli({"buttons"}).Status, 2);
}

}  // namespace

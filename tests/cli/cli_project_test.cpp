// loomstep-cli and project files: read wherever a GIF is read, written for -o OUT.loomstep; and
// saving a GIF again keeps the images of unchanged frames unless --reencode-all.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "cli_run.h"
#include "editable_image.h"
#include "file_io.h"
#include "gif_bytes.h"
#include "gif_origin.h"
#include "temp_dir.h"

using namespace loomstep;
using namespace loomstep::test;

namespace {

// Two 4 x 2 frames of a four-grey table, images coded with literal codes (not as our encoder
// codes them), 250 and 100 ms.
TBytes Fixture()
{
    TGifBuilder B;
    B.Header().Screen(4, 2, 4).Loop(2);
    B.GraphicControl(1, 25).SimpleImage(4, 2, {0, 1, 2, 3, 3, 2, 1, 0});
    B.GraphicControl(1, 10).SimpleImage(4, 2, {1, 1, 1, 1, 2, 2, 2, 2});
    return B.Trailer().Bytes();
}

std::vector<TBytes> Frames(const std::filesystem::path& Dir)
{
    std::vector<TBytes> F;
    for (int I = 1; std::filesystem::exists(Dir / ("frame-000" + std::to_string(I) + ".png")); ++I)
        F.push_back(ReadFileBytes(Dir / ("frame-000" + std::to_string(I) + ".png")));
    return F;
}

bool Holds(const TBytes& File, const TBytes& Part)
{
    return std::search(File.begin(), File.end(), Part.begin(), Part.end()) != File.end();
}

}  // namespace

TEST(CliProject, ProjectsAreReadWhereverAGifIsRead)
{
    TTempDir Dir("loomstep-cli-project");
    const auto Gif = (Dir / "a.gif").string();
    WriteFileAtomic(Gif, Fixture());
    const auto Project = (Dir / "a.loomstep").string();
    const auto Saved = Cli({"save", Gif, "-o", Project});
    ASSERT_EQ(Saved.Status, 0) << Saved.Err;
    EXPECT_EQ(Saved.Out, std::to_string(std::filesystem::file_size(Project)) + "\n");

    EXPECT_EQ(Cli({"info", Project}).Out, Cli({"info", Gif}).Out);
    ASSERT_EQ(Cli({"frames", Project, (Dir / "p").string()}).Status, 0);
    ASSERT_EQ(Cli({"frames", Gif, (Dir / "g").string()}).Status, 0);
    EXPECT_EQ(Frames(Dir / "p"), Frames(Dir / "g"));
    EXPECT_EQ(Frames(Dir / "p").size(), 2u);

    // edit, save and export take a project as IN and write one for OUT.loomstep.
    const auto Edited = (Dir / "b.loomstep").string();
    ASSERT_EQ(Cli({"edit", Project, "--invert", "--frames", "1", "-o", Edited}).Status, 0);
    ASSERT_EQ(Cli({"save", Edited, "-o", (Dir / "b.gif").string()}).Status, 0);
    // The GIF keeps frame 2's image on the global table and gives frame 1 a table of its own.
    auto WithoutPalettes = [](std::string Info) {
        return std::regex_replace(Info, std::regex("\"multi_palettes\":(true|false),"), "");
    };
    EXPECT_EQ(WithoutPalettes(Cli({"info", Edited}).Out), WithoutPalettes(Cli({"info", (Dir / "b.gif").string()}).Out));
    EXPECT_EQ(Cli({"export", Edited, "--avi", (Dir / "b.avi").string()}).Status, 0);

    // GIF options make no sense for a project; a damaged project is named with its message.
    EXPECT_EQ(Cli({"save", Gif, "-o", (Dir / "c.loomstep").string(), "--colors", "16"}).Status, 2);
    TBytes Broken = ReadFileBytes(Project);
    Broken.resize(Broken.size() - 5);
    WriteFileAtomic(Dir / "broken.loomstep", Broken);
    const auto Bad = Cli({"info", (Dir / "broken.loomstep").string()});
    EXPECT_EQ(Bad.Status, 1);
    EXPECT_EQ(Bad.Err, "loomstep-cli: " + (Dir / "broken.loomstep").string() + ": The project file is damaged.\n");
}

TEST(CliProject, SavingAGifAgainKeepsUnchangedImagesUnlessReencodeAll)
{
    TTempDir Dir("loomstep-cli-keep");
    const auto Gif = (Dir / "a.gif").string();
    const TBytes Original = Fixture();
    WriteFileAtomic(Gif, Original);
    TEditableImage Doc;
    Doc.LoadFromFile(Gif);
    const TBytes First = *Doc.Frames[0].Origin->Encoded, Second = *Doc.Frames[1].Origin->Encoded;

    const struct {
        std::vector<std::string> Args;
        bool FirstKept, SecondKept;
    } Cases[] = {
        {{"save", Gif}, true, true},
        {{"save", Gif, "--reencode-all"}, false, false},
        {{"save", Gif, "--colors", "4"}, false, false},  // the kept frames would not follow the colours
        {{"edit", Gif, "--invert", "--frames", "2"}, true, false},
        {{"edit", Gif, "--invert", "--frames", "2", "--reencode-all"}, false, false},
        {{"save", (Dir / "a.loomstep").string()}, true, true},  // and after a project in between
    };
    ASSERT_EQ(Cli({"save", Gif, "-o", (Dir / "a.loomstep").string()}).Status, 0);
    for (const auto& C : Cases) {
        std::string What;
        for (const auto& A : C.Args) What += A + " ";
        auto Args = C.Args;
        const auto Out = (Dir / "out.gif").string();
        Args.insert(Args.end(), {"-o", Out});
        const auto R = Cli(Args);
        ASSERT_EQ(R.Status, 0) << What << R.Err;
        const TBytes Written = ReadFileBytes(Out);
        EXPECT_EQ(Holds(Written, First), C.FirstKept) << What;
        EXPECT_EQ(Holds(Written, Second), C.SecondKept) << What;
    }
}

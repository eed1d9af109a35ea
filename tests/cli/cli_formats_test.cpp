// loomstep-cli writing animated WebP, APNG, AVIF, MP4 and WebM, and reading the picture formats
// back with info and frames.

#include <gtest/gtest.h>

#include <QImage>

#include <fstream>

#include "cli_run.h"
#include "file_io.h"
#include "editable_image.h"
#include "temp_dir.h"

using namespace loomstep;
using namespace loomstep::test;

namespace {

// Two 5 x 3 frames, 70 and 130 ms, playing three times, one transparent pixel.
std::string Gif(const std::filesystem::path& Dir)
{
    // Red, then blue 5 x 3 frames. Each has a transparent bottom-right pixel and one green pixel
    // whose column is the frame index, so the frames differ in more than colour.
    TEditableImage Doc;
    for (int F = 0; F < 2; ++F) {
        TBitmap32 B(5, 3, F == 0 ? 0xFFFF0000u : 0xFF0000FFu);
        B.SetPixel(4, 2, 0);
        B.SetPixel(F, 1, 0xFF00FF00u);
        Doc.AddFrame32(B);
        Doc.Frames.back().AnimateInterval = F == 0 ? 70 : 130;
    }
    // Looping with RepeatCount 2 is what info must later report as "repeat_count":2.
    Doc.Looping = true;
    Doc.RepeatCount = 2;
    const auto P = Dir / "in.gif";
    Doc.SaveToFile(P);
    return P.string();
}

}  // namespace

TEST(CliFormats, SaveWritesEachFormatThatInfoAndFramesReadBack)
{
    TTempDir Dir("loomstep-cli-formats");
    const std::string In = Gif(Dir.Path());
    // Each case names an output, its options and whether info can read it back. b.bin checks that
    // --format picks WebP when the extension says nothing. MP4 and WebM are only written and
    // sized.
    const struct {
        const char* Out;
        std::vector<std::string> Options;
        bool Read;  // info reads it back
    } Cases[] = {
        {"a.webp", {"--lossless"}, true}, {"a.png", {}, true}, {"a.avif", {"--lossless"}, true},
        {"b.bin", {"--format", "webp", "--lossless"}, true}, {"a.mp4", {"--quality", "80"}, false}, {"a.webm", {"--fps", "10"}, false},
    };
    // The source itself must open in info before any copy is compared with it.
    const auto Source = Cli({"info", In});
    ASSERT_EQ(Source.Status, 0) << Source.Err;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Out);
        std::vector<std::string> Args = {"save", In, "-o", (Dir / C.Out).string()};
        Args.insert(Args.end(), C.Options.begin(), C.Options.end());
        const auto R = Cli(Args);
        ASSERT_EQ(R.Status, 0) << R.Err;
        // save prints the size in bytes of the file it wrote, then a newline.
        EXPECT_EQ(R.Out, std::to_string(std::filesystem::file_size(Dir / C.Out)) + "\n");
        if (!C.Read) continue;
        const auto Info = Cli({"info", (Dir / C.Out).string()});
        ASSERT_EQ(Info.Status, 0) << Info.Err;
        // 70 plus 130 ms gives the 200 ms duration. Finding delay_ms 70 shows the first frame's
        // delay survived the round trip.
        EXPECT_NE(Info.Out.find(R"("duration_ms":200)"), std::string::npos) << Info.Out;
        EXPECT_NE(Info.Out.find(R"("delay_ms":70)"), std::string::npos) << Info.Out;
        if (std::string(C.Out) != "a.avif") {  // libavif 0.11 keeps no loop count
            EXPECT_NE(Info.Out.find(R"("looping":true,"repeat_count":2)"), std::string::npos) << Info.Out;
        }
        // frames writes frame-0001.png and onward into the named folder; only the first frame is
        // compared.
        ASSERT_EQ(Cli({"frames", (Dir / C.Out).string(), (Dir / "frames").string()}).Status, 0);
        const QImage First(QString::fromStdString((Dir / "frames" / "frame-0001.png").string()));
        // The source's frames go through the same frames command, so both sides come from the same
        // PNG writer.
        const QImage Original = [&] {
            Cli({"frames", In, (Dir / "orig").string()});
            return QImage(QString::fromStdString((Dir / "orig" / "frame-0001.png").string()));
        }();
        // Lossless: the same picture (what lies under a fully transparent pixel is not kept).
        EXPECT_EQ(First.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  Original.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

TEST(CliFormats, AnOptionTheFormatLacksOrAnUnknownExtensionIsAUsageError)
{
    TTempDir Dir("loomstep-cli-formats");
    const std::string In = Gif(Dir.Path());
    // Each case is an option the chosen format lacks, or an unknown extension or --format: a .jpg
    // output, tiff, lossless for MP4 and GIF, quality for PNG, colours, a size limit or a frame
    // rate for WebP, 61 fps for WebM, and lossless together with a quality for AVIF.
    const std::vector<std::vector<std::string>> Cases = {
        {"-o", "x.jpg"},
        {"-o", "x.gif", "--format", "tiff"},
        {"-o", "x.mp4", "--lossless"},
        {"-o", "x.png", "--quality", "50"},
        {"-o", "x.webp", "--colors", "16"},
        {"-o", "x.webp", "--max-size", "10k"},
        {"-o", "x.webp", "--fps", "10"},
        {"-o", "x.gif", "--lossless"},
        {"-o", "x.webm", "--fps", "61"},
        {"-o", "x.avif", "--lossless", "--quality", "40"},
    };
    for (const auto& C : Cases) {
        std::vector<std::string> Args = {"save", In};
        // File names starting with x. are placed in the temporary folder, so a file written by
        // mistake would be counted below.
        for (const auto& A : C) Args.push_back(A == "x.jpg" || A.starts_with("x.") ? (Dir / A).string() : A);
        const auto R = Cli(Args);
        EXPECT_EQ(R.Status, 2) << Args.back() << R.Err;
        // The folder holds only in.gif, so exactly one entry shows that nothing was written.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()), {}), 1);  // nothing written
    }
}

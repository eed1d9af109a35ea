// loomstep-cli dump and recode: output format, exit status and error lines.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include <QImage>

#include "cli.h"
#include "cli_common.h"
#include "cli_run.h"
#include "cli_quality.h"
#include "file_io.h"
#include "gif_bytes.h"
#include "temp_dir.h"

using namespace loomstep;
using namespace loomstep::test;

namespace {

// Gives each test a temporary folder and a helper that writes raw bytes into it.
class CliTest : public ::testing::Test {
protected:

    // Writes Bytes to Name in binary mode, with no GIF checks, so damaged files can be prepared.
    // Returns the path.
    std::string Write(const std::string& Name, const TBytes& Bytes)
    {
        const auto P = Dir / Name;
        std::ofstream(P, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
        return P.string();
    }

    TTempDir Temp{"loomstep-cli"};
    // Dir refers to the path owned by Temp. Temp is declared first, so it is built before this
    // reference is bound.
    const std::filesystem::path& Dir = Temp.Path();
};

// Hand-built 3 x 2 GIF, as the dump test confirms. It has a four-colour global table with
// background index 1, loop count 0, and one 2 x 2 interlaced image at left 1. That image has
// transparent index 3, disposal 2 and a 25 cs delay. A comment follows with a tab, a quote and a
// backslash.
TBytes Fixture(bool StrayByte = false)
{
    TGifBuilder B;
    B.Header().Screen(3, 2, 4, 1).Loop(0).GraphicControl(2, 25, 3);
    B.Descriptor(1, 0, 2, 2, 0, true).ImageData(2, PackCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {5, 4}}));
    // The stray '?' stands where a block introducer belongs. dump reports it as an unknown block
    // type and then an invalid trailer.
    if (StrayByte)
        B.Raw({'?'});
    B.Comment({"tab\there", "quote \" \\"}).Trailer();
    return B.Bytes();
}

}  // namespace

TEST_F(CliTest, DumpDescribesEveryBlockInFileOrder)
{
    const auto R = Cli({"dump", Write("a.gif", Fixture())});
    EXPECT_EQ(R.Status, 0);
    EXPECT_EQ(R.Err, "");
    // Blocks are listed in file order. The extensions before the image sit inside the image's
    // entry, while the comment after it forms a separate extensions block. Tab, quote and
    // backslash are escaped in the JSON.
    EXPECT_EQ(R.Out,
              R"({"version":"89a","width":3,"height":2,"global_colors":4,"background_index":1,"aspect":0,"blocks":[)"
              R"({"type":"image","left":1,"top":0,"width":2,"height":2,"interlaced":true,"local_colors":0,)"
              R"("transparent_index":3,"disposal":2,"delay_cs":25,"user_input":false,"extensions":[)"
              R"({"type":"application","identifier":"NETSCAPE2.0","loop_count":0,"buffer_size":0},)"
              R"({"type":"graphic_control","disposal":2,"delay_cs":25,"user_input":false,"transparent":true,"transparent_index":3}]},)"
              R"({"type":"extensions","extensions":[{"type":"comment","text":["tab\there","quote \" \\"]}]}],)"
              R"("warnings":[]})"
              "\n");
}

TEST_F(CliTest, DumpListsWarnings)
{
    const auto R = Cli({"dump", Write("w.gif", Fixture(true))});
    EXPECT_EQ(R.Status, 0);
    // The stray byte gives exactly these two warnings, in this order.
    EXPECT_NE(R.Out.find(R"("warnings":["Unknown GIF block type","Invalid Image trailer"]})"), std::string::npos)
        << R.Out;
}

TEST_F(CliTest, RecodeWritesWhatTheCodecRead)
{
    const auto In = Write("in.gif", Fixture());
    const auto Out = (Dir / "out.gif").string();
    // recode prints nothing when it succeeds.
    const auto R = Cli({"recode", In, "-o", Out});
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Out, "");
    const auto A = Cli({"dump", In});
    const auto B = Cli({"dump", Out});
    // Same structure; only the interlace flag changes, since rows are written in order.
    std::string Expected = A.Out;
    // 17 is the length of "interlaced":true, so exactly that text is swapped for the false form.
    Expected.replace(Expected.find(R"("interlaced":true)"), 17, R"("interlaced":false)");
    EXPECT_EQ(B.Out, Expected);
}

TEST_F(CliTest, ErrorsNameTheFileAndKeepTheOutput)
{
    // The first bytes are not a GIF signature, so reading fails at the signature check.
    const auto Bad = Write("bad.gif", TBytes{'P', 'N', 'G', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // out.gif holds three bytes that must survive every failing case.
    const auto Out = Write("out.gif", TBytes{1, 2, 3});
    struct TCase {
        std::vector<std::string> Args;
        int Status;
        std::string Err;  // the first line of standard error
    };
    // Problems with a file exit with 1 and name the file and the reason. Problems with the
    // arguments exit with 2, and an empty argument list prints the usage line.
    const TCase Cases[] = {
        {{"dump", Bad}, 1, "loomstep-cli: " + Bad + ": Invalid GIF signature"},
        {{"recode", Bad, "-o", Out}, 1, "loomstep-cli: " + Bad + ": Invalid GIF signature"},
        {{"dump", (Dir / "none.gif").string()}, 1,
         "loomstep-cli: " + (Dir / "none.gif").string() + ": Cannot open file: No such file or directory"},
        {{"recode", Write("ok.gif", Fixture()), "-o", (Dir / "no/such/dir/x.gif").string()}, 1,
         "loomstep-cli: " + (Dir / "no/such/dir/x.gif").string() + ": Cannot create file: No such file or directory"},
        {{"recode", Write("ok2.gif", Fixture()), "-o", Dir.string()}, 1,
         "loomstep-cli: " + Dir.string() + ": Cannot write file: Is a directory"},
        {{}, 2, "Usage: loomstep-cli COMMAND [ARGS]"},
        {{"paint"}, 2, "loomstep-cli: unknown command \"paint\""},
        {{"dump"}, 2, "loomstep-cli: dump takes one FILE"},
        {{"recode", Bad}, 2, "loomstep-cli: recode needs FILE and -o OUT"},
        {{"recode", Bad, "-o"}, 2, "loomstep-cli: -o needs a file name"},
    };
    for (const auto& C : Cases) {
        const auto R = Cli(C.Args);
        EXPECT_EQ(R.Status, C.Status) << C.Err;
        // Only the first line of standard error is compared, since a usage error may print more
        // after it.
        EXPECT_EQ(R.Err.substr(0, R.Err.find('\n')), C.Err);
    }
    EXPECT_EQ(ReadFileBytes(Out), (TBytes{1, 2, 3}));
    // Failed writes leave no temporary files behind.
    for (const auto& E : std::filesystem::directory_iterator(Dir))
        EXPECT_FALSE(E.path().filename().string().starts_with(".")) << E.path();
}

// ParseCommandArgs takes one input, options with values and switches stored with an empty value.
// It also takes a callback that can claim a command's own options. --output is stored under -o.
TEST(CliArgs, OneInputOptionsAndSwitches)
{
    const std::set<std::string> Values = {"-o", "--output", "--size"}, Switches = {"--bold"};
    // A command's own option taken by Extra, with its value.
    int Extra = 0;
    auto TakeExtra = [&](const std::vector<std::string>& Args, std::size_t& I) {
        if (Args[I] != "--extra")
            return false;
        Extra = std::stoi(Args[++I]);
        return true;
    };
    const TCommandArgs Got = ParseCommandArgs({"in.gif", "--output", "out.gif", "--bold", "--extra", "7", "--size", "9"},
                                              "text", Values, Switches, TakeExtra);
    EXPECT_EQ(Got.Input, "in.gif");
    // --extra and its 7 are missing from Opt because the callback took them.
    EXPECT_EQ(Got.Opt, (std::map<std::string, std::string>{{"-o", "out.gif"}, {"--bold", ""}, {"--size", "9"}}));
    EXPECT_EQ(Extra, 7);

    // Without TakeExtra, --extra is an unknown option. A second input, or a missing input or
    // output, gives a message that uses the command text passed in.
    const std::pair<std::vector<std::string>, std::string> Bad[] = {
        {{"in.gif", "-o", "out.gif", "--size"}, "--size needs a value"},
        {{"in.gif", "-o", "out.gif", "--shiny"}, "unknown option --shiny"},
        {{"in.gif", "-o", "out.gif", "--extra", "1"}, "unknown option --extra"},  // no Extra given
        {{"in.gif", "two.gif", "-o", "out.gif"}, "text takes one IN"},
        {{"in.gif"}, "text needs IN and -o OUT.gif"},
        {{"-o", "out.gif"}, "text needs IN and -o OUT.gif"},
    };
    for (const auto& [Args, Message] : Bad) {
        // Every bad line must throw TUsageError; reaching ADD_FAILURE means the line was accepted.
        try {
            ParseCommandArgs(Args, "text", Values, Switches);
            ADD_FAILURE() << Message;
        } catch (const TUsageError& E) {
            EXPECT_EQ(E.Message, Message);
        }
    }
}

TEST_F(CliTest, HelpGoesToStandardOutput)
{
    const auto R = Cli({"--help"});
    EXPECT_EQ(R.Status, 0);
    // help exits with 0 and prints to standard output, where the recode usage line appears.
    EXPECT_NE(R.Out.find("recode FILE -o OUT"), std::string::npos);
}

TEST_F(CliTest, InfoDescribesTheAnimationAsOpened)
{
    const auto R = Cli({"info", Write("a.gif", Fixture())});
    EXPECT_EQ(R.Status, 0) << R.Err;
    // Loop count 0 is reported as looping forever, and comment lines are joined with CR LF. The
    // background and transparent colours come as hex, and the 25 cs delay becomes 250 ms.
    EXPECT_EQ(R.Out, R"({"width":3,"height":2,"looping":true,"repeat_count":0,"comment":"tab\there\r\nquote \" \\\r\n",)"
                     R"("background":"#0A0A0A","multi_palettes":false,"duration_ms":250,)"
                     R"("frames":[{"delay_ms":250,"transparent_color":"#1E1E1E","comment":""}]})"
                     "\n");
}

TEST_F(CliTest, FramesWritesEveryFrameAsRgbaPng)
{
    // A folder two levels deep that does not exist yet, so frames must create it.
    const auto Out = Dir / "frames" / "deeper";
    const auto R = Cli({"frames", Write("a.gif", Fixture()), Out.string()});
    ASSERT_EQ(R.Status, 0) << R.Err;
    ASSERT_TRUE(std::filesystem::exists(Out / "frame-0001.png"));
    // The one-frame fixture gives exactly one PNG.
    EXPECT_FALSE(std::filesystem::exists(Out / "frame-0002.png"));
    const QImage Frame(QString::fromStdString((Out / "frame-0001.png").string()));
    ASSERT_EQ(Frame.size(), QSize(3, 2));
    EXPECT_TRUE(Frame.hasAlphaChannel());
    // The 2 x 2 image sits at x = 1; index 3 is transparent, the left column was never drawn.
    EXPECT_EQ(Frame.pixel(0, 0), 0u);
    EXPECT_EQ(Frame.pixel(1, 0), 0xFF0A0A0Au);
    EXPECT_EQ(Frame.pixel(2, 0), 0xFF141414u);
    // Pixel (1,1) holds index 3, so it is written fully transparent as 0 instead of its table
    // colour.
    EXPECT_EQ(Frame.pixel(1, 1), 0u);
    EXPECT_EQ(Frame.pixel(2, 1), 0xFF000000u);

    // A one-byte file ends inside the header and is reported as premature end of data, exiting
    // with 1.
    const auto Bad = Cli({"frames", Write("b.gif", TBytes{'x'}), Out.string()});
    EXPECT_EQ(Bad.Status, 1);
    EXPECT_EQ(Bad.Err, "loomstep-cli: " + (Dir / "b.gif").string() + ": Premature end of data\n");
}

namespace {

// A small PNG of one colour, w x h.
std::string Png(const std::filesystem::path& Dir, const std::string& Name, int W, int H, QRgb Color)
{
    // Writes a W x H PNG filled with Color. A failed save is recorded without stopping the test.
    QImage I(W, H, QImage::Format_ARGB32);
    I.fill(Color);
    const auto P = Dir / Name;
    EXPECT_TRUE(I.save(QString::fromStdString(P.string()), "PNG"));
    return P.string();
}

}  // namespace

TEST_F(CliTest, SaveMakesAnAnimationFromPictures)
{
    const auto A = Png(Dir, "a.png", 4, 2, 0xFFFF0000);
    // B is half transparent and a different size from A, so save must fit two pictures of
    // different sizes into one animation.
    const auto B = Png(Dir, "b.png", 2, 2, 0x800000FF);
    const auto Out = (Dir / "out.gif").string();
    struct TCase {
        std::vector<std::string> Options;
        std::string InfoPart;  // expected in `info` of the result
    };
    // --loop counts plays: 3 becomes repeat_count 2, and 1 means not looping. Two frames of 200 ms
    // give 400 ms.
    const TCase Cases[] = {
        {{}, R"("looping":true,"repeat_count":0)"},
        {{"--loop", "3", "--delay", "200"}, R"("multi_palettes":false,"duration_ms":400,"frames":[{"delay_ms":200,)"},
        {{"--loop", "3"}, R"("looping":true,"repeat_count":2)"},
        {{"--loop", "1"}, R"("looping":false,"repeat_count":0)"},
        {{"--loop", "none"}, R"("looping":false)"},
        {{"--palette", "per-frame", "--dither", "stucki", "--colors", "16"}, R"("multi_palettes":true)"},
        {{"--grayscale", "--colors", "2", "--fit", "center"}, R"("width":4,"height":2)"},
    };
    for (const auto& C : Cases) {
        std::vector<std::string> Args = {"save", A, B, "-o", Out};
        Args.insert(Args.end(), C.Options.begin(), C.Options.end());
        const auto R = Cli(Args);
        ASSERT_EQ(R.Status, 0) << R.Err;
        // save prints the written file's size in bytes.
        EXPECT_EQ(std::to_string(std::filesystem::file_size(Out)) + "\n", R.Out);
        const auto Info = Cli({"info", Out});
        EXPECT_NE(Info.Out.find(C.InfoPart), std::string::npos) << Info.Out;
    }
    // Re-saving one GIF keeps its frames, delays and loop.
    const auto Again = (Dir / "again.gif").string();
    ASSERT_EQ(Cli({"save", Out, "-o", Again}).Status, 0);
    const auto Before = Cli({"info", Out}).Out, After = Cli({"info", Again}).Out;
    // Everything from the looping field onward must match; the width and height before it are not
    // compared.
    EXPECT_EQ(Before.substr(Before.find("\"looping\"")), After.substr(After.find("\"looping\"")));
}

TEST_F(CliTest, SaveRefusesBadArgumentsAndKeepsTheOutputOnFailure)
{
    const auto A = Png(Dir, "a.png", 2, 2, 0xFFFF0000);
    // out.gif holds two bytes that every failing case must leave in place.
    const auto Out = Write("out.gif", TBytes{7, 7});
    // junk.png has a picture's name but three bytes of no picture, so reading it fails with exit
    // 1.
    const auto Junk = Write("junk.png", TBytes{1, 2, 3});
    struct TCase {
        std::vector<std::string> Args;
        int Status;
        std::string Err;
    };
    // Only the start of each message is compared. The junk case checks just the program name and
    // path, since its reason text comes from the picture reader.
    const TCase Cases[] = {
        {{"save", A, "-o", Out, "--colors", "3"}, 2, "loomstep-cli: --colors must be 2, 4, 8, 16, 32, 64, 128 or 256"},
        {{"save", A, "-o", Out, "--dither", "wobbly"}, 2, "loomstep-cli: unknown dither \"wobbly\""},
        {{"save", A, "-o", Out, "--loop", "0"}, 2, "loomstep-cli: --loop takes forever, none or a play count from 1 to 65536"},
        {{"save", A, "-o", Out, "--shiny"}, 2, "loomstep-cli: unknown option --shiny"},
        {{"save", A}, 2, "loomstep-cli: save needs INPUT... and -o OUT.gif"},
        {{"save", A, Junk, "-o", Out}, 1, "loomstep-cli: " + Junk + ": "},
        {{"save", A, "-o", (Dir / "none" / "x.gif").string()}, 1,
         "loomstep-cli: " + (Dir / "none" / "x.gif").string() + ": Cannot create file: No such file or directory"},
    };
    for (const auto& C : Cases) {
        const auto R = Cli(C.Args);
        EXPECT_EQ(R.Status, C.Status) << C.Err;
        EXPECT_EQ(R.Err.substr(0, C.Err.size()), C.Err);
        EXPECT_EQ(R.Out, "");
    }
    EXPECT_EQ(ReadFileBytes(Out), (TBytes{7, 7}));
}

TEST_F(CliTest, SaveAtAQualityOrWithinASize)
{
    // Two frames of a soft gradient, the second moved on: something for the palette and the coder.
    auto Picture = [&](const char* Name, int Shift) {
        // Each pixel mixes its position with Shift, so the two pictures differ and carry many
        // colours.
        QImage I(48, 32, QImage::Format_RGB32);
        for (int Y = 0; Y < 32; ++Y)
            for (int X = 0; X < 48; ++X)
                I.setPixel(X, Y, qRgb((X + Shift) * 5 % 256, Y * 7 % 256, (X * Y + Shift) % 256));
        const auto P = (Dir / Name).string();
        EXPECT_TRUE(I.save(QString::fromStdString(P)));
        return P;
    };
    const auto A = Picture("a.png", 0), B = Picture("b.png", 3);
    const auto Out = (Dir / "q.gif").string();
    std::map<int, std::uintmax_t> Sizes;
    // Quality 100 and 40 must both succeed, and the lower quality must give the smaller file.
    for (const int Q : {100, 40}) {
        const auto R = Cli({"save", A, B, "-o", Out, "--quality", std::to_string(Q)});
        ASSERT_EQ(R.Status, 0) << R.Err;
        Sizes[Q] = std::filesystem::file_size(Out);
        EXPECT_EQ(R.Out, std::to_string(Sizes[Q]) + "\n");
        // Pictures given with no delay get 500 ms frames.
        EXPECT_NE(Cli({"info", Out}).Out.find(R"("frames":[{"delay_ms":500,)"), std::string::npos);
    }
    EXPECT_LT(Sizes[40], Sizes[100]);
    // The bound lies halfway between the two sizes, so the quality-100 file is too big for it,
    // while the quality-40 file fits.
    const auto Bound = std::to_string((Sizes[40] + Sizes[100]) / 2);
    const auto Fit = Cli({"save", A, B, "-o", Out, "--max-size", Bound});
    ASSERT_EQ(Fit.Status, 0) << Fit.Err;
    EXPECT_LE(std::filesystem::file_size(Out), std::stoul(Bound));

    // Nothing fits: a failure that names the output and leaves it as it was.
    const auto Kept = ReadFileBytes(Out);
    // The message says that even the lowest quality exceeds 100 bytes for these pictures.
    const auto R = Cli({"save", A, B, "-o", Out, "--max-size", "100"});
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Err, "loomstep-cli: " + Out + ": Even the lowest quality is larger than the size asked for\n");
    EXPECT_EQ(ReadFileBytes(Out), Kept);

    struct TCase {
        std::vector<std::string> Options;
        std::string Err;
    };
    // Out-of-range values are usage errors, and so is --quality or --max-size combined with a
    // colour, dither or palette option.
    const TCase Cases[] = {
        {{"--quality", "0"}, "loomstep-cli: --quality must be from 1 to 100"},
        {{"--quality", "101"}, "loomstep-cli: --quality must be from 1 to 100"},
        {{"--max-size", "0"}, "loomstep-cli: --max-size must be a positive number of bytes, optionally with k or M"},
        {{"--max-size", "12x"}, "loomstep-cli: --max-size must be a positive number of bytes, optionally with k or M"},
        {{"--quality", "50", "--dither", "stucki"},
         "loomstep-cli: --quality and --max-size choose colours, dithering and palette themselves"},
        {{"--colors", "16", "--max-size", "1M"},
         "loomstep-cli: --quality and --max-size choose colours, dithering and palette themselves"},
    };
    for (const auto& C : Cases) {
        std::vector<std::string> Args = {"save", A, "-o", Out};
        Args.insert(Args.end(), C.Options.begin(), C.Options.end());
        const auto Bad = Cli(Args);
        EXPECT_EQ(Bad.Status, 2) << C.Err;
        // The compared text includes the newline, so the message must end right there.
        EXPECT_EQ(Bad.Err.substr(0, C.Err.size() + 1), C.Err + "\n");
    }
    EXPECT_EQ(ReadFileBytes(Out), Kept);
}

TEST(ParseByteSize, TakesBytesKilobytesAndMegabytes)
{
    // k or K multiplies by 1024 and M by 1024 squared, so 3k is 3072 and 2M is 2097152. Lowercase
    // m, fractions, zero, negatives, empty text, a bare suffix and the 17-digit number give
    // nullopt.
    const std::pair<std::string, std::optional<std::int64_t>> Cases[] = {
        {"5000", 5000}, {"3k", 3072}, {"3K", 3072}, {"2M", 2097152}, {"", std::nullopt}, {"k", std::nullopt},
        {"-5", std::nullopt}, {"0", std::nullopt}, {"1.5M", std::nullopt}, {"2m", std::nullopt},
        {"99999999999999999", std::nullopt},
    };
    for (const auto& [Text, Want] : Cases)
        EXPECT_EQ(ParseByteSize(Text), Want) << Text;
}

// The AVI writer: exact bytes, how delays become video frames, and failures that leave nothing behind.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <fstream>

#include "avi_writer.h"
#include "editable_image.h"
#include "file_io.h"
#include "temp_dir.h"

namespace loomstep {
namespace {

using test::TTempDir;

// Turns a hex string into bytes two digits at a time, so "5249" gives 0x52, 0x49. A lone trailing
// digit is dropped because the loop needs I + 1 < size.
std::vector<std::uint8_t> FromHex(const std::string& Hex)
{
    std::vector<std::uint8_t> Bytes;
    for (std::size_t I = 0; I + 1 < Hex.size(); I += 2)
        Bytes.push_back(std::uint8_t(std::stoi(Hex.substr(I, 2), nullptr, 16)));
    return Bytes;
}

// Reads four bytes at At as a little-endian value; for example a0 86 01 00 gives 100000. The
// caller must keep At + 3 inside B.
std::uint32_t U32At(const std::vector<std::uint8_t>& B, std::size_t At)
{
    return std::uint32_t(B[At]) | std::uint32_t(B[At + 1]) << 8 | std::uint32_t(B[At + 2]) << 16 |
           std::uint32_t(B[At + 3]) << 24;
}

// Compares only the first four characters of Tag. Without Last it returns the first match; with
// Last it scans offsets backward from size - 4 and returns the match nearest the end. It returns
// npos when nothing matches.
std::size_t Find(const std::vector<std::uint8_t>& B, const char* Tag, bool Last = false)
{
    for (std::size_t I = 0; I + 4 <= B.size(); ++I) {
        const std::size_t At = Last ? B.size() - 4 - I : I;
        if (std::memcmp(B.data() + At, Tag, 4) == 0) return At;
    }
    return std::string::npos;
}

// The video frames of an AVI file in index order, and its stream's time scale.
struct TAviRead {
    // Rate / Scale is the stream's frame rate, for example 1000 / 100 = 10 frames a second. Length
    // is the frame count the stream header states.
    std::uint32_t Scale = 0, Rate = 0, Length = 0;
    std::vector<std::vector<std::uint8_t>> Frames;
};

TAviRead ReadAvi(const std::filesystem::path& Path)
{
    const auto B = ReadFileBytes(Path);
    TAviRead R;
    const std::size_t Strh = Find(B, "strh");
    // Skips the 8-byte chunk header, then reads the stream header's scale at 20, rate at 24 and
    // length at 32.
    R.Scale = U32At(B, Strh + 8 + 20);
    R.Rate = U32At(B, Strh + 8 + 24);
    R.Length = U32At(B, Strh + 8 + 32);
    const std::size_t Movi = Find(B, "movi");
    // The index follows the movi list, so the match nearest the end is taken.
    const std::size_t Idx = Find(B, "idx1", true);
    // Each index entry is 16 bytes: chunk id, flags, offset and size. The walk stops at the end of
    // the idx1 body, whose length is at Idx + 4.
    for (std::size_t E = Idx + 8; E + 16 <= Idx + 8 + U32At(B, Idx + 4); E += 16) {
        // Offsets count from the "movi" tag to the chunk's header.
        const std::size_t At = Movi + U32At(B, E + 8) + 8;
        const std::uint32_t Len = U32At(B, E + 12);
        // 0x10 is the key frame flag of an index entry.
        EXPECT_EQ(U32At(B, E + 4), 0x10u) << "every frame is a key frame";
        // At points past the chunk header, so At - 8 holds the chunk id and At - 4 its length,
        // which must match the index's size.
        EXPECT_EQ(std::memcmp(B.data() + At - 8, "00db", 4), 0);
        EXPECT_EQ(U32At(B, At - 4), Len);
        R.Frames.emplace_back(B.begin() + std::ptrdiff_t(At), B.begin() + std::ptrdiff_t(At + Len));
    }
    return R;
}

TEST(AviWriter, WritesTheExactFileOfTwoFramesWithPaddedBottomUpRowsAndAnIndex)
{
    TBitmap32 A(3, 2);
    A.SetPixel(0, 0, 0xFFFF0000);
    A.SetPixel(1, 0, 0xFF00FF00);
    A.SetPixel(2, 0, 0xFF0000FF);
    A.SetPixel(0, 1, 0xFFFFFFFF);
    A.SetPixel(1, 1, 0xFF000000);
    A.SetPixel(2, 1, 0xFF123456);
    const TBitmap32 B(3, 2, 0xFF010203);
    TTempDir Dir;
    TAviWriter W;
    W.Bitmaps = {&A, &B};
    W.Width = 3;
    W.Height = 2;
    W.FrameTime = 100;
    W.Stretch = false;
    W.FileName = Dir / "two.avi";
    W.Write();
    // Each 3-pixel row is 9 bytes of BGR padded to 12, so each frame chunk is 24 bytes with the
    // bottom row first. In the first chunk the white, black and 0x123456 row (56 34 12) comes
    // before the red, green, blue row. The header's 0x186a0 is 100000 microseconds per frame.
    const std::string Golden =
        "5249464640010000415649204c495354" "c00000006864726c6176696838000000"
        "a0860100f00000000000000010000000" "02000000000000000100000018000000"
        "03000000020000000000000000000000" "00000000000000004c49535474000000"
        "7374726c737472683800000076696473" "00000000000000000000000000000000"
        "64000000e80300000000000002000000" "18000000000000000000000000000000"
        "03000200737472662800000028000000" "03000000020000000100180000000000"
        "18000000000000000000000000000000" "000000004c495354440000006d6f7669"
        "3030646218000000ffffff0000005634" "120000000000ff00ff00ff0000000000"
        "30306462180000000302010302010302" "01000000030201030201030201000000"
        "69647831200000003030646210000000" "04000000180000003030646210000000"
        "2400000018000000";
    EXPECT_EQ(ReadFileBytes(W.FileName), FromHex(Golden));
    // The RIFF size 0x140 plus its 8-byte header gives the golden's 328 bytes.
    EXPECT_EQ(AviFileSize(3, 2, 2), 328u);
}

TEST(AviWriter, MissingPicturesAndPicturesOfAnotherSize)
{
    TTempDir Dir;
    TAviWriter W;
    W.Width = 3;
    W.Height = 2;
    W.FileName = Dir / "x.avi";
    try {
        W.Write();
        ADD_FAILURE() << "an empty list was written";
    } catch (const EAviError& E) {
        EXPECT_STREQ(E.what(), avi_msg::NoBitmaps);
    }
    const TBitmap32 Red(1, 1, 0xFFFF0000);
    // A null entry is reported by its index.
    W.Bitmaps = {&Red, nullptr};
    try {
        W.Write();
        ADD_FAILURE() << "a missing entry was written";
    } catch (const EAviError& E) {
        EXPECT_STREQ(E.what(), "Bitmaps[1] is not a TBitmap");
    }
    // Neither refused call left a file behind.
    EXPECT_TRUE(std::filesystem::is_empty(Dir.Path()));

    // Stretched, a picture fills the frame; unstretched it sits top-left over its corner's colour.
    TBitmap32 Two(2, 1, 0xFF0000FF);
    Two.SetPixel(1, 0, 0xFF00FF00);
    W.Bitmaps = {&Red, &Two};
    // Stretch keeps its default here, and the checks below show that this scales the 1 x 1 red
    // picture over the whole 3 x 2 frame.
    W.Write();
    auto R = ReadAvi(W.FileName);
    ASSERT_EQ(R.Frames.size(), 2u);
    // Rows are 12 bytes apart and byte 2 of each BGR pixel is red.
    for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < 3; ++X)
            EXPECT_EQ(R.Frames[0][std::size_t(Y * 12 + X * 3 + 2)], 0xFF) << "red everywhere";
    W.Stretch = false;
    W.Write();
    R = ReadAvi(W.FileName);
    // The picture's blue and green pixels, then the third pixel in the colour of its top-left
    // corner (blue, FF 00 00 in BGR), then the row padding.
    const std::vector<std::uint8_t> Row = {0xFF, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0};
    const std::vector<std::uint8_t> Fill = {0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(R.Frames[1].begin() + 12, R.Frames[1].end()), Row) << "top row, last in the file";
    EXPECT_EQ(std::vector<std::uint8_t>(R.Frames[1].begin(), R.Frames[1].begin() + 12), Fill);
}

TEST(AviPlan, TheMedianDelayIsTheFrameTimeAndLongFramesRepeat)
{
    struct TCase {
        std::vector<std::int32_t> Delays;
        int FrameTime;
        std::vector<int> Repeats;
    };
    const TCase Cases[] = {
        {{100, 100, 300}, 100, {1, 1, 3}},
        {{50, 200}, 200, {1, 1}},  // the upper middle of an even count
        {{100, 100, 100, 100, 100, 190, 200, 290, 300}, 100, {1, 1, 1, 1, 1, 1, 2, 2, 3}},
        {{0, 0, 50}, 10, {1, 1, 5}},  // a median of 0 takes the smallest GIF delay
        {{30}, 30, {1}},
    };
    for (const TCase& C : Cases) {
        // The cases fit repeats of Delay / FrameTime rounded down, with at least one: 190 / 100
        // gives 1, 290 / 100 gives 2, and 50 against the upper middle 200 gives 1.
        const TAviPlan Plan = PlanAvi(C.Delays);
        EXPECT_EQ(Plan.FrameTime, C.FrameTime) << ::testing::PrintToString(C.Delays);
        EXPECT_EQ(Plan.Repeats, C.Repeats) << ::testing::PrintToString(C.Delays);
    }
}

TEditableImage Document(std::vector<std::int32_t> Delays, int W = 4, int H = 3)
{
    TEditableImage Img;
    for (std::size_t I = 0; I < Delays.size(); ++I) {
        TBitmap32 B(W, H, Color32(std::uint8_t(10 + 60 * I), 20, 30));
        B.SetPixel(0, 0, 0);  // transparent
        Img.AddFrame32(B);
        Img.Frames.back().AnimateInterval = Delays[I];
    }
    Img.Changed();
    return Img;
}

TEST(AviExport, FramesOverTheBackgroundRepeatedAtTheMedianFrameTime)
{
    TTempDir Dir;
    TEditableImage Img = Document({100, 100, 300});
    Img.BackgroundColor = 0xFF00FF00;
    std::vector<int> Progress;
    ExportAvi(Img, Dir / "a.avi", [&](int P) { Progress.push_back(P); });
    const TAviRead R = ReadAvi(Dir / "a.avi");
    // Delays 100, 100, 300 give a frame time of 100 ms, so 100 / 1000 is a tenth of a second. The
    // third picture is written three times, which makes 5 video frames.
    EXPECT_EQ(R.Scale, 100u);
    EXPECT_EQ(R.Rate, 1000u);
    EXPECT_EQ(R.Length, 5u);
    ASSERT_EQ(R.Frames.size(), 5u);
    // Each row is 4 pixels of 3 bytes, 12 bytes with no padding, and the top of the 3 rows starts
    // at 24.
    const std::size_t Stride = 12, TopLeft = Stride * 2;  // bottom-up: the top row comes last
    const int Source[] = {0, 1, 2, 2, 2};
    for (int I = 0; I < 5; ++I) {
        const auto& F = R.Frames[std::size_t(I)];
        // This reads the middle row's second pixel's red byte, which must come from the picture
        // that Source names.
        EXPECT_EQ(F[Stride + 3 + 2], 10 + 60 * Source[I]) << "frame " << I << " red";
        EXPECT_EQ(std::vector<std::uint8_t>(F.begin() + TopLeft, F.begin() + TopLeft + 3),
                  (std::vector<std::uint8_t>{0, 0xFF, 0}))
            << "a transparent pixel shows the background";
    }
    EXPECT_EQ(Progress.back(), 100);
}

TEST(AviExport, AFileBeyondFourGigabytesIsRefusedBeforeAnythingIsWritten)
{
    TTempDir Dir;
    // 65537 video frames of 640 x 480: about 60 GB.
    const TEditableImage Img = Document({10, 10, 655350}, 640, 480);
    try {
        ExportAvi(Img, Dir / "big.avi");
        ADD_FAILURE() << "a file beyond the 32-bit sizes was written";
    } catch (const EAviError& E) {
        EXPECT_STREQ(E.what(), avi_msg::TooLarge);
    }
    EXPECT_TRUE(std::filesystem::is_empty(Dir.Path()));
    // 4661 x 921600 = 4295577600 already passes 4294967295, while 4660 frames with their headers
    // and index stay under it.
    EXPECT_LE(AviFileSize(640, 480, 4660), 0xFFFFFFFFu);
    EXPECT_GT(AviFileSize(640, 480, 4661), 0xFFFFFFFFu);
}

// Lowers the file size limit as `ulimit -f` does, for the life of the object.
class TFileSizeLimit {
public:
    // Keeps the old limit and the old SIGXFSZ handler for the destructor. Only the soft limit is
    // lowered.
    explicit TFileSizeLimit(rlim_t Bytes)
    {
        getrlimit(RLIMIT_FSIZE, &FOld);
        // With the signal ignored, a write past the limit returns an error instead of ending the
        // process.
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
        rlimit New = FOld;
        New.rlim_cur = Bytes;
        setrlimit(RLIMIT_FSIZE, &New);
    }
    // Puts back the limit and the handler saved by the constructor.
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
};

TEST(AviExport, AFailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    TTempDir Dir;
    const auto Old = Dir / "old.avi";
    std::ofstream(Old) << "the user's own file";
    // Each 64 x 64 frame is 12288 bytes of pixels, far past the 4096-byte limit.
    const TEditableImage Img = Document({100, 100}, 64, 64);
    {
        // The braces end the limit before the checks below.
        TFileSizeLimit Limit(4096);
        EXPECT_THROW(ExportAvi(Img, Old), EFileError);
    }
    std::ifstream In(Old);
    std::string Text;
    std::getline(In, Text);
    EXPECT_EQ(Text, "the user's own file");
    std::vector<std::string> Names;
    for (const auto& E : std::filesystem::directory_iterator(Dir.Path()))
        Names.push_back(E.path().filename().string());
    EXPECT_EQ(Names, std::vector<std::string>{"old.avi"});

    // A missing parent folder fails with EFileError, and the folder is not created.
    EXPECT_THROW(ExportAvi(Img, Dir / "no such folder" / "x.avi"), EFileError);
    EXPECT_FALSE(std::filesystem::exists(Dir / "no such folder"));
}

}  // namespace
}  // namespace loomstep

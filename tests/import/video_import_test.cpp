// The import loop and its estimates, on clips made with ffmpeg.

#include <gtest/gtest.h>

#include "editable_image.h"
#include "ff_decoder.h"
#include "memory_budget.h"
#include "video_clips.h"
#include "video_import.h"

namespace loomstep {
namespace {

// 2 seconds at 25 frames per second, with B-frames: frame i is at i x 40 ms.
std::filesystem::path Clip25()
{
    return test::CachedClip("import-25fps.mp4", [](const std::filesystem::path& P) {
        test::MakeTestClip(P, "96x64", "25", "2", {"-c:v", "mpeg4", "-bf", "2", "-g", "12", "-q:v", "4", "-f", "mp4"});
    });
}

std::int64_t FrameTime(int I) { return std::int64_t(I) * 40000; }

// Frame I of the clip as the decoder converts it, reading from the start.
TBitmap32 SourceFrame(int I)
{
    TFFDecoder D;
    EXPECT_TRUE(D.LoadFile(Clip25()));
    for (int K = 0; K <= I; ++K) EXPECT_TRUE(D.Decode());
    TBitmap32 B;
    D.CopyToBitmap(B);
    return B;
}

struct TBudgetOverride {
    explicit TBudgetOverride(std::uint64_t Bytes) { SetMemoryBudgetForTesting(Bytes); }
    ~TBudgetOverride() { SetMemoryBudgetForTesting(std::nullopt); }
};

TEST(VideoImportRules, FrameIntervalAndDefaultReduction)
{
    EXPECT_EQ(FrameIntervalMs({25, 1}), 40);
    EXPECT_EQ(FrameIntervalMs({30000, 1001}), 33);
    EXPECT_EQ(FrameIntervalMs({0, 1}), 0);  // a zero rate is unknown, not a division by zero
    EXPECT_EQ(FrameIntervalMs({25, 0}), 0);
    EXPECT_EQ(FrameIntervalMs({-25, 1}), 0);
    // 10, 14, 25, 30 and 60 frames per second; unknown keeps every frame.
    for (auto [Interval, Factor] : {std::pair{100, 1}, {70, 1}, {40, 2}, {33, 3}, {17, 4}, {0, 1}})
        EXPECT_EQ(DefaultReduction(Interval), Factor) << Interval;
    for (auto [Text, Factor] : {std::pair{"2", 2}, {" 3 ", 3}, {"0", 1}, {"-3", 1}, {"abc", 1}, {"", 1}, {"2x", 1},
                                {"99999999999", 1}})
        EXPECT_EQ(ParseReduction(Text), Factor) << Text;
}

TEST(VideoImportRules, EstimateCountsKeptFramesAtTheOutputSize)
{
    // Ten minutes of 25 fps 640 x 360 with every second frame kept: 7501 frames, far above the
    // recommended size, and about 6.9 GB of pictures.
    TVideoInfo Info;
    Info.FrameInterval = 40;
    const std::int64_t Kept = KeptFrameCount(RangeFrameCount(0, 600'000'000, Info), 2);
    EXPECT_EQ(Kept, 7501);
    EXPECT_GT(std::uint64_t(Kept) * 640 * 360, RecommendedVideoPixels);
    // Half the size in each direction is a quarter of the pixels.
    EXPECT_LT(std::uint64_t(KeptFrameCount(RangeFrameCount(0, 40'000'000, Info), 2)) * 320 * 180, RecommendedVideoPixels);
    // Reversed ends count the same; one frame at least.
    EXPECT_EQ(RangeFrameCount(400'000, 0, Info), 11);
    EXPECT_EQ(RangeFrameCount(0, 0, Info), 1);
    // Without a rate: the video's frame count over its duration.
    TVideoInfo ByCount;
    ByCount.Frames = 100;
    ByCount.Duration = 10'000'000;
    EXPECT_EQ(RangeFrameCount(0, 5'000'000, ByCount), 51);

    TBudgetOverride Budget(100'000'000);
    EXPECT_FALSE(FitsVideoImportBudget(VideoImportBytes(Kept, 640, 360)));
    EXPECT_TRUE(FitsVideoImportBudget(VideoImportBytes(50, 640, 360)));
}

TEST(VideoImport, KeepsEveryNthFrameOfTheRangeWithItsDelay)
{
    TFFDecoder D;
    ASSERT_TRUE(D.LoadFile(Clip25()));
    const TVideoInfo Info = ReadVideoInfo(D);
    EXPECT_EQ(Info.FrameInterval, 40);
    EXPECT_EQ(Info.Frames, 50);
    EXPECT_TRUE(Info.TrackBarEnabled);
    struct TCase {
        int From, To, Every;
        std::vector<int> Frames;
    };
    const TCase Cases[] = {
        {5, 15, 2, {5, 7, 9, 11, 13, 15}},
        {15, 5, 2, {5, 7, 9, 11, 13, 15}},  // reversed ends
        {5, 14, 3, {5, 8, 11, 14}},         // the end frame counts when its place is a multiple
        {5, 13, 3, {5, 8, 11}},
        {20, 20, 2, {20}},                  // one frame
        {46, 49, 1, {46, 47, 48, 49}},      // up to the last frame of a B-frame stream
    };
    for (const TCase& C : Cases) {
        TVideoImportOptions O;
        O.StartPTS = FrameTime(C.From);
        O.EndPTS = FrameTime(C.To);
        O.Every = C.Every;
        O.FrameInterval = Info.FrameInterval;
        TEditableImage Img;
        ASSERT_EQ(ImportVideoRange(D, O, Img), TVideoImportResult::irDone);
        ASSERT_EQ(Img.Count, int(C.Frames.size())) << C.From << "-" << C.To;
        for (std::size_t K = 0; K < C.Frames.size(); ++K) {
            EXPECT_EQ(Img.Frames[K].AnimateInterval, C.Every * 40);
            EXPECT_TRUE(Img.Frames[K].B.Copy() == SourceFrame(C.Frames[K])) << "frame " << C.Frames[K];
        }
    }
}

TEST(VideoImport, ResizesKeptFramesToExactlyTheAskedSize)
{
    TFFDecoder D;
    ASSERT_TRUE(D.LoadFile(Clip25()));
    const TBitmap32 Source = SourceFrame(0);
    for (bool Smooth : {false, true}) {
        TVideoImportOptions O;
        O.Width = 48;
        O.Height = 20;
        O.Smooth = Smooth;
        O.FrameInterval = 40;
        TEditableImage Img;
        ASSERT_EQ(ImportVideoRange(D, O, Img), TVideoImportResult::irDone);
        ASSERT_EQ(Img.Count, 1);
        const TBitmap32& B = Img.Frames[0].B.Copy();
        ASSERT_EQ(B.Width(), 48);
        ASSERT_EQ(B.Height(), 20);
        EXPECT_EQ(B.Pixel(10, 10) >> 24, 0xFFu);
        if (!Smooth) {
            // The nearest pixel is one of the source's own.
            bool Found = false;
            for (int Y = 28; Y < 36; ++Y)
                for (int X = 18; X < 24; ++X) Found = Found || Source.Pixel(X, Y) == B.Pixel(10, 10);
            EXPECT_TRUE(Found);
        }
    }
}

TEST(VideoImport, WithoutARateEachFrameLastsUntilTheNextKeptOne)
{
    TFFDecoder D;
    ASSERT_TRUE(D.LoadFile(Clip25()));
    TVideoImportOptions O;
    O.StartPTS = FrameTime(2);
    O.EndPTS = FrameTime(8);
    O.Every = 3;
    TEditableImage Img;
    ASSERT_EQ(ImportVideoRange(D, O, Img), TVideoImportResult::irDone);
    ASSERT_EQ(Img.Count, 3);
    EXPECT_EQ(Img.Frames[0].AnimateInterval, 120);
    EXPECT_EQ(Img.Frames[1].AnimateInterval, 120);
    EXPECT_EQ(Img.Frames[2].AnimateInterval, 100);
}

TEST(VideoImport, CancelBudgetAndEmptyRangesCollectNothing)
{
    TFFDecoder D;
    ASSERT_TRUE(D.LoadFile(Clip25()));
    TVideoImportOptions O;
    O.EndPTS = FrameTime(30);
    O.FrameInterval = 40;
    int Calls = 0;
    O.OnProgress = [&](int Percent) {
        EXPECT_GE(Percent, 0);
        EXPECT_LE(Percent, 100);
        return ++Calls < 5;
    };
    TEditableImage Img;
    EXPECT_EQ(ImportVideoRange(D, O, Img), TVideoImportResult::irCancelled);
    EXPECT_EQ(Calls, 5);
    EXPECT_TRUE(Img.Empty);

    O.OnProgress = {};
    {
        TBudgetOverride Budget(5 * 96 * 64 * 4);
        EXPECT_EQ(ImportVideoRange(D, O, Img), TVideoImportResult::irTooLarge);
        EXPECT_TRUE(Img.Empty);
    }
    O.StartPTS = FrameTime(500);  // after the end of the clip
    O.EndPTS = FrameTime(600);
    EXPECT_EQ(ImportVideoRange(D, O, Img), TVideoImportResult::irNoFrame);
    EXPECT_TRUE(Img.Empty);
}

}  // namespace
}  // namespace loomstep

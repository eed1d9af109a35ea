// The recorder's compact frames and their hand-over to a document: what changed is kept, the
// same picture is folded, delays add up, and the pictures come back exactly.

#include <gtest/gtest.h>

#include <vector>

#include "compact_frames.h"
#include "gif_undo.h"
#include "memory_budget.h"
#include "screen_recorder.h"

namespace loomstep {
namespace {

// A W x H picture of Base with the pixels of Marks set; the alpha byte is left 0 as the X server
// leaves it.
struct TMark {
    int X, Y;
    std::uint32_t Rgb;
};
std::vector<std::uint32_t> Picture(int W, int H, std::uint32_t Base, const std::vector<TMark>& Marks = {})
{
    std::vector<std::uint32_t> P(std::size_t(W) * std::size_t(H), Base);
    for (const TMark& M : Marks)
        P[std::size_t(M.Y) * std::size_t(W) + std::size_t(M.X)] = M.Rgb;
    return P;
}

TEST(CompactFrames, KeepsWhatChangedFoldsRepeatsAndExpandsExactly)
{
    constexpr int W = 7, H = 5;
    struct TStep {
        std::vector<std::uint32_t> Pixels;
        bool Kept;
        TRect Changed;
    };
    const std::vector<TStep> Steps = {
        {Picture(W, H, 0x102030), true, {0, 0, W, H}},
        {Picture(W, H, 0x102030), false, {}},                                     // the same
        {Picture(W, H, 0xFF102030), false, {}},                                   // only the alpha byte differs
        {Picture(W, H, 0x102030, {{2, 1, 0xFF0000}}), true, {2, 1, 3, 2}},        // one pixel
        {Picture(W, H, 0x102030, {{2, 1, 0xFF0000}, {6, 4, 0x00FF00}, {0, 3, 0x0000FF}}), true, {0, 3, 7, 5}},
        {Picture(W, H, 0x102030, {{2, 1, 0xFF0000}, {6, 4, 0x00FF00}, {0, 3, 0x0000FF}}), false, {}},
        {Picture(W, H, 0x405060), true, {0, 0, W, H}},                            // everything
    };
    TCompactFrames Frames(W, H);
    std::vector<std::vector<std::uint32_t>> KeptPictures;
    for (std::size_t I = 0; I < Steps.size(); ++I) {
        EXPECT_EQ(Frames.Add(Steps[I].Pixels.data(), W, std::int64_t(I) * 100'000), Steps[I].Kept) << "step " << I;
        if (Steps[I].Kept) {
            EXPECT_EQ(Frames.Frames().back().Changed, Steps[I].Changed) << "step " << I;
            KeptPictures.push_back(Steps[I].Pixels);
        }
    }
    Frames.Finish(700'000);
    ASSERT_EQ(Frames.Count(), 4);

    int Seen = 0;
    Frames.Expand([&](int Index, const TBitmap32& Pic) {
        ASSERT_EQ(Index, Seen++);
        ASSERT_EQ(Pic.Width(), W);
        ASSERT_EQ(Pic.Height(), H);
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X)
                ASSERT_EQ(Pic.Pixel(X, Y), KeptPictures[std::size_t(Index)][std::size_t(Y * W + X)] | 0xFF000000)
                    << "frame " << Index << " at " << X << "," << Y;
    });
    EXPECT_EQ(Seen, 4);
    // A folded picture lengthens the frame before it.
    EXPECT_EQ(Frames.Delays(), (std::vector<int>{300, 100, 200, 100}));
}

TEST(CompactFrames, StillPicturesCostNothingMore)
{
    constexpr int W = 320, H = 200;
    const auto Still = Picture(W, H, 0x336699);
    TCompactFrames Frames(W, H);
    Frames.Add(Still.data(), W, 0);
    const std::uint64_t AfterFirst = Frames.Bytes();
    for (int I = 1; I < 600; ++I)
        Frames.Add(Still.data(), W, I * 33'333);
    EXPECT_EQ(Frames.Count(), 1);
    EXPECT_EQ(Frames.Bytes(), AfterFirst);
    // A flat picture compresses far below its raw size.
    Frames.Finish(20'000'000);
    EXPECT_LT(Frames.Bytes(), std::uint64_t(W) * H * 4 / 50);
    EXPECT_EQ(Frames.Delays(), std::vector<int>{20000});
}

TEST(CompactFrames, DelaysRoundToTenMillisecondsAndAddUpToTheLength)
{
    struct TCase {
        std::vector<std::int64_t> Times;  // microseconds
        std::int64_t End;
        std::vector<int> Delays;
    };
    const std::vector<TCase> Cases = {
        // 60 per second: 16.7 ms each, carried so that the sum is the length.
        {{0, 16'667, 33'333, 50'000, 66'667, 83'333}, 100'000, {20, 10, 20, 20, 10, 20}},
        // 15 per second with a late frame.
        {{0, 66'667, 140'000, 200'000}, 266'667, {70, 70, 60, 70}},
        // Two pictures 3 ms apart: the first still shows for 10 ms, the next gives it back.
        {{0, 3'000, 100'000}, 200'000, {10, 90, 100}},
        // Times measured from the first picture, which may come late after the start.
        {{50'000, 150'000}, 250'000, {100, 100}},
    };
    for (const TCase& C : Cases) {
        TCompactFrames Frames(1, 1);
        for (std::size_t I = 0; I < C.Times.size(); ++I) {
            const std::uint32_t Pixel = std::uint32_t(I + 1);  // each differs from the one before
            Frames.Add(&Pixel, 1, C.Times[I]);
        }
        Frames.Finish(C.End);
        EXPECT_EQ(Frames.Delays(), C.Delays);
    }
    EXPECT_EQ(KeepEveryDelays({20, 10, 20, 20, 10}, 2), (std::vector<int>{30, 40, 10}));
}

// N frames of 8 x 6, frame I filled with colour I + 1, 100 ms apart.
std::unique_ptr<TCompactFrames> Recording(int N)
{
    auto Frames = std::make_unique<TCompactFrames>(8, 6);
    for (int I = 0; I < N; ++I) {
        const auto P = Picture(8, 6, std::uint32_t(0x010101 * (I + 1)));
        Frames->Add(P.data(), 8, I * 100'000);
    }
    Frames->Finish(N * 100'000);
    return Frames;
}

TEST(RecordingHandOver, ScaledOrThinnedFramesKeepTheLength)
{
    const auto Frames = Recording(5);
    struct TCase {
        int Scale, Every;
        int Count, W, H;
        std::vector<int> Delays;
        std::vector<std::uint32_t> Colors;
    };
    const std::vector<TCase> Cases = {
        {1, 1, 5, 8, 6, {100, 100, 100, 100, 100}, {0x010101, 0x020202, 0x030303, 0x040404, 0x050505}},
        {2, 1, 5, 4, 3, {100, 100, 100, 100, 100}, {0x010101, 0x020202, 0x030303, 0x040404, 0x050505}},
        {1, 2, 3, 8, 6, {200, 200, 100}, {0x010101, 0x030303, 0x050505}},
    };
    for (const TCase& C : Cases) {
        EXPECT_EQ(RecordingBytes(*Frames, C.Scale, C.Every), std::uint64_t(C.Count) * C.W * C.H * 4);
        const std::vector<TEditableFrame> Out = ExpandRecording(*Frames, C.Scale, C.Every);
        ASSERT_EQ(int(Out.size()), C.Count);
        for (std::size_t I = 0; I < Out.size(); ++I) {
            EXPECT_EQ(Out[I].B.Width(), C.W);
            EXPECT_EQ(Out[I].B.Height(), C.H);
            EXPECT_EQ(Out[I].AnimateInterval, C.Delays[I]);
            EXPECT_EQ(Out[I].B.Pixel(1, 1), C.Colors[I] | 0xFF000000);
        }
    }
    // The smallest thinning that fits a budget of two full frames: every third.
    EXPECT_EQ(EveryToFit(*Frames, 1, 2 * 8 * 6 * 4), 3);
    EXPECT_EQ(EveryToFit(*Frames, 1, 8 * 6 * 4 - 1), 0);
    EXPECT_EQ(EveryToFit(*Frames, 2, 5 * 4 * 3 * 4), 1);
}

TEST(RecordingHandOver, JoinsAfterTheCurrentFrameAsOneUndoStep)
{
    TEditableImage Img;
    for (std::uint32_t Color : {0xFFAA0000u, 0xFF00AA00u}) {
        TBitmap32 B(10, 10, Color);
        Img.AddFrame32(B);
    }
    const auto Frames = Recording(3);
    TGifUndo Undo;
    Undo.StartUndoAction();
    std::vector<int> Added;
    const int First = InsertRecordedFrames(Img, ExpandRecording(*Frames, 1, 1), 0, [&](int I) {
        Added.push_back(I);
        Undo.AddStepAddFrame(Img, I);
    });
    EXPECT_EQ(First, 1);
    EXPECT_EQ(Added, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(Img.Count, 5);
    // The canvas stays 10 x 10; the 8 x 6 pictures sit at its top-left.
    EXPECT_EQ(Img.ScreenWidth, 10);
    EXPECT_EQ(Img.Frames[1].B.Pixel(0, 0), 0xFF010101u);
    EXPECT_EQ(Img.Frames[3].B.Pixel(7, 5), 0xFF030303u);
    EXPECT_EQ(Img.Frames[4].B.Pixel(0, 0), 0xFF00AA00u);
    EXPECT_EQ(Img.Frames[2].AnimateInterval, 100);

    Undo.Undo(Img);
    ASSERT_EQ(Img.Count, 2);
    EXPECT_EQ(Img.Frames[1].B.Pixel(0, 0), 0xFF00AA00u);

    // An empty document takes the recording's size.
    TEditableImage Empty;
    InsertRecordedFrames(Empty, ExpandRecording(*Frames, 1, 1), -1);
    EXPECT_EQ(Empty.Count, 3);
    EXPECT_EQ(Empty.ScreenWidth, 8);
    EXPECT_EQ(Empty.ScreenHeight, 6);
}

}  // namespace
}  // namespace loomstep

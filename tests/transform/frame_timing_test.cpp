#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frame_timing.h"
#include "gif_undo.h"
#include "numbered_picture.h"

namespace loomstep {
namespace {

using test::Numbered;

// One 4 x 3 frame per letter of Pictures (equal letters, equal pictures), delays as given (100 ms
// each when none are), a comment naming the frame's place.
TEditableImage Doc(const std::string& Pictures, std::vector<std::int32_t> Delays = {})
{
    TEditableImage Img;
    for (std::size_t I = 0; I < Pictures.size(); ++I) {
        TEditableFrame F;
        F.B = Img.Store()->Add(Numbered(4, 3, std::uint8_t(Pictures[I])));
        F.AnimateInterval = Delays.empty() ? 100 : Delays[I];
        F.Comment = std::to_string(I);
        Img.Frames.push_back(std::move(F));
    }
    Img.Changed();
    return Img;
}

// The letters of the document's pictures, and its delays.
std::string Letters(const TEditableImage& Img)
{
    std::string S;
    for (const auto& F : Img.Frames) S += char(BlueComponent(F.B.Pixel(0, 0)));
    return S;
}
std::vector<std::int32_t> Delays(const TEditableImage& Img)
{
    std::vector<std::int32_t> D;
    for (const auto& F : Img.Frames) D.push_back(F.AnimateInterval);
    return D;
}

TEST(RemoveDuplicateFrames, IdenticalRunsAtStartMiddleAndEndBecomeOneFrameWithTheirTime)
{
    struct TCase {
        std::string Pictures;
        bool KeepTime;
        std::string Left;
        std::vector<std::int32_t> Delays;
    };
    const TCase Cases[] = {
        {"AAABC", true, "ABC", {300, 100, 100}},
        {"ABBBC", true, "ABC", {100, 300, 100}},
        {"ABCCC", true, "ABC", {100, 100, 300}},
        {"AABBBA", true, "ABA", {200, 300, 100}},  // only neighbours fold, not the A at the end
        {"AAAA", true, "A", {400}},
        {"A", true, "A", {100}},
        {"ABCD", true, "ABCD", {100, 100, 100, 100}},
        {"ABBBC", false, "ABC", {100, 100, 100}},  // the removed frames' time dropped
    };
    for (const auto& C : Cases) {
        TEditableImage Img = Doc(C.Pictures);
        FoldFrames(Img, FindDuplicateFrames(Img, 0), C.KeepTime);
        EXPECT_EQ(Letters(Img), C.Left) << C.Pictures;
        EXPECT_EQ(Delays(Img), C.Delays) << C.Pictures << (C.KeepTime ? " keeping time" : " dropping time");
        EXPECT_EQ(Img.Count, int(C.Left.size()));
    }
}

TEST(RemoveDuplicateFrames, KeptFrameKeepsItsCommentAndTheCurrentFrameFollowsItsRun)
{
    TEditableImage Img = Doc("ABBBC");
    Img.FrameIndex = 3;  // the last B
    FoldFrames(Img, FindDuplicateFrames(Img, 0), true);
    EXPECT_EQ(Img.FrameIndex, 1);
    EXPECT_EQ(Img.Frames[1].Comment, "1");
    EXPECT_EQ(Img.Frames[2].Comment, "4");
}

TEST(RemoveDuplicateFrames, FramesWithinTheLongestGifDelayOnly)
{
    TEditableImage Img = Doc("AAAA", {400000, 200000, 100000, 10});
    EXPECT_EQ(FindDuplicateFrames(Img, 0), (std::vector<int>{1, 3}));  // 700 s would pass 655.35 s
}

TEST(SimilarPictures, ToleranceIsTheShareOfPixelsChangedBeyondASmallDistance)
{
    // 10 x 10 = 100 pixels; Changed pixels of B moved by Step in red.
    auto Pair = [](int Changed, int Step) {
        TBitmap32 A(10, 10, Color32(100, 100, 100));
        TBitmap32 B = A;
        for (int I = 0; I < Changed; ++I) B.SetPixel(I % 10, I / 10, Color32(std::uint8_t(100 + Step), 100, 100));
        return std::pair{A, B};
    };
    struct TCase {
        int Changed, Step;
        double Tolerance;
        bool Similar;
    };
    const TCase Cases[] = {
        {0, 0, 0, true},
        {1, 1, 0, false},     // identical only: the smallest change counts
        {5, 9, 5, true},      // exactly at the tolerance
        {5, 9, 4.99, false},  // just under it
        {6, 9, 5, false},
        {50, 8, 1, true},     // within the small distance: not changed at all
        {100, 9, 100, true},
    };
    for (const auto& C : Cases) {
        const auto [A, B] = Pair(C.Changed, C.Step);
        EXPECT_EQ(SimilarPictures(A, B, C.Tolerance), C.Similar)
            << C.Changed << " pixels moved by " << C.Step << " at " << C.Tolerance << " %";
    }
    // Pixels transparent in both pictures are the same whatever colour they hold.
    TBitmap32 A(2, 2, 0x00FF0000), B(2, 2, 0x0000FF00);
    EXPECT_TRUE(SimilarPictures(A, B, 0));
    B.SetPixel(0, 0, 0x0100FF00);
    EXPECT_FALSE(SimilarPictures(A, B, 0));
    EXPECT_FALSE(SimilarPictures(TBitmap32(2, 2), TBitmap32(2, 3), 100));
}

TEST(RemoveDuplicateFrames, EachFrameIsComparedWithTheFrameThatStays)
{
    // A slow change: each frame 3 pixels of 100 on from the one before. At 5 % the second frame
    // folds into the first, the third is 6 % from it and stays.
    TEditableImage Img;
    TBitmap32 B(10, 10, clWhite32);
    for (int F = 0; F < 4; ++F) {
        Img.AddFrame32(B);
        for (int I = 3 * F; I < 3 * F + 3; ++I) B.SetPixel(I, 0, clBlack32);
    }
    EXPECT_EQ(FindDuplicateFrames(Img, 5), (std::vector<int>{1, 3}));
}

TEST(ChangeSpeed, DelaysScaledInStepsOfTenWithTheRemainderCarried)
{
    struct TCase {
        std::vector<std::int32_t> In;
        int Percent;
        bool AllowShort;
        std::vector<std::int32_t> Out;
    };
    const TCase Cases[] = {
        {{100, 100, 100}, 300, false, {30, 40, 30}},    // 33.3 ms each, total exactly 100
        {{70, 70, 70, 70}, 200, false, {40, 30, 40, 30}},  // 35 ms each, halves up, total 140
        {{100, 250}, 50, false, {200, 500}},
        {{40, 40, 40, 40}, 400, false, {20, 20, 20, 20}},  // never under 20 ms
        {{40, 40, 40, 40}, 400, true, {10, 10, 10, 10}},
        {{30, 30, 30}, 200, true, {20, 10, 20}},
        {{50, 0, 50}, 100, false, {50, 0, 50}},           // a zero delay stays zero
        {{10, 10, 100}, 100, false, {20, 20, 80}},        // short frames raised, the next makes up
        {{1000}, 1000, false, {100}},
        {{10}, 1000, true, {10}},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(ScaledDelays(C.In, C.Percent, C.AllowShort), C.Out) << C.Percent << " %";
}

TEST(ChangeSpeed, ChangesOnlyTheChosenFrames)
{
    TEditableImage Img = Doc("ABCD", {100, 100, 100, 100});
    ChangeSpeed(Img, {1, 3}, 200, false);
    EXPECT_EQ(Delays(Img), (std::vector<std::int32_t>{100, 50, 100, 50}));
    EXPECT_EQ(Letters(Img), "ABCD");
}

TEST(ReduceFrameRate, DroppedFramesGiveTheirDelaysToTheKeptOnesAndTheLengthStays)
{
    struct TCase {
        std::string Pictures;
        std::vector<std::int32_t> Delays;
        std::function<std::vector<int>(const TEditableImage&)> Plan;
        std::string Left;
        std::vector<std::int32_t> LeftDelays;
    };
    auto Every = [](int N) { return [N](const TEditableImage& I) { return FramesDroppedKeepingEvery(I, N); }; };
    auto Fps = [](double F) { return [F](const TEditableImage& I) { return FramesDroppedForRate(I, F); }; };
    const TCase Cases[] = {
        {"ABCDEFG", {10, 20, 30, 40, 50, 60, 70}, Every(3), "ADG", {60, 150, 70}},
        {"ABCD", {10, 20, 30, 40}, Every(10), "A", {100}},  // N beyond the frame count
        {"A", {40}, Every(2), "A", {40}},
        // 40 ms frames at 10 fps: ticks at 0, 100, 200, 300 fall in frames A, C, F, H.
        {"ABCDEFGH", {40, 40, 40, 40, 40, 40, 40, 40}, Fps(10), "ACFH", {80, 120, 80, 40}},
        {"ABC", {100, 100, 100}, Fps(25), "ABC", {100, 100, 100}},  // already slower
        {"ABCD", {0, 50, 0, 50}, Fps(100), "ABD", {0, 50, 50}},  // a zero-delay frame is never on screen
        // A tick every 2 s: at 0 and 2000 ms, which falls in G (1800 to 2100 ms).
        {"ABCDEFGH", {300, 300, 300, 300, 300, 300, 300, 300}, Fps(0.5), "AG", {1800, 600}},
    };
    for (const auto& C : Cases) {
        TEditableImage Img = Doc(C.Pictures, C.Delays);
        const std::int64_t Length = Img.GetAnimationDuration();
        FoldFrames(Img, C.Plan(Img), true);
        EXPECT_EQ(Letters(Img), C.Left) << C.Pictures;
        EXPECT_EQ(Delays(Img), C.LeftDelays) << C.Pictures;
        EXPECT_EQ(Img.GetAnimationDuration(), Length) << C.Pictures;
    }
}

TEST(PingPong, AppendsTheFramesBackwardsWithoutRepeatingTheEnds)
{
    struct TCase {
        std::string Pictures, Result;
    };
    for (const auto& C : {TCase{"ABCD", "ABCDCB"}, TCase{"ABC", "ABCB"}, TCase{"AB", "AB"}, TCase{"A", "A"}}) {
        std::vector<std::int32_t> D;
        for (std::size_t I = 0; I < C.Pictures.size(); ++I) D.push_back(10 * std::int32_t(I + 1));
        TEditableImage Img = Doc(C.Pictures, D);
        ArrangeFrames(Img, PingPongOrder(Img.Count));
        EXPECT_EQ(Letters(Img), C.Result);
        // Each copy plays as long as the frame it copies, comment and all.
        for (std::size_t I = 0; I < C.Result.size(); ++I) {
            const int Source = C.Result[I] - 'A';
            EXPECT_EQ(Img.Frames[I].AnimateInterval, 10 * (Source + 1)) << C.Result << " frame " << I;
            EXPECT_EQ(Img.Frames[I].Comment, std::to_string(Source));
        }
    }
}

TEST(Reverse, ReversesAllOrTheChosenFramesInPlace)
{
    TEditableImage Img = Doc("ABCDE");
    ArrangeFrames(Img, ReversedOrder(Img.Count, {0, 1, 2, 3, 4}));
    EXPECT_EQ(Letters(Img), "EDCBA");
    ArrangeFrames(Img, ReversedOrder(Img.Count, {0, 2, 3}));
    EXPECT_EQ(Letters(Img), "BDCEA");
}

TEST(FrameTiming, UndoRestoresEachOperationExactlyAndRedoAppliesItAgain)
{
    struct TCase {
        const char* Name;
        std::function<void(TEditableImage&, TGifUndo*)> Run;
    };
    const TCase Cases[] = {
        {"dedupe", [](TEditableImage& I, TGifUndo* U) { FoldFrames(I, FindDuplicateFrames(I, 0), true, U); }},
        {"dedupe dropping time", [](TEditableImage& I, TGifUndo* U) { FoldFrames(I, FindDuplicateFrames(I, 0), false, U); }},
        {"speed", [](TEditableImage& I, TGifUndo* U) { ChangeSpeed(I, {0, 2, 3, 5}, 300, false, U); }},
        {"every", [](TEditableImage& I, TGifUndo* U) { FoldFrames(I, FramesDroppedKeepingEvery(I, 2), true, U); }},
        {"ping-pong", [](TEditableImage& I, TGifUndo* U) { ArrangeFrames(I, PingPongOrder(I.Count), U); }},
        {"reverse", [](TEditableImage& I, TGifUndo* U) { ArrangeFrames(I, ReversedOrder(I.Count, {1, 2, 4}), U); }},
    };
    auto Same = [](const TEditableImage& A, const TEditableImage& B) {
        if (A.Count != B.Count) return false;
        for (std::size_t I = 0; I < A.Frames.size(); ++I) {
            const auto &Fa = A.Frames[I], &Fb = B.Frames[I];
            if (!Fa.B.SamePixels(Fb.B) || Fa.AnimateInterval != Fb.AnimateInterval || Fa.Comment != Fb.Comment ||
                Fa.TransparentColor != Fb.TransparentColor)
                return false;
        }
        return true;
    };
    for (const auto& C : Cases) {
        TEditableImage Img = Doc("AABCCD", {30, 40, 50, 60, 70, 80});
        Img.Frames[2].TransparentColor = 0x102030;
        TEditableImage Before, After;
        Before.Assign(&Img, true);
        TGifUndo Undo;
        Undo.StartUndoAction();
        C.Run(Img, &Undo);
        After.Assign(&Img, true);
        EXPECT_FALSE(Same(Img, Before)) << C.Name;
        Undo.Undo(Img);
        EXPECT_TRUE(Same(Img, Before)) << C.Name << " undone";
        Undo.Redo(Img);
        EXPECT_TRUE(Same(Img, After)) << C.Name << " redone";
        Undo.Undo(Img);
        EXPECT_TRUE(Same(Img, Before)) << C.Name << " undone again";
    }
}

TEST(FrameTiming, PicturesStayWhereTheyAreThroughTimingOrderAndTheirUndo)
{
    // The pictures of the document are never changed by a change of timing or order, nor by its
    // undo: the same stored pictures come back.
    TEditableImage Img = Doc("AABCD");
    std::vector<TPictureId> Pictures;
    for (const auto& F : Img.Frames) Pictures.push_back(F.B.Id());
    auto Held = [&] {
        std::vector<TPictureId> P;
        for (const auto& F : Img.Frames) P.push_back(F.B.Id());
        return P;
    };
    TGifUndo Undo;
    Undo.StartUndoAction();
    ChangeSpeed(Img, {0, 1, 2, 3, 4}, 150, false, &Undo);
    EXPECT_EQ(Held(), Pictures);
    Undo.StartUndoAction();
    ArrangeFrames(Img, ReversedOrder(Img.Count, {0, 1, 2, 3, 4}), &Undo);
    EXPECT_EQ(Held(), (std::vector<TPictureId>(Pictures.rbegin(), Pictures.rend())));
    Undo.Undo(Img);
    Undo.StartUndoAction();
    FoldFrames(Img, FindDuplicateFrames(Img, 0), true, &Undo);
    EXPECT_EQ(Held(), (std::vector<TPictureId>{Pictures[0], Pictures[2], Pictures[3], Pictures[4]}));
    Undo.Undo(Img);
    EXPECT_EQ(Held(), Pictures);
}

}  // namespace
}  // namespace loomstep

/*
 * Plans and applies the timing edits: duplicate removal, frame-rate reduction, speed change and
 * frame reordering. Each dropping rule is a predicate handed to PlanFolds, which walks the frames
 * once, keeps the running delay of the last kept frame and returns ascending indices. FoldFrames
 * then moves the delays and deletes those frames from the back, recording undo steps when a
 * history is given. ScaledDelays computes new delays with the rounding carried forward, and
 * ChangeSpeed writes them back. The order builders make index lists for ArrangeFrames.
 */
#include "frame_timing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "color32.h"
#include "gif_undo.h"

namespace loomstep {

namespace {

void Report(const TEditableImage& Img, TProgressStage Stage, int Percent)
{
    if (Img.OnProgress)
        Img.OnProgress(Stage, Percent, false, TGIFRect{}, std::string());
}

// Whether two frames look alike; one stored picture always does.
bool SimilarFrames(const TEditableImage& Img, int A, int B, double TolerancePercent)
{
    const TFramePicture& Pa = Img.Frames[std::size_t(A)].B;
    const TFramePicture& Pb = Img.Frames[std::size_t(B)].B;
    // Two frames sharing one stored picture are alike without reading either picture.
    if (Pa.Id() == Pb.Id())
        return true;
    const TPictureRef Ra = Pa.Read(), Rb = Pb.Read();
    return SimilarPictures(*Ra, *Rb, TolerancePercent);
}

std::int32_t Delay(const TEditableImage& Img, int I)
{
    return Img.Frames[std::size_t(I)].AnimateInterval;
}

// The frames that Fold(Kept, I) folds into the frame kept before them, ascending; a frame whose
// delay would take the kept frame's past MaxGifDelay stays and is kept itself.
template <class TFold>
std::vector<int> PlanFolds(const TEditableImage& Img, TFold&& Fold)
{
    std::vector<int> Dropped;
    if (Img.Count == 0)
        return Dropped;
    int Kept = 0;
    std::int64_t KeptDelay = Delay(Img, 0);
    for (int I = 1; I < Img.Count; ++I) {
        const std::int64_t D = Delay(Img, I);
        // Fold is called only when the delay fits, so a frame kept by the cap is neither compared
        // nor reported. Delays 100, 100, 100 all folding drop frames 1 and 2 and leave 300 on
        // frame 0.
        if (KeptDelay + D <= MaxGifDelay && Fold(Kept, I)) {
            Dropped.push_back(I);
            KeptDelay += D;
        } else {
            Kept = I;
            KeptDelay = D;
        }
    }
    return Dropped;
}

bool Transparent(TColor32 C)
{
    return AlphaComponent(C) == 0;
}

bool SamePixel(TColor32 A, TColor32 B)
{
    // Pixels of alpha 0 in both pictures are equal whatever their colour bytes.
    return A == B || (Transparent(A) && Transparent(B));
}

bool ChangedPixel(TColor32 A, TColor32 B)
{
    if (SamePixel(A, B))
        return false;
    // Each of the four 8-bit channels is checked, alpha included; a pixel counts as changed only
    // if some channel differs by more than ChangedPixelDistance.
    for (int Shift = 0; Shift < 32; Shift += 8) {
        const int Ca = int((A >> Shift) & 0xFF), Cb = int((B >> Shift) & 0xFF);
        if (std::abs(Ca - Cb) > ChangedPixelDistance)
            return true;
    }
    return false;
}

}  // namespace

bool SimilarPictures(const TBitmap32& A, const TBitmap32& B, double TolerancePercent)
{
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return false;
    const int W = A.Width(), H = A.Height();
    const std::int64_t Total = std::int64_t(W) * H;
    // Hundredths of a percent, so that a share exactly at the tolerance counts as within it.
    const std::int64_t Hundredths = std::llround(std::clamp(TolerancePercent, 0.0, MaxDuplicateTolerance) * 100);
    // 2.5 % of a 100 x 100 picture is 250 * 10000 / 10000 = 250 pixels; 1 % of 150 pixels
    // truncates to 1.
    const std::int64_t Allowed = Hundredths * Total / 10000;
    std::int64_t Changed = 0;
    for (int Y = 0; Y < H; ++Y) {
        const TColor32* Ra = A.ScanLine(Y);
        const TColor32* Rb = B.ScanLine(Y);
        // Recordings repeat most rows exactly: those are compared as bytes.
        if (std::memcmp(Ra, Rb, std::size_t(W) * sizeof(TColor32)) == 0)
            continue;
        for (int X = 0; X < W; ++X) {
            // At zero tolerance any difference in a visible pixel counts, instead of the channel
            // distance.
            if (Hundredths == 0 ? !SamePixel(Ra[X], Rb[X]) : ChangedPixel(Ra[X], Rb[X])) {
                // The scan stops as soon as the allowance is exceeded.
                if (++Changed > Allowed)
                    return false;
            }
        }
    }
    return true;
}

std::vector<int> FindDuplicateFrames(const TEditableImage& Img, double TolerancePercent)
{
    // The destructor sends the ending report even when a comparison throws.
    struct TEnd {
        const TEditableImage& Img;
        ~TEnd() { Report(Img, TProgressStage::psEnding, 100); }
    } End{Img};
    Report(Img, TProgressStage::psStarting, 0);
    return PlanFolds(Img, [&](int Kept, int I) {
        const bool Similar = SimilarFrames(Img, Kept, I, TolerancePercent);
        // With 4 frames, comparing frame 3 reports 75; frames kept by the delay cap send no
        // report.
        Report(Img, TProgressStage::psRunning, int(std::int64_t(I) * 100 / Img.Count));
        return Similar;
    });
}

std::vector<int> FramesDroppedKeepingEvery(const TEditableImage& Img, int N)
{
    N = std::max(N, 1);
    // N of 1 or less drops nothing. With N = 3 and 7 frames, 1, 2, 4 and 5 drop and 0, 3 and 6
    // stay, the delay cap permitting.
    return PlanFolds(Img, [N](int, int I) { return I % N != 0; });
}

std::vector<int> FramesDroppedForRate(const TEditableImage& Img, double Fps)
{
    // Ticks fall at k * 100000 / Rate ms, Rate in hundredths of a frame a second; integers keep
    // a tick that falls exactly on a frame's start on that frame.
    const std::int64_t Rate = std::max<std::int64_t>(1, std::llround(Fps * 100));
    std::vector<std::int64_t> Start(std::size_t(Img.Count) + 1, 0);
    for (int I = 0; I < Img.Count; ++I)
        Start[std::size_t(I) + 1] = Start[std::size_t(I)] + std::max(0, Delay(Img, I));
    return PlanFolds(Img, [&](int, int I) {
        const std::int64_t From = Start[std::size_t(I)] * Rate, To = Start[std::size_t(I) + 1] * Rate;
        const std::int64_t FirstTick = (From + 99999) / 100000 * 100000;  // the first tick at or after From
        // At 1250, a frame shown from 40 to 60 ms has From 50000, To 75000 and first tick 100000,
        // so it drops; one from 60 to 100 ms keeps the tick at 80 ms.
        return FirstTick >= To;  // no tick while the frame shows
    });
}

void FoldFrames(TEditableImage& Img, const std::vector<int>& Dropped, bool KeepTime, TGifUndo* Undo)
{
    if (Dropped.empty())
        return;
    // Dropped must be strictly ascending, skip frame 0 and stay in range; otherwise the function
    // throws before anything changes.
    if (!std::is_sorted(Dropped.begin(), Dropped.end()) ||
        std::adjacent_find(Dropped.begin(), Dropped.end()) != Dropped.end() || Dropped.front() < 1 ||
        Dropped.back() >= Img.Count)
        throw std::invalid_argument("frames to fold must be ascending frames after the first");
    // The delay step is recorded before the delays change, and only when they will.
    if (Undo && KeepTime)
        Undo->AddStepChangeDelays(Img);
    // Which frame each one folds into, and where the current frame ends up.
    std::vector<int> Into(std::size_t(Img.Count));
    // Into maps each frame to the last kept frame at or before it: 5 frames with Dropped {1,2,4}
    // give 0, 0, 0, 3, 3.
    for (int I = 0, D = 0, Kept = 0; I < Img.Count; ++I) {
        const bool Drop = D < int(Dropped.size()) && Dropped[std::size_t(D)] == I;
        if (Drop)
            ++D;
        else
            Kept = I;
        Into[std::size_t(I)] = Kept;
    }
    if (KeepTime)
        for (const int I : Dropped)
            Img.Frames[std::size_t(Into[std::size_t(I)])].AnimateInterval += Delay(Img, I);
    int Current = Img.FrameIndex >= 0 && Img.FrameIndex < Img.Count ? Into[std::size_t(Img.FrameIndex)] : 0;
    // Frames dropped before the target shift it down: frame index 4 maps to 3, two dropped frames
    // precede it, so the current frame becomes 1. An out-of-range index starts from frame 0.
    Current -= int(std::lower_bound(Dropped.begin(), Dropped.end(), Current) - Dropped.begin());
    // From the back, so that each index still names its frame.
    for (auto It = Dropped.rbegin(); It != Dropped.rend(); ++It) {
        if (Undo)
            Undo->DeleteFrameRecorded(Img, *It);
        else
            Img.DeleteFrame(*It);
    }
    // The index is set after the deletions, which would otherwise shift it.
    Img.FrameIndex = Current;
    Img.Changed();
}

std::vector<std::int32_t> ScaledDelays(const std::vector<std::int32_t>& Delays, int Percent, bool AllowShort)
{
    // Percent is forced into 10 to 1000.
    const std::int64_t P = std::clamp(Percent, MinSpeedPercent, MaxSpeedPercent);
    const std::int64_t Floor = AllowShort ? DelayStep : MinBrowserDelay;
    std::vector<std::int32_t> Out;
    Out.reserve(Delays.size());
    std::int64_t Sum = 0, Given = 0;  // the old delays so far, and the new ones given out
    for (const std::int32_t D : Delays) {
        // Non-positive delays pass through unchanged and add nothing to the running totals.
        if (D <= 0) {
            Out.push_back(D);
            continue;
        }
        Sum += D;
        // Sum * 100 / P ms in steps of 10 ms, halves up.
        const std::int64_t Target = DelayStep * ((20 * Sum + P) / (2 * P));
        // Given counts what was really handed out, so a clamped frame's excess is taken from later
        // frames: the example gives 20, 20, 20 at the 20 ms floor, or 20, 10, 20 with AllowShort.
        const std::int64_t New = std::clamp(Target - Given, Floor, std::int64_t(MaxGifDelay));
        Out.push_back(std::int32_t(New));
        Given += New;
    }
    return Out;
}

void ChangeSpeed(TEditableImage& Img, const std::vector<int>& Frames, int Percent, bool AllowShort, TGifUndo* Undo)
{
    std::vector<std::int32_t> Old;
    Old.reserve(Frames.size());
    for (const int I : Frames)
        Old.push_back(Delay(Img, I));
    // New[K] belongs to Frames[K].
    const std::vector<std::int32_t> New = ScaledDelays(Old, Percent, AllowShort);
    // The undo step is recorded before any delay is written.
    if (Undo)
        Undo->AddStepChangeDelays(Img);
    for (std::size_t K = 0; K < Frames.size(); ++K)
        Img.Frames[std::size_t(Frames[K])].AnimateInterval = New[K];
}

std::vector<int> PingPongOrder(int Count)
{
    std::vector<int> Order;
    for (int I = 0; I < Count; ++I)
        Order.push_back(I);
    // Count 4 gives 0, 1, 2, 3, 2, 1; Count 2 gives just 0, 1 and Count 0 an empty order.
    for (int I = Count - 2; I >= 1; --I)
        Order.push_back(I);
    return Order;
}

std::vector<int> ReversedOrder(int Count, const std::vector<int>& Frames)
{
    std::vector<int> Order;
    for (int I = 0; I < Count; ++I)
        Order.push_back(I);
    // Pairs are swapped from the outside in: Count 5 with Frames {1,2,4} gives 0, 4, 2, 3, 1, and
    // the middle frame 2 stays.
    for (std::size_t L = 0, R = Frames.size(); L + 1 < R; ++L, --R)
        std::swap(Order[std::size_t(Frames[L])], Order[std::size_t(Frames[R - 1])]);
    return Order;
}

void ArrangeFrames(TEditableImage& Img, const std::vector<int>& Order, TGifUndo* Undo)
{
    // The step is recorded with the order before the frames move.
    if (Undo)
        Undo->AddStepArrangeFrames(Img, Order);
    Img.ArrangeFrames(Order);
}

std::int64_t FramesDuration(const TEditableImage& Img, const std::vector<int>& Frames)
{
    std::int64_t Sum = 0;
    for (const int I : Frames)
        if (I >= 0 && I < Img.Count)
            Sum += Delay(Img, I);
    return Sum;
}

int CountShortDelays(const TEditableImage& Img)
{
    int N = 0;
    for (int I = 0; I < Img.Count; ++I)
        N += Delay(Img, I) < MinBrowserDelay;
    return N;
}

}  // namespace loomstep

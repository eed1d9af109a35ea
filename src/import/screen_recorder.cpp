/*
 * Records a screen source on two threads. The capture thread grabs pictures on a fixed schedule
 * into a small pool of reusable slots, and the encoder thread compresses each queued slot into
 * TCompactFrames and hands it back to the free list. Both threads share FLock: FWake wakes capture
 * on pause or stop, FQueueWake wakes the encoder, and FDone wakes WaitFinished. Stop, also run by
 * the destructor, joins both threads, and TakeFrames gives out the frames only once encoding has
 * finished. The free functions below size, thin, expand and insert a finished recording into an
 * editable image.
 */
#include "screen_recorder.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "memory_budget.h"

namespace loomstep {

namespace {

using TClock = std::chrono::steady_clock;

std::int64_t NowUs()
{
    // Steady-clock microseconds; AtUs turns such a count back into a time point so that integer
    // deadlines can feed wait_until.
    return std::chrono::duration_cast<std::chrono::microseconds>(TClock::now().time_since_epoch()).count();
}

TClock::time_point AtUs(std::int64_t Us)
{
    return TClock::time_point(std::chrono::microseconds(Us));
}

// Pictures waiting for the encoder: enough to ride out a slow frame, few enough to stay small.
constexpr int SlotCount = 3;

}  // namespace

TScreenRecorder::TScreenRecorder(std::unique_ptr<TScreenSource> Source, const TRecordOptions& Options)
    : FSource(std::move(Source)), FOptions(Options), FWidth(FSource->Width()), FHeight(FSource->Height())
{
    // Clamped here because CaptureLoop divides one second by it.
    FOptions.Fps = std::clamp(FOptions.Fps, MinRecordFps, MaxRecordFps);
    FFrames = std::make_unique<TCompactFrames>(FWidth, FHeight);
    for (int I = 0; I < SlotCount; ++I) {
        // Each slot is sized for one whole picture, and every slot starts out on the free list.
        FSlots.emplace_back(std::size_t(FWidth) * std::size_t(FHeight));
        FFree.push_back(I);
    }
}

TScreenRecorder::~TScreenRecorder()
{
    Stop();
}

void TScreenRecorder::Start()
{
    std::lock_guard Guard(FLock);
    // A second Start is ignored, so each thread is created only once.
    if (FStarted) return;
    FStarted = true;
    FCounting = FOptions.DelayStart > 0;
    // A negative delay counts as none.
    FCountdownEnd = NowUs() + std::max<std::int64_t>(0, FOptions.DelayStart);
    FEncoder = std::thread([this] { EncodeLoop(); });
    FCapture = std::thread([this] { CaptureLoop(); });
}

void TScreenRecorder::SetPaused(bool Paused)
{
    std::lock_guard Guard(FLock);
    FPaused = Paused;
    FWake.notify_all();
}

void TScreenRecorder::Stop()
{
    {
        std::lock_guard Guard(FLock);
        FStopping = true;
        FWake.notify_all();
    }
    // The threads are joined without holding FLock, because both loops need it to notice
    // FStopping.
    if (FCapture.joinable()) FCapture.join();
    if (FEncoder.joinable()) FEncoder.join();
    std::lock_guard Guard(FLock);
    // If Start never ran, no encoder will ever finish the frames, so Stop closes the recording
    // itself with zero length.
    if (!FStarted && !FFinished) {
        FFinished = true;
        FEnd = TRecordEnd::reStopped;
        FFrames->Finish(0);
    }
}

bool TScreenRecorder::WaitFinished(int Ms)
{
    std::unique_lock Guard(FLock);
    return FDone.wait_for(Guard, std::chrono::milliseconds(Ms), [this] { return FFinished; });
}

TRecordStatus TScreenRecorder::Status() const
{
    std::lock_guard Guard(FLock);
    TRecordStatus S;
    S.Counting = FCounting;
    // Rounded up to whole seconds: 1.2 s left gives (1'200'000 + 999'999) / 1'000'000 = 2.
    if (FCounting) S.CountdownLeft = int(std::max<std::int64_t>(0, (FCountdownEnd - NowUs() + 999'999) / 1'000'000));
    S.Paused = FPaused;
    S.Finished = FFinished;
    S.Elapsed = FElapsed;
    if (FFrames) {
        S.Frames = FFrames->Count();
        S.Bytes = FFrames->Bytes();
    }
    // The slot pool stays allocated for the whole recording, so it counts toward the memory shown.
    for (const auto& Slot : FSlots)
        S.Bytes += Slot.size() * 4;
    S.End = FEnd;
    S.Message = FMessage;
    return S;
}

TRecordTiming TScreenRecorder::Timing() const
{
    std::lock_guard Guard(FLock);
    return FTiming;
}

std::unique_ptr<TCompactFrames> TScreenRecorder::TakeFrames()
{
    std::lock_guard Guard(FLock);
    if (!FFinished) return nullptr;
    // After the first successful take FFrames is empty, so a later call returns null and Status
    // reports no frames.
    return std::move(FFrames);
}

void TScreenRecorder::Finish(TRecordEnd End, const std::string& Message)
{
    // Called with FLock held; the first reason counts.
    if (FEnd != TRecordEnd::reRunning) return;
    FEnd = End;
    FMessage = Message;
    // Ends the capture loop; the encoder still drains whatever is already queued.
    FStopping = true;
    FWake.notify_all();
}

void TScreenRecorder::CaptureLoop()
{
    std::unique_lock Guard(FLock);
    // The countdown.
    if (FCounting) {
        // Returns early on Stop; either way the countdown is over.
        FWake.wait_until(Guard, AtUs(FCountdownEnd), [this] { return FStopping; });
        FCounting = false;
    }
    // For example, 30 fps gives an interval of 33'333 µs.
    const std::int64_t Interval = 1'000'000 / FOptions.Fps;
    const std::int64_t Start = NowUs();
    std::int64_t PausedTotal = 0;  // microseconds spent paused
    std::int64_t Tick = 0;
    std::int64_t LastTaken = -1;
    // Time since Start with all pauses left out.
    auto Recorded = [&](std::int64_t Now) { return Now - Start - PausedTotal; };

    while (!FStopping) {
        if (FPaused) {
            const std::int64_t PauseStart = NowUs();
            // The elapsed time shown freezes at the moment the pause begins.
            FElapsed = Recorded(PauseStart);
            FWake.wait(Guard, [this] { return FStopping || !FPaused; });
            PausedTotal += NowUs() - PauseStart;
            // The next picture is taken at once; the schedule goes on from there.
            Tick = (Recorded(NowUs()) + Interval - 1) / Interval;
            LastTaken = -1;
            continue;
        }
        // Tick 3 at 30 fps with 2 s paused is due at Start + 2'000'000 + 99'999 µs.
        const std::int64_t Due = Start + PausedTotal + Tick * Interval;
        // The wait returns true only when its predicate holds, so stop or pause sends the loop
        // back to the top; false means the deadline was reached.
        if (FWake.wait_until(Guard, AtUs(Due), [this] { return FStopping || FPaused; })) continue;
        std::int64_t Now = NowUs();
        if (FOptions.MaxLength > 0 && Recorded(Now) >= FOptions.MaxLength) {
            FElapsed = FOptions.MaxLength;
            Finish(TRecordEnd::reMaxLength, {});
            break;
        }
        // Behind by whole intervals (a busy machine): those ticks are skipped, not bunched up.
        const std::int64_t Late = Now - Due;
        // With an interval of 33'333 µs, being 70'000 µs late counts two missed ticks and moves
        // Tick on by two before the usual increment.
        if (Late >= Interval) {
            FTiming.Missed += int(Late / Interval);
            Tick += Late / Interval;
        }
        ++Tick;
        if (FFree.empty()) {
            ++FTiming.Missed;  // the encoder has every slot: this tick is lost
            continue;
        }
        // The slot is claimed under the lock, but the grab runs unlocked so that Status, pause and
        // Stop are not held up by a slow source.
        const int Slot = FFree.back();
        FFree.pop_back();
        // The time stamp is taken before the grab, on the schedule that leaves out pauses.
        const std::int64_t Time = Recorded(Now);
        Guard.unlock();
        const TGrabResult Result = FSource->Grab(FSlots[std::size_t(Slot)].data());
        Guard.lock();
        if (Result == TGrabResult::grNothing) {
            // The recording begins with the first picture the source has.
            FFree.push_back(Slot);
            continue;
        }
        if (Result != TGrabResult::grOk) {
            FFree.push_back(Slot);
            FElapsed = Time;
            if (Result == TGrabResult::grGone) Finish(TRecordEnd::reWindowClosed, record_msg::WindowClosed);
            else Finish(TRecordEnd::reFailed, FSource->Error().empty() ? capture_msg::GrabFailed : FSource->Error());
            break;
        }
        ++FTiming.Ticks;
        // A tick counts as on time when it is less than half an interval late.
        if (Late < Interval / 2) ++FTiming.OnTime;
        if (LastTaken >= 0) FTiming.LargestGap = std::max(FTiming.LargestGap, Now - LastTaken);
        LastTaken = Now;
        FElapsed = Time;
        // The queue holds the slot index and its time stamp; the slot stays off the free list
        // until the encoder returns it.
        FQueue.emplace_back(Slot, Time);
        FQueueWake.notify_all();
    }
    // No other end was recorded, so the user stopped the recording.
    if (FEnd == TRecordEnd::reRunning) {
        FEnd = TRecordEnd::reStopped;
        // Stopped while paused, the recorded time ended with the pause.
        if (!FPaused) FElapsed = std::max(FElapsed, Recorded(NowUs()));
    }
    // Lets the encoder leave once the queue is empty.
    FCaptureDone = true;
    FQueueWake.notify_all();
}

void TScreenRecorder::EncodeLoop()
{
    const std::uint64_t FrameBytes = PictureBytes(std::uint64_t(FWidth), std::uint64_t(FHeight));
    int SinceCheck = 0;
    std::unique_lock Guard(FLock);
    for (;;) {
        // The loop exits only when the queue is empty and capture is done, so every queued slot
        // returns to the free list.
        FQueueWake.wait(Guard, [this] { return !FQueue.empty() || FCaptureDone; });
        if (FQueue.empty()) break;
        const auto [Slot, Time] = FQueue.front();
        // Taken from the front, so frames are encoded in the order they were captured.
        FQueue.erase(FQueue.begin());
        // Pictures taken before a window closed or the source failed are good; once memory ran
        // out, none more is kept.
        const bool Keep = FEnd != TRecordEnd::reOutOfMemory;
        // Compression runs unlocked so that capture can keep filling other slots.
        Guard.unlock();
        bool OutOfMemory = false;
        if (Keep) {
            try {
                FFrames->Add(FSlots[std::size_t(Slot)].data(), FWidth, Time);
                // Room for a few more pictures must stay: checked about twice a second.
                if (++SinceCheck >= std::max(1, FOptions.Fps / 2)) {
                    SinceCheck = 0;
                    // Four more pictures must still fit; at 30 fps this is checked every 15
                    // frames.
                    OutOfMemory = !FitsMemoryBudget(FrameBytes * 4);
                }
            } catch (const std::bad_alloc&) {
                OutOfMemory = true;
            }
        }
        Guard.lock();
        // The slot is freed whether or not its picture was kept.
        FFree.push_back(Slot);
        if (OutOfMemory) Finish(TRecordEnd::reOutOfMemory, record_msg::OutOfMemory);
    }
    // Closes the frames with the total recorded length; from here TakeFrames succeeds.
    FFrames->Finish(FElapsed);
    FFinished = true;
    FDone.notify_all();
}

std::uint64_t RecordingBytes(const TCompactFrames& Frames, int Scale, int Every)
{
    Scale = std::max(1, Scale);
    Every = std::max(1, Every);
    // Rounded up: 10 frames with Every 3 keeps frames 0, 3, 6 and 9, which is 4.
    const std::uint64_t Kept = (std::uint64_t(Frames.Count()) + std::uint64_t(Every) - 1) / std::uint64_t(Every);
    // Each side is at least one pixel, however large Scale is.
    const std::uint64_t W = std::max(1, Frames.Width() / Scale), H = std::max(1, Frames.Height() / Scale);
    return PictureBytes(W, H, Kept);
}

int EveryToFit(const TCompactFrames& Frames, int Scale, std::uint64_t Budget)
{
    const int Count = std::max(1, Frames.Count());
    // Every equal to Count keeps only one frame; if even that does not fit, 0 is returned.
    if (RecordingBytes(Frames, Scale, Count) > Budget) return 0;
    // Frames kept fall as Every grows: the smallest that fits, by halving the range.
    int Low = 1, High = Count;
    while (Low < High) {
        const int Mid = Low + (High - Low) / 2;
        if (RecordingBytes(Frames, Scale, Mid) <= Budget) High = Mid;
        else Low = Mid + 1;
    }
    // The smallest Every whose size is within Budget.
    return Low;
}

std::vector<TEditableFrame> ExpandRecording(const TCompactFrames& Frames, int Scale, int Every)
{
    Scale = std::max(1, Scale);
    Every = std::max(1, Every);
    // One delay per kept frame, looked up by Index / Every.
    const std::vector<int> Delays = KeepEveryDelays(Frames.Delays(), Every);
    std::vector<TEditableFrame> Result;
    Result.reserve(Delays.size());
    const int W = std::max(1, Frames.Width() / Scale), H = std::max(1, Frames.Height() / Scale);
    // Each frame a plain copy: measured against one arena on large pages, whose zero-filling
    // cost three times the system time here.
    Frames.Expand(
        [&](int Index, const TBitmap32& Picture) {
            TEditableFrame F;
            if (Scale > 1) {
                TBitmap32 Small(W, H);
                // Scaled down with the draft resampler, opaque, to fill the whole small bitmap.
                Picture.DrawTo(Small, Small.BoundsRect(), TDrawOptions::Opaque(TResampler::Draft));
                F.B = TFrameStore::Default()->Add(std::move(Small));
            } else {
                F.B = TFrameStore::Default()->Add(Picture);
            }
            F.AnimateInterval = Delays[std::size_t(Index / Every)];
            Result.push_back(std::move(F));
        },
        [Every](int Index) { return Index % Every == 0; });
    return Result;
}

int InsertRecordedFrames(TEditableImage& Img, std::vector<TEditableFrame>&& Frames, int After,
                         const std::function<void(int)>& OnAdded)
{
    // After -1 inserts at the front, and After Count-1 appends; an empty image always starts at 0.
    const int First = Img.Empty ? 0 : std::clamp(After + 1, 0, Img.Count);
    const int OldCount = Img.Count;
    for (TEditableFrame& F : Frames) {
        if (Img.Empty) {
            // The first frame sets the canvas: taken over as it is.
            Img.Frames.push_back(std::move(F));
            Img.FrameIndex = 0;
            Img.Changed();
            continue;
        }
        const int Interval = F.AnimateInterval;
        TRect Placed;
        // Fitted at the top left of the existing canvas; only the delay is carried over from the
        // recorded frame.
        const int At = Img.AddFrameGetRect(F.B, Placed, TFrameResizeMode::tfrmFitTopLeft);
        Img.Frames[std::size_t(At)].AnimateInterval = Interval;
        Img.Frames[std::size_t(At)].TransparentColor = clNone;
        // The image now holds the picture, so the recorded frame gives up its reference.
        F.B = {};
    }
    Frames.clear();
    // Appended at the end, then moved after frame After in one step.
    std::rotate(Img.Frames.begin() + First, Img.Frames.begin() + OldCount, Img.Frames.end());
    Img.Changed();
    // Called once for each new frame's final index.
    if (OnAdded)
        for (int I = First; I < First + (Img.Count - OldCount); ++I)
            OnAdded(I);
    return First;
}

}  // namespace loomstep

/*
 * Turns a video into animation frames and supplies the estimates that come before the import.
 * ReadVideoInfo derives FrameInterval and Frames. RangeFrameCount, KeptFrameCount and
 * VideoImportBytes turn these into a byte count that FitsVideoImportBudget judges.
 * ImportVideoRange then positions exactly at the start and keeps every Every-th decoded frame,
 * repeating the budget check for each kept frame. Time stamps are in microseconds and intervals in
 * milliseconds.
 */
#include "video_import.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "memory_budget.h"

namespace loomstep {

int FrameIntervalMs(TRational Rate)
{
    if (!Rate.Valid()) return 0;
    // 25/1 gives 40 ms and 30000/1001 gives 33.366, which rounds to 33.
    return RoundHalfEven(1000.0 * double(Rate.Den) / double(Rate.Num));
}

TVideoInfo ReadVideoInfo(TFFDecoder& Decoder)
{
    TVideoInfo Info;
    const int Streams = Decoder.VideoStreamCount();
    const std::int64_t FileDuration = Decoder.FileStreamInfo().Duration;
    const bool DurationKnown = FileDuration != NoTimeStamp && FileDuration > 0;
    // The track bar needs a known, positive file duration and is kept off for the image2 format.
    Info.TrackBarEnabled = DurationKnown && Decoder.FormatName() != "image2" && Streams > 0;
    if (DurationKnown) Info.Duration = FileDuration;
    Info.HasVideo = Streams > 0;
    if (Streams == 0) return Info;

    const TVideoStreamInfo Stream = Decoder.FirstVideoStreamInfo();
    TRational Rate = Stream.FrameRate.Valid() ? Stream.FrameRate : Stream.AvgFrameRate;
    // The stream's duration is preferred; when it is unknown the file's duration is used, which
    // stays 0 when that is unknown too, giving 0 frames.
    const std::int64_t Length = Stream.DurationScaled != NoTimeStamp && Stream.DurationScaled > 0 ? Stream.DurationScaled
                                                                                                   : Info.Duration;
    if (Rate.Valid()) {
        Info.FrameInterval = FrameIntervalMs(Rate);
        // Seconds times frames per second: 10 s at 25/1 gives 250.
        Info.Frames = std::llround(double(Length) / 1e6 * double(Rate.Num) / double(Rate.Den));
        return Info;
    }
    // No rate anywhere: the distance of the first two frames.
    if (Decoder.Decode()) {
        const std::int64_t First = Decoder.PTS();
        if (Decoder.Decode()) {
            const std::int64_t Second = Decoder.PTS();
            if (First != NoTimeStamp && Second != NoTimeStamp && Second > First) {
                Info.FrameInterval = RoundHalfEven(double(Second - First) / 1000.0);
                // 10,000,000 us over a 40,000 us gap gives 250 frames and a 40 ms interval.
                Info.Frames = Length / (Second - First);
            }
            // Two frames were decoded; stepping back returns to the first. When the second decode
            // fails, no step back is made.
            Decoder.DecodePreviousFrame();
        }
    }
    return Info;
}

int DefaultReduction(int FrameInterval)
{
    // 40 ms gives 2 (80 reaches 70), 30 ms gives 3 (90), and 20 ms gives 4 even though 80 is the
    // first multiple to reach 70.
    if (FrameInterval <= 0 || FrameInterval >= 70) return 1;
    if (2 * FrameInterval >= 70) return 2;
    if (3 * FrameInterval >= 70) return 3;
    return 4;
}

int ParseReduction(const std::string& Text)
{
    std::size_t I = 0;
    while (I < Text.size() && Text[I] == ' ') ++I;
    std::size_t J = Text.size();
    while (J > I && Text[J - 1] == ' ') --J;
    // Nine digits at most keep Value below one billion, inside int; a blank or longer text gives
    // 1.
    if (I == J || J - I > 9) return 1;
    int Value = 0;
    for (std::size_t K = I; K < J; ++K) {
        // Any inner space, sign or other character makes the whole text count as 1.
        if (Text[K] < '0' || Text[K] > '9') return 1;
        Value = Value * 10 + (Text[K] - '0');
    }
    return Value > 0 ? Value : 1;
}

bool SeekVideo(TFFDecoder& Decoder, std::int64_t Target)
{
    // Each flag is tried only when the previous seek failed.
    return Decoder.Seek(Target, TSeekFlag::sfNone) || Decoder.Seek(Target, TSeekFlag::sfBackward) ||
           Decoder.Seek(Target, TSeekFlag::sfAny);
}

bool PositionCoarse(TFFDecoder& Decoder, std::int64_t Target)
{
    if (!SeekVideo(Decoder, Target) || !Decoder.Decode()) return false;
    // For a Target of 0 or less, the first decoded frame is taken as it is.
    if (Target <= 0) return true;
    // This still returns true when a frame without a time stamp, or the end of the stream, stops
    // the walk before Target.
    while (Decoder.PTS() != NoTimeStamp && Decoder.PTS() < Target)
        if (!Decoder.Decode()) break;
    return true;
}

bool PositionExact(TFFDecoder& Decoder, std::int64_t Target)
{
    if (!SeekVideo(Decoder, Target) || !Decoder.Decode()) return false;
    // The seek may land after the target (on the next key frame): go back until before it.
    for (;;) {
        const std::int64_t Before = Decoder.PTS();
        if (!Decoder.DecodePreviousKeyFrame()) break;
        const std::int64_t Now = Decoder.PTS();
        // The loop stops when the step back fails, does not move, loses the time stamp, or reaches
        // a frame at or before Target.
        if (Now == Before || Now == NoTimeStamp || Now <= Target) break;
    }
    while (Decoder.PTS() != NoTimeStamp && Decoder.PTS() < Target)
        if (!Decoder.Decode()) break;
    // Unlike PositionCoarse, this succeeds only on a stamped frame at or after Target.
    return Target <= 0 || (Decoder.PTS() != NoTimeStamp && Decoder.PTS() >= Target);
}

std::int64_t RangeFrameCount(std::int64_t Start, std::int64_t End, const TVideoInfo& Info)
{
    if (End < Start) std::swap(Start, End);
    const double Span = double(End - Start);
    double Count = 1;
    // The +1 counts both ends: 0 to 1,000,000 us at 40 ms gives 25 + 1 = 26.
    if (Info.FrameInterval > 0) Count = std::floor(Span / (1000.0 * Info.FrameInterval) + 0.5) + 1;
    else if (Info.Frames > 0 && Info.Duration > 0) Count = std::floor(Span * double(Info.Frames) / double(Info.Duration) + 0.5) + 1;
    return std::max<std::int64_t>(1, std::int64_t(Count));
}

std::int64_t KeptFrameCount(std::int64_t Count, int Every)
{
    if (Count <= 0) return 0;
    // Count 10 and Every 3 keep frames 0, 3, 6 and 9: 9 / 3 + 1 = 4.
    return (Count - 1) / std::max(1, Every) + 1;
}

std::uint64_t VideoImportBytes(std::int64_t KeptFrames, int Width, int Height)
{
    return PictureBytes(std::uint64_t(std::max(0, Width)), std::uint64_t(std::max(0, Height)),
                        std::uint64_t(std::max<std::int64_t>(0, KeptFrames)));
}

bool FitsVideoImportBudget(std::uint64_t Bytes)
{
    std::uint64_t Budget = MemoryBudgetBytes();
    // When the physical memory reads as 0, only MemoryBudgetBytes limits the import.
    if (const std::uint64_t Half = PhysicalMemoryBytes() / 2; Half > 0) Budget = std::min(Budget, Half);
    return Bytes <= Budget;
}

TVideoImportResult ImportVideoRange(TFFDecoder& Decoder, const TVideoImportOptions& Options, TEditableImage& Img)
{
    std::int64_t Start = Options.StartPTS, End = Options.EndPTS;
    if (End < Start) std::swap(Start, End);
    const int Every = std::max(1, Options.Every);
    // Each failure clears Img, including frames added earlier in the loop.
    auto Fail = [&Img](TVideoImportResult Result) {
        Img.Clear();
        return Result;
    };
    if (!PositionExact(Decoder, Start)) return Fail(TVideoImportResult::irNoFrame);
    const int W = Options.Width > 0 ? Options.Width : Decoder.Width();
    const int H = Options.Height > 0 ? Options.Height : Decoder.Height();
    const bool Resize = W != Decoder.Width() || H != Decoder.Height();
    const TDrawOptions Stretch = TDrawOptions::Opaque(Options.Smooth ? TResampler::Draft : TResampler::Nearest);

    std::int64_t Kept = 0;
    std::int64_t LastKeptPTS = NoTimeStamp;
    TBitmap32 Frame;
    // K counts decoded frames from the start position; frame K is kept when K is a multiple of
    // Every.
    for (std::int64_t K = 0;; ++K) {
        const std::int64_t T = Decoder.PTS();
        if (K % Every == 0) {
            // The estimate before the loop can be wrong for variable-rate files: check each frame.
            if (!FitsVideoImportBudget(VideoImportBytes(Kept + 1, W, H))) return Fail(TVideoImportResult::irTooLarge);
            Decoder.CopyToBitmap(Frame);
            if (Resize) {
                TBitmap32 Sized(W, H, clWhite32);
                Frame.DrawTo(Sized, Sized.BoundsRect(), Stretch);
                Frame = std::move(Sized);
            }
            try {
                int Index;
                // An empty image takes the frame's size as its canvas, so the frame can be moved
                // in; other sizes go through AddFrame, fitted top-left.
                if (Img.Empty || (Frame.Width() == Img.ScreenWidth && Frame.Height() == Img.ScreenHeight)) {
                    // A picture of the canvas size lands unchanged: hand it over instead of copying.
                    TEditableFrame Moved;
                    Moved.B = Img.Store()->Add(std::move(Frame));
                    // A placeholder; the delay is set below on both branches.
                    Moved.AnimateInterval = 1000;
                    Img.Frames.push_back(std::move(Moved));
                    Img.Changed();
                    Index = Img.Count - 1;
                    // Frame was moved from; this gives it a known empty state before the next
                    // copy.
                    Frame = TBitmap32();
                } else {
                    Index = Img.AddFrame(&Frame, TFrameResizeMode::tfrmFitTopLeft);
                }
                auto& Added = Img.Frames[std::size_t(Index)];
                if (Options.FrameInterval > 0) {
                    // Every 3 at 40 ms gives each kept frame 120 ms.
                    Added.AnimateInterval = Every * Options.FrameInterval;
                } else {
                    // Unknown rate: each frame lasts until the next kept one.
                    Added.AnimateInterval = 100;
                    // The previous kept frame gets the gap in milliseconds, rounded: 83,400 us
                    // becomes 83. The last kept frame keeps 100.
                    if (Index > 0 && LastKeptPTS != NoTimeStamp && T != NoTimeStamp && T > LastKeptPTS)
                        Img.Frames[std::size_t(Index) - 1].AnimateInterval = std::int32_t((T - LastKeptPTS + 500) / 1000);
                }
                ++Kept;
                // A frame skipped by the exception does not move LastKeptPTS, so the next gap
                // spans it.
                LastKeptPTS = T;
            } catch (const EDocumentError&) {
                // A frame that cannot be added is skipped.
            }
        }
        if (Options.OnProgress) {
            int Percent = 100;
            // A T before Start clamps to 0; an unknown T or an empty range reports 100.
            if (End > Start && T != NoTimeStamp) Percent = int(std::clamp<std::int64_t>((T - Start) * 100 / (End - Start), 0, 100));
            if (!Options.OnProgress(Percent)) return Fail(TVideoImportResult::irCancelled);
        }
        // The frame at or past End is kept before the loop stops, so End is included.
        if (T != NoTimeStamp && T >= End) break;
        if (!Decoder.Decode()) break;
    }
    // Reached when every kept frame threw, since positioning already gave a frame.
    if (Img.Empty) return Fail(TVideoImportResult::irNoFrame);
    return TVideoImportResult::irDone;
}

}  // namespace loomstep

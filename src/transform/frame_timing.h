#pragma once
// The frame timing tools: Remove Duplicate Frames, Change Speed, Reduce Frame Rate, Ping-Pong and
// the frame order that Reverse shares with Ping-Pong. Model code shared by the editor's dialogs and
// loomstep-cli edit; no widgets. Each function that changes the document records, when given an
// undo history, the steps that put it back into the action under way (the caller starts it).
// Timing changes record delays only; removed frames go to the history without being copied.

#include <cstdint>
#include <vector>

#include "editable_image.h"

namespace loomstep {

class TGifUndo;

// The ranges the dialogs and loomstep-cli accept.
inline constexpr double MaxDuplicateTolerance = 100;  // percent of pixels
inline constexpr int MinSpeedPercent = 10, MaxSpeedPercent = 1000;
inline constexpr int MinKeepEvery = 2, MaxKeepEvery = 10;
inline constexpr double MinTargetFps = 0.1, MaxTargetFps = 100;
// Browsers play delays under this as 100 ms; speeding up never goes below it unless allowed.
inline constexpr int MinBrowserDelay = 20;  // milliseconds
// Delays are kept in whole hundredths of a second, as a GIF stores them, and a GIF frame shows
// for at most 655.35 s: a frame is never folded into one that would pass that.
inline constexpr int DelayStep = 10;        // milliseconds
inline constexpr int MaxGifDelay = 655350;  // milliseconds

// A pixel counts as changed between two pictures when one of its channels differs by more than
// this; pixels transparent in both pictures are the same whatever their colour.
inline constexpr int ChangedPixelDistance = 8;

// Whether B differs from A by at most TolerancePercent of its pixels (0 = identical pictures:
// every visible pixel equal). Pictures of different sizes are never similar.
bool SimilarPictures(const TBitmap32& A, const TBitmap32& B, double TolerancePercent);

// The frames Remove Duplicate Frames takes out, ascending: each frame like the frame kept before
// it (compared with that frame only, so a slow fade is never folded away piece by piece). Frame 0
// always stays. Pictures are read two at a time. Progress goes to the document's OnProgress.
// Like every plan below, a frame whose delay would take the frame it folds into past MaxGifDelay
// stays instead.
std::vector<int> FindDuplicateFrames(const TEditableImage& Img, double TolerancePercent);

// The frames Reduce Frame Rate drops: all but frames 0, N, 2N, ...
std::vector<int> FramesDroppedKeepingEvery(const TEditableImage& Img, int N);
// The frames Reduce Frame Rate drops for a rate of Fps frames a second (two decimals): a frame
// stays when it is on screen at a tick of 1000 / Fps ms counted from the start, as a player
// sampling the animation at that rate would show it; frame 0 always stays.
std::vector<int> FramesDroppedForRate(const TEditableImage& Img, double Fps);

// Removes the frames of Dropped (ascending indices, never frame 0); with KeepTime each one's delay
// is added to the nearest frame before it that stays, so the animation's length is kept. The
// current frame becomes the one its frame was folded into.
void FoldFrames(TEditableImage& Img, const std::vector<int>& Dropped, bool KeepTime, TGifUndo* Undo = nullptr);

// The delays of the frames of Frames (ascending) scaled by 100 / Percent (200 % plays twice as
// fast) and rounded to 10 ms, the rounding error carried to the next frame so that their total is
// the scaled total rounded to 10 ms. A delay of 0 stays 0; no other delay becomes shorter than
// 20 ms (10 ms with AllowShort), the next frames making up what they can.
std::vector<std::int32_t> ScaledDelays(const std::vector<std::int32_t>& Delays, int Percent, bool AllowShort);
void ChangeSpeed(TEditableImage& Img, const std::vector<int>& Frames, int Percent, bool AllowShort,
                 TGifUndo* Undo = nullptr);

// Frame orders for ArrangeFrames: the frames forward and then back without repeating the last and
// the first (a, b, c, d -> a, b, c, d, c, b); the frames of Frames (ascending) in reverse order
// with the others where they are.
std::vector<int> PingPongOrder(int Count);
std::vector<int> ReversedOrder(int Count, const std::vector<int>& Frames);
// TEditableImage::ArrangeFrames with its undo step; Order names every frame at least once.
void ArrangeFrames(TEditableImage& Img, const std::vector<int>& Order, TGifUndo* Undo = nullptr);

// Delay totals for the status bar: the sum of the delays of Frames, and how many frames of the
// document have a delay under 20 ms.
std::int64_t FramesDuration(const TEditableImage& Img, const std::vector<int>& Frames);
int CountShortDelays(const TEditableImage& Img);

}  // namespace loomstep

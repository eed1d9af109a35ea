#pragma once

// Captured screen frames kept small while a recording runs: each frame is the rectangle that
// changed against the frame before it, LZ4-compressed, with the time it was taken. A frame
// identical to the one before is folded into it at once, so an idle screen adds nothing. The
// frames become full pictures only when the recording is handed to a document.

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "bitmap32.h"

namespace loomstep {

// One kept frame: the first one's rectangle is the whole picture.
struct TCompactFrame {
    TRect Changed;                      // the part that differs from the frame before
    std::vector<std::uint8_t> Packed;   // LZ4 block of Changed's pixels, rows top-down, 32-bit
    std::int64_t Time = 0;              // microseconds from the start of the recording
};

class TCompactFrames {
public:
    TCompactFrames(int Width, int Height);
    TCompactFrames(const TCompactFrames&) = delete;
    TCompactFrames& operator=(const TCompactFrames&) = delete;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }

    // Adds the picture Pixels (Width x Height, rows Stride pixels apart) taken at Time; the alpha
    // byte is ignored. False when it equals the last kept frame and was folded into it.
    bool Add(const std::uint32_t* Pixels, std::ptrdiff_t Stride, std::int64_t Time);
    // Where the recording ended (microseconds): the last frame lasts until then.
    void Finish(std::int64_t EndTime);
    std::int64_t EndTime() const { return FEndTime; }

    // Safe to read while another thread adds.
    int Count() const { return FCount.load(std::memory_order_relaxed); }
    std::uint64_t Bytes() const { return FBytes.load(std::memory_order_relaxed); }
    const std::vector<TCompactFrame>& Frames() const { return FFrames; }

    // Each frame's delay in milliseconds: the time to the next frame (the last one: to the end),
    // rounded to the 10 ms a GIF can say with the remainder carried, so that the delays add up to
    // the recorded length; never below 10 ms.
    std::vector<int> Delays() const;

    // Rebuilds the frames in order; Visit gets the index and the whole opaque picture (valid
    // during the call). Only frames for which Wanted is true (all when it is empty) are handed out.
    void Expand(const std::function<void(int Index, const TBitmap32& Picture)>& Visit,
                const std::function<bool(int Index)>& Wanted = {}) const;

private:
    int FWidth, FHeight;
    std::vector<TCompactFrame> FFrames;
    std::vector<std::uint32_t> FLast;     // the last kept frame, for the comparison
    std::vector<std::uint32_t> FScratch;  // the changed rectangle's rows, packed
    std::vector<std::uint8_t> FPackBuffer;
    std::int64_t FEndTime = 0;
    std::atomic<int> FCount{0};
    std::atomic<std::uint64_t> FBytes{0};
};

// The delays (ms) of kept frames when only every Every-th frame of Delays is kept: each kept frame
// also lasts for the frames dropped after it.
std::vector<int> KeepEveryDelays(const std::vector<int>& Delays, int Every);

}  // namespace loomstep

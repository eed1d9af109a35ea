#pragma once

// Recording the screen: the model behind the Record Screen window and `loomstep-cli record`.
// A capture thread takes a picture from the source at each tick of the frame rate; an encoder
// thread keeps it compactly (TCompactFrames). On Stop the frames become document frames after a
// check of the memory budget.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "compact_frames.h"
#include "editable_image.h"
#include "screen_source.h"

namespace loomstep {

namespace record_msg {
inline constexpr const char* OutOfMemory = "Memory is running out: the recording stopped. The frames taken so far are kept.";
inline constexpr const char* WindowClosed = "The recorded window was closed: the recording stopped. The frames taken so far are kept.";
inline constexpr const char* TooLarge =
    "The recording (%frames frames of %size) needs %need of memory, but only %free are available.";
inline constexpr const char* TooLargeCli =
    "The recording is too large to fit in memory. Record a smaller area, fewer frames per second or a shorter time";
inline constexpr const char* NoFrames = "Nothing was recorded";
}  // namespace record_msg

inline constexpr int MinRecordFps = 1, MaxRecordFps = 60, DefaultRecordFps = 15;
inline constexpr int MaxCountdown = 10, DefaultCountdown = 3;  // seconds
inline constexpr int DefaultMaxLength = 60;                    // seconds

struct TRecordOptions {
    int Fps = DefaultRecordFps;       // 1 to 60
    std::int64_t DelayStart = 0;      // microseconds before the first frame
    std::int64_t MaxLength = 0;       // microseconds of recording; 0 until stopped
};

enum class TRecordEnd : std::uint8_t {
    reRunning,
    reStopped,       // Stop()
    reMaxLength,     // the maximum length was reached
    reWindowClosed,  // the recorded window went away
    reOutOfMemory,   // memory ran out; the frames taken are kept
    reFailed,        // the source failed; see the message
};

struct TRecordStatus {
    bool Counting = false;       // the countdown runs
    int CountdownLeft = 0;       // whole seconds, rounded up
    bool Paused = false;
    bool Finished = false;
    int Frames = 0;              // kept frames (identical ones folded)
    std::int64_t Elapsed = 0;    // microseconds recorded, pauses left out
    std::uint64_t Bytes = 0;     // memory the frames take
    TRecordEnd End = TRecordEnd::reRunning;
    std::string Message;         // why it ended, when not by Stop or the length
};

// How well the ticks were kept, for the benchmark.
struct TRecordTiming {
    int Ticks = 0;                // pictures taken
    int OnTime = 0;               // taken within half an interval of their tick
    int Missed = 0;               // ticks skipped because the machine was behind
    std::int64_t LargestGap = 0;  // microseconds between two pictures taken
};

class TScreenRecorder {
public:
    TScreenRecorder(std::unique_ptr<TScreenSource> Source, const TRecordOptions& Options);
    ~TScreenRecorder();
    TScreenRecorder(const TScreenRecorder&) = delete;
    TScreenRecorder& operator=(const TScreenRecorder&) = delete;

    // Starts the countdown, then the recording; once.
    void Start();
    void SetPaused(bool Paused);
    // Ends the recording (or the countdown); returns once both threads are done.
    void Stop();
    // Waits up to Ms milliseconds for the recording to end by itself; true when it has.
    bool WaitFinished(int Ms);

    TRecordStatus Status() const;
    TRecordTiming Timing() const;
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }

    // The frames, once finished; null before, or after they were taken.
    [[nodiscard]] std::unique_ptr<TCompactFrames> TakeFrames();

private:
    void CaptureLoop();
    void EncodeLoop();
    void Finish(TRecordEnd End, const std::string& Message);

    std::unique_ptr<TScreenSource> FSource;
    TRecordOptions FOptions;
    int FWidth, FHeight;
    std::unique_ptr<TCompactFrames> FFrames;

    mutable std::mutex FLock;
    std::condition_variable FWake;      // capture thread: stop, pause, resume
    std::condition_variable FQueueWake; // encoder thread: a picture or the end
    std::vector<std::vector<std::uint32_t>> FSlots;
    std::vector<int> FFree;
    std::vector<std::pair<int, std::int64_t>> FQueue;  // slot, time
    bool FStopping = false;
    bool FCaptureDone = false;
    bool FPaused = false;
    bool FStarted = false;
    bool FFinished = false;
    bool FCounting = false;
    std::int64_t FCountdownEnd = 0;  // steady clock, microseconds
    std::int64_t FElapsed = 0;
    TRecordEnd FEnd = TRecordEnd::reRunning;
    std::string FMessage;
    TRecordTiming FTiming;
    std::condition_variable FDone;
    std::thread FCapture, FEncoder;
};

// Memory the recording needs as document frames (bytes), Scale 1 or 2 (half the width and
// height), every Every-th frame kept.
std::uint64_t RecordingBytes(const TCompactFrames& Frames, int Scale, int Every);

// The smallest Every (1 to the frame count) whose frames fit Budget bytes at Scale; 0 when not
// even one frame fits.
int EveryToFit(const TCompactFrames& Frames, int Scale, std::uint64_t Budget);

// The frames as document frames, each its delay, Scale 1 or 2 (the draft resampler halves each
// side), every Every-th kept with the delays of those dropped after it. The caller checks the
// memory first. Frames stay as they are: a failure can be retried with other choices.
std::vector<TEditableFrame> ExpandRecording(const TCompactFrames& Frames, int Scale, int Every);

// The frames placed after frame After of Img (at the start when After is -1), or as Img's first
// frames when it is empty (its canvas then is the frames' size). OnAdded hears each new index,
// in increasing order, for the undo history. Returns the index of the first new frame.
int InsertRecordedFrames(TEditableImage& Img, std::vector<TEditableFrame>&& Frames, int After,
                         const std::function<void(int Index)>& OnAdded = {});

}  // namespace loomstep

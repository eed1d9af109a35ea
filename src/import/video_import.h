#pragma once

// Collecting a range of a video file as animation frames: the model behind the video import
// dialog and `loomstep-cli video`.

#include <cstdint>
#include <functional>
#include <string>

#include "editable_image.h"
#include "ff_decoder.h"

namespace loomstep {

namespace video_msg {
inline constexpr const char* SizeQuestion =
    "The video selection exceeds recommended GIF animation size.\r\nDo you want to continue anyway?";
inline constexpr const char* TooLarge =
    "The selected animation is too large.\r\nPlease select smaller sample and/or reduce animation frame rate.";
inline constexpr const char* CouldNotConvert = "Could not convert AVI file %s to GIF image.";
inline constexpr const char* ErrorCaption = "Error while converting";
inline constexpr const char* NoVideo = "The file has no video stream that can be decoded";
inline constexpr const char* NoFrame = "The range holds no frame";
}  // namespace video_msg

// Above this many pixels (kept frames times width times height) the import asks first.
inline constexpr std::uint64_t RecommendedVideoPixels = 60'859'200;

// What the import needs to know about an opened file.
struct TVideoInfo {
    bool HasVideo = false;        // a video stream whose frames can be decoded
    bool TrackBarEnabled = false;  // the duration is known and the file is no picture sequence
    std::int64_t Duration = 0;     // microseconds, 0 when unknown
    std::int64_t Frames = 0;       // frames of the video, 0 when unknown
    int FrameInterval = 0;         // milliseconds between source frames, 0 when unknown
};

// Reads the stream information. A frame rate whose numerator or denominator is not positive is
// unknown: the average rate is taken instead, else the distance of the first two time stamps
// (which decodes them; the decoder is left on the first frame).
TVideoInfo ReadVideoInfo(TFFDecoder& Decoder);

// round(1000 / (Num / Den)), 0 for a rate that is not positive.
int FrameIntervalMs(TRational Rate);

// "Reduce frame rate" and its factor for a source interval: 1 (unchecked) for 70 ms or more or
// an unknown interval, else the smallest of 2, 3, 4 whose multiple reaches 70 ms, and 4 at most.
int DefaultReduction(int FrameInterval);
// The factor typed by the user: anything but a positive whole number counts as 1.
int ParseReduction(const std::string& Text);

// Positioning: the seek tries no flag, then backward, then any.
bool SeekVideo(TFFDecoder& Decoder, std::int64_t Target);
// After the seek, the first frame at or after Target (only one frame for a Target <= 0).
bool PositionCoarse(TFFDecoder& Decoder, std::int64_t Target);
// The first frame whose time is at or after Target, stepping back over key frames as needed.
bool PositionExact(TFFDecoder& Decoder, std::int64_t Target);

// Source frames from Start to End (both included) of a video with the given interval, or by the
// video's frame count over its duration when the interval is unknown; at least 1.
std::int64_t RangeFrameCount(std::int64_t Start, std::int64_t End, const TVideoInfo& Info);
// Frames kept from Count source frames when every Every-th is kept (the first always).
std::int64_t KeptFrameCount(std::int64_t Count, int Every);
// Bytes the kept frames need, and whether that fits the import's budget: half of the physical
// memory, and never more than what the system can still give.
std::uint64_t VideoImportBytes(std::int64_t KeptFrames, int Width, int Height);
bool FitsVideoImportBudget(std::uint64_t Bytes);

struct TVideoImportOptions {
    std::int64_t StartPTS = 0;  // microseconds
    std::int64_t EndPTS = 0;    // microseconds; swapped with StartPTS when earlier
    int Every = 1;              // keep frames 0, Every, 2 Every, ... of the range
    int Width = 0;              // size of the kept frames; 0 keeps the video's own
    int Height = 0;
    bool Smooth = true;         // the draft resampler, else the nearest pixel
    int FrameInterval = 0;      // source interval in ms; 0 takes delays from the time stamps
    // Reports 0-100 as the range is read; returns false to stop (nothing is collected then).
    std::function<bool(int Percent)> OnProgress;
};

enum class TVideoImportResult : std::uint8_t {
    irDone,
    irNoFrame,    // positioning at the start failed
    irCancelled,  // OnProgress asked to stop
    irTooLarge,   // the kept frames would pass the memory budget
};

// Appends the kept frames of the range to Img (placed top-left, fitted). On anything but
// irDone, Img is left empty. Dropped frames are never converted.
TVideoImportResult ImportVideoRange(TFFDecoder& Decoder, const TVideoImportOptions& Options, TEditableImage& Img);

}  // namespace loomstep

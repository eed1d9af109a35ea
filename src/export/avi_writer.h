#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bitmap32.h"

namespace loomstep {

class TEditableImage;

namespace avi_msg {
inline constexpr const char* NoBitmaps = "No bitmaps on the Bitmaps list";
inline constexpr const char* NotABitmap = "Bitmaps[%d] is not a TBitmap";  // %d: the first missing entry
inline constexpr const char* TooLarge =
    "The AVI file would be larger than 4 GB, the most an AVI file can hold.\r\n"
    "Please shorten the animation or reduce its size.";
inline constexpr const char* CouldNotConvert = "Could not convert GIF image to AVI file %s.";
inline constexpr const char* ErrorCaption = "Error while converting";
}  // namespace avi_msg

// An AVI export that cannot be done; the text is the system's message.
class EAviError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes pictures as an uncompressed AVI 1.0 video: one video stream of 24-bit bottom-up frames,
// every frame a key frame, with an index. The file is written beside FileName under a temporary
// name and renamed over it at the end, so a failed write leaves FileName as it was.
class TAviWriter {
public:
    TAviWriter();

    // One video frame each, in order; not owned. Consecutive entries may be the same picture.
    std::vector<const TBitmap32*> Bitmaps;
    int Width = 0;   // pixels; a tenth of the screen at first
    int Height = 0;  // pixels
    int FrameTime = 1000;  // milliseconds per video frame
    // Scale every picture to Width x Height; otherwise draw it unscaled at the top-left corner
    // over its own top-left pixel's colour.
    bool Stretch = true;
    std::filesystem::path FileName;

    void Write() const;
};

// Bytes of the AVI file that holds Frames video frames of W x H pixels.
std::uint64_t AviFileSize(int W, int H, std::uint64_t Frames);

// How an animation becomes video frames: one frame time for all, and how many video frames
// each animation frame lasts.
struct TAviPlan {
    int FrameTime = 0;  // milliseconds
    std::vector<int> Repeats;
    std::uint64_t VideoFrames = 0;
};

// The frame time is the median delay (the upper middle one for an even count; the smallest GIF
// delay, 10 ms, when that is 0). A frame of D ms lasts D div FrameTime video frames when D is
// at least twice the frame time, else one.
TAviPlan PlanAvi(const std::vector<std::int32_t>& Delays);

// Writes Img's frames, each over the background colour, as an AVI video. Frames are composed
// and written one at a time. Fails with avi_msg::TooLarge before writing anything when the file
// would not fit the format's 32-bit sizes. OnProgress gets 0 to 100.
void ExportAvi(const TEditableImage& Img, const std::filesystem::path& FileName,
               const std::function<void(int)>& OnProgress = {});

}  // namespace loomstep

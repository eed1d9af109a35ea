#pragma once

// Writing the document as an animated WebP, APNG or AVIF picture, or as an MP4 (H.264) or WebM
// (VP9) video, straight from its 32-bit frames. Model code shared by the editor and loomstep-cli.
// The encoders are the system's: libwebp, libavif and FFmpeg's libavcodec/libavformat (opened on
// first use).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "animation_file.h"
#include "bitmap32.h"
#include "editable_image.h"

namespace loomstep {

namespace format_msg {
inline constexpr const char* NoMediaLibraries = "This format needs the FFmpeg libraries, which could not be loaded";
inline constexpr const char* NoEncoder = "The encoder %s is not available";  // %s: the encoder's name
inline constexpr const char* EncoderFailed = "The encoder failed: ";            // + the library's reason
inline constexpr const char* Cancelled = "Saving was cancelled";
}  // namespace format_msg

enum class TSaveFormat : std::uint8_t { sfGif, sfWebP, sfApng, sfAvif, sfMp4, sfWebM };

// How a video spaces its frames: each frame at its own time (delays exact to the millisecond),
// or resampled to a constant frame rate.
enum class TVideoTiming : std::uint8_t { vtExact, vtConstant };

struct TFormatOptions {
    int Quality = 75;         // 1 (smallest) .. 100 (best)
    bool Lossless = false;    // where the format has it
    TVideoTiming Timing = TVideoTiming::vtExact;
    int Fps = 25;             // frames per second of vtConstant, 1 .. 60
};

// The format of a file name's extension (.gif, .webp, .png, .apng, .avif, .mp4, .webm).
std::optional<TSaveFormat> SaveFormatFromExtension(const std::filesystem::path& FileName);
// The format of a name as loomstep-cli's --format takes it (gif, webp, apng, avif, mp4, webm).
std::optional<TSaveFormat> SaveFormatFromName(const std::string& Name);
const char* SaveFormatTitle(TSaveFormat Format);      // "Animated WebP"
const char* SaveFormatExtension(TSaveFormat Format);  // "webp"
bool HasLossless(TSaveFormat Format);   // WebP, AVIF (APNG is always lossless)
bool HasQuality(TSaveFormat Format);    // every format but APNG and GIF
bool IsVideoFormat(TSaveFormat Format);  // MP4, WebM
bool KeepsAlpha(TSaveFormat Format);    // all but MP4
TFormatOptions DefaultFormatOptions(TSaveFormat Format);
// The encoders' own measure of the quality: WebP quality (0-100), AVIF quantizer (0-63),
// H.264 CRF (0-51), VP9 CRF (0-63); the benchmark compares with the reference tools by it.
int EncoderQualityValue(TSaveFormat Format, int Quality);

// The frames to encode: pictures of one size, each shown for its delay.
struct TEncodeFrames {
    int Width = 0, Height = 0;
    std::vector<const TBitmap32*> Pictures;
    std::vector<TPictureRef> Pinned;   // keeps a document's pictures expanded while Pictures point at them
    std::vector<std::int32_t> Delays;  // milliseconds
    std::int32_t Plays = 0;            // 0 = forever
    TColor32 Background = clWhite32;   // what MP4 shows under transparent pixels
};
TEncodeFrames FramesOf(const TEditableImage& Img);

// Called with the percentage done between frames; an exception thrown from it cancels.
using TEncodeProgress = std::function<void(int Percent)>;

// The file's bytes. Raises EDocumentError with a message above (or the encoder's own).
std::vector<std::uint8_t> EncodeAnimation(const TEncodeFrames& Frames, TSaveFormat Format, const TFormatOptions& Options,
                                          const TEncodeProgress& Progress = {});
// Encodes the document and writes it to FileName through a temporary file beside it: a failed or
// cancelled save leaves an existing file as it was. Returns the bytes written.
std::size_t SaveAnimation(const TEditableImage& Img, const std::filesystem::path& FileName, TSaveFormat Format,
                          const TFormatOptions& Options, const TEncodeProgress& Progress = {});

// A video file's frames read back (RGB with alpha where the stream has it), each with the time
// until the next; for previews and checks of what was written.
TAnimationData DecodeVideo(std::span<const std::uint8_t> Bytes, std::size_t MemoryLimit);
// Any written file read back as frames: the picture formats by their readers, the videos decoded.
TAnimationData DecodeWritten(std::span<const std::uint8_t> Bytes, TSaveFormat Format, std::size_t MemoryLimit);

// The size of a file in a format foretold from a sample of the frames: a few runs of
// consecutive frames spread over the animation are encoded, and their size scaled to all frames.
// The sample is the whole animation when it is short, and then the size is exact.
struct TSizePrediction {
    std::int64_t Bytes = 0;
    bool Exact = false;
    std::vector<std::uint8_t> File;  // with Exact: the whole file, ready to be written
    TAnimationData Preview;          // the sample's frames as the file shows them
};
// SampleFrames: the most frames encoded for the prediction.
TSizePrediction PredictFileSize(const TEncodeFrames& Frames, TSaveFormat Format, const TFormatOptions& Options,
                                int SampleFrames = 24, const TEncodeProgress& Progress = {});

}  // namespace loomstep

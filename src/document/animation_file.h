#pragma once

// Animated pictures other than GIF: animated WebP, APNG and AVIF image sequences. Each is read
// into full frames, composed as its format defines (blending, disposal), with delays and the
// number of plays. The readers trust nothing in the file: every length and count is checked
// against the bytes present and the memory allowed before anything is allocated for it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "bitmap32.h"

namespace loomstep {

namespace anim_msg {
inline constexpr const char* NoFrames = "The file holds no frames";
inline constexpr const char* WebPDamaged = "The WebP file is damaged or not a WebP picture";
inline constexpr const char* ApngDamaged = "The PNG animation is damaged";
inline constexpr const char* ApngFrameOutside = "A frame of the PNG animation lies outside its canvas";
inline constexpr const char* AvifUnreadable = "The AVIF file cannot be read: ";  // + libavif's reason
}  // namespace anim_msg

enum class TAnimationFormat : std::uint8_t { afUnknown, afGif, afWebP, afPng, afAvif };

// The format the first bytes of a file show (PNG whether animated or not).
TAnimationFormat SniffAnimationFormat(std::span<const std::uint8_t> Head);
// Whether Bytes (a whole file, or at least its head up to the picture data) hold an animation
// rather than a still picture: an animated WebP, a PNG with an animation control chunk, an AVIF
// image sequence. GIF counts as an animation.
bool HoldsAnimation(std::span<const std::uint8_t> Bytes);
// Whether the file opens as an animation document: a .gif file, or a file whose head holds an
// animation. False for a file that cannot be read.
bool IsAnimationFile(const std::filesystem::path& FileName);

struct TAnimationFrame {
    TBitmap32 Picture;        // the whole canvas, not premultiplied
    std::int32_t Delay = 0;   // milliseconds
};

struct TAnimationData {
    std::vector<TAnimationFrame> Frames;
    std::int32_t Plays = 0;           // 0 = forever
    bool HasBackground = false;       // the file names a background colour
    TColor32 Background = 0;
};

// A document's looping as the number of plays the animated formats store (0 = forever), and back.
std::int32_t PlaysOf(bool Looping, std::int32_t RepeatCount);
void LoopingOf(std::int32_t Plays, bool& Looping, std::int32_t& RepeatCount);

// Called after each frame with the percentage done; an exception thrown from it stops the reading.
using TFrameProgress = std::function<void(int Percent)>;

// Each reader raises EDocumentError with one of the messages above, or doc_msg::TooLarge when
// the frames would need more than MemoryLimit bytes.
TAnimationData ReadWebPAnimation(std::span<const std::uint8_t> Bytes, std::size_t MemoryLimit,
                                 const TFrameProgress& Progress = {});
TAnimationData ReadApng(std::span<const std::uint8_t> Bytes, std::size_t MemoryLimit, const TFrameProgress& Progress = {});
TAnimationData ReadAvifAnimation(std::span<const std::uint8_t> Bytes, std::size_t MemoryLimit,
                                 const TFrameProgress& Progress = {});
// The reader of the sniffed format; EDocumentError for another format.
TAnimationData ReadAnimation(std::span<const std::uint8_t> Bytes, std::size_t MemoryLimit,
                             const TFrameProgress& Progress = {});

}  // namespace loomstep

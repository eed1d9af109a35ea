#pragma once

#include <stdexcept>
#include <string>

namespace loomstep {

// Raised by the codec for every fatal problem; the text is one of the messages below.
class EGIFError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace gif_msg {
// Fatal (EGIFError) unless listed as a warning below.
inline constexpr const char* InvalidSignature = "Invalid GIF signature";
inline constexpr const char* PrematureEnd = "Premature end of data";  // also a warning
inline constexpr const char* UnknownExtension = "Unknown extension type";  // a warning: the block is skipped
inline constexpr const char* InvalidIntroducer = "Invalid extension introducer";  // also a warning
inline constexpr const char* ExtensionMismatch =
    "Internal error: Extension Instance does not match Extension Label";
inline constexpr const char* AppExtBlockSize = "Unsupported Application Extension block size";
inline constexpr const char* InvalidData = "Invalid GIF data";
inline constexpr const char* UnsupportedVersion = "Unsupported GIF version";
inline constexpr const char* ColorTableOverflow = "Color table overflow";
inline constexpr const char* ColorTableEmpty = "Color table is empty";
inline constexpr const char* InvalidColorIndex = "Invalid color index";  // also a warning
inline constexpr const char* ImageEmpty = "Image is empty";
inline constexpr const char* InvalidPixelCoordinates = "Invalid pixel coordinates";
inline constexpr const char* ImageTooLarge = "Image is too large to fit in memory";
inline constexpr const char* CircularTableEntry = "Circular decoder table entry";
inline constexpr const char* ColorNotInTable = "Color not in color table";

// Warnings only.
inline constexpr const char* UnknownBlockType = "Unknown GIF block type";
inline constexpr const char* ImageExceedsScreen = "Image exceeds Logical Screen size";
inline constexpr const char* WidthTooSmall = "Image width too small for contained frames";
inline constexpr const char* HeightTooSmall = "Image height too small for contained frames";
inline constexpr const char* InvalidTrailer = "Invalid Image trailer";
inline constexpr const char* BitBufferUnderrun = "Decoder bit buffer under-run";

// Progress texts.
inline constexpr const char* Loading = "Loading...";
inline constexpr const char* Saving = "Saving...";
inline constexpr const char* Converting = "Converting...";
}  // namespace gif_msg

}  // namespace loomstep

#pragma once

// The animation as a Flash movie: what the movie holds, how frame delays map onto its 20 frames
// per second, and the HTML code that embeds it in a web page.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "color32.h"
#include "swf_writer.h"

namespace loomstep {

class TEditableImage;

namespace flash_msg {
// %d: the frames the movie would need.
inline constexpr const char* TooManyFrames =
    "The Flash movie would need %d frames; a Flash movie holds at most 65535.\r\n"
    "Please shorten the frame delays or remove frames.";
}  // namespace flash_msg

// Raised before anything is written when the animation cannot become a movie.
class EFlashError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int FlashFrameRate = 20;
// The link field's starting text; exactly this text means no link.
inline constexpr const char* FlashNoLink = "http://";

struct TFlashOptions {
    std::string Website = FlashNoLink;  // the address as typed, UTF-8
    std::optional<TSwfSound> Sound;
    bool PlayOnce = false;  // else the sound loops
};

// SWF frames that show a frame of Delay milliseconds: Delay / 1000 as a 32-bit float, times 20,
// rounded half to even; at least 1.
int FlashFrameCount(std::int32_t Delay);
// A document pixel as the movie's bitmap shows it: clear where alpha is 0, opaque elsewhere in
// its colour, with pure black as (0, 0, 1) so that it stays visible.
TColor32 FlashPixel(TColor32 C);
// SWF frames of the whole movie, the go-to frame at the end included.
std::int64_t FlashMovieFrames(const TEditableImage& Img, bool SoundOnlyFirstFrame);
// Whether the link field asks for a link button.
bool FlashHasLink(const std::string& Website);

// The movie's file. Raises EFlashError (too many frames, checked before any bitmap is made).
[[nodiscard]] std::vector<std::uint8_t> BuildFlashMovie(const TEditableImage& Img, const TFlashOptions& Options);

// The ten lines of HTML code before a file and a size are put in.
const std::string& FlashHtmlTemplate();
// Template with every "file.swf" (any letter case) replaced by FileName, percent-encoded and
// HTML-escaped, and every width="000" and height="000" by the canvas size.
std::string FlashHtmlCode(const std::string& Template, const std::string& FileName, int Width, int Height);

}  // namespace loomstep

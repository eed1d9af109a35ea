#pragma once
// Animated text: a text written over one picture, appearing by one effect, staying for a while
// and leaving by another. Model only: the caller hands in the start picture and a painter that
// draws the text, and gets the frames back.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "editable_image.h"
#include "random_source.h"

namespace loomstep {

// The nine ways of drawing text frames (zoom and merge split by their variant).
enum class TTextGenerator : int {
    AtOnce,
    Slide,
    Fade,
    Bounce,
    Flash,
    Type,
    Drop,
    ZoomSmall,
    ZoomBig,
    ZoomRotateSmall,
    ZoomRotateBig,
    MergeVertical,
    MergeHorizontal,
};

inline constexpr int TextEffectCount = 13;
// "How to Appear?" and "How to Hide?" in list order.
extern const std::array<const char*, TextEffectCount> TextEntryNames;
extern const std::array<const char*, TextEffectCount> TextExitNames;
// "How long to show?" in list order; the default is "4 sec.".
extern const std::array<const char*, 13> TextDurationNames;
// "From Left", "From Bottom", "From Right", "From Top".
extern const std::array<const char*, 4> TextSlideDirectionNames;

// The generator behind the entry or exit at list index Index (0 to 12); the two lists are in step,
// so "Zoom Out" as exit is the small zoom run outwards and "Zoom In" as exit the big one.
TTextGenerator TextEntryGenerator(int Index);
TTextGenerator TextExitGenerator(int Index);

namespace text_msg {
inline constexpr const char* TooLarge =
    "The animated text is too large to fit in memory.\r\nPlease shorten the text or the effects.";
inline constexpr const char* PreviewTooLarge =
    "The preview is skipped: these effects make too many large frames to play here.";
}

// The options of one effect's page.
struct TTextEffectOptions {
    int Speed = 4;        // p, 0 to 10: each frame shows (2p)^2 ms
    int Length = 10;      // n, 4 to 104
    int Direction = 0;    // slides: 0 From Left, 1 From Bottom, 2 From Right, 3 From Top
    int BounceX = 8;      // bounce steps in pixels, 0 to 10
    int BounceY = 8;
    bool FlashTwoColors = false;
    TColor32 FlashColor = clBlack32;
};

// Everything that draws text; one font and one set of rendering choices for all of it. Texts are
// already trimmed; line breaks are '\n'.
class TTextPainter {
public:
    virtual ~TTextPainter() = default;
    // The text picture in colour C: every line centred, on C's RGB at alpha 0.
    [[nodiscard]] virtual TBitmap32 Picture(const std::u32string& Text, TColor32 C) const = 0;
    // Its width and height, without drawing it.
    [[nodiscard]] virtual std::pair<int, int> PictureSize(const std::u32string& Text) const = 0;
    // Width of a piece of one line, measured as the text picture measures its lines.
    [[nodiscard]] virtual int TextWidth(const std::u32string& Text) const = 0;
    // Height of one line.
    [[nodiscard]] virtual int LineHeight() const = 0;
    // One line with its top-left at (X, Y), merged into Dst by the glyphs' coverage.
    virtual void DrawLine(TBitmap32& Dst, int X, int Y, const std::u32string& Text, TColor32 C) const = 0;
};

enum class TTextLineAlign : std::uint8_t { laLeft, laCenter, laRight };

// Where a line Lw wide starts within a picture Tw wide.
int TextLineOffset(int Tw, int Lw, TTextLineAlign Align);

// One generation's choices.
struct TTextEffectInput {
    const TBitmap32* S = nullptr;   // the picture written over (W x H)
    const TTextPainter* Painter = nullptr;
    std::string Text = "Text";      // UTF-8; trimmed before use
    TColor32 Color = clBlack32;
    int Entry = 1;                  // index into TextEntryNames ("Slide In")
    int Exit = 1;                   // index into TextExitNames ("Slide Out")
    std::string Duration = "4 sec.";
    TTextEffectOptions EntryOptions{};
    TTextEffectOptions ExitOptions{4, 10, 0, 4, 4, false, clBlack32};
    bool CustomPos = false;         // false: centred
    int PosX = 0;
    int PosY = 0;
    // False: preview frames, laid on ButtonFace and made opaque; true: frames for the document,
    // which keep their transparency.
    bool FinalRendering = true;
    TColor32 ButtonFace = 0xFFF0F0F0;
    TRandomSource* Random = nullptr;  // Drop's generator; the program's unless given
    // How Type, Drop and Merge place each line within the text picture's width.
    TTextLineAlign LineAlign = TTextLineAlign::laCenter;
};

// Blanks and line breaks (everything up to U+0020) cut from both ends; "\r\n" and "\r" become "\n".
std::u32string TrimText(std::string_view Utf8);

// "0.5 sec." gives 500, "4 sec." 4000; a text without digits 0. Only digits and '.' count.
int ParseDurationMs(std::string_view Text);

// Where the text picture (Tw x Th) goes on a W x H picture: the custom position, or centred.
std::pair<int, int> TextPosition(int W, int H, int Tw, int Th, bool Custom, int PosX, int PosY);

// The delay of every frame of an effect at speed P.
inline int TextFrameDelay(int P)
{
    return (2 * P) * (2 * P);
}

// The number of frames a generation makes, counted without drawing (for Drop: at most this).
int TextEffectFrameCount(const TTextEffectInput& In);

// Bytes a generation and the insertion of its frames hold at once.
std::uint64_t TextEffectBytes(const TTextEffectInput& In);

// Runs the entry, sets the duration on its last frame, runs the exit.
[[nodiscard]] TEditableImage GenerateTextEffect(const TTextEffectInput& In);

// Puts copies of Frames right after StartFrame, in order.
void InsertTextFrames(TEditableImage& Doc, int StartFrame, const TEditableImage& Frames);

}  // namespace loomstep

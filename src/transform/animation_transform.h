#pragma once
// Whole-animation transformations and the per-picture colour and orientation adjustments: model
// code shared by the editor's dialogs and loomstep-cli edit. No widgets.

#include <cstdint>
#include <functional>
#include <utility>

#include "editable_image.h"

namespace loomstep {

namespace transform_msg {
inline constexpr const char* ResizeTooLarge =
    "The resized animation is too large to fit in memory.\r\nPlease reduce the animation size.";
}

// The edits of the size dialogs accept 0 to 30000 pixels and 0 to 1000 percent.
inline constexpr int MaxTransformSide = 30000;
inline constexpr int MaxTransformPercent = 1000;

// Anchor of Canvas Size: 1 top-left, 2 top, 3 top-right, 4 left, 5 middle, 6 right, 7 bottom-left,
// 8 bottom, 9 bottom-right; any other value is the middle.
inline constexpr int DefaultAnchor = 5;
// Where the old w x h picture lands on the new W x H canvas; halves are truncated towards zero, so
// a shrinking canvas rounds towards the picture's top-left.
std::pair<int, int> AnchorOffset(int Anchor, int OldW, int OldH, int NewW, int NewH);

// A picture scaled to W x H: smoothed (box average when shrinking, linear when enlarging) or the
// nearest pixel. The resampled pixels replace the new surface's, alpha included.
TBitmap32 ResizedPicture(const TBitmap32& Picture, int W, int H, bool Smooth);
// A W x H canvas, transparent black, with Picture copied at the anchor without scaling.
TBitmap32 CanvasPicture(const TBitmap32& Picture, int W, int H, int Anchor);
// Rect of Picture (clipped to it); pixels outside the picture are transparent white.
TBitmap32 CroppedPicture(const TBitmap32& Picture, const TRect& Rect);

// Bytes a resize or canvas change to W x H allocates: the new frames, one picture of working room
// and, with WithUndoCopy, the copy of the old frames that the undo history keeps.
std::uint64_t ResizeBytesNeeded(const TEditableImage& Img, int W, int H, bool WithUndoCopy = true);
// Whether that fits the memory budget and the document's own frame memory limit.
bool ResizeFitsMemory(const TEditableImage& Img, int W, int H, bool WithUndoCopy = true);

// Every frame scaled to W x H. Delays and transparent colours stay, comments are dropped, looping
// and repeat count stay. Each old picture is released as soon as its frame is converted. Nothing
// changes when W or H is not positive. Progress goes to the document's OnProgress.
void ResizeAnimation(TEditableImage& Img, int W, int H, bool Smooth);
// Every frame placed on a W x H canvas at the anchor; as ResizeAnimation otherwise.
void CanvasSizeAnimation(TEditableImage& Img, int W, int H, int Anchor);
// Every frame cut to Rect (clipped to the screen); delays, transparent colours and comments stay.
// Nothing changes when the clipped rectangle is empty.
void CropAnimation(TEditableImage& Img, const TRect& Rect);

// The adjustments that work on a selection or on whole pictures of chosen frames.
enum class TAdjustKind : std::uint8_t { akGrayscale, akInvert, akHorizFlip, akVertFlip, akHSL };
struct TAdjustment {
    TAdjustKind Kind = TAdjustKind::akInvert;
    int Hue = 0, Saturation = 0, Lightness = 0;  // akHSL: each -100 to 100
    bool IgnoreTransparency = false;             // akHSL: pixels of alpha 0 stay as they are
};

// grey = round(0.56 R + 0.33 G + 0.11 B), halves to even; alpha kept.
TColor32 SelectionGrey(TColor32 C);
// One pixel's hue, saturation and lightness change (h, s, l from -100 to 100); alpha kept.
TColor32 AdjustHSLPixel(TColor32 C, int H, int S, int L);

// Applies A to Rect of Picture (clipped); flips mirror inside the rectangle. Alpha is never changed
// by the colour operations.
void ApplyAdjustment(TBitmap32& Picture, const TRect& Rect, const TAdjustment& A);
inline void ApplyAdjustment(TBitmap32& Picture, const TAdjustment& A)
{
    ApplyAdjustment(Picture, Picture.BoundsRect(), A);
}

}  // namespace loomstep

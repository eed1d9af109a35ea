#pragma once
// The onion skin of the editor view: the frames before and after the current one, tinted and
// translucent, in one picture that the view draws under (or, for opaque frames, over) the frame
// being edited. Never part of a frame: the document, thumbnails, preview and saved file never see
// it. Model code, no widgets.

#include <cstdint>

#include "editable_image.h"

namespace loomstep {

inline constexpr int MaxOnionFrames = 3;                  // on each side
inline constexpr int MinOnionOpacity = 10, MaxOnionOpacity = 90;  // percent

struct TOnionSkinOptions {
    int Previous = 1;  // frames before the current one, 0 to 3
    int Next = 1;      // frames after it, 0 to 3
    int Opacity = 30;  // percent, of the nearest frame; farther ones fade in steps
    TColor32 PreviousTint = 0xFFE0301E;  // red
    TColor32 NextTint = 0xFF1E9E3C;      // green
    // Over the frame, multiplied (light parts leave it as it is): for opaque frames, which would
    // hide what lies under them.
    bool OverFrame = false;

    bool operator==(const TOnionSkinOptions&) const = default;
};

// The colour a neighbour's pixel shows in: its lightness kept, dark parts in the tint and light
// parts towards white, as on tracing paper. Alpha kept.
TColor32 OnionTint(TColor32 Pixel, TColor32 Tint);

// The opacity, in percent, of the neighbour Distance frames away (1 the nearest) of Count on its
// side: the nearest at Opacity, each farther one a step fainter.
int OnionOpacityAt(int Opacity, int Distance, int Count);

// The onion skin for frame Index as one screen-sized picture; empty when no neighbour exists.
// Under the frame (OverFrame off): the tinted neighbours blended over one another, farthest first,
// each at its opacity, on transparency. Over it: the neighbours multiplied into white, to be
// multiplied onto the view. Reads one neighbour's pixels at a time.
TBitmap32 ComposeOnionSkin(const TEditableImage& Img, int Index, const TOnionSkinOptions& Options);

}  // namespace loomstep

#pragma once
// Saving a GIF that writes unchanged frames as the file read encoded them.
//
// A frame read from a GIF whose picture, delay and transparency are unchanged is written from
// its original image (descriptor, colour table, LZW data) and graphic control, provided that what
// a viewer shows there is exactly the document's frame: the image is drawn over whatever the
// images before it left, so the pixels it lets through must be what they were in the file read.
// Other frames are encoded anew over what the viewer shows before them: only the pixels that
// differ are drawn, exactly when they hold few enough colours, else reduced like any frame.

#include <memory>
#include <span>
#include <vector>

#include "editable_image.h"

namespace loomstep {

// The choices of the save, as for TEditableImage::ReturnSaveGif.
struct TKeepSaveChoice {
    TDitherMode DitherMode = TDitherMode::dmFloydSteinberg;
    bool MergeColors = false;
    bool MergePalettes = true;
};

// Whether the frame's picture, delay and transparency are still as read from its GIF.
[[nodiscard]] bool FrameUntouched(const TEditableFrame& F);
// For each frame whether its picture, delay and transparency are still as read from its GIF.
[[nodiscard]] std::vector<char> UntouchedFrames(const TEditableImage& Doc);

// The document as a GIF, frames with Untouched[i] set written from their origin where the viewer
// would show exactly them. Null when it cannot be done this way (no frame to keep, frames of
// several files, or transparency the kept images cannot give): the plain save applies then.
[[nodiscard]] std::unique_ptr<TGIFImage> KeepingSaveGif(const TEditableImage& Doc, std::span<const char> Untouched,
                                                        const TKeepSaveChoice& Choice);

}  // namespace loomstep

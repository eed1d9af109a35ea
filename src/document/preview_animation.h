#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bitmap32.h"
#include "frame_store.h"
#include "gif_types.h"

namespace loomstep {

struct TPreviewFrame {
    TFramePicture Picture;  // transparent pixels are transparent black
    std::int32_t Delay = 0;  // milliseconds
    TSysColor TransparentColor = clNone;
    TDisposalMethod Disposal = TDisposalMethod::dmBackground;
    std::vector<std::string> Comment;  // lines
};

// The animation the preview player plays, and the quick GIF copies written from it.
class TPreviewAnimation {
public:
    std::vector<TPreviewFrame> Frames;
    bool Looping = false;
    std::int32_t RepeatCount = 0;  // repetitions after the first play; 0 = forever
    std::int32_t FrameIndex = -1;
    TSysColor BackgroundColor = clWhite;

    int Count() const { return int(Frames.size()); }
    int ScreenWidth() const;
    int ScreenHeight() const;
    void Clear();
    int AddFrame();
    void Assign(const TPreviewAnimation& Source) { *this = Source; }

    // A GIF89a file: every frame reduced to its own palette (nearest colours), its transparent
    // pixels the transparent index.
    [[nodiscard]] std::vector<std::uint8_t> WriteGif() const;
    // Reads a GIF file: its frames as the editor renders them. Raises the reader's errors.
    void ReadGif(std::span<const std::uint8_t> Bytes);
};

}  // namespace loomstep

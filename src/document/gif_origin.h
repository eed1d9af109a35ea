#pragma once
// Where a frame read from a GIF file came from: its image as the file encoded it and what the
// frame was when read. Saving a GIF writes such a frame from those bytes while it is unchanged,
// so that it keeps its colours and costs no new encoding.

#include <cstdint>
#include <memory>
#include <vector>

#include "color32.h"
#include "gif_image.h"

namespace loomstep {

// The file's logical screen and global colour table, shared by the frames read from it.
struct TGifFileInfo {
    std::uint16_t ScreenWidth = 0;
    std::uint16_t ScreenHeight = 0;
    std::uint8_t Packed = 0;  // of the logical screen descriptor
    std::uint8_t BackgroundIndex = 0;
    std::uint8_t Aspect = 0;
    std::vector<TGIFColor> GlobalColors;  // as read, padding included
};

struct TFrameOrigin {
    std::shared_ptr<const TGifFileInfo> File;
    // Image descriptor, local colour table and LZW data through the zero-length sub-block.
    std::shared_ptr<const std::vector<std::uint8_t>> Encoded;
    int Image = 0;  // its number in the file
    bool HasControl = false;
    TGIFGCERec Control;  // the graphic control as read
    // The frame as read: the identity of its picture, its delay and transparent colour.
    std::uint64_t Picture = 0;
    std::int32_t Delay = 0;  // milliseconds
    TSysColor Transparent = clNone;

    // The image's rectangle and whether it brings a colour table of its own.
    int Left() const { return (*Encoded)[1] | ((*Encoded)[2] << 8); }
    int Top() const { return (*Encoded)[3] | ((*Encoded)[4] << 8); }
    int Width() const { return (*Encoded)[5] | ((*Encoded)[6] << 8); }
    int Height() const { return (*Encoded)[7] | ((*Encoded)[8] << 8); }
    bool LocalTable() const { return ((*Encoded)[9] & 0x80) != 0; }
    bool TransparentIndexUsed() const { return HasControl && (Control.PackedFields & 1) != 0; }
    // How the image is disposed of, reserved values read as "no disposal".
    TDisposalMethod Disposal() const
    {
        const int D = HasControl ? (Control.PackedFields >> 2) & 7 : 0;
        return D > 3 ? TDisposalMethod::dmNoDisposal : TDisposalMethod(D);
    }
};

}  // namespace loomstep

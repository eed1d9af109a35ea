#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "bitmap32.h"
#include "color32.h"

class QMimeData;

namespace loomstep {

class TEditableImage;

// The private clipboard type of our frame records, and the type of the GIF copy.
inline constexpr const char* MultipleBitmapsMime = "application/x-loomstep-cf-multiplebitmaps";
inline constexpr const char* GifMime = "image/gif";
inline constexpr const char* BadFramesMessage = "The frames on the clipboard are damaged and cannot be pasted.";

// One frame as the clipboard carries it.
struct TClipboardFrame {
    TBitmap32 Picture;
    std::uint16_t Delay = 0;  // milliseconds, the low 16 bits of the frame's delay
    TSysColor TransparentColor = clNone;
};

class EClipboardFormat : public std::runtime_error {
public:
    EClipboardFormat() : std::runtime_error(BadFramesMessage) {}
};

// The frame records: for each frame an 8-byte little-endian length, the picture as a 32-bit
// top-down bitmap file of that length, a 2-byte delay, a 4-byte transparent colour and 8 zero bytes.
QByteArray EncodeFrameRecords(const TEditableImage& Img, const std::vector<int>& Frames);
// Reads the records back. Anyone can put data under our type, so every length and size is
// checked before it is used; a malformed block raises EClipboardFormat.
std::vector<TClipboardFrame> DecodeFrameRecords(const QByteArray& Bytes);

// What Copy puts on the clipboard: the current frame as a picture with its alpha and as a
// one-frame GIF, and, when frames are selected, their records.
QMimeData* MakeFramesMimeData(const TEditableImage& Img, int Current, const std::vector<int>& Selected);
// Whether the clipboard's data is something Paste takes.
bool CanPasteFrames(const QMimeData* Data);
// The picture of a clipboard without frame records: the image, else the first frame of the GIF.
TBitmap32 PictureFromMimeData(const QMimeData* Data);

}  // namespace loomstep

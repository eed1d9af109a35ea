/*
 * Turns an animation's frames into clipboard data and back. Copy goes through MakeFramesMimeData,
 * which stores the current frame as a plain image, tries to add it as a one-frame GIF, and adds
 * records for any selected frames that EncodeFrameRecords builds with AppendBitmapFile. Paste
 * tries DecodeFrameRecords first, which passes each embedded bitmap to ReadBitmapFile, and
 * otherwise falls back to PictureFromMimeData. Put and Get are the shared little-endian helpers,
 * so writer and reader use one byte order.
 */
#include "frame_clipboard.h"

#include <QImage>
#include <QMimeData>

#include <cstring>
#include <span>

#include "editable_image.h"
#include "preview_animation.h"

namespace loomstep {

namespace {

// A 14-byte file header plus a 40-byte info header; the writer emits exactly this much before the
// pixels, and the reader demands it as the pixel offset.
constexpr int BmpHeaderSize = 54;
constexpr std::int64_t MaxSide = 65535;
// Width times Height is checked against this before it is multiplied by 4, so accepted pixel data
// stays within 2^30 bytes and the later int conversions hold.
constexpr std::int64_t MaxPixels = std::int64_t(1) << 28;  // a gigabyte of 32-bit pixels

// Bytes (at most 8) of V, little-endian.
void Put(QByteArray& Out, std::uint64_t V, int Bytes)
{
    for (int I = 0; I < Bytes; ++I) Out.append(char((V >> (8 * I)) & 0xFF));
}

std::uint64_t Get(const QByteArray& In, qsizetype At, int Bytes)
{
    std::uint64_t V = 0;
    for (int I = Bytes - 1; I >= 0; --I) V = (V << 8) | std::uint8_t(In[At + I]);
    return V;
}

void AppendBitmapFile(QByteArray& Out, const TBitmap32& B)
{
    const std::uint32_t Data = std::uint32_t(B.Width()) * std::uint32_t(B.Height()) * 4;
    Out.append("BM", 2);
    Put(Out, BmpHeaderSize + Data, 4);
    Put(Out, 0, 4);
    Put(Out, BmpHeaderSize, 4);
    Put(Out, 40, 4);
    Put(Out, std::uint32_t(B.Width()), 4);
    // Height 50 is stored as 0xFFFFFFCE, whose negative sign marks the first row written as the
    // top one.
    Put(Out, std::uint32_t(-B.Height()), 4);  // rows top-down
    Put(Out, 1, 2);
    Put(Out, 32, 2);
    Put(Out, 0, 4);
    Put(Out, Data, 4);
    Out.append(16, '\0');  // four zero fields
    // TColor32 is A R G B from the top byte: little-endian memory holds B, G, R, A.
    for (int Y = 0; Y < B.Height(); ++Y)
        for (int X = 0; X < B.Width(); ++X) Put(Out, B.Pixel(X, Y), 4);
}

// Accepts only the layout AppendBitmapFile writes. At is where the file starts in In, and Length
// is its length from the record, which the caller has already bounded to lie within In.
TBitmap32 ReadBitmapFile(const QByteArray& In, qsizetype At, std::int64_t Length)
{
    if (Length < BmpHeaderSize || In[At] != 'B' || In[At + 1] != 'M') throw EClipboardFormat();
    const std::int64_t FileSize = std::int64_t(Get(In, At + 2, 4));
    const std::int64_t Offset = std::int64_t(Get(In, At + 10, 4));
    const std::int64_t InfoSize = std::int64_t(Get(In, At + 14, 4));
    // Read as signed 32-bit values, so a stored 0xFFFFFFCE height becomes -50, meaning top-down
    // rows of height 50.
    const std::int64_t Width = std::int32_t(Get(In, At + 18, 4));
    const std::int64_t RawHeight = std::int32_t(Get(In, At + 22, 4));
    const int Planes = int(Get(In, At + 26, 2));
    const int Bits = int(Get(In, At + 28, 2));
    const std::uint32_t Compression = std::uint32_t(Get(In, At + 30, 4));
    const bool TopDown = RawHeight < 0;
    const std::int64_t Height = TopDown ? -RawHeight : RawHeight;
    if (InfoSize != 40 || Planes != 1 || Bits != 32 || Compression != 0 || Offset != BmpHeaderSize ||
        Width <= 0 || Height <= 0 || Width > MaxSide || Height > MaxSide || Width * Height > MaxPixels)
        throw EClipboardFormat();
    const std::int64_t Data = Width * Height * 4;
    // File size and record length must both equal 54 plus the pixel data, so every row copied
    // below lies inside the record.
    if (FileSize != BmpHeaderSize + Data || Length != FileSize) throw EClipboardFormat();
    TBitmap32 B{int(Width), int(Height)};
    for (int Y = 0; Y < int(Height); ++Y) {
        // Bottom-up files store the last row first: with Height 3, output row 0 comes from stored
        // row 2.
        const qsizetype Row = At + BmpHeaderSize + qsizetype(TopDown ? Y : Height - 1 - Y) * qsizetype(Width) * 4;
        std::memcpy(B.ScanLine(Y), In.constData() + Row, std::size_t(Width) * 4);
    }
    return B;
}

}  // namespace

QByteArray EncodeFrameRecords(const TEditableImage& Img, const std::vector<int>& Frames)
{
    QByteArray Out;
    for (int I : Frames) {
        const TEditableFrame& F = Img.Frames[std::size_t(I)];
        // The size AppendBitmapFile produces, e.g. 54 + 10 * 10 * 4 = 454 for a 10 by 10 frame.
        const std::uint64_t Length = BmpHeaderSize + std::uint64_t(F.B.Width()) * std::uint64_t(F.B.Height()) * 4;
        Put(Out, Length, 8);
        const TPictureRef Picture = F.B.Read();
        AppendBitmapFile(Out, *Picture);
        // Only the low 16 bits of the delay survive: 70000 is written as 4464.
        Put(Out, std::uint16_t(F.AnimateInterval & 0xFFFF), 2);
        Put(Out, std::uint32_t(F.TransparentColor), 4);
        Put(Out, 0, 8);
    }
    return Out;
}

std::vector<TClipboardFrame> DecodeFrameRecords(const QByteArray& Bytes)
{
    std::vector<TClipboardFrame> Frames;
    qsizetype At = 0;
    while (At < Bytes.size()) {
        if (Bytes.size() - At < 8) throw EClipboardFormat();
        const std::int64_t Length = std::int64_t(Get(Bytes, At, 8));
        At += 8;
        // The picture and the 14 bytes after it must be there.
        if (Length < 0 || Length > Bytes.size() - At - 14) throw EClipboardFormat();
        TClipboardFrame F;
        F.Picture = ReadBitmapFile(Bytes, At, Length);
        At += qsizetype(Length);
        F.Delay = std::uint16_t(Get(Bytes, At, 2));
        F.TransparentColor = TSysColor(Get(Bytes, At + 2, 4));
        At += 14;
        Frames.push_back(std::move(F));
    }
    return Frames;
}

// Returns a new QMimeData for the caller to hand to the clipboard. Current must be a valid frame
// index; with Selected empty, no records are added.
QMimeData* MakeFramesMimeData(const TEditableImage& Img, int Current, const std::vector<int>& Selected)
{
    auto* Data = new QMimeData;
    const TEditableFrame& F = Img.Frames[std::size_t(Current)];
    {
        const TPictureRef Picture = F.B.Read();
        Data->setImageData(Picture->ToQImage());
    }
    try {
        TPreviewAnimation Gif;
        TPreviewFrame& Frame = Gif.Frames.emplace_back();
        Frame.Picture = F.B;
        Frame.Delay = F.AnimateInterval;
        Frame.TransparentColor = F.TransparentColor;
        const std::vector<std::uint8_t> Bytes = Gif.WriteGif();
        Data->setData(QString::fromLatin1(GifMime), QByteArray(reinterpret_cast<const char*>(Bytes.data()), qsizetype(Bytes.size())));
    } catch (const std::exception&) {
        // The GIF copy is an extra; the picture is enough.
    }
    if (!Selected.empty()) Data->setData(QString::fromLatin1(MultipleBitmapsMime), EncodeFrameRecords(Img, Selected));
    return Data;
}

bool CanPasteFrames(const QMimeData* Data)
{
    return Data && (Data->hasFormat(QString::fromLatin1(MultipleBitmapsMime)) || Data->hasImage() ||
                    Data->hasFormat(QString::fromLatin1(GifMime)));
}

// Returns an empty bitmap when nothing usable is found. The image is preferred; the GIF is decoded
// only if the image is missing or empty, and its decoding errors leave B empty.
TBitmap32 PictureFromMimeData(const QMimeData* Data)
{
    TBitmap32 B;
    if (!Data) return B;
    if (Data->hasImage()) {
        const QImage Image = qvariant_cast<QImage>(Data->imageData());
        if (!Image.isNull()) B.Assign(Image);
        if (!B.Empty()) return B;
    }
    if (Data->hasFormat(QString::fromLatin1(GifMime))) {
        const QByteArray Bytes = Data->data(QString::fromLatin1(GifMime));
        TEditableImage Gif;
        try {
            Gif.LoadFromStream(std::span(reinterpret_cast<const std::uint8_t*>(Bytes.constData()), std::size_t(Bytes.size())));
            if (Gif.Count > 0) B = Gif.Frames[0].B.Copy();
        } catch (const std::exception&) {
        }
    }
    return B;
}

}  // namespace loomstep

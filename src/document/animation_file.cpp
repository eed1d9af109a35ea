/*
 * Reads animated WebP, PNG and APNG, and AVIF data into TAnimationData: full-canvas frames with
 * millisecond delays and a play count. SniffAnimationFormat identifies a file by its first bytes,
 * and ReadAnimation uses it to choose a reader. HoldsAnimation and IsAnimationFile use the same
 * test to say whether a file is animated. Each reader checks the frame memory against MemoryLimit
 * before it allocates frames. PlaysOf and LoopingOf convert between a document's looping flag with
 * its repeat count and a file's play count, where 0 means forever.
 */
#include "animation_file.h"
#include "project_file.h"

#include <QByteArray>
#include <QImage>

#include <webp/demux.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "avif_library.h"
#include "avif_repetition.h"
#include "editable_image.h"
#include "memory_budget.h"

namespace loomstep {

namespace {

// The eight bytes every PNG file starts with.
constexpr std::uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG and ISO box fields are big-endian: bytes 00 00 01 2C read as 300.
std::uint32_t Be32(const std::uint8_t* P)
{
    return (std::uint32_t(P[0]) << 24) | (std::uint32_t(P[1]) << 16) | (std::uint32_t(P[2]) << 8) | P[3];
}
std::uint16_t Be16(const std::uint8_t* P) { return std::uint16_t((P[0] << 8) | P[1]); }

bool Is(const std::uint8_t* P, const char* Tag) { return std::memcmp(P, Tag, 4) == 0; }

// The frames' pixels, and the canvas being composed, must fit the memory allowed.
void CheckFrameMemory(std::uint64_t Width, std::uint64_t Height, std::uint64_t Frames, std::size_t MemoryLimit)
{
    // Dividing the limit, rather than multiplying Frames by FrameBytes, keeps the test from
    // overflowing. The 2 allows for the canvas being built plus one more picture. With a 1000 x
    // 1000 frame of 4,000,000 bytes and a 400 MB limit, 98 frames pass and 99 fail.
    const std::uint64_t FrameBytes = Width * Height * 4;
    if (FrameBytes == 0 || Frames + 2 > MemoryLimit / FrameBytes)
        throw EDocumentError(doc_msg::TooLarge);
}

// A PNG chunk inside Bytes; false at the end of the bytes or when the chunk does not fit them.
struct TPngChunk {
    const std::uint8_t* Type = nullptr;
    std::span<const std::uint8_t> Data;
    std::uint32_t Crc = 0;
};
bool NextPngChunk(std::span<const std::uint8_t> Bytes, std::size_t& Pos, TPngChunk& Chunk)
{
    // A chunk has at least 12 bytes: length, type and CRC, 4 bytes each, around the data.
    if (Pos > Bytes.size() || Bytes.size() - Pos < 12)
        return false;
    const std::uint32_t Length = Be32(&Bytes[Pos]);
    // PNG lengths stay below 2^31. The comparison is written as a subtraction so that it cannot
    // overflow.
    if (Length > 0x7FFFFFFFu || Bytes.size() - Pos - 12 < Length)
        return false;
    Chunk.Type = &Bytes[Pos + 4];
    Chunk.Data = Bytes.subspan(Pos + 8, Length);
    Chunk.Crc = Be32(&Bytes[Pos + 8 + Length]);
    Pos += 12 + std::size_t(Length);
    return true;
}

// Whether the PNG in Bytes has an animation control chunk before its picture data; Complete
// becomes false when Bytes end before that is known.
bool PngHasAnimation(std::span<const std::uint8_t> Bytes, bool& Complete)
{
    // Stops at the first IDAT or IEND, because an acTL chunk after the picture data does not make
    // the file animated.
    Complete = true;
    std::size_t Pos = 8;
    TPngChunk Chunk;
    while (NextPngChunk(Bytes, Pos, Chunk)) {
        if (Is(Chunk.Type, "acTL"))
            return true;
        if (Is(Chunk.Type, "IDAT") || Is(Chunk.Type, "IEND"))
            return false;
    }
    Complete = false;
    return false;
}

bool AvifBrand(std::span<const std::uint8_t> Head, const char* Brand)
{
    if (Head.size() < 16 || !Is(&Head[4], "ftyp"))
        return false;
    // The ftyp box lists its major brand at offset 8 and its compatible brands from offset 16 to
    // the box's size, cut to the bytes at hand.
    const std::size_t Size = std::min<std::size_t>(Be32(&Head[0]), Head.size());
    if (Is(&Head[8], Brand))
        return true;
    for (std::size_t P = 16; P + 4 <= Size; P += 4)
        if (Is(&Head[P], Brand))
            return true;
    return false;
}

// A 1/10 second delay becomes 100 ms. The result is rounded and clamped into int32, and a zero
// denominator gives 0.
std::int32_t DelayMs(std::uint64_t Numerator, std::uint64_t Denominator)
{
    if (Denominator == 0)
        return 0;
    const double Ms = std::round(double(Numerator) * 1000.0 / double(Denominator));
    return std::int32_t(std::clamp(Ms, 0.0, 2147483647.0));
}

// ---- WebP ---------------------------------------------------------------------------------------

struct TWebPDemuxDeleter {
    void operator()(WebPDemuxer* D) const { WebPDemuxDelete(D); }
};
struct TWebPAnimDeleter {
    void operator()(WebPAnimDecoder* D) const { WebPAnimDecoderDelete(D); }
};

// ---- APNG ---------------------------------------------------------------------------------------

enum : std::uint8_t { ApngDisposeNone = 0, ApngDisposeBackground = 1, ApngDisposePrevious = 2 };
enum : std::uint8_t { ApngBlendSource = 0, ApngBlendOver = 1 };

struct TApngFrameControl {
    std::uint32_t Width = 0, Height = 0, Left = 0, Top = 0;
    std::uint16_t DelayNum = 0, DelayDen = 0;
    std::uint8_t Dispose = 0, Blend = 0;
};

// Writes length, type, data and a CRC over the type and data, which is the layout NextPngChunk
// reads.
void AppendChunk(QByteArray& Png, const char* Type, std::span<const std::uint8_t> Data)
{
    std::uint8_t Head[8] = {std::uint8_t(Data.size() >> 24), std::uint8_t(Data.size() >> 16), std::uint8_t(Data.size() >> 8),
                            std::uint8_t(Data.size()), std::uint8_t(Type[0]), std::uint8_t(Type[1]), std::uint8_t(Type[2]),
                            std::uint8_t(Type[3])};
    Png.append(reinterpret_cast<const char*>(Head), 8);
    Png.append(reinterpret_cast<const char*>(Data.data()), qsizetype(Data.size()));
    uLong Crc = crc32(0, Head + 4, 4);
    if (!Data.empty())  // zlib answers 0 for no buffer
        Crc = crc32_z(Crc, Data.data(), Data.size());
    const std::uint8_t Tail[4] = {std::uint8_t(Crc >> 24), std::uint8_t(Crc >> 16), std::uint8_t(Crc >> 8), std::uint8_t(Crc)};
    Png.append(reinterpret_cast<const char*>(Tail), 4);
}

}  // namespace

// A non-looping document plays once. A repeat count of 0 or less means forever (0), the int32
// maximum stays as it is, and repeat 2 means 3 plays.
std::int32_t PlaysOf(bool Looping, std::int32_t RepeatCount)
{
    if (!Looping)
        return 1;
    return RepeatCount <= 0 ? 0 : RepeatCount == 0x7FFFFFFF ? RepeatCount : RepeatCount + 1;
}

// Plays 0 gives looping with repeat 0, plays 1 gives no looping, and plays 3 gives repeat 2.
void LoopingOf(std::int32_t Plays, bool& Looping, std::int32_t& RepeatCount)
{
    Looping = Plays != 1;
    RepeatCount = Plays > 1 ? Plays - 1 : 0;
}

TAnimationFormat SniffAnimationFormat(std::span<const std::uint8_t> Head)
{
    if (Head.size() >= 6 && (std::memcmp(Head.data(), "GIF87a", 6) == 0 || std::memcmp(Head.data(), "GIF89a", 6) == 0))
        return TAnimationFormat::afGif;
    if (Head.size() >= 12 && Is(&Head[0], "RIFF") && Is(&Head[8], "WEBP"))
        return TAnimationFormat::afWebP;
    if (Head.size() >= 8 && std::memcmp(Head.data(), PngSignature, 8) == 0)
        return TAnimationFormat::afPng;
    if (AvifBrand(Head, "avif") || AvifBrand(Head, "avis"))
        return TAnimationFormat::afAvif;
    return TAnimationFormat::afUnknown;
}

bool HoldsAnimation(std::span<const std::uint8_t> Bytes)
{
    switch (SniffAnimationFormat(Bytes)) {
    case TAnimationFormat::afGif:
        return true;
    // The VP8X chunk's flag byte is at offset 20: 12 bytes of RIFF header, then 4 of chunk type
    // and 4 of chunk size.
    case TAnimationFormat::afWebP:
        // An extended file (VP8X) whose flags have the animation bit.
        return Bytes.size() >= 21 && Is(&Bytes[12], "VP8X") && (Bytes[20] & 0x02) != 0;
    case TAnimationFormat::afPng: {
        bool Complete;
        return PngHasAnimation(Bytes, Complete);
    }
    case TAnimationFormat::afAvif:
        return AvifBrand(Bytes, "avis");
    case TAnimationFormat::afUnknown:
        break;
    }
    return false;
}

TAnimationFormat SniffAnimationFile(const std::filesystem::path& FileName)
{
    std::ifstream In(FileName, std::ios::binary);
    std::vector<std::uint8_t> Head(256);  // an AVIF file names its brands within its first box
    In.read(reinterpret_cast<char*>(Head.data()), std::streamsize(Head.size()));
    Head.resize(std::size_t(In.gcount()));
    return SniffAnimationFormat(Head);
}

bool IsAnimationFile(const std::filesystem::path& FileName)
{
    std::string Ext = FileName.extension().string();
    std::transform(Ext.begin(), Ext.end(), Ext.begin(), [](unsigned char C) { return char(std::tolower(C)); });
    // GIF and project files are judged by their extension alone, without being opened.
    if (Ext == ".gif" || Ext == ProjectFileExtension)
        return true;
    std::ifstream In(FileName, std::ios::binary);
    if (!In)
        return false;
    // The head holds the answer, unless a PNG puts large chunks before its animation control.
    std::vector<std::uint8_t> Head(std::size_t(256) * 1024);
    In.read(reinterpret_cast<char*>(Head.data()), std::streamsize(Head.size()));
    Head.resize(std::size_t(In.gcount()));
    if (SniffAnimationFormat(Head) == TAnimationFormat::afPng) {
        bool Complete;
        // The first 256 KiB already settle the answer when acTL was found, when IDAT or IEND was
        // reached first, or when the file is shorter than that. Only otherwise is the whole file
        // read.
        if (PngHasAnimation(Head, Complete) || Complete || Head.size() < std::size_t(256) * 1024)
            return PngHasAnimation(Head, Complete);
        std::error_code Ec;
        const auto Size = std::filesystem::file_size(FileName, Ec);
        // A file too large for the memory budget, or one whose size cannot be read, is reported as
        // not animated.
        if (Ec || !FitsMemoryBudget(Size))
            return false;
        Head.resize(std::size_t(Size));
        // The stream is already positioned after the first 256 KiB, so the rest of the file is
        // read in behind them.
        In.read(reinterpret_cast<char*>(Head.data()) + 256 * 1024, std::streamsize(Size - 256 * 1024));
        Head.resize(std::size_t(256 * 1024 + In.gcount()));
        return PngHasAnimation(Head, Complete);
    }
    return HoldsAnimation(Head);
}

TAnimationData ReadWebPAnimation(std::span<const std::uint8_t> Bytes, std::size_t MemoryLimit, const TFrameProgress& Progress)
{
    const WebPData Data{Bytes.data(), Bytes.size()};
    std::uint32_t Width = 0, Height = 0, Count = 0;
    {
        // The demuxer reads the chunks only; the decoder below allocates its canvas at once.
        const std::unique_ptr<WebPDemuxer, TWebPDemuxDeleter> Demux(WebPDemux(&Data));
        if (!Demux)
            throw EDocumentError(anim_msg::WebPDamaged);
        Width = WebPDemuxGetI(Demux.get(), WEBP_FF_CANVAS_WIDTH);
        Height = WebPDemuxGetI(Demux.get(), WEBP_FF_CANVAS_HEIGHT);
        Count = WebPDemuxGetI(Demux.get(), WEBP_FF_FRAME_COUNT);
    }
    if (Count == 0)
        throw EDocumentError(anim_msg::NoFrames);
    CheckFrameMemory(Width, Height, Count, MemoryLimit);

    WebPAnimDecoderOptions Options;
    if (!WebPAnimDecoderOptionsInit(&Options))
        throw EDocumentError(anim_msg::WebPDamaged);
    // Frames are later copied as raw bytes into TBitmap32, so the decoder must produce its layout.
    Options.color_mode = MODE_BGRA;  // TBitmap32's byte order, not premultiplied
    Options.use_threads = std::thread::hardware_concurrency() > 1;
    const std::unique_ptr<WebPAnimDecoder, TWebPAnimDeleter> Decoder(WebPAnimDecoderNew(&Data, &Options));
    WebPAnimInfo Info;
    // The decoder's canvas must match the size the memory check was based on.
    if (!Decoder || !WebPAnimDecoderGetInfo(Decoder.get(), &Info) || Info.canvas_width != Width ||
        Info.canvas_height != Height)
        throw EDocumentError(anim_msg::WebPDamaged);

    TAnimationData Result;
    // WebP's loop count uses the same meaning as Plays, where 0 is forever.
    Result.Plays = std::int32_t(Info.loop_count);
    // Only an opaque background colour means something to a document.
    Result.HasBackground = (Info.bgcolor >> 24) == 0xFF;
    Result.Background = Info.bgcolor;
    Result.Frames.reserve(Count);
    int Previous = 0;
    while (WebPAnimDecoderHasMoreFrames(Decoder.get())) {
        std::uint8_t* Canvas = nullptr;
        int Timestamp = 0;  // when the frame ends, milliseconds
        if (!WebPAnimDecoderGetNext(Decoder.get(), &Canvas, &Timestamp) || !Canvas)
            throw EDocumentError(anim_msg::WebPDamaged);
        TAnimationFrame F;
        F.Picture.SetSize(int(Width), int(Height));
        std::memcpy(F.Picture.Bits(), Canvas, std::size_t(Width) * Height * 4);
        // Timestamps mark when each frame ends, so ends at 100 and 250 ms give delays of 100 and
        // 150.
        F.Delay = std::max(0, Timestamp - Previous);
        Previous = Timestamp;
        Result.Frames.push_back(std::move(F));
        if (Progress)
            Progress(int(100 * Result.Frames.size() / Count));
    }
    if (Result.Frames.empty())
        throw EDocumentError(anim_msg::NoFrames);
    return Result;
}

TAnimationData ReadApng(std::span<const std::uint8_t> Bytes, std::size_t MemoryLimit, const TFrameProgress& Progress)
{
    if (SniffAnimationFormat(Bytes) != TAnimationFormat::afPng)
        throw EDocumentError(anim_msg::ApngDamaged);
    std::size_t Pos = 8;
    TPngChunk Chunk;
    if (!NextPngChunk(Bytes, Pos, Chunk) || !Is(Chunk.Type, "IHDR") || Chunk.Data.size() != 13)
        throw EDocumentError(anim_msg::ApngDamaged);
    // The header is copied, because each frame's own PNG reuses it with only the width and height
    // changed.
    const std::vector<std::uint8_t> Header(Chunk.Data.begin(), Chunk.Data.end());
    const std::uint32_t Width = Be32(&Header[0]), Height = Be32(&Header[4]);
    if (Width == 0 || Height == 0 || Width > 0x7FFFFFFFu || Height > 0x7FFFFFFFu)
        throw EDocumentError(anim_msg::ApngDamaged);

    // The chunks every frame's picture is decoded with (palette, transparency, colour space).
    std::vector<std::pair<std::string, std::span<const std::uint8_t>>> Shared;
    std::uint32_t Announced = 0;  // frames, by the animation control chunk
    TAnimationData Result;
    bool SeenData = false;        // an IDAT chunk was met
    bool DefaultIsFrame = false;  // the IDAT picture is the first frame
    bool Open = false;            // a frame control chunk waits for its data
    TApngFrameControl Control;
    std::vector<std::span<const std::uint8_t>> Pieces;
    TBitmap32 Canvas;

    // Decodes the pending frame's data onto the canvas and records a copy of the canvas as a
    // frame. Only after that does it apply the frame's disposal, so disposal affects the next
    // frame only. It does nothing when no frame control is waiting.
    auto FinishFrame = [&] {
        if (!Open)
            return;
        Open = false;
        if (Pieces.empty())
            throw EDocumentError(anim_msg::ApngDamaged);
        // The memory check is repeated with the count so far, in case a file holds more frames
        // than acTL announced.
        const std::uint64_t Count = std::max<std::uint64_t>(Announced, Result.Frames.size() + 1);
        CheckFrameMemory(Width, Height, Count, MemoryLimit);
        if (Canvas.Empty())
            Canvas.SetSize(int(Width), int(Height));  // transparent black
        // The frame's picture as a PNG of its own, read by the system's PNG decoder.
        std::vector<std::uint8_t> Ihdr = Header;
        for (int I = 0; I < 4; ++I) {
            Ihdr[std::size_t(I)] = std::uint8_t(Control.Width >> (24 - 8 * I));
            Ihdr[std::size_t(4 + I)] = std::uint8_t(Control.Height >> (24 - 8 * I));
        }
        // The result is a standalone PNG: the signature, the adjusted IHDR, the chunks gathered
        // before the first IDAT, the frame's data as IDAT chunks, and IEND.
        QByteArray Png(reinterpret_cast<const char*>(PngSignature), 8);
        AppendChunk(Png, "IHDR", Ihdr);
        for (const auto& [Type, Data] : Shared)
            AppendChunk(Png, Type.c_str(), Data);
        for (const auto& Piece : Pieces)
            AppendChunk(Png, "IDAT", Piece);
        AppendChunk(Png, "IEND", {});
        Pieces.clear();
        const QImage Image = QImage::fromData(Png, "PNG").convertToFormat(QImage::Format_ARGB32);
        // A decoded picture whose size differs from the frame control's size is rejected.
        if (Image.isNull() || std::uint32_t(Image.width()) != Control.Width || std::uint32_t(Image.height()) != Control.Height)
            throw EDocumentError(anim_msg::ApngDamaged);
        // The first frame's "previous" is the cleared canvas.
        const std::uint8_t Dispose =
            Result.Frames.empty() && Control.Dispose == ApngDisposePrevious ? std::uint8_t(ApngDisposeBackground) : Control.Dispose;
        // For "previous" disposal, the canvas as it was before this frame is kept, to be restored
        // afterwards.
        TBitmap32 Before;
        if (Dispose == ApngDisposePrevious)
            Before = Canvas;
        const int X0 = int(Control.Left), Y0 = int(Control.Top);
        for (int Y = 0; Y < Image.height(); ++Y) {
            const auto* Src = reinterpret_cast<const TColor32*>(Image.constScanLine(Y));
            TColor32* Dst = Canvas.ScanLine(Y0 + Y) + X0;
            // Source blending replaces the rectangle's pixels. Over blending combines each pixel
            // with the canvas through MergeReg.
            if (Control.Blend == ApngBlendSource)
                std::memcpy(Dst, Src, std::size_t(Image.width()) * 4);
            else
                for (int X = 0; X < Image.width(); ++X)
                    Dst[X] = MergeReg(Src[X], Dst[X]);
        }
        TAnimationFrame F;
        F.Picture = Canvas;
        // APNG treats a zero delay denominator as 100, so a numerator of 5 means 50 ms.
        F.Delay = DelayMs(Control.DelayNum, Control.DelayDen == 0 ? 100 : Control.DelayDen);
        Result.Frames.push_back(std::move(F));
        if (Dispose == ApngDisposeBackground)
            Canvas.FillRectS(X0, Y0, X0 + int(Control.Width), Y0 + int(Control.Height), 0);
        else if (Dispose == ApngDisposePrevious)
            Canvas = std::move(Before);
        if (Progress && Announced > 0)
            Progress(int(std::min<std::uint64_t>(100, 100 * Result.Frames.size() / Announced)));
    };

    bool Ended = false;
    while (!Ended) {
        if (!NextPngChunk(Bytes, Pos, Chunk))
            throw EDocumentError(anim_msg::ApngDamaged);  // cut off before IEND
        // Every chunk's CRC is checked over its type and data, the same way AppendChunk computes
        // it.
        uLong Crc = crc32(0, Chunk.Type, 4);
        if (!Chunk.Data.empty())
            Crc = crc32_z(Crc, Chunk.Data.data(), Chunk.Data.size());
        if (Crc != Chunk.Crc)
            throw EDocumentError(anim_msg::ApngDamaged);
        const auto& D = Chunk.Data;
        if (Is(Chunk.Type, "IEND")) {
            Ended = true;
        } else if (Is(Chunk.Type, "acTL")) {
            // acTL must come before the first IDAT, and it may not announce zero frames.
            if (D.size() != 8 || SeenData)
                throw EDocumentError(anim_msg::ApngDamaged);
            Announced = Be32(&D[0]);
            const std::uint32_t Plays = Be32(&D[4]);
            if (Announced == 0 || Plays > 0x7FFFFFFFu)
                throw EDocumentError(anim_msg::ApngDamaged);
            Result.Plays = std::int32_t(Plays);
            CheckFrameMemory(Width, Height, Announced, MemoryLimit);
        } else if (Is(Chunk.Type, "fcTL")) {
            // A frame control chunk is refused unless acTL came first. It ends the previous frame,
            // and its first four bytes, a sequence number, are skipped.
            if (D.size() != 26 || Announced == 0)
                throw EDocumentError(anim_msg::ApngDamaged);
            FinishFrame();
            Control.Width = Be32(&D[4]);
            Control.Height = Be32(&D[8]);
            Control.Left = Be32(&D[12]);
            Control.Top = Be32(&D[16]);
            Control.DelayNum = Be16(&D[20]);
            Control.DelayDen = Be16(&D[22]);
            Control.Dispose = D[24];
            Control.Blend = D[25];
            if (Control.Dispose > ApngDisposePrevious || Control.Blend > ApngBlendOver)
                throw EDocumentError(anim_msg::ApngDamaged);
            // The frame must lie entirely within the image; 64-bit sums keep the edge test from
            // wrapping.
            if (Control.Width == 0 || Control.Height == 0 || std::uint64_t(Control.Left) + Control.Width > Width ||
                std::uint64_t(Control.Top) + Control.Height > Height)
                throw EDocumentError(anim_msg::ApngFrameOutside);
            // A frame control before the first IDAT makes the IDAT picture the first frame.
            if (!SeenData)
                DefaultIsFrame = true;
            Open = true;
        } else if (Is(Chunk.Type, "IDAT")) {
            SeenData = true;
            // A still PNG's picture, or the first frame's; without a frame control before it, the
            // picture is only for programs that show no animation.
            if (Announced == 0 || (DefaultIsFrame && Open && Result.Frames.empty()))
                Pieces.push_back(D);
        } else if (Is(Chunk.Type, "fdAT")) {
            // Frame data is only accepted inside an open frame after the IDAT picture. Its first
            // four bytes, a sequence number, are dropped, leaving IDAT-style data.
            if (D.size() < 5 || !Open || !SeenData)
                throw EDocumentError(anim_msg::ApngDamaged);
            Pieces.push_back(D.subspan(4));
        } else if (!SeenData && (Is(Chunk.Type, "PLTE") || Is(Chunk.Type, "tRNS") || Is(Chunk.Type, "gAMA") ||
                                 Is(Chunk.Type, "cHRM") || Is(Chunk.Type, "sRGB") || Is(Chunk.Type, "iCCP") ||
                                 Is(Chunk.Type, "sBIT"))) {
            Shared.emplace_back(std::string(reinterpret_cast<const char*>(Chunk.Type), 4), D);
        }
    }
    // Without acTL, the IDAT picture becomes one frame covering the whole image, with no disposal
    // and source blending.
    if (Announced == 0) {
        // A still PNG: its picture is the one frame.
        Control = {Width, Height, 0, 0, 0, 0, ApngDisposeNone, ApngBlendSource};
        Open = true;
    }
    FinishFrame();
    if (Result.Frames.empty())
        throw EDocumentError(anim_msg::NoFrames);
    return Result;
}

TAnimationData ReadAvifAnimation(std::span<const std::uint8_t> Bytes, std::size_t MemoryLimit, const TFrameProgress& Progress)
{
    const TAvifApi& A = Avif();
    struct TDecoderDeleter {
        const TAvifApi& A;
        void operator()(avifDecoder* D) const { A.avifDecoderDestroy(D); }
    };
    const std::unique_ptr<avifDecoder, TDecoderDeleter> Decoder(A.avifDecoderCreate(), TDecoderDeleter{A});
    if (!Decoder)
        throw std::bad_alloc();
    // Any result other than OK throws, with libavif's description added to the message.
    auto Check = [&](avifResult R) {
        if (R != AVIF_RESULT_OK)
            throw EDocumentError(std::string(anim_msg::AvifUnreadable) + A.avifResultToString(R));
    };
    Decoder->maxThreads = int(std::max(1u, std::thread::hardware_concurrency()));
    Decoder->ignoreExif = AVIF_TRUE;
    Decoder->ignoreXMP = AVIF_TRUE;
    // Files from other writers often miss a box the standard asks for; what can be shown is shown.
    Decoder->strictFlags = AVIF_STRICT_DISABLED;
    Check(A.avifDecoderSetIOMemory(Decoder.get(), Bytes.data(), Bytes.size()));
    Check(A.avifDecoderParse(Decoder.get()));
    const std::uint32_t Width = Decoder->image->width, Height = Decoder->image->height;
    const int Count = Decoder->imageCount;
    if (Count <= 0)
        throw EDocumentError(anim_msg::NoFrames);
    CheckFrameMemory(Width, Height, std::uint64_t(Count), MemoryLimit);
    TAnimationData Result;
    // The play count comes from AvifPlays over the raw bytes, not from the decoder.
    Result.Plays = AvifPlays(Bytes);
    Result.Frames.reserve(std::size_t(Count));
    for (int I = 0; I < Count; ++I) {
        Check(A.avifDecoderNextImage(Decoder.get()));
        // All frames must share the first image's size, on which the memory check and frame
        // bitmaps are based.
        if (Decoder->image->width != Width || Decoder->image->height != Height)
            throw EDocumentError(std::string(anim_msg::AvifUnreadable) + "frames of different sizes");
        TAnimationFrame F;
        F.Picture.SetSize(int(Width), int(Height));
        avifRGBImage Rgb;
        A.avifRGBImageSetDefaults(&Rgb, Decoder->image);
        Rgb.format = AVIF_RGB_FORMAT_BGRA;  // TBitmap32's byte order
        Rgb.depth = 8;
        // Each frame is converted straight into its own bitmap as 8-bit BGRA, with rows of Width x
        // 4 bytes.
        Rgb.pixels = reinterpret_cast<std::uint8_t*>(F.Picture.Bits());
        Rgb.rowBytes = Width * 4;
        Check(A.avifImageYUVToRGB(Decoder->image, &Rgb));
        F.Delay = DelayMs(Decoder->imageTiming.durationInTimescales, Decoder->imageTiming.timescale);
        Result.Frames.push_back(std::move(F));
        if (Progress)
            Progress(100 * (I + 1) / Count);
    }
    return Result;
}

TAnimationData ReadAnimation(std::span<const std::uint8_t> Bytes, std::size_t MemoryLimit, const TFrameProgress& Progress)
{
    // Only WebP, PNG and AVIF are read here; anything else throws, GIF included.
    switch (SniffAnimationFormat(Bytes)) {
    case TAnimationFormat::afWebP:
        return ReadWebPAnimation(Bytes, MemoryLimit, Progress);
    case TAnimationFormat::afPng:
        return ReadApng(Bytes, MemoryLimit, Progress);
    case TAnimationFormat::afAvif:
        return ReadAvifAnimation(Bytes, MemoryLimit, Progress);
    default:
        throw EDocumentError("Unknown picture format");
    }
}

}  // namespace loomstep

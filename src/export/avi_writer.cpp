/*
 * Writes uncompressed AVI 1.0 files, either from a list of pictures (TAviWriter::Write) or from a
 * document's frames (ExportAvi). Both go through TAviStream, which must know the total number of
 * video frames up front. Its constructor writes every header with final sizes, each Put writes one
 * converted picture one or more times, and Finish checks the count, appends the index and commits
 * the file. PlanAvi turns animation delays into one frame time and per-frame repeat counts, and
 * FitPicture brings each picture to the video's size.
 */
#include "avi_writer.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "editable_image.h"
#include "file_io.h"

namespace loomstep {

namespace {

constexpr std::uint32_t BytesPerFrameEntry = 16;  // one index entry
constexpr std::uint32_t ChunkHeader = 8;
constexpr std::uint32_t HeaderBytes = 12 + 200 + 12;  // RIFF, hdrl list, movi list head
constexpr std::uint32_t KeyFrame = 0x10;              // AVIIF_KEYFRAME
constexpr std::uint32_t HasIndex = 0x10;              // AVIF_HASINDEX

// Bytes of one row of 24-bit pixels, padded to a multiple of 4.
std::uint32_t Stride(int W)
{
    // Example W = 3: 72 bits round up to 96, so 9 bytes of pixels take 12.
    return ((std::uint32_t(W) * 24 + 31) & ~31u) / 8;
}

// Appends little-endian integers and four-character codes, as RIFF headers store them.
class TBytes {
public:
    TBytes& U32(std::uint32_t V)
    {
        for (int I = 0; I < 4; ++I)
            FBytes.push_back(std::uint8_t(V >> (8 * I)));
        return *this;
    }
    TBytes& U16(std::uint16_t V)
    {
        FBytes.push_back(std::uint8_t(V));
        FBytes.push_back(std::uint8_t(V >> 8));
        return *this;
    }
    TBytes& Tag(const char (&Four)[5])
    {
        // Copies four characters of the five-byte literal, leaving out its terminating zero.
        FBytes.insert(FBytes.end(), Four, Four + 4);
        return *this;
    }
    const std::vector<std::uint8_t>& Bytes() const { return FBytes; }

private:
    std::vector<std::uint8_t> FBytes;
};

// The open AVI file: the headers are written first, since every size is known in advance, then
// the frames, then the index.
class TAviStream {
public:
    TAviStream(const std::filesystem::path& FileName, int W, int H, int FrameTime, std::uint64_t Frames)
        : FWidth(W), FHeight(H), FStride(Stride(W)), FImageSize(Stride(W) * std::uint32_t(H)), FTotal(Frames)
    {
        if (W <= 0 || H <= 0 || FrameTime <= 0)
            throw EAviError("Invalid bitmap");
        // Checked before FFile is opened, so an export too large for 32-bit sizes creates no file.
        if (AviFileSize(W, H, Frames) > std::numeric_limits<std::uint32_t>::max())
            throw EAviError(avi_msg::TooLarge);
        FRows.resize(FImageSize);
        FFile.emplace(FileName);
        const auto N = std::uint32_t(Frames);
        // Bytes per second for one FImageSize frame every FrameTime ms, clamped at 515 to its
        // 32-bit field.
        const std::uint64_t PerSecond = std::uint64_t(FImageSize) * 1000 / std::uint64_t(FrameTime);
        TBytes B;
        // The RIFF size excludes the 8 bytes of its own tag and size field.
        B.Tag("RIFF").U32(std::uint32_t(AviFileSize(W, H, Frames) - 8)).Tag("AVI ");
        // 200 is the whole hdrl list: its 12-byte head, the 64-byte avih chunk and the 124-byte
        // strl list, as HeaderBytes counts it.
        B.Tag("LIST").U32(200 - 8).Tag("hdrl");
        B.Tag("avih").U32(56);
        B.U32(std::uint32_t(FrameTime) * 1000);  // microseconds per frame
        B.U32(std::uint32_t(std::min<std::uint64_t>(PerSecond, std::numeric_limits<std::uint32_t>::max())));
        // In order: padding granularity, flags, total frames, initial frames, stream count and
        // suggested buffer size; the next line holds width, height and four reserved words.
        B.U32(0).U32(HasIndex).U32(N).U32(0).U32(1).U32(FImageSize);
        B.U32(std::uint32_t(W)).U32(std::uint32_t(H)).U32(0).U32(0).U32(0).U32(0);
        // 124 is the 12-byte list head, the 64-byte strh chunk and the 48-byte strf chunk.
        B.Tag("LIST").U32(124 - 8).Tag("strl");
        B.Tag("strh").U32(56).Tag("vids").U32(0);  // no codec
        B.U32(0).U16(0).U16(0).U32(0);              // flags, priority, language, initial frames
        B.U32(std::uint32_t(FrameTime)).U32(1000);  // scale, rate: 1000 / FrameTime frames a second
        B.U32(0).U32(N).U32(FImageSize).U32(0).U32(0);  // start, length, buffer, quality, sample size
        B.U16(0).U16(0).U16(std::uint16_t(W)).U16(std::uint16_t(H));
        B.Tag("strf").U32(40);
        B.U32(40).U32(std::uint32_t(W)).U32(std::uint32_t(H));  // positive height: bottom-up rows
        // One plane, 24 bits, compression 0 (uncompressed RGB), the image size, then resolution
        // and palette counts left at 0.
        B.U16(1).U16(24).U32(0).U32(FImageSize).U32(0).U32(0).U32(0).U32(0);
        // Counts the "movi" tag and every chunk; since the stride is a multiple of 4, FImageSize
        // is even and no chunk needs a pad byte.
        B.Tag("LIST").U32(std::uint32_t(4 + Frames * (ChunkHeader + FImageSize))).Tag("movi");
        FFile->Write(B.Bytes());
        // Every frame chunk has this same header, built once.
        FChunk.Tag("00db").U32(FImageSize);
    }

    // Writes Picture (Width x Height) as the next Times video frames.
    void Put(const TBitmap32& Picture, std::uint64_t Times)
    {
        if (Picture.Width() != FWidth || Picture.Height() != FHeight)
            throw EAviError("Invalid bitmap");
        for (int Y = 0; Y < FHeight; ++Y) {
            // File row Y is picture row FHeight − 1 − Y because a positive height marks bottom-up
            // storage; the padding at each row's end stays zero from the resize in the
            // constructor.
            const TColor32* Src = Picture.ScanLine(FHeight - 1 - Y);
            std::uint8_t* Dst = FRows.data() + std::size_t(Y) * FStride;
            for (int X = 0; X < FWidth; ++X) {
                *Dst++ = BlueComponent(Src[X]);
                *Dst++ = GreenComponent(Src[X]);
                *Dst++ = RedComponent(Src[X]);
            }
        }
        // The converted rows are written Times times; going past the count given to the
        // constructor throws rather than contradicting the header.
        for (std::uint64_t I = 0; I < Times; ++I) {
            if (FWritten == FTotal)
                throw EAviError("Failed to add frame to AVI");
            FFile->Write(FChunk.Bytes());
            FFile->Write(FRows);
            ++FWritten;
        }
    }

    void Finish()
    {
        // Fewer frames than announced would leave the header's sizes wrong, so the file is not
        // committed.
        if (FWritten != FTotal)
            throw EAviError("Failed to add frame to AVI");
        TBytes Index;
        Index.Tag("idx1").U32(std::uint32_t(FTotal * BytesPerFrameEntry));
        FFile->Write(Index.Bytes());
        // Offsets count from the "movi" tag.
        for (std::uint64_t I = 0; I < FTotal; ++I) {
            TBytes Entry;
            Entry.Tag("00db").U32(KeyFrame).U32(std::uint32_t(4 + I * (ChunkHeader + FImageSize))).U32(FImageSize);
            FFile->Write(Entry.Bytes());
        }
        FFile->Commit();
    }

private:
    int FWidth, FHeight;
    std::uint32_t FStride, FImageSize;
    std::uint64_t FTotal, FWritten = 0;
    std::vector<std::uint8_t> FRows;
    TBytes FChunk;
    std::optional<TAtomicFileWriter> FFile;
};

// Picture as a W x H frame: as it is when it has that size, else drawn into Scratch.
const TBitmap32& FitPicture(const TBitmap32& Picture, TBitmap32& Scratch, int W, int H, bool Stretch)
{
    // Returns either Picture or Scratch, so the result is valid only until Scratch is next
    // resized.
    if (Picture.Width() == W && Picture.Height() == H)
        return Picture;
    Scratch.SetSize(W, H);
    if (Stretch) {
        Picture.DrawTo(Scratch, TRect{0, 0, W, H}, TDrawOptions::Opaque());
    } else {
        // An empty picture gives a fill of 0.
        Scratch.Clear(Picture.Empty() ? 0 : Picture.Pixel(0, 0));
        Picture.DrawTo(Scratch, 0, 0, TDrawOptions::Opaque());
    }
    return Scratch;
}

}  // namespace

std::uint64_t AviFileSize(int W, int H, std::uint64_t Frames)
{
    const std::uint64_t Image = std::uint64_t(Stride(std::max(W, 0))) * std::uint64_t(std::max(H, 0));
    // Example W 3, H 2, 10 frames: 24-byte images give 224 + 10 × 32 + 8 + 10 × 16 = 712 bytes.
    return HeaderBytes + Frames * (ChunkHeader + Image) + ChunkHeader + Frames * BytesPerFrameEntry;
}

TAviWriter::TAviWriter()
{
    // Only a GUI application with a primary screen sets a default size; otherwise Width and Height
    // stay 0, which TAviStream rejects until the caller sets them.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
            Width = Screen->size().width() / 10;
            Height = Screen->size().height() / 10;
        }
}

void TAviWriter::Write() const
{
    if (Bitmaps.empty())
        throw EAviError(avi_msg::NoBitmaps);
    // The reported index is that of the first null entry.
    for (std::size_t I = 0; I < Bitmaps.size(); ++I)
        if (!Bitmaps[I]) {
            std::string Text = avi_msg::NotABitmap;
            throw EAviError(Text.replace(Text.find("%d"), 2, std::to_string(I)));
        }
    TAviStream Stream(FileName, Width, Height, FrameTime, Bitmaps.size());
    TBitmap32 Scratch;
    for (std::size_t I = 0; I < Bitmaps.size();) {
        // A run of entries of one picture is drawn once.
        std::size_t End = I + 1;
        // Runs compare pointers: entries {a, a, b, a} give Put(a, 2), Put(b, 1) and Put(a, 1).
        while (End < Bitmaps.size() && Bitmaps[End] == Bitmaps[I])
            ++End;
        Stream.Put(FitPicture(*Bitmaps[I], Scratch, Width, Height, Stretch), End - I);
        I = End;
    }
    Stream.Finish();
}

TAviPlan PlanAvi(const std::vector<std::int32_t>& Delays)
{
    TAviPlan Plan;
    // With no delays FrameTime stays 0, which TAviStream rejects.
    if (Delays.empty())
        return Plan;
    std::vector<std::int32_t> Sorted = Delays;
    std::sort(Sorted.begin(), Sorted.end());
    // Upper median: delays {50, 100, 100, 300} sort to index 2, giving 100 ms.
    Plan.FrameTime = Sorted[Sorted.size() / 2];
    if (Plan.FrameTime <= 0)
        Plan.FrameTime = 10;  // the smallest GIF delay: 100 frames a second
    for (const std::int32_t D : Delays) {
        // With that plan, 50 and both 100s last one frame each and 300 lasts 3, six video frames
        // in all.
        const int Times = D >= 2 * Plan.FrameTime ? D / Plan.FrameTime : 1;
        Plan.Repeats.push_back(Times);
        Plan.VideoFrames += std::uint64_t(Times);
    }
    return Plan;
}

void ExportAvi(const TEditableImage& Img, const std::filesystem::path& FileName, const std::function<void(int)>& OnProgress)
{
    if (Img.Empty)
        throw EAviError(avi_msg::NoBitmaps);
    std::vector<std::int32_t> Delays;
    for (const TEditableFrame& F : Img.Frames)
        Delays.push_back(F.AnimateInterval);
    const TAviPlan Plan = PlanAvi(Delays);
    const int W = Img.ScreenWidth, H = Img.ScreenHeight;
    // The total comes from the plan, so the size check runs before any frame is composed.
    TAviStream Stream(FileName, W, H, Plan.FrameTime, Plan.VideoFrames);
    TBitmap32 Scratch;
    for (int I = 0; I < Img.Count; ++I) {
        // Each frame is composed over the background only when its turn comes, so one composed
        // frame is held at a time.
        const auto Frame = Img.ReturnBackroundedFrame(I);
        Stream.Put(FitPicture(*Frame, Scratch, W, H, false), std::uint64_t(Plan.Repeats[std::size_t(I)]));
        if (OnProgress)
            OnProgress((I + 1) * 100 / Img.Count);
    }
    Stream.Finish();
}

}  // namespace loomstep

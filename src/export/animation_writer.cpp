/*
 * Turns a document's frames into the bytes of an animated WebP, AVIF or APNG file or an MP4 or
 * WebM video, and reads such bytes back for previews and size estimates. FramesOf gathers pointers
 * to the document's pictures with their delays. EncodeAnimation checks that every picture has the
 * animation's size, drops never-shown frames for WebP, AVIF and the videos, and hands the rest to
 * libwebp, libavif or the FFmpeg side. SaveAnimation writes the result through a temporary file.
 * PredictFileSize encodes a sample and scales its size, and the option helpers map names,
 * extensions and a 1 to 100 quality onto each encoder's own scale.
 */
#include "animation_writer.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "avif_library.h"
#include "file_io.h"

namespace loomstep {

// The FFmpeg side (media_writer.cpp).
std::vector<std::uint8_t> EncodeWithMediaLibraries(const TEncodeFrames& Frames, TSaveFormat Format,
                                                   const TFormatOptions& Options, const TEncodeProgress& Progress);

namespace {

std::string Lower(std::string S)
{
    // Works byte by byte; the unsigned char parameter keeps bytes above 127 from reaching
    // std::tolower as negative values.
    std::transform(S.begin(), S.end(), S.begin(), [](unsigned char C) { return char(std::tolower(C)); });
    return S;
}

bool HasTransparency(const TEncodeFrames& Frames)
{
    // Alpha is the top byte of a 0xAARRGGBB word, so any word below 0xFF000000 has alpha under
    // 255; the scan stops at the first such pixel in any frame.
    for (const TBitmap32* P : Frames.Pictures) {
        const TColor32* Bits = P->Bits();
        const std::size_t N = std::size_t(P->Width()) * std::size_t(P->Height());
        for (std::size_t I = 0; I < N; ++I)
            if (Bits[I] < 0xFF000000u)
                return true;
    }
    return false;
}

// Frames shown for no time are never seen (a later frame covers them at once), and the WebP,
// AVIF and video encoders need each frame to last: they are left out. An animation whose every
// delay is 0 plays as browsers play such a GIF, 100 ms a frame.
TEncodeFrames ShownFrames(const TEncodeFrames& Frames)
{
    // The copy keeps size, plays, background and Pinned, so the kept pointers stay backed; only
    // the picture and delay lists are refilled.
    TEncodeFrames Shown = Frames;
    Shown.Pictures.clear();
    Shown.Delays.clear();
    // Example: delays {0, 40, 0, 60} keep frames 1 and 3 at 40 and 60 ms, while {0, 0} keeps both
    // at 100 ms each; all_of is true for an empty list.
    const bool AllZero = std::all_of(Frames.Delays.begin(), Frames.Delays.end(), [](std::int32_t D) { return D <= 0; });
    for (std::size_t I = 0; I < Frames.Pictures.size(); ++I) {
        if (!AllZero && Frames.Delays[I] <= 0)
            continue;
        Shown.Pictures.push_back(Frames.Pictures[I]);
        Shown.Delays.push_back(AllZero ? 100 : Frames.Delays[I]);
    }
    return Shown;
}

// ---- WebP ---------------------------------------------------------------------------------------

struct TWebPEncoderDeleter {
    void operator()(WebPAnimEncoder* E) const { WebPAnimEncoderDelete(E); }
};

std::vector<std::uint8_t> EncodeWebP(const TEncodeFrames& Frames, const TFormatOptions& Options, const TEncodeProgress& Progress)
{
    WebPAnimEncoderOptions EncoderOptions;
    WebPConfig Config;
    if (!WebPAnimEncoderOptionsInit(&EncoderOptions) || !WebPConfigInit(&Config))
        throw EDocumentError(std::string(format_msg::EncoderFailed) + "libwebp version mismatch");
    // A loop count of 0 plays forever in WebP as in Plays; larger counts are clamped to the
    // field's 16 bits.
    EncoderOptions.anim_params.loop_count = std::clamp(Frames.Plays, 0, 65535);
    EncoderOptions.anim_params.bgcolor = Frames.Background;  // BGRA bytes, as TColor32 holds them
    Config.lossless = Options.Lossless ? 1 : 0;
    // In lossless mode libwebp reads quality as compression effort, so a fixed 75 is used;
    // otherwise EncoderQualityValue passes the clamped 1 to 100 value through unchanged.
    Config.quality = float(Options.Lossless ? 75 : EncoderQualityValue(TSaveFormat::sfWebP, Options.Quality));
    Config.method = 4;
    // A second thread is asked for only on a machine reporting more than one core; a report of 0
    // also gives 0.
    Config.thread_level = std::thread::hardware_concurrency() > 1 ? 1 : 0;
    if (!WebPValidateConfig(&Config))
        throw EDocumentError(std::string(format_msg::EncoderFailed) + "invalid WebP settings");
    const std::unique_ptr<WebPAnimEncoder, TWebPEncoderDeleter> Encoder(
        WebPAnimEncoderNew(Frames.Width, Frames.Height, &EncoderOptions));
    if (!Encoder)
        throw std::bad_alloc();
    int Timestamp = 0;
    const std::size_t N = Frames.Pictures.size();
    for (std::size_t I = 0; I < N; ++I) {
        WebPPicture Picture;
        if (!WebPPictureInit(&Picture))
            throw std::bad_alloc();
        // TBitmap32 holds 0xAARRGGBB words, as the encoder's ARGB input does; the encoder copies
        // the frame before it changes anything.
        Picture.use_argb = 1;
        Picture.width = Frames.Width;
        Picture.height = Frames.Height;
        Picture.argb = const_cast<std::uint32_t*>(Frames.Pictures[I]->Bits());
        // The stride counts pixels and treats the rows as packed one after another, as
        // HasTransparency also reads them.
        Picture.argb_stride = Frames.Width;
        // Timestamp is each frame's start in ms: delays {40, 60} give starts 0 and 40.
        const int Added = WebPAnimEncoderAdd(Encoder.get(), &Picture, Timestamp, &Config);
        if (!Added)
            throw EDocumentError(std::string(format_msg::EncoderFailed) + WebPAnimEncoderGetError(Encoder.get()));
        Timestamp += Frames.Delays[I];
        // Integer percent after each frame: with N = 3 this reports 33, 66 and 100.
        if (Progress)
            Progress(int(100 * (I + 1) / N));
    }
    WebPData Data;
    WebPDataInit(&Data);
    // The null frame at the final timestamp tells libwebp when the last frame ends, so its delay
    // is kept (100 in the example above). Assemble puts the file in libwebp's memory, which is
    // copied out before WebPDataClear frees it.
    if (!WebPAnimEncoderAdd(Encoder.get(), nullptr, Timestamp, nullptr) || !WebPAnimEncoderAssemble(Encoder.get(), &Data))
        throw EDocumentError(std::string(format_msg::EncoderFailed) + WebPAnimEncoderGetError(Encoder.get()));
    std::vector<std::uint8_t> Bytes(Data.bytes, Data.bytes + Data.size);
    WebPDataClear(&Data);
    return Bytes;
}

// ---- AVIF ---------------------------------------------------------------------------------------

std::vector<std::uint8_t> EncodeAvif(const TEncodeFrames& Frames, const TFormatOptions& Options, const TEncodeProgress& Progress)
{
    const TAvifApi& A = Avif();
    // Fails before any work when the loaded libavif has no AV1 encoder; NoEncoder's %s is replaced
    // by "AV1".
    if (!A.avifCodecName(AVIF_CODEC_CHOICE_AUTO, AVIF_CODEC_FLAG_CAN_ENCODE))
    {
        std::string Message = format_msg::NoEncoder;
        throw EDocumentError(Message.replace(Message.find("%s"), 2, "AV1"));
    }
    // The deleters keep a reference to the API table because every libavif call here goes through
    // A.
    struct TEncoderDeleter {
        const TAvifApi& A;
        void operator()(avifEncoder* E) const { A.avifEncoderDestroy(E); }
    };
    struct TImageDeleter {
        const TAvifApi& A;
        void operator()(avifImage* I) const { A.avifImageDestroy(I); }
    };
    // Turns any libavif failure into EDocumentError carrying libavif's own text.
    auto Check = [&](avifResult R) {
        if (R != AVIF_RESULT_OK)
            throw EDocumentError(std::string(format_msg::EncoderFailed) + A.avifResultToString(R));
    };
    const std::unique_ptr<avifEncoder, TEncoderDeleter> Encoder(A.avifEncoderCreate(), TEncoderDeleter{A});
    if (!Encoder)
        throw std::bad_alloc();
    // Quantizer 0 is libavif's lossless end; the default quality 60 gives round(63 × 40 / 100) =
    // 25. Equal min and max pin every frame to that value, for colour and alpha alike.
    const int Quantizer = Options.Lossless ? 0 : EncoderQualityValue(TSaveFormat::sfAvif, Options.Quality);
    // hardware_concurrency may report 0, hence the floor of one thread.
    Encoder->maxThreads = int(std::max(1u, std::thread::hardware_concurrency()));
    Encoder->speed = 6;
    // With this timescale each delay passed to avifEncoderAddImage is a count of milliseconds.
    Encoder->timescale = 1000;  // durations in milliseconds, exact
    Encoder->minQuantizer = Encoder->maxQuantizer = Quantizer;
    Encoder->minQuantizerAlpha = Encoder->maxQuantizerAlpha = Quantizer;
    // Decided once over all frames, so every frame has or lacks alpha alike; an all-opaque
    // animation is encoded without alpha.
    const bool Alpha = HasTransparency(Frames);
    const std::size_t N = Frames.Pictures.size();
    for (std::size_t I = 0; I < N; ++I) {
        // Lossless keeps full chroma with 4:4:4; lossy uses 4:2:0, which halves the chroma
        // resolution both ways.
        const std::unique_ptr<avifImage, TImageDeleter> Image(
            A.avifImageCreate(std::uint32_t(Frames.Width), std::uint32_t(Frames.Height), 8,
                              Options.Lossless ? AVIF_PIXEL_FORMAT_YUV444 : AVIF_PIXEL_FORMAT_YUV420),
            TImageDeleter{A});
        if (!Image)
            throw std::bad_alloc();
        Image->yuvRange = AVIF_RANGE_FULL;
        Image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
        Image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
        // Lossless needs the colours as they are, without a conversion to YUV.
        Image->matrixCoefficients = Options.Lossless ? AVIF_MATRIX_COEFFICIENTS_IDENTITY : AVIF_MATRIX_COEFFICIENTS_BT601;
        avifRGBImage Rgb;
        A.avifRGBImageSetDefaults(&Rgb, Image.get());
        // BGRA is the byte order of TColor32 words in memory, as the WebP background line also
        // uses.
        Rgb.format = AVIF_RGB_FORMAT_BGRA;
        Rgb.depth = 8;
        Rgb.ignoreAlpha = Alpha ? AVIF_FALSE : AVIF_TRUE;
        Rgb.pixels = reinterpret_cast<std::uint8_t*>(const_cast<TColor32*>(Frames.Pictures[I]->Bits()));
        Rgb.rowBytes = std::uint32_t(Frames.Width) * 4;
        Check(A.avifImageRGBToYUV(Image.get(), &Rgb));
        // A lone frame gets the SINGLE flag so libavif writes a still image rather than a
        // one-frame sequence.
        Check(A.avifEncoderAddImage(Encoder.get(), Image.get(), std::uint64_t(Frames.Delays[I]),
                                    N == 1 ? AVIF_ADD_IMAGE_FLAG_SINGLE : AVIF_ADD_IMAGE_FLAG_NONE));
        if (Progress)
            Progress(int(100 * (I + 1) / N));
    }
    // libavif allocates Output; it is copied and then released with avifRWDataFree.
    avifRWData Output = AVIF_DATA_EMPTY;
    Check(A.avifEncoderFinish(Encoder.get(), &Output));
    std::vector<std::uint8_t> Bytes(Output.data, Output.data + Output.size);
    A.avifRWDataFree(&Output);
    return Bytes;
}

}  // namespace

std::optional<TSaveFormat> SaveFormatFromExtension(const std::filesystem::path& FileName)
{
    // extension() keeps the dot, and lower-casing lets ".WEBP" match; a name without an extension
    // gives nullopt.
    const std::string Ext = Lower(FileName.extension().string());
    if (Ext == ".gif") return TSaveFormat::sfGif;
    if (Ext == ".webp") return TSaveFormat::sfWebP;
    // Both extensions map to APNG, and SaveFormatExtension gives "png" for it.
    if (Ext == ".png" || Ext == ".apng") return TSaveFormat::sfApng;
    if (Ext == ".avif") return TSaveFormat::sfAvif;
    if (Ext == ".mp4") return TSaveFormat::sfMp4;
    if (Ext == ".webm") return TSaveFormat::sfWebM;
    return std::nullopt;
}

std::optional<TSaveFormat> SaveFormatFromName(const std::string& Name)
{
    const std::string N = Lower(Name);
    if (N == "gif") return TSaveFormat::sfGif;
    if (N == "webp") return TSaveFormat::sfWebP;
    if (N == "apng" || N == "png") return TSaveFormat::sfApng;
    if (N == "avif") return TSaveFormat::sfAvif;
    if (N == "mp4") return TSaveFormat::sfMp4;
    if (N == "webm") return TSaveFormat::sfWebM;
    return std::nullopt;
}

const char* SaveFormatTitle(TSaveFormat Format)
{
    switch (Format) {
    case TSaveFormat::sfGif: return "GIF Image";
    case TSaveFormat::sfWebP: return "Animated WebP";
    case TSaveFormat::sfApng: return "Animated PNG";
    case TSaveFormat::sfAvif: return "Animated AVIF";
    case TSaveFormat::sfMp4: return "MP4 Video (H.264)";
    case TSaveFormat::sfWebM: return "WebM Video (VP9)";
    }
    // Reached only for a value outside the enum, since the switch names every format.
    return "";
}

const char* SaveFormatExtension(TSaveFormat Format)
{
    switch (Format) {
    case TSaveFormat::sfGif: return "gif";
    case TSaveFormat::sfWebP: return "webp";
    case TSaveFormat::sfApng: return "png";
    case TSaveFormat::sfAvif: return "avif";
    case TSaveFormat::sfMp4: return "mp4";
    case TSaveFormat::sfWebM: return "webm";
    }
    return "";
}

bool HasLossless(TSaveFormat Format) { return Format == TSaveFormat::sfWebP || Format == TSaveFormat::sfAvif; }
bool HasQuality(TSaveFormat Format) { return Format != TSaveFormat::sfGif && Format != TSaveFormat::sfApng; }
bool IsVideoFormat(TSaveFormat Format) { return Format == TSaveFormat::sfMp4 || Format == TSaveFormat::sfWebM; }
bool KeepsAlpha(TSaveFormat Format) { return Format != TSaveFormat::sfMp4; }

TFormatOptions DefaultFormatOptions(TSaveFormat Format)
{
    TFormatOptions O;
    switch (Format) {
    // In the 1 to 100 scale: AVIF 60 becomes quantizer 25, MP4 55 becomes CRF 23, WebM 55 becomes
    // CRF 28, and the others use 75.
    case TSaveFormat::sfAvif: O.Quality = 60; break;
    case TSaveFormat::sfMp4:
    case TSaveFormat::sfWebM: O.Quality = 55; break;
    default: O.Quality = 75; break;
    }
    return O;
}

int EncoderQualityValue(TSaveFormat Format, int Quality)
{
    const int Q = std::clamp(Quality, 1, 100);
    // Linear map onto the encoder's worst value: Q 100 gives 0, the best, and Q 1 gives
    // round(Worst × 0.99), so 62 of 63 for AVIF and VP9 and 50 of 51 for H.264.
    auto Scale = [Q](int Worst) { return int(std::lround(double(Worst) * (100 - Q) / 100.0)); };
    switch (Format) {
    case TSaveFormat::sfAvif: return Scale(63);
    case TSaveFormat::sfMp4: return Scale(51);
    case TSaveFormat::sfWebM: return Scale(63);
    // WebP, and any other format, use the clamped Q itself.
    default: return Q;
    }
}

TEncodeFrames FramesOf(const TEditableImage& Img)
{
    TEncodeFrames F;
    F.Width = Img.ScreenWidth;
    F.Height = Img.ScreenHeight;
    F.Plays = PlaysOf(Img.Looping, Img.RepeatCount);
    // Forced opaque so that the background never adds transparency.
    F.Background = Img.BackgroundColor | 0xFF000000u;
    for (const TEditableFrame& Frame : Img.Frames) {
        // Read() gives a TPictureRef that Pinned holds for as long as Pictures points at its
        // picture.
        F.Pinned.push_back(Frame.B.Read());
        F.Pictures.push_back(&*F.Pinned.back());
        F.Delays.push_back(Frame.AnimateInterval);
    }
    return F;
}

std::vector<std::uint8_t> EncodeAnimation(const TEncodeFrames& Frames, TSaveFormat Format, const TFormatOptions& Options,
                                          const TEncodeProgress& Progress)
{
    // Checked before any encoding, so no encoder reads Width × Height pixels from a smaller
    // picture.
    if (Frames.Pictures.empty() || Frames.Width <= 0 || Frames.Height <= 0)
        throw EDocumentError(anim_msg::NoFrames);
    for (const TBitmap32* P : Frames.Pictures)
        if (!P || P->Width() != Frames.Width || P->Height() != Frames.Height)
            throw EDocumentError("The frames are not all of the animation's size");
    switch (Format) {
    case TSaveFormat::sfWebP: return EncodeWebP(ShownFrames(Frames), Options, Progress);
    case TSaveFormat::sfAvif: return EncodeAvif(ShownFrames(Frames), Options, Progress);
    // APNG gets every frame, zero delays included; the other formats drop unseen frames first.
    case TSaveFormat::sfApng: return EncodeWithMediaLibraries(Frames, Format, Options, Progress);
    case TSaveFormat::sfMp4:
    case TSaveFormat::sfWebM: return EncodeWithMediaLibraries(ShownFrames(Frames), Format, Options, Progress);
    case TSaveFormat::sfGif: break;
    }
    // GIF reaches here through its break, and so does any value outside the enum.
    throw EDocumentError("GIF files are written by the save pipeline");
}

std::size_t SaveAnimation(const TEditableImage& Img, const std::filesystem::path& FileName, TSaveFormat Format,
                          const TFormatOptions& Options, const TEncodeProgress& Progress)
{
    // The whole file is built in memory before the write starts, so a failure or cancel while
    // encoding never touches the file.
    const std::vector<std::uint8_t> Bytes = EncodeAnimation(FramesOf(Img), Format, Options, Progress);
    WriteFileAtomic(FileName, Bytes);
    return Bytes.size();
}

TAnimationData DecodeWritten(std::span<const std::uint8_t> Bytes, TSaveFormat Format, std::size_t MemoryLimit)
{
    // WebP, AVIF and APNG bytes go to ReadAnimation; MP4 and WebM bytes are decoded as video.
    return IsVideoFormat(Format) ? DecodeVideo(Bytes, MemoryLimit) : ReadAnimation(Bytes, MemoryLimit);
}

TSizePrediction PredictFileSize(const TEncodeFrames& Frames, TSaveFormat Format, const TFormatOptions& Options,
                                int SampleFrames, const TEncodeProgress& Progress)
{
    TSizePrediction P;
    const int N = int(Frames.Pictures.size());
    // At least 3, so each of the three runs below has at least one frame.
    SampleFrames = std::max(SampleFrames, 3);
    TEncodeFrames Sample = Frames;
    if (N > SampleFrames) {
        // Three runs of consecutive frames, at the start, the middle and the end, so that the
        // encoders' frame-to-frame coding is measured as the whole file will use it.
        Sample.Pictures.clear();
        Sample.Delays.clear();
        const int Run = SampleFrames / 3;
        for (int R = 0; R < 3; ++R) {
            // The runs are spread evenly: N = 100 with SampleFrames 24 gives Run 8 and starts 0,
            // 46 and 92, so the last run ends on the final frame.
            const int Start = R * (N - Run) / 2;
            for (int I = Start; I < Start + Run; ++I) {
                Sample.Pictures.push_back(Frames.Pictures[std::size_t(I)]);
                Sample.Delays.push_back(Frames.Delays[std::size_t(I)]);
            }
        }
    }
    std::vector<std::uint8_t> Bytes = EncodeAnimation(Sample, Format, Options, Progress);
    const int Sampled = int(Sample.Pictures.size());
    P.Exact = Sampled == N;
    // Scaled by frame count: 24 sampled frames that encode to 48000 bytes with N = 100 predict
    // 200000 bytes.
    P.Bytes = P.Exact ? std::int64_t(Bytes.size()) : std::int64_t(double(Bytes.size()) * N / Sampled);
    P.Preview = DecodeWritten(Bytes, Format, DefaultDocumentMemoryLimit());
    // Only an exact prediction keeps the bytes, which the caller can then write without encoding
    // again.
    if (P.Exact)
        P.File = std::move(Bytes);
    return P;
}

}  // namespace loomstep

// The formats written and read back through FFmpeg: APNG, MP4 (H.264) and WebM (VP9).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "animation_writer.h"
#include "av_library.h"

namespace loomstep {

// Declared outside the unnamed namespace, so the definition below is the namespace-level function
// and not a helper local to this file.
std::vector<std::uint8_t> EncodeWithMediaLibraries(const TEncodeFrames& Frames, TSaveFormat Format,
                                                   const TFormatOptions& Options, const TEncodeProgress& Progress);

namespace {

// Size of each AVIO buffer that sits between the muxer or demuxer and the memory callbacks; each
// MemoryIo call allocates a fresh one.
constexpr int IoBufferSize = 64 * 1024;

// Every entry point goes through this first: it throws when the media libraries could not be
// loaded, and it silences library logging before returning the function table.
const TAvApi& MediaApi()
{
    if (!MediaLibraries())
        throw EDocumentError(format_msg::NoMediaLibraries);
    Av().av_log_set_level(AV_LOG_QUIET);
    return Av();
}

// Turns a negative library result into EDocumentError with the encoder-failed prefix, the stage
// name What and the library's error text; zero and positive results pass.
void Check(int Result, const char* What)
{
    if (Result < 0) {
        char Text[AV_ERROR_MAX_STRING_SIZE] = {};
        Av().av_strerror(Result, Text, sizeof Text);
        throw EDocumentError(std::string(format_msg::EncoderFailed) + What + ": " + Text);
    }
}

// A file in memory that the muxer writes and seeks in (MP4 and APNG go back to finish headers).
struct TMemoryFile {
    // Writing side: grows as the muxer writes and is what the encoder hands back.
    std::vector<std::uint8_t> Bytes;
    std::span<const std::uint8_t> Input;  // what the demuxer reads
    // One cursor shared by all three callbacks; when writing it may sit past the end of Bytes
    // after a seek, and the next write's resize fills the gap with zeros.
    std::size_t Pos = 0;
    // Size reported to seeks: the input's length when reading, else the bytes written so far.
    std::size_t Size() const { return Input.empty() ? Bytes.size() : Input.size(); }
};

// Writes at Pos rather than at the end, so the muxer can seek back and overwrite a header; e.g.
// Pos 10 and Size 4 on 12 bytes grows Bytes to 14 and overwrites bytes 10 to 13.
int WriteToMemory(void* Opaque, std::uint8_t* Buffer, int Size)
{
    auto& F = *static_cast<TMemoryFile*>(Opaque);
    if (Size <= 0)
        return 0;
    if (F.Bytes.size() < F.Pos + std::size_t(Size))
        F.Bytes.resize(F.Pos + std::size_t(Size));
    std::memcpy(F.Bytes.data() + F.Pos, Buffer, std::size_t(Size));
    F.Pos += std::size_t(Size);
    return Size;
}

// Copies at most the bytes left, and returns AVERROR_EOF once Pos reaches the input's end, which
// is how the demuxer learns the file ended.
int ReadFromMemory(void* Opaque, std::uint8_t* Buffer, int Size)
{
    auto& F = *static_cast<TMemoryFile*>(Opaque);
    if (F.Pos >= F.Input.size())
        return AVERROR_EOF;
    const std::size_t N = std::min(std::size_t(std::max(Size, 0)), F.Input.size() - F.Pos);
    std::memcpy(Buffer, F.Input.data() + F.Pos, N);
    F.Pos += N;
    return int(N);
}

std::int64_t SeekInMemory(void* Opaque, std::int64_t Offset, int Whence)
{
    auto& F = *static_cast<TMemoryFile*>(Opaque);
    const auto Size = std::int64_t(F.Size());
    // AVSEEK_SIZE asks only for the total size; the cursor does not move.
    if (Whence & AVSEEK_SIZE)
        return Size;
    std::int64_t Base = 0;
    // AVSEEK_FORCE is masked off because a seek in memory is always cheap.
    switch (Whence & ~AVSEEK_FORCE) {
    case SEEK_SET: Base = 0; break;
    case SEEK_CUR: Base = std::int64_t(F.Pos); break;
    case SEEK_END: Base = Size; break;
    default: return -1;
    }
    const std::int64_t To = Base + Offset;
    // Reading may not go past the input; writing may, since WriteToMemory grows the bytes at the
    // next write.
    if (To < 0 || (!F.Input.empty() && To > Size))
        return -1;
    F.Pos = std::size_t(To);
    return To;
}

// Frees Io->buffer before the context itself; reading the pointer from the context, rather than
// keeping the one MemoryIo allocated, covers a buffer the library has replaced.
struct TIoDeleter {
    void operator()(AVIOContext* Io) const
    {
        Av().av_free(Io->buffer);
        Av().avio_context_free(&Io);
    }
};
// Wraps File in a custom AVIO context: read and seek callbacks for reading, write and seek for
// writing. If the context cannot be made, the buffer is freed here and bad_alloc thrown.
std::unique_ptr<AVIOContext, TIoDeleter> MemoryIo(TMemoryFile& File, bool Writing)
{
    auto* Buffer = static_cast<std::uint8_t*>(Av().av_malloc(IoBufferSize));
    if (!Buffer)
        throw std::bad_alloc();
    AVIOContext* Io = Av().avio_alloc_context(Buffer, IoBufferSize, Writing ? 1 : 0, &File,
                                              Writing ? nullptr : ReadFromMemory, Writing ? WriteToMemory : nullptr,
                                              SeekInMemory);
    if (!Io) {
        Av().av_free(Buffer);
        throw std::bad_alloc();
    }
    return std::unique_ptr<AVIOContext, TIoDeleter>(Io);
}

// Each deleter calls the matching library free function, so the unique_ptrs below release their
// objects on every path, including the throws from Check.
struct TOutputDeleter {
    void operator()(AVFormatContext* C) const { Av().avformat_free_context(C); }
};
struct TInputDeleter {
    void operator()(AVFormatContext* C) const { Av().avformat_close_input(&C); }
};
struct TCodecDeleter {
    void operator()(AVCodecContext* C) const { Av().avcodec_free_context(&C); }
};
struct TFrameDeleter {
    void operator()(AVFrame* F) const { Av().av_frame_free(&F); }
};
struct TPacketDeleter {
    void operator()(AVPacket* P) const { Av().av_packet_free(&P); }
};
struct TSwsDeleter {
    void operator()(SwsContext* S) const { Av().sws_freeContext(S); }
};

// Which source frame each output frame shows, and its time stamps in the time base.
struct TTimeline {
    // Milliseconds by default; the constant-rate video path replaces this with 1/Fps.
    AVRational TimeBase{1, 1000};
    AVRational FrameRate{25, 1};  // a hint for the encoders' rate control
    // Source[K] is the index into Frames.Pictures that output frame K shows; Pts and Durations run
    // parallel to it in TimeBase units.
    std::vector<std::size_t> Source;
    std::vector<std::int64_t> Pts, Durations;
};

// Two cases. Exact timing, which APNG always gets, gives one output frame per picture with
// millisecond stamps. Otherwise frames are resampled at a fixed rate, and a picture repeats for as
// long as its delay lasts. Negative delays count as zero.
TTimeline Timeline(const TEncodeFrames& Frames, const TFormatOptions& Options, bool Video)
{
    TTimeline T;
    std::int64_t Total = 0;
    for (std::int32_t D : Frames.Delays)
        Total += std::max(D, 0);
    const std::size_t N = Frames.Pictures.size();
    if (!Video || Options.Timing == TVideoTiming::vtExact) {
        // Milliseconds: every delay stays exact.
        std::int64_t At = 0;
        for (std::size_t I = 0; I < N; ++I) {
            T.Source.push_back(I);
            T.Pts.push_back(At);
            T.Durations.push_back(std::max(Frames.Delays[I], 0));
            At += std::max(Frames.Delays[I], 0);
        }
        // Average rate for rate control, kept to three decimals: e.g. 4 frames over 500 ms give 8
        // fps, stored as 8000/1000; a total delay of zero falls back to 25.
        const double Fps = Total > 0 ? 1000.0 * double(N) / double(Total) : 25.0;
        T.FrameRate = {std::max(1, int(std::lround(Fps * 1000))), 1000};
        return T;
    }
    const int Fps = std::clamp(Options.Fps, 1, 60);
    T.TimeBase = {1, Fps};
    T.FrameRate = {Fps, 1};
    // Output frame count rounds up and is at least one: e.g. 250 ms at 10 fps gives (2500 + 999) /
    // 1000 = 3 frames.
    const std::int64_t Count = std::max<std::int64_t>(1, (Total * Fps + 999) / 1000);
    std::size_t I = 0;
    std::int64_t End = N ? Frames.Delays[0] : 0;  // when frame I ends, ms
    for (std::int64_t K = 0; K < Count; ++K) {
        const std::int64_t Ms = K * 1000 / Fps;
        while (I + 1 < N && Ms >= End)
            End += std::max(Frames.Delays[++I], 0);
        T.Source.push_back(I);
        T.Pts.push_back(K);
        T.Durations.push_back(1);
    }
    return T;
}

// A pixel counts as transparent when its value is below 0xFF000000; Bits() is read as Width ×
// Height packed pixels.
bool FrameHasTransparency(const TBitmap32& B)
{
    const TColor32* P = B.Bits();
    const std::size_t N = std::size_t(B.Width()) * std::size_t(B.Height());
    return std::any_of(P, P + N, [](TColor32 C) { return C < 0xFF000000u; });
}

}  // namespace

// Chooses muxer, encoder and pixel format from Format, builds the timeline, opens the encoder and
// stream, and writes the header into a memory file. It then converts, sends and drains each
// timeline frame, flushes, writes the trailer and returns the bytes. Any library failure throws
// through Check.
std::vector<std::uint8_t> EncodeWithMediaLibraries(const TEncodeFrames& Frames, TSaveFormat Format,
                                                   const TFormatOptions& Options, const TEncodeProgress& Progress)
{
    const TAvApi& F = MediaApi();
    // Anything that is neither APNG nor MP4 is written as WebM with VP9.
    const bool Apng = Format == TSaveFormat::sfApng, Mp4 = Format == TSaveFormat::sfMp4;
    const char* MuxerName = Apng ? "apng" : Mp4 ? "mp4" : "webm";
    const char* EncoderName = Apng ? "apng" : Mp4 ? "libx264" : "libvpx-vp9";
    // Alpha is used only when the format keeps it and some picture actually has a non-opaque
    // pixel, so fully opaque animations get the format without alpha.
    bool Alpha = false;
    if (KeepsAlpha(Format))
        Alpha = std::any_of(Frames.Pictures.begin(), Frames.Pictures.end(),
                            [](const TBitmap32* B) { return FrameHasTransparency(*B); });
    const AVPixelFormat Pixels = Apng    ? (Alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24)
                                 : Alpha ? AV_PIX_FMT_YUVA420P
                                         : AV_PIX_FMT_YUV420P;
    // H.264 in 4:2:0 needs even sides: the picture is padded by repeating its last column and row.
    const int W = Frames.Width + (Mp4 ? Frames.Width % 2 : 0), H = Frames.Height + (Mp4 ? Frames.Height % 2 : 0);
    // APNG always takes the exact millisecond timeline.
    const TTimeline T = Timeline(Frames, Options, !Apng);

    AVFormatContext* RawOutput = nullptr;
    Check(F.avformat_alloc_output_context2(&RawOutput, nullptr, MuxerName, nullptr), "muxer");
    const std::unique_ptr<AVFormatContext, TOutputDeleter> Output(RawOutput);
    const AVCodec* Codec = F.avcodec_find_encoder_by_name(EncoderName);
    if (!Codec) {
        std::string Message = format_msg::NoEncoder;
        // The encoder's name replaces the first %s in the message.
        throw EDocumentError(Message.replace(Message.find("%s"), 2, EncoderName));
    }
    const std::unique_ptr<AVCodecContext, TCodecDeleter> Ctx(F.avcodec_alloc_context3(Codec));
    if (!Ctx)
        throw std::bad_alloc();
    Ctx->width = W;
    Ctx->height = H;
    Ctx->pix_fmt = Pixels;
    Ctx->time_base = T.TimeBase;
    Ctx->framerate = T.FrameRate;
    if (!Apng) {
        // sRGB pictures in BT.601 YUV of limited range, and the file says so.
        Ctx->color_range = AVCOL_RANGE_MPEG;
        Ctx->colorspace = AVCOL_SPC_SMPTE170M;
        Ctx->color_primaries = AVCOL_PRI_BT709;
        Ctx->color_trc = AVCOL_TRC_IEC61966_2_1;
    }
    // Muxers that store codec headers once, such as MP4, need the encoder to put them in extradata
    // rather than in the stream.
    if (Output->oformat->flags & AVFMT_GLOBALHEADER)
        Ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Ctx->thread_count = 0;  // as many as the machine has (the libraries' default is one)
    AVDictionary* CodecOptions = nullptr;
    // The same quality value goes to both video encoders as crf; the APNG branch does not use it.
    const std::string Crf = std::to_string(EncoderQualityValue(Format, Options.Quality));
    if (Mp4) {
        F.av_dict_set(&CodecOptions, "crf", Crf.c_str(), 0);
        F.av_dict_set(&CodecOptions, "preset", "medium", 0);
    } else if (!Apng) {
        Ctx->bit_rate = 0;  // constant quality
        F.av_dict_set(&CodecOptions, "crf", Crf.c_str(), 0);
        F.av_dict_set(&CodecOptions, "deadline", "good", 0);
        F.av_dict_set(&CodecOptions, "cpu-used", "4", 0);
        F.av_dict_set(&CodecOptions, "row-mt", "1", 0);
    } else {
        // APNG: the PNG row filter is chosen row by row.
        F.av_dict_set(&CodecOptions, "pred", "mixed", 0);
    }
    const int Opened = F.avcodec_open2(Ctx.get(), Codec, &CodecOptions);
    // The dictionary is freed before Check so that a failed open does not leave it allocated;
    // options the encoder did not take stay in it and are dropped here.
    F.av_dict_free(&CodecOptions);
    Check(Opened, EncoderName);
    AVStream* Stream = F.avformat_new_stream(Output.get(), nullptr);
    if (!Stream)
        throw std::bad_alloc();
    Check(F.avcodec_parameters_from_context(Stream->codecpar, Ctx.get()), "stream");
    // The muxer may change the stream's time base in avformat_write_header, which is why Drain
    // rescales each packet from the encoder's time base.
    Stream->time_base = Ctx->time_base;

    TMemoryFile File;
    const auto Io = MemoryIo(File, true);
    Output->pb = Io.get();
    AVDictionary* MuxerOptions = nullptr;
    if (Apng) {
        // Play count kept within 0..65535; in APNG, 0 means play forever.
        F.av_dict_set(&MuxerOptions, "plays", std::to_string(std::clamp(Frames.Plays, 0, 65535)).c_str(), 0);
        // The last frame has no next one to take its delay from.
        const std::string Last = std::to_string(T.Durations.back()) + "/1000";
        F.av_dict_set(&MuxerOptions, "final_delay", Last.c_str(), 0);
    }
    const int Started = F.avformat_write_header(Output.get(), &MuxerOptions);
    F.av_dict_free(&MuxerOptions);
    Check(Started, MuxerName);

    const std::unique_ptr<AVFrame, TFrameDeleter> Picture(F.av_frame_alloc());
    const std::unique_ptr<AVPacket, TPacketDeleter> Packet(F.av_packet_alloc());
    if (!Picture || !Packet)
        throw std::bad_alloc();
    Picture->format = Pixels;
    Picture->width = W;
    Picture->height = H;
    // Allocates the frame's planes once; each frame below reuses them after
    // av_frame_make_writable.
    Check(F.av_frame_get_buffer(Picture.get(), 0), "frame");
    const std::unique_ptr<SwsContext, TSwsDeleter> Sws(
        F.sws_getCachedContext(nullptr, W, H, AV_PIX_FMT_BGRA, W, H, Pixels, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!Sws)
        throw EDocumentError(std::string(format_msg::EncoderFailed) + "no colour conversion");
    // For YUV targets: BT.601 both ways, full-range input (1) into limited-range output (0), with
    // brightness 0 and contrast and saturation of 1.0 in 16.16, which matches the colour tags set
    // on the encoder.
    if (!Apng) {
        const int* Bt601 = F.sws_getCoefficients(SWS_CS_ITU601);
        F.sws_setColorspaceDetails(Sws.get(), Bt601, 1, Bt601, 0, 0, 1 << 16, 1 << 16);
    }

    // E.g. a packet with pts 4 gets the duration that was stored for the timeline frame with pts
    // 4, whatever order it arrives in.
    std::map<std::int64_t, std::int64_t> DurationAt;  // by time stamp: packets come in coding order
    // Takes every packet that is ready now; EAGAIN means the encoder wants more frames, and EOF
    // means it has been flushed.
    auto Drain = [&] {
        for (;;) {
            const int R = F.avcodec_receive_packet(Ctx.get(), Packet.get());
            if (R == AVERROR(EAGAIN) || R == AVERROR_EOF)
                return;
            Check(R, EncoderName);
            if (const auto It = DurationAt.find(Packet->pts); It != DurationAt.end())
                Packet->duration = It->second;
            F.av_packet_rescale_ts(Packet.get(), Ctx->time_base, Stream->time_base);
            Packet->stream_index = Stream->index;
            Check(F.av_interleaved_write_frame(Output.get(), Packet.get()), MuxerName);
        }
    };
    // MP4 frames over the background colour, padded; the other formats read the frames as they are.
    TBitmap32 Scratch;
    const std::size_t Count = T.Source.size();
    for (std::size_t K = 0; K < Count; ++K) {
        const TBitmap32* Source = Frames.Pictures[T.Source[K]];
        // A frame is copied only when it needs padding or has transparency to flatten; otherwise
        // it goes to the converter as it is.
        if (Mp4 && (W != Source->Width() || H != Source->Height() || FrameHasTransparency(*Source))) {
            Scratch.SetSize(W, H);
            for (int Y = 0; Y < H; ++Y) {
                // Clamping Y and X repeats the last row and column into the padding.
                const TColor32* Row = Source->ScanLine(std::min(Y, Source->Height() - 1));
                TColor32* To = Scratch.ScanLine(Y);
                for (int X = 0; X < W; ++X)
                    To[X] = BlendReg(Row[std::min(X, Source->Width() - 1)], Frames.Background);
            }
            Source = &Scratch;
        }
        Check(F.av_frame_make_writable(Picture.get()), "frame");
        const std::uint8_t* SourceData[1] = {reinterpret_cast<const std::uint8_t*>(Source->Bits())};
        const int SourceStride[1] = {W * 4};
        F.sws_scale(Sws.get(), SourceData, SourceStride, 0, H, Picture->data, Picture->linesize);
        Picture->pts = T.Pts[K];
        DurationAt[T.Pts[K]] = T.Durations[K];
        Check(F.avcodec_send_frame(Ctx.get(), Picture.get()), EncoderName);
        Drain();
        if (Progress)
            Progress(int(100 * (K + 1) / Count));
    }
    // A null frame flushes the encoder; the Drain after it collects the packets it held back.
    Check(F.avcodec_send_frame(Ctx.get(), nullptr), EncoderName);
    Drain();
    Check(F.av_write_trailer(Output.get()), MuxerName);
    // Clears the output's pointer to the memory context before Io's deleter frees it; Io was
    // declared later, so it is destroyed before Output.
    Output->pb = nullptr;
    return std::move(File.Bytes);
}

// Decodes a video file held in memory into BGRA frames with millisecond delays. It throws TooLarge
// when the frames would pass MemoryLimit, and NoFrames when nothing decodes.
TAnimationData DecodeVideo(std::span<const std::uint8_t> Bytes, std::size_t MemoryLimit)
{
    const TAvApi& F = MediaApi();
    TMemoryFile File;
    File.Input = Bytes;
    const auto Io = MemoryIo(File, false);
    AVFormatContext* Raw = F.avformat_alloc_context();
    if (!Raw)
        throw std::bad_alloc();
    Raw->pb = Io.get();
    // Marks pb as the caller's, so closing the input leaves it to Io's deleter.
    Raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    Check(F.avformat_open_input(&Raw, nullptr, nullptr, nullptr), "file");
    const std::unique_ptr<AVFormatContext, TInputDeleter> Input(Raw);
    Check(F.avformat_find_stream_info(Input.get(), nullptr), "file");
    const AVCodec* Codec = nullptr;
    // Picks the best video stream and its default decoder; a negative result, such as no video
    // stream, throws through Check.
    const int StreamIndex = F.av_find_best_stream(Input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &Codec, 0);
    Check(StreamIndex, "video stream");
    const AVStream* Stream = Input->streams[StreamIndex];
    // FFmpeg's own VP9 decoder leaves out the alpha channel that libvpx's reads.
    if (Stream->codecpar->codec_id == AV_CODEC_ID_VP9)
        if (const AVCodec* WithAlpha = F.avcodec_find_decoder_by_name("libvpx-vp9"))
            Codec = WithAlpha;
    const std::unique_ptr<AVCodecContext, TCodecDeleter> Ctx(F.avcodec_alloc_context3(Codec));
    if (!Ctx)
        throw std::bad_alloc();
    Check(F.avcodec_parameters_to_context(Ctx.get(), Stream->codecpar), "decoder");
    Check(F.avcodec_open2(Ctx.get(), Codec, nullptr), "decoder");
    const std::unique_ptr<AVFrame, TFrameDeleter> Frame(F.av_frame_alloc());
    const std::unique_ptr<AVPacket, TPacketDeleter> Packet(F.av_packet_alloc());
    if (!Frame || !Packet)
        throw std::bad_alloc();
    TAnimationData Result;
    std::vector<std::int64_t> Starts;  // ms
    std::int64_t LastDuration = 0;
    SwsContext* Sws = nullptr;  // made again when the frames' format changes
    auto Take = [&] {
        for (;;) {
            const int R = F.avcodec_receive_frame(Ctx.get(), Frame.get());
            if (R == AVERROR(EAGAIN) || R == AVERROR_EOF)
                return;
            Check(R, "decoder");
            const std::uint64_t FrameBytes = std::uint64_t(Frame->width) * std::uint64_t(Frame->height) * 4;
            // Counts this frame and one more against the limit: e.g. 1000×1000 frames take
            // 4,000,000 bytes each, so a 40,000,000 limit keeps at most 9 frames. A zero-size
            // frame throws too.
            if (FrameBytes == 0 || Result.Frames.size() + 2 > MemoryLimit / FrameBytes)
                throw EDocumentError(doc_msg::TooLarge);
            // The cached context is kept while size and format stay the same and rebuilt when they
            // change; Sws is owned here and freed on both exits below.
            Sws = F.sws_getCachedContext(Sws, Frame->width, Frame->height, AVPixelFormat(Frame->format), Frame->width,
                                         Frame->height, AV_PIX_FMT_BGRA, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
            if (!Sws)
                throw EDocumentError(std::string(format_msg::EncoderFailed) + "no colour conversion");
            // BT.709 only when the frame says so, BT.601 otherwise; input is full range for JPEG
            // range and limited otherwise, and output is always full range.
            const int* Matrix = F.sws_getCoefficients(Frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
            F.sws_setColorspaceDetails(Sws, Matrix, Frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0, Matrix, 1, 0, 1 << 16,
                                       1 << 16);
            TAnimationFrame Out;
            Out.Picture.SetSize(Frame->width, Frame->height, 0xFF000000u);
            std::uint8_t* To[1] = {reinterpret_cast<std::uint8_t*>(Out.Picture.Bits())};
            const int ToStride[1] = {Frame->width * 4};
            F.sws_scale(Sws, Frame->data, Frame->linesize, 0, Frame->height, To, ToStride);
            // Frames without a time stamp count as starting at 0.
            const std::int64_t Ts = Frame->best_effort_timestamp == AV_NOPTS_VALUE ? 0 : Frame->best_effort_timestamp;
            Starts.push_back(F.av_rescale_q(Ts, Stream->time_base, AVRational{1, 1000}));
            // Only the last frame's value is used, as its delay.
            LastDuration = F.av_rescale_q(Frame->pkt_duration, Stream->time_base, AVRational{1, 1000});
            Result.Frames.push_back(std::move(Out));
            F.av_frame_unref(Frame.get());
        }
    };
    // The try frees Sws on any throw, since no unique_ptr holds it.
    try {
        while (F.av_read_frame(Input.get(), Packet.get()) >= 0) {
            if (Packet->stream_index == StreamIndex) {
                const int Sent = F.avcodec_send_packet(Ctx.get(), Packet.get());
                // The packet is released before Check, so a rejected packet stays referenced on no
                // path.
                F.av_packet_unref(Packet.get());
                Check(Sent, "decoder");
                Take();
            } else {
                F.av_packet_unref(Packet.get());
            }
        }
        // A null packet flushes the decoder; Take collects the frames it held back.
        F.avcodec_send_packet(Ctx.get(), nullptr);
        Take();
    } catch (...) {
        F.sws_freeContext(Sws);
        throw;
    }
    F.sws_freeContext(Sws);
    if (Result.Frames.empty())
        throw EDocumentError(anim_msg::NoFrames);
    // The last frame lasts until the file ends when the decoder does not pass its duration on.
    if (LastDuration <= 0 && Input->duration != AV_NOPTS_VALUE)
        LastDuration = F.av_rescale_q(Input->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, 1000}) - Starts.back();
    for (std::size_t I = 0; I < Result.Frames.size(); ++I)
        Result.Frames[I].Delay = std::int32_t(I + 1 < Starts.size() ? Starts[I + 1] - Starts[I] : std::max<std::int64_t>(LastDuration, 0));
    return Result;
}

}  // namespace loomstep

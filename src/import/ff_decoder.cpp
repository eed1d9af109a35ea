#include "ff_decoder.h"

#include "av_library.h"

#include <utility>

static_assert(loomstep::NoTimeStamp == AV_NOPTS_VALUE, "unknown times are the library's own value");

namespace loomstep {

namespace {

bool IsKeyFrame(const AVFrame* Frame)
{
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
    return (Frame->flags & AV_FRAME_FLAG_KEY) != 0;
#else
    return Frame->key_frame != 0;
#endif
}

// Times this far before the first frame are certainly before any frame of the file.
constexpr std::int64_t LowestSearchTime = -2'000'000;

}  // namespace

struct TFFDecoder::TImpl {
    // Without the media libraries nothing opens and nothing is called.
    const bool Ready = MediaLibraries() != nullptr;
    AVFormatContext* Fmt = nullptr;
    AVCodecContext* Codec = nullptr;
    AVStream* Stream = nullptr;
    int StreamIndex = -1;
    AVPacket* Packet = nullptr;
    AVFrame* Current = nullptr;  // the frame last handed out
    AVFrame* Spare = nullptr;    // the frame being received
    AVFrame* Ahead = nullptr;    // a frame decoded ahead, handed out by the next Decode
    bool HasAhead = false;
    bool HasCurrent = false;
    bool Flushed = false;  // the end of the stream was sent to the decoder
    TDecodedFrameInfo Info;
    std::int64_t Start = 0;  // the file's start time, microseconds
    SwsContext* Sws = nullptr;
    int SwsColorspace = -1;
    int SwsRange = -1;

    TImpl()
    {
        if (!Ready) return;
        Packet = Av().av_packet_alloc();
        Current = Av().av_frame_alloc();
        Spare = Av().av_frame_alloc();
        Ahead = Av().av_frame_alloc();
    }
    ~TImpl()
    {
        if (!Ready) return;
        Close();
        Av().av_packet_free(&Packet);
        Av().av_frame_free(&Current);
        Av().av_frame_free(&Spare);
        Av().av_frame_free(&Ahead);
    }

    void Close()
    {
        if (!Ready) return;
        Av().sws_freeContext(Sws);
        Sws = nullptr;
        SwsColorspace = SwsRange = -1;
        Av().avcodec_free_context(&Codec);
        Av().avformat_close_input(&Fmt);
        Stream = nullptr;
        StreamIndex = -1;
        Av().av_frame_unref(Current);
        Av().av_frame_unref(Ahead);
        HasCurrent = HasAhead = Flushed = false;
        Info = {};
        Start = 0;
    }

    bool CanDecode() const { return Fmt && Codec && Stream; }

    std::int64_t TimeOf(const AVFrame* Frame) const
    {
        std::int64_t Ts = Frame->best_effort_timestamp;
        if (Ts == AV_NOPTS_VALUE) Ts = Frame->pts;
        if (Ts == AV_NOPTS_VALUE) return NoTimeStamp;
        return Av().av_rescale_q(Ts, Stream->time_base, AV_TIME_BASE_Q) - Start;
    }

    // The next frame of the decoder into Out; reads packets as the decoder asks and drains it at
    // the end of the file.
    bool Receive(AVFrame* Out)
    {
        if (!CanDecode()) return false;
        for (;;) {
            const int R = Av().avcodec_receive_frame(Codec, Out);
            if (R == 0) return true;
            if (R != AVERROR(EAGAIN) || Flushed) return false;
            if (Av().av_read_frame(Fmt, Packet) < 0) {
                Av().avcodec_send_packet(Codec, nullptr);
                Flushed = true;
                continue;
            }
            // A packet the decoder rejects is skipped; the next key frame recovers.
            if (Packet->stream_index == StreamIndex) Av().avcodec_send_packet(Codec, Packet);
            Av().av_packet_unref(Packet);
        }
    }

    void MakeCurrent(AVFrame* Frame)
    {
        Av().av_frame_unref(Current);
        Av().av_frame_move_ref(Current, Frame);
        HasCurrent = true;
        Info.PTS = TimeOf(Current);
        Info.Width = Current->width;
        Info.Height = Current->height;
        Info.KeyFrame = IsKeyFrame(Current);
    }

    // The next frame in display order into Out, the one decoded ahead first.
    bool Next(AVFrame* Out)
    {
        if (HasAhead) {
            Av().av_frame_unref(Out);
            Av().av_frame_move_ref(Out, Ahead);
            HasAhead = false;
            return true;
        }
        return Receive(Out);
    }

    bool Decode()
    {
        if (!Next(Spare)) return false;
        MakeCurrent(Spare);
        return true;
    }

    bool Seek(std::int64_t Time, TSeekFlag Flag)
    {
        if (!CanDecode()) return false;
        std::int64_t Target = Time;
        if (Time != NoTimeStamp) Target = Av().av_rescale_q(Time + Start, AV_TIME_BASE_Q, Stream->time_base);
        const int Flags = Flag == TSeekFlag::sfBackward ? AVSEEK_FLAG_BACKWARD : Flag == TSeekFlag::sfAny ? AVSEEK_FLAG_ANY : 0;
        if (Av().av_seek_frame(Fmt, StreamIndex, Target, Flags) < 0) return false;
        Av().avcodec_flush_buffers(Codec);
        Av().av_frame_unref(Ahead);
        HasAhead = false;
        Flushed = false;
        return true;
    }

    // Seeks so that the first frame decoded afterwards is before T, and decodes it into Out.
    // Containers index key frames by decoding time, which can lie after the display time, so the
    // target moves further back until the first frame really is earlier.
    bool SeekBefore(std::int64_t T, AVFrame* Out)
    {
        std::int64_t Step = 1;
        for (int Attempt = 0; Attempt < 24; ++Attempt) {
            const std::int64_t Target = T - Step;
            if (Seek(Target, TSeekFlag::sfBackward) && Receive(Out)) {
                const std::int64_t First = TimeOf(Out);
                if (First != NoTimeStamp && First < T) return true;
            }
            if (Target < LowestSearchTime) break;
            Step = Step == 1 ? 200'000 : Step * 2;
        }
        return false;
    }

    // Makes the frame at time T (the first one at or after it) current.
    bool PositionAt(std::int64_t T)
    {
        if (!SeekBefore(T + 1, Spare)) {
            // T may be before the first frame: take the first frame there is.
            if (!Seek(LowestSearchTime, TSeekFlag::sfBackward) || !Receive(Spare)) return false;
        }
        for (;;) {
            const std::int64_t Time = TimeOf(Spare);
            if (Time != NoTimeStamp && Time >= T) break;
            if (!Receive(Ahead)) break;
            std::swap(Spare, Ahead);
        }
        Av().av_frame_unref(Ahead);
        MakeCurrent(Spare);
        return true;
    }

    // Puts the frame that was current at time T back, when a step failed.
    void Restore(std::int64_t T)
    {
        if (T != NoTimeStamp) PositionAt(T);
    }

    bool DecodePreviousFrame()
    {
        if (!HasCurrent || Info.PTS == NoTimeStamp) return false;
        const std::int64_t T = Info.PTS;
        // Found: the latest frame before T so far (in Spare); Ahead receives the next one.
        if (!SeekBefore(T, Spare)) {
            Restore(T);
            return false;
        }
        for (;;) {
            if (!Receive(Ahead)) {
                HasAhead = false;
                break;
            }
            const std::int64_t Time = TimeOf(Ahead);
            if (Time == NoTimeStamp || Time >= T) {
                HasAhead = true;  // the frame we came from comes next
                break;
            }
            std::swap(Spare, Ahead);
        }
        MakeCurrent(Spare);
        return true;
    }

    bool DecodePreviousKeyFrame()
    {
        if (!HasCurrent || Info.PTS == NoTimeStamp) return false;
        const std::int64_t T = Info.PTS;
        if (!SeekBefore(T, Spare)) {
            Restore(T);
            return false;
        }
        // The first frame after a seek starts a group even when the codec does not flag it.
        std::int64_t Key = TimeOf(Spare);
        while (Receive(Spare)) {
            const std::int64_t Time = TimeOf(Spare);
            if (Time == NoTimeStamp || Time >= T) break;
            if (IsKeyFrame(Spare)) Key = Time;
        }
        return PositionAt(Key);
    }

    bool DecodeNextKeyFrame()
    {
        if (!CanDecode()) return false;
        const std::int64_t T = HasCurrent ? Info.PTS : NoTimeStamp;
        while (Next(Spare)) {
            if (IsKeyFrame(Spare)) {
                MakeCurrent(Spare);
                return true;
            }
        }
        Restore(T);
        return false;
    }

    bool CopyToBitmap(TBitmap32& Bitmap)
    {
        if (!HasCurrent || Info.Width <= 0 || Info.Height <= 0) {
            Bitmap.SetSize(0, 0);
            return false;
        }
        const int W = Info.Width, H = Info.Height;
        Bitmap.SetSize(W, H, 0xFF000000);
        const auto Format = AVPixelFormat(Current->format);
        Sws = Av().sws_getCachedContext(Sws, W, H, Format, W, H, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!Sws) return false;
        // Untagged video is BT.601, as the reference tools assume; full-range formats and tags
        // are honoured.
        const AVPixFmtDescriptor* Desc = Av().av_pix_fmt_desc_get(Format);
        const bool Yuv = Desc && !(Desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) && Desc->nb_components >= 3;
        if (Yuv) {
            int Colorspace = Current->colorspace;
            if (Colorspace == AVCOL_SPC_UNSPECIFIED || Colorspace == AVCOL_SPC_RGB || Colorspace == AVCOL_SPC_RESERVED)
                Colorspace = SWS_CS_ITU601;
            const bool FullFormat = Format == AV_PIX_FMT_YUVJ420P || Format == AV_PIX_FMT_YUVJ422P ||
                                    Format == AV_PIX_FMT_YUVJ444P || Format == AV_PIX_FMT_YUVJ440P ||
                                    Format == AV_PIX_FMT_YUVJ411P;
            const int Range = (FullFormat || Current->color_range == AVCOL_RANGE_JPEG) ? 1 : 0;
            if (Colorspace != SwsColorspace || Range != SwsRange) {
                Av().sws_setColorspaceDetails(Sws, Av().sws_getCoefficients(Colorspace), Range, Av().sws_getCoefficients(SWS_CS_DEFAULT),
                                         1, 0, 1 << 16, 1 << 16);
                SwsColorspace = Colorspace;
                SwsRange = Range;
            }
        }
        std::uint8_t* Dst[4] = {reinterpret_cast<std::uint8_t*>(Bitmap.Bits()), nullptr, nullptr, nullptr};
        const int DstStride[4] = {W * 4, 0, 0, 0};
        if (Av().sws_scale(Sws, Current->data, Current->linesize, 0, H, Dst, DstStride) != H) {
            Bitmap.Clear(0xFF000000);
            return false;
        }
        Bitmap.ResetAlpha(255);
        return true;
    }
};

TFFDecoder::TFFDecoder() : F(std::make_unique<TImpl>()) {}
TFFDecoder::~TFFDecoder() = default;

bool TFFDecoder::LoadFile(const std::filesystem::path& FileName)
{
    F->Close();
    if (!F->Ready) return false;
    Av().av_log_set_level(AV_LOG_QUIET);
    // A local file only: names that look like other protocols are not followed, and nothing
    // inside the file may open network or other resources.
    AVDictionary* Options = nullptr;
    Av().av_dict_set(&Options, "protocol_whitelist", "file", 0);
    const std::string Url = "file:" + FileName.string();
    const int Opened = Av().avformat_open_input(&F->Fmt, Url.c_str(), nullptr, &Options);
    Av().av_dict_free(&Options);
    if (Opened < 0) {
        F->Fmt = nullptr;
        return false;
    }
    if (Av().avformat_find_stream_info(F->Fmt, nullptr) < 0) {
        F->Close();
        return false;
    }
    F->Start = F->Fmt->start_time != AV_NOPTS_VALUE ? F->Fmt->start_time : 0;
    for (unsigned I = 0; I < F->Fmt->nb_streams; ++I) {
        AVStream* S = F->Fmt->streams[I];
        if (S->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(S->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            F->Stream = S;
            F->StreamIndex = int(I);
            break;
        }
    }
    if (!F->Stream) return true;
    const AVCodec* Codec = Av().avcodec_find_decoder(F->Stream->codecpar->codec_id);
    if (!Codec) return true;
    F->Codec = Av().avcodec_alloc_context3(Codec);
    if (!F->Codec || Av().avcodec_parameters_to_context(F->Codec, F->Stream->codecpar) < 0) {
        Av().avcodec_free_context(&F->Codec);
        return true;
    }
    F->Codec->pkt_timebase = F->Stream->time_base;
    F->Codec->thread_count = 0;  // as many as the machine has
    if (Av().avcodec_open2(F->Codec, Codec, nullptr) < 0) Av().avcodec_free_context(&F->Codec);
    return true;
}

void TFFDecoder::Close() { F->Close(); }

TFileStreamInfo TFFDecoder::FileStreamInfo() const
{
    TFileStreamInfo Info;
    if (F->Fmt && F->Fmt->duration != AV_NOPTS_VALUE && F->Fmt->duration > 0) Info.Duration = F->Fmt->duration;
    return Info;
}

std::string TFFDecoder::FormatName() const
{
    return F->Fmt && F->Fmt->iformat && F->Fmt->iformat->name ? F->Fmt->iformat->name : "";
}

int TFFDecoder::VideoStreamCount() const
{
    if (!F->Fmt) return 0;
    int Count = 0;
    for (unsigned I = 0; I < F->Fmt->nb_streams; ++I) {
        const AVStream* S = F->Fmt->streams[I];
        if (S->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(S->disposition & AV_DISPOSITION_ATTACHED_PIC)) ++Count;
    }
    return Count;
}

TVideoStreamInfo TFFDecoder::FirstVideoStreamInfo() const
{
    TVideoStreamInfo Info;
    const AVStream* S = F->Stream;
    if (!S) return Info;
    if (S->duration != AV_NOPTS_VALUE && S->duration > 0) Info.DurationScaled = Av().av_rescale_q(S->duration, S->time_base, AV_TIME_BASE_Q);
    Info.FrameRate = {S->r_frame_rate.num, S->r_frame_rate.den};
    Info.AvgFrameRate = {S->avg_frame_rate.num, S->avg_frame_rate.den};
    return Info;
}

bool TFFDecoder::Seek(std::int64_t Time, TSeekFlag Flag) { return F->Seek(Time, Flag); }
bool TFFDecoder::Decode() { return F->Decode(); }
bool TFFDecoder::DecodePreviousFrame() { return F->DecodePreviousFrame(); }
bool TFFDecoder::DecodeNextKeyFrame() { return F->DecodeNextKeyFrame(); }
bool TFFDecoder::DecodePreviousKeyFrame() { return F->DecodePreviousKeyFrame(); }
bool TFFDecoder::HasFrame() const { return F->HasCurrent; }
const TDecodedFrameInfo& TFFDecoder::Frame() const { return F->Info; }
bool TFFDecoder::CopyToBitmap(TBitmap32& Bitmap) { return F->CopyToBitmap(Bitmap); }

}  // namespace loomstep

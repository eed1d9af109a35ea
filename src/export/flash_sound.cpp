/*
 * Prepares a chosen sound file as the data of a Flash event sound, and decodes sounds to PCM for
 * listening. Files are first tested by extension and content. MP3 data whose frames all share one
 * layer-3 kind and a rate that SWF allows is kept byte for byte. Anything else is decoded by
 * TAudioDecoder, which uses libav to read the best audio stream and resample it. The resampled
 * audio feeds an MP3 encoder through an audio FIFO. The MPEG header parser serves both the content
 * test and the walk over kept frames. Failures are raised as EFlashSoundError with a flash_msg
 * text, and failed allocations as std::bad_alloc.
 */
#include "flash_sound.h"

#include "av_library.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>

#include "file_io.h"

namespace loomstep {

namespace {

// The one rate Transcode encodes at, matching the sr44100 it sets on the result.
constexpr int OutRate = 44100;

// Bit rates in kbit/s by version group (0: MPEG 1, 1: MPEG 2 and 2.5), layer and index.
constexpr int BitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};

// Extension with ASCII letters lowered, so ".MP3" compares equal to ".mp3". It is empty when the
// name has none.
std::string LowerExtension(const std::filesystem::path& Name)
{
    std::string Ext = Name.extension().string();
    std::transform(Ext.begin(), Ext.end(), Ext.begin(), [](unsigned char C) { return char(std::tolower(C)); });
    return Ext;
}

// Bit rate and padding are left out, so frames of a variable bit rate stream still count as the
// same kind.
bool SameKind(const TMpegFrame& A, const TMpegFrame& B)
{
    return A.Layer == B.Layer && A.SampleRate == B.SampleRate;
}

// The first offset where MPEG audio frames begin, or npos.
std::size_t FirstFrame(std::span<const std::uint8_t> Bytes)
{
    for (std::size_t I = 0; I + 4 <= Bytes.size(); ++I) {
        if (Bytes[I] != 0xFF)
            continue;
        const auto F = ParseMpegFrame(Bytes.subspan(I));
        if (!F)
            continue;
        if (I + F->Length == Bytes.size())
            return I;
        // The next header's four bytes must lie inside the data before it is parsed.
        if (I + F->Length + 4 <= Bytes.size()) {
            const auto Next = ParseMpegFrame(Bytes.subspan(I + F->Length));
            if (Next && SameKind(*F, *Next))
                return I;
        }
    }
    return std::size_t(-1);
}

// libav objects with their own free functions.
struct TFormatCloser {
    // These libav functions take the pointer's address and reset it. The deleter passes a local
    // copy, so only that copy is reset.
    void operator()(AVFormatContext* C) const { Av().avformat_close_input(&C); }
};
struct TCodecFreer {
    void operator()(AVCodecContext* C) const { Av().avcodec_free_context(&C); }
};
struct TSwrFreer {
    void operator()(SwrContext* C) const { Av().swr_free(&C); }
};
struct TFrameFreer {
    void operator()(AVFrame* F) const { Av().av_frame_free(&F); }
};
struct TPacketFreer {
    void operator()(AVPacket* P) const { Av().av_packet_free(&P); }
};
struct TFifoFreer {
    void operator()(AVAudioFifo* F) const { Av().av_audio_fifo_free(F); }
};

// Only negative libav results are errors. Zero and positive counts, such as those from
// swr_get_out_samples, pass through unchanged.
void Check(int Result, const char* Message)
{
    if (Result < 0)
        throw EFlashSoundError(Message);
}

// An audio file's first audio stream, decoded and resampled frame by frame.
class TAudioDecoder {
public:
    // FFormat takes the format context as soon as it opens, so any later throw closes the file.
    // The stream must be found before its codec parameters can be copied into FDec.
    explicit TAudioDecoder(const std::filesystem::path& File)
    {
        if (!MediaLibraries())
            throw EFlashSoundError(flash_msg::SoundUndecodable);
        AVFormatContext* RawFormat = nullptr;
        Check(Av().avformat_open_input(&RawFormat, File.c_str(), nullptr, nullptr), flash_msg::SoundUndecodable);
        FFormat.reset(RawFormat);
        Check(Av().avformat_find_stream_info(FFormat.get(), nullptr), flash_msg::SoundUndecodable);
        const AVCodec* Decoder = nullptr;
        // A negative result, for a file with no audio stream, is caught by the Check below.
        // Decoder is set only when a decoder exists for the stream.
        FStream = Av().av_find_best_stream(FFormat.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &Decoder, 0);
        Check(FStream, flash_msg::SoundUndecodable);
        if (!Decoder)
            throw EFlashSoundError(flash_msg::SoundUndecodable);
        FDec.reset(Av().avcodec_alloc_context3(Decoder));
        if (!FDec)
            throw std::bad_alloc();
        Check(Av().avcodec_parameters_to_context(FDec.get(), FFormat->streams[FStream]->codecpar), flash_msg::SoundUndecodable);
        Check(Av().avcodec_open2(FDec.get(), Decoder, nullptr), flash_msg::SoundUndecodable);
    }

    // This can be 0 when the file does not state its channels; Run and Transcode both handle that
    // case.
    int Channels() const { return FDec->ch_layout.nb_channels; }

    // Hands the whole sound to Sink in pieces of Format at Rate hertz with Layout's channels.
    void Run(const AVChannelLayout& Layout, AVSampleFormat Format, int Rate,
             const std::function<void(std::uint8_t** Data, int Samples)>& Sink)
    {
        // A layout that is unspecified or empty is replaced by the default layout for its channel
        // count, with at least one channel. This gives the resampler a usable input layout in
        // every case.
        AVChannelLayout InLayout{};
        if (FDec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || FDec->ch_layout.nb_channels == 0)
            Av().av_channel_layout_default(&InLayout, std::max(FDec->ch_layout.nb_channels, 1));
        else
            Av().av_channel_layout_copy(&InLayout, &FDec->ch_layout);
        SwrContext* RawSwr = nullptr;
        AVChannelLayout OutLayout = Layout;  // a native layout: nothing of its own to copy
        const int SwrResult = Av().swr_alloc_set_opts2(&RawSwr, &OutLayout, Format, Rate, &InLayout, FDec->sample_fmt,
                                                  FDec->sample_rate, 0, nullptr);
        // InLayout is released once swr_alloc_set_opts2 has returned, before its result is
        // checked, so neither outcome leaks it.
        Av().av_channel_layout_uninit(&InLayout);
        // Ownership is taken before the Check, so any context left in RawSwr is freed when Check
        // throws.
        std::unique_ptr<SwrContext, TSwrFreer> Swr(RawSwr);
        Check(SwrResult, flash_msg::SoundUndecodable);
        Check(Av().swr_init(Swr.get()), flash_msg::SoundUndecodable);
        std::unique_ptr<AVFrame, TFrameFreer> In(Av().av_frame_alloc());
        std::unique_ptr<AVPacket, TPacketFreer> Packet(Av().av_packet_alloc());
        if (!In || !Packet)
            throw std::bad_alloc();

        // Resamples Frame (or, with null, what the resampler still holds) into Sink.
        auto Convert = [&](const AVFrame* Frame) {
            const int InSamples = Frame ? Frame->nb_samples : 0;
            const int Room = Av().swr_get_out_samples(Swr.get(), InSamples);
            Check(Room, flash_msg::SoundUndecodable);
            // Zero room happens at the final flush when nothing is buffered. av_frame_get_buffer
            // would reject a frame of zero samples, so nothing is allocated.
            if (Room == 0)
                return;
            // A new frame is made for each call and freed when it returns, so the buffers handed
            // to Sink are valid only during that call.
            std::unique_ptr<AVFrame, TFrameFreer> Tmp(Av().av_frame_alloc());
            if (!Tmp)
                throw std::bad_alloc();
            Tmp->nb_samples = Room;
            Tmp->format = Format;
            Tmp->sample_rate = Rate;
            Check(Av().av_channel_layout_copy(&Tmp->ch_layout, &Layout), flash_msg::SoundUndecodable);
            Check(Av().av_frame_get_buffer(Tmp.get(), 0), flash_msg::SoundUndecodable);
            const int Got = Av().swr_convert(Swr.get(), Tmp->data, Room,
                                        Frame ? const_cast<const std::uint8_t**>(Frame->extended_data) : nullptr, InSamples);
            Check(Got, flash_msg::SoundUndecodable);
            if (Got > 0)
                Sink(Tmp->data, Got);
        };
        // Takes every frame the decoder has ready. EAGAIN means it needs another packet, and EOF
        // means it has been fully drained. In is unreferenced after each frame so it can be
        // reused.
        auto ReceiveDecoded = [&] {
            for (;;) {
                const int R = Av().avcodec_receive_frame(FDec.get(), In.get());
                if (R == AVERROR(EAGAIN) || R == AVERROR_EOF)
                    return;
                Check(R, flash_msg::SoundUndecodable);
                Convert(In.get());
                Av().av_frame_unref(In.get());
            }
        };
        for (;;) {
            const int R = Av().av_read_frame(FFormat.get(), Packet.get());
            if (R == AVERROR_EOF)
                break;
            Check(R, flash_msg::SoundUndecodable);
            if (Packet->stream_index == FStream) {
                // The packet is unreferenced right after sending, whatever the result, so each
                // av_read_frame call reuses the same packet object.
                const int Sent = Av().avcodec_send_packet(FDec.get(), Packet.get());
                Av().av_packet_unref(Packet.get());
                // A damaged packet is skipped as players skip it; the rest still plays.
                if (Sent < 0 && Sent != AVERROR_INVALIDDATA)
                    Check(Sent, flash_msg::SoundUndecodable);
                // Frames are taken after every packet, so the decoder's output never backs up and
                // refuses the next packet.
                ReceiveDecoded();
            } else {
                Av().av_packet_unref(Packet.get());
            }
        }
        // A null packet puts the decoder into draining mode. The receive loop then collects its
        // last frames, and Convert(nullptr) empties the samples still held in the resampler.
        Check(Av().avcodec_send_packet(FDec.get(), nullptr), flash_msg::SoundUndecodable);
        ReceiveDecoded();
        Convert(nullptr);
    }

private:
    // FFormat is declared first, so FDec is destroyed before the format context its parameters
    // came from.
    std::unique_ptr<AVFormatContext, TFormatCloser> FFormat;
    std::unique_ptr<AVCodecContext, TCodecFreer> FDec;
    int FStream = -1;
};

// Decodes File, resamples it to 44.1 kHz (mono stays mono, more channels become stereo) and
// encodes it as MP3 frames.
TSwfSound Transcode(const std::filesystem::path& File)
{
    // The decoder is opened first, so an unreadable file is reported as undecodable before any
    // encoder is looked for.
    TAudioDecoder Decoder(File);
    // libmp3lame is preferred by name. Any other MP3 encoder the library registers is the
    // fallback.
    const AVCodec* Encoder = Av().avcodec_find_encoder_by_name("libmp3lame");
    if (!Encoder)
        Encoder = Av().avcodec_find_encoder(AV_CODEC_ID_MP3);
    if (!Encoder)
        throw EFlashSoundError(flash_msg::SoundNoEncoder);
    std::unique_ptr<AVCodecContext, TCodecFreer> Enc(Av().avcodec_alloc_context3(Encoder));
    if (!Enc)
        throw std::bad_alloc();
    // Exactly one channel stays mono. Zero (unknown) and two or more channels are encoded as
    // stereo.
    const bool Mono = Decoder.Channels() == 1;
    Av().av_channel_layout_default(&Enc->ch_layout, Mono ? 1 : 2);
    Enc->sample_rate = OutRate;
    // The encoder's first listed format is the default, replaced below by planar float whenever
    // the encoder lists it. An encoder that lists no formats gets planar 16-bit.
    Enc->sample_fmt = Encoder->sample_fmts ? Encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16P;
    for (const AVSampleFormat* F = Encoder->sample_fmts; F && *F != AV_SAMPLE_FMT_NONE; ++F)
        if (*F == AV_SAMPLE_FMT_FLTP)
            Enc->sample_fmt = *F;
    Enc->bit_rate = Mono ? 64000 : 128000;
    Check(Av().avcodec_open2(Enc.get(), Encoder, nullptr), flash_msg::SoundNoEncoder);
    // When the encoder reports no frame size, 1152 samples is used, the length of an MPEG 1 layer
    // 3 frame.
    const int FrameSize = Enc->frame_size > 0 ? Enc->frame_size : 1152;

    // The FIFO starts with room for four frames, and av_audio_fifo_write grows it as needed. A
    // write that stores fewer samples than asked is treated as a failed allocation.
    std::unique_ptr<AVAudioFifo, TFifoFreer> Fifo(
        Av().av_audio_fifo_alloc(Enc->sample_fmt, Enc->ch_layout.nb_channels, FrameSize * 4));
    std::unique_ptr<AVFrame, TFrameFreer> Out(Av().av_frame_alloc());
    std::unique_ptr<AVPacket, TPacketFreer> Packet(Av().av_packet_alloc());
    if (!Fifo || !Out || !Packet)
        throw std::bad_alloc();

    TSwfSound Sound;
    Sound.Format = TSwfSoundFormat::sfMp3;
    Sound.Rate = TSwfSoundRate::sr44100;
    Sound.Stereo = !Mono;
    // Counts the samples per channel sent to the encoder, and also serves as each frame's pts.
    std::uint64_t Samples = 0;

    // Appends every ready packet to the sound data in order. EAGAIN means the encoder wants more
    // input.
    auto Drain = [&] {
        for (;;) {
            const int R = Av().avcodec_receive_packet(Enc.get(), Packet.get());
            if (R == AVERROR(EAGAIN) || R == AVERROR_EOF)
                return;
            Check(R, flash_msg::SoundNoEncoder);
            Sound.Data.insert(Sound.Data.end(), Packet->data, Packet->data + Packet->size);
            Av().av_packet_unref(Packet.get());
        }
    };
    // Encodes whole frames from the queue; with Last also the rest.
    auto EncodeQueued = [&](bool Last) {
        // While decoding goes on, only full frames are sent, since the encoder takes FrameSize
        // samples per frame. With Last, the shorter rest goes out as the final frame. Example:
        // 3000 queued samples with FrameSize 1152 give two frames and leave 696, which are sent
        // only when Last is true.
        while (Av().av_audio_fifo_size(Fifo.get()) >= FrameSize || (Last && Av().av_audio_fifo_size(Fifo.get()) > 0)) {
            const int N = std::min(FrameSize, Av().av_audio_fifo_size(Fifo.get()));
            // Unref frees the previous frame's buffers before buffers for N samples are allocated
            // into the same frame object.
            Av().av_frame_unref(Out.get());
            Out->nb_samples = N;
            Out->format = Enc->sample_fmt;
            Out->sample_rate = OutRate;
            Check(Av().av_channel_layout_copy(&Out->ch_layout, &Enc->ch_layout), flash_msg::SoundNoEncoder);
            Check(Av().av_frame_get_buffer(Out.get(), 0), flash_msg::SoundNoEncoder);
            if (Av().av_audio_fifo_read(Fifo.get(), reinterpret_cast<void**>(Out->data), N) != N)
                throw EFlashSoundError(flash_msg::SoundNoEncoder);
            Out->pts = std::int64_t(Samples);
            Samples += std::uint64_t(N);
            Check(Av().avcodec_send_frame(Enc.get(), Out.get()), flash_msg::SoundNoEncoder);
            Drain();
        }
    };
    // The decoder resamples straight to the encoder's layout, format and rate, so samples move
    // from the FIFO to the encoder without conversion.
    Decoder.Run(Enc->ch_layout, Enc->sample_fmt, OutRate, [&](std::uint8_t** Data, int N) {
        if (Av().av_audio_fifo_write(Fifo.get(), reinterpret_cast<void**>(Data), N) != N)
            throw std::bad_alloc();
        EncodeQueued(false);
    });
    EncodeQueued(true);
    // A null frame, sent once the queue is empty, flushes the encoder, and Drain then collects its
    // delayed packets.
    Check(Av().avcodec_send_frame(Enc.get(), nullptr), flash_msg::SoundNoEncoder);
    Drain();
    // No samples or no encoded bytes means the file held no audio that could be decoded.
    if (Samples == 0 || Sound.Data.empty())
        throw EFlashSoundError(flash_msg::SoundEmpty);
    // SampleCount is 32 bits wide, which at 44100 Hz covers about 27 hours of sound.
    if (Samples > 0xFFFFFFFFu)
        throw EFlashSoundError(flash_msg::SoundUnsupported);
    Sound.SampleCount = std::uint32_t(Samples);
    return Sound;
}

}  // namespace

std::optional<TMpegFrame> ParseMpegFrame(std::span<const std::uint8_t> B)
{
    // The header is 4 bytes, starting with 11 sync bits.
    if (B.size() < 4 || B[0] != 0xFF || (B[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int Version = (B[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: MPEG 2, 3: MPEG 1
    const int LayerBits = (B[1] >> 1) & 3;  // 1: layer 3, 2: layer 2, 3: layer 1
    const int RateIndex = (B[2] >> 4) & 15;
    const int FreqIndex = (B[2] >> 2) & 3;
    // Reserved version, layer and rate fields are rejected. So is bit-rate index 0, since that
    // frame's length cannot be computed from the header.
    if (Version == 1 || LayerBits == 0 || RateIndex == 0 || RateIndex == 15 || FreqIndex == 3)
        return std::nullopt;
    static constexpr int Rates[3] = {44100, 48000, 32000};
    TMpegFrame F;
    F.Layer = 4 - LayerBits;
    // The rate halves for MPEG 2 and quarters for 2.5. Example: frequency index 1 gives 48000,
    // 24000 or 12000 Hz.
    F.SampleRate = Rates[FreqIndex] >> (Version == 3 ? 0 : Version == 2 ? 1 : 2);
    const bool Mpeg1 = Version == 3;
    // MPEG 2 and 2.5 share one group of rows, and the layer picks the row within it.
    const int BitRate = BitRates[Mpeg1 ? 0 : 1][F.Layer - 1][RateIndex] * 1000;
    const int Padding = (B[2] >> 1) & 1;
    // Channel mode 3 is single channel. Every other mode carries two channels.
    F.Mono = ((B[3] >> 6) & 3) == 3;
    if (F.Layer == 1) {
        F.Samples = 384;
        // Layer 1 counts in 4-byte slots, and padding adds one slot. Example: 32 kbit/s at 32000
        // Hz gives (12 + 0) * 4 = 48 bytes.
        F.Length = std::size_t((12 * BitRate / F.SampleRate + Padding) * 4);
    } else if (F.Layer == 2 || Mpeg1) {
        F.Samples = 1152;
        // Example: MPEG 1 layer 3 at 128 kbit/s and 44100 Hz gives 144 * 128000 / 44100 = 417 in
        // integer division, or 418 with padding.
        F.Length = std::size_t(144 * BitRate / F.SampleRate + Padding);
    } else {
        F.Samples = 576;
        // MPEG 2 and 2.5 layer 3 frames hold half the samples, hence 72 instead of 144. Example:
        // 64 kbit/s at 22050 Hz gives 208 bytes.
        F.Length = std::size_t(72 * BitRate / F.SampleRate + Padding);
    }
    return F;
}

bool HasMpegAudioFrames(std::span<const std::uint8_t> Bytes)
{
    return FirstFrame(Bytes) != std::size_t(-1);
}

bool IsSupportedSound(const std::filesystem::path& Name, std::span<const std::uint8_t> Bytes)
{
    const std::string Ext = LowerExtension(Name);
    if (Ext == ".mp3")
        return HasMpegAudioFrames(Bytes);
    // Data shorter than 22 bytes cannot hold the two-byte format tag at offset 20.
    if (Ext != ".wav" || Bytes.size() < 22)
        return false;
    // The tag is read little-endian. For MPEG audio inside a WAV, the frame search then runs over
    // the whole file, headers included.
    const unsigned Tag = unsigned(Bytes[20]) | (unsigned(Bytes[21]) << 8);
    if (Tag == 1 || Tag == 2)
        return true;
    return (Tag == 0x50 || Tag == 0x55) && HasMpegAudioFrames(Bytes);
}

std::optional<TSwfSound> KeepableMp3(std::span<const std::uint8_t> Bytes)
{
    std::size_t At = FirstFrame(Bytes);
    if (At == std::size_t(-1))
        return std::nullopt;
    // First always has a value here, since FirstFrame only returns offsets where a header parsed.
    const auto First = ParseMpegFrame(Bytes.subspan(At));
    TSwfSound Sound;
    Sound.Format = TSwfSoundFormat::sfMp3;
    // Any other rate, such as 48000 or 32000 Hz, makes the data unkeepable, and PrepareFlashSound
    // transcodes it instead.
    switch (First->SampleRate) {
    case 11025: Sound.Rate = TSwfSoundRate::sr11025; break;
    case 22050: Sound.Rate = TSwfSoundRate::sr22050; break;
    case 44100: Sound.Rate = TSwfSoundRate::sr44100; break;
    default: return std::nullopt;
    }
    if (First->Layer != 3)
        return std::nullopt;
    Sound.Stereo = !First->Mono;
    std::uint64_t Samples = 0;
    const std::size_t Begin = At;
    while (At + 4 <= Bytes.size()) {
        const auto F = ParseMpegFrame(Bytes.subspan(At));
        if (!F || At + F->Length > Bytes.size())
            break;  // a trailing tag or a cut frame ends the sound
        // A later frame of another layer, rate or channel mode rejects the whole data rather than
        // cutting the sound at that point.
        if (!SameKind(*F, *First) || F->Mono != First->Mono)
            return std::nullopt;
        Samples += std::uint64_t(F->Samples);
        At += F->Length;
    }
    if (Samples > 0xFFFFFFFFu)
        return std::nullopt;
    Sound.SampleCount = std::uint32_t(Samples);
    // Data keeps only the bytes from the first frame to the end of the last whole frame that
    // matched.
    Sound.Data.assign(Bytes.begin() + std::ptrdiff_t(Begin), Bytes.begin() + std::ptrdiff_t(At));
    return Sound;
}

TSwfSound PrepareFlashSound(const std::filesystem::path& File)
{
    std::error_code Ec;
    // A missing file, a read error, unsupported content and any decoding failure all surface as
    // EFlashSoundError.
    if (!std::filesystem::is_regular_file(File, Ec))
        throw EFlashSoundError(flash_msg::SoundMissing);
    std::vector<std::uint8_t> Bytes;
    try {
        Bytes = ReadFileBytes(File);
    } catch (const EFileError& E) {
        // File read errors are rethrown with the file layer's own message.
        throw EFlashSoundError(E.what());
    }
    if (!IsSupportedSound(File, Bytes))
        throw EFlashSoundError(flash_msg::SoundUnsupported);
    // Only .mp3 files are tried for keeping, so MPEG audio inside a .wav is always transcoded.
    if (LowerExtension(File) == ".mp3")
        if (auto Kept = KeepableMp3(Bytes))
            return std::move(*Kept);
    // The file's bytes are freed before transcoding, since libav reads the file again on its own.
    Bytes = {};
    return Transcode(File);
}

}  // namespace loomstep

namespace loomstep {

std::vector<std::int16_t> DecodeSoundToPcm(const std::filesystem::path& File, int Rate, int Channels)
{
    TAudioDecoder Decoder(File);
    AVChannelLayout Layout{};
    Av().av_channel_layout_default(&Layout, Channels);
    std::vector<std::int16_t> Pcm;
    Decoder.Run(Layout, AV_SAMPLE_FMT_S16, Rate, [&](std::uint8_t** Data, int N) {
        // Packed 16-bit output interleaves all channels in Data[0], so N samples per channel make
        // N times Channels values.
        const auto* Samples = reinterpret_cast<const std::int16_t*>(Data[0]);
        Pcm.insert(Pcm.end(), Samples, Samples + std::size_t(N) * std::size_t(Channels));
    });
    Av().av_channel_layout_uninit(&Layout);
    return Pcm;
}

}  // namespace loomstep

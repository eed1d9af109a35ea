#pragma once

// The media libraries (FFmpeg) are opened the first time a video or a sound is read, not when the
// program starts. Most runs only open and save GIFs; loading these libraries with their hundred
// dependencies would cost every start of the editor and of loomstep-cli some 25 MB of memory and
// tens of milliseconds.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace loomstep {

// The library functions this program calls.
#define LOOMSTEP_AV_FUNCTIONS(X)                                                                          \
    X(av_audio_fifo_alloc) X(av_audio_fifo_free) X(av_audio_fifo_read) X(av_audio_fifo_size)             \
    X(av_audio_fifo_write) X(av_channel_layout_copy) X(av_channel_layout_default)                         \
    X(av_channel_layout_uninit) X(av_dict_free) X(av_dict_set) X(av_find_best_stream) X(av_frame_alloc)   \
    X(av_frame_free) X(av_frame_get_buffer) X(av_frame_move_ref) X(av_frame_unref) X(av_log_set_level)    \
    X(av_packet_alloc) X(av_packet_free) X(av_packet_unref) X(av_pix_fmt_desc_get) X(av_read_frame)       \
    X(av_rescale_q) X(av_seek_frame) X(avcodec_alloc_context3) X(avcodec_find_decoder)                    \
    X(avcodec_find_encoder) X(avcodec_find_encoder_by_name) X(avcodec_flush_buffers)                      \
    X(avcodec_free_context) X(avcodec_open2) X(avcodec_parameters_to_context) X(avcodec_receive_frame)    \
    X(avcodec_receive_packet) X(avcodec_send_frame) X(avcodec_send_packet) X(avformat_close_input)        \
    X(avformat_find_stream_info) X(avformat_open_input) X(sws_freeContext) X(sws_getCachedContext)        \
    X(sws_getCoefficients) X(sws_scale) X(sws_setColorspaceDetails) X(swr_alloc_set_opts2) X(swr_convert) \
    X(swr_free) X(swr_get_out_samples) X(swr_init)                                                       \
    X(av_frame_make_writable) X(av_free) X(av_malloc) X(av_packet_rescale_ts) X(av_strerror)              \
    X(av_interleaved_write_frame) X(av_write_trailer) X(avcodec_find_decoder_by_name)                     \
    X(avcodec_parameters_from_context) X(avformat_alloc_context) X(avformat_alloc_output_context2)        \
    X(avformat_free_context) X(avformat_new_stream) X(avformat_write_header) X(avio_alloc_context)        \
    X(avio_context_free)

struct TAvApi {
#define LOOMSTEP_AV_POINTER(Name) decltype(&::Name) Name = nullptr;
    LOOMSTEP_AV_FUNCTIONS(LOOMSTEP_AV_POINTER)
#undef LOOMSTEP_AV_POINTER
};

// The functions, the libraries opened on the first call (safe from any thread); null when a
// library or one of the functions is missing, and then on every later call too.
const TAvApi* MediaLibraries();

// The opened functions; only after MediaLibraries() gave them.
inline const TAvApi& Av() { return *MediaLibraries(); }

}  // namespace loomstep

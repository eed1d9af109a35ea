#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include "bitmap32.h"

namespace loomstep {

// A time that the file does not give (the decoding library's "no time stamp" value).
inline constexpr std::int64_t NoTimeStamp = std::numeric_limits<std::int64_t>::min();

enum class TSeekFlag : std::uint8_t { sfNone, sfBackward, sfAny };

struct TRational {
    int Num = 0;
    int Den = 0;
    bool Valid() const { return Num > 0 && Den > 0; }
};

struct TFileStreamInfo {
    std::int64_t Duration = NoTimeStamp;  // microseconds
};

struct TVideoStreamInfo {
    std::int64_t DurationScaled = NoTimeStamp;  // microseconds
    TRational FrameRate;     // the stream's base rate, frames per second
    TRational AvgFrameRate;  // the average over the stream, when the container knows it
};

struct TDecodedFrameInfo {
    std::int64_t PTS = NoTimeStamp;  // microseconds from the start of the file
    int Width = 0;
    int Height = 0;
    bool KeyFrame = false;
};

// Reads the first video stream of a media file frame by frame. Frames come in display order
// with their best-effort time stamps; times are microseconds counted from the file's start time,
// so the first frame of most files is at 0. Stepping backwards is built on seeking, so it needs
// a seekable file.
class TFFDecoder {
public:
    TFFDecoder();
    ~TFFDecoder();
    TFFDecoder(const TFFDecoder&) = delete;
    TFFDecoder& operator=(const TFFDecoder&) = delete;

    // Opens the container and the decoder of its first video stream; false when the file cannot
    // be read. A file without video opens (its streams can be asked about) but decodes nothing.
    bool LoadFile(const std::filesystem::path& FileName);
    void Close();

    TFileStreamInfo FileStreamInfo() const;
    std::string FormatName() const;  // the container's short name, "image2" for picture sequences
    int VideoStreamCount() const;
    TVideoStreamInfo FirstVideoStreamInfo() const;

    // Positions the reader near Time (microseconds); the decoder is flushed.
    bool Seek(std::int64_t Time, TSeekFlag Flag);
    // The next frame in display order; false at the end or on an error.
    bool Decode();
    // Each leaves the reached frame decoded; on failure the frame before the call stays current.
    bool DecodePreviousFrame();
    bool DecodeNextKeyFrame();
    bool DecodePreviousKeyFrame();

    bool HasFrame() const;
    const TDecodedFrameInfo& Frame() const;
    std::int64_t PTS() const { return Frame().PTS; }
    int Width() const { return Frame().Width; }
    int Height() const { return Frame().Height; }

    // The decoded frame as opaque RGB at its own size; false (and a black picture of that size)
    // when the conversion fails.
    bool CopyToBitmap(TBitmap32& Bitmap);

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};

}  // namespace loomstep

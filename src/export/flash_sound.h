#pragma once

// The sound of a Flash movie: which files are taken, and their encoding as an event sound.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>
#include <stdexcept>

#include "swf_writer.h"

namespace loomstep {

// A sound file that cannot go into the movie; the text says why.
class EFlashSoundError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace flash_msg {
inline constexpr const char* SoundMissing = "The sound file does not exist";
inline constexpr const char* SoundUnsupported = "Not a WAV or MP3 sound that a Flash movie can hold";
inline constexpr const char* SoundUndecodable = "The sound cannot be decoded";
inline constexpr const char* SoundEmpty = "The sound holds no samples";
inline constexpr const char* SoundNoEncoder = "No MP3 encoder is available";
}  // namespace flash_msg

// One MPEG audio frame header, as far as the movie needs it.
struct TMpegFrame {
    int Layer = 0;  // 1, 2 or 3
    int SampleRate = 0;  // hertz
    int Samples = 0;  // per channel in this frame
    bool Mono = false;
    std::size_t Length = 0;  // bytes, header included
};
// The frame whose header starts at Bytes[0]; none when it is not a valid header.
std::optional<TMpegFrame> ParseMpegFrame(std::span<const std::uint8_t> Bytes);
// Whether Bytes hold MPEG audio: a valid frame followed by another valid frame of the same
// kind, or ending the data.
bool HasMpegAudioFrames(std::span<const std::uint8_t> Bytes);

// The supported-sound test on a file's name and bytes: ".mp3" with MPEG audio frames; ".wav"
// with the format tag at offset 20 being PCM or ADPCM, or MPEG audio with frames found. Letter
// case of the extension is ignored.
bool IsSupportedSound(const std::filesystem::path& Name, std::span<const std::uint8_t> Bytes);

// MP3 data the movie can keep as it is: only layer 3 frames of one sample rate that SWF allows
// (11025, 22050 or 44100 Hz) and one channel count. Tags and other bytes around the frames go.
std::optional<TSwfSound> KeepableMp3(std::span<const std::uint8_t> Bytes);

// The file as the movie's event sound: kept MP3 data when it can be, else decoded and encoded
// as 44.1 kHz MP3. Raises EFlashSoundError.
[[nodiscard]] TSwfSound PrepareFlashSound(const std::filesystem::path& File);

// The file's sound for listening: interleaved 16-bit samples at Rate hertz, Channels channels.
// Raises EFlashSoundError.
[[nodiscard]] std::vector<std::int16_t> DecodeSoundToPcm(const std::filesystem::path& File, int Rate, int Channels);

}  // namespace loomstep

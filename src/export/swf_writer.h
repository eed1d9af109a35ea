#pragma once

// A small writer of uncompressed SWF movies: lossless bitmaps shown through rectangle shapes, an
// event sound, a button with a link, and a timeline of placements, frames and frame actions.
// The movie owns everything it creates; fields of the records it hands back may be set until
// the movie is written.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace loomstep {

inline constexpr int TwipsPerPixel = 20;
inline constexpr int MaxSwfFrames = 65535;  // FrameCount is 16 bits

// Something a SWF file cannot hold (too many frames, a bitmap too large).
class ESwfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TSwfRect {
    std::int32_t XMin = 0, XMax = 0, YMin = 0, YMax = 0;
};

enum class TSwfSoundFormat : std::uint8_t { sfUncompressed = 0, sfAdpcm = 1, sfMp3 = 2, sfUncompressedLE = 3 };
enum class TSwfSoundRate : std::uint8_t { sr5512 = 0, sr11025 = 1, sr22050 = 2, sr44100 = 3 };

// The data of an event sound. For MP3 Data holds whole MP3 frames only.
struct TSwfSound {
    TSwfSoundFormat Format = TSwfSoundFormat::sfMp3;
    TSwfSoundRate Rate = TSwfSoundRate::sr44100;
    bool Stereo = false;
    std::uint32_t SampleCount = 0;  // per channel
    std::vector<std::uint8_t> Data;
};

struct TSwfStartSound {
    std::uint16_t SoundId = 0;
    bool SyncStop = false;
    bool SyncNoMultiple = false;
    bool HasLoops = false;
    std::uint16_t LoopCount = 0;
};

// Multipliers in 8.8 fixed point (256 = unchanged), additions in colour units.
struct TSwfColorTransform {
    std::int16_t RedMult = 256, GreenMult = 256, BlueMult = 256, AlphaMult = 256;
    std::int16_t RedAdd = 0, GreenAdd = 0, BlueAdd = 0, AlphaAdd = 0;
};

struct TSwfPlaceObject {
    std::uint16_t Depth = 0;
    std::optional<std::uint16_t> CharacterId;
    bool Move = false;  // replaces what stands at Depth
    std::optional<TSwfColorTransform> ColorTransform;
};

enum TSwfButtonState : std::uint8_t { bsUp = 1, bsOver = 2, bsDown = 4, bsHitTest = 8 };

struct TSwfButtonRecord {
    std::uint16_t CharacterId = 0;
    std::uint8_t States = 0;  // TSwfButtonState flags
    std::uint16_t Depth = 1;
};

struct TSwfButton {
    std::uint16_t Id = 0;
    bool TrackAsMenu = false;
    std::vector<TSwfButtonRecord> Records;
    struct TGetUrl {
        std::string Url, Target;  // UTF-8
    };
    std::vector<TGetUrl> OnRelease;

    void AddRecord(std::uint16_t CharacterId, std::uint8_t States, std::uint16_t Depth)
    {
        Records.push_back({CharacterId, States, Depth});
    }
    void OnClickGetUrl(std::string Url, std::string Target) { OnRelease.push_back({std::move(Url), std::move(Target)}); }
};

enum class TSwfCoordinates : std::uint8_t { scTwips, scPixels };

class TSwfMovie {
public:
    // Stage in twips, frame rate in frames per second (stored as 8.8 fixed point).
    TSwfMovie(TSwfRect StageTwips, double FrameRate);

    void SetVersion(std::uint8_t Version) { FVersion = Version; }
    // Sizes of shapes added from now on: one unit per bitmap pixel, in twips or in pixels.
    void SetCoordinateSystem(TSwfCoordinates C) { FCoordinates = C; }

    // Defines a lossless bitmap from straight-alpha ARGB pixels (0xAARRGGBB, rows top-down),
    // compressed at once, and a rectangle shape of its size filled with it. Returns the shape.
    std::uint16_t AddShapeImage(int Width, int Height, std::span<const std::uint32_t> Argb);
    const std::vector<std::uint16_t>& Shapes() const { return FShapes; }
    std::uint16_t AddSound(TSwfSound Sound);
    TSwfStartSound& StartSound(std::uint16_t SoundId);
    TSwfButton& AddButton(bool TrackAsMenu);
    TSwfPlaceObject& PlaceObject(std::uint16_t CharacterId, std::uint16_t Depth);
    // Count ShowFrame records (0 counts as 1); pending frame actions go before them.
    void ShowFrame(int Count = 1);
    // A frame action for the next shown frame: go to frame Frame (from 1) and play.
    void FrameActionGotoAndPlay(int Frame);

    std::int64_t FrameCount() const { return FFrames; }
    // The complete file. Raises ESwfError when the movie has more frames than the header holds.
    [[nodiscard]] std::vector<std::uint8_t> SaveToBytes() const;

private:
    struct TDefineBits {
        std::uint16_t Id;
        int Width, Height;
        std::vector<std::uint8_t> Zlib;
    };
    struct TDefineShape {
        std::uint16_t Id, BitmapId;
        int Width, Height;  // of the bitmap, in pixels
        std::int32_t Scale;  // twips per bitmap pixel
    };
    struct TDefineSound {
        std::uint16_t Id;
        TSwfSound Sound;
    };
    struct TDoAction {
        int GotoFrame;
    };
    struct TShowFrame {};
    using TTag = std::variant<TDefineBits, TDefineShape, TDefineSound, TSwfStartSound, TSwfButton, TSwfPlaceObject,
                              TDoAction, TShowFrame>;

    std::uint16_t NextId();
    template <class T>
    T& Add(T Tag)
    {
        FTags.emplace_back(std::move(Tag));
        return std::get<T>(FTags.back());  // a deque keeps references on push_back
    }

    TSwfRect FStage;
    std::uint16_t FFrameRate;  // 8.8 fixed point
    std::uint8_t FVersion = 6;
    TSwfCoordinates FCoordinates = TSwfCoordinates::scTwips;
    std::deque<TTag> FTags;
    std::vector<std::uint16_t> FShapes;
    std::vector<int> FPendingGoto;
    std::uint16_t FLastId = 0;
    std::int64_t FFrames = 0;
};

}  // namespace loomstep

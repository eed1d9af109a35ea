#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "bitmap32.h"
#include "editable_image.h"
#include "quality.h"

namespace loomstep {

namespace quality_msg {
inline constexpr const char* TooLarge = "Even the lowest quality is larger than the size asked for";
}

// The smallest file at a chosen quality (1 .. 100), and the highest quality within a size. Holds
// the document's frames as they will be seen, so that many encodes and predictions share that
// work; the document must outlive it and stay unchanged. Img.OnProgress is called between
// frames (an exception thrown from it cancels).
class TQualitySave {
public:
    explicit TQualitySave(const TEditableImage& Img);

    [[nodiscard]] std::unique_ptr<TGIFImage> Encode(int Quality) const;
    std::vector<std::uint8_t> EncodeBytes(int Quality) const;
    // The file size at Quality as a sample of the frames predicts it; exact for short animations
    // and for the first prediction, which saves once to learn how sample and file relate.
    std::int64_t Predict(int Quality) const;
    // The highest quality up to Highest whose file is at most MaxBytes, with that file; none when even quality 1
    // is larger.
    struct TFit {
        int Quality = 0;
        std::vector<std::uint8_t> Bytes;
    };
    std::optional<TFit> FitSize(std::int64_t MaxBytes, int Highest = 100) const;
    // The highest quality whose predicted size is at most MaxBytes (1 when none is).
    int PredictQualityFor(std::int64_t MaxBytes, int Highest = 100) const;

    int FrameCount() const { return int(FFull.size()); }

private:
    const TPalette& PaletteFor(int Colors) const;
    std::int64_t SampledSize(int Quality) const;
    void Progress(TProgressStage Stage, int Percent) const;

    const TEditableImage& FImg;
    int FWidth = 0, FHeight = 0;
    std::vector<TBitmap32> FFull;                     // frames over the background colour
    std::vector<std::vector<std::uint8_t>> FHoles;    // per frame: transparent pixels (empty: none)
    std::vector<std::vector<std::uint8_t>> FLasting;  // per frame: how long each pixel stays
    bool FInterFrame = true;
    mutable std::mutex FLock;
    mutable std::map<int, TPalette> FPalettes;        // by colour count
    mutable std::vector<TBitmap32> FSample;           // the rows a prediction codes, per frame
    mutable std::vector<std::vector<std::uint8_t>> FSampleHoles, FSampleLasting;
    mutable int FSampleHeight = 0;
    mutable double FCalibration = 0;                  // file size / sampled size, once measured
};

}  // namespace loomstep

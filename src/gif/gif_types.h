#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace loomstep {

enum class TGIFVersion : std::uint8_t { gvUnknown, gv87a, gv89a };

// The 3-bit disposal field of a graphic control extension; 4-7 are reserved and kept as read.
enum class TDisposalMethod : std::uint8_t { dmNone = 0, dmNoDisposal = 1, dmBackground = 2, dmPrevious = 3 };

enum class TGIFSeverity : std::uint8_t { gsInfo, gsWarning, gsError };

enum class TGIFCompression : std::uint8_t { gcLZW, gcRLE };

enum class TProgressStage : std::uint8_t { psStarting, psRunning, psEnding };

struct TGIFColor {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    friend bool operator==(const TGIFColor&, const TGIFColor&) = default;
};

// 24-bit colour value with red in the low byte; the top byte is ignored.
using TColor = std::uint32_t;

constexpr TColor ColorValue(const TGIFColor& C)
{
    return TColor(C.Red) | (TColor(C.Green) << 8) | (TColor(C.Blue) << 16);
}

struct TGIFRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    friend bool operator==(const TGIFRect&, const TGIFRect&) = default;
};

using TGIFWarningEvent = std::function<void(TGIFSeverity Severity, const std::string& Message)>;
using TProgressEvent = std::function<void(TProgressStage Stage, int PercentDone, bool RedrawNow,
                                          const TGIFRect& R, const std::string& Msg)>;

}  // namespace loomstep

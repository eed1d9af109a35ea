#pragma once

#include <cstdint>

namespace loomstep {

// 32-bit ARGB: alpha in the top byte, blue in the low byte; in memory blue, green, red, alpha.
using TColor32 = std::uint32_t;

// A colour of the user interface: red in the low byte, then green and blue. The high byte 0x80
// marks a system colour (its low byte the index); clNone means none.
using TSysColor = std::uint32_t;
inline constexpr TSysColor clNone = 0x1FFFFFFF;
inline constexpr TSysColor clBlack = 0x000000;
inline constexpr TSysColor clWhite = 0xFFFFFF;

inline constexpr TColor32 clBlack32 = 0xFF000000;
inline constexpr TColor32 clWhite32 = 0xFFFFFFFF;
inline constexpr TColor32 clTransparent32 = 0x00000000;

constexpr std::uint8_t AlphaComponent(TColor32 C) { return std::uint8_t(C >> 24); }
constexpr std::uint8_t RedComponent(TColor32 C) { return std::uint8_t(C >> 16); }
constexpr std::uint8_t GreenComponent(TColor32 C) { return std::uint8_t(C >> 8); }
constexpr std::uint8_t BlueComponent(TColor32 C) { return std::uint8_t(C); }

constexpr TColor32 Color32(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t A = 255)
{
    return (TColor32(A) << 24) | (TColor32(R) << 16) | (TColor32(G) << 8) | TColor32(B);
}

// A user-interface colour as an opaque TColor32; system colours take their usual values.
TColor32 Color32(TSysColor Color);
// The RGB of a TColor32 as a user-interface colour (alpha dropped).
TSysColor WinColor(TColor32 Color);

// Hue, saturation and lightness, each 0 to 1.
void RGBtoHSL(TColor32 Color, float& H, float& S, float& L);
// An opaque colour from hue, saturation and lightness (0 to 1; hue wraps).
TColor32 HSLtoRGB(float H, float S, float L, std::uint8_t A = 255);

enum class TCombineMode : std::uint8_t { cmBlend, cmMerge };

// F over B by F's alpha scaled by MasterAlpha. cmBlend keeps B's alpha; cmMerge composes it.
TColor32 BlendReg(TColor32 F, TColor32 B, std::uint8_t MasterAlpha = 255);
TColor32 MergeReg(TColor32 F, TColor32 B, std::uint8_t MasterAlpha = 255);
inline TColor32 CombineReg(TCombineMode Mode, TColor32 F, TColor32 B, std::uint8_t MasterAlpha = 255)
{
    return Mode == TCombineMode::cmBlend ? BlendReg(F, B, MasterAlpha) : MergeReg(F, B, MasterAlpha);
}

// x * y / 255 rounded, for bytes.
constexpr std::uint32_t MulDiv255(std::uint32_t X, std::uint32_t Y)
{
    const std::uint32_t T = X * Y + 128;
    return (T + (T >> 8)) >> 8;
}

}  // namespace loomstep

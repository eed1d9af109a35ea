/*
 * Writes a 44-byte little-endian RIFF header (fmt and data chunks), then 16-bit samples of a 440
 * Hz sine at amplitude 8000, the same in every channel.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace loomstep::test {

// A PCM WAV file of a sine tone.
inline std::vector<std::uint8_t> Wav(int Rate, int Channels, int Samples)
{
    std::vector<std::uint8_t> B;
    auto Str = [&](const char* S) { for (int I = 0; I < 4; ++I) B.push_back(std::uint8_t(S[I])); };
    auto U16 = [&](unsigned V) { B.push_back(std::uint8_t(V)); B.push_back(std::uint8_t(V >> 8)); };
    auto U32 = [&](std::uint32_t V) { U16(V & 0xFFFF); U16(V >> 16); };
    // 1000 stereo samples make 4000 data bytes, and the RIFF size, 36 + Data, counts everything
    // after the first 8 bytes.
    const std::uint32_t Data = std::uint32_t(Samples * Channels * 2);
    Str("RIFF"); U32(36 + Data); Str("WAVE");
    Str("fmt "); U32(16); U16(1); U16(unsigned(Channels)); U32(std::uint32_t(Rate));
    U32(std::uint32_t(Rate * Channels * 2)); U16(unsigned(Channels * 2)); U16(16);
    Str("data"); U32(Data);
    for (int I = 0; I < Samples; ++I)
        for (int C = 0; C < Channels; ++C)
            U16(unsigned(std::int16_t(8000 * std::sin(2 * std::numbers::pi * 440 * I / Rate))) & 0xFFFF);
    return B;
}

}  // namespace loomstep::test

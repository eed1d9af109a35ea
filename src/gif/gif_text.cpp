/*
 * Validates UTF-8 byte runs and re-encodes Latin-1 bytes as UTF-8.
 */
#include "gif_text.h"

namespace loomstep {

bool IsValidUtf8(std::span<const std::uint8_t> S)
{
    std::size_t I = 0;
    while (I < S.size()) {
        const std::uint8_t C = S[I];
        int More;
        std::uint32_t Min;
        if (C < 0x80) {
            ++I;
            continue;
        } else if ((C & 0xE0) == 0xC0) {
            More = 1;
            Min = 0x80;
        } else if ((C & 0xF0) == 0xE0) {
            More = 2;
            Min = 0x800;
        } else if ((C & 0xF8) == 0xF0) {
            More = 3;
            Min = 0x10000;
        } else {
            return false;
        }
        // Rejects a sequence whose continuation bytes would run past the end of the data.
        if (I + std::size_t(More) >= S.size())
            return false;
        // Keeps only the lead byte's payload bits: for a two-byte lead the mask is 0x3F >> 1 =
        // 0x1F, five bits.
        std::uint32_t Cp = C & (0x3F >> More);
        for (int K = 1; K <= More; ++K) {
            const std::uint8_t D = S[I + std::size_t(K)];
            if ((D & 0xC0) != 0x80)
                return false;
            Cp = (Cp << 6) | (D & 0x3F);
        }
        // Rejects overlong forms (C0 80 decodes to 0, below Min 0x80), values past U+10FFFF and
        // surrogate code points.
        if (Cp < Min || Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF))
            return false;
        I += std::size_t(More) + 1;
    }
    return true;
}

std::string Latin1ToUtf8(std::span<const std::uint8_t> Bytes)
{
    std::string Out;
    Out.reserve(Bytes.size() * 2);
    for (const std::uint8_t C : Bytes) {
        if (C < 0x80) {
            Out.push_back(char(C));
        } else {
            // Latin-1 code points are below 0x100, so two bytes always suffice: 0xE9 becomes C3
            // A9.
            Out.push_back(char(0xC0 | (C >> 6)));
            Out.push_back(char(0x80 | (C & 0x3F)));
        }
    }
    return Out;
}

}  // namespace loomstep

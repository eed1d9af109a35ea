// Lossy LZW: a walk over the dictionary EncodeLZW builds, continuing a match with a nearby colour
// where the exact one has no entry.

#include <algorithm>
#include <array>
#include <cstdint>

#include "quality.h"

namespace loomstep {

namespace {

constexpr int MaxCodes = 4096;

inline int Distance2(std::uint32_t A, std::uint32_t B)
{
    const int R = int((A >> 16) & 255) - int((B >> 16) & 255);
    const int G = int((A >> 8) & 255) - int((B >> 8) & 255);
    const int Bl = int(A & 255) - int(B & 255);
    return R * R + G * G + Bl * Bl;
}

}  // namespace

void ApplyLossyLZW(const TLossyImage& Image, int BitsPerPixel)
{
    const std::size_t N = Image.Indices.size();
    if (N == 0)
        return;
    const int M = std::max(BitsPerPixel, 2);
    const int Clear = 1 << M;
    std::array<std::uint32_t, 256> Colour{};
    if (Image.Palette)
        for (std::size_t I = 0; I < std::min<std::size_t>(Image.Palette->size(), 256); ++I) {
            const TGIFColor& C = (*Image.Palette)[I];
            Colour[I] = (std::uint32_t(C.Red) << 16) | (std::uint32_t(C.Green) << 8) | C.Blue;
        }
    // The dictionary as a tree: each string's first child and next sibling, and its last index.
    std::array<std::int16_t, MaxCodes> FirstChild, NextSibling;
    std::array<std::uint8_t, MaxCodes> Last{};
    FirstChild.fill(-1);
    int FreeEntry = Clear + 2;
    const bool CanShowThrough = !Image.Under.empty() && Image.TransparentIndex >= 0;

    std::uint8_t* Pixel = Image.Indices.data();
    int Prefix = Pixel[0];
    for (std::size_t I = 1; I < N; ++I) {
        const std::uint8_t P = Pixel[I];
        int Child = FirstChild[std::size_t(Prefix)];
        while (Child >= 0 && Last[std::size_t(Child)] != P)
            Child = NextSibling[std::size_t(Child)];
        if (Child >= 0) {
            Prefix = Child;
            continue;
        }
        if (const float Limit = Image.Limit[I]; Limit >= 0) {
            // The nearest colour among the entries that continue this string.
            const std::uint32_t Want = Image.Target[I];
            int Best = -1;
            float BestD = Limit;
            for (int C = FirstChild[std::size_t(Prefix)]; C >= 0; C = NextSibling[std::size_t(C)]) {
                const int Q = Last[std::size_t(C)];
                std::uint32_t Shown;
                if (Q == Image.TransparentIndex) {
                    if (!CanShowThrough)
                        continue;
                    Shown = Image.Under[I];
                } else {
                    Shown = Colour[std::size_t(Q)];
                }
                const float D = float(Distance2(Shown, Want));
                if (D <= BestD) {
                    BestD = D;
                    Best = C;
                }
            }
            if (Best >= 0) {
                Pixel[I] = Last[std::size_t(Best)];
                Prefix = Best;
                continue;
            }
        }
        // The code for the string is written; the string plus this pixel becomes an entry, as
        // EncodeLZW does it, or the dictionary starts again when full.
        if (FreeEntry >= MaxCodes - 1) {
            FirstChild.fill(-1);
            FreeEntry = Clear + 2;
        } else {
            Last[std::size_t(FreeEntry)] = P;
            NextSibling[std::size_t(FreeEntry)] = FirstChild[std::size_t(Prefix)];
            FirstChild[std::size_t(FreeEntry)] = -1;
            FirstChild[std::size_t(Prefix)] = std::int16_t(FreeEntry);
            ++FreeEntry;
        }
        Prefix = P;
    }
}

}  // namespace loomstep

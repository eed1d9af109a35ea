#pragma once

#include <cstdint>

#include "bitmap32.h"

namespace loomstep {

struct TBitmap32Helper {
    // Lays a foreground pixel on a background pixel: opaque F replaces B, transparent F leaves
    // it, anything between blends all four channels by F's alpha. That blend can make an opaque
    // background less opaque; the old alpha is then OR-ed back in, so a half-transparent pixel
    // drawn on an opaque picture never punches a hole into it. MasterAlpha is not used.
    static void CombineForegroundOnBackground(TColor32 F, TColor32& B, std::uint8_t MasterAlpha);

    // Draw options that use this combine, with the given resampler.
    static TDrawOptions ForegroundOnBackground(TResampler Resampler = TResampler::Draft);
};

}  // namespace loomstep

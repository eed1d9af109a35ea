/*
 * Supplies a per-pixel callback that lays a foreground over a background without lowering an
 * opaque background's alpha, plus draw options that select it through dmCustom.
 */
#include "combine.h"

namespace loomstep {

void TBitmap32Helper::CombineForegroundOnBackground(TColor32 F, TColor32& B, std::uint8_t)
{
    const std::uint32_t Fa = AlphaComponent(F);
    if (Fa == 255) {
        B = F;
        return;
    }
    if (Fa == 0)
        return;
    const std::uint32_t Ba = AlphaComponent(B);
    auto Mix = [Fa](std::uint32_t Fc, std::uint32_t Bc) { return (Fc * Fa + Bc * (255 - Fa) + 127) / 255; };
    // Fa 128 on Ba 255 gives 191 here; OR-ing 255 back in restores 255.
    std::uint32_t Ra = Mix(Fa, Ba);
    if (Ra < Ba)
        Ra |= Ba;
    B = (Ra << 24) | (Mix(RedComponent(F), RedComponent(B)) << 16) | (Mix(GreenComponent(F), GreenComponent(B)) << 8) |
        Mix(BlueComponent(F), BlueComponent(B));
}

TDrawOptions TBitmap32Helper::ForegroundOnBackground(TResampler Resampler)
{
    TDrawOptions O;
    O.DrawMode = TDrawMode::dmCustom;
    O.OnPixelCombine = &TBitmap32Helper::CombineForegroundOnBackground;
    O.Resampler = Resampler;
    return O;
}

}  // namespace loomstep

/*
 * Builds the onion-skin picture for one frame by laying its tinted neighbours into one
 * accumulator, farthest first. OnionTint recolours each pixel by its lightness, OnionOpacityAt
 * gives each neighbour's percent, and LayNeighbour blends it in, premultiplied over transparency
 * or multiplied into white. Under the frame, ComposeOnionSkin turns the premultiplied result back
 * into plain colours at the end.
 */
#include "onion_skin.h"

#include <algorithm>

#include "color32.h"

namespace loomstep {

namespace {

// X * Y / 255, rounded, for X and Y from 0 to 255.
inline std::uint32_t Mul255(std::uint32_t X, std::uint32_t Y)
{
    // Adding T >> 8 before the last shift makes it a rounded division by 255: for 255 * 255, T is
    // 65153, and (65153 + 254) >> 8 gives 255.
    const std::uint32_t T = X * Y + 128;
    return (T + (T >> 8)) >> 8;
}

// Lays one neighbour into the onion picture (premultiplied while it is built) at Alpha (0 to 255).
void LayNeighbour(TBitmap32& Acc, const TBitmap32& Frame, TColor32 Tint, std::uint32_t Alpha, bool Multiply)
{
    const int W = std::min(Acc.Width(), Frame.Width()), H = std::min(Acc.Height(), Frame.Height());
    for (int Y = 0; Y < H; ++Y) {
        const TColor32* Src = Frame.ScanLine(Y);
        TColor32* Dst = Acc.ScanLine(Y);
        for (int X = 0; X < W; ++X) {
            // The neighbour's own alpha scaled by the layer's; pixels that end at 0 leave the
            // accumulator untouched.
            const std::uint32_t A = Mul255(AlphaComponent(Src[X]), Alpha);
            if (A == 0)
                continue;
            const TColor32 T = OnionTint(Src[X], Tint);
            const TColor32 D = Dst[X];
            std::uint32_t Out = 0;
            for (int Shift = 0; Shift < 24; Shift += 8) {
                const std::uint32_t Tc = (T >> Shift) & 0xFF, Dc = (D >> Shift) & 0xFF;
                // Multiply by white moved towards the tint by A; or the tint at A over what lies below.
                const std::uint32_t C = Multiply ? Mul255(Dc, 255 - Mul255(255 - Tc, A)) : Mul255(Tc, A) + Mul255(Dc, 255 - A);
                Out |= C << Shift;
            }
            const std::uint32_t Da = D >> 24;
            // Premultiplied "over": the result's alpha is A plus what A leaves of the old alpha.
            // In multiply mode the accumulator started opaque white and stays opaque.
            Out |= (Multiply ? 255u : A + Mul255(Da, 255 - A)) << 24;
            Dst[X] = Out;
        }
    }
}

}  // namespace

TColor32 OnionTint(TColor32 Pixel, TColor32 Tint)
{
    // The weights add up to 256, so the shift keeps the lightness in 0..255: white gives 255 * 256
    // >> 8 = 255.
    const std::uint32_t L = (77 * RedComponent(Pixel) + 150 * GreenComponent(Pixel) + 29 * BlueComponent(Pixel)) >> 8;
    TColor32 Out = Pixel & 0xFF000000;
    for (int Shift = 0; Shift < 24; Shift += 8) {
        const std::uint32_t Tc = (Tint >> Shift) & 0xFF;
        // Each channel runs from the tint at lightness 0 to 255 at full lightness: tint channel 30
        // at lightness 128 gives 30 + Mul255(225, 128) = 30 + 113 = 143.
        Out |= (Tc + Mul255(255 - Tc, L)) << Shift;
    }
    return Out;
}

int OnionOpacityAt(int Opacity, int Distance, int Count)
{
    // A distance outside 1..Count, or no frames on that side, gives 0.
    if (Count <= 0 || Distance < 1 || Distance > Count)
        return 0;
    // Integer steps: Opacity 30 with Count 3 gives 30, 20 and 10 for distances 1, 2 and 3.
    return Opacity * (Count - Distance + 1) / Count;
}

TBitmap32 ComposeOnionSkin(const TEditableImage& Img, int Index, const TOnionSkinOptions& Options)
{
    // Out-of-range settings act as the nearest allowed value.
    const int Previous = std::clamp(Options.Previous, 0, MaxOnionFrames);
    const int Next = std::clamp(Options.Next, 0, MaxOnionFrames);
    const int Opacity = std::clamp(Options.Opacity, MinOnionOpacity, MaxOnionOpacity);
    if (Index < 0 || Index >= Img.Count || Img.ScreenWidth <= 0 || Img.ScreenHeight <= 0)
        return {};
    // Returns early when neither enabled side has a frame, for example frame 0 with Next at 0.
    const bool Any = (Previous > 0 && Index > 0) || (Next > 0 && Index + 1 < Img.Count);
    if (!Any)
        return {};
    // Opaque white leaves multiplied pixels as they are; the under mode builds on transparency.
    TBitmap32 Acc(Img.ScreenWidth, Img.ScreenHeight, Options.OverFrame ? 0xFFFFFFFF : 0);
    auto Lay = [&](int Frame, TColor32 Tint, int Distance, int Count) {
        const TFramePicture& B = Img.Frames[std::size_t(Frame)].B;
        // A neighbour with an empty picture adds nothing.
        if (B.Empty())
            return;
        // Percent turned into 0..255: 30 percent gives 30 * 255 / 100 = 76.
        const std::uint32_t Alpha = std::uint32_t(OnionOpacityAt(Opacity, Distance, Count) * 255 / 100);
        const TPictureRef Picture = B.Read();
        LayNeighbour(Acc, *Picture, Tint, Alpha, Options.OverFrame);
    };
    // Farthest first, so the nearest frames lie on top.
    for (int D = std::max(Previous, Next); D >= 1; --D) {
        // A distance beyond a side's count or past either end of the frames is skipped, so a side
        // can have fewer layers than asked.
        if (D <= Previous && Index - D >= 0)
            Lay(Index - D, Options.PreviousTint, D, Previous);
        if (D <= Next && Index + D < Img.Count)
            Lay(Index + D, Options.NextTint, D, Next);
    }
    if (!Options.OverFrame) {
        // Back from premultiplied colours to the pictures' plain ones.
        TColor32* P = Acc.Bits();
        for (std::size_t I = 0, N = std::size_t(Acc.Width()) * std::size_t(Acc.Height()); I < N; ++I) {
            const std::uint32_t A = P[I] >> 24;
            // Fully transparent and fully opaque pixels already hold plain colours.
            if (A == 0 || A == 255)
                continue;
            TColor32 Out = A << 24;
            for (int Shift = 0; Shift < 24; Shift += 8)
                Out |= std::min<std::uint32_t>(255, (((P[I] >> Shift) & 0xFF) * 255 + A / 2) / A) << Shift;
            P[I] = Out;
        }
    }
    return Acc;
}

}  // namespace loomstep

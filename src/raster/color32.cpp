#include "color32.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace loomstep {

namespace {

// The usual values of the desktop's system colours, by index.
constexpr TSysColor SystemColors[] = {
    0xC8C8C8,  // scroll bar
    0x000000,  // background
    0xD1B499,  // active caption
    0xDBCDBF,  // inactive caption
    0xF0F0F0,  // menu
    0xFFFFFF,  // window
    0x646464,  // window frame
    0x000000,  // menu text
    0x000000,  // window text
    0x000000,  // caption text
    0xB4B4B4,  // active border
    0xFCF7F4,  // inactive border
    0xABABAB,  // application workspace
    0xD77800,  // highlight
    0xFFFFFF,  // highlight text
    0xF0F0F0,  // button face
    0xA0A0A0,  // button shadow
    0x6D6D6D,  // grey text
    0x000000,  // button text
    0x000000,  // inactive caption text
    0xFFFFFF,  // button highlight
    0x696969,  // 3D dark shadow
    0xE3E3E3,  // 3D light
    0x000000,  // info text
    0xE1FFFF,  // info background
    0xB5B5B5,  // hot light
    0xCC6600,  // gradient active caption
    0xEAD1B9,  // gradient inactive caption
    0xF2E4D7,  // menu highlight
    0xF0F0F0,  // menu bar
};

}  // namespace

TColor32 Color32(TSysColor Color)
{
    if ((Color & 0xFF000000) == 0x80000000) {
        const std::uint32_t Index = Color & 0xFF;
        Color = Index < std::size(SystemColors) ? SystemColors[Index] : 0;
    }
    return Color32(std::uint8_t(Color), std::uint8_t(Color >> 8), std::uint8_t(Color >> 16));
}

TSysColor WinColor(TColor32 Color)
{
    return TSysColor(RedComponent(Color)) | (TSysColor(GreenComponent(Color)) << 8) |
           (TSysColor(BlueComponent(Color)) << 16);
}

void RGBtoHSL(TColor32 Color, float& H, float& S, float& L)
{
    const float R = RedComponent(Color) / 255.0f;
    const float G = GreenComponent(Color) / 255.0f;
    const float B = BlueComponent(Color) / 255.0f;
    const float Max = std::max({R, G, B});
    const float Min = std::min({R, G, B});
    L = (Max + Min) / 2;
    if (Max == Min) {
        H = 0;
        S = 0;
        return;
    }
    const float D = Max - Min;
    S = L <= 0.5f ? D / (Max + Min) : D / (2 - Max - Min);
    if (R == Max)
        H = (G - B) / D;
    else if (G == Max)
        H = 2 + (B - R) / D;
    else
        H = 4 + (R - G) / D;
    H /= 6;
    if (H < 0)
        H += 1;
}

TColor32 HSLtoRGB(float H, float S, float L, std::uint8_t A)
{
    H -= std::floor(H);
    S = std::clamp(S, 0.0f, 1.0f);
    L = std::clamp(L, 0.0f, 1.0f);
    auto Byte = [](float V) { return std::uint8_t(std::lround(std::clamp(V, 0.0f, 1.0f) * 255.0f)); };
    if (S == 0)
        return Color32(Byte(L), Byte(L), Byte(L), A);
    const float M2 = L <= 0.5f ? L * (1 + S) : L + S - L * S;
    const float M1 = 2 * L - M2;
    auto Hue = [&](float T) {
        T -= std::floor(T);
        if (T * 6 < 1)
            return M1 + (M2 - M1) * T * 6;
        if (T * 2 < 1)
            return M2;
        if (T * 3 < 2)
            return M1 + (M2 - M1) * (2.0f / 3 - T) * 6;
        return M1;
    };
    return Color32(Byte(Hue(H + 1.0f / 3)), Byte(Hue(H)), Byte(Hue(H - 1.0f / 3)), A);
}

TColor32 BlendReg(TColor32 F, TColor32 B, std::uint8_t MasterAlpha)
{
    const std::uint32_t A = MulDiv255(AlphaComponent(F), MasterAlpha);
    if (A == 0)
        return B;
    if (A == 255)
        return (F & 0x00FFFFFF) | (B & 0xFF000000);
    auto Mix = [A](std::uint32_t Fc, std::uint32_t Bc) { return (Fc * A + Bc * (255 - A) + 127) / 255; };
    return (B & 0xFF000000) | (Mix(RedComponent(F), RedComponent(B)) << 16) |
           (Mix(GreenComponent(F), GreenComponent(B)) << 8) | Mix(BlueComponent(F), BlueComponent(B));
}

TColor32 MergeReg(TColor32 F, TColor32 B, std::uint8_t MasterAlpha)
{
    const std::uint32_t Fa = MulDiv255(AlphaComponent(F), MasterAlpha);
    if (Fa == 0)
        return B;
    if (Fa == 255)
        return F | 0xFF000000;
    const std::uint32_t Ba = AlphaComponent(B);
    if (Ba == 0)
        return (F & 0x00FFFFFF) | (Fa << 24);
    // Porter-Duff "over": Ra = Fa + Ba (1 - Fa); Rc = (Fc Fa + Bc Ba (1 - Fa)) / Ra.
    const std::uint32_t Bw = Ba * (255 - Fa);  // background weight, scaled by 255
    const std::uint32_t Fw = Fa * 255;
    const std::uint32_t Ra255 = Fw + Bw;  // result alpha scaled by 255
    auto Mix = [&](std::uint32_t Fc, std::uint32_t Bc) { return (Fc * Fw + Bc * Bw + Ra255 / 2) / Ra255; };
    const std::uint32_t Ra = (Ra255 + 127) / 255;
    return (Ra << 24) | (Mix(RedComponent(F), RedComponent(B)) << 16) |
           (Mix(GreenComponent(F), GreenComponent(B)) << 8) | Mix(BlueComponent(F), BlueComponent(B));
}

}  // namespace loomstep

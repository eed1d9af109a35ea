#pragma once
// Writes button category files (".cbn") and the bitmap file images inside them. Shared by the
// build's template generator and the tests' fixtures.

#include <QBuffer>
#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

namespace cbn {

using TBytes = std::vector<std::uint8_t>;

inline void Put32(TBytes& B, std::uint32_t V)
{
    for (int I = 0; I < 4; ++I)
        B.push_back(std::uint8_t(V >> (8 * I)));
}
inline void Put16(TBytes& B, std::uint16_t V)
{
    B.push_back(std::uint8_t(V));
    B.push_back(std::uint8_t(V >> 8));
}

// A 32-bit bitmap with alpha: 54 header bytes, then the pixels (bottom-up, or top-down with
// TopDown, which stores a negative height).
inline TBytes Bitmap32(const QImage& Picture, bool TopDown = false)
{
    const QImage Image = Picture.convertToFormat(QImage::Format_ARGB32);
    const int W = Image.width(), H = Image.height();
    TBytes B;
    B.push_back('B');
    B.push_back('M');
    Put32(B, std::uint32_t(54 + W * H * 4));
    Put32(B, 0);
    Put32(B, 54);
    Put32(B, 40);
    Put32(B, std::uint32_t(W));
    Put32(B, std::uint32_t(TopDown ? -H : H));
    Put16(B, 1);
    Put16(B, 32);
    Put32(B, 0);
    Put32(B, std::uint32_t(W * H * 4));
    Put32(B, 2835);
    Put32(B, 2835);
    Put32(B, 0);
    Put32(B, 0);
    for (int R = 0; R < H; ++R) {
        const int Y = TopDown ? R : H - 1 - R;
        const auto* Line = reinterpret_cast<const QRgb*>(Image.constScanLine(Y));
        for (int X = 0; X < W; ++X)
            Put32(B, Line[X]);
    }
    return B;
}

// Any other bitmap, as Qt writes it (24 bits for an opaque picture).
inline TBytes BitmapViaQt(const QImage& Picture)
{
    QByteArray Data;
    QBuffer Buffer(&Data);
    Buffer.open(QIODevice::WriteOnly);
    Picture.convertToFormat(QImage::Format_RGB32).save(&Buffer, "BMP");
    return TBytes(Data.begin(), Data.end());
}

struct TState {
    TBytes Picture;
    int Ex1 = 0, Ex2 = 0, Ey1 = 0, Ey2 = 0;
    int OfsX = 0, OfsY = 0;
};

struct TTemplate {
    TState States[3];
    // Version 1 only.
    bool Transparent = false;
    std::uint32_t Keys[3] = {0, 0, 0};  // RGB, red in bits 16 to 23
};

inline TBytes CategoryFile(int Version, const std::vector<TTemplate>& Templates, std::uint8_t Version4Byte = 0)
{
    static const char* const Tags[] = {"CoolStuff", "Coo2Stuff", "Coo3Stuff", "Coo4Stuff"};
    TBytes B(Tags[Version - 1], Tags[Version - 1] + 9);
    if (Version == 4)
        B.push_back(Version4Byte);
    Put32(B, std::uint32_t(Templates.size()));
    for (const auto& T : Templates) {
        if (Version == 1) {
            B.push_back(T.Transparent ? 1 : 0);
            for (int S = 0; S < 3; ++S) {
                Put32(B, T.Keys[S]);
                Put32(B, std::uint32_t(S == 0 ? T.States[0].Ex1 : 0));
                Put32(B, std::uint32_t(S == 0 ? T.States[0].Ey1 : 0));
                B.insert(B.end(), T.States[S].Picture.begin(), T.States[S].Picture.end());
            }
            continue;
        }
        for (const auto& S : T.States) {
            Put32(B, std::uint32_t(S.Picture.size()));
            B.insert(B.end(), S.Picture.begin(), S.Picture.end());
            Put32(B, std::uint32_t(S.Ex1));
            Put32(B, std::uint32_t(S.Ex2));
            Put32(B, std::uint32_t(S.Ey1));
            Put32(B, std::uint32_t(S.Ey2));
            if (Version >= 3) {
                Put32(B, std::uint32_t(S.OfsX));
                Put32(B, std::uint32_t(S.OfsY));
            }
        }
    }
    return B;
}

}  // namespace cbn

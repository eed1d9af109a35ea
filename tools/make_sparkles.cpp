// Draws the sparkle pictures that the Sparkles transition lays over a frame: stars, a soft dot
// and a glint, white and coloured, each fading out from its centre. Run by the build; writes
// the PNG files into the folder named on the command line.

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

namespace {

struct TSparkle {
    const char* Name;
    int Size;         // pixels, square
    int Points;       // rays of the star; 0 for a plain soft dot
    double RayWidth;  // half-width of a ray at the centre, as a part of the radius
    double Core;      // radius of the bright core, as a part of the radius
    double Twist;     // turn of the rays, degrees
    int Secondary;    // shorter rays between the main ones (0 or 1)
    double R, G, B;   // tint of the outer glow (0 to 1); the core is white
};

constexpr TSparkle Sparkles[] = {
    {"sparkle1.png", 32, 4, 0.10, 0.18, 0, 0, 1.00, 1.00, 1.00},    // white four-point star
    {"sparkle2.png", 48, 4, 0.09, 0.22, 0, 1, 1.00, 0.92, 0.60},    // golden four-point star, the default
    {"sparkle3.png", 48, 6, 0.08, 0.20, 0, 0, 0.65, 0.85, 1.00},    // pale blue six-point star
    {"sparkle4.png", 32, 0, 0.00, 0.55, 0, 0, 1.00, 1.00, 1.00},    // soft white dot
    {"sparkle5.png", 64, 4, 0.035, 0.10, 0, 1, 1.00, 1.00, 1.00},   // thin white glint
    {"sparkle6.png", 40, 4, 0.10, 0.20, 45, 0, 1.00, 0.55, 0.85},   // pink four-point star, turned
    {"sparkle7.png", 48, 6, 0.07, 0.18, 30, 1, 1.00, 0.80, 0.30},   // amber six-point star
};

QImage Draw(const TSparkle& S)
{
    QImage Image(S.Size, S.Size, QImage::Format_ARGB32);
    const double C = (S.Size - 1) / 2.0;
    const double Radius = S.Size / 2.0;
    for (int Y = 0; Y < S.Size; ++Y) {
        auto* Row = reinterpret_cast<QRgb*>(Image.scanLine(Y));
        for (int X = 0; X < S.Size; ++X) {
            const double Dx = (X - C) / Radius, Dy = (Y - C) / Radius;
            const double R = std::hypot(Dx, Dy);
            // The core: a gaussian bump.
            double I = std::exp(-(R * R) / (S.Core * S.Core));
            // The rays: bright along lines through the centre, thinning and fading outwards.
            // A line through the centre makes two opposite points of the star.
            const int Lines = S.Points / 2 * (1 + S.Secondary);
            for (int K = 0; K < Lines; ++K) {
                const bool Main = S.Secondary == 0 || K % 2 == 0;
                const double A = (S.Twist + 180.0 * K / Lines) * std::numbers::pi / 180;
                const double Ux = std::cos(A), Uy = std::sin(A);
                const double Along = std::abs(Dx * Ux + Dy * Uy);
                const double Across = std::abs(-Dx * Uy + Dy * Ux);
                const double Length = Main ? 1.0 : 0.55;
                if (Along >= Length)
                    continue;
                const double Width = S.RayWidth * (Main ? 1.0 : 0.7) * (1 - Along / Length);
                if (Width <= 0)
                    continue;
                I = std::max(I, std::exp(-(Across * Across) / (Width * Width)) * (1 - Along / Length));
            }
            // The whole picture fades out towards its rim.
            const double Falloff = std::clamp(1 - R, 0.0, 1.0);
            const double Alpha = std::clamp(I * std::sqrt(Falloff), 0.0, 1.0);
            // White in the middle, the tint outside.
            const double W = std::clamp(I * 1.4, 0.0, 1.0);
            auto Channel = [&](double Tint) { return int(std::lround(255 * (W + (1 - W) * Tint))); };
            Row[X] = qRgba(Channel(S.R), Channel(S.G), Channel(S.B), int(std::lround(255 * Alpha)));
        }
    }
    return Image;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sparkles FOLDER\n");
        return 2;
    }
    const std::string Folder = argv[1];
    for (const TSparkle& S : Sparkles) {
        const std::string Path = Folder + "/" + S.Name;
        if (!Draw(S).save(QString::fromStdString(Path), "PNG")) {
            std::fprintf(stderr, "make_sparkles: cannot write %s\n", Path.c_str());
            return 1;
        }
    }
    return 0;
}

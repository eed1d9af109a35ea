/*
 * Holds the capture helpers that do not depend on a backend: filling a message template, reading
 * the environment to detect a Wayland session, choosing a backend from a setting, and drawing a
 * premultiplied pointer picture over a grabbed picture.
 */
#include "screen_source.h"

#include <algorithm>
#include <cstdlib>

#include "screen_source_internal.h"

namespace loomstep {

std::string CaptureMessage(const char* Format, const std::string& Value)
{
    std::string Text = Format;
    // Only the first "%s" is replaced; a format without one comes back unchanged.
    if (const auto P = Text.find("%s"); P != std::string::npos) Text.replace(P, 2, Value);
    return Text;
}

bool WaylandSession()
{
    const char* Display = std::getenv("WAYLAND_DISPLAY");
    const char* Type = std::getenv("XDG_SESSION_TYPE");
    // An empty WAYLAND_DISPLAY does not count; either test alone is enough.
    return (Display && *Display) || (Type && std::string(Type) == "wayland");
}

TCaptureBackend ChooseCaptureBackend(const std::string& Setting)
{
    if (Setting == "x11") return TCaptureBackend::cbX11;
    if (Setting == "portal") return TCaptureBackend::cbPortal;
    return WaylandSession() ? TCaptureBackend::cbPortal : TCaptureBackend::cbX11;
}

void DrawPremultipliedPointer(std::uint32_t* Into, int IntoW, int IntoH, const std::uint32_t* Pointer, int W, int H, int X, int Y)
{
    // X0, Y0 skip the pointer's rows and columns left of or above the picture, and X1, Y1 stop at
    // its right and bottom edge; with X = -3 and W = 16, pointer column 3 lands on picture column
    // 0.
    const int X0 = std::max(0, -X), Y0 = std::max(0, -Y);
    const int X1 = std::min(W, IntoW - X), Y1 = std::min(H, IntoH - Y);
    for (int Py = Y0; Py < Y1; ++Py) {
        std::uint32_t* Row = Into + std::ptrdiff_t(Y + Py) * IntoW + X;
        for (int Px = X0; Px < X1; ++Px) {
            const std::uint32_t S = Pointer[std::size_t(Py) * std::size_t(W) + std::size_t(Px)];
            const std::uint32_t A = S >> 24;
            // Fully transparent pixels leave the picture as it is, and opaque ones replace it.
            if (A == 0) continue;
            std::uint32_t& D = Row[Px];
            if (A == 255) {
                D = S;
                continue;
            }
            std::uint32_t Out = 0xFF000000;
            for (int Shift = 0; Shift < 24; Shift += 8) {
                const std::uint32_t Sc = (S >> Shift) & 0xFF, Dc = (D >> Shift) & 0xFF;
                // Premultiplied "over", rounded and clamped: with A = 128, Sc = 100 and Dc = 200,
                // (200 * 127 + 127) / 255 = 100, so the channel becomes 200; alpha is always set
                // to 255.
                Out |= std::min<std::uint32_t>(255, Sc + (Dc * (255 - A) + 127) / 255) << Shift;
            }
            D = Out;
        }
    }
}

}  // namespace loomstep

// Resize Animation and Canvas Size on an animation of 300 frames of 640 x 480 (a video-like GIF as
// users bring it): time of the operation and peak memory against one document's size. One
// operation per process, so that the peak belongs to it.
//   transform_bench smooth|nearest|canvas [undo]

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "animation_transform.h"
#include "gif_undo.h"
#include "peak_memory.h"

using namespace loomstep;

int main(int argc, char** argv)
{
    const std::string Op = argc > 1 ? argv[1] : "smooth";
    const bool WithUndo = argc > 2 && std::strcmp(argv[2], "undo") == 0;
    constexpr int Frames = 300, W = 640, H = 480;
    TEditableImage Img;
    for (int F = 0; F < Frames; ++F) {
        TBitmap32 B(W, H);
        for (int Y = 0; Y < H; ++Y) {
            TColor32* Row = B.ScanLine(Y);
            for (int X = 0; X < W; ++X)
                Row[X] = Color32(std::uint8_t(X + F * 3), std::uint8_t(Y * 2 - F), std::uint8_t((X ^ Y) + F));
        }
        Img.AddFrame(std::move(B), TFrameResizeMode::tfrmFitTopLeft);
    }
    const double DocMiB = double(Frames) * W * H * 4 / (1024.0 * 1024.0);
    const double Before = PeakMiB();
    TGifUndo Undo;
    const auto T0 = std::chrono::steady_clock::now();
    if (WithUndo) {
        Undo.StartUndoAction();
        Undo.AddStepChangeImage(Img);
    }
    if (Op == "smooth")
        ResizeAnimation(Img, W / 2, H / 2, true);
    else if (Op == "nearest")
        ResizeAnimation(Img, W / 2, H / 2, false);
    else
        CanvasSizeAnimation(Img, W / 2, H / 2, 5);
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
    std::printf("%-8s %s  %6.2f s  document %6.1f MiB  peak before %6.1f MiB  peak %6.1f MiB  (%.2f documents)\n",
                Op.c_str(), WithUndo ? "undo   " : "no undo", Seconds, DocMiB, Before, PeakMiB(), PeakMiB() / DocMiB);
    return Img.ScreenWidth == W / 2 ? 0 : 1;
}

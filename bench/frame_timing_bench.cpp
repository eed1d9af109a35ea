// Remove Duplicate Frames on an animation opened from a file, as the editor runs it: the frames to
// remove are found, then folded with the undo history recording them. Prints the time of each
// step and the process's peak memory before and after, against the frames' own size, so that
// what the operation itself holds shows. One run per process.
//   frame_timing_bench FILE.gif [TOLERANCE_PERCENT]

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "frame_timing.h"
#include "gif_undo.h"
#include "peak_memory.h"

using namespace loomstep;

namespace {

double Since(std::chrono::steady_clock::time_point T0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: frame_timing_bench FILE.gif [TOLERANCE_PERCENT]\n");
        return 2;
    }
    const double Tolerance = argc > 2 ? std::atof(argv[2]) : 0;
    TEditableImage Img;
    auto T0 = std::chrono::steady_clock::now();
    Img.LoadFromFile(argv[1]);
    const double Open = Since(T0);
    const double Frames = double(Img.Count) * Img.ScreenWidth * Img.ScreenHeight * 4 / (1024.0 * 1024.0);
    const int Before = Img.Count;
    const std::int64_t Length = Img.GetAnimationDuration();
    const double PeakOpen = PeakMiB();

    T0 = std::chrono::steady_clock::now();
    const std::vector<int> Dropped = FindDuplicateFrames(Img, Tolerance);
    const double Find = Since(T0);
    TGifUndo Undo;
    T0 = std::chrono::steady_clock::now();
    Undo.StartUndoAction();
    FoldFrames(Img, Dropped, true, &Undo);
    const double Fold = Since(T0);
    T0 = std::chrono::steady_clock::now();
    Undo.Undo(Img);
    const double Back = Since(T0);

    std::printf("%d x %d, %d frames (%.0f MiB of frames), tolerance %.2f %%: %d removed, %d left, length %lld ms kept: %s\n",
                Img.ScreenWidth, Img.ScreenHeight, Before, Frames, Tolerance, int(Dropped.size()),
                Before - int(Dropped.size()), static_cast<long long>(Length),
                Img.Count == Before && Img.GetAnimationDuration() == Length ? "undo restores it" : "UNDO DIFFERS");
    std::printf("  open %.2f s   find %.3f s (%.2f ms a frame)   fold %.3f s   undo %.3f s\n", Open, Find,
                Before > 1 ? Find * 1000 / (Before - 1) : 0.0, Fold, Back);
    std::printf("  peak after opening %.0f MiB, after finding, folding and undoing %.0f MiB (+%.0f MiB)\n", PeakOpen,
                PeakMiB(), PeakMiB() - PeakOpen);
    return Img.Count == Before ? 0 : 1;
}

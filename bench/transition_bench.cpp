// Generating each transition effect at its longest (36 steps) on a 640 x 480 picture: what one
// preview generation in the dialog costs after a slider change.

#include <benchmark/benchmark.h>

#include "data_folder.h"
#include "picture_loader.h"
#include "transition_effects.h"

namespace {

using namespace loomstep;

// Fills a 640 x 480 picture whose red, green and blue values change with position and Seed, so
// Seed 1 and Seed 2 give two different pictures to blend between.
TBitmap32 Picture(int Seed)
{
    TBitmap32 B(640, 480);
    for (int Y = 0; Y < 480; ++Y)
        for (int X = 0; X < 640; ++X)
            B.SetPixel(X, Y, Color32(std::uint8_t(X * Seed / 3), std::uint8_t(Y + Seed * 40), std::uint8_t((X ^ Y) + Seed)));
    return B;
}

const char* const Names[] = {"Slide", "SlideCorners", "Iris", "Zoom", "Spin", "Fade",
                             "Rotate", "Sparkles", "ZoomAndRotate", "Ellipse", "Clock"};

void Generate(benchmark::State& State)
{
    // DenseRange(1, 11) passes each effect number from 1 to 11 in turn; Params and Names are
    // looked up at Effect - 1.
    const int Effect = int(State.range(0));
    const TBitmap32 S = Picture(1);
    const TBitmap32 E = PrepareEndFrame(Picture(2));
    TBitmap32 Sparkle;
    LoadPictureToBitmap32(ProgramDataFolder() / "clipart" / "sparkles" / "sparkle2.png", Sparkle);
    TRandomSource Random(1);
    // One parameter triple for each effect, in the same order as Names.
    static constexpr TEffectParams Params[] = {{0, 2, 0}, {0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0},
                                               {90, 0, 0}, {40, 25, 1}, {1, 1, 1}, {1, 0, 0}, {1, 0, 0}};
    TTransitionInput In;
    In.S = &S;
    In.E = &E;
    // 36 steps, the longest a transition takes.
    In.N = 36;
    In.Params = Params[Effect - 1];
    In.Sparkle = &Sparkle;
    In.Random = &Random;
    int Frames = 0;
    for (auto _ : State) {
        const TEditableImage Out = GenerateTransition(Effect, In, 64);
        Frames = Out.Count;
        benchmark::DoNotOptimize(Out.Frames.data());
    }
    State.SetLabel(Names[Effect - 1]);
    // Frames comes from the last iteration.
    State.counters["frames"] = Frames;
    // Rate times iterations, then inverted: for 36 frames made in 72 ms, this gives 2 ms per
    // frame.
    State.counters["per_frame"] = benchmark::Counter(double(Frames), benchmark::Counter::kIsIterationInvariantRate |
                                                                       benchmark::Counter::kInvert);
}
// Registers eleven runs, one per effect, timed by the wall clock.
BENCHMARK(Generate)->DenseRange(1, 11)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

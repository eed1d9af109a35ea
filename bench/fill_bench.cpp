// Filling a 4000 x 4000 picture of one colour: the flood fill (exact colour and with a
// tolerance) and the gradient fill's region walk, with the process's peak memory.

#include <benchmark/benchmark.h>

#include "paint_tools.h"
#include "peak_memory.h"

using namespace loomstep;

namespace {

constexpr int Side = 4000;

void BM_FloodFill(benchmark::State& State)
{
    TBitmap32 B(Side, Side, 0xFF336699);
    TColor32 C = 0xFF000000;
    for (auto _ : State) {
        // Every round fills the whole picture with a new colour.
        FloodFill(B, Side / 2, Side / 2, ++C, int(State.range(0)));
        benchmark::DoNotOptimize(B.Bits());
    }
    State.counters["Mpixels/s"] = benchmark::Counter(double(Side) * Side * double(State.iterations()) / 1e6,
                                                     benchmark::Counter::kIsRate);
    State.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK(BM_FloodFill)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_GradientFillRegion(benchmark::State& State)
{
    TBitmap32 B(Side, Side, 0xFF336699);
    const TBitmap32 Fill(Side, Side, 0xFF000000);
    for (auto _ : State) {
        B.Clear(0xFF336699);
        FillRegionFromPicture(B, 0, 0, B.BoundsRect(), Fill);
        benchmark::DoNotOptimize(B.Bits());
    }
    State.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK(BM_GradientFillRegion)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Opening an animation as the editor does: reading the GIF and rendering every frame into a
// 32-bit picture, in frames per second, with the reading alone beside it to show where the time
// goes. The file is named by LOOMSTEP_BENCH_GIF (scripts/bench-open.sh makes one).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "editable_image.h"
#include "file_io.h"
#include "gif_image.h"

using namespace loomstep;

namespace {

std::vector<std::uint8_t> Input()
{
    const char* Path = std::getenv("LOOMSTEP_BENCH_GIF");
    if (!Path) {
        std::cerr << "set LOOMSTEP_BENCH_GIF to a GIF file\n";
        std::exit(2);
    }
    return ReadFileBytes(Path);
}

void ReadOnly(benchmark::State& State)
{
    const auto Bytes = Input();
    int Frames = 0;
    for (auto _ : State) {
        TGIFImage Gif;
        Gif.LoadFromBytes(Bytes);
        Frames = Gif.ImageCount();
    }
    State.counters["frames_per_second"] = benchmark::Counter(double(Frames), benchmark::Counter::kIsIterationInvariantRate);
}

void OpenAndRender(benchmark::State& State)
{
    const auto Bytes = Input();
    int Frames = 0;
    for (auto _ : State) {
        TEditableImage Doc;
        Doc.LoadFromStream(Bytes);
        Frames = Doc.Count;
    }
    State.counters["frames_per_second"] = benchmark::Counter(double(Frames), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(ReadOnly)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(OpenAndRender)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_MAIN();

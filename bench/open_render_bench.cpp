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

// Opens the input with Open (which returns the number of frames) again and again.
template <class TOpen>
void Opening(benchmark::State& State, TOpen Open)
{
    const auto Bytes = Input();
    int Frames = 0;
    for (auto _ : State)
        Frames = Open(Bytes);
    State.counters["frames_per_second"] = benchmark::Counter(double(Frames), benchmark::Counter::kIsIterationInvariantRate);
}

void ReadOnly(benchmark::State& State)
{
    Opening(State, [](const std::vector<std::uint8_t>& Bytes) {
        TGIFImage Gif;
        Gif.LoadFromBytes(Bytes);
        return Gif.ImageCount();
    });
}

void OpenAndRender(benchmark::State& State)
{
    Opening(State, [](const std::vector<std::uint8_t>& Bytes) {
        TEditableImage Doc;
        Doc.LoadFromStream(Bytes);
        return Doc.Count;
    });
}

}  // namespace

BENCHMARK(ReadOnly)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(OpenAndRender)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_MAIN();

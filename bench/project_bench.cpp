// Project files against GIF files for one animation (LOOMSTEP_BENCH_GIF, 300 frames of 640 x 480
// in the benchmark script): saving and opening each, the GIF with the default options of a plain
// save. Then saving a GIF after one frame was painted: keeping the images of the frames that did
// not change against encoding every frame again.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "editable_image.h"
#include "gif_image.h"
#include "keep_save.h"
#include "project_file.h"

using namespace loomstep;

namespace {

const char* Input()
{
    const char* P = std::getenv("LOOMSTEP_BENCH_GIF");
    return P ? P : "video300.gif";
}

std::filesystem::path Temp(const char* Name)
{
    return std::filesystem::temp_directory_path() / (std::string("loomstep-project-bench-") + Name);
}

// The animation as read; Fresh leaves out where its frames came from, as for an animation made
// in the editor, so that the GIF save encodes every frame.
TEditableImage& Animation(bool Fresh)
{
    static TEditableImage Read, New;
    static bool Loaded = false;
    if (!Loaded) {
        Read.LoadFromFile(Input());
        New.Assign(&Read, true);
        for (auto& F : New.Frames) F.Origin.reset();
        New.MultiPalettes = Read.MultiPalettes;
        Loaded = true;
    }
    return Fresh ? New : Read;
}

void SaveProject(benchmark::State& State)
{
    const TEditableImage& Doc = Animation(true);
    for (auto _ : State) WriteProjectFile(Temp("a.loomstep"), Doc);
    State.counters["bytes"] = double(std::filesystem::file_size(Temp("a.loomstep")));
}

void OpenProject(benchmark::State& State)
{
    WriteProjectFile(Temp("a.loomstep"), Animation(true));
    for (auto _ : State) {
        TEditableImage Doc;
        ReadProjectFile(Temp("a.loomstep"), Doc);
        benchmark::DoNotOptimize(Doc.Count);
    }
}

void SaveGif(benchmark::State& State)
{
    const TEditableImage& Doc = Animation(true);
    for (auto _ : State) Doc.SaveToFile(Temp("a.gif"));
    State.counters["bytes"] = double(std::filesystem::file_size(Temp("a.gif")));
}

void OpenGif(benchmark::State& State)
{
    Animation(true).SaveToFile(Temp("a.gif"));
    for (auto _ : State) {
        TEditableImage Doc;
        Doc.LoadFromFile(Temp("a.gif"));
        benchmark::DoNotOptimize(Doc.Count);
    }
}

// The animation read with a stroke painted on its middle frame.
TEditableImage& Painted()
{
    static TEditableImage Doc;
    if (Doc.Empty) {
        Doc.Assign(&Animation(false), true);
        Doc.MultiPalettes = Animation(false).MultiPalettes;
        Doc.Frames[std::size_t(Doc.Count / 2)].B.Modify([](TBitmap32& P) {
            for (int Y = 100; Y < 120; ++Y)
                for (int X = 100; X < 160; ++X) P.SetPixel(X, Y, Color32(220, 40, 40));
        });
    }
    return Doc;
}

void ResaveKeeping(benchmark::State& State)
{
    const TEditableImage& Doc = Painted();
    std::size_t Bytes = 0;
    for (auto _ : State) {
        const auto Gif = KeepingSaveGif(Doc, UntouchedFrames(Doc), {TEditableImage::DefaultDitherMode, false, !Doc.MultiPalettes});
        Bytes = Gif->SaveToBytes().size();
    }
    State.counters["bytes"] = double(Bytes);
}

void ResaveEveryFrame(benchmark::State& State)
{
    const TEditableImage& Doc = Painted();
    std::size_t Bytes = 0;
    for (auto _ : State)
        Bytes = Doc.ReturnSaveGif(256, TEditableImage::DefaultDitherMode, false, !Doc.MultiPalettes, false)->SaveToBytes().size();
    State.counters["bytes"] = double(Bytes);
}

}  // namespace

BENCHMARK(SaveProject)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OpenProject)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SaveGif)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(OpenGif)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ResaveKeeping)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ResaveEveryFrame)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();

// The button renderer's share of the wizard's preview: a gallery template nine-sliced to
// 800 x 800 (three states, cache emptied first, as each regeneration does), and a whole category
// read and laid out as the gallery shows it.

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <filesystem>

#include "button_templates.h"

namespace {

using namespace loomstep;

const std::filesystem::path Glossy = std::filesystem::path(LOOMSTEP_BUILD_DATA_DIR) / "buttons" / "Glossy.cbn";

void BM_RegenerateTemplate800(benchmark::State& State)
{
    TMenuEditor Set;
    LoadButtonCategory(Set, ReadButtonCategoryFile(Glossy));
    Set.SetButtonDimensions(0, true, 800, 800);
    for (auto _ : State) {
        Set.RegenerateButtonBitmaps(false, false);
        const TBitmap32* N = nullptr;
        Set.GetButtonGeneratedBitmaps(0, &N, nullptr, nullptr);
        benchmark::DoNotOptimize(N->Pixel(400, 400));
    }
}
BENCHMARK(BM_RegenerateTemplate800)->Unit(benchmark::kMillisecond);

void BM_LoadCategoryIntoGallery(benchmark::State& State)
{
    TBitmap32 Area(447, 300);
    TMenuEditor Set;
    Set.AreaB = &Area;
    Set.ButtonSeparateWidth = Set.ButtonSeparateHeight = 10;
    Set.WrapButtons = true;
    for (auto _ : State) {
        LoadButtonCategory(Set, ReadButtonCategoryFile(Glossy));
        benchmark::DoNotOptimize(Area.Pixel(20, 20));
    }
}
BENCHMARK(BM_LoadCategoryIntoGallery)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

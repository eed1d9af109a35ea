// The button renderer's share of the wizard's preview: a gallery template nine-sliced to
// 800 x 800 (three states, cache emptied first, as each regeneration does), and a whole category
// read and laid out as the gallery shows it.

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <filesystem>

#include "button_templates.h"
#include "button_wizard.h"
#include "editable_image.h"
#include "preview_animation.h"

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

// One whole preview regeneration of the button wizard at its largest size: the button picture,
// three caption frames, the GIF written and read back into the preview animation. The wizard
// waits 100 ms after the last edit before it runs this.
void WizardPreview(benchmark::State& State, TButtonShape Shape)
{
    TButtonWizardSettings S;
    S.Width = S.Height = 800;
    S.Shape = Shape;
    S.Background.Kind = TBackgroundKind::bkGradient;
    S.Background.GradNum = 3;
    S.Smooth = true;
    S.BorderWidth = 4;
    const char* Texts[] = {"Click Here", "Second\ncaption", "Third"};
    for (int I = 0; I < 3; ++I) {
        S.Texts[I].Text = QString::fromLatin1(Texts[I]);
        S.Texts[I].Font.setPixelSize(48);
    }
    TMenuEditor Set;
    if (Shape == TButtonShape::bsTemplate) {
        LoadButtonCategory(Set, ReadButtonCategoryFile(Glossy));
        Set.SelectedBtns = {0};
    }
    TEditableImage Img;
    TPreviewAnimation Preview;
    for (auto _ : State) {
        const TBitmap32 Button = MakeButtonImage(S, nullptr, &Set);
        GenerateButtonFrames(Button, S.Texts, Img);
        std::vector<std::uint8_t> Gif;
        Img.SaveToStream(Gif);
        Preview.ReadGif(Gif);
        benchmark::DoNotOptimize(Preview.Count());
    }
}
void BM_WizardPreview800Ellipse(benchmark::State& State) { WizardPreview(State, TButtonShape::bsEllipse); }
void BM_WizardPreview800Template(benchmark::State& State) { WizardPreview(State, TButtonShape::bsTemplate); }
BENCHMARK(BM_WizardPreview800Ellipse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WizardPreview800Template)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

// Colour reduction of a 1920 x 1080 photograph: an octree palette of 256 colours and each
// ditherer, in megapixels per second, with the PSNR of the result against the original; and the
// cost of the nearest-colour table per palette, made block by block on use beside one filled
// whole. The picture is named by LOOMSTEP_BENCH_PICTURE (scripts/bench-quantize.sh makes one).

#include <benchmark/benchmark.h>

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "quantize.h"

using namespace loomstep;

namespace {

const QImage& Picture()
{
    static const QImage Image = [] {
        const char* Path = std::getenv("LOOMSTEP_BENCH_PICTURE");
        QImage I(Path ? QString::fromLocal8Bit(Path) : QString());
        if (I.isNull()) {
            std::cerr << "set LOOMSTEP_BENCH_PICTURE to a picture file\n";
            std::exit(2);
        }
        return I.convertToFormat(QImage::Format_RGB32);
    }();
    return Image;
}

TPixels32 View(const QImage& I)
{
    return {reinterpret_cast<const std::uint32_t*>(I.constBits()), I.width(), I.height()};
}

double Psnr(const TPixels32& Src, const TPaletteBitmap& Out)
{
    double Sum = 0;
    const std::size_t N = std::size_t(Src.Width) * std::size_t(Src.Height);
    for (std::size_t I = 0; I < N; ++I) {
        const std::uint32_t P = Src.Bits[I];
        const TGIFColor& C = Out.Palette[Out.Pixels[I]];
        const double Dr = double((P >> 16) & 0xFF) - C.Red, Dg = double((P >> 8) & 0xFF) - C.Green,
                     Db = double(P & 0xFF) - C.Blue;
        Sum += Dr * Dr + Dg * Dg + Db * Db;
    }
    const double Mse = Sum / double(N * 3);
    return 10 * std::log10(255.0 * 255.0 / Mse);
}

void Reduce(benchmark::State& State, TDitherMode Mode)
{
    const TPixels32 Src = View(Picture());
    TPaletteBitmap Out;
    for (auto _ : State) {
        const TPalette Palette = CreateFramePalette(Src, 256);
        Out = ReduceBitmapColors(Src, TColorReduction::rmPalette, Mode, 8, Palette, false);
        benchmark::DoNotOptimize(Out.Pixels.data());
    }
    State.counters["megapixels_per_second"] =
        benchmark::Counter(double(Src.Width) * Src.Height / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    State.counters["psnr_db"] = Psnr(Src, Out);
}

void PaletteOnly(benchmark::State& State)
{
    const TPixels32 Src = View(Picture());
    for (auto _ : State)
        benchmark::DoNotOptimize(CreateFramePalette(Src, 256));
}

// The nearest-colour table for one palette, made as the colours are looked up...
void TableByBlocks(benchmark::State& State)
{
    const TPalette Palette = GrayRampPalette();
    for (auto _ : State) {
        TFastColorLookup Lookup(Palette, false);
        benchmark::DoNotOptimize(Lookup.Lookup(12, 34, 56));
    }
}

// ... and filled whole with "unknown" before use, 2^24 entries of 16 bits.
void TableFilledWhole(benchmark::State& State)
{
    for (auto _ : State) {
        std::vector<std::int16_t> Table(std::size_t(1) << 24, -1);
        benchmark::DoNotOptimize(Table.data());
    }
}

}  // namespace

BENCHMARK_CAPTURE(Reduce, Nearest, TDitherMode::dmNearest)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reduce, FloydSteinberg, TDitherMode::dmFloydSteinberg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reduce, Stucki, TDitherMode::dmStucki)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reduce, Sierra, TDitherMode::dmSierra)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reduce, Burkes, TDitherMode::dmBurkes)->Unit(benchmark::kMillisecond);
BENCHMARK(PaletteOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(TableByBlocks)->Unit(benchmark::kMicrosecond);
BENCHMARK(TableFilledWhole)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

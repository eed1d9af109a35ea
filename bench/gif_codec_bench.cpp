// GIF reading and writing, ours beside giflib on the same files in the same run. Throughput is
// counted in bytes of pixel data (one byte per pixel index) per second.
//
//   build/bench/gif_codec_bench [--benchmark_filter=...]
//   scripts/bench-codec.sh      (the same, with the ratio ours / giflib per file)

#include <benchmark/benchmark.h>

#include <filesystem>

#include "file_io.h"
#include "gif_image.h"
#include "giflib_memory.h"

using namespace loomstep;

namespace {

const std::filesystem::path CorpusDir = std::filesystem::path(LOOMSTEP_CORPUS_DIR) / "gif";

// Photographs, many-frame animations and line art of the shared corpus.
const char* const Files[] = {
    "wuffs-harvesters.gif",          // 1165 x 859 photograph, 256 colours
    "glide-interlaced_transparent_gif.gif",  // 15 interlaced 1080 x 1080 frames
    "wuffs-gifplayer-muybridge.gif", // 380 frames 472 x 298
    "imagegif-sample_big.gif",       // 259 frames with local tables
    "wuffs-hibiscus.regular.gif",    // photograph
    "giflib-porsche.gif",            // 320 x 200, 256 colours
};

// Adds up the data size of every frame of the decoded GIF; this is the byte count that throughput
// is measured against, for reading and for writing alike.
std::int64_t PixelBytes(const TGIFImage& Gif)
{
    std::int64_t N = 0;
    for (const auto& Sub : Gif.ImageList())
        N += std::int64_t(Sub->DataSize());
    return N;
}

// The file is read from disk once, outside the timed loop, so each round times only decoding into
// a new TGIFImage. Pixels is overwritten every round with the same total, so the last value stands
// for every iteration.
void OursRead(benchmark::State& State, const char* File)
{
    const auto Bytes = ReadFileBytes(CorpusDir / File);
    std::int64_t Pixels = 0;
    for (auto _ : State) {
        TGIFImage Gif;
        Gif.LoadFromBytes(Bytes);
        Pixels = PixelBytes(Gif);
        benchmark::DoNotOptimize(Gif.ImageList().data());
    }
    State.SetBytesProcessed(State.iterations() * Pixels);
}

// Counts Width times Height for each saved image, one byte per pixel index, so its throughput
// figures are directly comparable with ours.
void GiflibRead(benchmark::State& State, const char* File)
{
    const auto Bytes = ReadFileBytes(CorpusDir / File);
    std::int64_t Pixels = 0;
    for (auto _ : State) {
        GifFileType* F = test::GiflibSlurp(Bytes);
        if (!F) {
            State.SkipWithError("giflib cannot read the file");
            return;
        }
        Pixels = 0;
        for (int I = 0; I < F->ImageCount; ++I)
            Pixels += std::int64_t(F->SavedImages[I].ImageDesc.Width) * F->SavedImages[I].ImageDesc.Height;
        int Err = 0;
        // Closing frees the whole decoded file each round, so memory does not grow across
        // iterations.
        DGifCloseFile(F, &Err);
    }
    State.SetBytesProcessed(State.iterations() * Pixels);
}

// The GIF is decoded once before timing, so only encoding is measured; file_bytes reports the size
// of the last encoded output.
void OursWrite(benchmark::State& State, const char* File)
{
    TGIFImage Gif;
    Gif.LoadFromFile(CorpusDir / File);
    std::size_t Size = 0;
    for (auto _ : State) {
        const auto Out = Gif.SaveToBytes();
        Size = Out.size();
        benchmark::DoNotOptimize(Out.data());
    }
    State.SetBytesProcessed(State.iterations() * PixelBytes(Gif));
    State.counters["file_bytes"] = double(Size);
}

// The source is decoded once, and In is kept for every round and released only after the loop.
void GiflibWrite(benchmark::State& State, const char* File)
{
    const auto Bytes = ReadFileBytes(CorpusDir / File);
    GifFileType* In = test::GiflibSlurp(Bytes);
    if (!In) {
        State.SkipWithError("giflib cannot read the file");
        return;
    }
    std::int64_t Pixels = 0;
    for (int I = 0; I < In->ImageCount; ++I)
        Pixels += std::int64_t(In->SavedImages[I].ImageDesc.Width) * In->SavedImages[I].ImageDesc.Height;
    std::size_t Size = 0;
    for (auto _ : State) {
        std::vector<std::uint8_t> Out;
        int Err = 0;
        GifFileType* F = EGifOpen(&Out, test::GiflibWriteMemory, &Err);
        // The calls EGifSpew makes, without handing it the decoded images (it would free them).
        EGifSetGifVersion(F, true);
        bool Ok = EGifPutScreenDesc(F, In->SWidth, In->SHeight, In->SColorResolution, In->SBackGroundColor,
                                    In->SColorMap) == GIF_OK;
        for (int I = 0; Ok && I < In->ImageCount; ++I) {
            const SavedImage& S = In->SavedImages[I];
            // A block with CONTINUE_EXT_FUNC_CODE continues the extension before it. For blocks
            // [graphics control, application, continue], the calls are: leader, block, trailer;
            // then leader, block; then block, trailer.
            for (int J = 0; J < S.ExtensionBlockCount; ++J) {
                const ExtensionBlock& E = S.ExtensionBlocks[J];
                if (E.Function != CONTINUE_EXT_FUNC_CODE)
                    EGifPutExtensionLeader(F, E.Function);
                EGifPutExtensionBlock(F, E.ByteCount, E.Bytes);
                if (J == S.ExtensionBlockCount - 1 || S.ExtensionBlocks[J + 1].Function != CONTINUE_EXT_FUNC_CODE)
                    EGifPutExtensionTrailer(F);
            }
            const GifImageDesc& D = S.ImageDesc;
            // The false writes the frame as not interlaced, so rows go out in order from 0 to
            // Height - 1.
            Ok = EGifPutImageDesc(F, D.Left, D.Top, D.Width, D.Height, false, D.ColorMap) == GIF_OK;
            for (int Y = 0; Ok && Y < D.Height; ++Y)
                Ok = EGifPutLine(F, S.RasterBits + std::size_t(Y) * std::size_t(D.Width), D.Width) == GIF_OK;
        }
        // The handle is closed even after a failed put, so F is released before the error is
        // reported.
        EGifCloseFile(F, &Err);
        if (!Ok) {
            State.SkipWithError("giflib cannot write the file");
            return;
        }
        // Out is measured after closing, so the count includes everything written at close.
        Size = Out.size();
    }
    State.SetBytesProcessed(State.iterations() * Pixels);
    State.counters["file_bytes"] = double(Size);
    int Err = 0;
    DGifCloseFile(In, &Err);
}

// Runs during static initialisation, before BENCHMARK_MAIN's main starts. It registers four
// benchmarks for each of the six files, 24 in all, named like "Read/ours/giflib-porsche.gif". Each
// file name is a string literal, so the pointer stays valid for the whole run.
const int Registered = [] {
    for (const char* File : Files) {
        benchmark::RegisterBenchmark((std::string("Read/ours/") + File).c_str(), OursRead, File);
        benchmark::RegisterBenchmark((std::string("Read/giflib/") + File).c_str(), GiflibRead, File);
        benchmark::RegisterBenchmark((std::string("Write/ours/") + File).c_str(), OursWrite, File);
        benchmark::RegisterBenchmark((std::string("Write/giflib/") + File).c_str(), GiflibWrite, File);
    }
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();

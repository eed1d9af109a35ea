// A long editing session on a 640 x 480 x 50-frame animation: 500 commands of every kind, each
// recorded in the history; the history's memory bound, the process's peak memory, and the time of
// one undo (with its redo, to keep the state) of a picture step and of a whole-document step.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include "gif_undo.h"

using namespace loomstep;

namespace {

// Adds 50 solid frames, each a different colour by index.
void MakeDocument(TEditableImage& Doc)
{
    for (int I = 0; I < 50; ++I) {
        const TBitmap32 B(640, 480, Color32(std::uint8_t(I * 5), 100, 200));
        Doc.AddFrame(&B, TFrameResizeMode::tfrmFitTopLeft);
    }
}

// One command of the mix; K chooses which.
void Command(TEditableImage& Doc, TGifUndo& Undo, int K)
{
    // The step is recorded before the change, so the history holds the state from before the
    // command.
    Undo.StartUndoAction();
    // Count stays at 50, because case 4 adds one frame and then deletes one. F is therefore 0..49,
    // and K % 6 runs each kind about 83 times in 500 commands.
    const int F = K % Doc.Count;
    switch (K % 6) {
    case 0:
        Undo.AddStepChangeFrameBmp(Doc, F);
        Doc.Frames[std::size_t(F)].B.Modify([&](TBitmap32& P) { P.FillRectS(K % 600, K % 400, K % 600 + 40, K % 400 + 40, 0xFF000000u | K); });
        break;
    case 1:
        // Only the 100 x 50 rectangle that the fill below covers is recorded.
        Undo.AddStepChangeFrameBmpRect(Doc, F, {10, 10, 110, 60});
        Doc.Frames[std::size_t(F)].B.Modify([&](TBitmap32& P) { P.FillRectS(10, 10, 110, 60, 0xFFFFFFFF); });
        break;
    case 2:
        Undo.AddStepChangeFrame(Doc, F);
        Doc.Frames[std::size_t(F)].AnimateInterval += 10;
        break;
    case 3:
        Undo.AddStepMoveFrame(Doc, F, (F + 7) % Doc.Count);
        Doc.MoveFrame(F, (F + 7) % Doc.Count);
        break;
    case 4: {
        const TBitmap32 B(640, 480, 0xFF00FF00);
        // The new frame is appended and then moved to F. The add step is recorded after the
        // insert, and a second action records the deletion before it happens.
        Doc.MoveFrame(Doc.AddFrame(&B, TFrameResizeMode::tfrmFitTopLeft), F);
        Undo.AddStepAddFrame(Doc, F);
        Undo.StartUndoAction();
        Undo.AddStepDeleteFrame(Doc, F);
        Doc.DeleteFrame(F);
        break;
    }
    case 5:
        // True for K = 5, 65, ..., 485: nine whole-document steps. The other case-5 commands
        // record only the selection.
        if (K % 60 == 5) {
            Undo.AddStepChangeImage(Doc);
            Doc.MoveFrame(0, Doc.Count - 1);
        } else {
            Undo.AddStepChangeSelection(Doc.FEditor.Selection, Doc.FrameIndex);
        }
        break;
    }
}

void LongSession(benchmark::State& State)
{
    std::int64_t MostPoints = 0;
    for (auto _ : State) {
        TEditableImage Doc;
        MakeDocument(Doc);
        TGifUndo Undo;
        for (int K = 0; K < 500; ++K) {
            Command(Doc, Undo, K);
            // Keeps the largest committed figure seen after any command, not only after the last
            // one.
            MostPoints = std::max(MostPoints, Undo.CommittedMemPoints());
        }
    }
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    // 50 x 640 x 480 x 4 bytes / 2^20 = 58.6 MiB, the raw frames, to compare with the peak.
    const double FramesMb = 50.0 * 640 * 480 * 4 / (1 << 20);
    State.counters["most_committed_points"] = double(MostPoints);
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MiB.
    State.counters["peak_rss_mb"] = double(Usage.ru_maxrss) / 1024;
    State.counters["frames_mb"] = FramesMb;
}

void UndoOnce(benchmark::State& State, bool Whole)
{
    TEditableImage Doc;
    MakeDocument(Doc);
    TGifUndo Undo;
    Undo.StartUndoAction();
    if (Whole)
        Undo.AddStepChangeImage(Doc);
    else
        Undo.AddStepChangeFrameBmp(Doc, 3);
    // Changing frame 3 after recording gives the undo something to restore. Each iteration redoes
    // what it undid, so every iteration starts from the same state.
    Doc.Frames[3].B.Modify([&](TBitmap32& P) { P.Clear(0); });
    for (auto _ : State) {
        Undo.Undo(Doc);
        Undo.Redo(Doc);
    }
}

}  // namespace

// A single iteration, because one session is already 500 commands.
BENCHMARK(LongSession)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(UndoOnce, PictureStep, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(UndoOnce, WholeDocumentStep, true)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

// Records an area of the X display for a while with the recorder the editor uses and reports how
// well it kept time, then makes the document frames and reports how long that took. No GIF is
// written, so that the whole process's figures are the recorder's own.
//
// Usage: record_bench X,Y,W,H FPS SECONDS [--no-document]

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "editable_image.h"
#include "screen_recorder.h"

using namespace loomstep;

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: record_bench X,Y,W,H FPS SECONDS [--no-document]\n");
        return 2;
    }
    int X = 0, Y = 0, W = 0, H = 0;
    if (std::sscanf(argv[1], "%d,%d,%d,%d", &X, &Y, &W, &H) != 4) return 2;
    const int Fps = std::stoi(argv[2]);
    const double Seconds = std::stod(argv[3]);
    const bool Document = !(argc > 4 && std::string(argv[4]) == "--no-document");
    try {
        TScreenRecorder Recorder(OpenX11Source({}, {TCaptureKind::ckArea, {X, Y, X + W, Y + H}, 0, 0}, true),
                                 {Fps, 0, std::int64_t(Seconds * 1e6)});
        Recorder.Start();
        while (!Recorder.WaitFinished(1000)) {
        }
        rusage Usage{};
        getrusage(RUSAGE_SELF, &Usage);
        const double Cpu = double(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
                           double(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
        const TRecordTiming T = Recorder.Timing();
        const TRecordStatus S = Recorder.Status();
        const auto Frames = Recorder.TakeFrames();
        const double Expected = Seconds * Fps;
        std::printf("ticks %d of %.0f, on time %d (%.1f %%), missed %d, delivered %.2f fps, largest gap %.1f ms\n", T.Ticks,
                    Expected, T.OnTime, 100.0 * T.OnTime / Expected, T.Missed, T.Ticks / Seconds, T.LargestGap / 1000.0);
        std::printf("kept frames %d, compact bytes %.1f MB\n", Frames->Count(), double(S.Bytes) / 1048576.0);
        std::printf("recording CPU %.2f s\n", Cpu);
        std::fflush(stdout);
        if (Document) {
            const auto Start = std::chrono::steady_clock::now();
            TEditableImage Doc;
            InsertRecordedFrames(Doc, ExpandRecording(*Frames, 1, 1), -1);
            const double Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
            std::printf("stop to document: %.0f ms for %d frames of %d x %d\n", Ms, Doc.Count, Doc.ScreenWidth, Doc.ScreenHeight);
        }
    } catch (const std::exception& E) {
        std::fprintf(stderr, "record_bench: %s\n", E.what());
        return 1;
    }
    return 0;
}

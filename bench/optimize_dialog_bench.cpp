// The optimised save dialog on a large animation: how long one regeneration takes (on the
// worker) and the longest time the dialog's own thread was busy meanwhile.
// Usage: optimize_dialog_bench FILE.gif   (offscreen platform)

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

#include "editable_image.h"
#include "optimize_form.h"

using namespace loomstep;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: optimize_dialog_bench FILE.gif\n");
        return 2;
    }
    TEditableImage Img;
    Img.LoadFromFile(argv[1]);
    TfmOptimize Form;
    Form.show();

    // A tick every 5 ms: the largest gap between ticks is the longest stall of the dialog.
    QElapsedTimer Since;
    Since.start();
    double LongestStall = 0;
    QTimer Ticker;
    QObject::connect(&Ticker, &QTimer::timeout, [&] {
        LongestStall = std::max(LongestStall, Since.nsecsElapsed() / 1e6);
        Since.restart();
    });

    auto Idle = [&] {
        while (Form.Busy()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    QElapsedTimer Clock;
    Clock.start();
    Form.InitializeOptimization(Img);  // starts the worker
    const double Initialised = Clock.nsecsElapsed() / 1e6;
    Ticker.start(5);
    Since.restart();
    Idle();
    std::printf("frames                 %d (%d x %d)\n", Img.Count, Img.ScreenWidth, Img.ScreenHeight);
    std::printf("dialog ready after     %.0f ms\n", Initialised);
    std::printf("first regeneration     %.0f ms (256 colours, nearest)\n", Form.LastRegenerationMs());
    for (auto [Colors, Dither, Name] : {std::tuple{3, 1, "32 colours, Floyd-Steinberg"}, std::tuple{3, 2, "32 colours, Stucki"}}) {
        Form.cmbColors->setCurrentIndex(Colors);
        Form.cmbDither->setCurrentIndex(Dither);
        Idle();
        std::printf("regeneration           %.0f ms (%s)\n", Form.LastRegenerationMs(), Name);
    }
    std::printf("longest stall of the dialog while regenerating: %.0f ms\n", LongestStall);
    std::printf("optimised size         %zu bytes, plain %lld bytes\n", Form.OptimizedBytes().size(),
                (long long)Form.UnoptimizedSize());
    return 0;
}

// The editor writing recovery copies of a large animation: the longest pause of its event loop
// while a copy is written (a timer asks to run every millisecond; the gap between two of its runs
// is the pause), and how long each copy takes. First the whole copy, then the copy after one
// frame was painted, which adds only that picture.
// Usage: recovery_pause_bench FILE   (offscreen platform, settings and state in a temporary folder)

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "main_form.h"
#include "progress_form.h"
#include "recovery_writer.h"

using namespace loomstep;

namespace {

struct TPause {
    double Longest = 0;  // ms
    double Took = 0;     // ms from the tick to the copy being written
};

// Runs the editor's copy tick with the event loop turning, until the copy is written.
TPause MeasureCopy(TMainForm& Form)
{
    QElapsedTimer Clock;
    Clock.start();
    double Last = 0;
    TPause P;
    QTimer Tick;
    Tick.setInterval(1);
    QObject::connect(&Tick, &QTimer::timeout, [&] {
        const double Now = Clock.nsecsElapsed() / 1e6;
        P.Longest = std::max(P.Longest, Now - Last);
        Last = Now;
    });
    Tick.start();
    QApplication::processEvents();
    Last = Clock.nsecsElapsed() / 1e6;
    Form.WriteRecoveryCopy();  // what the editor's timer runs
    while (Form.Recovery().Busy()) QApplication::processEvents(QEventLoop::AllEvents, 1);
    P.Took = Clock.nsecsElapsed() / 1e6;
    // The event that tells the window the copy is written.
    for (int I = 0; I < 5; ++I) QApplication::processEvents(QEventLoop::AllEvents, 1);
    const double Now = Clock.nsecsElapsed() / 1e6;
    P.Longest = std::max(P.Longest, Now - Last);
    return P;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: recovery_pause_bench FILE\n");
        return 2;
    }
    QTemporaryDir Home;
    qputenv("XDG_STATE_HOME", Home.path().toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Home.path());
    QSettings(QStringLiteral("Pellandor"), QStringLiteral("Loomstep")).setValue("5.0/WelcomeScreen", false);

    TProgressForm Progress;
    TMainForm Form(Progress, {QString::fromLocal8Bit(argv[1])});
    Form.resize(1100, 720);
    Form.show();
    for (int I = 0; I < 20; ++I) QApplication::processEvents(QEventLoop::AllEvents, 5);
    TEditableImage& Doc = Form.Img();
    std::printf("animation             %d frames of %d x %d\n", Doc.Count, Doc.ScreenWidth, Doc.ScreenHeight);

    Form.SetModified(true);
    const TPause Whole = MeasureCopy(Form);
    const auto Copy = Form.Recovery().CopyPath();
    const auto WholeBytes = std::filesystem::file_size(Copy);
    std::printf("whole copy            %.0f ms, %.1f MiB; longest event-loop pause %.1f ms\n", Whole.Took,
                WholeBytes / 1048576.0, Whole.Longest);

    // One frame painted: a 60 x 20 stroke on the middle frame.
    Doc.Frames[std::size_t(Doc.Count / 2)].B.Modify([](TBitmap32& P) {
        for (int Y = 100; Y < 120; ++Y)
            for (int X = 100; X < 160; ++X) P.SetPixel(X, Y, Color32(220, 40, 40));
    });
    const TPause Painted = MeasureCopy(Form);
    std::printf("after painting one    %.0f ms, %.1f MiB added; longest event-loop pause %.1f ms\n", Painted.Took,
                (std::filesystem::file_size(Copy) - WholeBytes) / 1048576.0, Painted.Longest);
    Form.SetModified(false);
    return 0;
}

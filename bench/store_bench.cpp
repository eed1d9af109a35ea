// A long animation in the editor, end to end in one process: open it in the main window, step
// through frames with the arrow keys (time from the key to the editor's paint of the new frame),
// draw a brush stroke on frame STROKE, play the preview from there (each frame's paint against
// its delay) and save. Peak memory is the whole process's: run it under /usr/bin/time.
// Usage: store_bench FILE.gif OUT.gif [STEPS [STROKE [PLAYED]]]   (offscreen platform)

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "editable_image.h"
#include "editor_view.h"
#include "frame_list.h"
#include "frame_store.h"
#include "main_form.h"
#include "peak_memory.h"
#include "preview_player.h"
#include "progress_form.h"

using namespace loomstep;

namespace {

// Notes when a widget paints.
class TPaintWatch : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Paint) ++Paints;
        return QObject::eventFilter(Watched, Event);
    }
};

double Percentile(std::vector<double> V, double P)
{
    if (V.empty()) return 0;
    std::sort(V.begin(), V.end());
    return V[std::min(V.size() - 1, std::size_t(P * double(V.size() - 1) + 0.5))];
}

void Mouse(QWidget* W, QEvent::Type Type, QPoint At, Qt::MouseButtons Buttons)
{
    QMouseEvent E(Type, QPointF(At), W->mapToGlobal(QPointF(At)), Qt::LeftButton, Buttons, Qt::NoModifier);
    QApplication::sendEvent(W, &E);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 3) {
        std::fprintf(stderr, "usage: store_bench FILE.gif OUT.gif [STEPS [STROKE [PLAYED]]]\n");
        return 2;
    }
    const int Steps = argc > 3 ? std::atoi(argv[3]) : 100;
    const int Stroke = argc > 4 ? std::atoi(argv[4]) : 900;  // 1-based, as the frame list shows it
    const int Played = argc > 5 ? std::atoi(argv[5]) : 300;
    QTemporaryDir Settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Settings.path());
    QSettings(QStringLiteral("Pellandor"), QStringLiteral("Loomstep")).setValue("5.0/WelcomeScreen", false);

    QElapsedTimer Clock;
    Clock.start();
    TProgressForm Progress;
    TMainForm Form(Progress, {QString::fromLocal8Bit(argv[1])});
    Form.resize(1400, 950);
    Form.show();
    QApplication::processEvents();
    const double Opened = double(Clock.nsecsElapsed()) / 1e6;
    TEditableImage& Img = Form.Img();
    std::printf("frames                %d (%d x %d), opened and shown in %.0f ms, peak so far %.0f MiB\n", Img.Count,
                Img.ScreenWidth, Img.ScreenHeight, Opened, PeakMiB());

    // The arrow keys: each step from the key press until the editor has painted the new frame.
    TPaintWatch EditorPaints;
    Form.EditView()->viewport()->installEventFilter(&EditorPaints);
    QWidget* List = Form.FrameList();
    List->setFocus();
    std::vector<double> Shown;
    for (int K = 0; K < Steps && Img.FrameIndex + 1 < Img.Count; ++K) {
        const int Want = Img.FrameIndex + 1;
        const int Before = EditorPaints.Paints;
        QElapsedTimer Step;
        Step.start();
        QKeyEvent Press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);  // the list runs top to bottom
        QKeyEvent Release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(List, &Press);
        QApplication::sendEvent(List, &Release);
        while ((Img.FrameIndex != Want || EditorPaints.Paints == Before) && Step.elapsed() < 2000)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        if (Img.FrameIndex != Want || EditorPaints.Paints == Before) {
            std::printf("arrow keys            step %d: frame %d %s after 2 s; stopped\n", K + 1, Img.FrameIndex + 1,
                        Img.FrameIndex != Want ? "not reached" : "not painted");
            break;
        }
        Shown.push_back(double(Step.nsecsElapsed()) / 1e6);
    }
    const double Budget = 40.0;  // one frame time at 25 fps
    std::printf("arrow keys            %zu steps: median %.1f ms, 95th %.1f ms, max %.1f ms; %ld over %.0f ms\n",
                Shown.size(), Percentile(Shown, 0.5), Percentile(Shown, 0.95), Percentile(Shown, 1.0),
                long(std::count_if(Shown.begin(), Shown.end(), [&](double T) { return T > Budget; })), Budget);

    // A brush stroke across frame Stroke with the editor's own tool.
    if (Stroke >= 1 && Stroke <= Img.Count) {
        QElapsedTimer Draw;
        Draw.start();
        Form.SelectFrame(Stroke - 1, true);
        QApplication::processEvents();
        Form.Actions()["CmdToolBrush"]->trigger();
        TEditorView& V = *Form.EditView();
        const TPictureId Old = Img.Frames[std::size_t(Stroke - 1)].B.Id();
        Mouse(V.viewport(), QEvent::MouseButtonPress, V.PictureToView(20, 20), Qt::LeftButton);
        for (int I = 1; I <= 40; ++I)
            Mouse(V.viewport(), QEvent::MouseMove, V.PictureToView(20 + I * (Img.ScreenWidth - 40) / 40, 20 + I * (Img.ScreenHeight - 40) / 40),
                  Qt::LeftButton);
        Mouse(V.viewport(), QEvent::MouseButtonRelease, V.PictureToView(Img.ScreenWidth - 20, Img.ScreenHeight - 20), Qt::NoButton);
        QApplication::processEvents();
        std::printf("brush stroke          frame %d %s in %.0f ms\n", Stroke,
                    Img.Frames[std::size_t(Stroke - 1)].B.Id() != Old ? "changed" : "NOT changed",
                    double(Draw.nsecsElapsed()) / 1e6);
    }

    // The preview as the main window builds it, played from the stroke on.
    {
        QElapsedTimer Build;
        Build.start();
        TPreviewPlayer Player;
        Player.Image() = std::move(*Img.ReturnPreviewGIF(false, true));
        Player.ImageChanged();
        Player.resize(Img.ScreenWidth, Img.ScreenHeight);
        Player.show();
        const double Built = double(Build.nsecsElapsed()) / 1e6;
        const int First = std::clamp(Stroke - 1, 0, std::max(0, Img.Count - 1));
        Player.SetFrameIndex(First);
        QApplication::processEvents();
        std::vector<std::pair<int, double>> Painted;  // frame, time
        QElapsedTimer Play;
        Player.OnFrameChanged = [&] { Player.repaint(); Painted.emplace_back(Player.FrameIndex(), double(Play.nsecsElapsed()) / 1e6); };
        Play.start();
        Player.SetAnimate(true);
        while (int(Painted.size()) < Played && Play.elapsed() < 120000) QApplication::processEvents(QEventLoop::AllEvents, 1);
        Player.SetAnimate(false);
        // Each frame's time on screen against its delay, and the whole run against the delays' sum.
        std::vector<double> Late;
        double Due = 0;
        for (std::size_t K = 1; K < Painted.size(); ++K) {
            const int Frame = Painted[K - 1].first;
            const double Delay = std::max(10, Player.Image().Frames[std::size_t(Frame)].Delay);
            Due += Delay;
            Late.push_back(Painted[K].second - Painted[K - 1].second - Delay);
        }
        const double Took = Painted.size() > 1 ? Painted.back().second - Painted.front().second : 0;
        std::printf("preview               built in %.0f ms; %zu frames played in %.0f ms for %.0f ms of delays (%.3fx); "
                    "each frame late by median %.1f ms, max %.1f ms\n",
                    Built, Painted.size(), Took, Due, Due > 0 ? Took / Due : 0.0, Percentile(Late, 0.5), Percentile(Late, 1.0));
    }

    QElapsedTimer Save;
    Save.start();
    Img.SaveToFile(argv[2]);
    const TFrameStoreStats S = TFrameStore::Default()->Stats();
    std::printf("saved                 in %.0f ms\n", double(Save.nsecsElapsed()) / 1e6);
    std::printf("store                 %zu pictures, %.0f MiB compact in memory, %.0f MiB in the temporary file, %.0f MiB cached\n",
                S.Pictures, double(S.CompactBytes) / 1048576, double(S.SpilledBytes) / 1048576, double(S.CachedBytes) / 1048576);
    std::printf("peak memory           %.0f MiB (frames %.0f MiB)\n", PeakMiB(),
                double(Img.Count) * Img.ScreenWidth * Img.ScreenHeight * 4 / 1048576.0);
    return 0;
}

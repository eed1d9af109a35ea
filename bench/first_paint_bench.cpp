// Opening an animation in the editor: the time until the window with its frame list has been
// painted, how many thumbnails were made for that, and the peak memory.
// Usage: first_paint_bench FILE.gif   (offscreen platform, settings in a temporary folder)

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

#include "frame_list.h"
#include "main_form.h"
#include "progress_form.h"

using namespace loomstep;

namespace {

// Notes when a widget has painted.
class TPaintWatch : public QObject {
public:
    bool Painted = false;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Paint) Painted = true;
        return QObject::eventFilter(Watched, Event);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: first_paint_bench FILE.gif\n");
        return 2;
    }
    QTemporaryDir Settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Settings.path());
    QSettings(QStringLiteral("Pellandor"), QStringLiteral("Loomstep")).setValue("5.0/WelcomeScreen", false);

    QElapsedTimer Clock;
    Clock.start();
    TProgressForm Progress;
    TMainForm Form(Progress, {QString::fromLocal8Bit(argv[1])});
    const double Opened = Clock.nsecsElapsed() / 1e6;
    TPaintWatch Watch;
    Form.FrameList()->viewport()->installEventFilter(&Watch);
    Form.resize(1100, 720);
    Form.show();
    while (!Watch.Painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double Painted = Clock.nsecsElapsed() / 1e6;

    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    const double Frames = double(Form.Img().Count) * Form.Img().ScreenWidth * Form.Img().ScreenHeight * 4 / 1048576.0;
    std::printf("frames                %d (%d x %d)\n", Form.Img().Count, Form.Img().ScreenWidth, Form.Img().ScreenHeight);
    std::printf("opened                %.0f ms\n", Opened);
    std::printf("first paint           %.0f ms\n", Painted);
    std::printf("thumbnails made       %d of %d\n", Form.FrameList()->Model().ThumbnailsMade(), Form.Img().Count);
    std::printf("peak memory           %.0f MiB (frames %.0f MiB)\n", Usage.ru_maxrss / 1024.0, Frames);
    return 0;
}

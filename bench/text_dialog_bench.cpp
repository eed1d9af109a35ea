// Create Text Effect with Type in and out of a long text over 640 x 480: each change of the text
// costs one counted check, not thousands of frames. Prints the time of a preview round after a
// keystroke and the process's peak memory.
// Usage: text_dialog_bench [LETTERS]   (offscreen platform)

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "editable_image.h"
#include "text_effect_form.h"

using namespace loomstep;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    const int Letters = argc > 1 ? std::atoi(argv[1]) : 2000;
    TEditableImage Img;
    TBitmap32 Frame(640, 480, 0xFF336699);
    Img.AddFrame32(Frame);
    TfmTextEffect Form;
    Form.cbxTextEffect->setCurrentText(QStringLiteral("Type"));
    Form.cbxHideEffect->setCurrentText(QStringLiteral("Type"));
    QTimer::singleShot(0, [&] {
        QString Text(Letters, u'w');
        double Longest = 0;
        for (int Key = 0; Key < 20; ++Key) {
            const int Seen = Form.Generations();
            Text.append(u'k');
            QElapsedTimer Clock;
            Clock.start();
            Form.edText->setPlainText(Text);
            while (Form.Generations() <= Seen || Form.PreviewPending())
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            // The pause before the preview is not work: take it off.
            Longest = std::max(Longest, Clock.nsecsElapsed() / 1e6 - TfmTextEffect::DebounceMs);
        }
        rusage Usage{};
        getrusage(RUSAGE_SELF, &Usage);
        std::printf("letters               %d (Type in and out, 640 x 480)\n", Letters + 20);
        std::printf("preview skipped       %s\n", Form.PreviewSkipped() ? "yes" : "no");
        std::printf("frames drawn          %d\n", Form.FImage().Count);
        std::printf("longest keystroke     %.1f ms (past the %d ms pause)\n", Longest, TfmTextEffect::DebounceMs);
        std::printf("peak memory           %ld KB\n", Usage.ru_maxrss);
        Form.reject();
    });
    Form.CreateEffect(0, Img);
    return 0;
}

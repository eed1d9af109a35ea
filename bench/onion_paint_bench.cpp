// The editor view's repaint rate at 1280 x 720 with the onion skin off, under the frame and over
// it, three frames on each side, and the time a frame change costs to make the onion skin again.
// Each paint covers the whole view. Runs on the offscreen platform unless QT_QPA_PLATFORM is set
// (xcb under an X server measures the flush to the display as well).
//   onion_paint_bench [PAINTS]

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "editor_view.h"
#include "onion_skin.h"

using namespace loomstep;

namespace {

// Frame F of a drawing on transparency: a disc and a bar that move, strokes across the picture.
TBitmap32 Drawing(int W, int H, int F)
{
    TBitmap32 B(W, H, 0);
    const int Cx = 200 + 60 * F, Cy = H / 2;
    for (int Y = 0; Y < H; ++Y) {
        TColor32* Row = B.ScanLine(Y);
        for (int X = 0; X < W; ++X) {
            const int Dx = X - Cx, Dy = Y - Cy;
            if (Dx * Dx + Dy * Dy < 90 * 90) Row[X] = Color32(30, 30, 30);
            else if (std::abs(Y - (100 + 20 * F)) < 6) Row[X] = Color32(200, 40, 40);
            else if ((X + Y + 7 * F) % 97 < 3) Row[X] = Color32(20, 20, 120);
        }
    }
    return B;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    const int Paints = argc > 1 ? std::atoi(argv[1]) : 200;
    constexpr int W = 1280, H = 720, Frames = 7, Current = 3;
    TEditableImage Img;
    for (int F = 0; F < Frames; ++F) Img.AddFrame(Drawing(W, H, F), TFrameResizeMode::tfrmTopLeft);

    TEditorView View;
    View.setFrameShape(QFrame::NoFrame);
    View.resize(W, H);
    View.show();
    // A display maps the window some time after show: paints before that draw nothing.
    QElapsedTimer Wait;
    Wait.start();
    while ((!View.windowHandle() || !View.windowHandle()->isExposed()) && Wait.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    QApplication::processEvents();
    View.LoadPicture(Img.Frames[Current].B.Copy());

    std::printf("editor view %d x %d, picture %d x %d, %s platform, %d paints each\n", View.viewport()->width(),
                View.viewport()->height(), W, H, qPrintable(QGuiApplication::platformName()), Paints);
    struct TMode {
        const char* Name;
        bool On, Over;
    };
    for (const TMode& M : {TMode{"onion skin off", false, false}, TMode{"3 + 3 frames under the frame", true, false},
                           TMode{"3 + 3 frames over the frame", true, true}}) {
        TOnionSkinOptions O;
        O.Previous = O.Next = 3;
        O.OverFrame = M.Over;
        View.SetOnionSkinSource([&, M, O]() -> TEditorView::TOnionLayer {
            if (!M.On) return {};
            return {ComposeOnionSkin(Img, Current, O), O.OverFrame};
        });
        QElapsedTimer Clock;
        Clock.start();
        View.viewport()->repaint();  // makes the onion skin, as a change of frame does
        const double First = Clock.nsecsElapsed() / 1e6;
        Clock.restart();
        for (int I = 0; I < Paints; ++I) View.viewport()->repaint();
        const double Each = Clock.nsecsElapsed() / 1e6 / Paints;
        std::printf("  %-30s frame change (make + paint) %6.1f ms   repaint %6.2f ms = %6.0f paints a second%s\n", M.Name,
                    First, Each, 1000.0 / Each, M.On && !View.OnionSkinDrawn() ? "  (NOT DRAWN)" : "");
    }
    return 0;
}

// One side of the copy-and-paste between two running editors: "copy" puts three frames of a
// sample animation on the clipboard and keeps serving it until its input closes; "paste" pastes
// into an empty window and checks what arrived against the same sample. Exit code 0 = equal.

#include <QApplication>
#include <QClipboard>
#include <QSettings>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <unistd.h>

#include "frame_list.h"
#include "main_form.h"
#include "progress_form.h"

using namespace loomstep;

namespace {

// Three frames with partly transparent pixels, delays beyond 16 bits and transparent colours.
void MakeSample(TEditableImage& Img)
{
    for (int I = 0; I < 3; ++I) {
        TBitmap32 B(7, 5, Color32(std::uint8_t(60 * I), 90, 120));
        B.SetPixel(1, 1, 0x00000000);
        B.SetPixel(2, 3, 0x7F10E0A0 + std::uint32_t(I));
        Img.AddFrame32(B);
        Img.Frames[std::size_t(I)].AnimateInterval = 120 + 70000 * (I == 2);
        Img.Frames[std::size_t(I)].TransparentColor = TSysColor(0x00112233 * (I + 1));
    }
}

int Copy(TMainForm& Form)
{
    MakeSample(Form.Img());
    Form.RefreshAll();
    Form.CmdSelectAll();
    Form.CmdCopy();
    std::cout << "ready" << std::endl;
    // Serve the clipboard until the other side is done (our input closes).
    QSocketNotifier Input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&Input, &QSocketNotifier::activated, [] {
        char C;
        if (::read(STDIN_FILENO, &C, 1) <= 0) QApplication::quit();
    });
    QTimer::singleShot(30000, [] { QApplication::exit(3); });
    return QApplication::exec();
}

int Paste(TMainForm& Form)
{
    // The clipboard of another process arrives through the event loop.
    for (int Try = 0; Try < 100 && !Form.Actions()["CmdPaste"]->isEnabled(); ++Try) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        Form.UpdateActions();
    }
    Form.CmdPaste(false);
    TEditableImage Expected;
    MakeSample(Expected);
    const TEditableImage& Got = Form.Img();
    if (Got.Count != Expected.Count) {
        std::cerr << "pasted " << Got.Count << " frames, expected " << Expected.Count << "\n";
        return 1;
    }
    for (int I = 0; I < Got.Count; ++I) {
        const TEditableFrame& G = Got.Frames[std::size_t(I)];
        const TEditableFrame& E = Expected.Frames[std::size_t(I)];
        if (G.AnimateInterval != (E.AnimateInterval & 0xFFFF) || G.TransparentColor != E.TransparentColor) {
            std::cerr << "frame " << I << ": delay " << G.AnimateInterval << ", transparent " << G.TransparentColor << "\n";
            return 1;
        }
        if (G.B->Width() != E.B->Width() || G.B->Height() != E.B->Height()) {
            std::cerr << "frame " << I << ": size differs\n";
            return 1;
        }
        for (int Y = 0; Y < G.B->Height(); ++Y)
            for (int X = 0; X < G.B->Width(); ++X)
                if (G.B->Pixel(X, Y) != E.B->Pixel(X, Y)) {
                    std::fprintf(stderr, "frame %d pixel %d,%d: %08X, expected %08X\n", I, X, Y, G.B->Pixel(X, Y),
                                 E.B->Pixel(X, Y));
                    return 1;
                }
    }
    std::cout << "pasted " << Got.Count << " frames, equal" << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication App(argc, argv);
    const std::string Mode = argc > 1 ? argv[1] : "";
    if (Mode != "copy" && Mode != "paste") {
        std::cerr << "usage: clipboard_peer copy|paste\n";
        return 2;
    }
    // Never the user's own settings.
    QTemporaryDir Settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Settings.path());
    TProgressForm Progress;
    TMainForm Form(Progress, {});
    return Mode == "copy" ? Copy(Form) : Paste(Form);
}

// One side of the copy-and-paste between two running editors: "copy" puts three frames of a
// sample animation on the clipboard and keeps serving it until its input closes; "paste" pastes
// into an empty window and checks what arrived against the same sample. "copy-selection" copies a
// floating selection with partly transparent pixels; "paste-on-image" answers the Paste question
// with "Paste on Current Image" and checks that the pixels arrived with their alpha. Exit code
// 0 = equal.

#include <QApplication>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QClipboard>
#include <QSettings>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <unistd.h>

#include "floating_selection.h"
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

// A 6 x 4 picture whose alpha runs from transparent to opaque, colours all different.
TBitmap32 SelectionSample()
{
    TBitmap32 B(6, 4);
    for (int Y = 0; Y < 4; ++Y)
        for (int X = 0; X < 6; ++X)
            B.SetPixel(X, Y, TColor32(std::uint8_t(X * 51)) << 24 | TColor32(40 * X) << 16 | TColor32(60 * Y) << 8 | 0x20);
    return B;
}

constexpr TColor32 Under = 0xFF0000FF;  // the frame the selection is pasted on

int Copy(TMainForm& Form, bool Selection)
{
    if (Selection) {
        Form.Img().AddFrame32(SelectionSample());
        Form.RefreshAll();
        Form.SelectFrame(0, true);
        Form.CmdSelectWhole();
        Form.CmdCopySelection();
    } else {
        MakeSample(Form.Img());
        Form.RefreshAll();
        Form.CmdSelectAll();
        Form.CmdCopy();
    }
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
        if (G.B.Width() != E.B.Width() || G.B.Height() != E.B.Height()) {
            std::cerr << "frame " << I << ": size differs\n";
            return 1;
        }
        for (int Y = 0; Y < G.B.Height(); ++Y)
            for (int X = 0; X < G.B.Width(); ++X)
                if (G.B.Pixel(X, Y) != E.B.Pixel(X, Y)) {
                    std::fprintf(stderr, "frame %d pixel %d,%d: %08X, expected %08X\n", I, X, Y, G.B.Pixel(X, Y),
                                 E.B.Pixel(X, Y));
                    return 1;
                }
    }
    std::cout << "pasted " << Got.Count << " frames, equal" << std::endl;
    return 0;
}

int PasteOnImage(TMainForm& Form)
{
    Form.Img().AddFrame32(TBitmap32(10, 8, Under));
    Form.RefreshAll();
    Form.SelectFrame(0, true);
    Form.EditorTabs()->setCurrentIndex(0);  // "Edit": Paste asks where to
    const QString Alpha = QString::fromLatin1(AlphaBlockMime);
    for (int Try = 0; Try < 100 && !QApplication::clipboard()->mimeData()->hasFormat(Alpha); ++Try)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!QApplication::clipboard()->mimeData()->hasFormat(Alpha)) {
        std::cerr << "no alpha block on the clipboard\n";
        return 1;
    }
    Form.UpdateActions();
    bool Asked = false;
    QTimer::singleShot(0, [&Asked] {
        QWidget* Box = QApplication::activeModalWidget();
        auto* OnImage = Box ? Box->findChild<QPushButton*>(QStringLiteral("btnOnImage")) : nullptr;
        if (!OnImage) return;
        Asked = true;
        OnImage->click();
    });
    Form.Actions()["CmdPaste"]->trigger();
    if (!Asked) {
        std::cerr << "the Paste question did not come\n";
        return 1;
    }
    const TEditorSelectionRecord& Sel = Form.Img().FEditor.Selection;
    const TBitmap32 Expected = SelectionSample();
    if (Form.Img().Count != 1 || !Sel.IsSelected || Sel.SelPic.Width() != 6 || Sel.SelPic.Height() != 4) {
        std::cerr << "frames " << Form.Img().Count << ", selected " << Sel.IsSelected << ", size " << Sel.SelPic.Width()
                  << " x " << Sel.SelPic.Height() << "\n";
        return 1;
    }
    for (int Y = 0; Y < 4; ++Y)
        for (int X = 0; X < 6; ++X) {
            // Fully transparent pixels carry no colour worth keeping; their alpha must stay 0.
            const TColor32 Want = Expected.Pixel(X, Y), Got = Sel.SelPic.Pixel(X, Y);
            if (AlphaComponent(Want) == 0 ? AlphaComponent(Got) != 0 : Got != Want) {
                std::fprintf(stderr, "selection pixel %d,%d: %08X, expected %08X\n", X, Y, Got, Want);
                return 1;
            }
        }
    // The frame shows the selection blended over what was there.
    const TBitmap32& Frame = Form.Img().Frames[0].B.Copy();
    TBitmap32 Blended(10, 8, Under);
    Expected.DrawTo(Blended, 0, 0, SelectionDrawOptions());
    for (int Y = 0; Y < 8; ++Y)
        for (int X = 0; X < 10; ++X)
            if (Frame.Pixel(X, Y) != Blended.Pixel(X, Y)) {
                std::fprintf(stderr, "frame pixel %d,%d: %08X, expected %08X\n", X, Y, Frame.Pixel(X, Y),
                             Blended.Pixel(X, Y));
                return 1;
            }
    std::cout << "pasted a 6 x 4 selection on the image, alpha equal" << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication App(argc, argv);
    const std::string Mode = argc > 1 ? argv[1] : "";
    if (Mode != "copy" && Mode != "paste" && Mode != "copy-selection" && Mode != "paste-on-image") {
        std::cerr << "usage: clipboard_peer copy|paste|copy-selection|paste-on-image\n";
        return 2;
    }
    // Never the user's own settings.
    QTemporaryDir Settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Settings.path());
    TProgressForm Progress;
    TMainForm Form(Progress, {});
    if (Mode == "paste-on-image") return PasteOnImage(Form);
    return Mode == "paste" ? Paste(Form) : Copy(Form, Mode == "copy-selection");
}

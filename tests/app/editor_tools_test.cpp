/*
 * Drives the editing view of a shown main window with synthetic key, mouse and wheel events and
 * checks tools, option lists, zoom, undo and the colour picker dialog. TEditing builds the window
 * around a single frame. It sends key events to the form's key receiver and mouse events to the
 * view's viewport, and maps picture pixels to viewport points through PictureOrigin and Scale.
 * Dialogs opened by a tool or an action are answered by TModalAnswers callbacks, queued before the
 * step that opens them. Tests then read the frame, the view's picture, FEditor fields, status text
 * and undo state.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include "app_fixture.h"
#include "color_picker.h"
#include "editor_tools.h"
#include "editor_view.h"
#include "fill_form.h"
#include "frame_clipboard.h"
#include "tool_options.h"

namespace loomstep {
namespace {

using test::TModalAnswers;
using test::TSettingsSandbox;
using test::TWindow;

// A shown window editing one W x H frame of Color, at zoom 0.
struct TEditing {
    TSettingsSandbox Sandbox;
    TWindow W;
    // The callback given to ShowEditing adds the one frame; processEvents then runs pending events
    // so the window is shown before the first synthetic event arrives.
    explicit TEditing(int Width = 20, int Height = 10, TColor32 Color = clWhite32)
    {
        test::ShowEditing(*W.Form, [&](TEditableImage& Img) { Img.AddFrame32(TBitmap32(Width, Height, Color)); });
        QApplication::processEvents();
    }
    TMainForm& Form() { return *W.Form; }
    TEditorView& View() { return *W.Form->EditView(); }
    QWidget* Port() { return View().viewport(); }
    // The viewport point over the centre of picture pixel (X, Y).
    QPoint At(int X, int Y)
    {
        const QPointF O = View().PictureOrigin();
        const double S = View().Scale();
        return QPoint(int(O.x() + X * S), int(O.y() + Y * S));
    }
    // A key pressed and released in the key receiver.
    void Key(const QString& Text, int Key = 0, Qt::KeyboardModifiers Mods = Qt::NoModifier)
    {
        // A key tap is a press and a release sent to the same receiver, with the same text and
        // modifiers.
        Send(QEvent::KeyPress, Text, Key, Mods);
        Send(QEvent::KeyRelease, Text, Key, Mods);
    }
    void Send(QEvent::Type Type, const QString& Text, int Key = 0, Qt::KeyboardModifiers Mods = Qt::NoModifier)
    {
        // Without an explicit key code, the upper-case first character is used, so "b" sends
        // Qt::Key_B and "]" sends Qt::Key_BracketRight. Empty text with no key sends 0.
        QKeyEvent E(Type, Key ? Key : Text.isEmpty() ? 0 : Text[0].toUpper().unicode(), Mods, Text);
        // Sent straight to the key receiver, the widget that holds the focus while the view is
        // edited, as the focus checks below show.
        QApplication::sendEvent(Form().KeyReceiver(), &E);
    }
    void Move(QPoint P, Qt::KeyboardModifiers Mods = Qt::NoModifier, Qt::MouseButtons Buttons = Qt::NoButton)
    {
        // Buttons gives the buttons held during a drag; the event's own button stays NoButton, as
        // it is for any move.
        QMouseEvent E(QEvent::MouseMove, P, Port()->mapToGlobal(P), Qt::NoButton, Buttons, Mods);
        QApplication::sendEvent(Port(), &E);
    }
    TEditTool Tool() { return Form().Tools().Tool(); }
    // Copy gives a bitmap of the stored frame, so a comparison sees only what was committed and
    // not the view's unfinished drawing.
    TBitmap32 Frame() { return Form().Img().Frames[0].B.Copy(); }
};

TEST(EditorTools, LetterKeysChooseToolsAndTheActionsCarryTheirHints)
{
    TEditing E;
    struct TCase {
        const char* Letter;
        const char* Action;
        const char* Hint;
        TEditTool Tool;
    };
    const TCase Cases[] = {
        {"s", "CmdToolSelect", "Selection Tool (S)", TEditTool::etSelect},
        {"f", "CmdToolFill", "Fill Tool (F)", TEditTool::etFill},
        {"g", "CmdToolSpecialFill", "Gradient Tool (G)", TEditTool::etSpecialFill},
        {"l", "CmdToolLine", "Line Tool (L)", TEditTool::etLine},
        {"b", "CmdToolBrush", "Brush Tool (B)", TEditTool::etBrush},
        {"r", "CmdToolRect", "Rectangle Tool (R)", TEditTool::etRectangle},
        {"i", "CmdToolEllipse", "Ellipse Tool (I)", TEditTool::etEllipse},
        {"o", "CmdToolRoundRect", "Round Rectangle Tool (O)", TEditTool::etRoundRect},
        {"p", "CmdToolPipete", "Color Picker (P)", TEditTool::etColorPick},
        {"e", "CmdToolEraser", "Eraser Tool (E)", TEditTool::etErase},
        {"c", "CmdToolReplacer", "Color Replacer (C)", TEditTool::etColorReplacer},
        {"a", "CmdToolAirbrush", "Airbrush (A)", TEditTool::etAirBrush},
        {"z", "CmdToolZoom", "Zoom In (Z)", TEditTool::etZoomIn},
        {"u", "CmdToolZoomOut", "Zoom Out (U)", TEditTool::etZoomOut},
        {"d", "CmdToolArrow", "Cursor Tool (D)", TEditTool::etArrow},
    };
    // Editing starts with the Cursor tool.
    EXPECT_EQ(E.Tool(), TEditTool::etArrow);
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Letter);
        E.Key(QString::fromLatin1(C.Letter));
        EXPECT_EQ(E.Tool(), C.Tool);
        // Each tool's action must be checked and have a tooltip that names its letter.
        QAction* A = E.Form().Actions()[QString::fromLatin1(C.Action)];
        EXPECT_TRUE(A->isChecked());
        EXPECT_EQ(A->toolTip(), QString::fromLatin1(C.Hint));
    }
    // The text tool's key opens its dialog; Cancel leaves the Cursor tool current.
    {
        test::TModalAnswers Answers;
        bool Opened = false;
        Answers.Then([&Opened](QWidget* D) {
            Opened = D->objectName() == QStringLiteral("fmText");
            static_cast<QDialog*>(D)->reject();
        });
        // Instead of switching the tool, T opens the text dialog; rejecting the dialog leaves the
        // previous tool current.
        E.Key(QStringLiteral("t"));
        EXPECT_TRUE(Opened);
    }
    EXPECT_EQ(E.Tool(), TEditTool::etArrow);
    EXPECT_TRUE(E.Form().Actions()["CmdToolText"]->isEnabled());
    // X swaps the colours; with Ctrl a letter is not a tool key.
    E.Key(QStringLiteral("x"));
    // X swaps the foreground and background colours. FgCol turns from black to white, and
    // ReplacerReplace, which follows the background colour, turns black.
    EXPECT_EQ(E.Form().Img().FEditor.FgCol, clWhite32);
    EXPECT_EQ(E.Form().Img().FEditor.ReplacerReplace, clBlack32);
    // Ctrl+B arrives with the B key code and Ctrl held, and the tool stays unchanged.
    E.Key(QStringLiteral("b"), Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(E.Tool(), TEditTool::etArrow);
}

TEST(EditorTools, ALetterOfAChordNeverChoosesATool)
{
    // However the keys come up, a letter pressed with a modifier (or while one is held) is no
    // tool key; a letter alone still is.
    struct TStep {
        QEvent::Type Type;
        int Key;
        Qt::KeyboardModifiers Mods;
    };
    const QEvent::Type P = QEvent::KeyPress, R = QEvent::KeyRelease;
    const Qt::KeyboardModifiers Ctrl = Qt::ControlModifier, None = Qt::NoModifier;
    struct TCase {
        const char* Name;
        std::vector<TStep> Steps;
        bool Chooses;  // the letter's tool (Z: Zoom In, A: Airbrush) becomes current
    };
    const TCase Cases[] = {
        {"letter up before Ctrl, read without it", {{P, Qt::Key_Control, None}, {P, Qt::Key_Z, Ctrl}, {R, Qt::Key_Z, None}, {R, Qt::Key_Control, None}}, false},
        {"letter up before Ctrl", {{P, Qt::Key_Control, None}, {P, Qt::Key_A, Ctrl}, {R, Qt::Key_A, Ctrl}, {R, Qt::Key_Control, Ctrl}}, false},
        {"Ctrl up before the letter", {{P, Qt::Key_Control, None}, {P, Qt::Key_A, Ctrl}, {R, Qt::Key_Control, Ctrl}, {R, Qt::Key_A, None}}, false},
        {"Ctrl pressed while the letter is held", {{P, Qt::Key_A, None}, {P, Qt::Key_Control, None}, {R, Qt::Key_A, Ctrl}, {R, Qt::Key_Control, Ctrl}}, false},
        {"only a release arrives", {{R, Qt::Key_A, None}}, false},
        {"the letter alone", {{P, Qt::Key_A, None}, {R, Qt::Key_A, None}}, true},
        {"the letter alone, after a chord", {{P, Qt::Key_Control, None}, {R, Qt::Key_Control, Ctrl}, {P, Qt::Key_Z, None}, {R, Qt::Key_Z, None}}, true},
    };
    for (const TCase& C : Cases) {
        TEditing E;
        // Remembers the last letter sent, so each case knows which tool to look for.
        int Letter = 0;
        for (const TStep& S : C.Steps) {
            const bool IsLetter = S.Key == Qt::Key_A || S.Key == Qt::Key_Z;
            if (IsLetter) Letter = S.Key;
            // Ctrl+letter types a control character, as a keyboard does.
            const QString Text = !IsLetter ? QString()
                                 : S.Mods & Qt::ControlModifier ? QString(QChar(S.Key - Qt::Key_A + 1))
                                                                : QString(QChar(S.Key).toLower());
            E.Send(S.Type, Text, S.Key, S.Mods);
        }
        // Each case uses only A or Z, so the tool to look for follows from the last letter sent.
        const TEditTool LetterTool = Letter == Qt::Key_Z ? TEditTool::etZoomIn : TEditTool::etAirBrush;
        EXPECT_EQ(E.Tool() == LetterTool, C.Chooses) << C.Name;
    }
}

TEST(EditorTools, BracketKeysChangeTheActivePagesSizeAndTheListFollows)
{
    TEditing E;
    E.Key(QStringLiteral("b"));
    // Brush size 8 plus four ] presses gives 12, which has no entry in the list, so the list shows
    // "...". Two [ presses bring it to 10, which is listed as "10px".
    E.Form().Img().FEditor.BrushSize = 8;
    for (int I = 0; I < 4; ++I) E.Key(QStringLiteral("]"));
    EXPECT_EQ(E.Form().Img().FEditor.BrushSize, 12);
    EXPECT_EQ(E.Form().ToolOptions()->cbBrushSize->currentText(), QStringLiteral("..."));
    for (int I = 0; I < 2; ++I) E.Key(QStringLiteral("["));
    EXPECT_EQ(E.Form().ToolOptions()->cbBrushSize->currentText(), QStringLiteral("10px"));
    E.Key(QStringLiteral("l"));
    E.Form().Img().FEditor.LineWidth = 1;
    // With the Line tool active, [ changes the line width instead. The width is clamped at 1, and
    // the list shows "1 px".
    E.Key(QStringLiteral("["));
    EXPECT_EQ(E.Form().Img().FEditor.LineWidth, 1);  // never below 1
    EXPECT_EQ(E.Form().ToolOptions()->cbLineWidth->currentText(), QStringLiteral("1 px"));
    // Start-up values of the pages that have no setting.
    EXPECT_EQ(E.Form().ToolOptions()->cbAirbrushSize->currentText(), QStringLiteral("10px"));
    EXPECT_EQ(E.Form().ToolOptions()->cbReplacerSize->currentText(), QStringLiteral("1 px"));
    // SizeListIndexFor maps each listed size to its own row (1 to 0, 8 to 7, 10 to 8, 15 to 9, 20
    // to 10); the unlisted sizes 9 and 100 both go to row 11.
    const std::pair<int, int> Items[] = {{1, 0}, {8, 7}, {10, 8}, {15, 9}, {20, 10}, {9, 11}, {100, 11}};
    for (const auto& [Value, Index] : Items) EXPECT_EQ(SizeListIndexFor(Value), Index) << Value;
}

TEST(EditorTools, ChoosingDotsAsksForACustomSize)
{
    TEditing E;
    E.Key(QStringLiteral("r"));
    TModalAnswers Answers;
    Answers.Then([](QWidget* W) {
        auto* Form = qobject_cast<QDialog*>(W);
        ASSERT_EQ(W->windowTitle(), QStringLiteral("Custom Size"));
        Form->findChild<QSpinBox*>(QStringLiteral("seValue"))->setValue(33);
        Form->accept();
    });
    QComboBox* List = E.Form().ToolOptions()->cbShapeWidth;
    // setCurrentIndex alone does not emit activated, which QComboBox emits only for a user's
    // choice. The test therefore emits it itself, to run the handler that opens Custom Size.
    List->setCurrentIndex(List->count() - 1);
    emit List->activated(List->count() - 1);
    // The value from the dialog becomes the shape width, and the list keeps showing "..." because
    // 33 has no entry.
    EXPECT_EQ(E.Form().Img().FEditor.ShapeWidth, 33);
    EXPECT_EQ(List->currentText(), QStringLiteral("..."));
}

TEST(EditorTools, ZoomToolsStopAtTwentyOneAndOneTwentyFirst)
{
    TEditing E(4, 4);
    E.Key(QStringLiteral("z"));
    // Twenty-five clicks overshoot the limit; the zoom stops at Zoomer 20, which is scale 21, one
    // more than Zoomer.
    for (int I = 0; I < 25; ++I) QTest::mouseClick(E.Port(), Qt::LeftButton, {}, E.At(2, 2));
    EXPECT_DOUBLE_EQ(E.View().Scale(), 21.0);
    EXPECT_EQ(E.Form().Img().FEditor.Zoomer, 20);
    // A right click of Zoom In zooms out.
    QTest::mouseClick(E.Port(), Qt::RightButton, {}, E.At(2, 2));
    EXPECT_DOUBLE_EQ(E.View().Scale(), 20.0);
    // Zoomer 0 is scale 1, so the zoom-out steps that follow start from the actual size.
    E.View().SetZoomer(0);
    E.Key(QStringLiteral("u"));
    std::vector<double> Scales;
    for (int I = 0; I < 25; ++I) {
        QTest::mouseClick(E.Port(), Qt::LeftButton, {}, E.At(2, 2));
        Scales.push_back(E.View().Scale());
    }
    // Zoom Out goes 1/2, 1/3 and so on, reaches 1/21 after twenty clicks, and the remaining clicks
    // leave it there.
    EXPECT_DOUBLE_EQ(Scales[0], 0.5);
    EXPECT_DOUBLE_EQ(Scales[1], 1.0 / 3);
    EXPECT_DOUBLE_EQ(Scales.back(), 1.0 / 21);
}

TEST(EditorTools, ZoomingKeepsThePointUnderThePointer)
{
    // Once the picture is larger than the view, the pixel clicked (or under the wheel) stays
    // under the pointer; the view no longer jumps to the top-left.
    struct TCase {
        const char* Name;
        bool Wheel;
    };
    for (const TCase& C : {TCase{"zoom tool", false}, TCase{"Ctrl+wheel", true}}) {
        TEditing E(300, 200);
        E.Key(QStringLiteral("z"));
        // Larger than the view, scrolled so that the pixel shows off the view's middle.
        E.View().SetZoomer(3);
        const QPoint Pixel(230, 150);
        // At scale 4, pixel column 230 starts at picture x 920; scrolling to 920 minus a third of
        // the viewport width puts it a third of the way in, away from the middle.
        E.View().horizontalScrollBar()->setValue(Pixel.x() * 4 - E.Port()->width() / 3);
        E.View().verticalScrollBar()->setValue(Pixel.y() * 4 - E.Port()->height() / 3);
        // One view pixel past the corner lands inside the picture pixel, so ViewToPicture does not
        // fall back to the pixel before it.
        const QPoint At = E.At(Pixel.x(), Pixel.y()) + QPoint(1, 1);
        ASSERT_TRUE(E.Port()->rect().contains(At));
        ASSERT_EQ(E.View().ViewToPicture(QPointF(At)), Pixel);
        for (int I = 0; I < 3; ++I) {
            if (C.Wheel) {
                QWheelEvent Wheel(QPointF(At), QPointF(E.Port()->mapToGlobal(At)), QPoint(), QPoint(0, 120), Qt::NoButton,
                                  Qt::ControlModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(E.Port(), &Wheel);
            } else {
                QTest::mouseClick(E.Port(), Qt::LeftButton, {}, At);
            }
            // The point stays put; the pixel under it is the one clicked.
            EXPECT_EQ(E.View().ViewToPicture(QPointF(At)), Pixel) << C.Name << " step " << I;
        }
        // Three steps from scale 4 reach scale 7, and the view is still scrolled rather than reset
        // to the top-left.
        EXPECT_DOUBLE_EQ(E.View().Scale(), 7.0) << C.Name;
        EXPECT_GT(E.View().horizontalScrollBar()->value(), 0) << C.Name;
    }
}

TEST(EditorTools, CtrlShowsThePipetteAndReturnsOnlyWithNoButtonHeld)
{
    TEditing E;
    E.Key(QStringLiteral("b"));
    const QPoint P = E.At(5, 5);
    // Moving with Ctrl held switches to the picker variant of the brush and its bitmap cursor,
    // while the Brush action stays checked.
    E.Move(P, Qt::ControlModifier);
    EXPECT_EQ(E.Tool(), TEditTool::etBrushColorPick);
    EXPECT_EQ(E.Port()->cursor().shape(), Qt::BitmapCursor);
    EXPECT_TRUE(E.Form().Actions()["CmdToolBrush"]->isChecked());
    QTest::mousePress(E.Port(), Qt::LeftButton, Qt::ControlModifier, P);
    // Releasing Ctrl with the left button still held keeps the picker; the brush returns only
    // after the release and a move with no modifier.
    E.Move(P + QPoint(1, 0), Qt::NoModifier, Qt::LeftButton);
    EXPECT_EQ(E.Tool(), TEditTool::etBrushColorPick);  // the button is still held
    QTest::mouseRelease(E.Port(), Qt::LeftButton, {}, P);
    E.Move(P);
    EXPECT_EQ(E.Tool(), TEditTool::etBrush);
    EXPECT_EQ(E.Frame(), TBitmap32(20, 10, clWhite32));  // picking paints nothing
}

TEST(EditorTools, ARightClickOfThePickerReadsThePixelAndSetsTheBackground)
{
    TEditing E;
    const TColor32 HalfRed = Color32(255, 0, 0, 128);
    E.Form().Img().Frames[0].B.Modify([&](TBitmap32& P) { P.SetPixel(3, 4, HalfRed); });
    E.Form().SelectFrame(0, true);
    E.Key(QStringLiteral("p"));
    QTest::mouseClick(E.Port(), Qt::RightButton, {}, E.At(3, 4));
    // An alpha of 128 out of 255 is shown as O:50%.
    EXPECT_EQ(E.Form().StatusText(TMainForm::spMessage), QStringLiteral("R:255 G:0 B:0 O:50%"));
    EXPECT_EQ(E.Form().Img().FEditor.BgCol, HalfRed);
    EXPECT_EQ(E.Form().Img().FEditor.ReplacerReplace, HalfRed);
    EXPECT_EQ(E.Form().Img().FEditor.FgCol, clBlack32);
    // Picking a colour changes no pixel, so no undo step is recorded.
    EXPECT_FALSE(E.Form().Undo().CanUndo());
}

TEST(EditorTools, ABrushDragIsOneUndoActionAndUndoRestoresTheFrame)
{
    TEditing E;
    E.Key(QStringLiteral("b"));
    // Clearing the flag first means the later Modified check shows that the drag itself set it.
    E.Form().SetModified(false);
    QTest::mousePress(E.Port(), Qt::LeftButton, {}, E.At(2, 5));
    for (int X = 3; X <= 15; ++X) E.Move(E.At(X, 5), {}, Qt::LeftButton);
    // Nothing reaches the frame before the release.
    EXPECT_EQ(E.Frame(), TBitmap32(20, 10, clWhite32));
    QTest::mouseRelease(E.Port(), Qt::LeftButton, {}, E.At(15, 5));
    for (int X = 2; X <= 15; ++X) EXPECT_EQ(E.Frame().Pixel(X, 5), clBlack32) << X;
    EXPECT_EQ(E.Frame().Pixel(2, 4), clWhite32);
    EXPECT_TRUE(E.Form().Modified());
    // After the release the status shows the last point, x 15 and y 5.
    EXPECT_EQ(E.Form().StatusText(TMainForm::spMessage), QStringLiteral("15,  5"));
    EXPECT_EQ(E.Form().KeyReceiver(), QApplication::focusWidget());
    ASSERT_TRUE(E.Form().Undo().CanUndo());
    // The window's shortcuts work although the key receiver, a line edit, has the focus.
    E.Form().activateWindow();
    QApplication::clipboard()->clear();
    QTest::keyClick(E.Form().KeyReceiver(), Qt::Key_C, Qt::ControlModifier);
    // Ctrl+C puts the frame on the clipboard in a form CanPasteFrames accepts.
    EXPECT_TRUE(CanPasteFrames(QApplication::clipboard()->mimeData()));
    QTest::keyClick(E.Form().KeyReceiver(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(E.Frame(), TBitmap32(20, 10, clWhite32));
    // Undo restores both the stored frame and the view's picture, and it leaves nothing more to
    // undo, so the whole drag was one step.
    EXPECT_EQ(E.View().Picture(), TBitmap32(20, 10, clWhite32));
    EXPECT_FALSE(E.Form().Undo().CanUndo());
}

TEST(EditorTools, ShapesAreRedrawnFromThePressSoOnlyTheLastOneStays)
{
    TEditing E;
    E.Key(QStringLiteral("r"));
    E.Form().Img().FEditor.ShapeWidth = 1;
    E.Form().Img().FEditor.BgCol = Color32(0, 0, 255);  // the right button draws in it
    QTest::mousePress(E.Port(), Qt::RightButton, {}, E.At(1, 1));
    E.Move(E.At(8, 8), {}, Qt::RightButton);
    // During the drag the status shows the start, the current point and the size, 7 x 7 for 1,1 to
    // 8,8.
    EXPECT_EQ(E.Form().StatusText(TMainForm::spMessage), QStringLiteral("1,  1 -> 8,  8  (7 x 7)"));
    E.Move(E.At(4, 3), {}, Qt::RightButton);
    QTest::mouseRelease(E.Port(), Qt::RightButton, {}, E.At(4, 3));
    // The final rectangle from 1,1 to 4,3 has its corners in the right-button colour.
    EXPECT_EQ(E.Frame().Pixel(1, 1), Color32(0, 0, 255));
    EXPECT_EQ(E.Frame().Pixel(4, 3), Color32(0, 0, 255));
    EXPECT_EQ(E.Frame().Pixel(8, 8), clWhite32);  // the first, larger drag left nothing
    EXPECT_EQ(E.Frame().Pixel(2, 2), clWhite32);  // empty fill
}

TEST(EditorTools, FillAndGradientFillCommitWithAnUndoStep)
{
    TEditing E(10, 6);
    E.Key(QStringLiteral("f"));
    // The fill uses the foreground colour, black, and turns the whole white frame black.
    QTest::mouseClick(E.Port(), Qt::LeftButton, {}, E.At(4, 4));
    EXPECT_EQ(E.Frame(), TBitmap32(10, 6, clBlack32));
    // Gradient fill through the dialog: picture mode with a missing file gives colour 1.
    E.Key(QStringLiteral("g"));
    TSpecialFill Fill;
    Fill.Kind = TSpecialFill::fkPicture;
    Fill.PictureFile = QStringLiteral("/nonexistent.bmp");
    Fill.Color1 = Color32(0, 128, 0);
    // Settings are placed in the fill form before the click; the click then opens the Special Fill
    // dialog, which accepts them as they are.
    E.Form().FillForm().SetSettings(Fill);
    TModalAnswers Answers;
    Answers.Then([](QWidget* W) {
        EXPECT_EQ(W->windowTitle(), QStringLiteral("Special Fill"));
        qobject_cast<QDialog*>(W)->accept();
    });
    QTest::mouseClick(E.Port(), Qt::LeftButton, {}, E.At(2, 2));
    EXPECT_EQ(E.Frame(), TBitmap32(10, 6, Color32(0, 128, 0)));
    // The press state is cleared even though the dialog took the release.
    EXPECT_FALSE(E.Form().Img().FEditor.HadMouseDown);
    QTRY_COMPARE(QApplication::focusWidget(), E.Form().KeyReceiver());  // the dialog swallowed the release
    // One Undo takes back only the gradient fill and leaves the earlier black fill.
    E.Form().Actions()["CmdUndo"]->trigger();
    EXPECT_EQ(E.Frame(), TBitmap32(10, 6, clBlack32));
}

TEST(EditorTools, TheKeysComeBackAfterAnOptionListAndAModalDialog)
{
    TEditing E;
    E.Key(QStringLiteral("b"));
    QComboBox* Size = E.Form().ToolOptions()->cbBrushSize;
    Size->setFocus();
    // Row 3 of the list is 4 px. Choosing it hands the focus back to the key receiver, so ] then
    // raises the brush size to 5.
    emit Size->activated(3);  // "4 px" chosen from the open list
    EXPECT_EQ(E.Form().Img().FEditor.BrushSize, 4);
    EXPECT_EQ(QApplication::focusWidget(), E.Form().KeyReceiver());
    E.Key(QStringLiteral("]"));
    EXPECT_EQ(E.Form().Img().FEditor.BrushSize, 5);

    // A modal dialog closes and nothing takes the keyboard (a bare X server has no window
    // manager to do it): the window takes it back itself.
    TModalAnswers Answers;
    Answers.Press(QMessageBox::Ok);
    E.Form().Actions()["CmdAbout"]->trigger();
    ASSERT_TRUE(Answers.AllUsed());
    // Clearing both the focus and the active window copies what happens when a dialog closes and
    // nothing activates the window again.
    E.Form().KeyReceiver()->clearFocus();
    QApplication::setActiveWindow(nullptr);
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    // QTRY_COMPARE keeps processing events until the key receiver has the focus again or the wait
    // times out.
    QTRY_COMPARE(QApplication::focusWidget(), E.Form().KeyReceiver());
    EXPECT_EQ(QApplication::activeWindow(), &E.Form());
}

TEST(EditorTools, ReplacerDoubleClickAndAHeldAirbrushCommitAtOnceOrOnRelease)
{
    TEditing E(12, 8);
    // An alpha of 254 makes this pixel differ from pure white, so the replacer must leave it
    // unchanged.
    E.Form().Img().Frames[0].B.Modify([](TBitmap32& P) { P.SetPixel(0, 0, Color32(255, 255, 255, 254)); });  // not exactly white
    E.Form().SelectFrame(0, true);
    E.Key(QStringLiteral("c"));
    // A double click replaces the Replace colour with the With colour across the whole frame and
    // commits it as one undo step.
    QTest::mouseDClick(E.Port(), Qt::LeftButton, {}, E.At(5, 5));
    // Replace (white, the background colour) becomes With (black) everywhere, committed at once.
    EXPECT_EQ(E.Frame().Pixel(11, 7), clBlack32);
    EXPECT_EQ(E.Frame().Pixel(0, 0), Color32(255, 255, 255, 254));
    E.Form().Actions()["CmdUndo"]->trigger();
    EXPECT_EQ(E.Frame().Pixel(11, 7), clWhite32);

    E.Key(QStringLiteral("a"));
    E.Form().Img().FEditor.AirbrushSize = 3;
    // A fixed seed makes the spray pattern the same on every run.
    E.Form().Tools().SeedRandom(1);
    // Counts black pixels in the view's picture, where the spray appears before it is committed to
    // the frame.
    auto Dots = [&] {
        int N = 0;
        for (int Y = 0; Y < 8; ++Y)
            for (int X = 0; X < 12; ++X) N += E.View().Picture().Pixel(X, Y) == clBlack32;
        return N;
    };
    QTest::mousePress(E.Port(), Qt::LeftButton, {}, E.At(5, 4));
    const int First = Dots();
    // Held still, the timer keeps spraying.
    for (int I = 0; I < 20 && Dots() <= First + 3; ++I) QTest::qWait(20);
    EXPECT_GT(Dots(), First + 3);
    QTest::mouseRelease(E.Port(), Qt::LeftButton, {}, E.At(5, 4));
    // After the release the frame holds exactly what the view showed.
    EXPECT_EQ(E.Frame(), E.View().Picture());
    EXPECT_GT(Dots(), 0);
    EXPECT_EQ(E.Frame().Pixel(0, 7), clWhite32);  // beyond the airbrush's reach
}

TEST(EditorTools, ColourPickerReturnsAColourTransparentOrNothing)
{
    TSettingsSandbox Sandbox;
    TModalAnswers Answers;
    Answers.Then([](QWidget* W) {
        EXPECT_EQ(W->windowTitle(), QStringLiteral("Color Picker"));
        auto* Value = W->findChild<QLineEdit*>(QStringLiteral("edValue"));
        // The field shows the starting colour as #RRGGBB hex.
        EXPECT_EQ(Value->text(), QStringLiteral("#102030"));
        Value->setText(QStringLiteral("#FF8000"));
        emit Value->editingFinished();
        // 0x80 in the green byte of #FF8000 is 128 in the G box.
        EXPECT_EQ(W->findChild<QSpinBox*>(QStringLiteral("seG"))->value(), 128);
        qobject_cast<QDialog*>(W)->accept();
    });
    auto Got = TfmColorPickerEx::Execute(Color32(0x10, 0x20, 0x30), nullptr);
    ASSERT_TRUE(Got);
    EXPECT_EQ(*Got, (TColorChoice{false, Color32(255, 128, 0)}));
    // SysColor packs the colour as 0x00BBGGRR: red 255 is the low byte FF, green 128 is 80, and
    // blue 0 is the high byte.
    EXPECT_EQ(Got->SysColor(), 0x0080FFu);

    Answers.Then([](QWidget* W) { W->findChild<QPushButton*>(QStringLiteral("btnTransparent"))->click(); });
    // The third argument adds the Transparent button; choosing it gives clNone as the system
    // colour.
    Got = TfmColorPickerEx::Execute(clBlack32, nullptr, true);
    ASSERT_TRUE(Got);
    EXPECT_TRUE(Got->Transparent);
    EXPECT_EQ(Got->SysColor(), clNone);

    Answers.Then([](QWidget* W) {
        // Without that argument there is no Transparent button. A rejected dialog returns no
        // value, whatever was edited.
        EXPECT_EQ(W->findChild<QPushButton*>(QStringLiteral("btnTransparent")), nullptr);
        auto* Spin = W->findChild<QSpinBox*>(QStringLiteral("seR"));
        Spin->setValue(7);
        qobject_cast<QDialog*>(W)->reject();
    });
    EXPECT_FALSE(TfmColorPickerEx::Execute(clBlack32, nullptr));
    EXPECT_TRUE(Answers.AllUsed());
}

TEST(EditorTools, ColourPickerReadsPalettesAndNamesFromTheDataFileAndRemembersThePalette)
{
    TSettingsSandbox Sandbox;
    TColorPalettes P;
    P.Load(QStringLiteral(LOOMSTEP_SOURCE_DATA_DIR));
    ASSERT_GE(P.Names.size(), 4);
    EXPECT_EQ(P.Names[0], QStringLiteral("Default"));
    for (const auto& Colors : P.Colors) {
        EXPECT_FALSE(Colors.empty());
        // Every palette holds between 1 and 100 colours.
        EXPECT_LE(Colors.size(), 100u);
    }
    EXPECT_EQ(P.NameOf(Color32(255, 0, 0)), QStringLiteral("red"));
    EXPECT_EQ(P.ColorOf(QStringLiteral("navy")), std::optional<TColor32>(Color32(0, 0, 128)));
    // "#12" is too short to read as a colour, so ColorOf returns no value.
    EXPECT_FALSE(P.ColorOf(QStringLiteral("#12")));

    // The dialog reads its palettes from the same data folder that was loaded above.
    TfmColorPickerEx::SetDataFolder(QStringLiteral(LOOMSTEP_SOURCE_DATA_DIR));
    TModalAnswers Answers;
    Answers.Then([](QWidget* W) {
        auto* Palette = W->findChild<QComboBox*>(QStringLiteral("cbPalette"));
        Palette->setCurrentIndex(Palette->count() - 1);
        qobject_cast<QDialog*>(W)->accept();
    });
    ASSERT_TRUE(TfmColorPickerEx::Execute(clBlack32, nullptr));
    // After the dialog is accepted, the settings store holds the name of the last palette, the one
    // chosen.
    QSettings S(QStringLiteral("Pellandor"), QStringLiteral("Common"));
    EXPECT_EQ(S.value(QStringLiteral("ColorPicker/Palette")).toString(), P.Names.back());
}

}  // namespace
}  // namespace loomstep

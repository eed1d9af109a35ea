/*
 * Drives the editor window through synthetic mouse drags, key releases, clipboard data and file
 * commands, then checks the frame pixels, the floating selection record and the undo history.
 * TSelecting builds a shown window over a settings sandbox, fills it with copies of one picture
 * and switches to the Select tool; its helpers turn picture pixels into viewport points, so a test
 * can state drags in picture coordinates. Dialogs that a command opens are answered by
 * TModalAnswers entries queued before the command runs. Each test builds its own window, so the
 * only state they share is the application clipboard and static settings.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QLineEdit>
#include <QTest>

#include "app_fixture.h"
#include "editor_tools.h"
#include "editor_view.h"
#include "floating_selection.h"
#include "frame_dialogs.h"
#include "rotate_form.h"

namespace loomstep {
namespace {

using test::TModalAnswers;
using test::TSettingsSandbox;
using test::TWindow;

// ARGB values with alpha in the top byte: opaque red and opaque blue.
constexpr TColor32 Red = 0xFFFF0000, Blue = 0xFF0000FF;

// A picture whose every pixel differs, so that a shift shows.
TBitmap32 Pattern(int W, int H)
{
    TBitmap32 B(W, H);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) B.SetPixel(X, Y, 0xFF000000 | TColor32(X * 9 % 256) << 16 | TColor32(Y * 11 % 256));
    return B;
}

// A shown window editing the given frames with the Select tool.
struct TSelecting {
    // Declared before W, so it is built first and destroyed last, outliving the window that stores
    // settings when it closes.
    TSettingsSandbox Sandbox;
    TWindow W;
    explicit TSelecting(const TBitmap32& Picture, int Frames = 1)
    {
        test::ShowEditing(*W.Form, [&](TEditableImage& Img) {
            // Each of the Frames frames gets Picture's pixels.
            for (int I = 0; I < Frames; ++I) Img.AddFrame32(Picture);
        });
        W.Form->Tools().SelectTool(TEditTool::etSelect);
        // Lets the tool change reach the view before the first event is sent.
        QApplication::processEvents();
    }
    TMainForm& Form() { return *W.Form; }
    TEditorView& View() { return *W.Form->EditView(); }
    QWidget* Port() { return View().viewport(); }
    // The record lives in the document's editor state, so it shows what the window did to the
    // selection.
    TEditorSelectionRecord& Sel() { return Form().Img().FEditor.Selection; }
    TBitmap32 Frame(int I = 0) { return Form().Img().Frames[std::size_t(I)].B.Copy(); }
    // Maps a picture pixel to the viewport point of its top-left corner: origin plus X times
    // scale, truncated; with origin (10, 20) and scale 3, pixel (2, 2) is (16, 26).
    QPoint At(int X, int Y)
    {
        const QPointF O = View().PictureOrigin();
        const double S = View().Scale();
        return QPoint(int(O.x() + X * S), int(O.y() + Y * S));
    }
    void Move(QPoint P, Qt::KeyboardModifiers Mods = Qt::NoModifier, Qt::MouseButtons Buttons = Qt::LeftButton)
    {
        // Built by hand so it carries the held buttons and the modifiers; with NoButton it is a
        // hover, which sets the cursor.
        QMouseEvent E(QEvent::MouseMove, P, Port()->mapToGlobal(P), Qt::NoButton, Buttons, Mods);
        QApplication::sendEvent(Port(), &E);
    }
    // A left-button drag between two viewport points.
    void Drag(QPoint From, QPoint To, Qt::KeyboardModifiers Mods = Qt::NoModifier)
    {
        // Press, one move and release, so the view sees a drag and not a click.
        QTest::mousePress(Port(), Qt::LeftButton, Mods, From);
        Move(To, Mods);
        QTest::mouseRelease(Port(), Qt::LeftButton, Mods, To);
    }
    void Select(int X0, int Y0, int X1, int Y1) { Drag(At(X0, Y0), At(X1, Y1)); }
    void Key(int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier)
    {
        // Only a release is sent, to the widget the form names as its key receiver.
        QKeyEvent E(QEvent::KeyRelease, Key, Mods);
        QApplication::sendEvent(Form().KeyReceiver(), &E);
    }
    void Undo() { Form().Actions()["CmdUndo"]->trigger(); }
    TEditTool Tool() { return Form().Tools().Tool(); }
};

TEST(SelectionInWindow, DraggingSelectsBothPixelsChangesNothingAndStopsAtTheEdge)
{
    TSelecting E(Pattern(20, 10));
    E.View().SetZoomer(3);  // handles small beside the pixels
    // The pixel released on is inside the selection, so SelRect's right and bottom are one past
    // it: 2..5 gives {2, 2, 6, 6}.
    E.Select(2, 2, 5, 5);
    EXPECT_TRUE(E.Sel().IsSelected);
    EXPECT_EQ(E.Sel().SelRect, (TRect{2, 2, 6, 6}));
    EXPECT_EQ(E.Frame(), Pattern(20, 10));
    // Selecting makes no undo step.
    EXPECT_FALSE(E.Form().Undo().CanUndo());
    EXPECT_TRUE(E.View().AntsRunning());
    EXPECT_TRUE(E.Form().Actions()["CmdCenterInFrame"]->isEnabled());

    E.Key(Qt::Key_Escape);
    // Dragging past the 20-pixel width clamps the right edge to 20.
    E.Select(2, 2, 40, 5);
    EXPECT_EQ(E.Sel().SelRect.Right, 20);
    // Released where it was pressed: nothing is selected.
    E.Key(Qt::Key_Escape);
    E.Drag(E.At(3, 3), E.At(3, 3));
    EXPECT_FALSE(E.Sel().IsSelected);
    EXPECT_FALSE(E.Form().Actions()["CmdCenterInFrame"]->isEnabled());
}

TEST(SelectionInWindow, MovingLeavesTransparencyOrWithCtrlACopyAndUndoesInOneStep)
{
    for (const bool Ctrl : {false, true}) {
        SCOPED_TRACE(Ctrl);
        const TBitmap32 Original = Pattern(20, 10);
        TSelecting E(Original);
        E.View().SetZoomer(3);
        E.Select(2, 2, 4, 4);
        // Pressing inside the selection at pixel 3 and releasing at 9 moves it by 6 pixels.
        E.Drag(E.At(3, 3), E.At(9, 3), Ctrl ? Qt::ControlModifier : Qt::NoModifier);
        // {2, 2, 5, 5} moved by 6 becomes {8, 2, 11, 5}.
        EXPECT_EQ(E.Sel().SelRect, (TRect{8, 2, 11, 5}));
        // Without Ctrl the old place becomes transparent zero; with Ctrl the original pixels stay.
        EXPECT_EQ(E.Frame().Pixel(2, 2), Ctrl ? Original.Pixel(2, 2) : 0u);
        EXPECT_EQ(E.Frame().Pixel(8, 2), Original.Pixel(2, 2));
        EXPECT_EQ(E.Tool(), TEditTool::etSelect);
        // One undo restores the frame and the earlier rectangle, so lifting and moving form one
        // step.
        E.Undo();
        EXPECT_EQ(E.Frame(), Original);
        EXPECT_TRUE(E.Sel().IsSelected);
        EXPECT_EQ(E.Sel().SelRect, (TRect{2, 2, 5, 5}));
    }
}

TEST(SelectionInWindow, ShiftOnTheCornerHandleKeepsTheAspect)
{
    TSelecting E(TBitmap32(300, 200, Blue));
    E.Select(10, 10, 109, 59);
    // 10..109 by 10..59 gives a 100 x 50 rectangle, twice as wide as high.
    ASSERT_EQ(E.Sel().SelRect, (TRect{10, 10, 110, 60}));
    const QPoint Handle = E.View().PictureToView(110, 60);
    // A hover with no button over the bottom-right corner shows the diagonal resize cursor;
    // inside, the move cursor.
    E.Move(Handle, Qt::NoModifier, Qt::NoButton);
    EXPECT_EQ(E.Port()->cursor().shape(), Qt::SizeFDiagCursor);
    E.Move(E.At(60, 30), Qt::NoModifier, Qt::NoButton);
    EXPECT_EQ(E.Port()->cursor().shape(), Qt::SizeAllCursor);
    // Pressing on the handle switches to the resize tool.
    QTest::mousePress(E.Port(), Qt::LeftButton, Qt::ShiftModifier, Handle);
    EXPECT_EQ(E.Tool(), TEditTool::etResizeSelection);
    E.Move(E.View().PictureToView(130, 90), Qt::ShiftModifier);
    QTest::mouseRelease(E.Port(), Qt::LeftButton, Qt::ShiftModifier, E.View().PictureToView(130, 90));
    // The pointer at (130, 90) makes the height 80; Shift keeps 2 : 1, so the width is 160 and the
    // right edge 170.
    EXPECT_EQ(E.Sel().SelRect, (TRect{10, 10, 170, 90}));
    // The blue content was stretched across the new area.
    EXPECT_EQ(E.Frame().Pixel(169, 89), Blue);
    // Resizing makes an undo step, unlike selecting.
    EXPECT_TRUE(E.Form().Undo().CanUndo());
}

TEST(SelectionInWindow, CtrlArrowMovesTenAndUndoesInOneStep)
{
    const TBitmap32 Original = Pattern(40, 20);
    TSelecting E(Original);
    E.Select(2, 2, 5, 5);
    // Ctrl+Right moves 10 pixels: 2..6 becomes 12..16.
    E.Key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(E.Sel().SelRect, (TRect{12, 2, 16, 6}));
    // A plain arrow moves one pixel.
    E.Key(Qt::Key_Down);
    EXPECT_EQ(E.Sel().SelRect, (TRect{12, 3, 16, 7}));
    EXPECT_EQ(E.Frame().Pixel(12, 3), Original.Pixel(2, 2));
    // Each key press is its own undo step: the first undo takes back the arrow, the second the
    // Ctrl+Right.
    E.Undo();
    EXPECT_EQ(E.Sel().SelRect, (TRect{12, 2, 16, 6}));
    E.Undo();
    EXPECT_EQ(E.Sel().SelRect, (TRect{2, 2, 6, 6}));
    EXPECT_EQ(E.Frame(), Original);
    E.Key(Qt::Key_Escape);
    EXPECT_FALSE(E.Sel().IsSelected);
}

TEST(SelectionInWindow, DelHolesACutOutButTakesAPastedPictureAway)
{
    TSelecting E(TBitmap32(20, 10, Blue));
    // The background colour that Delete leaves, at zero alpha: 0x00123456.
    E.Form().Img().FEditor.BgCol = 0xFF123456;
    E.Select(2, 2, 4, 4);
    E.Key(Qt::Key_Delete);
    EXPECT_EQ(E.Frame().Pixel(3, 3), 0x00123456u);
    // Deleting a cut-out leaves the hole and keeps the selection floating.
    EXPECT_TRUE(E.Sel().IsSelected);

    TSelecting P(TBitmap32(20, 10, Blue));
    // setMimeData gives the clipboard ownership of the data, so it is not deleted here.
    auto* Data = new QMimeData;
    Data->setImageData(TBitmap32(3, 3, Red).ToQImage());
    QApplication::clipboard()->setMimeData(Data);
    // The paste floats at the top-left corner.
    ASSERT_TRUE(P.Form().PasteOnImage(true));
    EXPECT_EQ(P.Frame().Pixel(0, 0), Red);
    EXPECT_TRUE(P.Sel().IsSelected);
    // Deleting a pasted picture removes it entirely: the frame is as before and nothing floats.
    P.Key(Qt::Key_Delete);
    EXPECT_EQ(P.Frame(), TBitmap32(20, 10, Blue));
    EXPECT_FALSE(P.Sel().IsSelected);
}

TEST(SelectionInWindow, CenterInFrameAndCopyToAllFrames)
{
    TSelecting E(TBitmap32(100, 100, Blue), 5);
    // A red 30 x 10 block in the top-left corner of frame 0 only.
    E.Form().Img().Frames[0].B.Modify([&](TBitmap32& P) { P.FillRectS(0, 0, 30, 10, Red); });
    E.Form().SelectFrame(0, true);
    E.Select(0, 0, 29, 9);
    EXPECT_EQ(E.Form().StatusText(TMainForm::spMessage), QStringLiteral("0,  0 -> 29,  9  (29 x 9)"));
    E.Form().Actions()["CmdCenterInFrame"]->trigger();
    // Centring 30 x 10 in 100 x 100 gives left (100 - 30) / 2 = 35 and top (100 - 10) / 2 = 45.
    EXPECT_EQ(E.Sel().SelRect, (TRect{35, 45, 65, 55}));
    EXPECT_EQ(E.Form().StatusText(TMainForm::spMessage), QStringLiteral("35,  45"));  // where it lies now
    EXPECT_EQ(E.Frame().Pixel(35, 45), Red);
    // The cut-out left a transparent hole where the block was.
    EXPECT_EQ(E.Frame().Pixel(0, 0), 0u);

    // Frames 1 to 4 get the selection at the same place and keep their own pixels elsewhere.
    E.Form().Actions()["CmdCopyToAll"]->trigger();
    for (int I = 1; I < 5; ++I) {
        EXPECT_EQ(E.Frame(I).Pixel(35, 45), Red) << I;
        EXPECT_EQ(E.Frame(I).Pixel(0, 0), Blue) << I;
    }
    // One undo takes back only the copy to the other frames.
    E.Undo();
    for (int I = 1; I < 5; ++I) EXPECT_EQ(E.Frame(I), TBitmap32(100, 100, Blue)) << I;
    EXPECT_EQ(E.Frame().Pixel(35, 45), Red);  // the centring is a step of its own
}

TEST(SelectionInWindow, RotateSelectionNeedsAFrame)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    // With no frame the command is disabled.
    EXPECT_FALSE(W.Form->Actions()["CmdRotateSelection"]->isEnabled());
    W.Form->Img().AddFrame32(TBitmap32(4, 4, Blue));
    // RefreshAll updates the actions after the document was changed directly.
    W.Form->RefreshAll();
    W.Form->SelectFrame(0, true);
    EXPECT_TRUE(W.Form->Actions()["CmdRotateSelection"]->isEnabled());
}

TEST(SelectionInWindow, RotateDialogTurnsTheSelectionAboutItsCentre)
{
    TSelecting E(TBitmap32(100, 100, 0));
    // A red block 40 x 20 centred on (50, 50).
    E.Form().Img().Frames[0].B.Modify([&](TBitmap32& P) { P.FillRectS(30, 40, 70, 60, Red); });
    E.Form().SelectFrame(0, true);
    E.Select(30, 40, 69, 59);
    TModalAnswers Answers;
    Answers.Then([](QWidget* W) {
        auto* F = dynamic_cast<TfmRotate*>(W);
        ASSERT_NE(F, nullptr);
        EXPECT_EQ(F->windowTitle(), QStringLiteral("Rotate Selection"));
        EXPECT_EQ(F->seAngle->value(), 90);
        F->accept();
    });
    E.Form().Actions()["CmdRotateSelection"]->trigger();
    EXPECT_TRUE(Answers.AllUsed());
    // Turned 90 degrees about (50, 50), 40 x 20 becomes 20 x 40: {40, 30, 60, 70}.
    EXPECT_EQ(E.Sel().SelRect, (TRect{40, 30, 60, 70}));
    EXPECT_EQ(AlphaComponent(E.Frame().Pixel(31, 41)), 0);  // the cut-out leaves a hole
    // (50, 35) is inside the turned block and outside the original.
    EXPECT_EQ(E.Frame().Pixel(50, 35), Red);
    E.Undo();
    EXPECT_EQ(E.Sel().SelRect, (TRect{30, 40, 70, 60}));

    // Cancel changes nothing.
    Answers.Then([](QWidget* W) { static_cast<QDialog*>(W)->reject(); });
    E.Form().Actions()["CmdRotateSelection"]->trigger();
    EXPECT_EQ(E.Sel().SelRect, (TRect{30, 40, 70, 60}));
}

TEST(SelectionInWindow, CopyCarriesTheAlphaAndTheMenuPasteRefusesABadBlock)
{
    TBitmap32 Picture(20, 10, Blue);
    // One red pixel at alpha 0x40.
    Picture.SetPixel(3, 2, 0x40FF0000);
    TSelecting E(Picture);
    // 2..4 by 2..3 selects 3 x 2 = 6 pixels.
    E.Select(2, 2, 4, 3);
    E.Form().Actions()["CmdCopySel"]->trigger();
    const QMimeData* Data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(Data->hasImage());
    const QByteArray Block = Data->data(QString::fromLatin1(AlphaBlockMime));
    // The block is a 32-bit count of pixels, then one alpha byte per pixel.
    ASSERT_EQ(Block.size(), 4 + 6);
    // The count 6, least significant byte first.
    EXPECT_EQ(Block.left(4), QByteArray("\x06\0\0\0", 4));
    // The second alpha byte belongs to pixel (3, 2), next in row order after (2, 2).
    EXPECT_EQ(std::uint8_t(Block[4 + 1]), 0x40);

    // Pasted on the image, the half-transparent pixel keeps its alpha.
    E.Key(Qt::Key_Escape);
    ASSERT_TRUE(E.Form().PasteOnImage(true));
    EXPECT_EQ(E.Sel().SelPic.Pixel(1, 0), 0x40FF0000u);
    // Pasted at the top-left corner at its own 3 x 2 size.
    EXPECT_EQ(E.Sel().SelRect, (TRect{0, 0, 3, 2}));

    // A block whose count does not match stops the menu's paste; nothing changes.
    auto* Bad = new QMimeData;
    Bad->setImageData(TBitmap32(3, 2, Red).ToQImage());
    // The count says 7 while the image holds 3 x 2 = 6 pixels.
    Bad->setData(QString::fromLatin1(AlphaBlockMime), QByteArray("\x07\0\0\0\1\2\3\4\5\6\7", 11));
    QApplication::clipboard()->setMimeData(Bad);
    const TBitmap32 Before = E.Frame();
    TModalAnswers Answers;
    // Closes the error box that the mismatch brings.
    Answers.Press(QMessageBox::Ok);
    EXPECT_FALSE(E.Form().PasteOnImage(true));
    ASSERT_EQ(Answers.Texts.size(), 1u);
    EXPECT_EQ(Answers.Texts[0], AlphaCountMessage);
    EXPECT_EQ(E.Frame(), Before);
}

TEST(SelectionInWindow, ImageMenuShowsTheSelectionItemsOnlyWhileOneFloats)
{
    TSelecting E(TBitmap32(20, 10, Blue));
    QMenu* Menu = E.Form().ImageMenu();
    QStringList Texts;
    for (QAction* A : Menu->actions()) Texts << (A->isSeparator() ? QStringLiteral("-") : A->text());
    // Index 2 is the separator before the selection items, 3 Center in Frame and 4 Copy to All
    // Frames.
    EXPECT_EQ(Texts, (QStringList{"Copy Frame", "&Paste", "-", "Center in Frame", "Copy to All Frames", "-", "Select All"}));
    E.Form().PrepareImageMenu();
    // With nothing floating the separator is hidden and Center in Frame disabled.
    EXPECT_FALSE(Menu->actions()[2]->isVisible());
    EXPECT_FALSE(Menu->actions()[3]->isEnabled());
    // Select All floats the whole frame, not over a background of its own.
    E.Form().Actions()["CmdSelectWhole"]->trigger();
    EXPECT_EQ(E.Sel().SelRect, (TRect{0, 0, 20, 10}));
    EXPECT_FALSE(E.Sel().HasBG);
    E.Form().PrepareImageMenu();
    EXPECT_TRUE(Menu->actions()[2]->isVisible());
    EXPECT_TRUE(Menu->actions()[3]->isEnabled());
    EXPECT_TRUE(Menu->actions()[4]->isEnabled());
}

TEST(SelectionInWindow, ARightClickOpensTheMenuOnThePictureTheMarginAndTheSelection)
{
    TSelecting E(TBitmap32(20, 10, Blue));
    QMenu* Menu = E.Form().ImageMenu();
    // Three pixels in from the viewport's bottom-right corner, beyond the 20 x 10 picture.
    const QPoint Margin(E.Port()->width() - 3, E.Port()->height() - 3);  // the grey area round the picture
    struct TCase {
        const char* Name;
        bool Select;
        QPoint At;
        TEditTool Tool;
        bool Opens;
    };
    const TCase Cases[] = {
        {"on the picture", false, E.At(3, 3), TEditTool::etSelect, true},
        {"round the picture", false, Margin, TEditTool::etSelect, true},
        {"inside a floating selection", true, E.At(3, 3), TEditTool::etSelect, true},
        {"with another tool", false, E.At(3, 3), TEditTool::etZoomOut, false},
    };
    for (const TCase& C : Cases) {
        E.Form().Tools().SelectTool(C.Tool);
        if (C.Select) E.Select(2, 2, 8, 6);
        // As the window system delivers a right click: the press, then the context menu event
        // at the viewport, then the release.
        QTest::mousePress(E.Port(), Qt::RightButton, {}, C.At);
        // The context menu event carries both the viewport point and the global one.
        QContextMenuEvent Request(QContextMenuEvent::Mouse, C.At, E.Port()->mapToGlobal(C.At));
        QApplication::sendEvent(E.Port(), &Request);
        QTest::mouseRelease(E.Port(), Qt::RightButton, {}, C.At);
        QApplication::processEvents();
        EXPECT_EQ(Menu->isVisible(), C.Opens) << C.Name;
        if (C.Opens) {
            // The selection still floats, and the menu's items are enabled as the ribbon's are.
            EXPECT_EQ(E.Sel().IsSelected, C.Select) << C.Name;
            EXPECT_EQ(Menu->actions()[3]->isEnabled(), C.Select) << C.Name;
            // The menu holds the very QAction of the ribbon command, so both share one enabled
            // state.
            EXPECT_EQ(Menu->actions()[3], E.Form().Actions()["CmdCenterInFrame"]);
        }
        // Closes the menu and drops any selection before the next case.
        Menu->hide();
        E.Key(Qt::Key_Escape);
    }
}

TEST(SelectionInWindow, AnotherFrameDropsTheSelection)
{
    TSelecting E(TBitmap32(20, 10, Blue), 2);
    E.Select(2, 2, 5, 5);
    // Going to frame 1 puts the selection down.
    E.Form().SelectFrame(1, true);
    EXPECT_FALSE(E.Sel().IsSelected);
}

}  // namespace
}  // namespace loomstep

namespace loomstep {
namespace {

TEST(SelectionInWindow, PasteAsksAndOnTheImageTheAlphaSurvivesWhileABadBlockPastesNothing)
{
    TSelecting E(TBitmap32(20, 10, Blue));
    TBitmap32 Pic(2, 2, Red);
    Pic.SetPixel(1, 1, 0x80FF0000);
    E.Select(0, 0, 1, 1);
    // Clears frame 0 to blue, filling the cut-out's hole.
    E.Form().Img().Frames[0].B.Modify([&](TBitmap32& P) { P.Clear(Blue); });
    // The selection's picture is replaced so the copy carries its half-transparent pixel.
    E.Sel().SelPic = Pic;
    E.Form().Actions()["CmdCopySel"]->trigger();
    E.Key(Qt::Key_Escape);

    TModalAnswers Answers;
    // Queues an answer that checks the Paste dialog's title and question, then clicks the named
    // button.
    auto Choose = [&Answers](const char* Button) {
        Answers.Then([Button](QWidget* W) {
            EXPECT_EQ(W->windowTitle(), QStringLiteral("Paste"));
            auto* Question = W->findChild<QLabel*>(QStringLiteral("lblQuestion"));
            ASSERT_NE(Question, nullptr);
            EXPECT_EQ(Question->text(), QString::fromLatin1(TMainForm::PasteQuestion));
            EXPECT_TRUE(Question->isVisible());
            W->findChild<QPushButton*>(QString::fromLatin1(Button))->click();
        });
    };
    Choose("btnOnImage");
    E.Form().Actions()["CmdPaste"]->trigger();
    EXPECT_EQ(E.Form().Img().Count, 1);
    EXPECT_TRUE(E.Sel().IsSelected);
    EXPECT_EQ(E.Sel().SelPic.Pixel(1, 1), 0x80FF0000u);
    // Pasted on the image at (0, 0), where the opaque red corner lies.
    EXPECT_EQ(E.Frame().Pixel(0, 0), Red);

    Choose("btnNewFrame");
    E.Form().Actions()["CmdPaste"]->trigger();
    // Pasting as a new frame adds one frame.
    EXPECT_EQ(E.Form().Img().Count, 2);

    auto* Bad = new QMimeData;
    Bad->setImageData(TBitmap32(3, 2, Red).ToQImage());
    // The count says 6 but only one alpha byte follows.
    Bad->setData(QString::fromLatin1(AlphaBlockMime), QByteArray("\x06\0\0\0\1", 5));
    QApplication::clipboard()->setMimeData(Bad);
    E.Form().SelectFrame(0, true);
    Choose("btnOnImage");
    E.Form().Actions()["CmdPaste"]->trigger();
    EXPECT_TRUE(Answers.AllUsed());
    // The bad block pastes nothing: no picture floats.
    EXPECT_TRUE(E.Sel().SelPic.Empty());
}

}  // namespace
}  // namespace loomstep

#include "temp_dir.h"

namespace loomstep {
namespace {

TEST(InsertPicture, APictureFloatsAtTheCornerAndAnUnreadableFileChangesNothing)
{
    test::TTempDir Dir("loomstep-insert");
    const QString Png = QString::fromStdString((Dir.Path() / "p.png").string());
    QImage Image(3, 2, QImage::Format_ARGB32);
    // Red at alpha 128.
    Image.fill(QColor(255, 0, 0, 128));
    ASSERT_TRUE(Image.save(Png));
    const QString Bad = QString::fromStdString((Dir.Path() / "bad.png").string());
    {
        QFile F(Bad);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("not a picture");
    }

    TSelecting E(TBitmap32(20, 10, Blue));
    // A brush tool, to show that inserting switches to Select.
    E.Form().Tools().SelectTool(TEditTool::etBrush);
    TModalAnswers Answers;
    Answers.Press(QMessageBox::Ok);
    // An unreadable file brings one error box, which Ok closes.
    EXPECT_FALSE(E.Form().InsertPictureFile(Bad));
    ASSERT_EQ(Answers.Texts.size(), 1u);
    EXPECT_EQ(Answers.Texts[0], "The file " + QDir::toNativeSeparators(Bad).toStdString() + " is not a valid image.");
    EXPECT_EQ(E.Frame(), TBitmap32(20, 10, Blue));
    // The failed insert changed nothing and left no undo step.
    EXPECT_FALSE(E.Form().Undo().CanUndo());

    ASSERT_TRUE(E.Form().InsertPictureFile(Png));
    EXPECT_EQ(E.Tool(), TEditTool::etSelect);
    // An inserted picture floats over a background of its own.
    EXPECT_TRUE(E.Sel().IsSelected && E.Sel().HasBG);
    EXPECT_EQ(E.Sel().SelRect, (TRect{0, 0, 3, 2}));
    EXPECT_EQ(AlphaComponent(E.Sel().SelPic.Pixel(0, 0)), 128);
    EXPECT_EQ(AlphaComponent(E.Frame().Pixel(0, 0)), 255);  // blended over the opaque frame
    EXPECT_EQ(E.Frame().Pixel(5, 5), Blue);
    // One undo removes the insert.
    E.Undo();
    EXPECT_EQ(E.Frame(), TBitmap32(20, 10, Blue));
}

}  // namespace
}  // namespace loomstep

namespace loomstep {
namespace {

// A picture that becomes a new frame, from Insert Frame or a drop, floats where it was placed in
// that frame; a multi-frame GIF added whole or a picture of the frame's size floats nothing.
TEST(InsertPicture, NewFramesFromFilesAndDropsFloatWhereThePictureWent)
{
    test::TTempDir Dir("loomstep-placed");
    // Writes an opaque red PNG of W x H and returns its path.
    const auto Save = [&](const char* Name, int W, int H) {
        const QString Path = QString::fromStdString((Dir.Path() / Name).string());
        QImage Image(W, H, QImage::Format_ARGB32);
        Image.fill(QColor(255, 0, 0));
        EXPECT_TRUE(Image.save(Path));
        return Path;
    };
    // A 10 x 5 picture narrower than the frame, and one of the frame's 20 x 20 size.
    const QString Wide = Save("wide.png", 10, 5), Whole = Save("whole.png", 20, 20);
    test::WriteGif(Dir.Path() / "three.gif", 3);
    const QString Gif = QString::fromStdString((Dir.Path() / "three.gif").string());

    struct TCase {
        const char* Name;
        QString File;
        bool Drop;
        int Frames;  // afterwards
        bool Floats;
    };
    for (const TCase& C : {TCase{"inserted", Wide, false, 2, true}, TCase{"dropped", Wide, true, 2, true},
                           TCase{"the frame's size", Whole, false, 2, false},
                           TCase{"all frames of a GIF", Gif, false, 4, false}}) {
        SCOPED_TRACE(C.Name);
        TSelecting E(TBitmap32(20, 20, Blue));
        // Selecting the whole frame puts down what floated.
        E.Form().CmdSelectWhole();  // whatever floated before is put down
        // Another tool, to show that placing the picture selects the Select tool.
        E.Form().Tools().SelectTool(TEditTool::etArrow);
        TModalAnswers Answers;
        // A GIF asks which frames to add; choosing all adds its three to the one frame: four.
        if (C.File == Gif)
            Answers.Then([](QWidget* Dialog) {
                auto* Form = static_cast<TNewFrameForm*>(Dialog);
                Form->rbAll->setChecked(true);
                Form->accept();
            });
        if (C.Drop) E.Form().DropFiles({C.File});
        else E.Form().InsertFiles({C.File}, false);
        ASSERT_EQ(E.Form().Img().Count, C.Frames);
        // The last frame added becomes current.
        EXPECT_EQ(E.Form().Img().FrameIndex, C.Frames - 1);
        EXPECT_EQ(E.Sel().IsSelected, C.Floats);
        if (C.Floats) {
            // 10 x 5 stretched to width 20 keeps 2 : 1, giving height 10.
            EXPECT_EQ(E.Sel().SelRect, (TRect{0, 0, 20, 10}));  // stretched to the frame's width
            EXPECT_FALSE(E.Sel().HasBG);                       // cut from the frame itself
            EXPECT_EQ(E.Sel().SelPic.Pixel(19, 9), Red);
            EXPECT_EQ(E.Tool(), TEditTool::etSelect);
            // Moving it leaves the frame's own transparent background, not the picture.
            E.Drag(E.At(5, 5), E.At(5, 15));
            // The old place shows the frame's own transparent background.
            EXPECT_EQ(E.Frame(1).Pixel(5, 5), 0u);
            EXPECT_EQ(E.Frame(1).Pixel(5, 15), Red);
        }
    }
}

}  // namespace
}  // namespace loomstep

#include <QDialogButtonBox>
#include <QListWidget>

#include "icon_picker.h"

namespace loomstep {
namespace {

// Every way a file comes in lets the user choose the image of an icon file; Cancel adds nothing.
TEST(InsertPicture, IconsGoThroughThePickerOnEveryWayIn)
{
    // An icon file holding four images; the picker lists them in order.
    const QString Icon = QStringLiteral(LOOMSTEP_TEST_DATA_DIR "/four-sizes.ico");
    enum TWay { wPicture, wFrame, wDrop };
    struct TCase {
        const char* Name;
        TWay Way;
        bool Accept;
    };
    for (const TCase& C : {TCase{"Insert Picture", wPicture, true}, TCase{"Insert Frame", wFrame, true},
                           TCase{"drop", wDrop, true}, TCase{"Insert Picture, Cancel", wPicture, false},
                           TCase{"Insert Frame, Cancel", wFrame, false}}) {
        SCOPED_TRACE(C.Name);
        TSelecting E(TBitmap32(64, 40, Blue));
        bool Shown = false;
        TModalAnswers Answers;
        Answers.Then([&](QWidget* Dialog) {
            auto* Picker = dynamic_cast<TfmIconPicker*>(Dialog);
            ASSERT_NE(Picker, nullptr);
            Shown = true;
            EXPECT_EQ(Picker->DrawGridSelRow(), 0);  // 16 x 16 preselected
            Picker->DrawGrid->setCurrentRow(1);     // 32 x 32
            if (C.Accept) Picker->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            else Picker->reject();
        });
        switch (C.Way) {
        case wPicture: EXPECT_EQ(E.Form().InsertPictureFile(Icon), C.Accept); break;
        case wFrame: E.Form().InsertFiles({Icon}, false); break;
        case wDrop: E.Form().DropFiles({Icon}); break;
        }
        EXPECT_TRUE(Shown);
        EXPECT_TRUE(Answers.Texts.empty());  // no error box
        // Insert Picture floats in the current frame; Insert Frame and drop add one frame; Cancel
        // adds none.
        const int Frames = C.Way != wPicture && C.Accept ? 2 : 1;
        ASSERT_EQ(E.Form().Img().Count, Frames);
        if (!C.Accept) {
            EXPECT_FALSE(E.Sel().IsSelected);
            EXPECT_EQ(E.Frame(), TBitmap32(64, 40, Blue));
            continue;
        }
        ASSERT_TRUE(E.Sel().IsSelected);
        if (C.Way == wPicture) {
            // Inserted at its own 32 x 32, which fits the 64 x 40 frame.
            EXPECT_EQ(E.Sel().SelRect, (TRect{0, 0, 32, 32}));
            EXPECT_EQ(E.Sel().SelPic.Width(), 32);
        } else {
            EXPECT_EQ(E.Sel().SelRect, (TRect{0, 0, 40, 40}));  // stretched to the frame's height
        }
        // 3/4 of 255 is 191.25; one step either way is allowed for rounding.
        EXPECT_NEAR(AlphaComponent(E.Sel().SelPic.Pixel(5, 5)), 191, 1);  // the 32 x 32 image: yellow at 3/4
        EXPECT_EQ(E.Sel().SelPic.Pixel(5, 5) & 0xFFFFFF, 0xFFFF00u);
    }
}

TEST(InsertPicture, ABitmapWithAlphaInsertsOpaque)
{
    TSelecting E(TBitmap32(20, 10, Blue));
    // A bitmap whose pixels carry alpha values.
    ASSERT_TRUE(E.Form().InsertPictureFile(QStringLiteral(LOOMSTEP_TEST_DATA_DIR "/half-alpha.bmp")));
    // Placed at the corner at its own 4 x 3 size.
    EXPECT_EQ(E.Sel().SelRect, (TRect{0, 0, 4, 3}));
    EXPECT_EQ(E.Sel().SelPic.Pixel(3, 2), Red);
    EXPECT_EQ(E.Frame().Pixel(3, 2), Red);  // not blended with the blue below
}

}  // namespace
}  // namespace loomstep

namespace loomstep {
namespace {

// Going to another frame puts the selection down inside the last action, so undoing that action
// on the selection's frame lifts the selection again; with no action there is nothing to undo.
TEST(SelectionInWindow, LeavingTheFrameRecordsTheSelectionInTheActionUnderWay)
{
    TSelecting E(Pattern(30, 20), 2);
    E.Select(2, 2, 5, 5);
    // No action was under way, so leaving the frame records nothing.
    E.Form().SelectFrame(1, true);
    EXPECT_FALSE(E.Sel().IsSelected);
    EXPECT_FALSE(E.Form().Undo().CanUndo());

    // Frame 1 cleared to blue directly, which makes no undo step.
    E.Form().Img().Frames[1].B.Modify([&](TBitmap32& P) { P.Clear(Blue); });
    E.Form().SelectFrame(0, true);
    E.Select(2, 2, 5, 5);
    E.Form().CmdCopyToAll();  // an action with no selection step of its own
    E.Form().SelectFrame(1, true);
    EXPECT_FALSE(E.Sel().IsSelected);
    // Copy to All put the selection's pixels at the same place in frame 1.
    EXPECT_EQ(E.Frame(1).Pixel(3, 3), Pattern(30, 20).Pixel(3, 3));
    E.Form().SelectFrame(0, true);
    EXPECT_FALSE(E.Sel().IsSelected);
    // The undo takes back the copy and lifts the selection again on frame 0.
    E.Undo();
    EXPECT_TRUE(E.Sel().IsSelected);
    EXPECT_EQ(E.Sel().SelRect, (TRect{2, 2, 6, 6}));
    // Frame 1 is plain blue again.
    EXPECT_EQ(E.Frame(1), TBitmap32(30, 20, Blue));
}

}  // namespace
}  // namespace loomstep

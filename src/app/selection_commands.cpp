// The floating selection in the window: the Select tool's mouse and keys, the selection commands,
// the view's context menu and the clipboard transfer of pictures with their alpha.

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QTabWidget>

#include "editor_tools.h"
#include "editor_view.h"
#include "floating_selection.h"
#include "frame_clipboard.h"
#include "frame_list.h"
#include "main_form.h"
#include "rotate_form.h"

namespace loomstep {

namespace {

// Cursor for a resize handle: handles 1 and 5 share one diagonal, 3 and 7 the other, 2 and 6 are
// vertical, and every other number is horizontal.
Qt::CursorShape HandleCursor(int Handle)
{
    switch (Handle) {
    case 1:
    case 5: return Qt::SizeFDiagCursor;
    case 2:
    case 6: return Qt::SizeVerCursor;
    case 3:
    case 7: return Qt::SizeBDiagCursor;
    default: return Qt::SizeHorCursor;
    }
}

}  // namespace

// Asks where a clipboard picture goes and returns true only for Paste on Current Image. Paste as
// New Frame is the default button, and closing the dialog gives result 0, which counts the same as
// a new frame.
bool TMainForm::AskPasteOnImage()
{
    QDialog Box(this);
    Box.setObjectName(QStringLiteral("fmPaste"));
    Box.setWindowTitle(QStringLiteral("Paste"));
    auto* NewFrame = new QPushButton(QStringLiteral("Paste as New Frame"), &Box);
    NewFrame->setObjectName(QStringLiteral("btnNewFrame"));
    auto* OnImage = new QPushButton(QStringLiteral("Paste on Current Image"), &Box);
    OnImage->setObjectName(QStringLiteral("btnOnImage"));
    NewFrame->setDefault(true);
    NewFrame->setFocus();
    connect(NewFrame, &QPushButton::clicked, &Box, [&Box] { Box.done(1); });
    connect(OnImage, &QPushButton::clicked, &Box, [&Box] { Box.done(2); });
    auto* Question = new QLabel(QString::fromLatin1(PasteQuestion), &Box);
    Question->setObjectName(QStringLiteral("lblQuestion"));
    Question->setWordWrap(true);
    auto* Column = new QVBoxLayout(&Box);
    Column->addWidget(Question);
    auto* Row = new QHBoxLayout;
    Row->addStretch(1);
    Row->addWidget(NewFrame);
    Row->addWidget(OnImage);
    Column->addLayout(Row);
    return Box.exec() == 2;
}

// Handles are hit-tested in view pixels, so the selection's picture corners are mapped to the view
// first. With no floating selection the result is 0, which callers read as no handle.
int TMainForm::SelectionHandleAt(QPoint ViewPos) const
{
    const TEditorSelectionRecord& S = FImg.FEditor.Selection;
    if (!S.IsSelected) return 0;
    const QPoint A = FEditView->PictureToView(S.SelRect.Left, S.SelRect.Top);
    const QPoint B = FEditView->PictureToView(S.SelRect.Right, S.SelRect.Bottom);
    return HandleAt(HandlePositions(A.x(), A.y(), B.x(), B.y()), ViewPos.x(), ViewPos.y());
}

// P is in picture pixels. The rectangle is half-open, so a 10×10 selection at 0,0 contains 9,9 but
// not 10,10, and the point must also lie on the picture.
bool TMainForm::InsideSelection(QPoint P) const
{
    const TEditorSelectionRecord& S = FImg.FEditor.Selection;
    const TRect& R = S.SelRect;
    return S.IsSelected && P.x() >= R.Left && P.x() < R.Right && P.y() >= R.Top && P.y() < R.Bottom &&
           FEditView->Picture().Contains(P.x(), P.y());
}

// Wires up the Select tool's hooks, the selection commands and the view's context menu. It relies
// on the edit view, tools, action set and frame list already existing.
void TMainForm::InitSelection()
{
    TActionSet& A = *FActions;
    FEditView->SetSelection(&FImg.FEditor.Selection);
    FRotateForm = new TfmRotate(this);
    TSelectionHooks& H = FTools->Selection;

    H.Press = [this](QPoint P, Qt::KeyboardModifiers Modifiers) {
        TEditorRecord& E = FImg.FEditor;
        TEditorSelectionRecord& S = E.Selection;
        // Handles are tested before the inside test, so a press on a handle resizes the selection
        // rather than moving it.
        if (const int Handle = SelectionHandleAt(QPoint(E.StartX, E.StartY))) {
            E.CurrentTool = TEditTool::etResizeSelection;
            E.ResizePointNumber = Handle;
            const int W = S.SelRect.Width(), Ht = S.SelRect.Height();
            // The width-to-height ratio at the press: 40×20 gives 2, and a zero height gives 0.
            S.SelAspect = Ht == 0 ? 0 : std::abs((long double)W / Ht);
            return true;
        }
        // Returns false when the press hits neither a handle nor the selection.
        if (!InsideSelection(P)) return false;
        E.CurrentTool = TEditTool::etMoveSelection;
        if (Modifiers & Qt::ControlModifier) {
            // A copy stays behind: what the picture shows there now becomes the background.
            const TBitmap32& W = FEditView->Picture();
            // The background takes the floating picture's size and is filled from the picture
            // under SelRect.
            S.SelBg.SetSize(S.SelPic.Width(), S.SelPic.Height(), 0);
            W.DrawTo(S.SelBg, S.SelBg.BoundsRect(), S.SelRect, TDrawOptions::Opaque());
            S.HasBG = true;
        }
        return true;
    };
    H.Drag = [this](QPoint P, Qt::KeyboardModifiers Modifiers) {
        TEditorRecord& E = FImg.FEditor;
        TEditorSelectionRecord& S = E.Selection;
        TBitmap32& W = FEditView->WorkPicture();
        const QPoint Start(E.ToolStartX, E.ToolStartY);
        switch (E.CurrentTool) {
        // The rectangle always runs from the press point to P, clipped to the picture, and is
        // floated afresh from StartPic at each step.
        case TEditTool::etSelect: {
            const TRect R = DragRect(Start.x(), Start.y(), P.x(), P.y(), W.Width(), W.Height());
            // Back at the pressed pixel, or a rectangle wholly outside the picture: nothing.
            if (P == Start || R.IsEmpty()) {
                if (S.IsSelected) SetSelected(false);
                return;
            }
            const bool Was = S.IsSelected;
            FloatRect(S, R, E.StartPic);
            S.IsSelected = Was;  // SetSelected runs the enable rules when the flag changes
            SetSelected(true);
            break;
        }
        case TEditTool::etMoveSelection:
            if (P == Start) return;
            // Moves by the offset since the last step, taken from StartPic into the work picture.
            MoveSelection(S, P.x() - Start.x(), P.y() - Start.y(), E.StartPic, W);
            break;
        case TEditTool::etResizeSelection:
            if (P == Start) return;
            // A refused resize leaves the view and the tool start unchanged.
            if (!ResizeSelection(S, E.ResizePointNumber, P.x(), P.y(), Modifiers & Qt::ShiftModifier, E.StartPic, W))
                return;
            break;
        default: return;
        }
        // Move and resize measure from the last position: starting at 10,10 and dragging to 13,12
        // moves by 3,2 and makes 13,12 the new start. Select keeps the press point.
        if (E.CurrentTool != TEditTool::etSelect) {
            E.ToolStartX = P.x();
            E.ToolStartY = P.y();
            E.Modified = true;
        }
        FEditView->PictureChanged();
    };
    H.Hover = [this](QPoint P) {
        Qt::CursorShape Shape = Qt::ArrowCursor;
        // The handle test takes the view position and the inside test takes the picture point P. A
        // handle wins over the move cursor.
        if (const int Handle = SelectionHandleAt(FTools->LastViewPos())) Shape = HandleCursor(Handle);
        else if (InsideSelection(P)) Shape = Qt::SizeAllCursor;
        FEditView->viewport()->setCursor(Shape);
    };
    // Dropping and cancelling both just end the floating state.
    H.Drop = [this] { SetSelected(false); };
    H.Cancel = [this] { SetSelected(false); };
    H.Delete = [this] {
        // Runs only while the editor page is showing. The change sits between Remember and Commit,
        // like the other edits here.
        if (pcEditor->currentWidget() != FEditPage) return;
        TEditorRecord& E = FImg.FEditor;
        FTools->Remember();
        DeleteSelection(E.Selection, FEditView->WorkPicture(), E.BgCol);
        FEditView->PictureChanged();
        FTools->Commit();
        // Passes the flag as DeleteSelection left it, so the view is told of the selection's
        // state.
        SetSelected(E.Selection.IsSelected);
    };
    H.Nudge = [this](int Dx, int Dy) {
        FTools->Remember();
        TBitmap32& W = FEditView->WorkPicture();
        // Unlike a drag, the work picture is both source and target here, so each nudge builds on
        // the last one.
        MoveSelection(FImg.FEditor.Selection, Dx, Dy, W, W);
        FEditView->PictureChanged();
        FTools->Commit();
        FEditView->SelectionChanged();
    };
    // In the frame list Del takes the floating selection away while the editor shows; the key's
    // release reaches the editor's keys, so the press must not delete frames as well.
    lstFrames->OnDeleteKey = [this, Frames = lstFrames->OnDeleteKey] {
        // The frame list's earlier Del handler, captured by value, runs only when no selection
        // floats or another page is showing.
        if (FImg.FEditor.Selection.IsSelected && pcEditor->currentWidget() == FEditPage) return;
        if (Frames) Frames();
    };

    // These commands are reached by name through the action set.
    A.Bind("CmdSelectWhole", [this] { CmdSelectWhole(); });
    A.Bind("CmdCenterInFrame", [this] { CmdCenterInFrame(); });
    A.Bind("CmdCopyToAll", [this] { CmdCopyToAll(); });
    A.Bind("CmdRotateSelection", [this] { CmdRotateSelection(); });
    A.Bind("CmdInsertPicture", [this] { CmdInsertPicture(); });
    A.Bind("CmdInsertClipart", [this] { CmdInsertClipart(); });

    // The paste entry and the first separator are kept so that PrepareImageMenu can enable or hide
    // them each time.
    FImageMenu = new QMenu(this);
    FImageMenu->setObjectName(QStringLiteral("ImageMenu"));
    FImageMenu->addAction(A["CmdCopySel"]);
    FImagePaste = FImageMenu->addAction(QStringLiteral("&Paste"), this, [this] { PasteOnImage(true); });
    FImageMenuSeparator = FImageMenu->addSeparator();
    FImageMenu->addAction(A["CmdCenterInFrame"]);
    FImageMenu->addAction(A["CmdCopyToAll"]);
    FImageMenu->addSeparator();
    FImageMenu->addAction(A["CmdSelectWhole"]);
    // A scroll area takes its viewport's context menu events with its own policy, so the
    // request is the view's; the position is the viewport's.
    FEditView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FEditView, &QWidget::customContextMenuRequested, this, [this](QPoint Pos) {
        // The menu appears only with the Select tool.
        if (FTools->Tool() != TEditTool::etSelect) return;
        PrepareImageMenu();
        FImageMenu->popup(FEditView->viewport()->mapToGlobal(Pos));
    });
}

// Sets up the context menu just before it shows. The separator appears only with a floating
// selection, the commands' enabled state is refreshed, and paste is enabled only with a picture
// and something pasteable on the clipboard.
void TMainForm::PrepareImageMenu()
{
    const bool Floating = FImg.FEditor.Selection.IsSelected;
    FImageMenuSeparator->setVisible(Floating);
    UpdateActions();
    const QMimeData* Data = QApplication::clipboard()->mimeData();
    FImagePaste->setEnabled(!FEditView->Picture().Empty() && CanPasteFrames(Data));
}

// The view hears of every call, but UpdateActions runs only when the flag flips. Callers that set
// IsSelected by hand reset it first so that the change is seen.
void TMainForm::SetSelected(bool Value)
{
    TEditorSelectionRecord& S = FImg.FEditor.Selection;
    const bool Changed = S.IsSelected != Value;
    S.IsSelected = Value;
    FEditView->SelectionChanged();
    if (Changed) UpdateActions();
}

// Does nothing without a floating selection. Afterwards the current picture becomes StartPic, so
// the next drag starts from it.
void TMainForm::DropSelectionForNewPicture()
{
    TEditorSelectionRecord& S = FImg.FEditor.Selection;
    if (!S.IsSelected) return;
    // The step joins the action under way (with none, there is nothing for it to belong to) and
    // names the frame the selection lay on, wherever that frame is now; a frame that is gone takes
    // its selection with it.
    for (int I = 0; FUndo.ActionUnderWay() && I < FImg.Count; ++I)
        if (FImg.Frames[std::size_t(I)].Key == FEditorFrame) {
            FUndo.AddStepChangeSelection(S, I);
            break;
        }
    SetSelected(false);
    FImg.FEditor.StartPic = FEditView->Picture();
    FTools->UpdateCursor();
}

// Placed is clipped to the picture: -10,-10 to 30,30 on a 20×20 picture floats 0,0 to 20,20.
// Nothing floats for an empty picture, an empty clip or a failed FloatRect. The Arrow tool
// switches to Select only when something floats.
void TMainForm::FloatPlacedRect(const TRect& Placed)
{
    TEditorSelectionRecord& S = FImg.FEditor.Selection;
    const TBitmap32& W = FEditView->Picture();
    const TRect R = IntersectRect(Placed, W.BoundsRect());
    const bool Was = S.IsSelected;
    const bool Floats = !W.Empty() && !R.IsEmpty() && FloatRect(S, R, W);
    S.IsSelected = Was;  // SetSelected runs the enable rules when the flag changes
    if (Floats && FTools->Tool() == TEditTool::etArrow) FTools->SelectTool(TEditTool::etSelect, true);
    SetSelected(Floats);
}

void TMainForm::CmdSelectWhole()
{
    TBitmap32& W = FEditView->WorkPicture();
    if (W.Empty()) return;
    FloatRect(FImg.FEditor.Selection, W.BoundsRect(), W);
    if (FTools->Tool() == TEditTool::etArrow) FTools->SelectTool(TEditTool::etSelect, true);
    // Clearing the flag makes SetSelected see a change, so the actions update even when a
    // selection was already floating.
    FImg.FEditor.Selection.IsSelected = false;
    SetSelected(true);
    FocusKeyReceiver();
}

void TMainForm::CmdCenterInFrame()
{
    TEditorSelectionRecord& S = FImg.FEditor.Selection;
    if (!S.IsSelected) return;
    FTools->Remember();
    TBitmap32& W = FEditView->WorkPicture();
    const auto [Dx, Dy] = CenterOffset(S, W.Width(), W.Height());
    MoveSelection(S, Dx, Dy, W, W);
    FEditView->PictureChanged();
    FTools->Commit();
    FEditView->SelectionChanged();
    // Where the selection now lies, as moving it shows; not the read-out of the last drag.
    SetStatusMessage(QStringLiteral("%1,  %2").arg(S.SelRect.Left).arg(S.SelRect.Top));
    FocusKeyReceiver();
}

// Stamps the floating picture at its top-left corner into every frame except the current one,
// after recording the whole image with the undo. This needs a floating selection and a current
// frame.
void TMainForm::CmdCopyToAll()
{
    const TEditorSelectionRecord& S = FImg.FEditor.Selection;
    if (!S.IsSelected || FImg.FrameIndex < 0) return;
    FUndo.StartUndoAction();
    FUndo.AddStepChangeImage(FImg);
    for (int I = 0; I < FImg.Count; ++I)
        if (I != FImg.FrameIndex)
            FImg.Frames[std::size_t(I)].B.Modify(
                [&](TBitmap32& B) { S.SelPic.DrawTo(B, S.SelRect.Left, S.SelRect.Top, SelectionDrawOptions()); });
    FImg.Changed();
    FModified = true;
    RefreshAll(true);
    FocusKeyReceiver();
}

void TMainForm::CmdRotateSelection()
{
    TEditorRecord& E = FImg.FEditor;
    TBitmap32& W = FEditView->WorkPicture();
    if (W.Empty() || FImg.FrameIndex < 0) return;
    // These are the dialog's starting values; cancelling the dialog changes nothing.
    int Angle = 90;
    bool Smooth = false;
    if (!FRotateForm->Execute(Angle, Smooth)) return;
    FTools->Remember();
    // With no floating selection, the whole picture is floated and rotated.
    if (!E.Selection.IsSelected) FloatRect(E.Selection, W.BoundsRect(), W);
    RotateSelection(E.Selection, Angle, Smooth, W, E.BgCol);
    if (FTools->Tool() != TEditTool::etSelect) FTools->SelectTool(TEditTool::etSelect, true);
    FEditView->PictureChanged();
    FTools->Commit();
    E.Selection.IsSelected = false;
    SetSelected(true);
}

// Without a floating selection this copies as CmdCopy does. Otherwise the clipboard gets the
// picture as an image plus an alpha block under its own MIME type, so a paste here can restore the
// picture's transparency. The clipboard takes ownership of the QMimeData.
void TMainForm::CmdCopySelection()
{
    const TEditorSelectionRecord& S = FImg.FEditor.Selection;
    if (!S.IsSelected) {
        CmdCopy();
        return;
    }
    auto* Data = new QMimeData;
    Data->setImageData(S.SelPic.ToQImage());
    const std::vector<std::uint8_t> Block = EncodeAlphaBlock(S.SelPic);
    Data->setData(QString::fromLatin1(AlphaBlockMime),
                  QByteArray(reinterpret_cast<const char*>(Block.data()), qsizetype(Block.size())));
    QApplication::clipboard()->setMimeData(Data);
    UpdateActions();
}

// With StopOnError, an empty clipboard picture or a bad alpha block returns false, and the block's
// error is shown. Without it, a bad block empties the picture and the paste goes on. The picture
// floats at 0,0, and true means it was pasted.
bool TMainForm::PasteOnImage(bool StopOnError)
{
    TEditorRecord& E = FImg.FEditor;
    TBitmap32& W = FEditView->WorkPicture();
    if (W.Empty() || FImg.FrameIndex < 0) return false;
    const QMimeData* Data = QApplication::clipboard()->mimeData();
    if (!CanPasteFrames(Data)) return false;
    TBitmap32 Picture = PictureFromMimeData(Data);
    if (StopOnError && Picture.Empty()) return false;
    const QString Alpha = QString::fromLatin1(AlphaBlockMime);
    // The alpha block is applied only over a picture that decoded.
    if (!Picture.Empty() && Data->hasFormat(Alpha)) {
        const QByteArray Bytes = Data->data(Alpha);
        try {
            ApplyAlphaBlock(Picture, std::span(reinterpret_cast<const std::uint8_t*>(Bytes.constData()),
                                               std::size_t(Bytes.size())));
        } catch (const EAlphaBlock& Error) {
            if (StopOnError) {
                ShowError(QString::fromLatin1(Error.what()));
                return false;
            }
            Picture = TBitmap32();
        }
    }
    FTools->Remember();
    E.Selection.SelPic = std::move(Picture);
    E.Selection.SelRect = {0, 0, E.Selection.SelPic.Width(), E.Selection.SelPic.Height()};
    if (FTools->Tool() != TEditTool::etSelect) FTools->SelectTool(TEditTool::etSelect, true);
    LiftAtOrigin(E.Selection, W);
    FEditView->PictureChanged();
    FTools->Commit();
    E.Selection.IsSelected = false;
    SetSelected(true);
    return true;
}

}  // namespace loomstep

// The whole-animation transformations (Resize Animation, Canvas Size, Crop Edges, Convert To
// Grayscale) and the adjustments of the selection and the selected frames.

#include <QToolButton>

#include <new>

#include "animation_transform.h"
#include "crop_form.h"
#include "editor_tools.h"
#include "editor_view.h"
#include "floating_selection.h"
#include "hsl_form.h"
#include "main_form.h"
#include "progress_form.h"
#include "size_forms.h"

namespace loomstep {

void TMainForm::InitTransformCommands()
{
    TActionSet& A = *FActions;
    A.Bind("CmdResizeAnimation", [this] { CmdResizeAnimation(); });
    A.Bind("CmdCanvasSize", [this] { CmdCanvasSize(); });
    A.Bind("CmdCropEdges", [this] { CmdCropEdges(); });
    A.Bind("CmdGray", [this] { CmdGray(); });
    // Each adjustment command passes only its kind; for akHSL the dialog later replaces the whole
    // adjustment with the chosen values.
    A.Bind("CmdGrayscale", [this] { AdjustSelection({TAdjustKind::akGrayscale}); });
    A.Bind("CmdInvert", [this] { AdjustSelection({TAdjustKind::akInvert}); });
    A.Bind("CmdHorizFlip", [this] { AdjustSelection({TAdjustKind::akHorizFlip}); });
    A.Bind("CmdVertFlip", [this] { AdjustSelection({TAdjustKind::akVertFlip}); });
    A.Bind("CmdHSL", [this] { AdjustSelection({TAdjustKind::akHSL}); });
    // The button beside the animation's properties is the window's own resize button.
    for (QToolButton* B : pcProperties->findChildren<QToolButton*>())
        if (B->property("action").value<QObject*>() == A["CmdResizeAnimation"]) {
            // Only the first matching tool button is named.
            B->setObjectName(QStringLiteral("btnResizeAnimation"));
            break;
        }
    UpdateActions();
}

bool TMainForm::CheckTransformMemory(int W, int H)
{
    // Non-positive sizes are not checked and return true; otherwise ResizeFitsMemory decides, and
    // a false result shows the too-large message with its CRLF line breaks turned into LF.
    if (W <= 0 || H <= 0 || ResizeFitsMemory(FImg, W, H)) return true;
    ShowError(QString::fromLatin1(transform_msg::ResizeTooLarge).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    return false;
}

void TMainForm::RebuildAnimation(const std::function<void()>& Change)
{
    // Drops the floating selection first, then records the whole image in a new undo action before
    // Change runs, so the step holds the animation as it was.
    DropSelectionForNewPicture();
    TBusyCursor Busy;
    TProgressScope Progress(FProgress, this);
    try {
        FUndo.StartUndoAction();
        FUndo.AddStepChangeImage(FImg);
        Change();
    } catch (const std::bad_alloc&) {
        // Frames were released on the way: the recorded step brings the animation back.
        FImg.Clear();
        FUndo.Undo(FImg);
        FModified = true;
        RefreshAll();
        ShowError(QString::fromLatin1(transform_msg::ResizeTooLarge).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        return;
    }
    FModified = true;
    RefreshAll();
}

void TMainForm::ResizeFImg(int W, int H, bool Smooth)
{
    if (FImg.Empty || FImg.ScreenWidth == 0 || FImg.ScreenHeight == 0) return;
    // The memory check runs before anything is dropped or recorded, so a refused size leaves the
    // selection and undo history untouched.
    if (!CheckTransformMemory(W, H)) return;
    RebuildAnimation([&] { ResizeAnimation(FImg, W, H, Smooth); });
}

void TMainForm::CmdResizeAnimation()
{
    if (FImg.Empty || FImg.ScreenWidth == 0 || FImg.ScreenHeight == 0) return;
    TfmResize Form(FImg.ScreenWidth, FImg.ScreenHeight, this);
    if (!Form.Execute()) return;
    ResizeFImg(Form.NewWidth(), Form.NewHeight(), Form.Smooth());
}

void TMainForm::CmdCanvasSize()
{
    if (FImg.Empty) return;
    TfmResizeCanvas Form(FImg.ScreenWidth, FImg.ScreenHeight, this);
    if (!Form.Execute()) return;
    // Anchor is a position code from the dialog, passed through unchanged to CanvasSizeAnimation.
    const int W = Form.NewWidth(), H = Form.NewHeight(), Anchor = Form.AnchorPosition();
    if (!CheckTransformMemory(W, H)) return;
    RebuildAnimation([&] { CanvasSizeAnimation(FImg, W, H, Anchor); });
}

void TMainForm::CmdCropEdges()
{
    if (FImg.Empty || FImg.ScreenWidth == 0 || FImg.ScreenHeight == 0) return;
    TfmCrop Form(FImg, this);
    if (!Form.Execute()) return;
    const TRect R = Form.SelRect();
    {
        TBusyCursor Busy;
        TProgressScope Progress(FProgress, this);
        FUndo.StartUndoAction();
        // The selection is recorded before the image and before it is dropped, so one undo
        // restores both the uncropped frames and the floating selection.
        FUndo.AddStepChangeSelection(FImg.FEditor.Selection, FImg.FrameIndex);
        FUndo.AddStepChangeImage(FImg);
        DropSelectionForNewPicture();
        CropAnimation(FImg, R);
    }
    // The busy cursor and progress end with the block, before the refresh; the view then goes to
    // the first frame.
    FModified = true;
    RefreshAll();
    SelectFrame(0, true);
}

void TMainForm::CmdGray()
{
    if (FImg.Empty) return;
    // Converts through FImg.GrayScale with one whole-image undo step, after dropping the
    // selection.
    DropSelectionForNewPicture();
    FUndo.StartUndoAction();
    FUndo.AddStepChangeImage(FImg);
    FImg.GrayScale();
    FModified = true;
    RefreshAll();
}

void TMainForm::AdjustSelection(TAdjustment Adjust)
{
    TEditorRecord& E = FImg.FEditor;
    TEditorSelectionRecord& S = E.Selection;
    if (FImg.Empty || FImg.FrameIndex < 0) return;
    // Grayscale remembers the selection that Select All makes; the others the one before it.
    const bool RememberAfter = Adjust.Kind == TAdjustKind::akGrayscale;
    // Example: with nothing selected, Invert remembers no selection and Select All then picks the
    // whole frame; Grayscale remembers that whole-frame selection.
    if (!RememberAfter) FTools->Remember();
    if (!S.IsSelected) CmdSelectWhole();
    if (RememberAfter) FTools->Remember();
    // Select All may leave nothing selected; then the command stops, with the Remember already
    // done.
    if (!S.IsSelected) return;
    if (Adjust.Kind == TAdjustKind::akHSL) {
        TfmHSL Form(S.SelPic, FImg.BackgroundColor, this);
        // Cancelling the HSL dialog returns before any pixel changes.
        if (!Form.Execute()) return;
        Adjust = Form.Adjustment();
    }
    ApplyAdjustment(S.SelPic, S.SelPic.BoundsRect(), Adjust);
    TBitmap32& Work = FEditView->WorkPicture();
    RedrawSelection(S, Work);
    FEditView->PictureChanged();
    FTools->Commit();  // the undo action: the remembered selection and the current frame's picture
    // Each other selected frame records its picture in the undo history before the adjustment is
    // applied to its whole bounds, not to the selection's rectangle.
    for (const int I : SelectedFrames()) {
        if (I == FImg.FrameIndex) continue;
        FUndo.AddStepChangeFrameBmp(FImg, I);
        FImg.Frames[std::size_t(I)].B.Modify([&](TBitmap32& B) { ApplyAdjustment(B, B.BoundsRect(), Adjust); });
    }
    FImg.Changed();
    FModified = true;
    RefreshAll(true);
    FEditView->SelectionChanged();
}

}  // namespace loomstep

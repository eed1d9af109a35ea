// The Text tool (a text picture placed as a floating selection) and the Shadow command (a drop
// shadow under the floating selection, or the whole frame, and the other selected frames).

#include <cstdint>

#include "editor_tools.h"
#include "editor_view.h"
#include "floating_selection.h"
#include "main_form.h"
#include "shadow_form.h"
#include "text_form.h"

namespace loomstep {

namespace {

constexpr const char* ShadowTooLargeMessage = "The selection is too large for this shadow.";

}  // namespace

void TMainForm::InitTextAndShadow()
{
    TActionSet& A = *FActions;
    A.Bind("CmdToolText", [this] { CmdText(); });
    A["CmdToolText"]->setEnabled(true);
    A.Bind("CmdShadow", [this] { CmdShadow(); });
}

void TMainForm::CmdText()
{
    TEditorRecord& E = FImg.FEditor;
    TBitmap32& W = FEditView->WorkPicture();
    if (FImg.Empty || FImg.FrameIndex < 0 || W.Empty()) {
        FTools->SelectTool(TEditTool::etArrow);
        return;
    }
    bool Shadow = false;
    {
        // The dialog writes its settings when it goes, before the shadow's dialog shows.
        TfmText Form(this);
        Form.ShadowRoom = ShadowGrowth(TShadowParams::TextPreset());
        Form.SetColors(E.FgCol, E.BgCol);
        if (!Form.Execute() || Form.Bitmap.Empty()) {
            FTools->SelectTool(TEditTool::etArrow);
            return;
        }
        const TBitmap32& P = Form.Bitmap;
        // Truncating division: a picture wider than the frame starts left of it.
        const int X = Form.CenteredOnImage() ? (W.Width() - P.Width()) / 2 : 0;
        const int Y = Form.CenteredOnImage() ? (W.Height() - P.Height()) / 2 : 0;
        FTools->Remember();
        PlaceSelection(E.Selection, P, X, Y, W);
        Shadow = Form.HasShadow();
    }
    FTools->SelectTool(TEditTool::etSelect, true);
    FEditView->PictureChanged();
    FTools->Commit();
    E.Selection.IsSelected = false;
    SetSelected(true);
    if (Shadow) RunShadow(true);
    FocusKeyReceiver();
}

void TMainForm::CmdShadow()
{
    RunShadow(false);
}

void TMainForm::RunShadow(bool FromText)
{
    TEditorRecord& E = FImg.FEditor;
    TBitmap32& W = FEditView->WorkPicture();
    const int Current = FImg.FrameIndex;
    if (FImg.Empty || Current < 0 || W.Empty()) return;
    FTools->Remember();
    if (!E.Selection.IsSelected) CmdSelectWhole();
    TfmShadow Form(this);
    if (FromText) Form.SetParams(TShadowParams::TextPreset());
    if (!Form.SelectShadowParameters(E.Selection.SelPic) || !E.Selection.IsSelected) return;
    const TShadowParams P = Form.Params();
    const int G = ShadowGrowth(P);
    const TRect R = E.Selection.SelRect;
    if ((std::int64_t(R.Width()) + 2 * G) * (std::int64_t(R.Height()) + 2 * G) > MaxSelectionPixels) {
        ShowError(QString::fromLatin1(ShadowTooLargeMessage));
        return;
    }
    GrowSelection(E.Selection, G, W);
    ApplyShadow(E.Selection.SelPic, P);
    RedrawSelection(E.Selection, W);

    FUndo.StartUndoAction();
    FUndo.AddStepChangeSelection(FTools->RememberedSelection(), Current);
    FUndo.AddStepChangeFrameBmp(FImg, Current);
    FImg.Frames[std::size_t(Current)].B.Assign(W);
    // The other selected frames get the shadow on their whole picture, cut at their edges.
    for (const int I : SelectedFrames())
        if (I != Current) {
            FUndo.AddStepChangeFrameBmp(FImg, I);
            FImg.Frames[std::size_t(I)].B.Modify([&](TBitmap32& B) { ApplyShadow(B, P); });
        }
    E.Modified = false;
    FImg.Changed();
    FModified = true;
    FEditView->PictureChanged();
    RefreshAll(true);
    FEditView->SelectionChanged();
}

}  // namespace loomstep

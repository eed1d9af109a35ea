// The frame timing tools (Remove Duplicate Frames, Change Speed, Reduce Frame Rate, Ping-Pong) and
// the onion skin of the editor view.

#include <QAction>

#include "editor_view.h"
#include "frame_list.h"
#include "frame_timing.h"
#include "main_form.h"
#include "onion_skin_form.h"
#include "progress_form.h"
#include "timing_forms.h"

namespace loomstep {

void TMainForm::InitTimingCommands()
{
    TActionSet& A = *FActions;
    A.Bind("CmdRemoveDuplicates", [this] { CmdRemoveDuplicates(); });
    A.Bind("CmdChangeSpeed", [this] { CmdChangeSpeed(false); });
    A.Bind("CmdReduceFrameRate", [this] { CmdReduceFrameRate(); });
    A.Bind("CmdPingPong", [this] { CmdPingPong(); });
    A.Bind("CmdOnionSkinOptions", [this] { CmdOnionSkinOptions(); });
    // The onion skin action is checkable; its first state comes from the saved setting, and the
    // bound handler passes the new check state to ShowOnionSkin.
    QAction* Onion = A["CmdOnionSkin"];
    Onion->setCheckable(true);
    Onion->setChecked(FSettings.ShowOnionSkin);
    A.Bind("CmdOnionSkin", [this, Onion] { ShowOnionSkin(Onion->isChecked()); });
    // The view pulls its onion layer through this callback on each request: an empty layer when
    // the skin is hidden or the frame index is out of range, else a freshly composed one with the
    // OverFrame choice.
    FEditView->SetOnionSkinSource([this]() -> TEditorView::TOnionLayer {
        if (!FSettings.ShowOnionSkin || FImg.FrameIndex < 0 || FImg.FrameIndex >= FImg.Count) return {};
        return {ComposeOnionSkin(FImg, FImg.FrameIndex, FSettings.OnionSkin), FSettings.OnionSkin.OverFrame};
    });
    UpdateActions();
}

void TMainForm::ChangeFrames(const std::function<void()>& Change)
{
    TBusyCursor Busy;
    // The undo action opens and records the selection before DropSelectionForNewPicture clears it,
    // so undo brings the floating selection back; Change gets &FUndo to add its own steps after
    // these.
    FUndo.StartUndoAction();
    FUndo.AddStepChangeSelection(FImg.FEditor.Selection, FImg.FrameIndex);
    DropSelectionForNewPicture();
    Change();
    FModified = true;
    RefreshAll(true);
    SelectFrame(FImg.FrameIndex, true);
}

void TMainForm::CmdRemoveDuplicates()
{
    if (FImg.Count < 2) return;
    TfmRemoveDuplicates Form(FImg, this);
    if (!Form.Execute()) return;
    const std::vector<int> Dropped = Form.Dropped();
    // An empty drop list opens no undo action and leaves the document unmodified.
    if (Dropped.empty()) return;
    ChangeFrames([&] { FoldFrames(FImg, Dropped, Form.KeepTime(), &FUndo); });
}

void TMainForm::CmdReduceFrameRate()
{
    if (FImg.Count < 2) return;
    TfmReduceFrameRate Form(FImg, this);
    if (!Form.Execute()) return;
    const std::vector<int> Dropped = Form.Dropped();
    if (Dropped.empty()) return;
    ChangeFrames([&] { FoldFrames(FImg, Dropped, true, &FUndo); });
}

void TMainForm::CmdPingPong()
{
    // Needs at least three frames; with fewer the command does nothing.
    if (FImg.Count < 3) return;
    ChangeFrames([&] { ArrangeFrames(FImg, PingPongOrder(FImg.Count), &FUndo); });
}

void TMainForm::CmdChangeSpeed(bool FromFrameMenu)
{
    if (FImg.Empty) return;
    std::vector<int> Selected = SelectedFrames();
    // With no selected frames the current frame is the one changed; if there is none either, the
    // dialog gets an empty list.
    if (Selected.empty() && FImg.FrameIndex >= 0) Selected.push_back(FImg.FrameIndex);
    TfmChangeSpeed Form(FImg, Selected, FromFrameMenu || Selected.size() > 1, this);
    if (!Form.Execute()) return;
    // Delays only: the pictures, the editor and the list's selection stay as they are.
    FUndo.StartUndoAction();
    ChangeSpeed(FImg, Form.Frames(), Form.Percent(), Form.AllowShort(), &FUndo);
    FModified = true;
    RefreshAll(true);
}

void TMainForm::ShowOnionSkin(bool Show)
{
    // Sets the action's check state too, so a change made in the options dialog shows in the menu.
    FSettings.ShowOnionSkin = Show;
    (*FActions)["CmdOnionSkin"]->setChecked(Show);
    UpdateOnionSkin();
}

void TMainForm::UpdateOnionSkin()
{
    FEditView->OnionSkinChanged();
}

void TMainForm::CmdOnionSkinOptions()
{
    TfmOnionSkin Form(FSettings.OnionSkin, FSettings.ShowOnionSkin, this);
    if (!Form.Execute()) return;
    FSettings.OnionSkin = Form.Options();
    ShowOnionSkin(Form.Shown());
}

}  // namespace loomstep

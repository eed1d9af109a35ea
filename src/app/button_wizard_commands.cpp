#include "main_form.h"

#include "button_wizard_form.h"
#include "frame_list.h"

namespace loomstep {

TfmBtnWiz* TMainForm::ButtonWizard()
{
    // Made on first use and kept, so that its settings survive until the program ends.
    if (!FBtnWiz)
        FBtnWiz = new TfmBtnWiz(this);
    return FBtnWiz;
}

void TMainForm::ShowButtonWizard()
{
    ShowBackstage(false);
    if (!AskSaveChanges()) return;
    NewDocumentReset();
    TfmBtnWiz* Wizard = ButtonWizard();
    if (!Wizard->Execute()) return;
    const TEditableImage& Made = Wizard->Image();
    // An empty preview leaves the new empty animation.
    if (Made.Count == 0 || Made.ScreenWidth < 1 || Made.ScreenHeight < 1) return;
    DropSelectionForNewPicture();
    FImg.Assign(&Made, true);
    FImg.FEditor.Selection = {};
    FImg.FrameIndex = 0;
    FModified = true;
    RefreshAll();
    SelectFrame(0, true);
    lstFrames->UpdateItemGeometry(true);
}

}  // namespace loomstep

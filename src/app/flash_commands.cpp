/*
 * Runs the flash export wizard on a non-empty image after stopping the preview.
 */
#include "main_form.h"

#include "flash_wizard.h"

namespace loomstep {

void TMainForm::CmdExportToFlash()
{
    if (FImg.Empty) return;
    StopPreview();
    TfmFlashWiz Wizard(FImg, this);
    Wizard.Execute();
}

}  // namespace loomstep

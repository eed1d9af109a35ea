#include "main_form.h"
#include "settings.h"
#include "text_effect_form.h"

namespace loomstep {

void TMainForm::CreateTextEffectForm()
{
    FTextEffectForm = new TfmTextEffect(this);  // owned by the window, kept for the run
    TSettingsKey Key;
    FTextEffectForm->ReadSettings(*Key);
}

void TMainForm::WriteTextEffectSettings()
{
    TSettingsKey Key;
    FTextEffectForm->WriteSettings(*Key);
    Key->sync();
}

void TMainForm::CmdTextEffect()
{
    if (FImg.Empty || FImg.FrameIndex < 0)
        return;
    const int Start = FImg.FrameIndex;
    // The undo step is taken only once the user confirmed: Cancel leaves no empty step behind.
    const bool Done = FTextEffectForm->CreateEffect(Start, FImg, [this] {
        FUndo.StartUndoAction();
        FUndo.AddStepChangeImage(FImg);
    });
    if (!Done)
        return;
    FModified = true;
    RefreshAll(true);
    SelectFrame(Start, true);
}

}  // namespace loomstep

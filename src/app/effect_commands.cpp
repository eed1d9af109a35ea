#include "effect_commands.h"

#include "effect_form.h"
#include "main_form.h"

namespace loomstep {

void CreateEffectForm(QWidget* Owner, TEffectForm*& Form)
{
    Form = new TEffectForm(Owner);  // owned by the window
}

void TMainForm::CmdEffect()
{
    if (FImg.Empty || FImg.FrameIndex < 0)
        return;
    const int Start = FImg.FrameIndex;
    // The undo step is taken only once the user confirmed: Cancel leaves no empty step behind.
    const bool Done = FEffectForm->CreateEffect(Start, Start + 1, FImg, [this] {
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

#include "effect_commands.h"

#include "effect_form.h"
#include "main_form.h"

namespace loomstep {

void CreateEffectForm(QWidget* Owner, TEffectForm*& Form)
{
    Form = new TEffectForm(Owner);  // owned by the window
}

void TMainForm::InsertGeneratedFrames(
    const std::function<bool(int Start, const std::function<void()>& OnConfirm)>& Generate)
{
    if (FImg.Empty || FImg.FrameIndex < 0)
        return;
    const int Start = FImg.FrameIndex;
    // The undo step is taken only once the user confirmed: Cancel leaves no empty step behind.
    const bool Done = Generate(Start, [this] {
        FUndo.StartUndoAction();
        FUndo.AddStepChangeImage(FImg);
    });
    if (!Done)
        return;
    FModified = true;
    RefreshAll(true);
    SelectFrame(Start, true);
}

void TMainForm::CmdEffect()
{
    InsertGeneratedFrames([this](int Start, const std::function<void()>& OnConfirm) {
        return FEffectForm->CreateEffect(Start, Start + 1, FImg, OnConfirm);
    });
}

}  // namespace loomstep

/*
 * Keeps one text effect dialog for the window's run: CreateTextEffectForm makes it and reads its
 * saved settings, and must run before WriteTextEffectSettings or CmdTextEffect, which both
 * dereference it.
 */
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
    InsertGeneratedFrames([this](int Start, const std::function<void()>& OnConfirm) {
        return FTextEffectForm->CreateEffect(Start, FImg, OnConfirm);
    });
}

}  // namespace loomstep

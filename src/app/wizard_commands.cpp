// The wizards that build a whole new animation: from a list of pictures, and the banner.

#include <QDir>
#include <QFile>

#include "animation_wizard.h"
#include "app_texts.h"
#include "banner_wizard_form.h"
#include "frame_list.h"
#include "main_form.h"
#include "progress_form.h"
#include "wizard_form.h"

namespace loomstep {

void TMainForm::CmdNewWizard()
{
    ShowBackstage(false);
    if (!AskSaveChanges()) return;
    NewDocumentReset();
    RunAnimationWizard();
}

void TMainForm::RunAnimationWizard()
{
    TWizardForm Wizard(this);
    Wizard.OnUseWizardChanged = [this](bool On) {
        FSettings.UseWizard = On;
        ApplyWizardVisibility();
    };
    if (!Wizard.Execute(FSettings.UseWizard, FSettings.DefaultForever, FSettings.DefaultRepeatCnt,
                        FSettings.DefaultDelay))
        return;
    std::vector<std::filesystem::path> Failed;
    {
        TBusyCursor Busy;
        Failed = LoadWizardValues(FImg, Wizard.Values());
    }
    // Pictures that can no longer be read are named; the others make the animation.
    for (const auto& File : Failed)
        ShowError(TrFormat(QString::fromLatin1(msgkey::strInvalidImage),
                           QDir::toNativeSeparators(QFile::decodeName(File.string().c_str()))));
    FModified = !FImg.Empty;
    FTimesToAnimatePreview = FImg.RepeatCount + 1;
    RefreshAll();
    if (!FImg.Empty) {
        SelectFrame(0, true);
        lstFrames->UpdateItemGeometry(true);
    }
}

void TMainForm::CmdBanWizard()
{
    ShowBackstage(false);
    if (!AskSaveChanges()) return;
    NewDocumentReset();
    FModified = false;
    TfmBanWiz Wizard(this);
    if (!Wizard.Execute()) return;  // a save asked for on the last page waits for Finish
    const TEditableImage& Banner = Wizard.BanImg();
    if (!Banner.Empty && Banner.ScreenWidth > 0 && Banner.ScreenHeight > 0) {
        FImg.Assign(&Banner, true);
        FImg.Looping = true;
        FImg.RepeatCount = 0;
        FImg.FrameIndex = 0;
        FModified = true;
        FTimesToAnimatePreview = 1;
        RefreshAll();
        SelectFrame(0, true);
        lstFrames->UpdateItemGeometry(true);
    }
    if (Wizard.MustSave() && !FImg.Empty) CmdSave();
}

}  // namespace loomstep

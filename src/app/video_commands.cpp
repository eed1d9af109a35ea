// "Create from Video": a fragment of a video file becomes a new animation.

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "app_texts.h"
#include "frame_list.h"
#include "import_video_form.h"
#include "main_form.h"

namespace loomstep {

void TMainForm::CmdImportAVI()
{
    // The current document's changes are settled first; a refusal cancels before any dialog.
    if (!AskSaveChanges()) return;
    QFileDialog Dialog(this);
    Dialog.setFileMode(QFileDialog::ExistingFile);
    Dialog.setNameFilter(VideoFilter());
    Dialog.setDefaultSuffix(QStringLiteral("avi"));
    if (!FOpenFolder.isEmpty()) Dialog.setDirectory(FOpenFolder);
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return;
    const QString Path = Dialog.selectedFiles().front();
    ImportVideoFile(Path);
}

void TMainForm::ImportVideoFile(const QString& Path)
{
    // Fail shows a warning whose text has its %s replaced by the file's name, without its folder.
    auto Fail = [this, &Path] {
        QMessageBox::warning(this, QString::fromUtf8(video_msg::ErrorCaption),
                             QString::fromUtf8(video_msg::CouldNotConvert).replace(QStringLiteral("%s"), QFileInfo(Path).fileName()));
    };
    try {
        TfmImportVideo Form(this);
        if (!Form.OpenVideoFile(Path)) {
            Fail();
            return;
        }
        // Cancelling the import dialog returns silently and keeps the current document.
        if (Form.exec() != QDialog::Accepted) return;
        TEditableImage& Source = Form.Img();
        if (Source.Empty) {
            Fail();
            return;
        }
        // The current document is reset only after a non-empty import, so failed or cancelled
        // imports leave it as it was.
        NewDocumentReset();
        // The frames move over one by one, so the two documents never hold the animation twice.
        for (auto& Frame : Source.Frames) {
            FImg.Frames.push_back(std::move(Frame));
            // Each moved-from slot is reset to empty before the source list is cleared.
            Frame = {};
        }
        Source.Frames.clear();
        Source.Changed();
        FImg.Changed();
        FImg.FrameIndex = 0;
        FModified = true;
        RefreshAll(true);
        SelectFrame(0, true);
    } catch (const std::exception&) {
        // Any standard exception, from opening or converting, ends in the same warning.
        Fail();
    }
}

}  // namespace loomstep

// Add Images from the Web: the search dialog, then the downloaded picture inserted into the
// current frame, added as a frame or opened as a new animation.

#include <QFile>
#include <QStandardPaths>

#include "app_texts.h"
#include "frame_list.h"
#include "main_form.h"
#include "web_search_form.h"

namespace loomstep {

QString TMainForm::WebSearchFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/web-search");
}

void TMainForm::CmdWebSearch()
{
    TfmWebSearch Dialog(FSettings.WebSearchServer, FSettings.WebSearchKey, WebSearchFolder(), this);
    Dialog.MessageCaption = Tr(msgkey::strAppTitle);
    if (!Dialog.Execute()) return;
    UseWebPicture(Dialog.ExecutedCommand, Dialog.ImageFile);
}

void TMainForm::UseWebPicture(const QString& Command, const QString& File)
{
    // The download lives in a scratch folder: it must never become where the open dialog starts
    // or the document's file name (the next download replaces it).
    const QString OpenFolder = FOpenFolder;
    const bool NoFrame = FImg.Empty || FImg.FrameIndex < 0;
    if (Command == QStringLiteral("insert") && !NoFrame) {
        InsertPictureFile(File);
    } else if (Command == QStringLiteral("insert") || Command == QStringLiteral("frame")) {
        if (FImg.Empty) NewDocumentReset();
        const int Before = FImg.Count;
        InsertFiles({File}, false);
        // A picture that fills its new frame (the first frame of a new animation, or one of the
        // frames' size) has no placed rectangle: the whole frame is the picture, and it floats.
        if (FImg.Count == Before + 1 && !FImg.FEditor.Selection.IsSelected)
            FloatPlacedRect(TRect{0, 0, FImg.Frames.back().B.Width(), FImg.Frames.back().B.Height()});
    } else if (Command == QStringLiteral("open")) {
        if (!AskSaveChanges()) return;
        NewDocumentReset();
        if (File.endsWith(QStringLiteral(".gif"), Qt::CaseInsensitive)) {
            QFile In(File);
            const QByteArray Bytes = In.open(QIODevice::ReadOnly) ? In.readAll() : QByteArray();
            bool Loaded = false;
            try {
                Loaded = !Bytes.isEmpty() &&
                         OpenGIF({}, true, {reinterpret_cast<const std::uint8_t*>(Bytes.constData()), std::size_t(Bytes.size())},
                                 true, false);
            } catch (...) {
                Loaded = false;
            }
            if (!Loaded) {
                ShowError(TrFormat(msgkey::strNotValidAnimation, File));
            } else {
                // Nothing holds this animation but memory: closing asks to save it.
                FModified = true;
                SelectFrame(FImg.Count - 1, true);
                UpdateCaption();
            }
        } else {
            InsertFiles({File}, true);
        }
    }
    FOpenFolder = OpenFolder;
}

}  // namespace loomstep

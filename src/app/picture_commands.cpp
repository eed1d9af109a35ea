// Insert Picture: a picture file floats over the current frame as a selection; icon files let the
// user choose one of their images first.

#include <QDir>
#include <QFile>
#include <QFileDialog>

#include "app_texts.h"
#include "editor_tools.h"
#include "editor_view.h"
#include "floating_selection.h"
#include "clipart_browser.h"
#include "main_form.h"
#include "picture_import.h"
#include "picture_loader.h"

namespace loomstep {

namespace {

// QFile::encodeName gives the path in the local file-system encoding, so names with non-ASCII
// characters reach std::filesystem as the bytes the system uses.
std::filesystem::path FsPath(const QString& Path)
{
    return std::filesystem::path(QFile::encodeName(Path).toStdString());
}

}  // namespace

QString TMainForm::ClipartFolder()
{
    return DataFolder() + QStringLiteral("/clipart/icons");
}

void TMainForm::CmdInsertPicture()
{
    // Without an animation or a current frame there is nothing to place the picture on.
    if (FImg.Empty || FImg.FrameIndex < 0) return;
    const QString File = QFileDialog::getOpenFileName(
        this, QStringLiteral("Insert Picture"), ClipartFolder(),
        QStringLiteral("All (*.gif *.jpg *.jpeg *.bmp *.png *.ico);;GIF Images (*.gif);;JPEG Images (*.jpg *.jpeg);;"
                       "Bitmaps (*.bmp);;PNG Images (*.png);;Windows Icons (*.ico)"));
    if (!File.isEmpty()) InsertPictureFile(File);
}

void TMainForm::CmdInsertClipart()
{
    if (FImg.Empty || FImg.FrameIndex < 0) return;
    TfmClipartBrowser Browser(ClipartFolder(), this);
    if (Browser.Execute()) InsertPictureFile(Browser.SelectedFile);
}

bool TMainForm::InsertPictureFile(const QString& Path)
{
    // Checked again because the clipart command also calls this; these cases return false without
    // a message.
    if (FImg.Empty || FImg.FrameIndex < 0 || FEditView->Picture().Empty()) return false;
    TBitmap32 Picture;
    // The editor is disabled while loading, which may show an icon picker. It is re-enabled before
    // either result is handled, because exceptions are caught here.
    FEditorArea->setEnabled(false);
    bool Read = false, Cancelled = false;
    try {
        Read = LoadPictureToBitmap32(FsPath(Path), Picture, true, this);
        Cancelled = !Read;  // the icon picker's Cancel
    } catch (const std::exception&) {
        Read = false;
    }
    FEditorArea->setEnabled(true);
    // A cancelled choice returns quietly; only an exception or an empty picture reports the file
    // as invalid.
    if (Cancelled) return false;
    if (!Read || Picture.Empty()) {
        ShowError(TrFormat(QString::fromLatin1(msgkey::strInvalidImage), QDir::toNativeSeparators(Path)));
        return false;
    }
    TEditorRecord& E = FImg.FEditor;
    FTools->Remember();
    // The picture becomes the selection at 0,0 of the work picture, and the select tool is
    // switched on if needed.
    PlaceSelection(E.Selection, Picture, 0, 0, FEditView->WorkPicture());
    if (FTools->Tool() != TEditTool::etSelect) FTools->SelectTool(TEditTool::etSelect, true);
    FEditView->PictureChanged();
    FTools->Commit();
    E.Selection.IsSelected = false;
    SetSelected(true);
    return true;
}

}  // namespace loomstep

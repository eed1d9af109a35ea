// The file commands: new, open, save, save as, export of frames, the external editor round trip.

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryFile>
#include <QUrl>
#include <QVBoxLayout>

#include "app_texts.h"
#include "editable_image.h"
#include "file_io.h"
#include "frame_export.h"
#include "frame_list.h"
#include "main_form.h"
#include "message_form.h"
#include "optimize_form.h"
#include "picture_loader.h"
#include "preview_player.h"
#include "progress_form.h"
#include "project_file.h"

namespace loomstep {

namespace {

std::filesystem::path FsPath(const QString& Path)
{
    return std::filesystem::path(QFile::encodeName(Path).toStdString());
}

}  // namespace

QString OpenFilter()
{
    return QStringLiteral("All (*.gif *.loomstep *.jpg *.jpeg *.bmp *.png *.ico);;GIF Images (*.gif);;"
                          "Loomstep Projects (*.loomstep);;JPEG Images (*.jpg *.jpeg);;"
                          "Bitmaps (*.bmp);;PNG Images (*.png);;Windows Icons (*.ico)");
}

bool IsAnimationFile(const QString& Path)
{
    return Path.endsWith(QStringLiteral(".gif"), Qt::CaseInsensitive) || HasProjectExtension(FsPath(Path));
}

void TMainForm::ShowOpenFailure(const QString& Path)
{
    QString Text = TrFormat(msgkey::strNotValidAnimation, Path);
    try {
        throw;
    } catch (const std::exception& E) {
        if (HasProjectExtension(FsPath(Path)) || IsProjectFile(FsPath(Path)))
            Text = QStringLiteral("The file %1 could not be opened.\n\n%2").arg(Path, QString::fromUtf8(E.what()));
    } catch (...) {
    }
    ShowError(Text);
}

bool TMainForm::AskSaveChanges()
{
    if (!FModified) return true;
    const auto Answer = QMessageBox::warning(this, Tr(msgkey::strAppTitle), Tr(msgkey::strSaveChanges),
                                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (Answer == QMessageBox::Cancel || Answer == QMessageBox::Escape) return false;
    if (Answer == QMessageBox::No) return true;
    // Yes: go on only when the work was saved.
    return CmdSave();
}

void TMainForm::NewDocumentReset()
{
    if (!FImg.Empty) FImg.Clear();
    FImg.MultiPalettes = false;
    FUndo.Clear();
    FImg.FEditor.Selection = {};
    FImg.RepeatCount = 0;
    FImg.BackgroundColor = clWhite32;
    FFileName.clear();
    FImg.Looping = FSettings.DefaultForever || FSettings.DefaultRepeatCnt != 1;
    FImg.RepeatCount = FSettings.DefaultForever ? 0 : FSettings.DefaultRepeatCnt - 1;
    SetStatusMessage(QStringLiteral("Ready"));
    FModified = false;
    ForgetRecoveryCopy();
    lstFrames->clearSelection();
    RefreshAll();
}

void TMainForm::CmdNew(bool WithWizard)
{
    ShowBackstage(false);
    if (!AskSaveChanges()) return;
    NewDocumentReset();
    if (WithWizard) RunAnimationWizard();
}

bool TMainForm::OpenGIF(const QString& FName, bool UseStream, std::span<const std::uint8_t> Stream, bool OpenNew,
                        bool UndoOnError)
{
    if (!UseStream && !QFileInfo::exists(FName)) {
        QMessageBox::warning(this, Tr(msgkey::strAppTitle), TrFormat(msgkey::strCouldNotBeFound, FName));
        return false;
    }
    std::exception_ptr Error;
    {
        TBusyCursor Busy;
        FLoading = true;
        FAborting = false;
        TProgressScope Scope(FProgress, this);
        if (!UseStream) FOpenFolder = QFileInfo(FName).absolutePath();
        SetStatusMessage(Tr(msgkey::strEscToCancel));
        QCoreApplication::processEvents();
        qApp->installEventFilter(this);
        try {
            if (UseStream) FImg.LoadFromStream(Stream);
            else FImg.LoadFromFile(FsPath(FName));
        } catch (...) {
            Error = std::current_exception();
        }
        qApp->removeEventFilter(this);
        FLoading = false;
        FAborting = false;
    }
    // A failed load leaves the document as it was (the document swaps in a load only when it
    // succeeded); undo on error takes back what the caller recorded before.
    if (Error && UndoOnError && FUndo.CanUndo()) FUndo.Undo(FImg);
    if (!Error) {
        if (!UseStream) {
            FFileName = QFileInfo(FName).absoluteFilePath();
            AddRecent(FFileName);
        }
        if (FImg.Count == 1 && FImg.Frames[0].AnimateInterval == 0) FImg.Frames[0].AnimateInterval = FSettings.DefaultDelay;
        FImg.FEditor.Selection = {};
        FImg.FrameIndex = FImg.Empty ? -1 : 0;
        if (OpenNew) FUndo.Clear();
        FModified = false;
        ForgetRecoveryCopy();
    }
    SetStatusMessage(QStringLiteral("Ready"));
    RefreshAll(!Error);
    if (!Error) {
        SelectFrame(0, true);
        pcProperties->setCurrentIndex(0);
        FTimesToAnimatePreview = FImg.RepeatCount + 1;
        if (PreviewShowing()) FPlayer->SetAnimate(true);
        lstFrames->UpdateItemGeometry(true);
    }
    if (Error && !UndoOnError) std::rethrow_exception(Error);
    return !Error;
}

void TMainForm::CmdOpen()
{
    if (!AskSaveChanges()) return;
    if (FImg.Empty) {
        CmdInsert(true);
        return;
    }
    QFileDialog Dialog(this);
    Dialog.setFileMode(QFileDialog::ExistingFiles);
    Dialog.setNameFilter(OpenFilter());
    Dialog.setDefaultSuffix(QStringLiteral("gif"));
    if (!FOpenFolder.isEmpty()) Dialog.setDirectory(FOpenFolder);
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return;
    OpenFiles(Dialog.selectedFiles());
}

void TMainForm::OpenFiles(const QStringList& Files)
{
    if (Files.size() == 1 && (IsAnimationFile(Files[0]) || IsProjectFile(FsPath(Files[0])))) {
        try {
            OpenGIF(Files[0], false, {}, true, false);
        } catch (...) {
            ShowOpenFailure(Files[0]);
        }
        return;
    }
    // Several files, or a picture: a new animation of them.
    NewDocumentReset();
    InsertFiles(Files, true);
}

bool TMainForm::SaveDocument(const TEditableImage& Doc, const QString& Path)
{
    TBusyCursor Busy;
    bool Saved = false;
    {
        TProgressScope Scope(FProgress, this, true);
        try {
            if (HasProjectExtension(FsPath(Path))) WriteProjectFile(FsPath(Path), Doc);
            else Doc.SaveToFile(FsPath(Path));
            Saved = true;
        } catch (const EDocumentError& E) {
            if (E.what() == std::string(doc_msg::TooLarge)) QMessageBox::warning(this, Tr(msgkey::strAppTitle), QString::fromUtf8(E.what()));
            else ShowError(QString::fromUtf8(E.what()));
        } catch (const std::exception& E) {
            ShowError(TrFormat(msgkey::strCouldNotSave, Path) +
                      QStringLiteral("\n\n") + QString::fromUtf8(E.what()));
        }
    }
    SetStatusMessage(QStringLiteral("Ready"));
    return Saved;
}

bool TMainForm::SaveTo(const QString& Path)
{
    const bool Saved = SaveDocument(FImg, Path);
    if (Saved) {
        FModified = false;
        ForgetRecoveryCopy();
        FFileName = QFileInfo(Path).absoluteFilePath();
        AddRecent(FFileName);
        UpdateCaption();
    }
    return Saved;
}

bool TMainForm::CmdSave()
{
    if (FFileName.isEmpty()) return CmdSaveAs();
    return SaveTo(FFileName);
}

QString TMainForm::AskSaveName(bool WithPanel, const QString& Suggested)
{
    const QString GifFilter = QStringLiteral("GIF Image (*.gif)");
    const QString ProjectFilter = QStringLiteral("Loomstep Project (*.loomstep)");
    QFileDialog Dialog(this);
    Dialog.setOption(QFileDialog::DontUseNativeDialog);  // so that it can carry the panel
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setNameFilters(WithPanel ? QStringList{GifFilter, ProjectFilter} : QStringList{GifFilter});
    Dialog.setDefaultSuffix(QStringLiteral("gif"));
    const QString Start = Suggested.isEmpty() ? FFileName : Suggested;
    if (WithPanel && HasProjectExtension(FsPath(Start))) {
        Dialog.selectNameFilter(ProjectFilter);
        Dialog.setDefaultSuffix(QStringLiteral("loomstep"));
    }
    if (!Start.isEmpty()) {
        Dialog.setDirectory(QFileInfo(Start).absolutePath());
        Dialog.selectFile(QFileInfo(Start).fileName());
    } else if (!FSaveFolder.isEmpty()) {
        Dialog.setDirectory(FSaveFolder);
    }
    if (WithPanel) {
        auto* Panel = new QWidget(&Dialog);
        Panel->setObjectName(QStringLiteral("AddPanel"));
        auto* Box = new QCheckBox(QStringLiteral("Do not merge palettes"), Panel);
        Box->setObjectName(QStringLiteral("cbMultiPalettes2"));
        Box->setToolTip(QStringLiteral("This improves colors for animations where every frame contains completely different image"));
        Box->setChecked(FImg.MultiPalettes);
        connect(Box, &QCheckBox::toggled, this, [this](bool Checked) { SetMultiPalettes(Checked); });
        auto* Note = new QLabel(QStringLiteral("This can improve colors, but it also increases file size"), Panel);
        Note->setEnabled(false);
        auto* Keep = new QCheckBox(QStringLiteral("&Keep unchanged frames as they were"), Panel);
        Keep->setObjectName(QStringLiteral("cbKeepImages"));
        Keep->setToolTip(QStringLiteral("Frames you did not change are written as the file you opened had them: same colours, "
                                        "saved much faster.\nTurn this off to put every frame through the new palette."));
        Keep->setChecked(TEditableImage::KeepUnchangedImages);
        connect(Keep, &QCheckBox::toggled, this, [](bool Checked) { TEditableImage::KeepUnchangedImages = Checked; });
        auto* PanelLayout = new QVBoxLayout(Panel);
        PanelLayout->setContentsMargins(0, 0, 0, 0);
        PanelLayout->addWidget(Box);
        PanelLayout->addWidget(Note);
        PanelLayout->addWidget(Keep);
        if (auto* Grid = qobject_cast<QGridLayout*>(Dialog.layout())) Grid->addWidget(Panel, Grid->rowCount(), 0, 1, -1);
        // The boxes are about GIF files; a project keeps everything as it is.
        auto Follow = [&Dialog, Panel, ProjectFilter](const QString& Filter) {
            const bool Project = Filter == ProjectFilter;
            Panel->setEnabled(!Project);
            Dialog.setDefaultSuffix(Project ? QStringLiteral("loomstep") : QStringLiteral("gif"));
        };
        connect(&Dialog, &QFileDialog::filterSelected, Panel, Follow);
        Follow(Dialog.selectedNameFilter());
    }
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return {};
    const QString Path = Dialog.selectedFiles().front();
    FSaveFolder = QFileInfo(Path).absolutePath();
    return Path;
}

bool TMainForm::CmdSaveAs()
{
    if (FImg.Empty) return false;
    const QString Path = AskSaveName(true);
    if (Path.isEmpty()) return false;
    QCoreApplication::processEvents();
    return SaveTo(Path);
}

// ---- export of frames -----------------------------------------------------------------------

namespace {

// The export dialog; the chosen file and filter, or false on Cancel.
bool AskExportName(QWidget* Parent, const QString& Folder, QString& Name, TExportFilter& Filter)
{
    QFileDialog Dialog(Parent);
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setNameFilter(ExportFilterText());
    if (!Folder.isEmpty()) Dialog.setDirectory(Folder);
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return false;
    Name = Dialog.selectedFiles().front();
    Filter = ExportFilterFromIndex(int(Dialog.nameFilters().indexOf(Dialog.selectedNameFilter())));
    return true;
}

}  // namespace

void TMainForm::ExportFramesTo(const QString& Name, TExportFilter Filter, bool SelectedOnly)
{
    TBusyCursor Busy;
    TProgressScope Progress(FProgress, this, false, true);
    try {
        const std::vector<int> Selected = SelectedFrames();
        if (SelectedOnly && Selected.size() < 2) {
            ExportFrame(FImg, FImg.FrameIndex, SingleExportName(Name, Filter), Filter);
        } else {
            ExportFrames(FImg, Name, Filter, SelectedOnly ? &Selected : nullptr);
        }
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
}

void TMainForm::CmdExportFrame()
{
    if (FImg.FrameIndex < 0) return;
    QString Name;
    TExportFilter Filter;
    if (!AskExportName(this, FSaveFolder, Name, Filter)) return;
    ExportFramesTo(Name, Filter, true);
}

void TMainForm::CmdExportAllFrames()
{
    if (FImg.Empty) return;
    QString Name;
    TExportFilter Filter;
    if (!AskExportName(this, FSaveFolder, Name, Filter)) return;
    ExportFramesTo(Name, Filter, false);
}

// ---- the external editor --------------------------------------------------------------------

void TMainForm::CmdEditFrame()
{
    const int Index = FImg.FrameIndex;
    if (Index < 0) return;
    if (!TMessageForm::Execute(this, Tr(msgkey::strFrameWillBeEdited).replace(QStringLiteral("%d"), QString::number(Index + 1)),
                               Tr(msgkey::strFrameEditing), FSettings.ShowFrameEditingMsg, false))
        return;
    // A file of our own with a name nobody can have prepared for us.
    QTemporaryFile Temp(QDir::tempPath() + QStringLiteral("/loomstep-frame-XXXXXX.bmp"));
    Temp.setAutoRemove(false);
    const TPictureRef Frame = FImg.Frames[std::size_t(Index)].B.Read();
    if (!Temp.open() || !Frame->ToQImage().save(&Temp, "BMP")) {
        ShowError(TrFormat(msgkey::strCouldNotSave, Temp.fileName()));
        Temp.remove();
        return;
    }
    Temp.close();
    const QString Path = Temp.fileName();
    bool Started = false;
    if (!FSettings.ImageEditor.isEmpty() && QFileInfo(FSettings.ImageEditor).isExecutable())
        Started = QProcess::startDetached(FSettings.ImageEditor, {Path});  // an argument list, no shell
    else
        Started = QDesktopServices::openUrl(QUrl::fromLocalFile(Path));
    if (!Started) {
        ShowError(QStringLiteral("No picture editor could be started for %1.\r\nChoose one under Options, Tools.").arg(Path));
        QFile::remove(Path);
        return;
    }
    const auto Answer = QMessageBox::information(this, Tr(msgkey::strAppTitle), Tr(msgkey::strFrameBeingEdited),
                                                 QMessageBox::Ok | QMessageBox::Cancel);
    if (Answer == QMessageBox::Ok) {
        TBitmap32 Edited;
        bool Read = false;
        try {
            Read = LoadPictureToBitmap32(FsPath(Path), Edited) && !Edited.Empty();
        } catch (const std::exception&) {
        }
        if (!Read) {
            // The user's work is in that file: say where it is and keep it.
            ShowError(QStringLiteral("The edited frame could not be read back.\r\nThe picture stays in %1.").arg(Path));
            return;
        }
        if (Index < FImg.Count) {
            FUndo.StartUndoAction();
            FUndo.AddStepChangeSelection(FImg.FEditor.Selection, Index);
            FUndo.AddStepChangeFrameBmp(FImg, Index);
            TRect Placed{};
            FImg.AssignFrameBitmap(Index, &Edited, Placed, true, TFrameResizeMode::tfrmFitTopLeft);
            FImg.FEditor.StartPic = FImg.Frames[std::size_t(Index)].B.Copy();
            FModified = true;
            RefreshAll();
            FloatPlacedRect(Placed);
        }
    }
    QFile::remove(Path);
}

// ---- optimised save -------------------------------------------------------------------------

void TMainForm::CmdOptimize()
{
    if (FImg.Empty) return;
    const QString Path = AskSaveName(false);
    if (Path.isEmpty()) return;
    TfmOptimize Form(this);
    Form.InitializeOptimization(FImg);
    if (Form.exec() != QDialog::Accepted || Form.OptimizedBytes().empty()) return;
    try {
        WriteFileAtomic(FsPath(Path), Form.OptimizedBytes());
    } catch (const std::exception& E) {
        ShowError(TrFormat(msgkey::strCouldNotSave, Path) + QStringLiteral("\n\n") + QString::fromUtf8(E.what()));
    }
}

}  // namespace loomstep

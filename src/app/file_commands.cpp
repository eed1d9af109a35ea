// The file commands: new, open, save, save as, export of frames, the external editor round trip.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryFile>
#include <QUrl>
#include <QVBoxLayout>

#include "animation_file.h"
#include "animation_transform.h"
#include "animation_writer.h"
#include "app_texts.h"
#include "desktop_open.h"
#include "editable_image.h"
#include "file_io.h"
#include "frame_export.h"
#include "format_options_form.h"
#include "frame_list.h"
#include "main_form.h"
#include "message_form.h"
#include "optimize_form.h"
#include "picture_loader.h"
#include "preview_player.h"
#include "progress_form.h"
#include "project_file.h"
#include "size_forms.h"

namespace loomstep {

namespace {

std::filesystem::path FsPath(const QString& Path)
{
    return std::filesystem::path(QFile::encodeName(Path).toStdString());
}

// The formats Save As offers, in the order of its filters.
constexpr TSaveFormat SaveFormats[] = {TSaveFormat::sfGif, TSaveFormat::sfWebP, TSaveFormat::sfApng,
                                       TSaveFormat::sfAvif, TSaveFormat::sfMp4, TSaveFormat::sfWebM};

// Builds one filter per entry of SaveFormats, in the same order, so a filter's index is also the
// index of its format. The APNG entry lists *.apng in addition to its own extension.
QStringList SaveFilters()
{
    QStringList Filters;
    for (TSaveFormat F : SaveFormats) {
        const QString Ext = QString::fromLatin1(SaveFormatExtension(F));
        Filters << QString::fromLatin1(SaveFormatTitle(F)) + QStringLiteral(" (*.") + Ext +
                       (F == TSaveFormat::sfApng ? QStringLiteral(" *.apng)") : QStringLiteral(")"));
    }
    return Filters;
}

// An extension the program recognises decides the format, and the path is returned unchanged.
// Otherwise the filter index chooses the format and its extension is appended. The index is
// clamped, so -1 from a failed indexOf chooses sfGif. For example, "clip" with index 1 becomes
// sfWebP and "clip." plus that format's extension.
QString SaveFileWithFormat(const QString& Path, int FilterIndex, TSaveFormat& Format)
{
    if (const auto Typed = SaveFormatFromExtension(FsPath(Path))) {
        Format = *Typed;
        return Path;
    }
    Format = SaveFormats[std::size_t(std::clamp(FilterIndex, 0, int(std::size(SaveFormats)) - 1))];
    return Path + QLatin1Char('.') + QString::fromLatin1(SaveFormatExtension(Format));
}

}  // namespace

QString OpenFilter()
{
    return QStringLiteral("All (*.gif *.loomstep *.webp *.png *.apng *.avif *.jpg *.jpeg *.bmp *.ico);;GIF Images (*.gif);;"
                          "Animated Pictures (*.webp *.png *.apng *.avif);;"
                          "Loomstep Projects (*.loomstep);;JPEG Images (*.jpg *.jpeg);;"
                          "Bitmaps (*.bmp);;PNG Images (*.png);;Windows Icons (*.ico)");
}

// Returns true when the caller may drop the current work. No drops it, Cancel or Escape keeps it,
// and Yes continues only if CmdSave actually saved; cancelling the Save As dialog there counts as
// a refusal.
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

// Clears the image, the undo history, the selection, the file name and the recovery copy. It also
// applies the default repeat settings for a new animation.
void TMainForm::NewDocumentReset()
{
    if (!FImg.Empty) FImg.Clear();
    FImg.MultiPalettes = false;
    FUndo.Clear();
    FImg.FEditor.Selection = {};
    FImg.RepeatCount = 0;
    FImg.BackgroundColor = clWhite32;
    FFileName.clear();
    FFileFormat = TSaveFormat::sfGif;
    // DefaultRepeatCnt counts plays, while RepeatCount counts repeats after the first play. A
    // count of 3 gives Looping true and RepeatCount 2, and a count of 1 gives Looping false and
    // RepeatCount 0. DefaultForever sets Looping with RepeatCount 0.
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

// UseStream reads Stream instead of FName. OpenNew also sets the file format and clears the undo
// history. With UndoOnError a failure undoes the caller's last step and returns false; without it
// the exception is thrown again once the window state has been restored.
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
        // Processing events here lets the Esc hint appear before the load blocks. The
        // application-wide event filter and FLoading stay on only for the duration of the load.
        QCoreApplication::processEvents();
        qApp->installEventFilter(this);
        try {
            if (UseStream) FImg.LoadFromStream(Stream);
            else FImg.LoadFromFile(FsPath(FName));
        } catch (...) {
            // The error is kept and not thrown here, so the filter, the flags, the cursor and the
            // progress scope are all restored first.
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
        // A stream is always a GIF; a file is whatever its bytes are, whatever its name says.
        if (OpenNew) FFileFormat = UseStream ? TSaveFormat::sfGif : SaveFormatOf(SniffAnimationFile(FsPath(FName)));
        // A single frame with no delay is given the default delay from the settings.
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
        // The preview plays RepeatCount + 1 times, which counts the first play.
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
    // On an empty document this dialog does not open; CmdInsert(true) runs in its place.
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
    // A single animation file replaces the document. UndoOnError is false, so a failure throws and
    // is reported through ShowOpenError. Several files, or one still picture, are inserted into a
    // fresh document.
    if (Files.size() == 1 && IsAnimationFile(FsPath(Files[0]))) {
        try {
            OpenGIF(Files[0], false, {}, true, false);
        } catch (...) {
            ShowOpenError(Files[0]);
        }
        return;
    }
    // Several files, or a picture: a new animation of them.
    NewDocumentReset();
    InsertFiles(Files, true);
}

// Chooses the writer in this order: a project extension, then GIF (also the fallback for an
// unknown extension), then bytes already encoded in Ready, then encoding now. Returns true only
// when one of them finished without an exception.
bool TMainForm::SaveDocument(const TEditableImage& Doc, const QString& Path, const std::vector<std::uint8_t>& Ready)
{
    const TSaveFormat Format = SaveFormatFromExtension(FsPath(Path)).value_or(TSaveFormat::sfGif);
    TBusyCursor Busy;
    bool Saved = false;
    {
        TProgressScope Scope(FProgress, this, true);
        try {
            if (HasProjectExtension(FsPath(Path))) {
                WriteProjectFile(FsPath(Path), Doc);
            } else if (Format == TSaveFormat::sfGif) {
                Doc.SaveToFile(FsPath(Path));
            } else if (!Ready.empty()) {
                WriteFileAtomic(FsPath(Path), Ready);
            } else {
                // Esc stops the encoding; the file on disk stays as it was.
                FLoading = true;
                FAborting = false;
                SetStatusMessage(Tr(msgkey::strEscToCancel));
                qApp->installEventFilter(this);
                // The destructor turns off the event filter and the flags whether SaveAnimation
                // returns normally or throws, including when Esc aborts it.
                struct TEnd {
                    TMainForm* F;
                    ~TEnd()
                    {
                        qApp->removeEventFilter(F);
                        F->FLoading = false;
                        F->FAborting = false;
                    }
                } End{this};
                SaveAnimation(Doc, FsPath(Path), Format, LoadFormatOptions(Format),
                              [this](int Percent) { Progress(TProgressStage::psRunning, Percent, {}); });
            }
            Saved = true;
        } catch (const ELoadAborted&) {
            SetStatusMessage(QString::fromLatin1(format_msg::Cancelled));
            return false;
        } catch (const EDocumentError& E) {
            // A TooLarge document error is shown as a plain warning; every other document error
            // goes through ShowError.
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

// The file name, format, recent list, caption and status bar change only after a successful save.
// On failure the document keeps its previous name and stays modified.
bool TMainForm::SaveTo(const QString& Path, const std::vector<std::uint8_t>& Ready)
{
    const bool Saved = SaveDocument(FImg, Path, Ready);
    if (Saved) {
        FModified = false;
        ForgetRecoveryCopy();
        FFileName = QFileInfo(Path).absoluteFilePath();
        FFileFormat = SaveFormatFromExtension(FsPath(Path)).value_or(TSaveFormat::sfGif);
        AddRecent(FFileName);
        UpdateCaption();
        UpdateStatusBar();
    }
    return Saved;
}

bool TMainForm::CmdSave()
{
    // A document with no file name yet goes through Save As, which returns false on Cancel.
    if (FFileName.isEmpty()) return CmdSaveAs();
    return SaveTo(FFileName);
}

// There are three modes. With Format set, every save format and the project filter are offered.
// With WithPanel alone, GIF and project are offered. With neither, only GIF is offered. Returns an
// empty string on Cancel or when the user declines to replace a file.
QString TMainForm::AskSaveName(bool WithPanel, TSaveFormat* Format, const QString& Suggested)
{
    const QString GifFilter = QStringLiteral("GIF Image (*.gif)");
    const QString ProjectFilter = QStringLiteral("Loomstep Project (*.loomstep)");
    const QString Start = Suggested.isEmpty() ? FFileName : Suggested;
    const bool StartProject = !Start.isEmpty() && HasProjectExtension(FsPath(Start));
    QFileDialog Dialog(this);
    Dialog.setOption(QFileDialog::DontUseNativeDialog);  // so that it can carry the panel
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (Format) {
        // Save As offers every format and the project file; the file name follows the chosen filter.
        Dialog.setNameFilters(SaveFilters() << ProjectFilter);
        const auto Current = SaveFormatFromExtension(FsPath(Start));
        // The position of the current format in SaveFormats is also its index in SaveFilters,
        // because both lists follow the same order.
        const auto It = std::find(std::begin(SaveFormats), std::end(SaveFormats), Current.value_or(TSaveFormat::sfGif));
        Dialog.selectNameFilter(StartProject ? ProjectFilter : SaveFilters()[int(It - std::begin(SaveFormats))]);
    } else {
        Dialog.setNameFilters(WithPanel ? QStringList{GifFilter, ProjectFilter} : QStringList{GifFilter});
        if (StartProject && WithPanel) Dialog.selectNameFilter(ProjectFilter);
    }
    // With every format offered, a name typed without extension takes the chosen filter's below.
    if (StartProject || !Format) Dialog.setDefaultSuffix(StartProject ? QStringLiteral("loomstep") : QStringLiteral("gif"));
    if (!Start.isEmpty()) {
        Dialog.setDirectory(QFileInfo(Start).absolutePath());
        Dialog.selectFile(QFileInfo(Start).fileName());
    } else if (!FSaveFolder.isEmpty()) {
        Dialog.setDirectory(FSaveFolder);
    }
    if (WithPanel) {
        // The panel and its boxes are children of the dialog, so they are destroyed together with
        // it.
        auto* Panel = new QWidget(&Dialog);
        Panel->setObjectName(QStringLiteral("AddPanel"));
        auto* Box = new QCheckBox(QStringLiteral("Do not merge palettes"), Panel);
        Box->setObjectName(QStringLiteral("cbMultiPalettes2"));
        Box->setToolTip(QStringLiteral("This improves colors for animations where every frame contains completely different image"));
        Box->setChecked(FImg.MultiPalettes);
        // A toggle takes effect at once through SetMultiPalettes, even if the dialog is later
        // cancelled. The same is true of the static KeepUnchangedImages flag, which applies to
        // every document.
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
        // The panel is added as a new full-width row only when the dialog's layout is a grid; with
        // any other layout it is not placed.
        if (auto* Grid = qobject_cast<QGridLayout*>(Dialog.layout())) Grid->addWidget(Panel, Grid->rowCount(), 0, 1, -1);
        // The boxes are the GIF writer's; a project keeps everything as it is.
        auto Follow = [&Dialog, Panel, GifFilter](const QString& Filter) {
            const int I = int(SaveFilters().indexOf(Filter));
            const bool Gif = Filter == GifFilter || (I >= 0 && SaveFormats[std::size_t(I)] == TSaveFormat::sfGif);
            Panel->setEnabled(Gif);
            if (I < 0) Dialog.setDefaultSuffix(Gif ? QStringLiteral("gif") : QStringLiteral("loomstep"));
            else Dialog.setDefaultSuffix(QString());
        };
        connect(&Dialog, &QFileDialog::filterSelected, Panel, Follow);
        // Run once by hand so that the panel matches the filter selected at the start.
        Follow(Dialog.selectedNameFilter());
    }
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return {};
    QString Path = Dialog.selectedFiles().front();
    if (Dialog.selectedNameFilter() == ProjectFilter) {
        // The project extension is added when the name lacks it, whatever suffix the dialog
        // applied.
        if (!HasProjectExtension(FsPath(Path))) Path += QLatin1String(ProjectFileExtension);
    } else if (Format && !HasProjectExtension(FsPath(Path))) {
        // A name without a known extension takes the chosen filter's; the dialog asked about
        // replacing the name as typed, so a file of the completed name is asked about here.
        const QString Typed = Path;
        // When an extension was appended, the dialog's own replace question covered only the name
        // as typed. So an existing file under the completed name is asked about here, and No
        // cancels the save.
        Path = SaveFileWithFormat(Path, int(SaveFilters().indexOf(Dialog.selectedNameFilter())), *Format);
        if (Path != Typed && QFileInfo::exists(Path) &&
            QMessageBox::warning(this, Dialog.windowTitle(),
                                 QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(Path).fileName()),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return {};
    }
    // The chosen folder becomes the starting folder for later save and export dialogs.
    FSaveFolder = QFileInfo(Path).absolutePath();
    return Path;
}

bool TMainForm::CmdSaveAs()
{
    if (FImg.Empty) return false;
    TSaveFormat Format = TSaveFormat::sfGif;
    const QString Path = AskSaveName(true, &Format);
    if (Path.isEmpty()) return false;
    // Processing events lets the window repaint after the file dialog closes and before the
    // options dialog or the save begins.
    QCoreApplication::processEvents();
    // GIF and project files are written straight away. Any other format first passes through the
    // options dialog, whose encoded bytes SaveDocument then writes unchanged.
    if (Format == TSaveFormat::sfGif || HasProjectExtension(FsPath(Path))) return SaveTo(Path);
    TfmFormatOptions Form(Format, this);
    if (!Form.Execute(FImg)) return false;
    return SaveTo(Path, Form.ReadyFile());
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
    // The filter is found by its index among the dialog's name filters, which
    // ExportFilterFromIndex turns into an export filter.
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
        // When only the selection is wanted and fewer than two frames are selected, the current
        // frame is written under the single-file name.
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
    // Needs a current frame; the whole-animation export below checks only that the document is not
    // empty.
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
    // The %d in the confirmation is the 1-based frame number. The message form can be turned off
    // through ShowFrameEditingMsg.
    if (!TMessageForm::Execute(this, Tr(msgkey::strFrameWillBeEdited).replace(QStringLiteral("%d"), QString::number(Index + 1)),
                               Tr(msgkey::strFrameEditing), FSettings.ShowFrameEditingMsg, false))
        return;
    // A file of our own with a name nobody can have prepared for us.
    QTemporaryFile Temp(QDir::tempPath() + QStringLiteral("/loomstep-frame-XXXXXX.bmp"));
    // Auto-removal is off so that the file survives Temp. Each path below removes it explicitly,
    // except when the edited picture cannot be read back.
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
    // The configured editor is used only when it names an executable file. Otherwise the desktop
    // opener is asked, waiting at most EditorStartWaitMs for it to report.
    if (!FSettings.ImageEditor.isEmpty() && QFileInfo(FSettings.ImageEditor).isExecutable())
        Started = QProcess::startDetached(FSettings.ImageEditor, {Path});  // an argument list, no shell
    else
        // The desktop's opener reports at once when it finds no program for the picture.
        Started = OpenWithDesktopAndWait(QUrl::fromLocalFile(Path), EditorStartWaitMs);
    if (!Started) {
        ShowError(QString::fromLatin1(file_msg::NoPictureEditor).arg(Index + 1));
        QFile::remove(Path);
        return;
    }
    const auto Answer = QMessageBox::information(this, Tr(msgkey::strAppTitle), Tr(msgkey::strFrameBeingEdited),
                                                 QMessageBox::Ok | QMessageBox::Cancel);
    // The edited file is read back only when the user confirms with Ok; Cancel simply deletes the
    // file.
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
        // The frame is replaced only if its index is still inside the frame list.
        if (Index < FImg.Count) {
            FUndo.StartUndoAction();
            // The undo step records the selection and the old bitmap before AssignFrameBitmap
            // replaces the frame, so one undo restores both.
            FUndo.AddStepChangeSelection(FImg.FEditor.Selection, Index);
            FUndo.AddStepChangeFrameBmp(FImg, Index);
            TRect Placed{};
            // The edited picture is fitted at the top left. Placed receives its rectangle, which
            // FloatPlacedRect turns into a floating selection, and StartPic keeps a copy of the
            // new frame.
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
    // Only a GIF name is asked for, without the palette panel. The document's own file name and
    // modified state stay as they were.
    const QString Path = AskSaveName(false);
    if (Path.isEmpty()) return;
    TfmOptimize Form(this);
    // The dialog resizes a copy: the document keeps its size whatever is saved.
    Form.OnResizeCopy = [this, &Form](TEditableImage& Copy) {
        TfmResize Size(Copy.ScreenWidth, Copy.ScreenHeight, &Form);
        if (!Size.Execute()) return false;
        const int W = Size.NewWidth(), H = Size.NewHeight();
        if (W <= 0 || H <= 0) return false;
        if (!ResizeFitsMemory(Copy, W, H, false)) {
            QMessageBox::critical(&Form, Tr(msgkey::strAppTitle),
                                  QString::fromLatin1(transform_msg::ResizeTooLarge).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
            return false;
        }
        TBusyCursor Busy;
        ResizeAnimation(Copy, W, H, Size.Smooth());
        return true;
    };
    Form.InitializeOptimization(FImg);
    // An empty result counts as nothing to save, so no file is written.
    if (Form.exec() != QDialog::Accepted || Form.OptimizedBytes().empty()) return;
    try {
        // The bytes produced by the dialog are written atomically; a failure is shown together
        // with the target path.
        WriteFileAtomic(FsPath(Path), Form.OptimizedBytes());
    } catch (const std::exception& E) {
        ShowError(TrFormat(msgkey::strCouldNotSave, Path) + QStringLiteral("\n\n") + QString::fromUtf8(E.what()));
    }
}

}  // namespace loomstep

// The frame list and the commands that add, remove, reorder and transfer frames.

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>

#include <algorithm>
#include <numeric>

#include "animation_file.h"
#include "app_texts.h"
#include "editor_view.h"
#include "frame_clipboard.h"
#include "frame_dialogs.h"
#include "frame_list.h"
#include "frame_timing.h"
#include "gif_image.h"
#include "main_form.h"
#include "picture_import.h"
#include "picture_loader.h"
#include "preview_player.h"
#include "progress_form.h"

namespace loomstep {

namespace {

// Converts through QFile::encodeName, the local 8-bit file-name encoding, so the std::filesystem
// loaders see the same path Qt does.
std::filesystem::path FsPath(const QString& Path)
{
    return std::filesystem::path(QFile::encodeName(Path).toStdString());
}

}  // namespace

// Builds the vertical frame tool bar beside the frame list and wires the list's callbacks and
// selection signal to the form; FActions must already hold the named commands.
QWidget* TMainForm::BuildFramePanel()
{
    TActionSet& A = *FActions;
    auto* Panel = new QWidget(FWorkspace);
    FFrameBar = new QToolBar(Panel);
    FFrameBar->setObjectName(QStringLiteral("FrameBar"));
    FFrameBar->setOrientation(Qt::Vertical);
    FFrameBar->setIconSize(QSize(20, 20));
    for (const char* Name : {"CmdInsert", "CmdInsertBlank", "", "CmdDelete", "", "CmdDuplicate", "", "CmdUp", "CmdDown",
                             "", "CmdEditFrame", "", "CmdEffect", "CmdTextEffect", "", "CmdSelectAll"}) {
        if (*Name) FFrameBar->addAction(A[Name]);
        else FFrameBar->addSeparator();
    }
    FFrameModel = new TFrameListModel(FImg, this);
    lstFrames = new TFrameList(*FFrameModel, Panel);
    lstFrames->OnFrameClicked = [this](int Row) { FrameClicked(Row); };
    lstFrames->OnDoubleClicked = [this] { pcEditor->setCurrentWidget(FEditPage); };
    lstFrames->OnClockClicked = [this] {
        pcProperties->setCurrentIndex(1);
        seDelay->setFocus();
        seDelay->selectAll();
    };
    // The Delete key obeys the same enabled state as the Delete command.
    lstFrames->OnDeleteKey = [this] { if (ActionEnabled("CmdDelete")) CmdDelete(); };
    lstFrames->OnContextMenu = [this](QPoint Global) { ShowFrameMenu(Global); };
    // However the selection changes (a click, Shift with the keys, Select All Frames), the
    // properties show what the selected frames share.
    connect(lstFrames->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // FLoading skips even the properties. FUpdating is set by code that changes the selection
        // itself and refreshes afterwards on its own.
        if (!FLoading) ShowProperties();
        if (FUpdating) return;
        UpdateActions();
        UpdateStatusBar();
    });

    FFrameMenu = new QMenu(this);
    FFrameMenu->addAction(A["CmdCut"]);
    FFrameMenu->addAction(A["CmdCopy"]);
    // A separate Paste entry whose Ctrl+E works only while focus is in the frame list; it passes
    // true, so the paste always becomes new frames rather than going onto the current picture.
    FFramePaste = FFrameMenu->addAction(A["CmdPaste"]->icon(), QStringLiteral("&Paste"));
    FFramePaste->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_E));
    FFramePaste->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    lstFrames->addAction(FFramePaste);
    connect(FFramePaste, &QAction::triggered, this, [this] { CmdPaste(true); });
    FFrameMenu->addAction(A["CmdDelete"]);
    FFrameMenu->addAction(A["CmdSelectAll"]);
    FFrameMenu->addSeparator();
    FFrameMenu->addAction(A["CmdReverseFrames"]);
    FFrameSpeed = FFrameMenu->addAction(A["CmdChangeSpeed"]->icon(), QStringLiteral("Change &Speed of Selected Frames..."));
    FFrameSpeed->setObjectName(QStringLiteral("FrameMenuChangeSpeed"));
    connect(FFrameSpeed, &QAction::triggered, this, [this] { CmdChangeSpeed(true); });

    auto* Layout = new QHBoxLayout(Panel);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    Layout->addWidget(FFrameBar);
    Layout->addWidget(lstFrames, 1);
    return Panel;
}

bool TMainForm::ActionEnabled(const char* Name) const
{
    return (*FActions)[Name]->isEnabled();
}

void TMainForm::ShowFrameMenu(QPoint Global)
{
    // The clipboard can change between popups, so Paste's state is read each time the menu opens.
    FFramePaste->setEnabled(CanPasteFrames(QApplication::clipboard()->mimeData()));
    FFrameMenu->popup(Global);
}

// ---- selection and refresh ------------------------------------------------------------------

std::vector<int> TMainForm::SelectedFrames() const
{
    return lstFrames->SelectedRows();
}

// FEditorFrame is reset to 0 before the checks, so when there is no valid current frame the editor
// is tied to no frame key.
void TMainForm::LoadCurrentFrameIntoEditor()
{
    // Unless FKeepSelectionOnLoad is set, the editor's selection belongs to the previous picture
    // and is dropped.
    if (!FKeepSelectionOnLoad) DropSelectionForNewPicture();
    FEditorFrame = 0;
    if (FImg.Empty || FImg.FrameIndex < 0 || FImg.FrameIndex >= FImg.Count) {
        FEditView->ClearPicture();
        return;
    }
    const TEditableFrame& Frame = FImg.Frames[std::size_t(FImg.FrameIndex)];
    const TPictureRef Picture = Frame.B.Read();
    FEditView->LoadPicture(*Picture);
    FEditorFrame = Frame.Key;
    FEditView->SelectionChanged();
    UpdateOnionSkin();
}

// Makes Index current, either as the only selected frame (Single) or added to the selection. Index
// is clamped: 7 with 5 frames becomes 4, and -1 becomes 0.
void TMainForm::SelectFrame(int Index, bool Single)
{
    if (FImg.Count == 0) {
        FImg.FrameIndex = -1;
        LoadCurrentFrameIntoEditor();
        return;
    }
    Index = std::clamp(Index, 0, FImg.Count - 1);
    // FUpdating keeps the selection handler from refreshing actions and status mid-change;
    // UpdateActions runs at the end instead.
    FUpdating = true;
    const QModelIndex Item = FFrameModel->index(Index);
    lstFrames->selectionModel()->setCurrentIndex(
        Item, Single ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select);
    lstFrames->scrollTo(Item);
    FUpdating = false;
    FImg.FrameIndex = Index;
    ShowProperties();
    StopPreview();
    // The player's image can have a different frame count, so its index is clamped to its own last
    // frame.
    if (FPlayer->Image().Count() > 0) FPlayer->SetFrameIndex(std::min(Index, FPlayer->Image().Count() - 1));
    // E.g. a repeat count of 2 gives 3.
    FTimesToAnimatePreview = FImg.RepeatCount + 1;
    LoadCurrentFrameIntoEditor();
    UpdateActions();
}

// An out-of-range Row is ignored; otherwise the current index, properties, preview position and
// editor picture follow the click.
void TMainForm::FrameClicked(int Row)
{
    if (Row < 0 || Row >= FImg.Count) return;
    FImg.FrameIndex = Row;
    ShowProperties();
    UpdateActions();
    pcProperties->setCurrentIndex(1);
    StopPreview();
    if (FPlayer->Image().Count() > Row) FPlayer->SetFrameIndex(Row);
    LoadCurrentFrameIntoEditor();
}

// Brings the list, properties, caption, status bar, editor and preview in line with FImg after
// frames were added, removed or moved. KeepEditor true keeps the editor's picture and only
// refreshes the onion skin.
void TMainForm::RefreshAll(bool KeepEditor)
{
    StopPreview();
    // After deletions the old index can point past the end; -1 then means no current frame.
    if (FImg.FrameIndex >= FImg.Count) FImg.FrameIndex = -1;
    FUpdating = true;
    FFrameModel->Sync();
    if (FImg.FrameIndex >= 0)
        lstFrames->selectionModel()->setCurrentIndex(FFrameModel->index(FImg.FrameIndex), QItemSelectionModel::NoUpdate);
    FUpdating = false;
    lstFrames->UpdateItemGeometry(true);
    lstFrames->viewport()->update();
    if (!FLoading) {
        ShowProperties();
        UpdateActions();
    }
    UpdateCaption();
    UpdateStatusBar();
    UpdateEmptyLayout();
    FEditView->SetBackgroundColor(FImg.BackgroundColor);
    if (!KeepEditor) LoadCurrentFrameIntoEditor();
    else UpdateOnionSkin();
    // A visible preview is rebuilt from the new frames; a hidden one is emptied so it holds no
    // stale frames.
    if (PreviewShowing()) {
        BuildPreview();
    } else if (FPlayer->Image().Count() > 0) {
        ClearPreviewImage();
    }
    StopPreview();
}

// ---- adding frames --------------------------------------------------------------------------

void TMainForm::CmdInsert(bool FromOpen)
{
    QFileDialog Dialog(this);
    Dialog.setFileMode(QFileDialog::ExistingFiles);
    Dialog.setNameFilter(OpenFilter());
    if (!FOpenFolder.isEmpty()) Dialog.setDirectory(FOpenFolder);
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return;
    InsertFiles(Dialog.selectedFiles(), FromOpen);
}

void TMainForm::InsertFiles(const QStringList& Files, bool FromOpen)
{
    if (Files.isEmpty()) return;
    // Opening a single animation into an empty document loads it as the document instead of adding
    // frames.
    if (FromOpen && Files.size() == 1 && IsAnimationFile(FsPath(Files[0])) && FImg.Empty) {
        try {
            OpenGIF(Files[0], false, {}, true, false);
        } catch (...) {
            ShowOpenError(Files[0]);
        }
        return;
    }
    const bool WasEmpty = FImg.Empty;
    // A -1 rectangle means there is no placed picture to float; AddPictureFile fills it for a
    // single-frame file.
    TRect Placed{-1, -1, -1, -1};
    {
        TProgressScope Progress(FProgress, this);
        QCoreApplication::processEvents();
        TBusyCursor Busy;
        // All files go into one undo action, opened with the current selection so undo restores
        // it.
        FUndo.StartUndoAction();
        FUndo.AddStepChangeSelection(FImg.FEditor.Selection, FImg.FrameIndex);
        int Done = 0;
        for (const QString& File : Files) {
            FOpenFolder = QFileInfo(File).absolutePath();
            // "Open" with several files takes every multi-frame GIF as a new animation.
            if (!AddPictureFile(File, !(FromOpen && Files.size() > 1), Placed)) break;
            FProgress.DrawProgress(100 * ++Done / int(Files.size()));
        }
    }
    RefreshAll(true);
    SelectFrame(FImg.Count - 1, true);
    FloatPlacedRect(Placed);
    UpdateActions();
    if (WasEmpty) lstFrames->UpdateItemGeometry(true);
}

// Adds one file's frames to FImg inside the undo action the caller started. Returns false to stop
// the caller's file loop: after a read error, a Cancel, or any multi-frame file, even when its
// frames were added.
bool TMainForm::AddPictureFile(const QString& Path, bool Ask, TRect& Placed)
{
    // A GIF, or an animated WebP, PNG or AVIF: its frames, as Open reads them.
    if (IsAnimationFile(FsPath(Path))) {
        TEditableImage Gif;
        Gif.MemoryLimit = FImg.MemoryLimit;
        try {
            Gif.LoadFromFile(FsPath(Path));
        } catch (const std::exception&) {
            ShowOpenError(Path);
            return false;
        }
        if (Gif.Count > 1) {
            Placed = {-1, -1, -1, -1};  // several frames, a new document or nothing: no placed picture
            TNewFrameForm::TChoice Choice = TNewFrameForm::nfOpen;
            if (Ask) {
                // The progress window is hidden before the choice dialog comes up; Cancel stops
                // the loop.
                FProgress.StopProgress(this);
                TNewFrameForm Form(this);
                if (!Form.Execute(Choice)) return false;
            }
            switch (Choice) {
            case TNewFrameForm::nfFirst:
                // Only the first frame, keeping its own delay and transparency, unlike the
                // single-frame path below, which takes the default delay.
                FImg.AddFrameGetRect(Gif.Frames[0].B, Placed, TFrameResizeMode::tfrmFitTopLeft);
                FImg.Frames.back().AnimateInterval = Gif.Frames[0].AnimateInterval;
                FImg.Frames.back().TransparentColor = Gif.Frames[0].TransparentColor;
                FUndo.AddStepAddFrame(FImg, FImg.Count - 1);
                FModified = true;
                break;
            case TNewFrameForm::nfAll:
                for (int I = 0; I < Gif.Count; ++I) {
                    TRect Ignored;
                    const int At = FImg.AddFrameGetRect(Gif.Frames[std::size_t(I)].B, Ignored, TFrameResizeMode::tfrmFitTopLeft);
                    FImg.AssignFrameData(At, Gif.Frames[std::size_t(I)]);
                    FUndo.AddStepAddFrame(FImg, At);
                }
                FModified = true;
                break;
            case TNewFrameForm::nfOpen:
                if (!AskSaveChanges()) return false;
                try {
                    OpenGIF(Path, false, {}, true, false);
                } catch (const std::exception&) {
                    ShowOpenError(Path);
                }
                break;
            }
            return false;
        }
        if (Gif.Count == 0) return true;
        // The first file into an empty document also brings its comment, background, repeat count
        // and looping.
        if (FImg.Empty) {
            FImg.Comment = Gif.Comment;
            FImg.BackgroundColor = Gif.BackgroundColor;
            FImg.RepeatCount = Gif.RepeatCount;
            FImg.Looping = Gif.Looping;
        }
        // A single-frame file adds just its picture; its delay is replaced by the default below.
        FImg.AddFrameGetRect(Gif.Frames[0].B, Placed, TFrameResizeMode::tfrmFitTopLeft);
    } else {
        TBitmap32 Picture;
        try {
            if (IsIconFileName(FsPath(Path))) FProgress.StopProgress(this);  // the icon picker comes up
            // The picker's Cancel skips the file.
            if (!LoadPictureToBitmap32(FsPath(Path), Picture, true, this) || Picture.Empty()) return true;
        } catch (const std::exception& E) {
            ShowError(QString::fromUtf8(E.what()));
            return false;
        }
        FImg.AddFrameGetRect(&Picture, Placed, TFrameResizeMode::tfrmFitTopLeft);
    }
    // The newest frame is the one just added, so its undo step and default delay go to the back of
    // the list.
    FUndo.AddStepAddFrame(FImg, FImg.Count - 1);
    FImg.Frames.back().AnimateInterval = FSettings.DefaultDelay;
    FModified = true;
    return true;
}

void TMainForm::dragEnterEvent(QDragEnterEvent* Event)
{
    if (Event->mimeData()->hasUrls()) Event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* Event)
{
    QStringList Files;
    for (const QUrl& Url : Event->mimeData()->urls())
        if (Url.isLocalFile()) Files << Url.toLocalFile();
    Event->acceptProposedAction();
    DropFiles(Files);
}

void TMainForm::DropFiles(const QStringList& Files)
{
    // Only a drop of exactly one local file is handled; several files or none are ignored.
    if (Files.size() != 1) return;
    const QString& File = Files[0];
    activateWindow();
    raise();
    if (FImg.Empty && IsAnimationFile(FsPath(File))) {
        if (!AskSaveChanges()) return;
        try {
            OpenGIF(File, false, {}, true, false);
        } catch (...) {
            ShowOpenError(File);
        }
        return;
    }
    if (FImg.Empty) NewDocumentReset();
    FUndo.StartUndoAction();
    FUndo.AddStepChangeSelection(FImg.FEditor.Selection, FImg.FrameIndex);
    TRect Placed{-1, -1, -1, -1};
    AddPictureFile(File, true, Placed);
    RefreshAll(true);
    SelectFrame(FImg.Count - 1, true);
    FloatPlacedRect(Placed);
}

// A new frame made by a command goes just after the current frame and becomes the only selected one.
void TMainForm::PlaceNewFrame(int NewIndex, int After)
{
    // The caller has appended the frame at NewIndex and started an undo action. With the new frame
    // at 5 of 6, After = 2 gives Dest 3, while After = 4 gives 5 and no move; After = -1 gives 0.
    const int Dest = std::min(After + 1, FImg.Count - 1);
    if (NewIndex != Dest) FImg.MoveFrame(NewIndex, Dest);
    // The undo step is recorded only after the move, at the frame's final place.
    FUndo.AddStepAddFrame(FImg, Dest);
    FModified = true;
    RefreshAll(true);
    SelectFrame(Dest, true);
}

void TMainForm::CmdInsertBlank()
{
    if (!FImg.Empty) {
        // A blank frame the size of the canvas in the editor's background colour; OR-ing
        // 0xFF000000 sets the alpha byte so it is fully opaque.
        TBitmap32 Blank(FImg.ScreenWidth, FImg.ScreenHeight, FImg.FEditor.BgCol | 0xFF000000);
        FUndo.StartUndoAction();
        const int At = FImg.AddFrame(&Blank, TFrameResizeMode::tfrmFitTopLeft);
        FImg.Frames[std::size_t(At)].AnimateInterval = FSettings.DefaultDelay;
        FImg.Frames[std::size_t(At)].TransparentColor = clNone;
        PlaceNewFrame(At, FImg.FrameIndex);
        return;
    }
    // An empty document asks for size and colour, starting from the canvas size if set, else the
    // last blank size from the settings; the answers are remembered.
    int Width = FImg.ScreenWidth > 0 ? FImg.ScreenWidth : FSettings.BlankFrameWidth;
    int Height = FImg.ScreenHeight > 0 ? FImg.ScreenHeight : FSettings.BlankFrameHeight;
    TColor32 Color = FImg.FEditor.BgCol;
    TBlankFrameForm Form(this);
    if (!Form.Execute(Width, Height, Color)) return;
    FImg.FEditor.BgCol = Color;
    FSettings.BlankFrameWidth = Width;
    FSettings.BlankFrameHeight = Height;
    TBitmap32 Blank(Width, Height, Color | 0xFF000000);
    FUndo.StartUndoAction();
    const int At = FImg.AddFrame(&Blank, TFrameResizeMode::tfrmFitTopLeft);
    FImg.Frames[std::size_t(At)].AnimateInterval = FSettings.DefaultDelay;
    FImg.Frames[std::size_t(At)].TransparentColor = clNone;
    PlaceNewFrame(At, -1);
    lstFrames->UpdateItemGeometry(true);
}

void TMainForm::CmdDuplicate()
{
    if (FImg.FrameIndex < 0) return;
    TProgressScope Progress(FProgress, this, false, true);
    FUndo.StartUndoAction();
    const int Current = FImg.FrameIndex;
    // AddFrame32 appends a copy of the current picture and AssignFrame gives it the current
    // frame's data, before it is placed after the original.
    const int At = FImg.AddFrame32(FImg.Frames[std::size_t(Current)].B);
    FImg.AssignFrame(At, FImg.Frames[std::size_t(Current)]);
    PlaceNewFrame(At, Current);
}

// ---- removing and reordering ----------------------------------------------------------------

void TMainForm::CmdDelete()
{
    if (FImg.FrameIndex < 0) return;
    std::vector<int> Selected = SelectedFrames();
    if (Selected.empty()) Selected.push_back(FImg.FrameIndex);
    FUndo.StartUndoAction();
    // Deleting from the back means that, for rows in ascending order, each deletion leaves the
    // indices still to delete unchanged; each undo step is recorded before its frame goes.
    for (auto It = Selected.rbegin(); It != Selected.rend(); ++It) {
        FUndo.AddStepDeleteFrame(FImg, *It);
        FImg.DeleteFrame(*It);
    }
    FModified = true;
    lstFrames->clearSelection();
    // The frame before the first deleted one becomes current: deleting 3 and 4 of 6 frames gives
    // 2, deleting frame 0 gives 0, and an emptied document gives -1.
    FImg.FrameIndex = FImg.Count > 0 ? std::clamp(Selected.front() - 1, 0, FImg.Count - 1) : -1;
    RefreshAll(true);
    SelectFrame(FImg.FrameIndex, true);
    if (FImg.Empty) lstFrames->UpdateItemGeometry(true);
}

void TMainForm::CmdUp()
{
    if (FImg.FrameIndex <= 0) return;
    FUndo.StartUndoAction();
    std::vector<char> Flags(std::size_t(FImg.Count));
    for (int I : SelectedFrames()) Flags[std::size_t(I)] = true;
    int Current = FImg.FrameIndex;
    // Each selected frame with an unselected frame above it swaps up one place, and its flag moves
    // with it. With 2 and 3 selected, 2 moves to 1, then 3 moves to 2; a selected block touching
    // the top stays put.
    for (int I = 1; I < FImg.Count; ++I) {
        if (!Flags[std::size_t(I)] || Flags[std::size_t(I - 1)]) continue;
        FUndo.AddStepMoveFrame(FImg, I, I - 1);
        FImg.MoveFrame(I, I - 1);
        // The current index follows whichever of the two swapped frames it was on.
        if (Current == I) Current = I - 1;
        else if (Current == I - 1) Current = I;
        std::swap(Flags[std::size_t(I)], Flags[std::size_t(I - 1)]);
    }
    FinishMove(Flags, Current);
}

void TMainForm::CmdDown()
{
    if (FImg.FrameIndex < 0 || FImg.FrameIndex >= FImg.Count - 1) return;
    FUndo.StartUndoAction();
    std::vector<char> Flags(std::size_t(FImg.Count));
    for (int I : SelectedFrames()) Flags[std::size_t(I)] = true;
    int Current = FImg.FrameIndex;
    // The mirror of CmdUp, scanning from the bottom so a selected block moves down as a whole.
    for (int I = FImg.Count - 2; I >= 0; --I) {
        if (!Flags[std::size_t(I)] || Flags[std::size_t(I + 1)]) continue;
        FUndo.AddStepMoveFrame(FImg, I, I + 1);
        FImg.MoveFrame(I, I + 1);
        if (Current == I) Current = I + 1;
        else if (Current == I + 1) Current = I;
        std::swap(Flags[std::size_t(I)], Flags[std::size_t(I + 1)]);
    }
    FinishMove(Flags, Current);
}

// SelectFrame makes Current the only selected frame, then the moved flags add the rest of the
// selection back.
void TMainForm::FinishMove(const std::vector<char>& Flags, int Current)
{
    FModified = true;
    FImg.FrameIndex = Current;
    RefreshAll(true);
    SelectFrame(Current, true);
    for (int I = 0; I < int(Flags.size()); ++I)
        if (Flags[std::size_t(I)]) lstFrames->SetSelected(I, true);
    UpdateActions();
}

void TMainForm::CmdReverseFrames()
{
    if (FImg.Empty || FImg.FrameIndex < 0) return;
    const std::vector<int> Selected = SelectedFrames();
    FUndo.StartUndoAction();
    const int Current = FImg.FrameIndex;  // the place stays current, whichever frame comes to it
    // ReversedOrder builds the new order from the frame count and selection, and ArrangeFrames
    // applies it, recording undo steps in FUndo.
    ArrangeFrames(FImg, ReversedOrder(FImg.Count, Selected), &FUndo);
    FImg.FrameIndex = Current;
    FModified = true;
    RefreshAll(true);
    SelectFrame(Current, true);
    for (int I : Selected) lstFrames->SetSelected(I, true);
    UpdateActions();
}

void TMainForm::CmdReverseAnimation()
{
    if (FImg.Empty) return;
    FUndo.StartUndoAction();
    std::vector<int> All(std::size_t(FImg.Count));
    std::iota(All.begin(), All.end(), 0);
    ArrangeFrames(FImg, ReversedOrder(FImg.Count, All), &FUndo);
    FModified = true;
    RefreshAll(true);
    SelectFrame(0, true);
}

void TMainForm::CmdSelectAll()
{
    if (FImg.Empty) return;
    SelectFrame(0, true);
    // FUpdating silences the handler for the changes selectAll makes; properties and actions are
    // refreshed once afterwards.
    FUpdating = true;
    lstFrames->selectAll();
    FUpdating = false;
    ShowProperties();
    UpdateActions();
}

// ---- clipboard ------------------------------------------------------------------------------

void TMainForm::CmdCopy()
{
    if (FImg.FrameIndex < 0) return;
    // The clipboard takes ownership of the QMimeData, which carries the current frame as a picture
    // and the selected frames as records.
    QMimeData* Data = MakeFramesMimeData(FImg, FImg.FrameIndex, SelectedFrames());
    QApplication::clipboard()->setMimeData(Data);
    UpdateActions();
}

void TMainForm::CmdCut()
{
    CmdCopy();
    CmdDelete();
}

void TMainForm::CmdPaste(bool FromFrameMenu)
{
    const QMimeData* Data = QApplication::clipboard()->mimeData();
    if (!CanPasteFrames(Data)) return;
    // Frame records take precedence over any picture on the clipboard.
    if (Data->hasFormat(QString::fromLatin1(MultipleBitmapsMime))) {
        std::vector<TClipboardFrame> Frames;
        try {
            Frames = DecodeFrameRecords(Data->data(QString::fromLatin1(MultipleBitmapsMime)));
        } catch (const EClipboardFormat& E) {
            // Damaged records show a message and change nothing, since no undo action has been
            // started yet.
            QMessageBox::warning(this, Tr(msgkey::strAppTitle), QString::fromUtf8(E.what()));
            return;
        }
        FUndo.StartUndoAction();
        // Point is the index after which the next frame goes; in an empty document FrameIndex is
        // -1, so the first frame lands at 0.
        int Point = std::min(FImg.FrameIndex, FImg.Count - 1);
        for (TClipboardFrame& F : Frames) {
            TBitmap32 Canvas;
            // Empty is checked for each frame: a picture keeps its own size only while the
            // document has no frames, otherwise it is stretched over the canvas, e.g. a 50 by 50
            // picture on a 200 by 100 canvas is scaled 4 across and 2 down.
            if (FImg.Empty) {
                Canvas = std::move(F.Picture);
            } else {
                Canvas.SetSize(FImg.ScreenWidth, FImg.ScreenHeight);
                F.Picture.DrawTo(Canvas, TRect{0, 0, FImg.ScreenWidth, FImg.ScreenHeight},
                                 TDrawOptions::Opaque(TResampler::Draft));
            }
            const int At = FImg.AddFrame32(Canvas);
            FImg.Frames[std::size_t(At)].AnimateInterval = F.Delay;
            FImg.Frames[std::size_t(At)].TransparentColor = F.TransparentColor;
            // Each frame is moved after the previous one, recorded there and made current, so the
            // last pasted frame ends up selected.
            FImg.MoveFrame(At, Point + 1);
            FUndo.AddStepAddFrame(FImg, Point + 1);
            Point = Point + 1;
            FImg.FrameIndex = Point;
        }
        FModified = true;
        RefreshAll(true);
        SelectFrame(Point, true);
    } else {
        TBitmap32 Picture = PictureFromMimeData(Data);
        if (Picture.Empty()) return;
        // A paste from the main command while the editor page shows a document may go onto the
        // current picture instead, if AskPasteOnImage agrees; the frame menu always adds a frame.
        if (!FromFrameMenu && pcEditor->currentWidget() == FEditPage && !FImg.Empty && AskPasteOnImage()) {
            PasteOnImage(false);
            SetStatusMessage(QStringLiteral("Ready"));
            return;
        }
        // Pasted as a new frame of the canvas size, the picture stretched over it.
        FUndo.StartUndoAction();
        int At;
        if (FImg.Empty) {
            At = FImg.AddFrame32(Picture);
        } else {
            TBitmap32 Canvas(FImg.ScreenWidth, FImg.ScreenHeight);
            Picture.DrawTo(Canvas, TRect{0, 0, FImg.ScreenWidth, FImg.ScreenHeight}, TDrawOptions::Opaque(TResampler::Draft));
            At = FImg.AddFrame32(Canvas);
        }
        FImg.Frames[std::size_t(At)].AnimateInterval = FSettings.DefaultDelay;
        PlaceNewFrame(At, FImg.FrameIndex);
    }
    SetStatusMessage(QStringLiteral("Ready"));
}

}  // namespace loomstep

#pragma once

#include <QMainWindow>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <span>

#include "animation_transform.h"
#include "animation_writer.h"
#include "editable_image.h"
#include "frame_export.h"
#include "gif_undo.h"
#include "main_actions.h"
#include "settings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace loomstep {

class TBackstage;
class TColorSwatches;
class TEditorTools;
class TfmFill;
class TToolOptions;
class TEffectForm;
class TfmTextEffect;
class TEditorView;
class TFrameList;
class TFrameListModel;
class TPreviewPlayer;
class TfmRotate;
class TfmBtnWiz;
class TfmRecordScreen;
class TCompactFrames;
class TLockedCopy;
class TProgressForm;
class TRecoveryWriter;
class TRibbon;

// The open dialog's filter: GIF animations, projects and the pictures that can become frames.
QString OpenFilter();

namespace file_msg {
// %1 is the frame's number.
inline constexpr const char* NoPictureEditor =
    "No picture editor could be started to edit frame %1.\n\nChoose one in Options, on the Tools page "
    "(\"Image Editor for Frame Editing\"), or set up a program for BMP pictures in your desktop's settings.";
}  // namespace file_msg

// The least width of a dialog whose title is Title, so that the title shows whole; every dialog
// of the program is made at least this wide when it shows.
int DialogWidthForTitle(const QString& Title);

// Raised by the progress callback when the user pressed Esc during a load.
struct ELoadAborted {};

// The main window: it owns the document and its undo history for the life of the process.
class TMainForm : public QMainWindow {
public:
    // Arguments are the command line's words after the program name.
    TMainForm(TProgressForm& ProgressForm, const QStringList& Arguments, QWidget* Parent = nullptr);
    ~TMainForm() override;

    // The status bar's panels: six, and the warning of frames too short for browsers, shown only
    // while there are such frames.
    enum TStatusPanel {
        spVersion = 0, spSize = 1, spFrames = 2, spDuration = 3, spSelection = 4, spMessage = 5, spShortDelays = 6
    };
    static constexpr int StatusPanels = 7;

    TEditableImage& Img() { return FImg; }
    TGifUndo& Undo() { return FUndo; }
    TActionSet& Actions() { return *FActions; }
    TProgramSettings& Settings() { return FSettings; }
    const TRecentFiles& RecentFiles() const { return FRecent; }
    TBackstage* Backstage() const { return FBackstage; }
    bool BackstageVisible() const;
    QString FileName() const { return FFileName; }
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    QString StatusText(TStatusPanel Panel) const;

    // The one loading entry point. Loads the file FName, or Stream when UseStream is set, as the
    // document. OpenNew clears the undo history afterwards. A failed load leaves the document as
    // it was: with UndoOnError the result is false, otherwise the error is raised again.
    bool OpenGIF(const QString& FName, bool UseStream, std::span<const std::uint8_t> Stream, bool OpenNew,
                 bool UndoOnError);
    // Asks about unsaved changes when there are any; false when the user chose Cancel, or chose
    // Yes and the save did not happen.
    bool AskSaveChanges();
    // Shows the application page on its Welcome tab, or hides it.
    void ShowBackstage(bool Show);

    // Every refresh after a command: the frame list follows the document, then the properties,
    // caption, status bar, empty-document layout, enable rules, editor and preview. KeepEditor
    // leaves the editor's picture as it is (a command that selects a frame afterwards loads it).
    void RefreshAll(bool KeepEditor = false);
    // Makes Index the current frame (clamped to the last); Single deselects every other frame.
    void SelectFrame(int Index, bool Single);
    // Frames selected in the list, ascending.
    std::vector<int> SelectedFrames() const;
    void ShowProperties();

    TFrameList* FrameList() const { return lstFrames; }
    TEditorView* EditView() const { return FEditView; }
    TPreviewPlayer* Player() const { return FPlayer; }
    QTabWidget* EditorTabs() const { return pcEditor; }
    int TimesToAnimatePreview() const { return FTimesToAnimatePreview; }

    // Frame commands, as the actions and menus run them.
    void InsertFiles(const QStringList& Files, bool FromOpen);
    void CmdInsertBlank();
    void CmdDuplicate();
    void CmdDelete();
    void CmdUp();
    void CmdDown();
    void CmdReverseFrames();
    void CmdReverseAnimation();
    void CmdSelectAll();
    void CmdCopy();
    void CmdCut();
    void CmdPaste(bool FromFrameMenu);
    void DropFiles(const QStringList& Files);

    // File commands.
    // Opens the files chosen in the open dialog: one GIF as the document, else a new animation.
    void OpenFiles(const QStringList& Files);
    void CmdExportFrame();
    void CmdExportAllFrames();
    void CmdEditFrame();
    // How long Edit Frame waits for the desktop's opener to say it found no picture editor.
    static constexpr int EditorStartWaitMs = 2000;
    void CmdOptimize();
    // Flash export (flash_commands.cpp).
    void CmdExportToFlash();
    // Asks for a file to save to (the save dialog); empty when cancelled. With the extra panel
    // the "Do not merge palettes" and "Keep unchanged frames" boxes show in the dialog. With
    // Format, every format Save As writes and the project file are offered and the chosen format
    // is put there. Suggested is the name to start from (else the document's).
    QString AskSaveName(bool WithPanel, TSaveFormat* Format = nullptr, const QString& Suggested = {});
    // Writes Doc to Path in the format of its extension (a project file for .loomstep); errors
    // are shown. Ready, when given, is the file's bytes already made.
    bool SaveDocument(const TEditableImage& Doc, const QString& Path, const std::vector<std::uint8_t>& Ready = {});
    // Recovery copies (recovery_commands.cpp). The copies an earlier run left are offered at start.
    void OfferRecovery();
    // Writes a copy now when the document has unsaved changes (the timer's tick).
    void WriteRecoveryCopy();
    TRecoveryWriter& Recovery() { return *FRecovery; }
    // Writes the frames as pictures: Name as the file (fewer than two selected) or as the base of
    // numbered files.
    void ExportFramesTo(const QString& Name, TExportFilter Filter, bool SelectedOnly);

    // Exports to video, web and mail (export_commands.cpp).
    void CmdExportAVI();
    void CmdHTML();
    void CmdWebPreview();
    void CmdSend();
    // Folders of this user's cache holding the preview pages and the mail attachments; what an
    // earlier run left there is removed at start.
    static constexpr const char* WebPreviewFolder = "web-preview";
    static constexpr const char* MailFolder = "mail-attachments";
    static void ClearExportFolders();
    // Video import: the file dialog, then the import dialog on Path and the new animation.
    void CmdImportAVI();
    void ImportVideoFile(const QString& Path);
    // Record Screen (record_commands.cpp): shows the recorder window, or stops its recording.
    void CmdRecordScreen();
    // The recorder window, made on first use and kept for the run.
    TfmRecordScreen* RecordForm();
    // A recording joins the animation after the current frame (or becomes a new one when the
    // document is empty or JoinCurrent is off) as one undo step, after the memory check: when it
    // would not fit, the user may scale it to 50 % or keep fewer frames. False when it was not
    // taken (the recorder keeps it).
    bool AddRecording(TCompactFrames& Frames, bool JoinCurrent);
    // The button wizard (button_wizard_commands.cpp): its frames become a new animation.
    void ShowButtonWizard();
    TfmBtnWiz* ButtonWizard();
    TfmBtnWiz* FBtnWiz = nullptr;

    // Property controls.
    QRadioButton* rbForever = nullptr;
    QRadioButton* rbPlay = nullptr;
    QSpinBox* seRepeat = nullptr;
    QLabel* pnlBackground = nullptr;
    QCheckBox* cbMultiPalettes = nullptr;
    QSpinBox* seDelay = nullptr;

    // Property edits.
    void SetBackgroundColor(TColor32 Color);
    void SetMultiPalettes(bool Value);
    void CmdComment();
    void CmdImageComment();
    void ApplyTransparency(TColor32 Color);

    // Preview commands.
    void CmdAnimate();
    void CmdPause();
    void CmdRewind();
    void CmdPreviousFrame();
    void CmdNextFrame();
    void CmdForward();
    bool PreviewShowing() const;
    void UpdateCaption();
    void UpdateStatusBar();
    void UpdateEmptyLayout();
    void UpdateActions();

    // The editor's tools (editor_commands.cpp).
    TEditorTools& Tools() { return *FTools; }
    TToolOptions* ToolOptions() const { return FToolOptions; }
    TColorSwatches* Swatches() const { return FSwatches; }
    QLineEdit* KeyReceiver() const { return FKeyReceiver; }
    QWidget* ToolBar() const { return FToolBar; }
    TfmFill& FillForm() { return *FFillForm; }
    // Transition effects (effect_commands.cpp); the dialog lives as long as the window.
    void CmdEffect();
    // Runs a dialog that inserts generated frames after the current frame: Generate gets the
    // current frame and what to call once the user confirmed (one undo step for the document);
    // on success the window refreshes with that frame selected.
    void InsertGeneratedFrames(const std::function<bool(int Start, const std::function<void()>& OnConfirm)>& Generate);
    TEffectForm* EffectForm() const { return FEffectForm; }
    // Animated text (text_effect_commands.cpp); the dialog lives as long as the window.
    void CmdTextEffect();
    TfmTextEffect* TextEffectForm() const { return FTextEffectForm; }
    void CreateTextEffectForm();
    void WriteTextEffectSettings();
    // The floating selection (selection_commands.cpp).
    void SetSelected(bool Value);
    void CmdSelectWhole();
    void CmdCenterInFrame();
    void CmdCopyToAll();
    void CmdRotateSelection();
    // Copy Frame: the floating selection with its alpha, else the frames.
    void CmdCopySelection();
    // The clipboard picture floats at the top-left of the current frame; a damaged alpha block
    // stops it with the message when StopOnError, else an empty selection is pasted.
    bool PasteOnImage(bool StopOnError);
    // The Paste question: true for "Paste on Current Image".
    static constexpr const char* PasteQuestion =
        "Paste the picture on the clipboard as a new frame, or onto the current frame as a selection you can move?";
    bool AskPasteOnImage();
    TfmRotate* RotateForm() const { return FRotateForm; }
    QMenu* ImageMenu() const { return FImageMenu; }
    void PrepareImageMenu();
    // The Text tool and the Shadow command (text_commands.cpp). RunShadow starts the dialog
    // with the text tool's presets when FromText.
    void CmdText();
    void CmdShadow();
    void RunShadow(bool FromText);
    // Insert Picture (picture_commands.cpp): the file floats at the frame's top-left corner; an
    // unreadable file shows the error and changes nothing.
    void CmdInsertPicture();
    void CmdInsertClipart();
    bool InsertPictureFile(const QString& Path);
    // The clipart pictures beside the program's data.
    static QString ClipartFolder();
    // Add Images from the Web (web_search_commands.cpp): the search dialog, then UseWebPicture
    // with the dialog's command ("insert", "frame" or "open") and downloaded file.
    void CmdWebSearch();
    void UseWebPicture(const QString& Command, const QString& File);
    static QString WebSearchFolder();
    // The rectangle where a picture was just placed into the current frame (a new frame from a
    // file, a drop, the frame back from the external editor) floats as a selection cut from the
    // editor's picture; an empty rectangle (-1, -1, -1, -1 from AddFrameGetRect) only drops the
    // selection. InsertFiles and DropFiles call it for the last placed picture.
    void FloatPlacedRect(const TRect& Placed);
    // Whole-animation transformations and adjustments (transform_commands.cpp).
    void CmdResizeAnimation();
    // Every frame resized to W x H; nothing happens on an empty document, nothing changes (but
    // an undo step is recorded) for a side that is not positive.
    void ResizeFImg(int W, int H, bool Smooth);
    void CmdCanvasSize();
    void CmdCropEdges();
    void CmdGray();
    // Grayscale, Invert, the flips and Hue & Saturation: the selection (all of the current frame
    // when nothing is selected) and the whole pictures of the other frames selected in the list.
    void AdjustSelection(TAdjustment Adjust);
    // The frame timing tools and the onion skin (timing_commands.cpp). Change Speed from the frame
    // list's menu starts on the selected frames.
    void CmdRemoveDuplicates();
    void CmdChangeSpeed(bool FromFrameMenu);
    void CmdReduceFrameRate();
    void CmdPingPong();
    void CmdOnionSkinOptions();
    void ShowOnionSkin(bool Show);
    // The onion skin is made again for the current frame at the editor's next paint.
    void UpdateOnionSkin();

protected:
    void closeEvent(QCloseEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildActions();
    void BuildMenus();
    void BuildRibbon();
    void BuildWorkspace();
    QWidget* BuildFramePanel();
    QWidget* BuildPropertyPages();
    QWidget* BuildPreviewPage();
    void LayoutPreview();
    void BuildPreview();
    void StopPreview();
    void ClearPreviewImage();
    void PlayerFrameChanged();
    void FrameClicked(int Row);
    // Adds one picture file as frames; false when the batch should stop here. Placed gets the
    // rectangle where the picture went.
    bool AddPictureFile(const QString& Path, bool Ask, TRect& Placed);
    void LoadCurrentFrameIntoEditor();
    bool ActionEnabled(const char* Name) const;
    void PlaceNewFrame(int NewIndex, int After);
    void FinishMove(const std::vector<char>& Flags, int Current);
    void CmdInsert(bool FromOpen);
    void CmdTransparency();
    void ShowFrameMenu(QPoint Global);
    void DelayEdited(const QString& Text);
    void PickBackgroundColor();
    void LoopClicked();
    void RepeatEdited();
    void BuildStatusBar();
    void Retranslate();
    void ApplyWizardVisibility();
    void WelcomeTimerFired();
    void ReadSettings();
    void WriteSettings();
    void AddRecent(const QString& Path);
    void RefreshRecentLists();
    // Opens a recent file after the unsaved-changes question.
    void OpenRecent(const QString& Path);
    void Progress(TProgressStage Stage, int PercentDone, const std::string& Msg);
    void ShowError(const QString& Text);
    // Inside a catch: why an animation did not open. No room for its frames says so; anything
    // else is a file that is not a valid animation.
    void ShowOpenError(const QString& Path);
    void SetStatusMessage(const QString& Text);
    // The document without frames, looping as the settings say for new animations.
    void NewDocumentReset();
    // Saves in the format of Path's extension; Ready, when given, is the file's bytes already made.
    bool SaveTo(const QString& Path, const std::vector<std::uint8_t>& Ready = {});
    void InitRecovery();
    void ApplyRecoverySettings();
    void RecoveryCopyWritten(const QString& Error);
    // The copy is not needed: the document was saved or its changes given up.
    void ForgetRecoveryCopy();
    bool RecoverCopy(TLockedCopy& Copy);
    bool SaveRecoveredCopy(TLockedCopy& Copy);

    // The editor's tools (editor_commands.cpp).
    QWidget* BuildEditorArea(QWidget* Parent);
    void InitEditorTools();
    void EditorToolChanged();
    void FocusKeyReceiver();
    TEditorTools* FTools = nullptr;
    TToolOptions* FToolOptions = nullptr;
    TColorSwatches* FSwatches = nullptr;
    QLineEdit* FKeyReceiver = nullptr;
    QWidget* FToolBar = nullptr;
    QWidget* FEditorArea = nullptr;
    TfmFill* FFillForm = nullptr;
    void InitSelection();
    int SelectionHandleAt(QPoint ViewPos) const;
    bool InsideSelection(QPoint PicturePos) const;
    // Another frame or document comes into the editor: the selection is put down, and the action
    // under way records it so that undoing that action can lift it again on its frame.
    void DropSelectionForNewPicture();
    TfmRotate* FRotateForm = nullptr;
    QMenu* FImageMenu = nullptr;
    QAction* FImagePaste = nullptr;
    QAction* FImageMenuSeparator = nullptr;
    bool FKeepSelectionOnLoad = false;
    TFrameKey FEditorFrame = 0;  // the frame whose picture the editor shows
    void InitTransformCommands();
    // False, after the message, when frames of W x H would not fit in memory.
    bool CheckTransformMemory(int W, int H);
    // Records the whole document, runs Change and refreshes; running out of memory puts it back.
    void RebuildAnimation(const std::function<void()>& Change);
    void InitTextAndShadow();
    void InitTimingCommands();
    // Frames removed or added by a timing tool: one undo action with the floating selection put
    // down first; Change records its own steps. The window refreshes on the current frame.
    void ChangeFrames(const std::function<void()>& Change);
    QAction* FFrameSpeed = nullptr;

    // The animation and banner wizards (wizard_commands.cpp).
    void CmdNewWizard();
    void RunAnimationWizard();
    void CmdBanWizard();

    // Commands.
    void CmdNew(bool WithWizard);
    void CmdOpen();
    bool CmdSave();
    bool CmdSaveAs();
    void CmdOptions();
    void UndoOrRedo(bool Redo);
    void CmdAbout();
    void OpenCommandLine(const QStringList& Arguments);

    TProgressForm& FProgress;
    TEditableImage FImg;
    TGifUndo FUndo;
    TProgramSettings FSettings;
    TRecentFiles FRecent;
    std::unique_ptr<TActionSet> FActions;
    QString FFileName;
    TSaveFormat FFileFormat = TSaveFormat::sfGif;  // of the file the document was read from or saved to
    bool FModified = false;
    bool FLoading = false;
    bool FAborting = false;
    int FProgressPos = 0;
    QString FOpenFolder;  // initial folder of the open dialog
    QString FSaveFolder;  // initial folder of the save dialog

    QMenu* FRecentMenu = nullptr;
    TRibbon* FRibbon = nullptr;
    QToolBar* FQuickAccess = nullptr;
    QStackedWidget* FMainStack = nullptr;
    TBackstage* FBackstage = nullptr;
    QWidget* FWorkspace = nullptr;
    QToolBar* FFrameBar = nullptr;
    TFrameListModel* FFrameModel = nullptr;
    TFrameList* lstFrames = nullptr;
    QMenu* FFrameMenu = nullptr;
    QAction* FFramePaste = nullptr;
    QTabWidget* pcProperties = nullptr;
    QTabWidget* pcEditor = nullptr;
    QWidget* FEditPage = nullptr;
    QWidget* FEmptyHint = nullptr;
    TEditorView* FEditView = nullptr;
    QWidget* FPreviewPage = nullptr;
    QWidget* FPreviewArea = nullptr;
    TPreviewPlayer* FPlayer = nullptr;
    QToolBar* FPreviewBar = nullptr;
    int FTimesToAnimatePreview = 0;
    bool FUpdating = false;
    bool FUpdatingControls = false;
    QLabel* FStatus[StatusPanels] = {};
    QTimer FWelcomeTimer;
    TEffectForm* FEffectForm = nullptr;
    TfmTextEffect* FTextEffectForm = nullptr;
    TfmRecordScreen* FRecordForm = nullptr;
    std::unique_ptr<TRecoveryWriter> FRecovery;
    QTimer FRecoveryTimer;
    bool FRecoveryWarned = false;  // the status bar said a copy failed; said again after a success
};

}  // namespace loomstep

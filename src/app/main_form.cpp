/*
 * Builds and drives the program's main window. The shared actions are bound to the window's
 * command methods, then placed in the menus, a quick access bar and a tabbed ribbon. Below them
 * sits a workspace with the frame list, the editor and preview pages and the property pages; a
 * stacked widget swaps a backstage page in over it. UpdateActions recomputes which commands are
 * enabled from the document FImg, the selection, playback and the undo history, and it reruns on
 * clipboard changes, tab changes and window activation. Settings are read before the menus are
 * built and written back in the destructor. Progress receives the image's progress reports, and
 * during a load it lets Esc abort by throwing ELoadAborted.
 */
#include "main_form.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "app_texts.h"
#include "backstage.h"
#include "effect_commands.h"
#include "frame_timing.h"
#include "file_io.h"
#include "preview_player.h"
#include "frame_list.h"
#include "frame_clipboard.h"
#include "editor_view.h"
#include "gif_error.h"
#include "help_links.h"
#include "options_form.h"
#include "product_links.h"
#include "progress_form.h"
#include "record_screen_form.h"
#include "project_file.h"
#include "recovery_writer.h"
#include "ribbon.h"
#include "timing_forms.h"

namespace loomstep {

// Returns the title's width in the application font made bold, plus a fixed 160 pixels. A title
// 140 pixels wide gives 300; an empty title gives 160.
int DialogWidthForTitle(const QString& Title)
{
    // The title is drawn in a bold face by most window managers, beside the window's icon and its
    // three or four buttons.
    QFont Bold = QApplication::font();
    Bold.setBold(true);
    // A fixed allowance for the window frame, icon and buttons. It is not scaled by DPI or by
    // style.
    constexpr int Frame = 160;
    return QFontMetrics(Bold).horizontalAdvance(Title) + Frame;
}

namespace {

// Watches the program's dialogs. Each is made wide enough for its title to show whole (a small
// dialog's title was cut to "Rotat... ection"). When a modal one closes, the main window takes
// the keyboard back: without a window manager nothing else does, and the focus would go nowhere
// (a following Ctrl+S lost).
class TDialogWatcher : public QObject {
public:
    // The watcher is a QObject child of Window, so it is destroyed with the window. FocusEditor
    // runs when the window's focus widget is unusable after a modal dialog closes.
    TDialogWatcher(QWidget& Window, std::function<void()> FocusEditor)
        : QObject(&Window), FWindow(Window), FFocusEditor(std::move(FocusEditor))
    {
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // Only Show and Hide events of widgets are examined. Every branch returns false, so each
        // event still reaches its target.
        if ((Event->type() != QEvent::Hide && Event->type() != QEvent::Show) || !Watched->isWidgetType()) return false;
        auto* Dialog = qobject_cast<QDialog*>(Watched);
        // Dialogs embedded inside other widgets are skipped; only dialogs that are top-level
        // windows count.
        if (!Dialog || !Dialog->isWindow()) return false;
        if (Event->type() == QEvent::Show) {
            // Measured on each show, so a title changed between shows is measured again.
            const int Wide = DialogWidthForTitle(Dialog->windowTitle());
            // Only raises the minimum width. A dialog that already asks for more width keeps its
            // own value.
            if (Dialog->minimumWidth() < Wide) Dialog->setMinimumWidth(Wide);
            return false;
        }
        // A non-modal dialog does not block the main window, so hiding one needs no keyboard
        // handover.
        if (Dialog->windowModality() == Qt::NonModal) return false;
        // A dialog of another window gives the keyboard back to that one.
        if (QWidget* Owner = Dialog->parentWidget(); Owner && Owner->window() != &FWindow) return false;
        // Once the dialog's own return has run: a dialog that opens another keeps the keyboard.
        QTimer::singleShot(0, this, [this] {
            // Gives up if another modal dialog or a popup is still open, for example a message box
            // opened right after this dialog closed, or if the window is no longer visible.
            if (QApplication::activeModalWidget() || QApplication::activePopupWidget() || !FWindow.isVisible()) return;
            FWindow.activateWindow();
            // Activating the window returns the keyboard to its remembered focus widget. The
            // editor takes it only when that widget is missing, hidden or disabled.
            QWidget* Focus = FWindow.focusWidget();
            if (!Focus || !Focus->isVisible() || !Focus->isEnabled()) FFocusEditor();
        });
        return false;
    }

private:
    // A reference that stays valid for the watcher's whole life, because the window owns the
    // watcher.
    QWidget& FWindow;
    std::function<void()> FFocusEditor;
};

}  // namespace

// The order of these steps matters. Actions must exist before the menus, ribbon and workspace look
// them up by name. Settings must be read before BuildMenus and ApplyWizardVisibility use
// FSettings. The backstage created in BuildWorkspace is used right away by SetDontShow.
// ProgressForm is held by reference and must outlive the window.
TMainForm::TMainForm(TProgressForm& ProgressForm, const QStringList& Arguments, QWidget* Parent)
    : QMainWindow(Parent), FProgress(ProgressForm)
{
    setObjectName(QStringLiteral("MainForm"));
    // Hints show on hovering whether or not the window has the keyboard (without a window
    // manager it may never be given it).
    setAttribute(Qt::WA_AlwaysShowToolTips);
    ClearExportFolders();
    BuildActions();
    CreateEffectForm(this, FEffectForm);
    CreateTextEffectForm();
    ReadSettings();
    BuildMenus();
    BuildRibbon();
    BuildWorkspace();
    BuildStatusBar();
    ApplyWizardVisibility();
    FBackstage->SetDontShow(!FSettings.WelcomeScreen);

    FImg.RepeatCount = 0;
    FImg.Looping = true;
    // Tool values come from the settings first. The two colour lines after it then set black on
    // white, whatever was saved.
    FSettings.GiveToolValues(FImg.FEditor);
    FImg.FEditor.FgCol = clBlack32;
    FImg.FEditor.BgCol = clWhite32;
    InitEditorTools();
    InitTransformCommands();
    InitTimingCommands();
    // The image's callback passes a flag and a rectangle as well; only the stage, the percentage
    // and the message are forwarded.
    FImg.OnProgress = [this](TProgressStage Stage, int Percent, bool, const TGIFRect&, const std::string& Msg) {
        Progress(Stage, Percent, Msg);
    };
    NewDocumentReset();
    SetStatusMessage(QStringLiteral("Ready"));
    // Cleared last, so nothing done during setup counts as an unsaved change.
    FModified = false;
    // The store says when its temporary file fails, maybe from a worker thread: shown here, after
    // the command that was adding frames.
    TFrameStore::Default()->SetMessageHandler([this](const std::string& Message) {
        // Queued, so the box opens on the GUI thread after the current command returns. The
        // message is copied into the lambda as a QString, because the std::string reference is
        // gone by then.
        QMetaObject::invokeMethod(
            this, [this, Text = QString::fromStdString(Message)] { QMessageBox::warning(this, Tr(msgkey::strAppTitle), Text); },
            Qt::QueuedConnection);
    });

    InitRecovery();
    // Runs after InitRecovery, so recovery is set up before a file from the command line loads.
    if (!Arguments.isEmpty()) OpenCommandLine(Arguments);
    setAcceptDrops(true);
    // Queued to the event loop, so the recovery offer comes after construction ends and after any
    // command-line file has opened.
    QTimer::singleShot(0, this, [this] { OfferRecovery(); });

    FWelcomeTimer.setSingleShot(true);
    FWelcomeTimer.setInterval(20);
    connect(&FWelcomeTimer, &QTimer::timeout, this, [this] { WelcomeTimerFired(); });
    // The welcome timer starts only when no arguments were given. It fires 20 ms after the event
    // loop begins, and WelcomeTimerFired checks again that the document is still empty.
    if (Arguments.isEmpty()) FWelcomeTimer.start();
    RefreshRecentLists();
    // The window is the watcher's QObject parent, but the filter is installed on the whole
    // application, so it sees every dialog.
    qApp->installEventFilter(new TDialogWatcher(*this, [this] { FocusKeyReceiver(); }));
}

TMainForm::~TMainForm()
{
    FRecovery.reset();  // a clean end: the copy goes
    // The two callbacks that capture this are cleared before anything else is torn down, so a late
    // message from the frame store or a progress report cannot reach a half-destroyed window.
    TFrameStore::Default()->SetMessageHandler({});
    FImg.OnProgress = nullptr;
    // Settings are written here rather than in closeEvent, so they are saved whenever the window
    // is destroyed. The undo history is cleared only after that.
    WriteSettings();
    FUndo.Clear();
}

// ---- building the window --------------------------------------------------------------------

void TMainForm::BuildActions()
{
    // Every action is parented to the window through the TActionSet constructor.
    FActions = std::make_unique<TActionSet>(this);
    TActionSet& A = *FActions;
    addActions(A.All());  // shortcuts work wherever the focus is
    // CmdNew reads UseWizard at click time, so a change made in the Options dialog applies at
    // once.
    A.Bind("CmdNew", [this] { CmdNew(FSettings.UseWizard); });
    A.Bind("CmdOpen", [this] { CmdOpen(); });
    A.Bind("CmdSave", [this] { CmdSave(); });
    A.Bind("CmdSaveAs", [this] { CmdSaveAs(); });
    // Exit goes through close(), so closeEvent's question about saving changes applies here too.
    A.Bind("CmdExit", [this] { close(); });
    A.Bind("CmdOptions", [this] { CmdOptions(); });
    A.Bind("CmdUndo", [this] { UndoOrRedo(false); });
    A.Bind("CmdRedo", [this] { UndoOrRedo(true); });
    // An empty page name opens the start page of the online help. The tutorial's page is appended
    // to the same help address.
    A.Bind("CmdHelp", [this] { OpenHelpPage(this); });
    A.Bind("CmdTutorial", [this] { OpenHelpPage(this, QStringLiteral("start/tutorial.htm")); });
    A.Bind("CmdDemo", [this] { OpenDemoPage(this); });
    A.Bind("CmdAbout", [this] { CmdAbout(); });
    A.Bind("CmdInsert", [this] { CmdInsert(false); });
    A.Bind("CmdInsertBlank", [this] { CmdInsertBlank(); });
    A.Bind("CmdDuplicate", [this] { CmdDuplicate(); });
    A.Bind("CmdDelete", [this] { CmdDelete(); });
    A.Bind("CmdUp", [this] { CmdUp(); });
    A.Bind("CmdDown", [this] { CmdDown(); });
    A.Bind("CmdReverseFrames", [this] { CmdReverseFrames(); });
    A.Bind("CmdReverseAnimation", [this] { CmdReverseAnimation(); });
    A.Bind("CmdSelectAll", [this] { CmdSelectAll(); });
    A.Bind("CmdCopy", [this] { CmdCopy(); });
    A.Bind("CmdCopySel", [this] { CmdCopySelection(); });
    A.Bind("CmdCut", [this] { CmdCut(); });
    A.Bind("CmdPaste", [this] { CmdPaste(false); });
    A.Bind("CmdComment", [this] { CmdComment(); });
    A.Bind("CmdImageComment", [this] { CmdImageComment(); });
    A.Bind("CmdTransparency", [this] { CmdTransparency(); });
    A.Bind("CmdAnimate", [this] { CmdAnimate(); });
    A.Bind("CmdPause", [this] { CmdPause(); });
    A.Bind("CmdRewind", [this] { CmdRewind(); });
    A.Bind("CmdPreviousFrame", [this] { CmdPreviousFrame(); });
    A.Bind("CmdNextFrame", [this] { CmdNextFrame(); });
    A.Bind("CmdForward", [this] { CmdForward(); });
    A.Bind("CmdExportFrame", [this] { CmdExportFrame(); });
    A.Bind("CmdExportAllFrames", [this] { CmdExportAllFrames(); });
    A.Bind("CmdEditFrame", [this] { CmdEditFrame(); });
    A.Bind("CmdOptimize", [this] { CmdOptimize(); });
    A.Bind("CmdEffect", [this] { CmdEffect(); });
    A.Bind("CmdTextEffect", [this] { CmdTextEffect(); });
    A.Bind("CmdExportAVI", [this] { CmdExportAVI(); });
    A.Bind("CmdHTML", [this] { CmdHTML(); });
    A.Bind("CmdWebPreview", [this] { CmdWebPreview(); });
    A.Bind("CmdSend", [this] { CmdSend(); });
    A.Bind("CmdExportToFlash", [this] { CmdExportToFlash(); });
    A.Bind("CmdImportAVI", [this] { CmdImportAVI(); });
    A.Bind("CmdRecordScreen", [this] { CmdRecordScreen(); });
    A.Bind("CmdBtnWizard", [this] { ShowButtonWizard(); });
    A.Bind("CmdNewWizard", [this] { CmdNewWizard(); });
    A.Bind("CmdBanWizard", [this] { CmdBanWizard(); });
    A.Bind("CmdWebSearch", [this] { CmdWebSearch(); });
    // Paste's enabled state depends on the clipboard's contents, so every clipboard change reruns
    // the enable rules.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdateActions(); });
}

void TMainForm::BuildMenus()
{
    TActionSet& A = *FActions;
    // A null name adds a separator. An unknown name throws std::logic_error from operator[].
    auto Add = [&](QMenu* Menu, std::initializer_list<const char*> Names) {
        for (const char* Name : Names) {
            if (Name) Menu->addAction(A[Name]);
            else Menu->addSeparator();
        }
    };
    QMenu* File = menuBar()->addMenu(QStringLiteral("&File"));
    Add(File, {"CmdNew", "CmdNewWizard", "CmdOpen"});
    // The recent-files submenu sits between Open and Save. RefreshRecentLists refills it whenever
    // the list changes.
    FRecentMenu = File->addMenu(QStringLiteral("Recent &Files"));
    Add(File, {"CmdSave", "CmdSaveAs", "CmdOptimize", nullptr, "CmdExportFrame",
               "CmdExportAllFrames", "CmdExportAVI", "CmdExportToFlash", "CmdHTML", "CmdSend", nullptr, "CmdOptions",
               nullptr, "CmdExit"});
    QMenu* Edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    // One QAction can sit in several menus and shares its enabled state and text everywhere;
    // CmdSelectWhole appears in both Edit and Selection.
    Add(Edit, {"CmdUndo", "CmdRedo", nullptr, "CmdCut", "CmdCopy", "CmdCopySel", "CmdPaste", nullptr, "CmdSelectWhole",
               "CmdSelectAll"});
    QMenu* Frames = menuBar()->addMenu(QStringLiteral("F&rames"));
    Add(Frames, {"CmdInsert", "CmdInsertBlank", "CmdDuplicate", "CmdDelete", nullptr, "CmdUp", "CmdDown", nullptr,
                 "CmdEditFrame", "CmdReverseFrames", "CmdReverseAnimation", nullptr, "CmdComment", "CmdImageComment",
                 "CmdTransparency"});
    QMenu* Selection = menuBar()->addMenu(QStringLiteral("&Selection"));
    Add(Selection, {"CmdSelectWhole", "CmdCenterInFrame", "CmdCopyToAll", nullptr, "CmdRotateSelection",
                    "CmdHorizFlip", "CmdVertFlip", nullptr, "CmdGrayscale", "CmdInvert", "CmdHSL", "CmdShadow"});
    QMenu* Animation = menuBar()->addMenu(QStringLiteral("&Animation"));
    Add(Animation, {"CmdAnimate", "CmdPause", "CmdRewind", "CmdPreviousFrame", "CmdNextFrame", "CmdForward",
                    "CmdWebPreview", nullptr, "CmdResizeAnimation", "CmdCropEdges", "CmdCanvasSize", "CmdGray",
                    nullptr, "CmdRemoveDuplicates", "CmdChangeSpeed", "CmdReduceFrameRate", "CmdPingPong", nullptr,
                    "CmdOnionSkin", "CmdOnionSkinOptions", nullptr, "CmdEffect", "CmdTextEffect", "CmdInsertPicture",
                    "CmdInsertClipart", "CmdWebSearch", "CmdRecordScreen", "CmdImportAVI", "CmdBanWizard", "CmdBtnWizard"});
    QMenu* Help = menuBar()->addMenu(QStringLiteral("&Help"));
    Add(Help, {"CmdHelp", "CmdTutorial", "CmdDemo", nullptr, "CmdAbout"});
}

void TMainForm::BuildRibbon()
{
    TActionSet& A = *FActions;
    FQuickAccess = new QToolBar(QStringLiteral("Quick Access"), this);
    FQuickAccess->setObjectName(QStringLiteral("QuickAccess"));
    FQuickAccess->setMovable(false);
    FQuickAccess->setIconSize(QSize(16, 16));
    // Each name is looked up once; an unknown name throws before the bar is added to the window.
    for (const char* Name : {"CmdNew", "CmdNewWizard", "CmdOpen", "CmdSave", "CmdOptimize", "CmdUndo", "CmdRedo"})
        FQuickAccess->addAction(A[Name]);
    addToolBar(Qt::TopToolBarArea, FQuickAccess);

    FRibbon = new TRibbon(this);
    // Turns names into the action list for a ribbon group. Null entries pass through unchanged to
    // AddGroup.
    auto L = [&](std::initializer_list<const char*> Names) {
        QList<QAction*> List;
        for (const char* Name : Names) List << (Name ? A[Name] : nullptr);
        return List;
    };
    // The value AddTab returns is what the following AddGroup calls use to place their groups on
    // this tab.
    const int Home = FRibbon->AddTab("tabHome", QStringLiteral("Home"));
    FRibbon->AddGroup(Home, "grpClipboard", QStringLiteral("Clipboard"), L({"CmdPaste", "CmdCut", "CmdCopy"}));
    FRibbon->AddGroup(Home, "grpSize", QStringLiteral("Size"), L({"CmdResizeAnimation", "CmdCropEdges", "CmdCanvasSize"}));
    FRibbon->AddGroup(Home, "grpInsert", QStringLiteral("Insert"),
                      L({"CmdEffect", "CmdTextEffect", "CmdInsertPicture", "CmdInsertClipart", "CmdWebSearch"}));
    FRibbon->AddGroup(Home, "grpPreview", QStringLiteral("Preview"), L({"CmdAnimate", "CmdWebPreview"}));
    FRibbon->AddGroup(Home, "grpVideo", QStringLiteral("Video"), L({"CmdRecordScreen", "CmdImportAVI"}));
    const int Frames = FRibbon->AddTab("tabFrames", QStringLiteral("Frames"));
    FRibbon->AddGroup(Frames, "grpFrame", QStringLiteral("Frame"),
                      L({"CmdInsert", "CmdInsertBlank", "CmdDelete", "CmdDuplicate", nullptr, "CmdUp", "CmdDown", nullptr,
                         "CmdEditFrame", nullptr, "CmdSelectAll", "CmdExportFrame", "CmdReverseFrames"}));
    // Drawing frame by frame happens here, so the neighbouring frames are shown from here.
    FRibbon->AddGroup(Frames, "grpOnionSkin", QStringLiteral("Onion Skin"), L({"CmdOnionSkin", "CmdOnionSkinOptions"}));
    const int Selection = FRibbon->AddTab("tabSelection", QStringLiteral("Selection"));
    FRibbon->AddGroup(Selection, "grpSelection", QStringLiteral("Selection"),
                      L({"CmdSelectWhole", "CmdCenterInFrame", "CmdCopyToAll"}));
    FRibbon->AddGroup(Selection, "grpRotation", QStringLiteral("Rotation"),
                      L({"CmdRotateSelection", "CmdHorizFlip", "CmdVertFlip"}));
    FRibbon->AddGroup(Selection, "grpAdjustments", QStringLiteral("Adjustments"),
                      L({"CmdGrayscale", "CmdInvert", "CmdHSL", "CmdShadow"}));
    const int Animation = FRibbon->AddTab("tabAnimation", QStringLiteral("Animation"));
    FRibbon->AddGroup(Animation, "grpPreview", QStringLiteral("Preview"), L({"CmdAnimate", "CmdWebPreview"}));
    FRibbon->AddGroup(Animation, "grpSize", QStringLiteral("Size"),
                      L({"CmdResizeAnimation", "CmdCropEdges", "CmdCanvasSize"}));
    FRibbon->AddGroup(Animation, "grpTransform", QStringLiteral("Transform"),
                      L({"CmdReverseAnimation", nullptr, "CmdGray"}));
    FRibbon->AddGroup(Animation, "grpTiming", QStringLiteral("Timing"),
                      L({"CmdRemoveDuplicates", "CmdChangeSpeed", "CmdReduceFrameRate", "CmdPingPong"}));
    FRibbon->AddGroup(Animation, "grpOutput", QStringLiteral("Output"), L({"CmdHTML", "CmdExportAVI", "CmdExportToFlash", "CmdSend"}));
    FRibbon->AddGroup(Animation, "grpVideo", QStringLiteral("Video"), L({"CmdImportAVI"}));
    const int Help = FRibbon->AddTab("tabHelp", QStringLiteral("Help"));
    FRibbon->AddGroup(Help, "grpHelp", QStringLiteral("Help"), L({"CmdHelp", "CmdTutorial", "CmdDemo", "CmdAbout"}));
    // Switching ribbon tabs reruns the enable rules.
    connect(FRibbon, &QTabWidget::currentChanged, this, [this] { UpdateActions(); });
    // The ribbon's file button toggles the backstage: it shows the backstage when hidden and hides
    // it when shown.
    connect(FRibbon->FileButton(), &QToolButton::clicked, this, [this] { ShowBackstage(!BackstageVisible()); });
}

void TMainForm::BuildWorkspace()
{
    TActionSet& A = *FActions;
    FWorkspace = new QWidget(this);
    FWorkspace->setObjectName(QStringLiteral("Workspace"));

    pcEditor = new QTabWidget(FWorkspace);
    pcEditor->setObjectName(QStringLiteral("pcEditor"));
    FEditPage = new QWidget(pcEditor);
    FEditPage->setObjectName(QStringLiteral("EditPage"));
    auto* EditLayout = new QVBoxLayout(FEditPage);
    EditLayout->setContentsMargins(0, 0, 0, 0);
    // The editor area and the empty hint share one layout. UpdateEmptyLayout shows exactly one of
    // the two.
    EditLayout->addWidget(BuildEditorArea(FEditPage));

    // While the document is empty a hint takes the editor's place.
    FEmptyHint = new QWidget(FEditPage);
    FEmptyHint->setObjectName(QStringLiteral("EmptyHint"));
    auto* HintLayout = new QVBoxLayout(FEmptyHint);
    HintLayout->addStretch(1);
    auto HintLine = [&](const QString& Before, QAction* Action, const QString& After) {
        auto* Row = new QHBoxLayout;
        Row->addStretch(1);
        Row->addWidget(new QLabel(Before, FEmptyHint));
        auto* Icon = new QLabel(FEmptyHint);
        Icon->setPixmap(Action->icon().pixmap(20, 20));
        Row->addWidget(Icon);
        Row->addWidget(new QLabel(After, FEmptyHint));
        Row->addStretch(1);
        HintLayout->addLayout(Row);
    };
    // The hint lines show the actions' own icons at 20x20 pixels, so they must be built after
    // BuildActions has set the icons.
    HintLine(QStringLiteral("To add picture frame, click "), A["CmdInsert"], QStringLiteral(" on the toolbar"));
    HintLine(QStringLiteral("To create blank frame, click "), A["CmdInsertBlank"], QStringLiteral(" on the toolbar"));
    HintLayout->addStretch(1);
    EditLayout->addWidget(FEmptyHint);
    pcEditor->addTab(FEditPage, QStringLiteral("Edit"));
    pcEditor->addTab(BuildPreviewPage(), QStringLiteral("Preview"));
    // Entering the preview tab builds the preview and starts playback. Leaving it stops playback
    // and drops the preview image; UpdateActions runs first in both cases.
    connect(pcEditor, &QTabWidget::currentChanged, this, [this] {
        UpdateActions();
        if (PreviewShowing()) {
            BuildPreview();
            FPlayer->SetAnimate(true);
            LayoutPreview();
        } else {
            StopPreview();
            ClearPreviewImage();  // no preview copy stays in memory while editing
        }
    });

    // The property pages keep their height and cannot be collapsed; extra height goes to the
    // editor tabs.
    auto* Right = new QSplitter(Qt::Vertical, FWorkspace);
    Right->setObjectName(QStringLiteral("RightPanel"));
    Right->addWidget(pcEditor);
    Right->addWidget(BuildPropertyPages());
    Right->setStretchFactor(0, 1);
    Right->setStretchFactor(1, 0);
    Right->setCollapsible(1, false);

    // The frame panel starts 230 pixels wide beside 790 for the right side. Its stretch factor of
    // 0 gives any extra width to the right panel.
    auto* Split = new QSplitter(Qt::Horizontal, FWorkspace);
    Split->setObjectName(QStringLiteral("MainSplitter"));
    Split->addWidget(BuildFramePanel());
    Split->addWidget(Right);
    Split->setStretchFactor(0, 0);
    Split->setStretchFactor(1, 1);
    Split->setSizes({230, 790});
    auto* WorkLayout = new QVBoxLayout(FWorkspace);
    WorkLayout->setContentsMargins(4, 4, 4, 0);
    WorkLayout->addWidget(Split);

    // The backstage receives the action set as well as the callbacks set just below.
    FBackstage = new TBackstage(A, this);
    FBackstage->OnClose = [this] { ShowBackstage(false); };
    FBackstage->OnDontShowClicked = [this](bool Checked) { FSettings.WelcomeScreen = !Checked; };
    // Only the blank choice hides the backstage itself. The wizard choice calls CmdNew(true)
    // directly.
    FBackstage->OnNewBlank = [this] {
        ShowBackstage(false);
        CmdNew(false);
    };
    FBackstage->OnNewWithWizard = [this] { CmdNew(true); };
    FBackstage->OnOpenRecent = [this](const QString& Path) { OpenRecent(Path); };

    // The workspace and the backstage are the stack's two pages. BackstageVisible compares the
    // current page with FBackstage.
    FMainStack = new QStackedWidget(this);
    FMainStack->addWidget(FWorkspace);
    FMainStack->addWidget(FBackstage);

    auto* Central = new QWidget(this);
    auto* Layout = new QVBoxLayout(Central);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    // The ribbon stays above both pages of the stack, and the stack takes all spare height.
    Layout->addWidget(FRibbon);
    Layout->addWidget(FMainStack, 1);
    setCentralWidget(Central);
}

void TMainForm::BuildStatusBar()
{
    // Minimum widths in pixels at 96 DPI, indexed by panel number. At 144 DPI, 70 becomes 70 * 144
    // / 96 = 105. The entry for the short-delays panel is not used.
    static constexpr int Widths[6] = {50, 70, 65, 55, 55, 50};
    for (int I = 0; I < StatusPanels; ++I) {
        FStatus[I] = new QLabel(statusBar());
        FStatus[I]->setObjectName(QStringLiteral("StatusPanel%1").arg(I));
        FStatus[I]->setFrameShape(QFrame::StyledPanel);
        // The short-delays warning is red and bold, hidden until UpdateStatusBar finds short
        // delays, and permanent, so it stays at the bar's right end.
        if (I == spShortDelays) {
            FStatus[I]->setStyleSheet(QStringLiteral("color: #a33; font-weight: bold;"));
            FStatus[I]->hide();
            statusBar()->addPermanentWidget(FStatus[I]);
            continue;
        }
        FStatus[I]->setMinimumWidth(Widths[I] * logicalDpiX() / 96);
        // Panels with an index up to spSelection are centred. The ones after it keep the default
        // alignment.
        if (I <= spSelection) FStatus[I]->setAlignment(Qt::AlignCenter);
        // The message panel takes the spare width.
        if (I == spMessage) statusBar()->addWidget(FStatus[I], 1);
        else statusBar()->addWidget(FStatus[I]);
    }
}

void TMainForm::Retranslate()
{
    FActions->Retranslate();
    FRibbon->Retranslate();
    // The caption includes the translated application title, so it is rebuilt too.
    UpdateCaption();
}

void TMainForm::ApplyWizardVisibility()
{
    // With the wizard on, New already opens it.
    (*FActions)["CmdNewWizard"]->setVisible(!FSettings.UseWizard);
}

// ---- settings -------------------------------------------------------------------------------

void TMainForm::ReadSettings()
{
    // The statics first get built-in values. After the settings are read, they take the values
    // stored in FSettings.
    TEditableImage::DefaultColorReduction = TColorReduction::rmQuantizeWindows;
    TEditableImage::DefaultDitherMode = TDitherMode::dmFloydSteinberg;
    TEditableImage::KeepUnchangedImages = true;
    TSettingsKey Key;
    FSettings.Read(*Key);
    TEditableImage::DefaultColorReduction = FSettings.ColorReduction;
    TEditableImage::DefaultDitherMode = FSettings.Dithering;
    TEditableImage::KeepUnchangedImages = FSettings.KeepOriginalImages;
    FRecent.Read(*Key);
    FOpenFolder = Key->value("OpenDialogFolder").toString();
    FSaveFolder = Key->value("SaveDialogFolder").toString();
    const QStringList Colors = Key->value("CustomColors").toStringList();
    // Only as many saved colours as the dialog has slots are applied. Extra entries are ignored,
    // and slots without an entry keep their colour.
    for (int I = 0; I < Colors.size() && I < QColorDialog::customCount(); ++I)
        QColorDialog::setCustomColor(I, QColor::fromString(Colors[I]));
    const QByteArray Geometry = Key->value("WindowPlacement").toByteArray();
    // Falls back to 1100 x 720 when no geometry was saved or the saved geometry cannot be
    // restored.
    if (Geometry.isEmpty() || !restoreGeometry(Geometry)) resize(1100, 720);
}

void TMainForm::WriteSettings()
{
    TSettingsKey Key;
    // The statics may have changed since they were read, for example through the Options dialog.
    // They are copied back into FSettings before it is written.
    FSettings.ColorReduction = TEditableImage::DefaultColorReduction;
    FSettings.Dithering = TEditableImage::DefaultDitherMode;
    FSettings.KeepOriginalImages = TEditableImage::KeepUnchangedImages;
    FSettings.TakeToolValues(FImg.FEditor);
    FSettings.InterfaceLanguage = TDataMain::Instance().Language();
    FSettings.Write(*Key);
    FRecent.Write(*Key);
    Key->setValue("OpenDialogFolder", FOpenFolder);
    Key->setValue("SaveDialogFolder", FSaveFolder);
    QStringList Colors;
    // Each colour is saved as a #AARRGGBB name, which QColor::fromString reads back in
    // ReadSettings.
    for (int I = 0; I < QColorDialog::customCount(); ++I) Colors << QColorDialog::customColor(I).name(QColor::HexArgb);
    Key->setValue("CustomColors", Colors);
    Key->setValue("WindowPlacement", saveGeometry());
    Key->sync();  // a failure to write is ignored
    WriteTextEffectSettings();
}

void TMainForm::AddRecent(const QString& Path)
{
    // Stored as an absolute path, so a file first opened through a relative path still opens from
    // the list later.
    FRecent.Add(QFileInfo(Path).absoluteFilePath());
    RefreshRecentLists();
}

void TMainForm::RefreshRecentLists()
{
    // The backstage list and the File menu's submenu are both rebuilt from the same items.
    FBackstage->SetRecentFiles(FRecent.Items());
    FRecentMenu->clear();
    for (const QString& Path : FRecent.Items()) {
        // A path's '&' is doubled so that it shows literally instead of marking a shortcut letter.
        // The handler keeps the unescaped path.
        QAction* Entry = FRecentMenu->addAction(QString(Path).replace(u'&', QStringLiteral("&&")));
        connect(Entry, &QAction::triggered, this, [this, Path] { OpenRecent(Path); });
    }
    // An empty list leaves the submenu disabled.
    FRecentMenu->setEnabled(!FRecent.Items().isEmpty());
}

void TMainForm::OpenRecent(const QString& Path)
{
    // Cancelling the save question leaves the current document open and untouched.
    if (!AskSaveChanges()) return;
    try {
        OpenGIF(Path, false, {}, true, false);
    } catch (...) {
        // Called inside the catch block, because ShowOpenError rethrows the exception that is
        // being handled.
        ShowOpenError(Path);
    }
}

// ---- refreshing -----------------------------------------------------------------------------

bool TMainForm::BackstageVisible() const
{
    // True when the stack's current page is the backstage.
    return FMainStack->currentWidget() == FBackstage;
}

void TMainForm::ShowBackstage(bool Show)
{
    // Showing the backstage always starts on its welcome page. The ribbon is disabled while it
    // shows and enabled again when it hides.
    if (Show) FBackstage->ShowPage(TBackstage::bpWelcome);
    FMainStack->setCurrentWidget(Show ? static_cast<QWidget*>(FBackstage) : FWorkspace);
    FRibbon->setEnabled(!Show);
}

void TMainForm::WelcomeTimerFired()
{
    FWelcomeTimer.stop();
    RefreshRecentLists();
    // Shows the backstage only if the welcome setting is on and the document is still empty, so a
    // document loaded before the timer fires keeps the workspace.
    if (FSettings.WelcomeScreen && FImg.Empty) ShowBackstage(true);
}

QString TMainForm::StatusText(TStatusPanel Panel) const
{
    // Panel is used directly as an index into FStatus.
    return FStatus[Panel]->text();
}

void TMainForm::SetStatusMessage(const QString& Text)
{
    FStatus[spMessage]->setText(Text);
}

void TMainForm::UpdateCaption()
{
    QString Caption = Tr(msgkey::strAppTitle);
    if (!FFileName.isEmpty()) Caption += QStringLiteral(" - ") + QFileInfo(FFileName).fileName();
    setWindowTitle(Caption);
}

void TMainForm::UpdateStatusBar()
{
    // The panels show the save format's short name, the size, the frame count and the total
    // duration.
    FStatus[spVersion]->setText(QString::fromLatin1(SaveFormatShortName(FFileFormat)));
    FStatus[spSize]->setText(QStringLiteral("%1 x %2").arg(FImg.ScreenWidth).arg(FImg.ScreenHeight));
    FStatus[spFrames]->setText(QStringLiteral("%1 frames").arg(FImg.Count));
    FStatus[spDuration]->setText(FormatSeconds(FImg.GetAnimationDuration()));
    std::vector<int> Selected = SelectedFrames();
    // With no frames selected, the current frame, if valid, counts as the selection.
    if (Selected.empty() && FImg.FrameIndex >= 0 && FImg.FrameIndex < FImg.Count) Selected.push_back(FImg.FrameIndex);
    const QString Length = FormatSeconds(FramesDuration(FImg, Selected));
    // An empty selection shows nothing. One frame shows "Frame: " and its length. More frames show
    // the count and their total, for example "3 selected: 0.30 s" for three frames of a tenth of a
    // second, if FormatSeconds writes it that way.
    FStatus[spSelection]->setText(Selected.empty()      ? QString()
                                  : Selected.size() == 1 ? QStringLiteral("Frame: %1").arg(Length)
                                                         : QStringLiteral("%1 selected: %2").arg(Selected.size()).arg(Length));
    const int Short = CountShortDelays(FImg);
    // The warning is shown only when at least one short delay is found; otherwise its text is
    // cleared and it hides.
    FStatus[spShortDelays]->setText(Short == 0 ? QString() : ShortDelaysWarning(Short));
    FStatus[spShortDelays]->setVisible(Short > 0);
}

void TMainForm::UpdateEmptyLayout()
{
    const bool Empty = FImg.Empty;
    // Computed before the visibility changes, so it is true only when the editor is about to
    // appear.
    const bool Shows = !Empty && !FEditorArea->isVisible();
    FEmptyHint->setVisible(Empty);
    FEditorArea->setVisible(!Empty);
    // The editor appears with the first frame: it takes the keyboard unless something the user
    // sees has it (nothing had it while the editor was hidden).
    if (Shows && (!focusWidget() || !focusWidget()->isVisible())) FocusKeyReceiver();
    // While the document is empty, the property pages are disabled and every editor tab except
    // Edit is disabled.
    pcProperties->setEnabled(!Empty);
    for (int I = 0; I < pcEditor->count(); ++I)
        if (pcEditor->widget(I) != FEditPage) pcEditor->setTabEnabled(I, !Empty);
    // Loading the first frame closes the backstage, if it is showing.
    if (!Empty && BackstageVisible()) ShowBackstage(false);
}

// Recomputes every enable rule from the current state. It runs on many events, so its only effect
// is on enabled states, plus the frame-speed control.
void TMainForm::UpdateActions()
{
    TActionSet& A = *FActions;
    const bool NotEmpty = !FImg.Empty;
    const bool HasFrame = NotEmpty && FImg.FrameIndex >= 0;
    std::vector<int> Selected = SelectedFrames();
    // As in the status bar, the current frame stands in for an empty selection.
    if (Selected.empty() && HasFrame) Selected.push_back(FImg.FrameIndex);
    auto IsSelected = [&](int I) { return std::find(Selected.begin(), Selected.end(), I) != Selected.end(); };
    const bool Floating = FImg.FEditor.Selection.IsSelected;
    const bool Playing = FPlayer->Animate();

    for (const char* Name : {"CmdSave", "CmdSaveAs", "CmdSelectAll", "CmdExportAVI", "CmdExportAllFrames",
                             "CmdExportToFlash", "CmdOptimize", "CmdResizeAnimation", "CmdCanvasSize", "CmdGray",
                             "CmdCropEdges", "CmdWebPreview", "CmdReverseAnimation", "CmdSend", "CmdHTML", "CmdRewind",
                             "CmdPreviousFrame", "CmdNextFrame", "CmdForward", "CmdGrayscale", "CmdInvert",
                             "CmdHorizFlip", "CmdVertFlip", "CmdShadow", "CmdHSL", "CmdSelectWhole", "CmdComment"})
        TActionSet::SetEnabled(A[Name], NotEmpty);
    for (const char* Name : {"CmdCut", "CmdCopy", "CmdCopySel", "CmdDelete", "CmdEffect", "CmdTextEffect",
                             "CmdReverseFrames", "CmdExportFrame", "CmdInsertPicture", "CmdInsertClipart",
                             "CmdImageComment", "CmdTransparency", "CmdRotateSelection"})
        TActionSet::SetEnabled(A[Name], HasFrame);
    // Edit Frame and Duplicate need at most one selected frame, where the current frame counts as
    // the selection.
    for (const char* Name : {"CmdEditFrame", "CmdDuplicate"})
        TActionSet::SetEnabled(A[Name], HasFrame && Selected.size() <= 1);
    // Removing duplicates and reducing the frame rate need two frames; ping-pong, below, needs
    // three.
    for (const char* Name : {"CmdRemoveDuplicates", "CmdReduceFrameRate"}) TActionSet::SetEnabled(A[Name], FImg.Count >= 2);
    TActionSet::SetEnabled(A["CmdChangeSpeed"], NotEmpty);
    if (FFrameSpeed) FFrameSpeed->setEnabled(HasFrame);
    TActionSet::SetEnabled(A["CmdPingPong"], FImg.Count >= 3);
    // Up is off when frame 0 is selected, and Down when the last frame is. With an empty document,
    // Count - 1 is -1, but HasFrame is already false.
    TActionSet::SetEnabled(A["CmdUp"], HasFrame && !IsSelected(0));
    TActionSet::SetEnabled(A["CmdDown"], HasFrame && !IsSelected(FImg.Count - 1));
    TActionSet::SetEnabled(A["CmdUndo"], FUndo.CanUndo());
    TActionSet::SetEnabled(A["CmdRedo"], FUndo.CanRedo());
    TActionSet::SetEnabled(A["CmdPaste"], CanPasteFrames(QApplication::clipboard()->mimeData()));
    // Preview is disabled only while it plays with the preview tab showing. Pause needs playback.
    TActionSet::SetEnabled(A["CmdAnimate"], NotEmpty && !(Playing && PreviewShowing()));
    TActionSet::SetEnabled(A["CmdPause"], NotEmpty && Playing);
    for (const char* Name : {"CmdCenterInFrame", "CmdCopyToAll"}) TActionSet::SetEnabled(A[Name], NotEmpty && Floating);
    // Always wanted on, but SetEnabled still keeps any of these disabled until they are bound.
    for (const char* Name : {"CmdNew", "CmdOpen", "CmdExit", "CmdOptions", "CmdHelp", "CmdTutorial", "CmdDemo",
                             "CmdAbout", "CmdNewWizard", "CmdBanWizard", "CmdBtnWizard", "CmdImportAVI", "CmdRecordScreen", "CmdWebSearch",
                             "CmdInsert", "CmdInsertBlank", "CmdOnionSkin",
                             "CmdOnionSkinOptions"})
        TActionSet::SetEnabled(A[Name], true);
}

// ---- events ---------------------------------------------------------------------------------

bool TMainForm::event(QEvent* Event)
{
    // Handled here and reported as consumed, so QMainWindow does not also show the tip as a
    // temporary status bar message.
    if (Event->type() == QEvent::StatusTip) {
        // The long part of a hint goes to the message panel; leaving a control brings back "Ready".
        const QString Tip = static_cast<QStatusTipEvent*>(Event)->tip();
        SetStatusMessage(Tip.isEmpty() ? QStringLiteral("Ready") : Tip);
        return true;
    }
    // The state may have changed while another window was active, so activation reruns the enable
    // rules.
    if (Event->type() == QEvent::WindowActivate) UpdateActions();
    // The editor takes the keyboard when the window shows: until then its key receiver was hidden,
    // and the window would give the keyboard to its first control (the ribbon's tabs).
    if (Event->type() == QEvent::Show && (!focusWidget() || !focusWidget()->isVisible())) FocusKeyReceiver();
    return QMainWindow::event(Event);
}

bool TMainForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // A click on the background-colour panel opens the colour picker on release, and the release
    // goes no further.
    if (Watched == pnlBackground && Event->type() == QEvent::MouseButtonRelease) {
        PickBackgroundColor();
        return true;
    }
    // While a file loads, Esc anywhere asks to abort it.
    if (FLoading && Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
        FAborting = true;
        return true;
    }
    return QMainWindow::eventFilter(Watched, Event);
}

void TMainForm::closeEvent(QCloseEvent* Event)
{
    // Ignoring the event keeps the window open when the user cancels the save question.
    if (AskSaveChanges()) Event->accept();
    else Event->ignore();
}

void TMainForm::Progress(TProgressStage Stage, int PercentDone, const std::string& Msg)
{
    // Any stage other than running resets the bar to 0.
    if (Stage != TProgressStage::psRunning) {
        FProgressPos = 0;
        FProgress.DrawProgress(0);
    } else if (PercentDone >= FProgressPos + 10) {
        FProgressPos = PercentDone;
        FProgress.DrawProgress(PercentDone);
    }
    if (!Msg.empty()) {
        SetStatusMessage(QString::fromStdString(Msg));
        // repaint draws at once, because outside loading no event loop turn may come before the
        // work ends.
        statusBar()->repaint();
    }
    if (FLoading) {
        // Lets Esc through to the event filter.
        QCoreApplication::processEvents();
        if (FAborting) {
            FAborting = false;
            // The flag is reset before the throw, so the next load starts clean. The exception
            // leaves through the image's progress callback into the loading code.
            throw ELoadAborted{};
        }
    }
}

void TMainForm::ShowError(const QString& Text)
{
    QMessageBox::critical(this, Tr(msgkey::strAppTitle), Text);
}

void TMainForm::ShowOpenError(const QString& Path)
{
    try {
        // Must be called from inside a catch block: it rethrows the current exception to inspect
        // its type. Outside one, throw; calls std::terminate.
        throw;
    } catch (const EDocumentError& E) {
        // The store's out-of-room message is shown as it is, whatever kind of file was being
        // opened.
        if (E.what() == std::string(store_msg::NoRoom)) {
            ShowError(QString::fromUtf8(E.what()));
            return;
        }
        // A project file says what is wrong with it (damaged, newer).
        if (HasProjectExtension(QFile::encodeName(Path).toStdString()) || IsProjectFile(QFile::encodeName(Path).toStdString())) {
            ShowError(QStringLiteral("The file %1 could not be opened.\n\n%2").arg(Path, QString::fromUtf8(E.what())));
            return;
        }
    } catch (...) {
    }
    ShowError(TrFormat(msgkey::strNotValidAnimation, Path));
}

void TMainForm::CmdOptions()
{
    TOptionsForm Form(this);
    // Points the language list at the lang directory of the data folder before the dialog runs.
    TDataMain::Instance().SetLanguageFolder(DataFolder() + QStringLiteral("/lang"));
    // On acceptance, the image statics, recovery, the language and the texts follow the new
    // settings. Retranslate comes after SelectLanguage, so it reads the new language.
    if (Form.Execute(FSettings)) {
        TEditableImage::DefaultColorReduction = FSettings.ColorReduction;
        TEditableImage::DefaultDitherMode = FSettings.Dithering;
        TEditableImage::KeepUnchangedImages = FSettings.KeepOriginalImages;
        ApplyRecoverySettings();
        TDataMain::Instance().SelectLanguage(FSettings.InterfaceLanguage);
        Retranslate();
        FBackstage->SetDontShow(!FSettings.WelcomeScreen);
        if (FRecordForm) FRecordForm->SetBackend(FSettings.RecordBackend);
    }
    // Runs whatever the dialog's result.
    ApplyWizardVisibility();
}

void TMainForm::UndoOrRedo(bool Redo)
{
    // Does nothing when the history has no step in that direction.
    if (Redo ? !FUndo.CanRedo() : !FUndo.CanUndo()) return;
    // The preview is stopped and dropped before the history replaces the frames it shows.
    StopPreview();
    ClearPreviewImage();
    // The preview is set to play RepeatCount + 1 times; a repeat count of 2 gives 3.
    FTimesToAnimatePreview = FImg.RepeatCount + 1;
    if (Redo) FUndo.Redo(FImg);
    else FUndo.Undo(FImg);
    FModified = true;
    FKeepSelectionOnLoad = true;  // the history restored the selection of this frame
    RefreshAll();
    // The flag is on only while RefreshAll runs.
    FKeepSelectionOnLoad = false;
}

void TMainForm::OpenCommandLine(const QStringList& Arguments)
{
    // An unquoted path with spaces arrives as several words; a file manager passes several files
    // as separate words, which open as the Open command opens a choice of several files.
    const QString Joined = Arguments.join(u' ');
    // For example, "My" and "Film.gif" join into "My Film.gif". That is a file, so one file opens.
    // For "a.gif" and "b.gif", when no file is named "a.gif b.gif", both open through OpenFiles. A
    // single argument always takes the OpenGIF path.
    const bool SeveralFiles = Arguments.size() > 1 && !QFileInfo(Joined).isFile() &&
                              std::all_of(Arguments.begin(), Arguments.end(),
                                          [](const QString& A) { return QFileInfo(A).isFile(); });
    if (SeveralFiles) {
        OpenFiles(Arguments);
        return;
    }
    try {
        OpenGIF(Joined, false, {}, true, false);
    } catch (...) {
        // A path that cannot be opened leaves the new empty document, without a message.
    }
}

void TMainForm::CmdAbout()
{
    // The links are read from the data folder each time the box opens.
    ShowAboutBox(this, ReadProductLinks(DataFolder()));
}

}  // namespace loomstep

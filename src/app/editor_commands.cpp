// The editor's tool bar, option pages, colours and keys, and the commit of each stroke.

#include <QActionGroup>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSet>
#include <QTabWidget>
#include <QTimer>
#include <QGridLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "app_texts.h"
#include "color_picker.h"
#include "editor_tools.h"
#include "editor_view.h"
#include "fill_form.h"
#include "frame_list.h"
#include "main_form.h"
#include "tool_options.h"

namespace loomstep {

namespace {

// The action of each tool, in tool bar order.
constexpr std::pair<const char*, TEditTool> ToolActions[] = {
    {"CmdToolArrow", TEditTool::etArrow},         {"CmdToolSelect", TEditTool::etSelect},
    {"CmdToolFill", TEditTool::etFill},           {"CmdToolSpecialFill", TEditTool::etSpecialFill},
    {"CmdToolLine", TEditTool::etLine},           {"CmdToolBrush", TEditTool::etBrush},
    {"CmdToolRect", TEditTool::etRectangle},      {"CmdToolText", TEditTool::etText},
    {"CmdToolEllipse", TEditTool::etEllipse},     {"CmdToolRoundRect", TEditTool::etRoundRect},
    {"CmdToolPipete", TEditTool::etColorPick},    {"CmdToolEraser", TEditTool::etErase},
    {"CmdToolReplacer", TEditTool::etColorReplacer}, {"CmdToolAirbrush", TEditTool::etAirBrush},
    {"CmdToolZoom", TEditTool::etZoomIn},         {"CmdToolZoomOut", TEditTool::etZoomOut},
};

// The tool whose button shows for a state the editor enters by itself.
TEditTool ButtonTool(TEditTool Tool)
{
    switch (Tool) {
    case TEditTool::etMoveSelection:
    case TEditTool::etResizeSelection: return TEditTool::etSelect;
    case TEditTool::etBrushColorPick: return TEditTool::etBrush;
    case TEditTool::etColorReplacerColorPick: return TEditTool::etColorReplacer;
    default: return Tool;
    }
}

bool IsModifierKey(int Key)
{
    return Key == Qt::Key_Shift || Key == Qt::Key_Control || Key == Qt::Key_Alt || Key == Qt::Key_Meta;
}

// Hands key releases of a widget to the editor's tools; other events pass.
class TKeyForwarder : public QObject {
public:
    TKeyForwarder(TEditorTools& Tools, QObject* Parent) : QObject(Parent), FTools(Tools) {}

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        // A line edit claims Ctrl+C, Ctrl+A and the like for itself; the window's commands keep them.
        if (Event->type() == QEvent::ShortcutOverride) {
            Event->ignore();
            return true;
        }
        if (Event->type() == QEvent::KeyPress) {
            auto* K = static_cast<QKeyEvent*>(Event);
            if (K->isAutoRepeat()) return false;
            // A modifier joins every key held to a chord; a key pressed with one is a chord too.
            if (IsModifierKey(K->key())) FPlain.clear();
            else if (K->modifiers() & ChordModifiers) FPlain.remove(K->key());
            else FPlain.insert(K->key());
        }
        if (Event->type() == QEvent::KeyRelease) {
            auto* K = static_cast<QKeyEvent*>(Event);
            if (K->isAutoRepeat()) return false;
            // Tool letters and [ ] act only for a key pressed and released alone: the letter of a
            // Ctrl chord may come up before Ctrl (and its press went to the shortcut), whatever
            // modifiers its release reports. Without its text the release still moves or deletes
            // a selection.
            const bool Plain = FPlain.remove(K->key());
            FTools.KeyReleased(K->key(), K->modifiers(), Plain ? K->text() : QString());
        }
        return false;
    }

private:
    static constexpr Qt::KeyboardModifiers ChordModifiers =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    TEditorTools& FTools;
    QSet<int> FPlain;  // keys held that were pressed with no modifier and no modifier since
};

}  // namespace

QWidget* TMainForm::BuildEditorArea(QWidget* Parent)
{
    TActionSet& A = *FActions;
    FEditorArea = new QWidget(Parent);
    FEditorArea->setObjectName(QStringLiteral("EditorArea"));
    FEditView = new TEditorView(FEditorArea);
    FTools = new TEditorTools(FImg, FUndo, *FEditView, this);

    // Two columns of tool buttons, so that all sixteen fit beside a short view.
    FToolBar = new QWidget(FEditorArea);
    FToolBar->setObjectName(QStringLiteral("tbTools"));
    auto* Grid = new QGridLayout(FToolBar);
    Grid->setContentsMargins(0, 0, 0, 0);
    Grid->setSpacing(1);
    auto* Group = new QActionGroup(FToolBar);
    Group->setExclusive(true);
    int Index = 0;
    for (const auto& [Name, Tool] : ToolActions) {
        QAction* Action = A[Name];
        Action->setCheckable(true);
        Group->addAction(Action);
        auto* Button = new QToolButton(FToolBar);
        Button->setDefaultAction(Action);
        Button->setAutoRaise(true);
        Button->setIconSize(QSize(22, 22));
        Grid->addWidget(Button, Index / 2, Index % 2);
        ++Index;
        // The text tool is bound by its own dialog; until then it stays unavailable.
        if (Tool == TEditTool::etText) continue;
        A.Bind(Name, [this, Tool = Tool] { FTools->SelectTool(Tool); });
        Action->setEnabled(true);
    }
    FSwatches = new TColorSwatches(*FTools, FEditorArea);
    // Holds the keyboard focus for the editor while the Edit tab shows; never seen.
    FKeyReceiver = new QLineEdit(FEditorArea);
    FKeyReceiver->setObjectName(QStringLiteral("edKeys"));
    FKeyReceiver->setReadOnly(true);
    FKeyReceiver->setFrame(false);
    FKeyReceiver->setFixedSize(1, 1);
    FKeyReceiver->setContextMenuPolicy(Qt::NoContextMenu);
    auto* Forwarder = new TKeyForwarder(*FTools, this);
    FKeyReceiver->installEventFilter(Forwarder);

    FToolOptions = new TToolOptions(*FTools, FEditorArea);
    // The selection page carries the selection commands; the two that need a floating selection
    // show only while they can run.
    auto* SelRow = static_cast<QBoxLayout*>(FToolOptions->SelectionPage()->layout());
    for (const char* Name : {"CmdSelectWhole", "CmdCenterInFrame", "CmdCopyToAll"}) {
        auto* Button = new QToolButton(FToolOptions->SelectionPage());
        Button->setDefaultAction(A[Name]);
        Button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        Button->setAutoRaise(true);
        SelRow->insertWidget(SelRow->count() - 1, Button);
        if (QString::fromLatin1(Name) != QStringLiteral("CmdSelectWhole")) {
            QAction* Action = A[Name];
            Button->setVisible(Action->isEnabled());
            connect(Action, &QAction::changed, Button, [Button, Action] { Button->setVisible(Action->isEnabled()); });
        }
    }

    auto* Left = new QVBoxLayout;
    Left->setContentsMargins(0, 0, 0, 0);
    Left->setSpacing(0);
    Left->addWidget(FToolBar);
    Left->addWidget(FSwatches);
    Left->addWidget(FKeyReceiver);
    Left->addStretch(1);
    auto* Right = new QVBoxLayout;
    Right->setContentsMargins(0, 0, 0, 0);
    Right->setSpacing(2);
    Right->addWidget(FToolOptions);
    Right->addWidget(FEditView, 1);
    FToolOptions->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* Row = new QHBoxLayout(FEditorArea);
    Row->setContentsMargins(0, 0, 0, 0);
    Row->addLayout(Left);
    Row->addLayout(Right, 1);
    return FEditorArea;
}

void TMainForm::InitEditorTools()
{
    TActionSet& A = *FActions;
    TfmColorPickerEx::SetDataFolder(DataFolder());
    TEditorRecord& E = FImg.FEditor;
    E.ReplacerBrushSize = 1;
    E.ReplacerBrushStyle = 0;
    E.ReplacerReplace = E.BgCol;
    E.ReplacerWith = E.FgCol;
    E.AirbrushSize = 10;
    E.AirbrushStyle = 0;
    E.FillTolerance = 0;
    FFillForm = new TfmFill(this);

    FTools->OnCommitted = [this] {
        FModified = true;
        RefreshAll(true);
    };
    FTools->OnStatus = [this](const QString& Text) { SetStatusMessage(Text); };
    FTools->StatusText = [this] { return StatusText(spMessage); };
    FTools->OnToolChanged = [this] { EditorToolChanged(); };
    FTools->OnToolRequested = [this, &A](TEditTool Tool) {
        for (const auto& [Name, T] : ToolActions)
            if (T == Tool && A[Name]->isEnabled()) A[Name]->trigger();
    };
    FTools->OnColorsChanged = [this] {
        FSwatches->Refresh();
        FToolOptions->Refresh();
    };
    FTools->OnOptionsChanged = [this] { FToolOptions->Refresh(); };
    FTools->OnSpecialFill = [this](TBitmap32& BgImg) { return FFillForm->Execute(BgImg); };
    FTools->OnFocusKeys = [this] { FocusKeyReceiver(); };
    auto* Forwarder = new TKeyForwarder(*FTools, this);
    lstFrames->installEventFilter(Forwarder);
    connect(pcEditor, &QTabWidget::currentChanged, this, [this] { FocusKeyReceiver(); });
    // The blank-frame dialog chooses its colour as the background colour.
    connect(A["CmdInsertBlank"], &QAction::triggered, this, [this] { FSwatches->Refresh(); });

    InitSelection();
    InitTextAndShadow();
    FSwatches->Refresh();
    FToolOptions->Refresh();
    FEditView->SetZoomer(0);
    E.Zoomer = 0;
    FTools->SelectTool(TEditTool::etArrow, true);
    // Once the window shows, the editor takes the keys.
    QTimer::singleShot(0, this, [this] { FocusKeyReceiver(); });
}

void TMainForm::EditorToolChanged()
{
    const TEditTool Tool = FTools->Tool();
    const TEditTool Shown = ButtonTool(Tool);
    for (const auto& [Name, T] : ToolActions)
        if (T == Shown) (*FActions)[Name]->setChecked(true);
    FToolOptions->ShowPageFor(Tool);
    FToolOptions->Refresh();
}

void TMainForm::FocusKeyReceiver()
{
    if (pcEditor->currentWidget() == FEditPage && FKeyReceiver->isVisible()) FKeyReceiver->setFocus();
}

}  // namespace loomstep

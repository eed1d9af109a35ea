/*
 * Builds the full-window page with a fixed-width blue side column and a stacked area of two pages.
 * The side column holds Back, buttons bound to window actions and two checkable tabs that switch
 * the stack between Welcome and Export & Send. Most page buttons come from actions through
 * MakeActionButton, but the two "New" buttons are cut loose from their actions and call owner
 * callbacks instead. Every On* callback is tested before it is called, so an owner may leave any
 * of them unset. The stack index is used directly as a TPage, which only holds because the
 * constructor adds the pages in enum order.
 */
#include "backstage.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "main_actions.h"
#include "ribbon.h"

namespace loomstep {

namespace {

// A flat, full-width button with its icon beside the text.
QToolButton* Styled(QToolButton* B, int IconSize, int MinHeight)
{
    // Applied to every side and page button: the icon sits left of the text, and a fixed vertical
    // policy lets the button widen without growing taller than needed.
    B->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    B->setIconSize(QSize(IconSize, IconSize));
    B->setAutoRaise(true);
    B->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    B->setMinimumHeight(MinHeight);
    return B;
}

// Makes a plain button with no action behind it, used for Back and the two tabs.
QToolButton* SideButton(const QString& Text, QWidget* Parent)
{
    auto* B = new QToolButton(Parent);
    B->setText(Text);
    return Styled(B, 20, 34);
}

// The caption is the action's text at the moment the button is built.
QToolButton* SideAction(QAction* A, QWidget* Parent)
{
    return Styled(MakeActionButton(A, A->text(), Parent), 20, 34);
}

QToolButton* PageButton(QAction* A, const QString& Caption, QWidget* Parent)
{
    // Page buttons use 32-pixel icons, against 20 in the side column. The caption doubles as the
    // object name.
    QToolButton* B = Styled(MakeActionButton(A, Caption, Parent), 32, 44);
    B->setObjectName(Caption);
    return B;
}

// Creates a flat box with an empty vertical layout. Callers add widgets through layout(), and the
// recent-files list depends on this layout being a QVBoxLayout.
QGroupBox* Group(const QString& Title, QWidget* Parent)
{
    auto* Box = new QGroupBox(Title, Parent);
    Box->setFlat(true);
    Box->setStyleSheet(QStringLiteral("QGroupBox { font-weight: bold; }"));
    new QVBoxLayout(Box);
    return Box;
}

}  // namespace

TBackstage::TBackstage(TActionSet& Actions, QWidget* Parent)
    : QWidget(Parent), FPages(new QStackedWidget(this)), FRecentList(nullptr), FDontShow(nullptr)
{
    setObjectName(QStringLiteral("Backstage"));
    auto* Side = new QWidget(this);
    Side->setObjectName(QStringLiteral("BackstageSide"));
    Side->setAutoFillBackground(true);
    // The selectors are scoped to the object name "BackstageSide", so the page buttons on the
    // right keep the default look.
    Side->setStyleSheet(QStringLiteral("#BackstageSide { background: #2b579a; } #BackstageSide QToolButton { color: white; "
                                       "text-align: left; padding-left: 10px; } #BackstageSide QToolButton:checked, "
                                       "#BackstageSide QToolButton:hover { background: #3c6ab0; }"
                                       "#BackstageSide QToolButton:disabled { color: #9fb3d6; }"));
    Side->setFixedWidth(180);
    auto* SideLayout = new QVBoxLayout(Side);
    SideLayout->setContentsMargins(0, 8, 0, 8);
    SideLayout->setSpacing(0);
    auto* Back = SideButton(QStringLiteral("Back"), Side);
    Back->setObjectName(QStringLiteral("btnBackstageBack"));
    Back->setIcon(QIcon::fromTheme(QStringLiteral("go-previous")));
    connect(Back, &QToolButton::clicked, this, [this] { if (OnClose) OnClose(); });
    SideLayout->addWidget(Back);
    SideLayout->addSpacing(8);
    for (const char* Name : {"CmdOpen", "CmdSave", "CmdSaveAs", "CmdOptimize"})
        SideLayout->addWidget(SideAction(Actions[Name], Side));
    SideLayout->addSpacing(12);
    FWelcomeTab = SideButton(QStringLiteral("Welcome"), Side);
    // "&&" shows a literal '&'; a single '&' would be taken as a mnemonic marker.
    FExportTab = SideButton(QStringLiteral("Export && Send"), Side);
    // A QButtonGroup is exclusive by default, so checking one tab unchecks the other.
    auto* Tabs = new QButtonGroup(this);
    for (QToolButton* Tab : {FWelcomeTab, FExportTab}) {
        Tab->setCheckable(true);
        Tabs->addButton(Tab);
        SideLayout->addWidget(Tab);
    }
    connect(FWelcomeTab, &QToolButton::clicked, this, [this] { ShowPage(bpWelcome); });
    connect(FExportTab, &QToolButton::clicked, this, [this] { ShowPage(bpExportSend); });
    SideLayout->addSpacing(12);
    for (const char* Name : {"CmdOptions", "CmdExit"}) SideLayout->addWidget(SideAction(Actions[Name], Side));
    SideLayout->addStretch(1);

    // The order matters: Welcome gets index 0 and Export & Send gets 1, which matches bpWelcome
    // and bpExportSend.
    FPages->addWidget(MakeWelcome(Actions));
    FPages->addWidget(MakeExportSend(Actions));

    auto* Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    Layout->addWidget(Side);
    Layout->addWidget(FPages, 1);
    // Called last, because it needs both pages and both tab buttons to exist.
    ShowPage(bpWelcome);
}

QWidget* TBackstage::MakeWelcome(TActionSet& Actions)
{
    auto* Page = new QWidget(FPages);
    Page->setObjectName(QStringLiteral("WelcomePage"));
    auto* Title = new QLabel(QStringLiteral("Welcome to Loomstep"), Page);
    Title->setStyleSheet(QStringLiteral("font-size: 20pt; color: #2b579a;"));

    auto* Wizards = Group(QStringLiteral("Easy Wizards"), Page);
    QToolButton* NewWizard = PageButton(Actions["CmdNewWizard"], QStringLiteral("Create New Animation"), Wizards);
    // This button runs New with the wizard, also while the menu's wizard entry is hidden.
    disconnect(NewWizard, &QToolButton::clicked, Actions["CmdNewWizard"], &QAction::trigger);
    // A null slot removes every connection from the action's changed signal to this button. The
    // action's later enabled changes therefore no longer reach it, and it is forced enabled on the
    // next line.
    disconnect(Actions["CmdNewWizard"], &QAction::changed, NewWizard, nullptr);
    NewWizard->setEnabled(true);
    connect(NewWizard, &QToolButton::clicked, this, [this] { if (OnNewWithWizard) OnNewWithWizard(); });
    Wizards->layout()->addWidget(NewWizard);
    Wizards->layout()->addWidget(PageButton(Actions["CmdBanWizard"], QStringLiteral("Create Animated Banner"), Wizards));
    Wizards->layout()->addWidget(PageButton(Actions["CmdBtnWizard"], QStringLiteral("Create Animated Button"), Wizards));

    auto* Tasks = Group(QStringLiteral("General Tasks"), Page);
    QToolButton* NewBlank = PageButton(Actions["CmdNew"], QStringLiteral("Create New Blank Animation"), Tasks);
    // This button runs New without the wizard, whatever the setting says.
    disconnect(NewBlank, &QToolButton::clicked, Actions["CmdNew"], &QAction::trigger);
    // The click goes only to OnNewBlank. The CmdNew action stays connected to the button in the
    // other direction, so its state still updates the button.
    connect(NewBlank, &QToolButton::clicked, this, [this] { if (OnNewBlank) OnNewBlank(); });
    Tasks->layout()->addWidget(NewBlank);
    Tasks->layout()->addWidget(PageButton(Actions["CmdOpen"], QStringLiteral("Open Existing Animation"), Tasks));
    Tasks->layout()->addWidget(PageButton(Actions["CmdImportAVI"], QStringLiteral("Create from Video"), Tasks));
    Tasks->layout()->addWidget(PageButton(Actions["CmdRecordScreen"], QStringLiteral("Record Screen"), Tasks));

    auto* Help = Group(QStringLiteral("Help and Tutorials"), Page);
    Help->layout()->addWidget(PageButton(Actions["CmdTutorial"], QStringLiteral("View Quick Start Tutorial"), Help));

    auto* Recent = Group(QStringLiteral("Recent Animation Files"), Page);
    Recent->setObjectName(QStringLiteral("RecentFiles"));
    // Kept so that SetRecentFiles can refill this box later.
    FRecentList = static_cast<QVBoxLayout*>(Recent->layout());

    FDontShow = new QCheckBox(QStringLiteral("Don't show this Welcome Screen on startup"), Page);
    FDontShow->setObjectName(QStringLiteral("cbDontShowWelcome"));
    // clicked fires only on user clicks, not on setChecked, so SetDontShow never echoes back
    // through OnDontShowClicked.
    connect(FDontShow, &QCheckBox::clicked, this, [this](bool Checked) { if (OnDontShowClicked) OnDontShowClicked(Checked); });

    auto* Grid = new QGridLayout;
    Grid->setHorizontalSpacing(32);
    Grid->addWidget(Wizards, 0, 0);
    Grid->addWidget(Tasks, 0, 1);
    Grid->addWidget(Help, 1, 0);
    Grid->addWidget(Recent, 1, 1);
    Grid->setColumnStretch(0, 1);
    Grid->setColumnStretch(1, 1);
    auto* Layout = new QVBoxLayout(Page);
    Layout->setContentsMargins(32, 24, 32, 16);
    Layout->addWidget(Title);
    Layout->addSpacing(16);
    Layout->addLayout(Grid);
    Layout->addStretch(1);
    Layout->addWidget(FDontShow);
    return Page;
}

QWidget* TBackstage::MakeExportSend(TActionSet& Actions)
{
    auto* Page = new QWidget(FPages);
    Page->setObjectName(QStringLiteral("ExportSendPage"));
    auto* Box = Group(QStringLiteral("Export && Send"), Page);
    Box->layout()->addWidget(PageButton(Actions["CmdExportToFlash"], QStringLiteral("Export to Flash"), Box));
    Box->layout()->addWidget(PageButton(Actions["CmdExportAllFrames"], QStringLiteral("Export All Frames"), Box));
    Box->layout()->addWidget(PageButton(Actions["CmdSend"], QStringLiteral("Send via E-mail"), Box));
    Box->layout()->addWidget(PageButton(Actions["CmdExportAVI"], QStringLiteral("Export to AVI"), Box));
    auto* Layout = new QVBoxLayout(Page);
    Layout->setContentsMargins(32, 24, 32, 16);
    Layout->addWidget(Box);
    Layout->addStretch(1);
    return Page;
}

void TBackstage::ShowPage(TPage P)
{
    // setChecked does not emit clicked, so checking the tab here does not call ShowPage again.
    FPages->setCurrentIndex(P);
    (P == bpWelcome ? FWelcomeTab : FExportTab)->setChecked(true);
}

TBackstage::TPage TBackstage::Page() const
{
    return TPage(FPages->currentIndex());
}

void TBackstage::SetRecentFiles(const QStringList& Paths)
{
    // takeAt(0) runs until it returns null, which removes every entry. Both the entry's button and
    // its layout item are deleted.
    while (QLayoutItem* Item = FRecentList->takeAt(0)) {
        delete Item->widget();
        delete Item;
    }
    for (const QString& Path : Paths) {
        auto* Entry = new QToolButton(FRecentList->parentWidget());
        Entry->setObjectName(QStringLiteral("RecentFile"));
        // Shown as plain text: a file name may hold '&' (a mnemonic to buttons) or markup, which
        // tool tips would render.
        Entry->setText(QFileInfo(Path).fileName().replace(u'&', QStringLiteral("&&")));
        // The path is HTML-escaped, and "white-space:pre" keeps a long path on one line instead of
        // wrapping it.
        Entry->setToolTip(QStringLiteral("<p style='white-space:pre'>%1</p>").arg(Path.toHtmlEscaped()));
        // Stores the full path on the button, since the visible text is only the file name.
        Entry->setProperty("path", Path);
        Entry->setIcon(QIcon::fromTheme(QStringLiteral("image-gif")));
        Entry->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        Entry->setAutoRaise(true);
        Entry->setStyleSheet(QStringLiteral("QToolButton { color: #2b579a; text-decoration: underline; }"));
        // The path is captured by value, so each entry opens its own file even after the list it
        // came from is gone.
        connect(Entry, &QToolButton::clicked, this, [this, Path] { if (OnOpenRecent) OnOpenRecent(Path); });
        FRecentList->addWidget(Entry);
    }
}

void TBackstage::SetDontShow(bool Checked)
{
    // Sets the box without calling OnDontShowClicked, because only clicked is connected.
    FDontShow->setChecked(Checked);
}

}  // namespace loomstep

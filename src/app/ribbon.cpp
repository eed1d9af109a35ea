/*
 * Builds a ribbon on a tab widget: each page is a row of groups, and each group is a row of large
 * action buttons over a caption. MakeActionButton ties a button to a QAction's icon, tooltip and
 * states, and RibbonButton adds a wrapped caption and visibility. Tab pages and group captions
 * keep their text key and English title as properties, so Retranslate can look both up again.
 * AddTab must make a page before AddGroup fills it.
 */
#include "ribbon.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>

#include "app_texts.h"

namespace loomstep {

namespace {

// A long caption goes on two lines, broken at the space nearest its middle.
QString TwoLines(const QString& Text)
{
    if (Text.size() <= 10) return Text;
    qsizetype Best = -1;
    // Strict less-than keeps the first of two equally near spaces: "Paste Special Item" has 18
    // characters and middle 9, and its spaces at 5 and 13 are both 4 away, so it breaks at 5,
    // giving "Paste" over "Special Item".
    for (qsizetype I = 0; I < Text.size(); ++I)
        if (Text[I] == u' ' && (Best < 0 || std::abs(I - Text.size() / 2) < std::abs(Best - Text.size() / 2))) Best = I;
    // A long caption with no space stays on one line.
    if (Best < 0) return Text;
    return Text.left(Best) + u'\n' + Text.mid(Best + 1);
}

// Caption and visibility are renewed on each changed signal, because MakeActionButton keeps the
// text it was given.
QToolButton* RibbonButton(QAction* Action, QWidget* Parent)
{
    auto* B = MakeActionButton(Action, TwoLines(Action->text()), Parent);
    B->setVisible(Action->isVisible());
    QObject::connect(Action, &QAction::changed, B, [B, Action] {
        B->setText(TwoLines(Action->text()));
        B->setVisible(Action->isVisible());
    });
    B->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    B->setIconSize(QSize(32, 32));
    B->setAutoRaise(true);
    B->setMinimumWidth(52);
    return B;
}

QFrame* VerticalLine(QWidget* Parent)
{
    auto* Line = new QFrame(Parent);
    Line->setFrameShape(QFrame::VLine);
    Line->setFrameShadow(QFrame::Sunken);
    return Line;
}

}  // namespace

// The File button sits in the tab bar's top-left corner, and the fixed height keeps the ribbon
// from growing with its pages.
TRibbon::TRibbon(QWidget* Parent) : QTabWidget(Parent), FFileButton(new QToolButton(this))
{
    setObjectName(QStringLiteral("Ribbon"));
    setDocumentMode(true);
    FFileButton->setObjectName(QStringLiteral("btnApplicationMenu"));
    FFileButton->setText(QStringLiteral("File"));
    FFileButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FFileButton->setStyleSheet(QStringLiteral(
        "QToolButton { background: #2b579a; color: white; padding: 3px 14px; border: none; font-weight: bold; }"
        "QToolButton:hover { background: #3c6ab0; }"));
    setCornerWidget(FFileButton, Qt::TopLeftCorner);
    setFixedHeight(112);
}

// The page's layout holds only a stretch, so groups inserted before it pack to the left. The
// returned index is what AddGroup takes.
int TRibbon::AddTab(const QString& Key, const QString& Title)
{
    auto* Page = new QWidget(this);
    Page->setProperty("textKey", Key);
    Page->setProperty("english", Title);
    auto* Layout = new QHBoxLayout(Page);
    Layout->setContentsMargins(4, 2, 4, 2);
    Layout->setSpacing(4);
    Layout->addStretch(1);
    return addTab(Page, Tr(Key, Title));
}

// Tab must come from AddTab, because the page's layout is cast to its QHBoxLayout without a check.
void TRibbon::AddGroup(int Tab, const QString& Key, const QString& Title, const QList<QAction*>& Actions)
{
    QWidget* Page = widget(Tab);
    auto* PageLayout = static_cast<QHBoxLayout*>(Page->layout());
    auto* Group = new QWidget(Page);
    auto* Column = new QVBoxLayout(Group);
    Column->setContentsMargins(0, 0, 0, 0);
    Column->setSpacing(0);
    auto* Buttons = new QHBoxLayout;
    Buttons->setSpacing(0);
    for (QAction* A : Actions) {
        // A null entry becomes a vertical rule within the same row.
        if (A) Buttons->addWidget(RibbonButton(A, Group));
        else Buttons->addWidget(VerticalLine(Group));
    }
    Column->addLayout(Buttons, 1);
    auto* Caption = new QLabel(Tr(Key, Title), Group);
    Caption->setObjectName(QStringLiteral("RibbonGroupCaption"));
    Caption->setProperty("textKey", Key);
    Caption->setProperty("english", Title);
    Caption->setAlignment(Qt::AlignCenter);
    Caption->setStyleSheet(QStringLiteral("color: palette(mid);"));
    Column->addWidget(Caption);
    // Groups go before the closing stretch, each followed by a separator line.
    const int At = PageLayout->count() - 1;
    // On an empty page count() is 1, so At is 0: the group goes at 0, its rule at 1 and the
    // stretch at 2. The next group gets At 2 and follows the first rule.
    PageLayout->insertWidget(At, Group);
    PageLayout->insertWidget(At + 1, VerticalLine(Page));
}

// Captions are found recursively by the object name AddGroup gave them.
void TRibbon::Retranslate()
{
    for (int I = 0; I < count(); ++I) {
        QWidget* Page = widget(I);
        setTabText(I, Tr(Page->property("textKey").toString(), Page->property("english").toString()));
        for (QLabel* Caption : Page->findChildren<QLabel*>(QStringLiteral("RibbonGroupCaption")))
            Caption->setText(Tr(Caption->property("textKey").toString(), Caption->property("english").toString()));
    }
}

QString ActionButtonTip(const QAction* Action)
{
    // The command's name, then what it does.
    const QString Name = Action->toolTip(), Does = Action->statusTip();
    // The tooltip alone is used when the status tip is empty or repeats it.
    return Does.isEmpty() || Does == Name ? Name : Name + u'\n' + Does;
}

QToolButton* MakeActionButton(QAction* Action, const QString& Caption, QWidget* Parent)
{
    auto* B = new QToolButton(Parent);
    B->setText(Caption);
    B->setIcon(Action->icon());
    B->setToolTip(ActionButtonTip(Action));
    B->setEnabled(Action->isEnabled());
    B->setProperty("action", QVariant::fromValue<QObject*>(Action));  // which command a button runs
    // A toggle shows its state; the action's own state decides, whatever the click did to the button.
    B->setCheckable(Action->isCheckable());
    B->setChecked(Action->isChecked());
    QObject::connect(Action, &QAction::toggled, B, &QToolButton::setChecked);
    // Slots run in connection order, so the action is triggered first. The re-sync below then
    // reads the action's state afterwards and undoes the click's toggle when the action did not
    // change.
    QObject::connect(B, &QToolButton::clicked, Action, &QAction::trigger);
    QObject::connect(B, &QToolButton::clicked, B, [B, Action] { B->setChecked(Action->isChecked()); });
    QObject::connect(Action, &QAction::changed, B, [B, Action] {
        B->setEnabled(Action->isEnabled());
        B->setIcon(Action->icon());
        B->setToolTip(ActionButtonTip(Action));
        B->setCheckable(Action->isCheckable());
        B->setChecked(Action->isChecked());
    });
    return B;
}

}  // namespace loomstep

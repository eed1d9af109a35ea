/*
 * Builds the Recover Work dialog: a list of recovery copies with thumbnails and descriptions, an
 * optional note about unreadable copies, and four buttons. Recover, Save As and Discard pass the
 * selected row's entry index to their callback through Act. Act then uses the returned TOutcome to
 * keep the row, drop it or close the dialog, while Close only rejects. FIndex maps each remaining
 * row to its position in Entries, so the indices given to the callbacks stay fixed as rows are
 * removed.
 */
#include "recover_form.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace loomstep {

namespace {

constexpr int ThumbSize = 96;

// Builds three lines. The first holds the name, with the folder in parentheses when there is one.
// The second holds the save time in local long format, and the third the frame count with its
// plural and the size, for example "3 frames, 320 x 240".
QString Describe(const TRecoveryEntry& E)
{
    QString Text = E.Name;
    if (!E.Folder.isEmpty()) Text += QStringLiteral("  (%1)").arg(E.Folder);
    Text += QStringLiteral("\nSaved %1").arg(QLocale().toString(E.Saved.toLocalTime(), QLocale::LongFormat));
    Text += QStringLiteral("\n%1 frame%2, %3 x %4")
                .arg(E.Frames)
                .arg(E.Frames == 1 ? QString() : QStringLiteral("s"))
                .arg(E.Width)
                .arg(E.Height);
    return Text;
}

}  // namespace

TfmRecover::TfmRecover(std::vector<TRecoveryEntry> Entries, const QStringList& PutAside, QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("fmRecover"));
    setWindowTitle(QStringLiteral("Recover Work"));
    auto* Intro = new QLabel(QStringLiteral("Loomstep ended without closing while this work was not saved. "
                                            "Choose what to do with each copy."),
                             this);
    Intro->setWordWrap(true);

    lstCopies = new QListWidget(this);
    lstCopies->setObjectName(QStringLiteral("lstCopies"));
    lstCopies->setIconSize(QSize(ThumbSize, ThumbSize));
    lstCopies->setSpacing(4);
    for (std::size_t I = 0; I < Entries.size(); ++I) {
        const auto& E = Entries[I];
        // A missing first frame leaves a transparent 96 x 96 thumbnail. Otherwise the frame is
        // scaled to fit 96 keeping its aspect ratio, so one side may be shorter.
        QPixmap Thumb(ThumbSize, ThumbSize);
        Thumb.fill(Qt::transparent);
        if (!E.FirstFrame.isNull()) {
            const QImage Scaled = E.FirstFrame.scaled(ThumbSize, ThumbSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            Thumb = QPixmap::fromImage(Scaled);
        }
        auto* Item = new QListWidgetItem(QIcon(Thumb), Describe(E), lstCopies);
        // Each row is 12 pixels taller than the thumbnail.
        Item->setSizeHint(QSize(0, ThumbSize + 12));
        FIndex.push_back(int(I));
    }
    // With no entries, currentRow stays -1 and UpdateButtons disables the three action buttons.
    lstCopies->setCurrentRow(0);

    lblDamaged = new QLabel(this);
    lblDamaged->setObjectName(QStringLiteral("lblDamaged"));
    lblDamaged->setWordWrap(true);
    lblDamaged->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Example: two paths give "2 copies could not be read and were kept aside in:" followed by one
    // path per line.
    if (!PutAside.isEmpty())
        lblDamaged->setText(QStringLiteral("%1 could not be read and %2 kept aside in:\n%3")
                                .arg(PutAside.size() == 1 ? QStringLiteral("A copy") : QStringLiteral("%1 copies").arg(PutAside.size()))
                                .arg(PutAside.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"))
                                .arg(PutAside.join(QStringLiteral("\n"))));
    lblDamaged->setVisible(!PutAside.isEmpty());

    btnRecover = new QPushButton(QStringLiteral("&Recover"), this);
    btnSaveAs = new QPushButton(QStringLiteral("&Save As..."), this);
    btnDiscard = new QPushButton(QStringLiteral("&Discard"), this);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnRecover->setDefault(true);
    btnRecover->setToolTip(QStringLiteral("Opens the copy as the current animation, with its changes unsaved"));
    btnSaveAs->setToolTip(QStringLiteral("Saves the copy to a file of your choice"));
    btnDiscard->setToolTip(QStringLiteral("Deletes the copy"));
    btnClose->setToolTip(QStringLiteral("Keeps the copies and offers them again at the next start"));
    auto* Buttons = new QDialogButtonBox(this);
    Buttons->addButton(btnRecover, QDialogButtonBox::AcceptRole);
    Buttons->addButton(btnSaveAs, QDialogButtonBox::ActionRole);
    Buttons->addButton(btnDiscard, QDialogButtonBox::DestructiveRole);
    Buttons->addButton(btnClose, QDialogButtonBox::RejectRole);
    connect(btnRecover, &QPushButton::clicked, this, [this] { Act(OnRecover); });
    connect(btnSaveAs, &QPushButton::clicked, this, [this] { Act(OnSaveAs); });
    connect(btnDiscard, &QPushButton::clicked, this, [this] { Act(OnDiscard); });
    // Close bypasses Act, so every copy still listed is kept.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(lstCopies, &QListWidget::itemDoubleClicked, this, [this] { Act(OnRecover); });
    connect(lstCopies, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });

    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(Intro);
    Layout->addWidget(lstCopies, 1);
    Layout->addWidget(lblDamaged);
    Layout->addWidget(Buttons);
    resize(560, 380);
    UpdateButtons();
}

void TfmRecover::UpdateButtons()
{
    // Recover, Save As and Discard need a selected row; Close stays enabled.
    const bool Any = lstCopies->currentRow() >= 0;
    for (QPushButton* B : {btnRecover, btnSaveAs, btnDiscard}) B->setEnabled(Any);
}

// Runs Action on the selected row's entry index. Kept changes nothing and Opened accepts the
// dialog. Gone removes the row and its FIndex slot together so the two stay aligned, then selects
// the row now at the same position or the last one. For example, removing row 2 of 3 selects row
// 1. The dialog is accepted once no row is left.
void TfmRecover::Act(const std::function<TOutcome(int)>& Action)
{
    const int Row = lstCopies->currentRow();
    // Does nothing with no selected row or no callback assigned.
    if (Row < 0 || !Action) return;
    const TOutcome Outcome = Action(FIndex[std::size_t(Row)]);
    if (Outcome == TOutcome::Kept) return;
    if (Outcome == TOutcome::Opened) {
        accept();
        return;
    }
    delete lstCopies->takeItem(Row);
    FIndex.erase(FIndex.begin() + Row);
    if (FIndex.empty()) accept();
    else lstCopies->setCurrentRow(std::min(Row, int(FIndex.size()) - 1));
    UpdateButtons();
}

}  // namespace loomstep

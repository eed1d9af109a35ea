/*
 * Builds the image search dialog: a keyword row, a busy indicator with Cancel, a stack that shows
 * either a message or a grid of result cells, a row of action buttons, and the pager. Search and
 * page buttons go to a TWebSearch, whose OnResults and OnBusyChanged callbacks drive ShowResults
 * and SetBusy. ShowResults rebuilds the grid, and each cell asks for its own thumbnail. Every
 * action except "web" first downloads the picture. "view" opens a separate viewer window, while
 * the other actions store ExecutedCommand and ImageFile and accept the dialog, so Execute returns
 * true only after one of them succeeds.
 */
#include "web_search_form.h"

#include <QFile>
#include <QFrame>
#include <QPalette>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop_open.h"
#include "picture_loader.h"

namespace loomstep {

namespace {

// This size governs the thumbnail label, the grid cell and the starting window size.
constexpr int ThumbSize = 150;  // logical pixels

// The names in Action are the same strings that the lower button row passes to RunAction, which
// dispatches on them.
struct TCellAction {
    const char* Action;
    const char* Icon;
    const char* Tip;
};
const TCellAction CellActions[] = {
    {"insert", "insert-image", "Insert into the current frame"},
    {"frame", "list-add", "Add as a new frame"},
    {"open", "document-open", "Open as a new animation"},
    {"view", "zoom-in", "View full size"},
    {"web", "internet-web-browser", "Open the picture's web page"},
};

}  // namespace

TfmWebSearch::TfmWebSearch(const QString& Server, const QString& Key, const QString& WorkFolder, QWidget* Parent)
    : QDialog(Parent), FSearch(new TWebSearch(Server, Key, WorkFolder, this))
{
    setObjectName(QStringLiteral("fmWebSearch"));
    setWindowTitle(QStringLiteral("Search Images"));

    edSearch = new QLineEdit(this);
    auto* SearchLabel = new QLabel(QStringLiteral("&Enter keywords:"), this);
    SearchLabel->setBuddy(edSearch);
    btnSearch = new QPushButton(QStringLiteral("Search"), this);
    btnSearch->setDefault(true);
    auto* SearchRow = new QHBoxLayout;
    SearchRow->addWidget(SearchLabel);
    SearchRow->addWidget(edSearch, 1);
    SearchRow->addWidget(btnSearch);

    pbBusy = new QProgressBar(this);
    // A 0 to 0 range makes the bar an indefinite busy indicator.
    pbBusy->setRange(0, 0);
    pbBusy->setTextVisible(false);
    pbBusy->setMaximumHeight(12);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setAutoDefault(false);
    auto* BusyRow = new QHBoxLayout;
    BusyRow->addWidget(pbBusy, 1);
    BusyRow->addWidget(btnCancel);

    lblMessage = new QLabel(QString::fromLatin1(websearch_msg::EnterKeywords), this);
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setWordWrap(true);
    lstResults = new QListWidget(this);
    lstResults->setViewMode(QListView::IconMode);
    lstResults->setMovement(QListView::Static);
    lstResults->setResizeMode(QListView::Adjust);
    lstResults->setSelectionMode(QAbstractItemView::SingleSelection);
    // Each grid cell is 174 by 198 pixels, leaving room below the thumbnail for the cell's tool
    // buttons.
    lstResults->setGridSize(QSize(ThumbSize + 24, ThumbSize + 48));
    lstResults->setUniformItemSizes(true);
    lstResults->setSpacing(4);
    FStack = new QStackedWidget(this);
    FStack->addWidget(lblMessage);
    FStack->addWidget(lstResults);

    // Without auto-default, Enter always triggers the default Search button and never a focused
    // action button.
    auto MakeButton = [this](const char* Text) {
        auto* B = new QPushButton(QString::fromLatin1(Text), this);
        B->setAutoDefault(false);
        return B;
    };
    btnInsert = MakeButton("&Insert into Frame");
    btnFrame = MakeButton("Add as New &Frame");
    btnOpen = MakeButton("&Open as Animation");
    btnView = MakeButton("&View Full Size");
    btnWeb = MakeButton("Open &Web Page");
    auto* ActionRow = new QHBoxLayout;
    const std::pair<QPushButton*, const char*> Actions[] = {
        {btnInsert, "insert"}, {btnFrame, "frame"}, {btnOpen, "open"}, {btnView, "view"}, {btnWeb, "web"}};
    for (const auto& [Button, Action] : Actions) {
        ActionRow->addWidget(Button);
        const QString Name = QString::fromLatin1(Action);
        // The row is read at click time, so the button acts on whatever cell is selected then.
        connect(Button, &QPushButton::clicked, this, [this, Name] { RunAction(Name, lstResults->currentRow()); });
    }
    ActionRow->addStretch(1);

    btnPrev = MakeButton("&Previous");
    btnNext = MakeButton("&Next");
    lblPage = new QLabel(this);
    btnOk = MakeButton("Close");
    auto* PagerRow = new QHBoxLayout;
    PagerRow->addWidget(btnPrev);
    PagerRow->addWidget(lblPage);
    PagerRow->addWidget(btnNext);
    PagerRow->addStretch(1);
    PagerRow->addWidget(btnOk);

    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(SearchRow);
    Layout->addLayout(BusyRow);
    Layout->addWidget(FStack, 1);
    Layout->addLayout(ActionRow);
    Layout->addLayout(PagerRow);

    connect(btnSearch, &QPushButton::clicked, this, [this] { btnSearchClick(); });
    connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
    connect(btnPrev, &QPushButton::clicked, this, [this] { btnPrevClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { FSearch->Cancel(); });
    // Close rejects the dialog, so Execute returns false.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::reject);
    connect(lstResults, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    // A double-click on a cell runs the same action as View Full Size.
    connect(lstResults, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* Item) { RunAction(QStringLiteral("view"), lstResults->row(Item)); });

    FSearch->OnResults = [this](const TResultsPage& Page) { ShowResults(Page); };
    FSearch->OnBusyChanged = [this](bool Busy) { SetBusy(Busy); };
    SetBusy(false);
    ShowResults({{}, {}, QString::fromLatin1(websearch_msg::EnterKeywords)});
    // The start size fits a 4 by 3 grid: 4 × 178 + 40 = 752 wide and 3 × 202 + 150 = 756 high.
    resize(4 * (ThumbSize + 28) + 40, 3 * (ThumbSize + 52) + 150);
}

bool TfmWebSearch::Execute()
{
    edSearch->setFocus();
    return exec() == QDialog::Accepted;
}

void TfmWebSearch::btnSearchClick()
{
    FSearch->Search(edSearch->text());
}

void TfmWebSearch::btnNextClick()
{
    // Guarded by the last answer's pager, because the button state can lag behind a running
    // request.
    if (FSearch->Pager().NextEnabled) FSearch->ShowPage(FSearch->CurrentPage + 1);
}

void TfmWebSearch::btnPrevClick()
{
    if (FSearch->Pager().PrevEnabled) FSearch->ShowPage(FSearch->CurrentPage - 1);
}

void TfmWebSearch::ShowMessage(const QString& Text)
{
    lblMessage->setText(Text);
    FStack->setCurrentWidget(lblMessage);
}

// Clearing the list deletes the old cells and their thumbnail labels; thumbnails still arriving
// for them see a null QPointer and are dropped.
void TfmWebSearch::ShowResults(const TResultsPage& Page)
{
    lstResults->clear();
    FHits = Page.Hits;
    btnPrev->setEnabled(Page.Pager.PrevEnabled);
    btnNext->setEnabled(Page.Pager.NextEnabled);
    lblPage->setText(Page.Pager.Label);
    if (FHits.empty()) {
        ShowMessage(Page.Message);
        UpdateButtons();
        return;
    }
    for (int Row = 0; Row < int(FHits.size()); ++Row) {
        auto* Item = new QListWidgetItem(lstResults);
        // Slightly smaller than the grid cell so the cells keep a margin between them.
        Item->setSizeHint(lstResults->gridSize() - QSize(8, 8));
        lstResults->setItemWidget(Item, MakeCell(Row));
    }
    FStack->setCurrentWidget(lstResults);
    // The first hit is selected so the action buttons are immediately usable.
    lstResults->setCurrentRow(0);
    lstResults->setFocus();
    UpdateButtons();
}

QWidget* TfmWebSearch::MakeCell(int Row)
{
    // A frame around the chosen cell: the grid's own highlight is hidden under the cell.
    auto* Cell = new QFrame;
    Cell->setObjectName(QStringLiteral("cell%1").arg(Row));
    Cell->setLineWidth(2);
    QPalette Palette = Cell->palette();
    Palette.setColor(QPalette::WindowText, Palette.color(QPalette::Highlight));
    Cell->setPalette(Palette);
    auto* Thumb = new QLabel(QStringLiteral("Loading..."), Cell);
    Thumb->setObjectName(QStringLiteral("thumb"));
    Thumb->setAlignment(Qt::AlignCenter);
    Thumb->setFixedSize(ThumbSize, ThumbSize);
    // Clicks on the picture select the cell in the grid beneath.
    Thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* Buttons = new QHBoxLayout;
    Buttons->setSpacing(2);
    Buttons->addStretch(1);
    for (const TCellAction& A : CellActions) {
        auto* B = new QToolButton(Cell);
        B->setObjectName(QLatin1String(A.Action));
        B->setIcon(QIcon::fromTheme(QLatin1String(A.Icon)));
        B->setToolTip(QLatin1String(A.Tip));
        B->setAutoRaise(true);
        B->setIconSize(QSize(20, 20));
        B->setFocusPolicy(Qt::NoFocus);
        const QString Action = QLatin1String(A.Action);
        connect(B, &QToolButton::clicked, this, [this, Action, Row] {
            lstResults->setCurrentRow(Row);
            RunAction(Action, Row);
        });
        Buttons->addWidget(B);
    }
    Buttons->addStretch(1);
    auto* Layout = new QVBoxLayout(Cell);
    Layout->setContentsMargins(2, 2, 2, 2);
    Layout->addWidget(Thumb, 0, Qt::AlignHCenter);
    Layout->addLayout(Buttons);

    // A later ShowResults may delete this cell before its thumbnail arrives.
    QPointer<QLabel> Target(Thumb);
    FSearch->FetchThumbnail(FHits[std::size_t(Row)].PreviewURL, [Target](const QByteArray& Bytes) {
        if (!Target) return;
        QImage Image;
        if (!Bytes.isEmpty()) Image.loadFromData(Bytes);
        if (Image.isNull()) {
            Target->setText(QStringLiteral("No preview"));
            return;
        }
        // Only larger previews are scaled, so a 640 × 427 preview becomes 150 × 100, while smaller
        // ones keep their size.
        const QImage Shown = Image.width() > ThumbSize || Image.height() > ThumbSize
                                 ? Image.scaled(ThumbSize, ThumbSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                 : Image;
        Target->setPixmap(QPixmap::fromImage(Shown));
    });
    return Cell;
}

void TfmWebSearch::SetBusy(bool Busy)
{
    FBusy = Busy;
    pbBusy->setVisible(Busy);
    btnCancel->setVisible(Busy);
    UpdateButtons();
}

void TfmWebSearch::UpdateButtons()
{
    // A selection counts only while the grid is the visible page of the stack and the row indexes
    // a current hit.
    const bool Chosen = lstResults->currentRow() >= 0 && lstResults->currentRow() < int(FHits.size()) &&
                        FStack->currentWidget() == lstResults;
    for (QPushButton* B : {btnInsert, btnFrame, btnOpen, btnView, btnWeb}) B->setEnabled(Chosen);
    // Only the current row's cell gets a box, and all others lose theirs.
    for (int Row = 0; Row < lstResults->count(); ++Row)
        if (auto* Cell = qobject_cast<QFrame*>(lstResults->itemWidget(lstResults->item(Row))))
            Cell->setFrameShape(Row == lstResults->currentRow() ? QFrame::Box : QFrame::NoFrame);
}

void TfmWebSearch::RunAction(const QString& Action, int Row)
{
    // Rows outside the current hits, including -1 when nothing is selected, do nothing.
    if (Row < 0 || Row >= int(FHits.size())) return;
    // Copied because a later ShowResults replaces FHits while the download is still running.
    const TSearchHit Hit = FHits[std::size_t(Row)];
    if (Action == QStringLiteral("web")) {
        // The web page opens in the desktop's browser without downloading anything; the callback
        // warns when no browser could be started.
        if (!IsWebAddress(Hit.PageURL)) return;
        const QUrl Page(Hit.PageURL, QUrl::StrictMode);
        OpenWithDesktop(Page, this, [this, Page] {
            QMessageBox::warning(this, windowTitle(), QString::fromLatin1(desktop_msg::NoBrowser).arg(Page.toDisplayString()));
        });
        return;
    }
    // The dialog may close or be destroyed before the download finishes, and then the result is
    // ignored.
    QPointer<TfmWebSearch> Self(this);
    FSearch->DownloadPicture(Hit.WebformatURL, [Self, Action](const TPictureResult& R) {
        if (!Self) return;
        if (!R.Ok) {
            QMessageBox::warning(Self, Self->MessageCaption, R.Message);
            return;
        }
        if (Action == QStringLiteral("view")) {
            Self->ShowFullSize(R.File);
            return;
        }
        // Accepting ends exec(), so Execute returns true and the caller reads ExecutedCommand and
        // ImageFile.
        Self->ExecutedCommand = Action;
        Self->ImageFile = R.File;
        Self->accept();
    });
}

void TfmWebSearch::ShowFullSize(const QString& File)
{
    // The downloaded file is loaded again, and an exception counts the same as an empty bitmap.
    TBitmap32 Picture;
    try {
        LoadPictureToBitmap32(std::filesystem::path(QFile::encodeName(File).toStdString()), Picture);
    } catch (const std::exception&) {
        Picture = TBitmap32();
    }
    if (Picture.Empty()) {
        QMessageBox::warning(this, MessageCaption, QString::fromLatin1(websearch_msg::PictureUnusable));
        return;
    }
    auto* Viewer = new QDialog(this);
    Viewer->setObjectName(QStringLiteral("fmPictureViewer"));
    // The viewer is modeless and deletes itself when closed, so several may be open at once.
    Viewer->setAttribute(Qt::WA_DeleteOnClose);
    Viewer->setWindowTitle(QStringLiteral("%1 x %2").arg(Picture.Width()).arg(Picture.Height()));
    auto* Label = new QLabel;
    Label->setObjectName(QStringLiteral("picture"));
    Label->setPixmap(QPixmap::fromImage(Picture.ToQImage()));
    auto* Scroll = new QScrollArea(Viewer);
    Scroll->setWidget(Label);
    Scroll->setAlignment(Qt::AlignCenter);
    auto* Close = new QPushButton(QStringLiteral("Close"), Viewer);
    connect(Close, &QPushButton::clicked, Viewer, &QDialog::close);
    auto* Layout = new QVBoxLayout(Viewer);
    Layout->addWidget(Scroll, 1);
    Layout->addWidget(Close, 0, Qt::AlignRight);
    // The window is the picture plus room for the frame, capped at 1000 × 760: a 640 × 427 picture
    // gives 680 × 507.
    Viewer->resize(std::min(Picture.Width() + 40, 1000), std::min(Picture.Height() + 80, 760));
    Viewer->show();
}

}  // namespace loomstep

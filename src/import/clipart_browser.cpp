/*
 * A modal dialog for choosing a clipart picture, with a category list, a thumbnail grid and a
 * licence box. Choosing a category lists its files, reads its licence, builds the thumbnails
 * (which may grow the icon size) and refills the grid, in that order; changing the size rebuilds
 * and refills. VisibleFiles, Images and the grid's rows share indices, so grid row N is file N.
 * The last size, the last category and the folders opened from disk live in a static state that
 * outlasts each dialog. Opening a file from disk accepts the dialog at once.
 */
#include "clipart_browser.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QStyledItemDelegate>
#include <QMessageBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "clipart.h"
#include "desktop_open.h"
#include "icon_file.h"
#include "picture_loader.h"

namespace loomstep {

namespace {

// Each item carries its thumbnail under this role, and the cell painter reads it back from there.
constexpr int ThumbnailRole = Qt::UserRole;

// A grid cell: the thumbnail's square at the cell's margin, opaque white, or over the highlight
// that fills the whole cell when it is selected; nothing else (no caption line).
class TClipartCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // ShowThumbnails sets both values from the grid sizes before it adds any item.
    int Cell = 0, Margin = 0;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(Cell, Cell); }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const QImage Thumb = Index.data(ThumbnailRole).value<QImage>();
        const bool Selected = Option.state & QStyle::State_Selected;
        // The highlight colour follows whether the window is active.
        const QPalette::ColorGroup Group = Option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        Painter->save();
        // The thumbnail square: a Cell of 64 with a Margin of 16 gives a 32 x 32 square that
        // starts 16 pixels in from the cell's corner.
        const QRect Area(Option.rect.left() + Margin, Option.rect.top() + Margin, Cell - 2 * Margin, Cell - 2 * Margin);
        // A selected cell is highlighted whole, and the thumbnail is drawn over the highlight.
        // Otherwise only the square turns white, and the margin keeps the view's background.
        if (Selected) Painter->fillRect(Option.rect, Option.palette.brush(Group, QPalette::Highlight));
        else Painter->fillRect(Area, Qt::white);
        if (!Thumb.isNull()) Painter->drawImage(Area.topLeft(), Thumb);
        Painter->restore();
    }
};

// Outside text shown as it stands, its link opened only when it is a web or local-file address.
void SetLink(QLabel* Label, const QString& Text, const QString& Link)
{
    Label->setText(Text);
    // The link is stored as a property for TLinkLabel to read on release. A refused address is
    // stored empty, so clicking it does nothing.
    Label->setProperty("link", IsOpenableLink(Link) ? Link : QString());
    Label->setCursor(IsOpenableLink(Link) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

class TLinkLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void mouseReleaseEvent(QMouseEvent*) override
    {
        // Any mouse release on the label opens the stored link. An empty link, from a plain label
        // or a refused address, is ignored.
        const QString Link = property("link").toString();
        if (Link.isEmpty()) return;
        const QUrl Url(Link);
        // The lambda shows a warning that names the address, written as a local path when it is a
        // file.
        OpenWithDesktop(Url, this, [this, Url] {
            QMessageBox::warning(window(), window()->windowTitle(),
                                 QString::fromLatin1(desktop_msg::NoBrowser).arg(Url.toDisplayString(QUrl::PreferLocalFile)));
        });
    }
};

}  // namespace

TfmClipartBrowser::TState& TfmClipartBrowser::State()
{
    static TState S;
    return S;
}

TfmClipartBrowser::TfmClipartBrowser(const QString& Home, QWidget* Parent) : QDialog(Parent), HomeDir(Home)
{
    setObjectName(QStringLiteral("fmClipartBrowser"));
    setWindowTitle(QStringLiteral("Picture Browser"));
    lvCSSCategories = new QListWidget(this);
    lvCSSCategories->setObjectName(QStringLiteral("lvCSSCategories"));
    lvCSSCategories->setMaximumWidth(180);
    DrawGrid = new QListWidget(this);
    DrawGrid->setObjectName(QStringLiteral("DrawGrid"));
    DrawGrid->setViewMode(QListView::IconMode);
    DrawGrid->setMovement(QListView::Static);
    DrawGrid->setResizeMode(QListView::Adjust);
    DrawGrid->setUniformItemSizes(true);
    auto* Cells = new TClipartCellDelegate(DrawGrid);
    DrawGrid->setItemDelegate(Cells);
    // The delegate is kept here so that ShowThumbnails can set its sizes; the grid is its Qt
    // parent.
    FCells = Cells;

    auto Tool = [this](const QString& Text, const char* Name) {
        auto* B = new QToolButton(this);
        B->setText(Text);
        B->setObjectName(QString::fromLatin1(Name));
        B->setAutoRaise(true);
        return B;
    };
    btnOpen = Tool(QStringLiteral("Open From File"), "CmdOpenFile");
    btnOpen->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
    btnOpen->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnSmall = Tool(QStringLiteral("Small"), "CmdSmall");
    btnMedium = Tool(QStringLiteral("Medium"), "CmdMedium");
    btnLarge = Tool(QStringLiteral("Large"), "CmdLarge");
    // Auto-exclusive makes the three buttons act as a single choice.
    for (QToolButton* B : {btnSmall, btnMedium, btnLarge}) {
        B->setCheckable(true);
        B->setAutoExclusive(true);
    }
    auto* Bar = new QHBoxLayout;
    Bar->addWidget(btnOpen);
    Bar->addStretch(1);
    Bar->addWidget(btnSmall);
    Bar->addWidget(btnMedium);
    Bar->addWidget(btnLarge);

    auto* Licence = new QGroupBox(QStringLiteral("Copyright and Licensing Info"), this);
    lbClipAuthor = new QLabel(QStringLiteral("Unknown"), Licence);
    lbClipWebsite = new TLinkLabel(Licence);
    lbClipLicense = new TLinkLabel(QStringLiteral("Unknown"), Licence);
    // Plain text shows licence-file contents as they stand and never as markup.
    for (QLabel* L : {lbClipAuthor, lbClipWebsite, lbClipLicense}) L->setTextFormat(Qt::PlainText);
    lbClipAuthor->setObjectName(QStringLiteral("lbClipAuthor"));
    lbClipWebsite->setObjectName(QStringLiteral("lbClipWebsite"));
    lbClipLicense->setObjectName(QStringLiteral("lbClipLicense"));
    auto* Info = new QGridLayout(Licence);
    Info->addWidget(new QLabel(QStringLiteral("Designed by:"), Licence), 0, 0);
    Info->addWidget(lbClipAuthor, 0, 1);
    Info->addWidget(new QLabel(QStringLiteral("Author's website:"), Licence), 1, 0);
    Info->addWidget(lbClipWebsite, 1, 1);
    Info->addWidget(new QLabel(QStringLiteral("License:"), Licence), 2, 0);
    Info->addWidget(lbClipLicense, 2, 1);
    Info->setColumnStretch(1, 1);

    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* Right = new QVBoxLayout;
    Right->addLayout(Bar);
    Right->addWidget(DrawGrid, 1);
    Right->addWidget(Licence);
    auto* Row = new QHBoxLayout;
    Row->addWidget(lvCSSCategories);
    Row->addLayout(Right, 1);
    auto* Column = new QVBoxLayout(this);
    Column->addLayout(Row, 1);
    Column->addWidget(Buttons);
    resize(720, 520);

    TState& S = State();
    // Only 16 and 48 are taken from the state. Anything else, including the initial 0, starts at
    // 32.
    IconSize = S.IconSize == 16 || S.IconSize == 48 ? S.IconSize : 32;
    (IconSize == 16 ? btnSmall : IconSize == 48 ? btnLarge : btnMedium)->setChecked(true);
    VisibleDirs = ClipartCategories(HomeDir);
    const QIcon Folder = QIcon::fromTheme(QStringLiteral("folder"));
    // Home categories come first and extra folders follow, in the same order as VisibleDirs, so a
    // list row is an index into VisibleDirs.
    for (const QString& D : VisibleDirs) new QListWidgetItem(Folder, QFileInfo(D).fileName(), lvCSSCategories);
    for (const QString& D : S.ExtraFolders) {
        VisibleDirs << D;
        new QListWidgetItem(QIcon::fromTheme(QStringLiteral("folder-open")), QFileInfo(D).fileName(), lvCSSCategories);
    }
    connect(lvCSSCategories, &QListWidget::currentRowChanged, this, [this](int Row) { SelectCategory(Row); });
    connect(DrawGrid, &QListWidget::currentRowChanged, this, [this](int Row) {
        // SelectedFile follows the grid's current row. A row out of range, including -1, empties
        // it.
        SelectedFile = Row >= 0 && Row < VisibleFiles.size() ? VisibleFiles[Row] : QString();
    });
    connect(DrawGrid, &QListWidget::itemDoubleClicked, this, [this] {
        // A double-click accepts only when a file is chosen.
        if (!SelectedFile.isEmpty()) accept();
    });
    connect(btnSmall, &QToolButton::clicked, this, [this] { SetIconSize(16); });
    connect(btnMedium, &QToolButton::clicked, this, [this] { SetIconSize(32); });
    connect(btnLarge, &QToolButton::clicked, this, [this] { SetIconSize(48); });
    connect(btnOpen, &QToolButton::clicked, this, [this] { CmdOpenFile(); });
    // Goes back to the last category, or to row 0 when it is not found. Setting the row fires
    // currentRowChanged, and that loads the category.
    const int Last = int(VisibleDirs.indexOf(S.Category));
    if (!VisibleDirs.isEmpty()) lvCSSCategories->setCurrentRow(Last >= 0 ? Last : 0);
}

TfmClipartBrowser::~TfmClipartBrowser() = default;

bool TfmClipartBrowser::Execute()
{
    // Cancelling, or pressing OK with nothing selected, gives false.
    return exec() == QDialog::Accepted && !SelectedFile.isEmpty();
}

void TfmClipartBrowser::SelectCategory(int Row)
{
    // These are cleared before the range check, so an invalid row leaves nothing selected.
    SelectedFile.clear();
    VisibleFiles.clear();
    if (Row < 0 || Row >= VisibleDirs.size()) return;
    FCategory = VisibleDirs[Row];
    State().Category = FCategory;
    VisibleFiles = ClipartFiles(FCategory);
    const TClipartLicence L = ReadClipartLicence(FCategory);
    lbClipAuthor->setText(L.Author);
    SetLink(lbClipWebsite, L.UrlText, L.UrlLink);
    // The collection's own licence text lies beside the categories.
    const QString LicenceFile = QDir(HomeDir).filePath(QStringLiteral("../copyright"));
    SetLink(lbClipLicense, L.License.isEmpty() ? QStringLiteral("Unknown") : L.License,
            QFileInfo::exists(LicenceFile) ? QUrl::fromLocalFile(QFileInfo(LicenceFile).absoluteFilePath()).toString()
                                           : QString());
    BuildThumbnails();
    ShowThumbnails();
    // Row 0 reaches SelectedFile through the grid's signal, so a category with files always starts
    // with one chosen.
    if (!VisibleFiles.isEmpty()) DrawGrid->setCurrentRow(0);
}

void TfmClipartBrowser::SetIconSize(int Size)
{
    // The size asked for is remembered, not the grown size BuildThumbnails may pick.
    State().IconSize = Size;
    IconSize = Size;
    BuildThumbnails();
    ShowThumbnails();
}

void TfmClipartBrowser::BuildThumbnails()
{
    // Each file's load errors are caught inside the loop, so the wait cursor is always restored at
    // the end.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<TBitmap32> Pictures;
    int MinW = INT_MAX, MinH = INT_MAX;
    for (const QString& F : VisibleFiles) {
        TBitmap32 P;
        try {
            if (QFileInfo(F).suffix().toLower() == QStringLiteral("ico")) {
                const auto Icons = LoadIconImages(std::filesystem::path(QFile::encodeName(F).toStdString()));
                const auto Order = IconOrder(Icons);
                // R is a row of Order, and Order maps that row to an entry of Icons; a negative R
                // leaves P empty.
                const int R = BestSizeFitRow(Icons, Order, IconSize);
                if (R >= 0) P.Assign(Icons[std::size_t(Order[std::size_t(R)])].Image, TPictureKind::pkIcon);
            } else {
                LoadPictureToBitmap32(std::filesystem::path(QFile::encodeName(F).toStdString()), P);
            }
        } catch (const std::exception&) {
            P = TBitmap32();  // an empty cell that can still be chosen
        }
        // Empty pictures do not count towards the smallest size.
        if (!P.Empty()) {
            MinW = std::min(MinW, P.Width());
            MinH = std::min(MinH, P.Height());
        }
        Pictures.push_back(std::move(P));
    }
    // With no readable picture, MinW stays INT_MAX and the size stays the same. Otherwise it may
    // grow: an IconSize of 16 with a smallest picture of 40 x 50 grows to 32 and stops there,
    // because 48 needs 48 on both sides.
    const int Grown = MinW == INT_MAX ? IconSize : GrownIconSize(IconSize, MinW, MinH);
    if (Grown != IconSize) IconSize = Grown;
    Images.clear();
    // There is one entry for each file, empty for an unreadable one, which keeps Images in step
    // with VisibleFiles.
    for (const TBitmap32& P : Pictures) Images.push_back(P.Empty() ? TBitmap32() : ClipartThumbnail(P, IconSize));
    QApplication::restoreOverrideCursor();
}

void TfmClipartBrowser::ShowThumbnails()
{
    // The current row is saved before clear() and set again afterwards, so a size change keeps the
    // selection.
    const int Row = DrawGrid->currentRow();
    DrawGrid->clear();
    const TClipartGrid G = ClipartGrid(int(VisibleFiles.size()), DrawGrid->viewport()->width(), IconSize);
    DrawGrid->setIconSize(QSize(IconSize, IconSize));
    DrawGrid->setGridSize(QSize(G.Cell, G.Cell));
    auto* Cells = static_cast<TClipartCellDelegate*>(FCells);
    Cells->Cell = G.Cell;
    // (Cell - IconSize) / 2 equals IconSize / 2, the grid's margin, which keeps the painter's
    // square where ClipartGrid put it.
    Cells->Margin = (G.Cell - IconSize) / 2;
    for (std::size_t I = 0; I < Images.size(); ++I) {
        auto* Item = new QListWidgetItem(DrawGrid);
        if (!Images[I].Empty()) Item->setData(ThumbnailRole, Images[I].ToQImage());
        Item->setToolTip(QFileInfo(VisibleFiles[int(I)]).fileName());
    }
    if (Row >= 0 && Row < DrawGrid->count()) DrawGrid->setCurrentRow(Row);
}

void TfmClipartBrowser::TakeFile(const QString& Path)
{
    SelectedFile = Path;
    TState& S = State();
    const QString Folder = QFileInfo(Path).absolutePath();
    S.OpenFolder = Folder;
    // The constructor lists ExtraFolders, so the new category appears the next time the dialog
    // opens. A folder already in VisibleDirs or ExtraFolders is not added again.
    if (!VisibleDirs.contains(Folder) && !S.ExtraFolders.contains(Folder)) S.ExtraFolders << Folder;
}

void TfmClipartBrowser::CmdOpenFile()
{
    const TState& S = State();
    // The dialog starts in the last disk folder only when that path contains HomeDir as text;
    // otherwise it starts in HomeDir.
    const QString Start = !S.OpenFolder.isEmpty() && S.OpenFolder.contains(HomeDir) ? S.OpenFolder : HomeDir;
    const QString File = QFileDialog::getOpenFileName(
        this, QString(), Start,
        QStringLiteral("All (*.gif *.jpg *.jpeg *.bmp *.ico *.png);;CompuServe GIF Image (*.gif);;JPEG Image File (*.jpg);;"
                       "JPEG Image File (*.jpeg);;Bitmaps (*.bmp);;Icons (*.ico);;PNG Image File (*.png)"));
    if (File.isEmpty()) return;
    // The file is already chosen, so the dialog closes without going back to the grid.
    TakeFile(File);
    accept();
}

}  // namespace loomstep

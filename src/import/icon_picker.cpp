/*
 * Shows the images of an icon file in a single-selection list and keeps the chosen one as a
 * bitmap. LoadIconImage fills FImages and FOrder. It then adds one list row per FOrder entry, so
 * row r shows FImages[FOrder[r]]. A private delegate draws each row as the image at its own size
 * with its "W x H" label below. OK and a double-click both copy the current row's image into
 * SelectedImg before accepting; Cancel leaves SelectedImg as it was.
 */
#include "icon_picker.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace loomstep {

namespace {

// The row's image is stored under this role so the delegate can draw it without the list scaling
// it as an icon.
constexpr int ImageRole = Qt::UserRole;  // the image, drawn at its own size
constexpr int CellPadding = 2;           // above the image and below the text, pixels

// One row a cell: filled with the highlight colour when selected (the whole cell), the image at
// its own size centred across the row, its size centred below it.
class TIconCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The width is the wider of image and label plus padding on both sides. A 32 x 32 image whose
    // label measures 45 px, with a 15 px font line, asks for 49 x 51.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const QImage Image = Index.data(ImageRole).value<QImage>();
        // An image of zero height asks for no room, and paint draws nothing for it.
        if (Image.height() == 0) return QSize(0, 0);
        const QFontMetrics Metrics(Option.font);
        const int TextWidth = Metrics.horizontalAdvance(Index.data(Qt::DisplayRole).toString());
        return QSize(std::max(Image.width(), TextWidth) + 2 * CellPadding,
                     Image.height() + Metrics.height() + 2 * CellPadding);
    }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const QImage Image = Index.data(ImageRole).value<QImage>();
        if (Image.height() == 0) return;
        const bool Selected = Option.state & QStyle::State_Selected;
        // Picking the colour group by window activity lets the selection dim when the dialog is
        // not the active window.
        const QPalette::ColorGroup Group = Option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        // Save and restore keep the pen and font changes from reaching the next item drawn with
        // the same painter.
        Painter->save();
        Painter->fillRect(Option.rect, Option.palette.brush(Group, Selected ? QPalette::Highlight : QPalette::Base));
        const QRect& R = Option.rect;
        // In a 100 px wide cell, a 32 px image is drawn 34 px from the left edge.
        Painter->drawImage(R.left() + (R.width() - Image.width()) / 2, R.top() + CellPadding, Image);
        Painter->setPen(Option.palette.color(Group, Selected ? QPalette::HighlightedText : QPalette::Text));
        Painter->setFont(Option.font);
        // The label box starts right under the image and is one font line high, matching the
        // height sizeHint reserved.
        const QRect Text(R.left(), R.top() + CellPadding + Image.height(), R.width(), QFontMetrics(Option.font).height());
        Painter->drawText(Text, Qt::AlignHCenter | Qt::AlignVCenter, Index.data(Qt::DisplayRole).toString());
        Painter->restore();
    }
};

}  // namespace

TfmIconPicker::TfmIconPicker(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("fmIconPicker"));
    setWindowTitle(QStringLiteral("Icon Picker"));
    auto* Label = new QLabel(QStringLiteral("Select Icon:"), this);
    DrawGrid = new QListWidget(this);
    DrawGrid->setObjectName(QStringLiteral("DrawGrid"));
    // Single selection keeps the current row equal to the one image that ReturnSelectedIcon
    // copies.
    DrawGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DrawGrid->setItemDelegate(new TIconCellDelegate(DrawGrid));
    DrawGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Label->setBuddy(DrawGrid);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    // SelectedImg is filled before accept, so it is ready when exec returns in Execute.
    connect(Buttons, &QDialogButtonBox::accepted, this, [this] {
        ReturnSelectedIcon();
        accept();
    });
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(DrawGrid, &QListWidget::itemDoubleClicked, this, [this] {
        ReturnSelectedIcon();
        accept();
    });
    auto* Column = new QVBoxLayout(this);
    Column->addWidget(Label);
    Column->addWidget(DrawGrid, 1);
    Column->addWidget(Buttons);
    resize(300, 400);
}

// Both vectors and the list are rebuilt together, keeping row r tied to FOrder[r].
bool TfmIconPicker::LoadIconImage(const std::filesystem::path& FileName)
{
    FImages = LoadIconImages(FileName);
    FOrder = loomstep::IconOrder(FImages);
    DrawGrid->clear();
    for (int Index : FOrder) {
        const TIconImage& I = FImages[std::size_t(Index)];
        auto* Item = new QListWidgetItem(QStringLiteral("%1 x %2").arg(I.Width()).arg(I.Height()), DrawGrid);
        Item->setData(ImageRole, I.Image);
        // Entries of zero height still get a row but are disabled, so they cannot be chosen.
        if (I.Height() == 0) Item->setFlags(Qt::NoItemFlags);
    }
    // With no entries, the list stays empty and nothing is selected.
    if (FOrder.empty()) return false;
    DrawGrid->setCurrentRow(DefaultIconRow(FImages, FOrder));
    return true;
}

void TfmIconPicker::SelectBestSizeFit(int Size)
{
    const int Row = BestSizeFitRow(FImages, FOrder, Size);
    // A negative row means no fit, and the current selection is kept.
    if (Row >= 0) DrawGrid->setCurrentRow(Row);
}

int TfmIconPicker::DrawGridSelRow() const
{
    return DrawGrid->currentRow();
}

void TfmIconPicker::ReturnSelectedIcon()
{
    const int Row = DrawGridSelRow();
    // With no current row (-1), SelectedImg is left unchanged.
    if (Row < 0 || Row >= int(FOrder.size())) return;
    // Resetting first keeps nothing from an earlier pick under the new image.
    SelectedImg = TBitmap32();
    SelectedImg.Assign(FImages[std::size_t(FOrder[std::size_t(Row)])].Image, TPictureKind::pkIcon);
}

bool TfmIconPicker::Execute()
{
    return exec() == QDialog::Accepted;
}

}  // namespace loomstep

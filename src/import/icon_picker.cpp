#include "icon_picker.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace loomstep {

TfmIconPicker::TfmIconPicker(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("fmIconPicker"));
    setWindowTitle(QStringLiteral("Icon Picker"));
    auto* Label = new QLabel(QStringLiteral("Select Icon:"), this);
    DrawGrid = new QListWidget(this);
    DrawGrid->setObjectName(QStringLiteral("DrawGrid"));
    DrawGrid->setViewMode(QListView::IconMode);
    DrawGrid->setFlow(QListView::TopToBottom);
    DrawGrid->setWrapping(false);
    DrawGrid->setMovement(QListView::Static);
    DrawGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    Label->setBuddy(DrawGrid);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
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

bool TfmIconPicker::LoadIconImage(const std::filesystem::path& FileName)
{
    FImages = LoadIconImages(FileName);
    FOrder = loomstep::IconOrder(FImages);
    DrawGrid->clear();
    int Largest = 16;
    for (const TIconImage& I : FImages) Largest = std::max({Largest, I.Width(), I.Height()});
    DrawGrid->setIconSize(QSize(std::min(Largest, 256), std::min(Largest, 256)));
    for (int Index : FOrder) {
        const TIconImage& I = FImages[std::size_t(Index)];
        // Shown at its own size, centred in a cell as wide as the largest image.
        QImage Cell(DrawGrid->iconSize(), QImage::Format_ARGB32);
        Cell.fill(Qt::transparent);
        QPainter P(&Cell);
        P.drawImage((Cell.width() - I.Width()) / 2, (Cell.height() - I.Height()) / 2, I.Image);
        P.end();
        auto* Item = new QListWidgetItem(QIcon(QPixmap::fromImage(Cell)),
                                         QStringLiteral("%1 x %2").arg(I.Width()).arg(I.Height()), DrawGrid);
        Item->setTextAlignment(Qt::AlignHCenter);
        if (I.Height() == 0) Item->setFlags(Qt::NoItemFlags);
    }
    if (FOrder.empty()) return false;
    DrawGrid->setCurrentRow(DefaultIconRow(FImages, FOrder));
    return true;
}

void TfmIconPicker::SelectBestSizeFit(int Size)
{
    const int Row = BestSizeFitRow(FImages, FOrder, Size);
    if (Row >= 0) DrawGrid->setCurrentRow(Row);
}

int TfmIconPicker::DrawGridSelRow() const
{
    return DrawGrid->currentRow();
}

void TfmIconPicker::ReturnSelectedIcon()
{
    const int Row = DrawGridSelRow();
    if (Row < 0 || Row >= int(FOrder.size())) return;
    SelectedImg = TBitmap32();
    SelectedImg.Assign(FImages[std::size_t(FOrder[std::size_t(Row)])].Image, TPictureKind::pkIcon);
}

bool TfmIconPicker::Execute()
{
    return exec() == QDialog::Accepted;
}

}  // namespace loomstep

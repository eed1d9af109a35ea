/*
 * The frame strip: a list model that mirrors the document's frames by index, a delegate that
 * paints each row as a card, and a QListView that turns mouse and key input into callbacks. The
 * model reads the document directly and caches one thumbnail per row. The delegate asks the model
 * for that thumbnail at the box size it lays out. The view sizes items through the delegate's
 * static geometry, which paint and the clock hit test share. Sync must follow every change to the
 * frame count, or rowCount lags behind.
 */
#include "frame_list.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "editable_image.h"

namespace loomstep {

namespace {

int Scaled(int N, double Scale)
{
    // Turns a length at 96 dpi into device pixels: N times Scale, rounded by RoundHalfEven.
    return RoundHalfEven(N * Scale);
}

// A small clock face: the mark of a frame's display time.
void DrawClock(QPainter& P, const QRect& R)
{
    P.save();
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(QColor(0x4A, 0x6E, 0xA9), 1.4));
    P.setBrush(Qt::white);
    const QRectF Face = QRectF(R).adjusted(1.5, 1.5, -1.5, -1.5);
    P.drawEllipse(Face);
    const QPointF C = Face.center();
    // A vertical hand up 32% of the face height and a shorter horizontal one to the right.
    P.drawLine(C, C + QPointF(0, -Face.height() * 0.32));
    P.drawLine(C, C + QPointF(Face.width() * 0.25, 0));
    P.restore();
}

}  // namespace

int TFrameListModel::rowCount(const QModelIndex& Parent) const
{
    // Reports FRows, not the document's count, so rows change only through Sync's begin/end
    // notifications.
    return Parent.isValid() ? 0 : FRows;
}

QVariant TFrameListModel::data(const QModelIndex& Index, int Role) const
{
    // Rows beyond the document's current count, left over until the next Sync, report nothing.
    if (!Index.isValid() || Index.row() >= FImg.Count) return {};
    if (Role == Qt::DisplayRole) return QStringLiteral("A");
    if (Role == Qt::ToolTipRole)
        return QStringLiteral("Frame %1, %2 sec")
            .arg(Index.row() + 1)
            .arg(FImg.Frames[std::size_t(Index.row())].AnimateInterval / 1000.0);
    return {};
}

void TFrameListModel::Sync()
{
    // Cleared first, so every row rebuilds its thumbnail from the current frames.
    FThumbs.clear();
    const int Want = FImg.Count;
    if (Want < FRows) {
        beginRemoveRows({}, Want, FRows - 1);
        FRows = Want;
        endRemoveRows();
    } else if (Want > FRows) {
        beginInsertRows({}, FRows, Want - 1);
        FRows = Want;
        endInsertRows();
    }
    // Rows kept in place may now show other frames, so all rows are reported changed, not only the
    // added ones.
    if (FRows > 0) emit dataChanged(index(0), index(FRows - 1));
}

QImage TFrameListModel::Thumbnail(int Row, QSize Size) const
{
    if (Row < 0 || Row >= FImg.Count || Size.isEmpty()) return {};
    // The cache is keyed by row alone; a hit counts only if its size matches, otherwise the
    // thumbnail is rebuilt and replaces the entry.
    if (auto It = FThumbs.constFind(Row); It != FThumbs.constEnd() && It->size() == Size) return *It;
    const TPictureRef Picture = FImg.Frames[std::size_t(Row)].B.Read();
    const TBitmap32& Frame = *Picture;
    // The frame over the background colour, then fitted to the box over the same colour.
    TBitmap32 Over(Frame.Width(), Frame.Height(), FImg.BackgroundColor);
    Frame.DrawTo(Over, 0, 0, TDrawOptions::Blend());
    TBitmap32 Thumb(Size.width(), Size.height(), FImg.BackgroundColor);
    // Frames narrower or shorter than 2 pixels are scaled by nearest neighbour, and larger ones
    // use Draft.
    const TResampler R = Frame.Width() < 2 || Frame.Height() < 2 ? TResampler::Nearest : TResampler::Draft;
    // Stretched to fill the whole box; the aspect ratio is kept by the item height instead.
    Over.DrawTo(Thumb, TRect{0, 0, Size.width(), Size.height()}, TDrawOptions::Opaque(R));
    QImage Image = Thumb.ToQImage();
    // Counts every build, which shows how often the cache missed.
    ++FMade;
    FThumbs.insert(Row, Image);
    return Image;
}

QRect TFrameDelegate::ThumbnailBox(const QRect& Item, double Scale)
{
    // Insets of 19 on the left and top, 20 on the right and 33 at the bottom leave room for the
    // clock row. At scale 1, a 100x120 item at (0,0) gets a box from (19,19) to (79,86).
    return Item.adjusted(Scaled(19, Scale), Scaled(19, Scale), -Scaled(20, Scale), -Scaled(33, Scale));
}

QRect TFrameDelegate::ClockRect(const QRect& Item, double Scale)
{
    const QRect Box = ThumbnailBox(Item, Scale);
    // A 16x16 square five pixels below the box at its left edge: for the example box, it starts at
    // y = 92.
    return {Box.left(), Box.bottom() + 1 + Scaled(5, Scale), Scaled(16, Scale), Scaled(16, Scale)};
}

int TFrameDelegate::ItemHeight(int ItemWidth, int Width, int Height, double Scale)
{
    // With no canvas size yet, the item keeps the 50-pixel minimum.
    if (Width <= 0 || Height <= 0) return 50;
    const double BoxWidth = ItemWidth - Scaled(38, Scale) + 1;
    // The thumbnail keeps the animation's aspect ratio, but never grows beyond three times
    // its width (a 1 x 65535 animation would otherwise ask for items millions of pixels high).
    const double BoxHeight = std::min(BoxWidth * Height / Width, 3.0 * std::max(BoxWidth, 1.0));
    // Example at scale 1: item width 100 and a 200x120 canvas give BoxWidth 63 and BoxHeight 37.8,
    // so the result is 52 + 38 = 90.
    return std::max(50, Scaled(52, Scale) + RoundHalfEven(BoxHeight));
}

QSize TFrameDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Fixed values that UpdateItemGeometry sets; with uniform item sizes every row gets this size.
    return {FItemWidth, FItemHeight};
}

void TFrameDelegate::paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    const double Scale = Option.widget ? Option.widget->logicalDpiX() / 96.0 : 1.0;
    const QRect Item = Option.rect;
    const bool Selected = Option.state & QStyle::State_Selected;
    const bool Focused = Option.state & QStyle::State_HasFocus;
    P->save();
    QColor Card = Option.palette.base().color();
    if (Selected) Card = QColor(0xE5, 0xF3, 0xFF);
    // Focus outranks selection: a focused row gets the darker tint whether selected or not.
    if (Focused) Card = QColor(0xCC, 0xE7, 0xFF);
    P->fillRect(Item, Qt::white);
    const int Margin = Scaled(7, Scale);
    P->fillRect(Item.adjusted(Margin, Margin, -Margin, -Margin), Card);

    const QRect Box = ThumbnailBox(Item, Scale);
    P->setPen(QColor(0xAE, 0xB2, 0xB9));
    P->drawRect(Box.adjusted(0, 0, -1, -1));
    if (Focused) {
        P->setPen(QPen(QColor(0x4A, 0x6E, 0xA9), 1, Qt::DotLine));
        P->drawRect(Item.adjusted(Margin, Margin, -Margin - 1, -Margin - 1));
    }
    // One pixel inside the grey outline, so the thumbnail never covers it.
    const QRect Picture = Box.adjusted(1, 1, -1, -1);
    const QImage Thumb = FModel.Thumbnail(Index.row(), Picture.size());
    if (!Thumb.isNull()) P->drawImage(Picture.topLeft(), Thumb);

    const TEditableImage& Img = FModel.Img();
    // Stale rows past the document's count, before Sync, get the card and box but no clock or
    // text.
    if (Index.row() < Img.Count) {
        const QRect Clock = ClockRect(Item, Scale);
        DrawClock(*P, Clock);
        P->setPen(Option.palette.text().color());
        const double Seconds = Img.Frames[std::size_t(Index.row())].AnimateInterval / 1000.0;
        // The text starts 20 pixels right of the box edge, beside the 16-pixel clock. The delay is
        // drawn left-aligned and the frame number right-aligned within the same rectangle.
        const QRect TextRow(Box.left() + Scaled(20, Scale), Clock.top(), Box.width() - Scaled(20, Scale), Clock.height());
        P->drawText(TextRow, Qt::AlignLeft | Qt::AlignVCenter,
                    QString::number(Seconds, 'g', QLocale::FloatingPointShortest) + QStringLiteral(" sec"));
        P->drawText(TextRow, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("#%1").arg(Index.row() + 1));
    }
    P->restore();
}

TFrameList::TFrameList(TFrameListModel& Model, QWidget* Parent)
    : QListView(Parent), FModel(Model), FDelegate(new TFrameDelegate(Model, this))
{
    setObjectName(QStringLiteral("lstFrames"));
    setModel(&Model);
    setItemDelegate(FDelegate);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The view then sizes every row from one sizeHint, which is why UpdateItemGeometry must
    // relayout when that size changes.
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Right clicks are handled in mousePressEvent, which calls OnContextMenu itself.
    setContextMenuPolicy(Qt::NoContextMenu);
    setMinimumWidth(50);
}

std::vector<int> TFrameList::SelectedRows() const
{
    std::vector<int> Rows;
    for (const QModelIndex& Index : selectionModel()->selectedRows()) Rows.push_back(Index.row());
    // The selection model lists rows in selection order, so they are sorted for callers.
    std::sort(Rows.begin(), Rows.end());
    return Rows;
}

bool TFrameList::IsSelected(int Row) const
{
    return selectionModel()->isSelected(FModel.index(Row));
}

void TFrameList::SetSelected(int Row, bool Selected)
{
    selectionModel()->select(FModel.index(Row), Selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

void TFrameList::UpdateItemGeometry(bool Force)
{
    const int ItemWidth = viewport()->width();
    // Unless forced, for example after a canvas size change, nothing is recomputed while the
    // viewport width stays the same.
    if (!Force && ItemWidth == FLastItemWidth) return;
    FLastItemWidth = ItemWidth;
    const TEditableImage& Img = FModel.Img();
    const double S = Scale();
    const int Height = TFrameDelegate::ItemHeight(ItemWidth, Img.ScreenWidth, Img.ScreenHeight, S);
    if (Height != FDelegate->FItemHeight || ItemWidth != FDelegate->FItemWidth) {
        FDelegate->FItemHeight = Height;
        FDelegate->FItemWidth = ItemWidth;
        // Uniform item sizes: the view asks the delegate again after a layout change.
        doItemsLayout();
    }
    int MinWidth = 50;
    if (Img.ScreenHeight > 0) {
        // Scaled margins, plus the canvas aspect ratio times 15, plus the frame and scroll bar
        // (widget width minus viewport width). At scale 1, a 300x100 canvas and 20 pixels of frame
        // give 50+38+45+20-1 = 152. Long long keeps ScreenWidth*15 from overflowing int.
        const long long W = Scaled(50, S) + Scaled(38, S) + (long long)Img.ScreenWidth * 15 / Img.ScreenHeight +
                            (width() - ItemWidth) - 1;
        // Never below 50 or above half the window width; a window narrower than 100 still allows
        // 50.
        MinWidth = int(std::clamp<long long>(W, 50, std::max(50, window()->width() / 2)));
    }
    setMinimumWidth(MinWidth);
}

bool TFrameList::OverClock(QPoint P) const
{
    const QModelIndex Index = indexAt(P);
    // Uses the same ClockRect that paint draws, so the hit area matches the drawn clock.
    return Index.isValid() && TFrameDelegate::ClockRect(visualRect(Index), Scale()).contains(P);
}

void TFrameList::mousePressEvent(QMouseEvent* Event)
{
    const QModelIndex Index = indexAt(Event->position().toPoint());
    if (Event->button() == Qt::RightButton) {
        // The item under the pointer alone, then the menu; a press on one of several selected
        // items keeps them, for the menu's commands on the selected frames.
        if (Index.isValid()) {
            const bool KeepSelection = selectionModel()->isSelected(Index) && selectionModel()->selectedIndexes().size() > 1;
            if (KeepSelection) {
                // Moves only the current index; NoUpdate leaves the multi-selection intact.
                selectionModel()->setCurrentIndex(Index, QItemSelectionModel::NoUpdate);
            } else {
                setCurrentIndex(Index);
                selectionModel()->select(Index, QItemSelectionModel::ClearAndSelect);
            }
            // Called after the selection changes, so the callback sees the new selection.
            if (OnFrameClicked) OnFrameClicked(Index.row());
        }
        // The base handler is skipped for right clicks, and the menu callback runs even over empty
        // space.
        if (OnContextMenu) OnContextMenu(Event->globalPosition().toPoint());
        return;
    }
    QListView::mousePressEvent(Event);
    // The base handler runs first, so selection and current index are already updated when the
    // callback runs.
    if (Index.isValid() && OnFrameClicked) OnFrameClicked(Index.row());
}

void TFrameList::mouseReleaseEvent(QMouseEvent* Event)
{
    QListView::mouseReleaseEvent(Event);
    // The clock acts on release, after normal selection handling, and only when the release is
    // over a clock.
    if (Event->button() == Qt::LeftButton && OverClock(Event->position().toPoint()) && OnClockClicked) OnClockClicked();
}

void TFrameList::mouseMoveEvent(QMouseEvent* Event)
{
    viewport()->setCursor(OverClock(Event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QListView::mouseMoveEvent(Event);
}

void TFrameList::mouseDoubleClickEvent(QMouseEvent* Event)
{
    QListView::mouseDoubleClickEvent(Event);
    if (OnDoubleClicked) OnDoubleClicked();
}

void TFrameList::keyPressEvent(QKeyEvent* Event)
{
    // A plain Delete is consumed here and never reaches the view's own key handling.
    if (Event->key() == Qt::Key_Delete && Event->modifiers() == Qt::NoModifier && OnDeleteKey) {
        OnDeleteKey();
        return;
    }
    const int Before = currentIndex().row();
    QListView::keyPressEvent(Event);
    // Reports keyboard moves only when the current row actually changed to a valid one.
    if (currentIndex().row() != Before && currentIndex().isValid() && OnFrameClicked) OnFrameClicked(currentIndex().row());
}

void TFrameList::resizeEvent(QResizeEvent* Event)
{
    QListView::resizeEvent(Event);
    // Not forced, so only a change of viewport width triggers a recomputation.
    UpdateItemGeometry(false);
}

}  // namespace loomstep

#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>

namespace loomstep {

class TEditableImage;

// The frames of the document as list rows. The model holds no frames of its own: it reads the
// document, and Sync brings the row count in line after every change. Thumbnails are made when a
// row is first painted and kept until the next Sync.
class TFrameListModel : public QAbstractListModel {
public:
    explicit TFrameListModel(TEditableImage& Img, QObject* Parent = nullptr) : QAbstractListModel(Parent), FImg(Img) {}

    int rowCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;

    // Appends or removes rows at the end until there is one per frame; every thumbnail is redrawn.
    void Sync();
    // The thumbnail of frame Row fitted to Size: the frame over the background colour.
    QImage Thumbnail(int Row, QSize Size) const;
    int ThumbnailsMade() const { return FMade; }
    const TEditableImage& Img() const { return FImg; }

private:
    TEditableImage& FImg;
    int FRows = 0;
    mutable QHash<int, QImage> FThumbs;
    mutable int FMade = 0;
};

// Draws one frame: a framed thumbnail on a tinted card, and under it a clock, the delay and the
// frame number.
class TFrameDelegate : public QStyledItemDelegate {
public:
    explicit TFrameDelegate(TFrameListModel& Model, QObject* Parent = nullptr)
        : QStyledItemDelegate(Parent), FModel(Model) {}

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

    // Item geometry, all lengths at 96 dots per inch scaled by Scale.
    static QRect ThumbnailBox(const QRect& Item, double Scale);
    static QRect ClockRect(const QRect& Item, double Scale);
    // The height of an item of width ItemWidth for a canvas Width x Height, kept within reach
    // for extreme aspect ratios.
    static int ItemHeight(int ItemWidth, int Width, int Height, double Scale);

    int FItemHeight = 50;
    int FItemWidth = 100;

private:
    TFrameListModel& FModel;
};

// The list of frames beside the editor.
class TFrameList : public QListView {
public:
    TFrameList(TFrameListModel& Model, QWidget* Parent = nullptr);

    TFrameListModel& Model() { return FModel; }
    TFrameDelegate& Delegate() { return *FDelegate; }
    double Scale() const { return logicalDpiX() / 96.0; }
    // Selected rows in ascending order.
    std::vector<int> SelectedRows() const;
    bool IsSelected(int Row) const;
    void SetSelected(int Row, bool Selected);
    // Recomputes the item height from the canvas (when the width changed or Force is set).
    void UpdateItemGeometry(bool Force);

    std::function<void(int)> OnFrameClicked;
    std::function<void()> OnDoubleClicked;
    std::function<void()> OnClockClicked;
    std::function<void()> OnDeleteKey;
    std::function<void(QPoint)> OnContextMenu;

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    bool OverClock(QPoint P) const;

    TFrameListModel& FModel;
    TFrameDelegate* FDelegate;
    int FLastItemWidth = -1;
};

}  // namespace loomstep

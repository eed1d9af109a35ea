/*
 * Provides the crop dialog: a view on which the user drags a rectangle over one frame, and a
 * dialog that hosts it with zoom buttons and a frame slider. A press records the start in both
 * screen and picture coordinates and hides the outline. Each move rebuilds SelRect, clipped to the
 * picture, and scrolls the view when the mouse is outside it. While a selection is shown, a 30 ms
 * timer repaints the viewport so the XOR outline crawls with the clock. The dialog only reads the
 * image; after Execute the caller takes the rectangle from SelRect.
 */
#include "crop_form.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

#include "editable_image.h"

namespace loomstep {

TCropView::TCropView(QWidget* Parent) : TEditorView(Parent)
{
    setObjectName(QStringLiteral("imgView"));
    SetCheckerColors({0xFFFFFFFF, 0xFFCCCCCC});
    // Without mouse tracking, Qt sends move events only while a button is held, which is all the
    // drag needs.
    viewport()->setMouseTracking(false);
    FCrawl.setInterval(30);
    // The timer only repaints; the pattern comes from the clock at paint time, so late ticks do
    // not shift it.
    connect(&FCrawl, &QTimer::timeout, viewport(), [this] { viewport()->update(); });
}

bool TCropView::OutlineInverted(int Index, std::int64_t TickMs)
{
    // At tick 0 path indices 0 to 3 are inverted and 4 to 6 are not; 100 ms later indices 0 to 2
    // and 6 are, so the run moves one pixel back along the path every 100 ms.
    return (TickMs / 100 % 7 + Index) % 7 < 4;
}

void TCropView::SelectionChanged()
{
    // The timer runs only while a selection is shown.
    if (IsSelected) FCrawl.start();
    else FCrawl.stop();
    viewport()->update();
}

void TCropView::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton) return;
    // The screen point tells a drag from a click on the same spot; the picture point anchors the
    // rectangle.
    FStartScreen = Event->position().toPoint();
    FStartPicture = ViewToPicture(Event->position());
    // A press alone forgets the outline but keeps the rectangle, which OK still uses.
    IsSelected = false;
    SelectionChanged();
}

void TCropView::mouseMoveEvent(QMouseEvent* Event)
{
    if (!(Event->buttons() & Qt::LeftButton)) return;
    const QPoint Screen = Event->position().toPoint();
    // Returning to the start pixel hides the outline but leaves the last SelRect in place.
    if (Screen == FStartScreen) {
        IsSelected = false;
    } else {
        const QPoint P = ViewToPicture(Event->position());
        const int W = Picture().Width(), H = Picture().Height();
        // Both points are included, hence the + 1 for the exclusive right and bottom: a start of
        // (5,5) and mouse at (2,8) on a 10 x 10 picture give {2,5,6,9}.
        const TRect R{std::max(0, std::min(FStartPicture.x(), P.x())), std::max(0, std::min(FStartPicture.y(), P.y())),
                      std::min(W, std::max(FStartPicture.x(), P.x()) + 1),
                      std::min(H, std::max(FStartPicture.y(), P.y()) + 1)};
        // A drag wholly beside the picture selects nothing rather than a turned-round rectangle.
        if (R.IsEmpty()) {
            IsSelected = false;
        } else {
            SelRect = R;
            IsSelected = true;
        }
    }
    // Held outside the visible area, the view scrolls towards the mouse.
    const QRect Port = viewport()->rect();
    // The view scrolls 10 units per move event, so it advances only while the mouse keeps moving.
    if (Screen.x() >= Port.right()) horizontalScrollBar()->setValue(horizontalScrollBar()->value() + 10);
    else if (Screen.x() < Port.left()) horizontalScrollBar()->setValue(horizontalScrollBar()->value() - 10);
    if (Screen.y() < Port.top()) verticalScrollBar()->setValue(verticalScrollBar()->value() - 10);
    else if (Screen.y() >= Port.bottom()) verticalScrollBar()->setValue(verticalScrollBar()->value() + 10);
    // Starts or stops the crawl timer to match IsSelected and repaints.
    SelectionChanged();
}

void TCropView::paintEvent(QPaintEvent* Event)
{
    // The frame is painted first and the outline drawn over it.
    TEditorView::paintEvent(Event);
    if (!IsSelected || SelRect.IsEmpty()) return;
    const QPoint A = PictureToView(SelRect.Left, SelRect.Top), B = PictureToView(SelRect.Right, SelRect.Bottom);
    // The right and bottom edges are exclusive, so X1 and Y1 are the last view pixels inside the
    // selection.
    const int X0 = A.x(), Y0 = A.y(), X1 = B.x() - 1, Y1 = B.y() - 1;
    // The outline's pixels in order: down the left edge, right along the bottom, up the right edge
    // and left along the top.
    std::vector<QPoint> Path;
    for (int Y = Y0; Y <= Y1; ++Y) Path.emplace_back(X0, Y);
    for (int X = X0 + 1; X <= X1; ++X) Path.emplace_back(X, Y1);
    for (int Y = Y1 - 1; Y >= Y0; --Y) Path.emplace_back(X1, Y);
    for (int X = X1 - 1; X > X0; --X) Path.emplace_back(X, Y0);
    const std::int64_t Tick = QDateTime::currentMSecsSinceEpoch();
    std::vector<QPoint> On;
    On.reserve(Path.size());
    for (std::size_t I = 0; I < Path.size(); ++I)
        if (OutlineInverted(int(I), Tick) && viewport()->rect().contains(Path[I])) On.push_back(Path[I]);
    QPainter P(viewport());
    // XOR with white inverts whatever lies under the outline, so it stays visible on any colour.
    P.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    P.setPen(QPen(Qt::white, 1));
    P.drawPoints(On.data(), int(On.size()));
}

// FImg is a reference, so the image must outlive the dialog.
TfmCrop::TfmCrop(const TEditableImage& Img, QWidget* Parent) : QDialog(Parent), FImg(Img)
{
    setObjectName(QStringLiteral("fmCrop"));
    setWindowTitle(QStringLiteral("Crop Animation"));
    resize(560, 480);
    auto* Main = new QVBoxLayout(this);
    auto* Hint = new QLabel(
        QStringLiteral("Select the area you want to crop. All frames will be cropped based on this selection."), this);
    Hint->setWordWrap(true);
    Main->addWidget(Hint);
    FView = new TCropView(this);
    Main->addWidget(FView, 1);

    auto* Row = new QHBoxLayout;
    auto* ZoomIn = new QPushButton(QIcon::fromTheme(QStringLiteral("zoom-in")), QStringLiteral("Zoom in"), this);
    ZoomIn->setObjectName(QStringLiteral("btnZoomIn"));
    auto* ZoomOut = new QPushButton(QIcon::fromTheme(QStringLiteral("zoom-out")), QStringLiteral("Zoom out"), this);
    ZoomOut->setObjectName(QStringLiteral("btnZoomOut"));
    // Without auto-default, Enter in the dialog goes to OK rather than a zoom button.
    ZoomIn->setAutoDefault(false);
    ZoomOut->setAutoDefault(false);
    connect(ZoomIn, &QPushButton::clicked, this, [this] { FView->ZoomIn(); });
    connect(ZoomOut, &QPushButton::clicked, this, [this] { FView->ZoomOut(); });
    Row->addWidget(ZoomIn);
    Row->addWidget(ZoomOut);
    Row->addSpacing(16);
    Row->addWidget(new QLabel(QStringLiteral("Select preview frame:"), this));
    FSlider = new QSlider(Qt::Horizontal, this);
    FSlider->setObjectName(QStringLiteral("tbFrame"));
    // An empty animation gets a 0 to 0 range and a disabled slider.
    FSlider->setRange(0, std::max(0, Img.Count - 1));
    FSlider->setEnabled(Img.Count > 0);
    connect(FSlider, &QSlider::valueChanged, this, [this](int V) { ShowFrame(V); });
    Row->addWidget(FSlider, 1);
    Main->addLayout(Row);

    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Main->addWidget(Buttons);
    // Shows the first frame, or clears the view when there are no frames.
    ShowFrame(0);
}

void TfmCrop::ShowFrame(int Index)
{
    if (Index < 0 || Index >= FImg.Count) {
        FView->ClearPicture();
        return;
    }
    const TPictureRef Picture = FImg.Frames[std::size_t(Index)].B.Read();
    FView->LoadPicture(*Picture);
}

}  // namespace loomstep

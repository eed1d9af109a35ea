/*
 * Small modal dialogs for frame commands, plus one pixel operation. Each dialog builds its widgets
 * in its constructor. Its Execute loads the caller's values where it takes any, runs exec(), and
 * writes results back only on OK, returning false on Cancel. OkCancel and Swatch are shared
 * helpers: a button row wired to accept and reject, and a colour preview drawn over a
 * checkerboard. The comment and transparency dialogs install themselves as event filters on a
 * child widget, so they see keys or mouse presses before that widget does. MakeColorTransparent
 * clears every pixel that matches a colour exactly.
 */
#include "frame_dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "color_picker.h"
#include "editor_view.h"

namespace loomstep {

namespace {

QDialogButtonBox* OkCancel(QDialog* Dialog)
{
    // The dialog is the parent, so it owns the box; accepted and rejected end exec() with Accepted
    // or Rejected, which every Execute checks.
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Dialog);
    QObject::connect(Buttons, &QDialogButtonBox::accepted, Dialog, &QDialog::accept);
    QObject::connect(Buttons, &QDialogButtonBox::rejected, Dialog, &QDialog::reject);
    return Buttons;
}

// A swatch: the colour over a small checkerboard, so that transparency shows.
QPixmap Swatch(TColor32 Color, QSize Size)
{
    QPixmap Pix(Size);
    QPainter P(&Pix);
    // Six-pixel cells alternate by the parity of X/6 + Y/6: the cell at (0,0) is white, (6,0) and
    // (0,6) are grey, (6,6) is white again. Partial cells at the right and bottom edges are
    // clipped to the pixmap.
    for (int Y = 0; Y < Size.height(); Y += 6)
        for (int X = 0; X < Size.width(); X += 6)
            P.fillRect(X, Y, 6, 6, ((X + Y) / 6) % 2 ? QColor(0xCC, 0xCC, 0xCC) : QColor(Qt::white));
    // The colour is painted over the whole checkerboard, so its alpha decides how much of the
    // pattern shows through.
    P.fillRect(Pix.rect(), QColor::fromRgba(Color));
    P.setPen(Qt::gray);
    // Shrunk by one pixel so that the right and bottom edges of the outline fall inside the
    // pixmap.
    P.drawRect(Pix.rect().adjusted(0, 0, -1, -1));
    return Pix;
}

}  // namespace

TNewFrameForm::TNewFrameForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("NewFrameForm"));
    setWindowTitle(QStringLiteral("Add New Frames"));
    auto* Text = new QLabel(QStringLiteral("You have selected GIF file containing multiple frames.\r\nWhat would you like to do?"), this);
    rbFirst = new QRadioButton(QStringLiteral("Add &first frame"), this);
    rbAll = new QRadioButton(QStringLiteral("Add &all frames"), this);
    rbOpen = new QRadioButton(QStringLiteral("&Open as new animation"), this);
    // With no other button checked, Execute falls back to nfFirst, which matches this default.
    rbFirst->setChecked(true);
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(Text);
    Layout->addWidget(rbFirst);
    Layout->addWidget(rbAll);
    Layout->addWidget(rbOpen);
    Layout->addWidget(OkCancel(this));
}

bool TNewFrameForm::Execute(TChoice& Choice)
{
    if (exec() != QDialog::Accepted) return false;
    // Checks rbAll first, then rbOpen; any other state counts as nfFirst.
    Choice = rbAll->isChecked() ? nfAll : rbOpen->isChecked() ? nfOpen : nfFirst;
    return true;
}

TBlankFrameForm::TBlankFrameForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("BlankFrameForm"));
    setWindowTitle(QStringLiteral("Insert Blank Frame"));
    seWidth = new QSpinBox(this);
    seHeight = new QSpinBox(this);
    // Both sizes are at least 1, so the dialog never returns a zero or negative frame size.
    for (QSpinBox* Box : {seWidth, seHeight}) Box->setRange(1, 32767);
    pnlColor = new QLabel(this);
    auto* Pick = new QPushButton(QStringLiteral("..."), this);
    Pick->setObjectName(QStringLiteral("btnColor"));
    Pick->setFixedWidth(32);
    connect(Pick, &QPushButton::clicked, this, [this] {
        if (const auto C = TfmColorPickerEx::Execute(FColor, this)) {
            // The picker's alpha is discarded by forcing the top byte, which QColor::fromRgba
            // reads as alpha, to full: a blank frame's fill colour is always opaque.
            FColor = C->Color | 0xFF000000;
            ShowColor();
        }
    });
    auto* ColorRow = new QHBoxLayout;
    ColorRow->addWidget(pnlColor);
    ColorRow->addWidget(Pick);
    ColorRow->addStretch(1);
    auto* Form = new QFormLayout;
    Form->addRow(QStringLiteral("&Width:"), seWidth);
    Form->addRow(QStringLiteral("&Height:"), seHeight);
    // A row of a layout gets no buddy from the form: the label names the button that picks.
    auto* ColorLabel = new QLabel(QStringLiteral("&Color:"), this);
    ColorLabel->setBuddy(Pick);
    Form->addRow(ColorLabel, ColorRow);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Form);
    Layout->addWidget(OkCancel(this));
}

void TBlankFrameForm::ShowColor()
{
    pnlColor->setPixmap(Swatch(FColor, QSize(48, 20)));
}

bool TBlankFrameForm::Execute(int& Width, int& Height, TColor32& Color)
{
    seWidth->setValue(Width);
    seHeight->setValue(Height);
    // FColor is set before exec(), so the picker opens on the caller's colour, and Cancel leaves
    // the caller's Color untouched.
    FColor = Color;
    ShowColor();
    if (exec() != QDialog::Accepted) return false;
    Width = seWidth->value();
    Height = seHeight->value();
    Color = FColor;
    return true;
}

TfmComment::TfmComment(const QString& Caption, QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("CommentForm"));
    setWindowTitle(Caption);
    memComment = new QPlainTextEdit(this);
    memComment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the buttons, as in the other boxes of a dialog; Ctrl+Tab types a tab.
    memComment->setTabChangesFocus(true);
    // The filter catches Esc and Ctrl+Tab before the editor gets them: see eventFilter.
    memComment->installEventFilter(this);
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(memComment);
    Layout->addWidget(OkCancel(this));
    resize(420, 260);
}

bool TfmComment::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == memComment && Event->type() == QEvent::KeyPress) {
        const auto* Key = static_cast<QKeyEvent*>(Event);
        // Esc inside the text cancels the dialog.
        if (Key->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
        // Only Ctrl alone counts; with setTabChangesFocus on, a plain Tab still moves focus.
        if (Key->key() == Qt::Key_Tab && Key->modifiers() == Qt::ControlModifier) {
            // Returning true keeps the key from reaching the editor, so the tab is inserted once
            // and focus stays put.
            memComment->insertPlainText(QStringLiteral("\t"));
            return true;
        }
    }
    // Every other event, and every event of other objects, goes on to the normal dialog handling.
    return QDialog::eventFilter(Watched, Event);
}

bool TfmComment::Execute(QString& Text)
{
    memComment->setPlainText(Text);
    if (exec() != QDialog::Accepted) return false;
    Text = memComment->toPlainText();
    return true;
}

TfmSelectColor32::TfmSelectColor32(const TBitmap32& Picture, QWidget* Parent) : QDialog(Parent), FView(new TEditorView(this))
{
    setObjectName(QStringLiteral("SelectColorForm"));
    setWindowTitle(QStringLiteral("Set Transparency"));
    FView->SetCheckerColors({0xFFFFFFFF, 0xFFCCCCCC});
    FView->LoadPicture(Picture);
    // Presses and drags on the viewport are taken by eventFilter to pick colours.
    FView->viewport()->installEventFilter(this);
    FView->viewport()->setCursor(Qt::CrossCursor);
    FSwatch = new QLabel(this);
    auto* ZoomIn = new QPushButton(QStringLiteral("Zoom in"), this);
    auto* ZoomOut = new QPushButton(QStringLiteral("Zoom out"), this);
    // The view is the context object, so these connections end when the view is destroyed.
    connect(ZoomIn, &QPushButton::clicked, FView, [this] { FView->ZoomIn(); });
    connect(ZoomOut, &QPushButton::clicked, FView, [this] { FView->ZoomOut(); });
    auto* Tools = new QHBoxLayout;
    Tools->addWidget(ZoomIn);
    Tools->addWidget(ZoomOut);
    Tools->addWidget(FSwatch);
    Tools->addStretch(1);
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(new QLabel(QStringLiteral("Select color to be replaced with transparency."), this));
    Layout->addWidget(FView, 1);
    Layout->addLayout(Tools);
    auto* Note = new QLabel(QStringLiteral("Transparency can also be set by eraser and color replacer tools from the main window."), this);
    Note->setWordWrap(true);
    Layout->addWidget(Note);
    Layout->addWidget(OkCancel(this));
    // Shows the initial FPicked of 0 until a pixel is clicked.
    ShowPicked();
    resize(520, 440);
}

void TfmSelectColor32::ShowPicked()
{
    FSwatch->setPixmap(Swatch(FPicked, QSize(48, 24)));
}

void TfmSelectColor32::PickAt(QPoint ViewportPoint)
{
    const TBitmap32& B = FView->Picture();
    // An empty picture leaves FPicked as it was.
    if (B.Empty()) return;
    // The nearest pixel; outside the picture the colour of its edge.
    const QPointF O = FView->PictureOrigin();
    const double S = FView->Scale();
    // Viewport coordinates are mapped back through the view's origin and scale, then truncated.
    // With origin (10,10), scale 4 and point (23,14): X = int(13/4) = 3 and Y = int(4/4) = 1.
    // Points past an edge clamp to the first or last column or row.
    const int X = std::clamp(int((ViewportPoint.x() - O.x()) / S), 0, B.Width() - 1);
    const int Y = std::clamp(int((ViewportPoint.y() - O.y()) / S), 0, B.Height() - 1);
    FPicked = B.Pixel(X, Y);
    ShowPicked();
}

bool TfmSelectColor32::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FView->viewport()) {
        // The cast is used only after the type checks below; buttons() is read only for MouseMove,
        // because || short-circuits.
        auto* Mouse = static_cast<QMouseEvent*>(Event);
        // A press of any button picks, and a move picks only while the left button is held, so
        // dragging updates the swatch continuously.
        if (Event->type() == QEvent::MouseButtonPress ||
            (Event->type() == QEvent::MouseMove && (Mouse->buttons() & Qt::LeftButton))) {
            PickAt(Mouse->position().toPoint());
            // Consumed, so the view itself does not handle these presses and drags.
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

bool TfmSelectColor32::Execute(TColor32& Color)
{
    if (exec() != QDialog::Accepted) return false;
    // If no pixel was ever picked, OK returns the initial FPicked of 0.
    Color = FPicked;
    return true;
}

void MakeColorTransparent(TBitmap32& Picture, TColor32 Color)
{
    TColor32* P = Picture.Bits();
    // The bits are treated as Width*Height contiguous pixels. The count is computed in size_t so
    // that large dimensions do not overflow int.
    for (std::size_t I = 0, N = std::size_t(Picture.Width()) * std::size_t(Picture.Height()); I < N; ++I)
        if (P[I] == Color) P[I] = 0;
}

}  // namespace loomstep

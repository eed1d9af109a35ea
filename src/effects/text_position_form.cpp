/*
 * A modal dialog for placing the text picture over the frame. The spin boxes hold the position, a
 * hidden check box holds whether it is custom, and a change to either redraws the composed
 * picture. Setup must run before the dialog is shown: it copies both pictures, sets the ranges and
 * starting values with signals blocked, and draws once. The arrows and dragging switch to custom
 * at the centred place first, so the text does not jump. Center only clears the flag, and the
 * position then comes from the centring rule again.
 */
#include "text_position_form.h"

#include <algorithm>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include "text_effects.h"

namespace loomstep {

namespace {

// Paints the composed picture at 1:1.
class TPictureView : public QWidget {
public:
    // The view keeps a reference to the dialog's FPicture, not a copy, so each Redraw's result
    // shows on the next paint.
    explicit TPictureView(const TBitmap32& Picture) : FPicture(Picture) { setCursor(Qt::SizeAllCursor); }
    QSize sizeHint() const override { return {FPicture.Width(), FPicture.Height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter P(this);
        if (!FPicture.Empty())
            P.drawImage(0, 0, FPicture.ToQImage());
    }

private:
    const TBitmap32& FPicture;
};

QPushButton* Arrow(const char* Text, const char* Tip)
{
    auto* B = new QPushButton(QString::fromUtf8(Text));
    B->setToolTip(QString::fromUtf8(Tip));
    // Auto-repeat lets a held arrow keep moving the text one pixel per repeat.
    B->setAutoRepeat(true);
    B->setFixedWidth(36);
    return B;
}

}  // namespace

TfmTextPosition::TfmTextPosition(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("TextPositionForm"));
    setWindowTitle(QStringLiteral("Change Text Position"));

    // FPicture is still empty here; Setup fills it. The event filter sends the view's mouse events
    // to this dialog for dragging.
    imgView = new TPictureView(FPicture);
    imgView->installEventFilter(this);
    FScroll = new QScrollArea;
    FScroll->setWidget(imgView);
    FScroll->setAlignment(Qt::AlignCenter);
    FScroll->setMinimumSize(320, 240);

    edX = new QSpinBox;
    edY = new QSpinBox;
    cbCustom = new QCheckBox;
    // Never shown: it only carries the custom flag and its toggled signal, which redraws when
    // Center clears it.
    cbCustom->setVisible(false);
    auto* Edits = new QFormLayout;
    Edits->addRow(QStringLiteral("&X position:"), edX);
    Edits->addRow(QStringLiteral("&Y position:"), edY);

    btnLeft = Arrow("\u2190", "Move left");
    btnRight = Arrow("\u2192", "Move right");
    btnUp = Arrow("\u2191", "Move up");
    btnDown = Arrow("\u2193", "Move down");
    auto* Arrows = new QGridLayout;
    Arrows->addWidget(btnUp, 0, 1);
    Arrows->addWidget(btnLeft, 1, 0);
    Arrows->addWidget(btnRight, 1, 2);
    Arrows->addWidget(btnDown, 2, 1);
    btnCenter = new QPushButton(QStringLiteral("Center"));

    auto* Side = new QVBoxLayout;
    Side->addLayout(Edits);
    Side->addLayout(Arrows);
    Side->addWidget(btnCenter);
    Side->addWidget(cbCustom);
    Side->addStretch();

    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    btnOk = Buttons->button(QDialogButtonBox::Ok);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* Top = new QHBoxLayout;
    Top->addWidget(FScroll, 1);
    Top->addLayout(Side);
    auto* Main = new QVBoxLayout(this);
    Main->addLayout(Top, 1);
    Main->addWidget(Buttons);

    // Each edit change redraws; code that sets both values blocks these signals and redraws once
    // itself.
    for (QSpinBox* E : {edX, edY})
        connect(E, &QSpinBox::valueChanged, this, [this] { Redraw(); });
    connect(cbCustom, &QCheckBox::toggled, this, [this] { Redraw(); });
    connect(btnLeft, &QPushButton::clicked, this, [this] { Move(-1, 0); });
    connect(btnRight, &QPushButton::clicked, this, [this] { Move(1, 0); });
    connect(btnUp, &QPushButton::clicked, this, [this] { Move(0, -1); });
    connect(btnDown, &QPushButton::clicked, this, [this] { Move(0, 1); });
    // The edits keep their values; with the flag off, Position returns the centred place instead.
    connect(btnCenter, &QPushButton::clicked, this, [this] { cbCustom->setChecked(false); });
}

void TfmTextPosition::Setup(bool Custom, int X, int Y, const TBitmap32& StartB, const TBitmap32& TextB)
{
    FStart = StartB;
    FText = TextB;
    FDragging = false;
    // Blocked so that no Redraw runs on half-set ranges and values; the single Redraw at the end
    // draws the final state.
    const QSignalBlocker B1(edX), B2(edY), B3(cbCustom);
    // The ranges let the text leave the frame fully on either side, e.g. a 100-wide text on a
    // 640-wide frame may sit anywhere from -100 to 640.
    edX->setRange(-FText.Width(), FStart.Width());
    edY->setRange(-FText.Height(), FStart.Height());
    const QPoint C = Centred();
    // When not custom, the edits still show the centred place, ready to be nudged from there.
    edX->setValue(Custom ? X : C.x());
    edY->setValue(Custom ? Y : C.y());
    cbCustom->setChecked(Custom);
    // At least 1x1, so an empty frame still gives the view a size.
    imgView->setFixedSize(std::max(FStart.Width(), 1), std::max(FStart.Height(), 1));
    // The whole frame when it fits the screen comfortably; scrolled otherwise.
    FScroll->setMinimumSize(std::clamp(FStart.Width() + 4, 320, 900), std::clamp(FStart.Height() + 4, 240, 640));
    Redraw();
}

bool TfmTextPosition::ShowModalAndGetCoords(bool& Custom, int& X, int& Y, const TBitmap32& StartB, const TBitmap32& TextB)
{
    Setup(Custom, X, Y, StartB, TextB);
    if (exec() != QDialog::Accepted)
        return false;
    Custom = this->Custom();
    X = Position().x();
    Y = Position().y();
    return true;
}

bool TfmTextPosition::Custom() const
{
    return cbCustom->isChecked();
}

QPoint TfmTextPosition::Centred() const
{
    // Uses the generation's placement rule with the custom flag off, so the preview matches the
    // frames made later.
    const auto [X, Y] = TextPosition(FStart.Width(), FStart.Height(), FText.Width(), FText.Height(), false, 0, 0);
    return {X, Y};
}

QPoint TfmTextPosition::Position() const
{
    return Custom() ? QPoint(edX->value(), edY->value()) : Centred();
}

void TfmTextPosition::MakeCustom()
{
    if (Custom())
        return;
    // The centred place goes into the edits, with their signals blocked, before the flag is set.
    // Without this, a move from the centred state would start from stale edit values. The check
    // box's toggle then redraws once.
    const QPoint C = Centred();
    const QSignalBlocker B1(edX), B2(edY);
    edX->setValue(C.x());
    edY->setValue(C.y());
    cbCustom->setChecked(true);
}

void TfmTextPosition::Move(int Dx, int Dy)
{
    MakeCustom();
    // Each setValue redraws on its own, so one arrow press draws twice; the spin box clamps values
    // that fall outside its range.
    edX->setValue(edX->value() + Dx);
    edY->setValue(edY->value() + Dy);
}

void TfmTextPosition::Redraw()
{
    // Filled with the grey backdrop first, so transparent parts of the frame show as grey; the
    // frame and then the text are blended over it.
    FPicture.SetSize(FStart.Width(), FStart.Height(), Backdrop);
    FStart.DrawTo(FPicture, 0, 0, TDrawOptions::Blend());
    const QPoint P = Position();
    FText.DrawTo(FPicture, P.x(), P.y(), TDrawOptions::Blend());
    imgView->update();
}

bool TfmTextPosition::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == imgView) {
        // Read as a mouse event only when it is one: the view gets paint and resize events too.
        const bool IsMouse = Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseMove ||
                             Event->type() == QEvent::MouseButtonRelease;
        auto* M = IsMouse ? static_cast<QMouseEvent*>(Event) : nullptr;
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
            if (M->button() == Qt::LeftButton) {
                MakeCustom();
                // The press point and the text's position at that moment are kept, so each move
                // sets the position from the total offset rather than adding up small steps.
                FPressAt = M->position().toPoint();
                FPressPos = Position();
                FDragging = true;
                Redraw();
                // Returning true keeps the press from reaching the view itself.
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (FDragging) {
                const QPoint D = M->position().toPoint() - FPressAt;
                {
                    const QSignalBlocker B1(edX), B2(edY);  // one redraw for both
                    edX->setValue(FPressPos.x() + D.x());
                    edY->setValue(FPressPos.y() + D.y());
                }
                Redraw();
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            // Releasing any button ends a drag, and the event is passed on.
            FDragging = false;
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

}  // namespace loomstep

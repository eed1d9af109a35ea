/*
 * A fixed-size widget that paints SwatchCount gradient swatches in a row and keeps one chosen
 * number, FGradNum. Painting draws every swatch into one reused TBitmap32 from the current
 * colours, then frames the chosen one and adds the style's focus frame while focused. Clicks and
 * the Left and Right keys go through Choose, which changes the number and then calls OnSelect;
 * SetGradNum changes it without calling it.
 */
#include "gradient_swatch_box.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

#include "bitmap32.h"
#include "gradient.h"

namespace loomstep {

namespace {
constexpr int Margin = 3;  // room for the highlight frame around a swatch
}

TGradientSwatchBox::TGradientSwatchBox(QWidget* Parent) : QWidget(Parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TGradientSwatchBox::SetColors(TColor32 Color1, TColor32 Color2)
{
    FColor1 = Color1;
    FColor2 = Color2;
    update();
}

void TGradientSwatchBox::SetGradNum(int GradNum)
{
    if (GradNum < 1 || GradNum > SwatchCount || GradNum == FGradNum)
        return;
    FGradNum = GradNum;
    update();
}

void TGradientSwatchBox::SetSwatchSize(QSize Size)
{
    // expandedTo keeps each side at least 1, so the swatch bitmap made in paintEvent never has a
    // zero size.
    FSwatchSize = Size.expandedTo(QSize(1, 1));
    updateGeometry();
    update();
}

QRect TGradientSwatchBox::SwatchRect(int GradNum) const
{
    // Swatches start Margin from the left, each SwatchGap after the one before: with 32-pixel
    // swatches, swatch 3 starts at 3 + 2 * 46 = 95.
    const int Left = Margin + (GradNum - 1) * (FSwatchSize.width() + SwatchGap);
    return QRect(QPoint(Left, Margin), FSwatchSize);
}

QSize TGradientSwatchBox::sizeHint() const
{
    return QSize(2 * Margin + SwatchCount * FSwatchSize.width() + (SwatchCount - 1) * SwatchGap,
                 2 * Margin + FSwatchSize.height());
}

void TGradientSwatchBox::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    // One bitmap serves every swatch because DrawGradient fills its whole bounds each time.
    TBitmap32 Swatch(FSwatchSize.width(), FSwatchSize.height());
    for (int I = 1; I <= SwatchCount; ++I) {
        DrawGradient(Swatch, GradientSwatchStyles[I - 1], FColor1, Swatch.BoundsRect(), FColor2);
        const QRect R = SwatchRect(I);
        P.drawImage(R.topLeft(), Swatch.AsQImage());
        P.setPen(palette().color(QPalette::Mid));
        P.drawRect(R.adjusted(0, 0, -1, -1));
    }
    const QRect Sel = SwatchRect(FGradNum).adjusted(-Margin, -Margin, Margin - 1, Margin - 1);
    P.setPen(QPen(palette().color(QPalette::Highlight), 2));
    P.drawRect(Sel.adjusted(1, 1, 0, 0));
    if (hasFocus()) {
        QStyleOptionFocusRect Opt;
        Opt.initFrom(this);
        Opt.rect = Sel.adjusted(-0, -0, 1, 1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &Opt, &P, this);
    }
}

void TGradientSwatchBox::Choose(int GradNum)
{
    // The Left key on swatch 1 or Right on swatch 8 stops here. A number already chosen still
    // reaches OnSelect, since only SetGradNum ignores it.
    if (GradNum < 1 || GradNum > SwatchCount)
        return;
    SetGradNum(GradNum);
    if (OnSelect)
        OnSelect(FGradNum);
}

void TGradientSwatchBox::mousePressEvent(QMouseEvent* Event)
{
    for (int I = 1; I <= SwatchCount; ++I)
        if (SwatchRect(I).adjusted(-SwatchGap / 2, -Margin, SwatchGap / 2, Margin).contains(Event->position().toPoint())) {
            Choose(I);
            return;
        }
    QWidget::mousePressEvent(Event);
}

void TGradientSwatchBox::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Left)
        Choose(FGradNum - 1);
    else if (Event->key() == Qt::Key_Right)
        Choose(FGradNum + 1);
    else
        QWidget::keyPressEvent(Event);
}

}  // namespace loomstep

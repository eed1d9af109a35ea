/*
 * Tests the gradient swatch box widget: the layout of its swatches, choosing one with a mouse
 * press, and painting. The swatch size is set first because SwatchRect and sizeHint are checked
 * against it. The press is sent straight to the widget, which updates GradNum and calls the
 * OnSelect callback.
 */
#include "gradient_swatch_box.h"

#include <QImage>
#include <QMouseEvent>
#include <QApplication>

#include <gtest/gtest.h>

namespace loomstep {
namespace {

// Only a press is sent, with no release, so the choice must be made on the press.
void ClickAt(QWidget& W, QPoint At)
{
    QMouseEvent Press(QEvent::MouseButtonPress, QPointF(At), W.mapToGlobal(QPointF(At)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&W, &Press);
}

TEST(GradientSwatchBox, SwatchesSitOneWidthPlusGapApartAndAClickChoosesOne)
{
    TGradientSwatchBox Box;
    Box.SetSwatchSize(QSize(20, 16));
    EXPECT_EQ(Box.GradNum(), 1);
    for (int I = 2; I <= 8; ++I)
        EXPECT_EQ(Box.SwatchRect(I).left() - Box.SwatchRect(I - 1).left(), 20 + TGradientSwatchBox::SwatchGap);
    int Chosen = 0;
    Box.OnSelect = [&](int N) { Chosen = N; };
    ClickAt(Box, Box.SwatchRect(5).center());
    EXPECT_EQ(Box.GradNum(), 5);
    EXPECT_EQ(Chosen, 5);
    Box.SetGradNum(9);  // ignored
    EXPECT_EQ(Box.GradNum(), 5);
}

TEST(GradientSwatchBox, PaintsEachSwatchInItsStyleAndRepaintsOnNewColours)
{
    TGradientSwatchBox Box;
    Box.SetSwatchSize(QSize(30, 30));
    // The widget is rendered at its hint size; swatch 1 is checked to change from top to bottom
    // but not along a row.
    Box.resize(Box.sizeHint());
    Box.SetColors(0xFFFFFFFF, 0xFF000000);
    QImage Shot = Box.grab().toImage();
    // Swatch 1 runs top to bottom, swatch 2 left to right.
    const QRect S1 = Box.SwatchRect(1), S2 = Box.SwatchRect(2);
    EXPECT_EQ(Shot.pixel(S1.left() + 15, S1.top() + 2), Shot.pixel(S1.left() + 3, S1.top() + 2));
    EXPECT_NE(Shot.pixel(S1.left() + 15, S1.top() + 2), Shot.pixel(S1.left() + 15, S1.bottom() - 2));
    EXPECT_NE(Shot.pixel(S2.left() + 2, S2.top() + 15), Shot.pixel(S2.right() - 2, S2.top() + 15));
    // With both colours red, the middle of swatch 2 must be red, which holds only if SetColors led
    // to a repaint.
    Box.SetColors(0xFFFF0000, 0xFFFF0000);
    Shot = Box.grab().toImage();
    EXPECT_EQ(QColor(Shot.pixel(S2.center())), QColor(Qt::red));
}

}  // namespace
}  // namespace loomstep

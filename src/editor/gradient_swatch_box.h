#pragma once

#include <QWidget>

#include <functional>

#include "color32.h"

namespace loomstep {

// Eight gradient swatches in a row, one per gradient style of the swatch order, painted from
// colour 1 to colour 2; the chosen one is framed. Clicking a swatch (or the arrow keys) chooses it.
class TGradientSwatchBox : public QWidget {
public:
    static constexpr int SwatchCount = 8;
    static constexpr int SwatchGap = 14;  // pixels between two swatches

    explicit TGradientSwatchBox(QWidget* Parent = nullptr);

    // Repaints every swatch in the new colours.
    void SetColors(TColor32 Color1, TColor32 Color2);
    TColor32 Color1() const { return FColor1; }
    TColor32 Color2() const { return FColor2; }

    // The chosen swatch, 1..8.
    int GradNum() const { return FGradNum; }
    // Chooses a swatch without calling OnSelect; values outside 1..8 are ignored.
    void SetGradNum(int GradNum);

    void SetSwatchSize(QSize Size);
    QSize SwatchSize() const { return FSwatchSize; }
    // Where swatch GradNum (1..8) is drawn, in widget coordinates.
    QRect SwatchRect(int GradNum) const;

    // Called with the new number when the user chooses a swatch.
    std::function<void(int GradNum)> OnSelect;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void Choose(int GradNum);

    TColor32 FColor1 = clWhite32;
    TColor32 FColor2 = clBlack32;
    int FGradNum = 1;
    QSize FSwatchSize{32, 32};
};

}  // namespace loomstep

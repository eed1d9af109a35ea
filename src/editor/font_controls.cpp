/*
 * Builds the font controls shared by text dialogs: a size box filled with fixed point sizes and
 * left editable for others, and three checkable tool buttons whose own font shows the style each
 * one toggles.
 */
#include "font_controls.h"

#include <QComboBox>
#include <QFont>
#include <QToolButton>

namespace loomstep {

void FillFontSizeList(QComboBox* Box)
{
    Box->setEditable(true);
    for (int S : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        Box->addItem(QString::number(S));
}

TFontStyleButtons MakeFontStyleButtons(QWidget* Parent)
{
    // Make takes a QFont setter as a member pointer, so one lambda builds all three buttons and
    // turns on that setter in each button's own font; the buttons are owned by Parent.
    auto Make = [Parent](const char* Caption, const char* Hint, const char* Name, void (QFont::*Style)(bool)) {
        auto* B = new QToolButton(Parent);
        B->setObjectName(QString::fromLatin1(Name));
        B->setText(QString::fromLatin1(Caption));
        B->setToolTip(QString::fromLatin1(Hint));
        B->setAccessibleName(QString::fromLatin1(Hint));
        B->setCheckable(true);
        QFont F = B->font();
        (F.*Style)(true);
        B->setFont(F);
        return B;
    };
    return {Make("B", "Bold", "btnBold", &QFont::setBold), Make("I", "Italic", "btnItalic", &QFont::setItalic),
            Make("U", "Underline", "btnUnderline", &QFont::setUnderline)};
}

}  // namespace loomstep

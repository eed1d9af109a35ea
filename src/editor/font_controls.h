#pragma once

class QComboBox;
class QToolButton;
class QWidget;

namespace loomstep {

// The size list every text dialog offers: "8" ... "72", the box left editable for other sizes.
void FillFontSizeList(QComboBox* Box);

// The Bold, Italic and Underline toggles of a text dialog: "B", "I" and "U" drawn in their own
// style, with the style's name as hint and accessible name, named btnBold, btnItalic, btnUnderline.
struct TFontStyleButtons {
    QToolButton* Bold = nullptr;
    QToolButton* Italic = nullptr;
    QToolButton* Underline = nullptr;
};
TFontStyleButtons MakeFontStyleButtons(QWidget* Parent);

}  // namespace loomstep

#pragma once

#include <QDialog>
#include <QStringList>

#include <optional>
#include <vector>

#include "color32.h"
#include "mem_data_file.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace loomstep {

// What the colour picker returns: a colour, or "transparent" when the caller offered it.
struct TColorChoice {
    bool Transparent = false;
    TColor32 Color = clBlack32;  // opaque
    // As a user-interface colour: clNone for "transparent".
    TSysColor SysColor() const { return Transparent ? clNone : WinColor(Color); }
    friend bool operator==(const TColorChoice&, const TColorChoice&) = default;
};

// The palettes of the colour data file: "Default" first, then those the section "Palettes" names
// (up to 100 colours each), and the colour names.
struct TColorPalettes {
    QStringList Names;
    std::vector<std::vector<TColor32>> Colors;
    TMemDataFile Data;
    // Reads "colors.ini" from Folder; a missing file leaves only the built-in default palette.
    void Load(const QString& Folder);
    // The name of a colour ("" when it has none).
    QString NameOf(TColor32 Color) const;
    // The colour of a name or of "#RRGGBB".
    std::optional<TColor32> ColorOf(const QString& Text) const;
};

class TColorWheel;
class TLightnessBar;
class TPaletteGrid;

// "Color Picker": a hue and saturation wheel with a lightness bar, a palette grid, H S L and
// R G B fields, the colour as "#RRGGBB", "Select..." to take a colour from the screen, and the
// caller's extra choices (such as "transparent").
class TfmColorPickerEx : public QDialog {
public:
    // Runs the picker on Initial; nothing on Cancel.
    static std::optional<TColorChoice> Execute(TColor32 Initial, QWidget* Parent, bool OfferTransparent = false);
    // Where "colors.ini" is read from (the program's data folder).
    static void SetDataFolder(const QString& Folder);

    TfmColorPickerEx(TColor32 Initial, bool OfferTransparent, QWidget* Parent);

    TColor32 NewColor() const { return FColor; }
    void SetNewColor(TColor32 Color);
    // The screen grab that "Select..." uses; a null image hides the button.
    static QImage GrabScreen();

private:
    void ShowColor(QObject* Source);
    void ChoosePalette(int Index);
    void SelectFromScreen();

    TColorPalettes FPalettes;
    TColor32 FColor = clBlack32;
    float FHue = 0, FSat = 0, FLight = 0;
    bool FUpdating = false;
    bool FTransparent = false;
    TColorWheel* FWheel = nullptr;
    TLightnessBar* FBar = nullptr;
    TPaletteGrid* FGrid = nullptr;
    QComboBox* cbPalette = nullptr;
    QSpinBox* seH = nullptr;
    QSpinBox* seS = nullptr;
    QSpinBox* seL = nullptr;
    QSpinBox* seR = nullptr;
    QSpinBox* seG = nullptr;
    QSpinBox* seB = nullptr;
    QLineEdit* edValue = nullptr;
    QLabel* lbName = nullptr;
    QLabel* pnlNew = nullptr;
    QLabel* pnlCurrent = nullptr;
    QPushButton* btnSelect = nullptr;
};

// A swatch picture of a colour; an empty frame for "transparent".
QPixmap ColorSwatch(TColor32 Color, QSize Size, bool Transparent = false);

}  // namespace loomstep

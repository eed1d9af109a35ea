#pragma once

#include <QDialog>

#include "bitmap32.h"
#include "text_picture.h"

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace loomstep {

inline constexpr const char* TextTooLargeMessage = "The text is too large. Please choose a smaller font or a shorter text.";

// "Insert Text": the text, its font, colour, background and alignment; OK renders the picture.
// Made for each use: the settings are read when it is made and written when it goes, whether
// it ended with OK or Cancel.
class TfmText : public QDialog {
public:
    explicit TfmText(QWidget* Parent = nullptr);
    ~TfmText() override;

    // The editor's colours: the text's colour and the background an opaque picture gets.
    void SetColors(TColor32 FontColor, TColor32 Background);
    // Runs the dialog modally; true on OK, with Bitmap rendered.
    bool Execute();

    // Pixels the picture will grow by on each side after OK (the shadow's room), counted in the
    // size check before anything is rendered.
    int ShadowRoom = 0;
    TBitmap32 Bitmap;

    bool CenteredOnImage() const;
    bool HasShadow() const;
    // What OK renders, from the controls as they are.
    TTextPictureOptions PictureOptions() const;
    // The face shown for Name: itself when installed, else what the font system puts in its place.
    static QString AvailableFace(const QString& Name);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void ReadSettings();
    void WriteSettings() const;
    void SelectFace(const QString& Name);
    void FontChanged();
    void ShowMemoColors();
    void ChooseFontColor();
    void btnOkClick();

    QComboBox* cbxFont = nullptr;
    QComboBox* cbxFontSize = nullptr;
    QToolButton* FontColorPanel = nullptr;
    QPushButton* btnFontColor = nullptr;
    QToolButton* btnBold = nullptr;
    QToolButton* btnItalic = nullptr;
    QToolButton* btnUnderline = nullptr;
    QPlainTextEdit* edText = nullptr;
    QCheckBox* cbTransparent = nullptr;
    QCheckBox* cbAntialias = nullptr;
    QCheckBox* cbCentered = nullptr;
    QCheckBox* cbCenteredImg = nullptr;
    QCheckBox* cbShadow = nullptr;
    QPushButton* btnOk = nullptr;
    TColor32 FFontColor = clBlack32;
    TColor32 FMemoBackground = clWhite32;  // the background an opaque picture gets
};

}  // namespace loomstep

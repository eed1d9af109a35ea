/*
 * Builds and runs the Insert Text dialog. It offers font family, pixel size, colour and bold,
 * italic and underline choices, a multi-line text memo, and options for transparency,
 * antialiasing, centring and a shadow. The memo previews the chosen font and colours through
 * FontChanged and ShowMemoColors. Choices are read from the QSettings group "5.0" on construction
 * and written back on destruction. On OK, PictureOptions gathers the choices and the text is
 * measured; only if it fits within MaxSelectionPixels is it rendered into Bitmap and the dialog
 * accepted.
 */
#include "text_form.h"

#include "font_controls.h"

#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

#include "color_picker.h"
#include "floating_selection.h"

namespace loomstep {

namespace {

constexpr TColor32 Silver = 0xFFC0C0C0;

// Forces full alpha so the colour shows opaque in palettes and the style sheet, whatever alpha C
// carries.
QColor ToQColor(TColor32 C) { return QColor::fromRgb(C | 0xFF000000); }

// Makes a check box owned by Parent, with the given caption, object name and initial state.
QCheckBox* Check(const QString& Caption, const char* Name, bool Checked, QWidget* Parent)
{
    auto* B = new QCheckBox(Caption, Parent);
    B->setObjectName(QString::fromLatin1(Name));
    B->setChecked(Checked);
    return B;
}

// The program's settings (organisation and application as the main window keeps them).
constexpr const char* SettingsOrganization = "Pellandor";
constexpr const char* SettingsApplication = "Loomstep";

}  // namespace

TfmText::TfmText(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("fmText"));
    setWindowTitle(QStringLiteral("Insert Text"));
    setMinimumSize(420, 300);
    setSizeGripEnabled(true);

    cbxFont = new QComboBox(this);
    cbxFont->setObjectName(QStringLiteral("cbxFont"));
    // Lists every family the font database reports. SelectFace may add one more when a requested
    // face resolves to a name that is not listed.
    cbxFont->addItems(QFontDatabase::families());
    cbxFont->setMinimumContentsLength(18);
    cbxFontSize = new QComboBox(this);
    cbxFontSize->setObjectName(QStringLiteral("cbxFontSize"));
    FillFontSizeList(cbxFontSize);
    cbxFontSize->setCurrentText(QStringLiteral("16"));
    // NoInsert keeps typed sizes out of the list, while the typed text still reaches FontChanged
    // through currentTextChanged.
    cbxFontSize->setInsertPolicy(QComboBox::NoInsert);
    FontColorPanel = new QToolButton(this);
    FontColorPanel->setObjectName(QStringLiteral("FontColorPanel"));
    FontColorPanel->setFixedSize(28, 22);
    FontColorPanel->setToolTip(QStringLiteral("Font color"));
    btnFontColor = new QPushButton(QStringLiteral("..."), this);
    btnFontColor->setObjectName(QStringLiteral("btnFontColor"));
    btnFontColor->setFixedWidth(32);
    btnFontColor->setAutoDefault(false);
    const TFontStyleButtons Styles = MakeFontStyleButtons(this);
    btnBold = Styles.Bold;
    btnItalic = Styles.Italic;
    btnUnderline = Styles.Underline;
    for (QToolButton* B : {btnBold, btnItalic, btnUnderline})
        B->setFixedWidth(28);
    edText = new QPlainTextEdit(QStringLiteral("Text"), this);
    edText->setObjectName(QStringLiteral("edText"));
    edText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edText->setTabChangesFocus(true);
    // The dialog filters the memo's key presses so that Ctrl+Return can confirm; see eventFilter.
    edText->installEventFilter(this);

    cbTransparent = Check(QStringLiteral("T&ransparent"), "cbTransparent", true, this);
    cbAntialias = Check(QStringLiteral("&Antialiased"), "cbAntialias", false, this);
    cbCentered = Check(QStringLiteral("&Centered"), "cbCentered", true, this);
    cbCenteredImg = Check(QStringLiteral("Centered on &Image"), "cbCenteredImg", true, this);
    cbShadow = Check(QStringLiteral("Add &Shadow"), "cbShadow", false, this);

    auto* Buttons = new QDialogButtonBox(this);
    btnOk = Buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    QPushButton* btnCancel = Buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    // OK does not accept directly, because btnOkClick checks the rendered size first and may keep
    // the dialog open.
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* FontLabel = new QLabel(QStringLiteral("&Font:"), this);
    FontLabel->setBuddy(cbxFont);
    auto* SizeLabel = new QLabel(QStringLiteral("Si&ze:"), this);
    SizeLabel->setBuddy(cbxFontSize);
    auto* ColorLabel = new QLabel(QStringLiteral("Co&lor:"), this);
    ColorLabel->setBuddy(btnFontColor);
    auto* TextLabel = new QLabel(QStringLiteral("&Text:"), this);
    TextLabel->setBuddy(edText);

    auto* Top = new QHBoxLayout;
    Top->addWidget(FontLabel);
    Top->addWidget(cbxFont, 1);
    Top->addWidget(SizeLabel);
    Top->addWidget(cbxFontSize);
    Top->addSpacing(8);
    Top->addWidget(ColorLabel);
    Top->addWidget(FontColorPanel);
    Top->addWidget(btnFontColor);
    Top->addSpacing(8);
    Top->addWidget(btnBold);
    Top->addWidget(btnItalic);
    Top->addWidget(btnUnderline);
    auto* Options = new QGridLayout;
    Options->addWidget(cbTransparent, 0, 0);
    Options->addWidget(cbAntialias, 0, 1);
    Options->addWidget(cbShadow, 0, 2);
    Options->addWidget(cbCentered, 1, 0);
    Options->addWidget(cbCenteredImg, 1, 1);
    auto* Main = new QVBoxLayout(this);
    Main->addLayout(Top);
    Main->addWidget(TextLabel);
    Main->addWidget(edText, 1);
    Main->addLayout(Options);
    Main->addWidget(Buttons);

    // The default face is set first so ReadSettings can override it. The memo font and colours are
    // then shown from the final state.
    SelectFace(QStringLiteral("Arial"));
    ReadSettings();
    FontChanged();
    ShowMemoColors();

    // These signals are connected only after setup, so SelectFace and ReadSettings do not fire
    // FontChanged again and again. FontChanged is called once explicitly above instead.
    connect(cbxFont, &QComboBox::currentTextChanged, this, [this] { FontChanged(); });
    connect(cbxFontSize, &QComboBox::currentTextChanged, this, [this] { FontChanged(); });
    for (QToolButton* B : {btnBold, btnItalic, btnUnderline}) connect(B, &QToolButton::toggled, this, [this] { FontChanged(); });
    connect(FontColorPanel, &QToolButton::clicked, this, [this] { ChooseFontColor(); });
    connect(btnFontColor, &QPushButton::clicked, this, [this] { ChooseFontColor(); });
}

TfmText::~TfmText()
{
    // Settings are saved when the dialog is destroyed, whether it was confirmed or cancelled.
    WriteSettings();
}

QString TfmText::AvailableFace(const QString& Name)
{
    // A case-insensitive match returns Name as given. Otherwise the family the font system
    // actually resolves for Name is returned, which may be a substitute.
    if (QFontDatabase::families().contains(Name, Qt::CaseInsensitive))
        return Name;
    return QFontInfo(QFont(Name)).family();
}

void TfmText::SelectFace(const QString& Name)
{
    const QString Face = AvailableFace(Name);
    // MatchFixedString compares case-insensitively, so a name stored in a different case still
    // selects the listed entry.
    int I = cbxFont->findText(Face, Qt::MatchFixedString);
    if (I < 0) {
        // Not one of the families listed (a substitute's own name): show it anyway.
        cbxFont->addItem(Face);
        I = cbxFont->count() - 1;
    }
    cbxFont->setCurrentIndex(I);
}

void TfmText::ReadSettings()
{
    QSettings S(QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication));
    // With no "5.0" group saved yet, every control keeps its constructor default.
    if (!S.childGroups().contains(QStringLiteral("5.0")))
        return;
    S.beginGroup(QStringLiteral("5.0"));
    // Each helper applies a key only when it is present, so a missing key leaves its control as it
    // is.
    auto Str = [&S](const char* Name, auto&& Apply) {
        const QString Key = QString::fromLatin1(Name);
        if (S.contains(Key)) Apply(S.value(Key).toString());
    };
    auto Bool = [&S](const char* Name, QAbstractButton* B) {
        const QString Key = QString::fromLatin1(Name);
        if (S.contains(Key)) B->setChecked(S.value(Key).toBool());
    };
    // The font goes through SelectFace, so a stored name that is no longer installed falls back to
    // its substitute.
    Str("TextFontName", [this](const QString& V) { SelectFace(V); });
    Str("TextFontSize", [this](const QString& V) { cbxFontSize->setCurrentText(V); });
    Bool("TextFontBold", btnBold);
    Bool("TextFontItalic", btnItalic);
    Bool("TextFontUnderline", btnUnderline);
    Str("TextTextW", [this](const QString& V) { edText->setPlainText(V); });
    Bool("TextTransparent", cbTransparent);
    Bool("TextAntialias", cbAntialias);
    Bool("TextCentered", cbCentered);
    Bool("TextImgCenter", cbCenteredImg);
    Bool("TextHasShadow", cbShadow);
}

void TfmText::WriteSettings() const
{
    QSettings S(QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication));
    // Every value is written unconditionally, which also creates the group that ReadSettings
    // checks for.
    S.beginGroup(QStringLiteral("5.0"));
    S.setValue(QStringLiteral("TextFontName"), cbxFont->currentText());
    S.setValue(QStringLiteral("TextFontSize"), cbxFontSize->currentText());
    S.setValue(QStringLiteral("TextFontBold"), btnBold->isChecked());
    S.setValue(QStringLiteral("TextFontItalic"), btnItalic->isChecked());
    S.setValue(QStringLiteral("TextFontUnderline"), btnUnderline->isChecked());
    S.setValue(QStringLiteral("TextTextW"), edText->toPlainText());
    S.setValue(QStringLiteral("TextTransparent"), cbTransparent->isChecked());
    S.setValue(QStringLiteral("TextAntialias"), cbAntialias->isChecked());
    S.setValue(QStringLiteral("TextCentered"), cbCentered->isChecked());
    S.setValue(QStringLiteral("TextImgCenter"), cbCenteredImg->isChecked());
    S.setValue(QStringLiteral("TextHasShadow"), cbShadow->isChecked());
}

void TfmText::FontChanged()
{
    QFont F(cbxFont->currentText());
    // Uses the same ParseFontSize reading as PictureOptions, so the memo previews the pixel size
    // the picture will get.
    F.setPixelSize(ParseFontSize(cbxFontSize->currentText()));
    F.setBold(btnBold->isChecked());
    F.setItalic(btnItalic->isChecked());
    F.setUnderline(btnUnderline->isChecked());
    edText->setFont(F);
}

void TfmText::ShowMemoColors()
{
    QPalette P = edText->palette();
    P.setColor(QPalette::Text, ToQColor(FFontColor));
    P.setColor(QPalette::Base, ToQColor(FMemoBackground));
    edText->setPalette(P);
    FontColorPanel->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid gray; }")
                                      .arg(ToQColor(FFontColor).name()));
}

void TfmText::SetColors(TColor32 FontColor, TColor32 Background)
{
    // Both colours are stored opaque, and any alpha the caller passes is discarded.
    FFontColor = FontColor | 0xFF000000;
    FMemoBackground = Background | 0xFF000000;
    ShowMemoColors();
}

void TfmText::ChooseFontColor()
{
    // A cancelled picker returns early, leaving both the font and memo colours unchanged.
    const auto Choice = TfmColorPickerEx::Execute(FFontColor, this);
    if (!Choice)
        return;
    FFontColor = Choice->Color | 0xFF000000;
    // White text would vanish on a white memo; silver is also the background it will get.
    FMemoBackground = (FFontColor & 0x00FFFFFF) == 0x00FFFFFF
                          ? Silver
                          : (QApplication::palette().color(QPalette::Base).rgb() | 0xFF000000);
    ShowMemoColors();
}

bool TfmText::CenteredOnImage() const { return cbCenteredImg->isChecked(); }
bool TfmText::HasShadow() const { return cbShadow->isChecked(); }

// Collects the dialog's state into the options that btnOkClick measures and renders.
TTextPictureOptions TfmText::PictureOptions() const
{
    TTextPictureOptions O;
    O.Lines = SplitTextLines(edText->toPlainText());
    O.Font = QFont(cbxFont->currentText());
    O.Font.setBold(btnBold->isChecked());
    O.Font.setItalic(btnItalic->isChecked());
    O.Font.setUnderline(btnUnderline->isChecked());
    // FontSize also sets the shadow pad below. For example, 25 gives 2.5, rounded half to even to
    // 2; 35 gives 4; 4 gives 0.4, which rounds to 0 and is raised to 1.
    O.FontSize = ParseFontSize(cbxFontSize->currentText());
    O.Color = FFontColor | 0xFF000000;
    O.Antialiased = cbAntialias->isChecked();
    O.Centered = cbCentered->isChecked();
    // The shadow's room: a tenth of the size, halves to even, at least one pixel.
    O.Pad = cbShadow->isChecked() ? std::max(1, int(std::nearbyint(O.FontSize / 10.0))) : 0;
    // Transparent makes the background 0. Otherwise the memo's background colour, made opaque,
    // fills behind the text.
    O.Background = cbTransparent->isChecked() ? 0 : (FMemoBackground | 0xFF000000);
    return O;
}

void TfmText::btnOkClick()
{
    const TTextPictureOptions O = PictureOptions();
    const TTextPictureMetrics M = MeasureTextPicture(O);
    // With a shadow, ShadowRoom is added on both sides of each dimension. For a ShadowRoom of R, a
    // 300 x 40 text counts (300 + 2R) x (40 + 2R) pixels.
    const int Room = HasShadow() ? 2 * ShadowRoom : 0;
    // The 64-bit product keeps large widths and heights from overflowing int before the
    // comparison.
    const std::int64_t Pixels = (std::int64_t(M.Width) + Room) * (std::int64_t(M.Height) + Room);
    if (Pixels > MaxSelectionPixels) {
        // The dialog stays open after the warning, so the text or size can be reduced and OK
        // pressed again.
        QMessageBox::warning(this, windowTitle(), QString::fromLatin1(TextTooLargeMessage));
        return;
    }
    // Bitmap is set only here, after the size check passes and just before the dialog is accepted.
    Bitmap = RenderTextPicture(O, M);
    accept();
}

bool TfmText::Execute()
{
    return exec() == QDialog::Accepted;
}

void TfmText::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Selecting on every show means typing replaces the previous text at once.
    edText->selectAll();
    edText->setFocus();
}

bool TfmText::eventFilter(QObject* Watched, QEvent* Event)
{
    // Return adds a line in the memo; Ctrl+Return confirms the dialog.
    if (Watched == edText && Event->type() == QEvent::KeyPress) {
        auto* K = static_cast<QKeyEvent*>(Event);
        // Both the main Return key and keypad Enter count. Without Ctrl, the key reaches the memo
        // as a new line.
        if ((K->key() == Qt::Key_Return || K->key() == Qt::Key_Enter) && (K->modifiers() & Qt::ControlModifier)) {
            // Clicking btnOk runs the same size check as a mouse click, rather than accepting
            // directly.
            btnOk->click();
            // Returning true consumes the event, so no line break is added to the memo.
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

}  // namespace loomstep

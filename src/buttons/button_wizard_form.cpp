/*
 * Runs the button wizard dialog: six stacked pages whose controls are read back into one
 * TButtonWizardSettings and rendered with the button_wizard functions into an animated preview.
 * Every edit calls Changed, which only restarts a 100 ms single-shot timer. When it fires,
 * RegeneratePreview reads all controls, builds the button and caption frames in FImg, passes them
 * through a GIF into the preview player, and animates when there are several frames. The template
 * shape has two sources, and the two setters each clear the other: a picture file (FTemplateFile,
 * FTemplatePicture) or a gallery set taken from the template dialog (BS). Caption controls edit
 * the tab shown. TabChanging keeps the filling of controls for a tab from writing back.
 */
#include "button_wizard_form.h"

#include "font_controls.h"
#include "text_picture.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

#include "button_templates_form.h"
#include "color_picker.h"
#include "data_folder.h"
#include "gradient_swatch_box.h"
#include "preview_player.h"

namespace loomstep {

TColorButton::TColorButton(TColor32 Color, QWidget* Parent) : QToolButton(Parent)
{
    setIconSize(QSize(36, 14));
    SetColor(Color, false);
    // A chosen colour is always made fully opaque before it is stored.
    connect(this, &QToolButton::clicked, this, [this] {
        if (const auto Choice = TfmColorPickerEx::Execute(FColor, window()))
            SetColor(Choice->Color | 0xFF000000);
    });
}

void TColorButton::SetColor(TColor32 Color, bool Notify)
{
    FColor = Color;
    setIcon(ColorSwatch(Color, iconSize()));
    // The tooltip shows the low 24 bits as six upper-case, zero-padded hex digits, so 0x0000FF
    // reads "#0000FF". Alpha is not shown.
    setToolTip(QStringLiteral("#%1").arg(Color & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper());
    // The form passes Notify false when it sets a colour itself, so no edit is recorded and no
    // preview is scheduled.
    if (Notify && OnChange)
        OnChange();
}

namespace {

// ShowPage indexes this by page number, so the order must follow the order in which the
// constructor adds the pages.
const char* const PageTitles[] = {"Select Shape", "Select Button Size", "Select Background", "Border Options",
                                  "Smooth Edges", "Enter Caption"};

QString AppTitle()
{
    // Without an application display name, the dialogs use a fixed title.
    return QApplication::applicationDisplayName().isEmpty() ? QStringLiteral("Loomstep")
                                                            : QApplication::applicationDisplayName();
}

QString FromPath(const std::filesystem::path& P) { return QString::fromStdString(P.string()); }
std::filesystem::path ToPath(const QString& S) { return std::filesystem::path(S.toStdString()); }

// A label whose "&" letter moves the focus to Buddy.
QLabel* Buddy(const QString& Text, QWidget* Target)
{
    auto* L = new QLabel(Text);
    L->setBuddy(Target);
    return L;
}

// A picture file chosen in a picture dialog starting in Folder; empty when cancelled.
QString ChoosePicture(QWidget* Parent, const QString& Title, const std::filesystem::path& Folder)
{
    QFileDialog Dialog(Parent, Title, FromPath(Folder));
    // The dialog accepts one existing file that matches the picture filter.
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    Dialog.setFileMode(QFileDialog::ExistingFile);
    Dialog.setNameFilter(QString::fromLatin1(btnwiz_msg::PictureFilter));
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return {};
    return Dialog.selectedFiles().front();
}

// The shape pictures of the first page.
QIcon ShapeIcon(TButtonShape Shape)
{
    // The sample settings show the template choice as a round rectangle with a different second
    // gradient colour. Smoothing takes effect for the round shapes and the 3D border for the
    // rectangle.
    TButtonWizardSettings S;
    S.Width = 72;
    S.Height = 28;
    S.Shape = Shape == TButtonShape::bsTemplate ? TButtonShape::bsRoundRect : Shape;
    S.Background.Kind = TBackgroundKind::bkGradient;
    S.Background.GradColor2 = Shape == TButtonShape::bsTemplate ? Color32(255, 190, 90) : S.Background.GradColor2;
    S.Smooth = true;
    S.Border3D = true;
    S.Border3DWidth = 3;
    S.Transparent3D = true;
    TBitmap32 B = PlainShapeButton(S);
    return QIcon(QPixmap::fromImage(B.ToQImage()));
}

}  // namespace

TfmBtnWiz::TfmBtnWiz(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Button Wizard"));
    // The drawing area a gallery set is given in UseGallery.
    AreaB.SetSize(300, 300);
    FDelay.setSingleShot(true);
    FDelay.setInterval(100);  // regenerating redraws every frame and encodes a GIF
    // A burst of edits therefore leads to one regeneration, 100 ms after the last of them.
    connect(&FDelay, &QTimer::timeout, this, [this] { RegeneratePreview(); });

    auto* Main = new QVBoxLayout(this);
    lblTitle = new QLabel(this);
    QFont TitleFont = lblTitle->font();
    TitleFont.setBold(true);
    TitleFont.setPointSizeF(TitleFont.pointSizeF() * 1.3);
    lblTitle->setFont(TitleFont);
    Main->addWidget(lblTitle);

    auto* Middle = new QHBoxLayout;
    nbPages = new QStackedWidget(this);
    nbPages->addWidget(BuildShapePage());
    nbPages->addWidget(BuildSizePage());
    nbPages->addWidget(BuildBackgroundPage());
    nbPages->addWidget(BuildBorderPage());
    nbPages->addWidget(BuildSmoothPage());
    nbPages->addWidget(BuildCaptionPage());
    Middle->addWidget(nbPages, 3);

    auto* PreviewBox = new QGroupBox(QStringLiteral("Preview"), this);
    auto* PreviewLayout = new QVBoxLayout(PreviewBox);
    auto* Scroll = new QScrollArea(PreviewBox);
    Scroll->setAlignment(Qt::AlignCenter);
    Scroll->setMinimumSize(220, 160);
    FPlayer = new TPreviewPlayer;
    Scroll->setWidget(FPlayer);
    PreviewLayout->addWidget(Scroll);
    Middle->addWidget(PreviewBox, 2);
    Main->addLayout(Middle, 1);

    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    btnBack = new QPushButton(QStringLiteral("< &Back"), this);
    btnNext = new QPushButton(QStringLiteral("&Next >"), this);
    btnFinish = new QPushButton(QStringLiteral("&Finish"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnNext->setDefault(true);
    for (QPushButton* B : {btnBack, btnNext, btnFinish, btnCancel})
        Buttons->addWidget(B);
    Main->addLayout(Buttons);
    connect(btnBack, &QPushButton::clicked, this, [this] { btnBackClick(); });
    connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
    connect(btnFinish, &QPushButton::clicked, this, [this] { btnFinishClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // LastSelShape is where a cancelled template choice returns to.
    LastSelShape = rbShapeRectangle;
    ShowPage(wpShape);
    // The caption controls are filled from the first caption's defaults once all pages exist.
    ShowCaption(0);
    // The enabled and visible states are brought into line with the default radio choices.
    UpdateBackgroundChoice();
    UpdateBorderChoice();
    resize(sizeHint().expandedTo(QSize(760, 440)));
}

TfmBtnWiz::~TfmBtnWiz() = default;

QWidget* TfmBtnWiz::BuildShapePage()
{
    auto* Page = new QWidget;
    auto* L = new QGridLayout(Page);
    rbShapeRectangle = new QRadioButton(QStringLiteral("&Rectangle"));
    rbShapeRoundRect = new QRadioButton(QStringLiteral("R&ound Rectangle"));
    rbShapeEllipse = new QRadioButton(QStringLiteral("&Ellipse"));
    rbShapeTemplate = new QRadioButton(QStringLiteral("&Use Template"));
    btnTemplate = new QPushButton(QStringLiteral("&Select Template..."));
    rbShapeRectangle->setChecked(true);
    auto Picture = [](TButtonShape Shape) {
        auto* B = new QToolButton;
        B->setIcon(ShapeIcon(Shape));
        B->setIconSize(QSize(72, 28));
        B->setAutoRaise(true);
        return B;
    };
    Image1 = Picture(TButtonShape::bsRectangle);
    Image2 = Picture(TButtonShape::bsTemplate);
    Image3 = Picture(TButtonShape::bsRoundRect);
    Image4 = Picture(TButtonShape::bsEllipse);
    L->addWidget(Image1, 0, 0);
    L->addWidget(rbShapeRectangle, 0, 1);
    L->addWidget(Image3, 1, 0);
    L->addWidget(rbShapeRoundRect, 1, 1);
    L->addWidget(Image4, 2, 0);
    L->addWidget(rbShapeEllipse, 2, 1);
    L->addWidget(Image2, 3, 0);
    L->addWidget(rbShapeTemplate, 3, 1);
    L->addWidget(btnTemplate, 3, 2);
    L->setColumnStretch(3, 1);
    L->setRowStretch(4, 1);
    // Only clicked is connected, and setChecked does not emit it, so LastSelShape records only the
    // user's own picks.
    for (QRadioButton* R : {rbShapeRectangle, rbShapeRoundRect, rbShapeEllipse})
        connect(R, &QRadioButton::clicked, this, [this, R] { rbShapeRectangleClick(R); });
    connect(rbShapeTemplate, &QRadioButton::clicked, this, [this] { rbShapeTemplateClick(); });
    connect(btnTemplate, &QPushButton::clicked, this, [this] { btnTemplateClick(); });
    // Clicking a shape picture clicks its radio, with the same handlers.
    connect(Image1, &QToolButton::clicked, rbShapeRectangle, &QRadioButton::click);
    connect(Image2, &QToolButton::clicked, rbShapeTemplate, &QRadioButton::click);
    connect(Image3, &QToolButton::clicked, rbShapeRoundRect, &QRadioButton::click);
    connect(Image4, &QToolButton::clicked, rbShapeEllipse, &QRadioButton::click);
    return Page;
}

QWidget* TfmBtnWiz::BuildSizePage()
{
    auto* Page = new QWidget;
    auto* L = new QFormLayout(Page);
    edWidth = new QSpinBox;
    edHeight = new QSpinBox;
    // The default size is scaled to the screen. At 144 dpi it becomes 150 x 44, since 100 * 1.5 =
    // 150 and 29 * 1.5 = 43.5 rounds to 44. The 1..800 range matches the settings.
    const double Dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    for (QSpinBox* E : {edWidth, edHeight}) {
        E->setRange(1, 800);
        E->setSuffix(QStringLiteral(" px"));
        // The setValue calls below also fire this, which only restarts the timer.
        connect(E, &QSpinBox::valueChanged, this, [this] { Changed(); });
    }
    edWidth->setValue(int(std::lround(100 * Dpi / 96)));
    edHeight->setValue(int(std::lround(29 * Dpi / 96)));
    L->addRow(Buddy(QStringLiteral("&Width:"), edWidth), edWidth);
    L->addRow(Buddy(QStringLiteral("&Height:"), edHeight), edHeight);
    return Page;
}

QWidget* TfmBtnWiz::BuildBackgroundPage()
{
    auto* Page = new QWidget;
    auto* L = new QVBoxLayout(Page);
    rbColor = new QRadioButton(QStringLiteral("Simple &Color"));
    rbGradient = new QRadioButton(QStringLiteral("&Gradient Color"));
    rbPicture = new QRadioButton(QStringLiteral("&Picture or Texture"));
    rbColor->setChecked(true);

    pnlColor = new TColorButton(clWhite32, Page);
    auto* ColorRow = new QHBoxLayout;
    ColorRow->addWidget(rbColor);
    ColorRow->addWidget(pnlColor);
    ColorRow->addStretch(1);
    L->addLayout(ColorRow);

    L->addWidget(rbGradient);
    pnlGradColor1 = new TColorButton(clWhite32, Page);
    pnlGradColor2 = new TColorButton(Color32(157, 206, 255), Page);
    btnSwapColors = new QPushButton(QStringLiteral("Swap Colors"));
    auto* GradRow = new QHBoxLayout;
    GradRow->addSpacing(20);
    GradRow->addWidget(Buddy(QStringLiteral("Color 1:"), pnlGradColor1));
    GradRow->addWidget(pnlGradColor1);
    GradRow->addWidget(Buddy(QStringLiteral("Color 2:"), pnlGradColor2));
    GradRow->addWidget(pnlGradColor2);
    GradRow->addWidget(btnSwapColors);
    GradRow->addStretch(1);
    L->addLayout(GradRow);
    GradientImg = new TGradientSwatchBox(Page);
    GradientImg->SetColors(pnlGradColor1->Color(), pnlGradColor2->Color());
    auto* SwatchRow = new QHBoxLayout;
    SwatchRow->addSpacing(20);
    SwatchRow->addWidget(GradientImg);
    SwatchRow->addStretch(1);
    L->addLayout(SwatchRow);

    L->addWidget(rbPicture);
    edBgFile = new QLineEdit;
    btnBrowseBg = new QPushButton(QStringLiteral("Browse..."));
    auto* FileRow = new QHBoxLayout;
    FileRow->addSpacing(20);
    FileRow->addWidget(edBgFile, 1);
    FileRow->addWidget(btnBrowseBg);
    L->addLayout(FileRow);
    rbTile = new QRadioButton(QStringLiteral("&Tile"));
    rbStretch = new QRadioButton(QStringLiteral("&Stretch"));
    rbCenter = new QRadioButton(QStringLiteral("C&enter"));
    rbTile->setChecked(true);
    auto* Placement = new QButtonGroup(Page);
    auto* PlaceRow = new QHBoxLayout;
    PlaceRow->addSpacing(20);
    for (QRadioButton* R : {rbTile, rbStretch, rbCenter}) {
        Placement->addButton(R);
        PlaceRow->addWidget(R);
        // Only the radio that turns on reacts, so switching placement counts once.
        connect(R, &QRadioButton::toggled, this, [this](bool On) { if (On) Changed(); });
    }
    PlaceRow->addStretch(1);
    L->addLayout(PlaceRow);
    L->addStretch(1);

    auto* Kinds = new QButtonGroup(Page);
    for (QRadioButton* R : {rbColor, rbGradient, rbPicture}) {
        Kinds->addButton(R);
        connect(R, &QRadioButton::toggled, this, [this](bool On) {
            // The radio that turns off is ignored, so one switch updates the page only once.
            if (!On) return;
            UpdateBackgroundChoice();
            Changed();
        });
    }
    pnlColor->OnChange = [this] { Changed(); };
    // Both gradient buttons share this handler, so the swatch always shows both current colours.
    pnlGradColor1->OnChange = pnlGradColor2->OnChange = [this] {
        GradientImg->SetColors(pnlGradColor1->Color(), pnlGradColor2->Color());
        Changed();
    };
    // The chosen gradient is read back in ReadControls through GradNum.
    GradientImg->OnSelect = [this](int) { Changed(); };
    connect(btnSwapColors, &QPushButton::clicked, this, [this] { btnSwapColorsClick(); });
    connect(btnBrowseBg, &QPushButton::clicked, this, [this] { btnBrowseBgClick(); });
    connect(edBgFile, &QLineEdit::textChanged, this, [this] { Changed(); });
    return Page;
}

QWidget* TfmBtnWiz::BuildBorderPage()
{
    auto* Page = new QWidget;
    auto* L = new QVBoxLayout(Page);
    cbShowBorder = new QCheckBox(QStringLiteral("Show &Border"));
    cbShowBorder->setChecked(true);
    L->addWidget(cbShowBorder);
    rbNormalBorder = new QRadioButton(QStringLiteral("&Normal Border"));
    rb3DBorder = new QRadioButton(QStringLiteral("&3D Border"));
    rbNormalBorder->setChecked(true);
    auto* Kinds = new QHBoxLayout;
    Kinds->addSpacing(20);
    Kinds->addWidget(rbNormalBorder);
    Kinds->addWidget(rb3DBorder);
    Kinds->addStretch(1);
    L->addLayout(Kinds);

    grpNormalBorder = new QGroupBox(Page);
    auto* N = new QFormLayout(grpNormalBorder);
    pnlBorderColor = new TColorButton(clBlack32, Page);
    edBorderWidth = new QSpinBox;
    edBorderWidth->setRange(1, 10);
    edBorderWidth->setValue(1);
    N->addRow(Buddy(QStringLiteral("Border &Color:"), pnlBorderColor), pnlBorderColor);
    N->addRow(Buddy(QStringLiteral("Border &Width:"), edBorderWidth), edBorderWidth);
    L->addWidget(grpNormalBorder);

    grp3DBorder = new QGroupBox(Page);
    auto* D = new QFormLayout(grp3DBorder);
    cbTransparentBorder = new QCheckBox(QStringLiteral("Transparent"));
    pnlLightColor = new TColorButton(Color32(169, 169, 169), Page);
    pnlDarkColor = new TColorButton(clBlack32, Page);
    ed3DBorderWidth = new QSpinBox;
    ed3DBorderWidth->setRange(1, 30);
    ed3DBorderWidth->setValue(5);
    D->addRow(cbTransparentBorder);
    D->addRow(Buddy(QStringLiteral("&Light Border Color:"), pnlLightColor), pnlLightColor);
    D->addRow(Buddy(QStringLiteral("&Dark Border Color:"), pnlDarkColor), pnlDarkColor);
    D->addRow(Buddy(QStringLiteral("Border &Width:"), ed3DBorderWidth), ed3DBorderWidth);
    L->addWidget(grp3DBorder);
    L->addStretch(1);

    for (TColorButton* C : {pnlBorderColor, pnlLightColor, pnlDarkColor})
        C->OnChange = [this] { Changed(); };
    for (QSpinBox* E : {edBorderWidth, ed3DBorderWidth})
        connect(E, &QSpinBox::valueChanged, this, [this] { Changed(); });
    for (QCheckBox* C : {cbShowBorder, cbTransparentBorder})
        connect(C, &QCheckBox::toggled, this, [this] {
            UpdateBorderChoice();
            Changed();
        });
    auto* Group = new QButtonGroup(Page);
    for (QRadioButton* R : {rbNormalBorder, rb3DBorder}) {
        Group->addButton(R);
        connect(R, &QRadioButton::toggled, this, [this](bool On) {
            if (!On) return;
            UpdateBorderChoice();
            Changed();
        });
    }
    return Page;
}

QWidget* TfmBtnWiz::BuildSmoothPage()
{
    auto* Page = new QWidget;
    auto* L = new QVBoxLayout(Page);
    cbSmooth = new QCheckBox(QStringLiteral("&Smoothen button edges"));
    L->addWidget(cbSmooth);
    pnlSmoothColor = new TColorButton(clWhite32, Page);
    auto* Row = new QHBoxLayout;
    Row->addWidget(Buddy(QStringLiteral("Background Area &Color:"), pnlSmoothColor));
    Row->addWidget(pnlSmoothColor);
    Row->addStretch(1);
    L->addLayout(Row);
    auto* Hint = new QLabel(QStringLiteral("Smoothed edges are blended with this colour when the animation is saved."));
    Hint->setWordWrap(true);
    L->addWidget(Hint);
    L->addStretch(1);
    // The smoothing colour is used for FImg's background after each regeneration, not for the
    // button's pixels.
    connect(cbSmooth, &QCheckBox::toggled, this, [this] { Changed(); });
    pnlSmoothColor->OnChange = [this] { Changed(); };
    return Page;
}

QWidget* TfmBtnWiz::BuildCaptionPage()
{
    auto* Page = new QWidget;
    auto* L = new QVBoxLayout(Page);
    TextTabs = new QTabBar;
    TextTabs->addTab(QStringLiteral("Caption 1"));
    TextTabs->addTab(QStringLiteral("Caption 2 *"));
    TextTabs->addTab(QStringLiteral("Caption 3 *"));
    L->addWidget(TextTabs);

    auto* Format = new QHBoxLayout;
    cbxFont = new QFontComboBox;
    cbxFontSize = new QComboBox;
    FillFontSizeList(cbxFontSize);
    pnlFontColor = new TColorButton(clBlack32, Page);
    const TFontStyleButtons Styles = MakeFontStyleButtons(Page);
    btnBold = Styles.Bold;
    btnItalic = Styles.Italic;
    btnUnderline = Styles.Underline;
    Format->addWidget(cbxFont, 1);
    Format->addWidget(cbxFontSize);
    Format->addWidget(pnlFontColor);
    Format->addWidget(btnBold);
    Format->addWidget(btnItalic);
    Format->addWidget(btnUnderline);
    L->addLayout(Format);

    edText = new QPlainTextEdit;
    edText->setTabChangesFocus(true);
    L->addWidget(edText, 1);
    auto* Bottom = new QHBoxLayout;
    cbAntialias = new QCheckBox(QStringLiteral("&Antialiased"));
    cbxDuration = new QComboBox;
    cbxDuration->addItem(QStringLiteral("0.5 sec."));
    // Index 0 is added separately as "0.5 sec."; the rest come from the table, so each combo index
    // equals its duration index.
    for (int I = 1; I < int(std::size(ButtonDurationSeconds)); ++I)
        cbxDuration->addItem(QStringLiteral("%1 sec.").arg(ButtonDurationSeconds[I]));
    Bottom->addWidget(cbAntialias);
    Bottom->addStretch(1);
    Bottom->addWidget(Buddy(QStringLiteral("&How long to show?"), cbxDuration));
    Bottom->addWidget(cbxDuration);
    L->addLayout(Bottom);

    connect(TextTabs, &QTabBar::currentChanged, this, [this](int I) { TextTabsChange(I); });
    connect(cbxFont, &QFontComboBox::currentFontChanged, this, [this](const QFont& Face) {
        if (TabChanging) return;
        // The face alone does not count as an edit of the caption.
        FSettings.Texts[std::size_t(CurrentCaption())].Font.setFamily(Face.family());
        Changed();
    });
    connect(cbxFontSize, &QComboBox::currentTextChanged, this, [this](const QString& Text) {
        if (TabChanging) return;
        // The size goes in as a pixel size, which is what RenderCaption and ShowCaption use.
        FSettings.Texts[std::size_t(CurrentCaption())].Font.setPixelSize(ParseFontSize(Text));
        CaptionEdited();
    });
    auto Style = [this](QToolButton* B, void (QFont::*Set)(bool)) {
        // Each style button calls its matching QFont setter through the member pointer on the
        // current caption's font.
        connect(B, &QToolButton::toggled, this, [this, Set](bool On) {
            if (TabChanging) return;
            (FSettings.Texts[std::size_t(CurrentCaption())].Font.*Set)(On);
            CaptionEdited();
        });
    };
    Style(btnBold, &QFont::setBold);
    Style(btnItalic, &QFont::setItalic);
    Style(btnUnderline, &QFont::setUnderline);
    pnlFontColor->OnChange = [this] {
        if (TabChanging) return;
        // The memo's colours follow the new font colour.
        FSettings.Texts[std::size_t(CurrentCaption())].FontColor = pnlFontColor->Color();
        ShowFontColor();
        CaptionEdited();
    };
    connect(edText, &QPlainTextEdit::textChanged, this, [this] {
        if (TabChanging) return;
        // The whole text is stored on every change.
        FSettings.Texts[std::size_t(CurrentCaption())].Text = edText->toPlainText();
        CaptionEdited();
    });
    connect(cbxDuration, &QComboBox::currentIndexChanged, this, [this](int I) {
        // Index -1, which the combo reports when it has no selection, is ignored.
        if (TabChanging || I < 0) return;
        FSettings.Texts[std::size_t(CurrentCaption())].Duration = I;
        CaptionEdited();
    });
    connect(cbAntialias, &QCheckBox::toggled, this, [this](bool On) {
        if (TabChanging) return;
        FSettings.Texts[std::size_t(CurrentCaption())].Antialias = On;
        CaptionEdited();
    });
    return Page;
}

bool TfmBtnWiz::Execute()
{
    // FormShow prepares the first page and the preview before the dialog runs.
    FormShow();
    const bool Ok = exec() == QDialog::Accepted;
    // The timer and the animation are stopped, so nothing regenerates or plays after the dialog
    // closes.
    FDelay.stop();
    FPlayer->SetAnimate(false);
    return Ok;
}

void TfmBtnWiz::FormShow()
{
    // The next validation of the shape page takes its size from a file template's picture.
    ShapeAutoWidth = true;
    std::error_code Ec;
    // If the template radio is on but no gallery set is held and the file is missing, the shape
    // falls back to a rectangle. The error_code form returns false instead of throwing.
    if (rbShapeTemplate->isChecked() && !BS &&
        (FTemplateFile.empty() || !std::filesystem::is_regular_file(FTemplateFile, Ec))) {
        rbShapeRectangle->setChecked(true);
        LastSelShape = rbShapeRectangle;
    }
    ShowPage(wpShape);
    RegeneratePreview();
}

int TfmBtnWiz::Page() const { return nbPages->currentIndex(); }

// When no tab is current, the index -1 becomes caption 0.
int TfmBtnWiz::CurrentCaption() const { return std::max(0, TextTabs->currentIndex()); }

TButtonShape TfmBtnWiz::Shape() const
{
    // The template radio is tested first, and the rectangle is the fallback.
    if (rbShapeTemplate->isChecked()) return TButtonShape::bsTemplate;
    if (rbShapeRoundRect->isChecked()) return TButtonShape::bsRoundRect;
    if (rbShapeEllipse->isChecked()) return TButtonShape::bsEllipse;
    return TButtonShape::bsRectangle;
}

void TfmBtnWiz::ShowPage(int P)
{
    nbPages->setCurrentIndex(P);
    lblTitle->setText(QString::fromLatin1(PageTitles[P]));
    btnBack->setEnabled(P > wpShape);
    // The last page disables Next, and the default button moves to Finish.
    btnNext->setEnabled(P < wpCaptions);
    (P < wpCaptions ? btnNext : btnFinish)->setDefault(true);
    // The border page is refreshed whenever it is shown, because the shape may have changed since
    // it was built.
    if (P == wpBorder)
        UpdateBorderChoice();
}

bool TfmBtnWiz::ValidatePage(int P)
{
    if (P == wpShape) {
        if (rbShapeTemplate->isChecked()) {
            // A template choice with neither a file nor a gallery set cannot go on.
            if (FTemplateFile.empty() && !BS) {
                QMessageBox::warning(this, AppTitle(), QString::fromLatin1(btnwiz_msg::SelectShape));
                return false;
            }
            // Only while ShapeAutoWidth holds does the file picture reload and set the size
            // fields. The spin boxes keep the values within 1..800.
            if (!FTemplateFile.empty() && ShapeAutoWidth) {
                const TBitmap32 Picture = LoadBackgroundPicture(FTemplateFile);
                if (Picture.Empty()) {
                    QMessageBox::warning(this, AppTitle(), QString::fromLatin1(btnwiz_msg::TemplateInvalid));
                    return false;
                }
                FTemplatePicture = Picture;
                edWidth->setValue(Picture.Width());
                edHeight->setValue(Picture.Height());
            }
        }
        // After the shape page is passed once, size edits survive going back and forth.
        ShapeAutoWidth = false;
    } else if (P == wpBackground && rbPicture->isChecked()) {
        const QString File = edBgFile->text();
        if (File.trimmed().isEmpty()) {
            QMessageBox::warning(this, AppTitle(), QString::fromLatin1(btnwiz_msg::SelectTexture));
            return false;
        }
        // The file only has to exist. A picture that cannot be read is left out later in
        // ReadControls.
        if (!QFileInfo(File).isFile()) {
            QMessageBox::warning(this, AppTitle(), QString::fromLatin1(btnwiz_msg::ImageMissing).arg(File));
            return false;
        }
    }
    return true;
}

void TfmBtnWiz::btnNextClick()
{
    const int P = Page();
    if (P >= wpCaptions || !ValidatePage(P))
        return;
    int Target = P + 1;
    // A template skips background, border and smoothing and goes from the size page straight to
    // the captions. A rectangle skips only the smoothing page.
    if (P == wpSize && Shape() == TButtonShape::bsTemplate)
        Target = wpCaptions;
    else if (P == wpBorder && Shape() == TButtonShape::bsRectangle)
        Target = wpCaptions;
    ShowPage(Target);
}

void TfmBtnWiz::btnBackClick()
{
    const int P = Page();
    if (P <= wpShape)
        return;
    int Target = P - 1;
    // Back mirrors Next: from the captions, a template returns to the size page and a rectangle to
    // the border page.
    if (P == wpCaptions && Shape() == TButtonShape::bsTemplate)
        Target = wpSize;
    else if (P == wpCaptions && Shape() == TButtonShape::bsRectangle)
        Target = wpBorder;
    ShowPage(Target);
}

// An empty FImg also forces a regeneration, so Finish never leaves without frames.
void TfmBtnWiz::btnFinishClick()
{
    // The last edit may still wait for the preview's pause: the result must include it.
    if (FDelay.isActive() || FImg.Empty)
        RegeneratePreview();
    accept();
}

void TfmBtnWiz::rbShapeRectangleClick(QRadioButton* Which)
{
    LastSelShape = Which;
    UpdateBorderChoice();
    Changed();
}

void TfmBtnWiz::rbShapeTemplateClick()
{
    // Choosing the template radio with no source opens the gallery at once.
    if (FTemplateFile.empty() && !BS)
        btnTemplateClick();
    Changed();
}

void TfmBtnWiz::btnTemplateClick()
{
    std::unique_ptr<TMenuEditor> Set;
    // An empty FTemplateFolder makes the dialog use the data folder's "buttons".
    const TTemplateChoice Choice = SelectButtonImage(this, Set, FTemplateFolder);
    if (Choice == TTemplateChoice::Template && Set) {
        UseGallery(std::move(Set));
        return;
    }
    if (Choice == TTemplateChoice::FromFile) {
        btnTemplateFileClick();
        return;
    }
    // On cancel with no source at all, the last plain shape is checked again. setChecked emits no
    // clicked signal, so LastSelShape stays unchanged.
    if (FTemplateFile.empty() && !BS && LastSelShape)
        LastSelShape->setChecked(true);
}

void TfmBtnWiz::btnTemplateFileClick()
{
    // The file template picker starts in the data folder's clipart buttons.
    const QString File = ChoosePicture(this, QStringLiteral("Open Template"), ProgramDataFolder() / "clipart" / "buttons");
    if (!File.isEmpty() && UseTemplateFile(ToPath(File)))
        return;
    if (FTemplateFile.empty() && !BS && LastSelShape)
        LastSelShape->setChecked(true);
}

void TfmBtnWiz::UseGallery(std::unique_ptr<TMenuEditor> Set)
{
    FTemplateFile.clear();
    FTemplatePicture = TBitmap32();
    // The set draws into this form's AreaB. No surface is shown here, so OnDraw stays empty.
    BS = std::move(Set);
    BS->AreaB = &AreaB;
    BS->OnDraw = nullptr;
    rbShapeTemplate->setChecked(true);
    // A gallery template keeps the size from the size page.
    ShapeAutoWidth = false;
    UpdateBorderChoice();
    Changed();
}

bool TfmBtnWiz::UseTemplateFile(const std::filesystem::path& File)
{
    const TBitmap32 Picture = LoadBackgroundPicture(File);
    if (Picture.Empty()) {
        QMessageBox::warning(this, AppTitle(), QString::fromLatin1(btnwiz_msg::TemplateFileInvalid));
        return false;
    }
    FTemplateFile = File;
    FTemplatePicture = Picture;
    BS.reset();
    rbShapeTemplate->setChecked(true);
    // The picture's size is clamped to the size fields' range of 1..800.
    edWidth->setValue(std::clamp(Picture.Width(), 1, 800));
    edHeight->setValue(std::clamp(Picture.Height(), 1, 800));
    // The next shape-page validation reloads this picture and takes its size again.
    ShapeAutoWidth = true;
    UpdateBorderChoice();
    Changed();
    return true;
}

void TfmBtnWiz::btnBrowseBgClick()
{
    const QString File = ChoosePicture(this, QStringLiteral("Open Background"), ProgramDataFolder() / "clipart" / "backgrounds");
    if (File.isEmpty())
        return;
    edBgFile->setText(File);
    // Checking the radio and changing the text both schedule a regeneration through their own
    // handlers.
    rbPicture->setChecked(true);
}

void TfmBtnWiz::btnSwapColorsClick()
{
    const TColor32 C1 = pnlGradColor1->Color();
    // Only the second call notifies. One Changed follows, and the shared handler shows both
    // swapped colours on the swatch.
    pnlGradColor1->SetColor(pnlGradColor2->Color(), false);
    pnlGradColor2->SetColor(C1);
}

void TfmBtnWiz::UpdateBackgroundChoice()
{
    pnlColor->setEnabled(rbColor->isChecked());
    // The list is spelt out as initializer_list because the widgets have different types.
    for (QWidget* W : std::initializer_list<QWidget*>{pnlGradColor1, pnlGradColor2, btnSwapColors, GradientImg})
        W->setEnabled(rbGradient->isChecked());
    for (QWidget* W : std::initializer_list<QWidget*>{edBgFile, btnBrowseBg, rbTile, rbStretch, rbCenter})
        W->setEnabled(rbPicture->isChecked());
}

void TfmBtnWiz::UpdateBorderChoice()
{
    // Only a rectangle has a 3D border; the other shapes show the normal border settings.
    const bool Rect = Shape() == TButtonShape::bsRectangle;
    rbNormalBorder->setVisible(Rect);
    rb3DBorder->setVisible(Rect);
    // A non-rectangle shows the normal group even when the 3D radio stays checked.
    // PlainShapeButton ignores Border3D for such shapes.
    const bool ThreeD = Rect && rb3DBorder->isChecked();
    grpNormalBorder->setVisible(!ThreeD);
    grp3DBorder->setVisible(ThreeD);
    const bool On = cbShowBorder->isChecked();
    rbNormalBorder->setEnabled(On);
    rb3DBorder->setEnabled(On);
    grpNormalBorder->setEnabled(On);
    grp3DBorder->setEnabled(On);
}

void TfmBtnWiz::TextTabsChange(int Index)
{
    // ShowCaption's setCurrentIndex emits currentChanged again. The guard stops that from
    // re-entering.
    if (TabChanging || Index < 0 || Index > 2)
        return;
    TTextSettings& T = FSettings.Texts[std::size_t(Index)];
    // A caption visited untouched copies the last edited caption's font, colour, duration and
    // antialiasing.
    if (!T.EverChanged) {
        T = FSettings.Texts[std::size_t(LastChangedTab)];
        // Its text resets: the first caption to "Click Here", the others to empty.
        T.Text = Index == 0 ? QStringLiteral("Click Here") : QString();
    }
    ShowCaption(Index);
}

void TfmBtnWiz::ShowCaption(int Index)
{
    const TTextSettings& T = FSettings.Texts[std::size_t(Index)];
    // While this is set, no control handler writes back or marks the caption as edited.
    TabChanging = true;
    TextTabs->setCurrentIndex(Index);
    cbxFont->setCurrentFont(T.Font);
    cbxFontSize->setCurrentText(QString::number(T.Font.pixelSize()));
    pnlFontColor->SetColor(T.FontColor, false);
    btnBold->setChecked(T.Font.bold());
    btnItalic->setChecked(T.Font.italic());
    btnUnderline->setChecked(T.Font.underline());
    cbAntialias->setChecked(T.Antialias);
    cbxDuration->setCurrentIndex(T.Duration);
    // The text is replaced only when it differs, so the memo keeps its cursor when nothing
    // changed.
    if (edText->toPlainText() != T.Text)
        edText->setPlainText(T.Text);
    TabChanging = false;
    // Called after the guard is cleared, because it only repaints the memo.
    ShowFontColor();
}

void TfmBtnWiz::ShowFontColor()
{
    // White text on the memo's white would be invisible.
    QPalette P = edText->palette();
    // Pure white text, with all low 24 bits set, gets a black memo background.
    const bool White = (pnlFontColor->Color() & 0xFFFFFF) == 0xFFFFFF;
    P.setColor(QPalette::Base, White ? QColor(Qt::black) : palette().color(QPalette::Base));
    P.setColor(QPalette::Text, QColor::fromRgb(pnlFontColor->Color()));
    edText->setPalette(P);
}

void TfmBtnWiz::CaptionEdited()
{
    const int I = CurrentCaption();
    // An edited caption keeps its own settings on later visits and becomes the source for
    // untouched ones.
    FSettings.Texts[std::size_t(I)].EverChanged = true;
    LastChangedTab = I;
    Changed();
}

void TfmBtnWiz::Changed()
{
    // Restarting the running timer pushes the regeneration back another 100 ms.
    FDelay.start();
}

void TfmBtnWiz::ReadControls()
{
    TButtonWizardSettings& S = FSettings;
    S.Width = edWidth->value();
    S.Height = edHeight->value();
    S.Shape = Shape();
    TBackgroundFill& B = S.Background;
    B.Kind = rbGradient->isChecked() ? TBackgroundKind::bkGradient
             : rbPicture->isChecked() ? TBackgroundKind::bkPicture
                                      : TBackgroundKind::bkColor;
    B.Color = pnlColor->Color();
    B.GradColor1 = pnlGradColor1->Color();
    B.GradColor2 = pnlGradColor2->Color();
    B.GradNum = GradientImg->GradNum();
    B.Placement = rbStretch->isChecked() ? TPicturePlacement::ppStretch
                  : rbCenter->isChecked() ? TPicturePlacement::ppCenter
                                          : TPicturePlacement::ppTile;
    const std::filesystem::path BgFile = ToPath(edBgFile->text());
    // The picture is loaded again only when its path changes while the picture kind is chosen.
    // Otherwise the cached FBgPicture is reused.
    if (B.Kind == TBackgroundKind::bkPicture && BgFile != FBgPicturePath) {
        // A picture that cannot be read is left out of the button.
        FBgPicturePath = BgFile;
        FBgPicture = LoadBackgroundPicture(BgFile);
    }
    // The background carries a picture only for the picture kind.
    B.Picture = B.Kind == TBackgroundKind::bkPicture ? FBgPicture : TBitmap32();
    S.ShowBorder = cbShowBorder->isChecked();
    S.Border3D = rb3DBorder->isChecked();
    S.BorderColor = pnlBorderColor->Color();
    S.BorderWidth = edBorderWidth->value();
    S.Transparent3D = cbTransparentBorder->isChecked();
    S.LightColor = pnlLightColor->Color();
    S.DarkColor = pnlDarkColor->Color();
    S.Border3DWidth = ed3DBorderWidth->value();
    S.Smooth = cbSmooth->isChecked();
    S.SmoothBackground = pnlSmoothColor->Color();
}

const TButtonWizardSettings& TfmBtnWiz::Settings()
{
    ReadControls();
    return FSettings;
}

void TfmBtnWiz::RegeneratePreview()
{
    FDelay.stop();
    ReadControls();
    // The template picture is passed only while a file template is active. Otherwise BS, possibly
    // null, is tried, and MakeButtonImage falls back to the plain shape.
    const TBitmap32 Button =
        MakeButtonImage(FSettings, FTemplateFile.empty() ? nullptr : &FTemplatePicture, BS.get());
    GenerateButtonFrames(Button, FSettings.Texts, FImg);
    // The preview blends soft edges with the panel it is shown on; the result keeps the colour
    // the user chose for that.
    FImg.BackgroundColor = Color32(WinColor(0xFF000000u | FPlayer->palette().color(QPalette::Window).rgb()));
    std::vector<std::uint8_t> Gif;
    // An encoding or reading failure leaves the preview empty rather than letting the exception
    // leave the timer slot.
    try {
        FImg.SaveToStream(Gif);
        FPlayer->Image().ReadGif(Gif);
    } catch (const std::exception&) {
        FPlayer->Image().Clear();
    }
    // After encoding, the background returns to the smoothing colour or white, so the kept image
    // does not carry the panel's colour.
    FImg.BackgroundColor = FSettings.Smoothing() ? FSettings.SmoothBackground : clWhite32;
    // Frame index -1 marks an empty preview.
    FPlayer->Image().FrameIndex = FPlayer->Image().Count() > 0 ? 0 : -1;
    FPlayer->ImageChanged();
    FPlayer->resize(FPlayer->sizeHint());  // inside the scroll area the player keeps the size it is given
    // Only a preview with several frames animates.
    FPlayer->SetAnimate(FPlayer->Image().Count() > 1);
}

}  // namespace loomstep

/*
 * Runs the Banner Wizard dialog: the constructor builds four pages in a stacked widget in the same
 * order as TPage, sets their starting values from FSettings, and only then connects the signals,
 * so none of that setup reaches the handlers. Each handler reads its page's controls back into
 * FSettings, guarded by FUpdating whenever the code itself moves a control. Changes restart a
 * countdown on a 10 ms timer, so the preview is rebuilt by BuildPreview only after the edits
 * pause. The size page is checked through EvaluateBannerSize in UpdateSize, and message frames are
 * drawn only once FDrawTexts is set by reaching the messages page or pressing Finish.
 */
#include "banner_wizard_form.h"

#include "font_controls.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QToolButton>
#include <QVBoxLayout>

#include "color_picker.h"
#include "data_folder.h"
#include "gradient_swatch_box.h"
#include "preview_player.h"
#include "text_picture.h"
#include "wizard_form.h"

namespace loomstep {

namespace {

// Indexed by page number, so the order must match the order the pages are added to nbPages and the
// values of TPage.
const char* const PageTitles[] = {"Banner Size", "Banner Background", "Text Messages", "Finish"};

QString PictureFilter()
{
    // The first entry, covering every listed type, is the one the file dialog starts with.
    return QStringLiteral("All (*.gif *.jpg *.jpeg *.bmp *.png);;GIF Images (*.gif);;JPEG Images (*.jpg *.jpeg);;"
                          "Bitmaps (*.bmp);;PNG Images (*.png)");
}

std::filesystem::path FsPath(const QString& Path)
{
    // encodeName gives the path in the local file-name encoding, so std::filesystem receives the
    // bytes the system expects rather than UTF-16.
    return std::filesystem::path(QFile::encodeName(Path).toStdString());
}

// A checkable tool button; the three alignment buttons are later made exclusive by a QButtonGroup,
// while Bold, Italic and Underline toggle on their own.
QToolButton* ToggleButton(const QString& Text, QWidget* Parent)
{
    auto* B = new QToolButton(Parent);
    B->setText(Text);
    B->setCheckable(true);
    return B;
}

}  // namespace

// Signals are connected only after the pages are built and the initial values set, so the setValue
// and setChecked calls below run no handler.
TfmBanWiz::TfmBanWiz(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Banner Wizard"));
    auto* Main = new QVBoxLayout(this);
    lbTitle = WizardTitleLabel(this);
    Main->addWidget(lbTitle);
    nbPages = new QStackedWidget(this);
    Main->addWidget(nbPages);

    // Size.
    auto* SizePage = new QWidget(nbPages);
    auto* SizeLayout = new QGridLayout(SizePage);
    SizeLayout->addWidget(
        WizardText(QStringLiteral("Specify the size of your banner. Size of the banner is expressed in pixels."), SizePage),
        0, 0, 1, 3);
    rbStandard = new QRadioButton(QStringLiteral("&Select standard size"), SizePage);
    lstSizes = new QListWidget(SizePage);
    // Rows follow BannerStandardSizes, so row BannerDefaultStandardSize (1) is "468 x 60".
    for (const char* S : BannerStandardSizes) lstSizes->addItem(QString::fromLatin1(S));
    lstSizes->setCurrentRow(BannerDefaultStandardSize);
    // Whole rows only: a height in pixels cut the last visible row in half.
    constexpr int VisibleSizes = 5;
    // For example, with a 20 px row hint and a 1 px frame the list is 5 * 20 + 2 = 102 px high.
    lstSizes->setFixedHeight(VisibleSizes * lstSizes->sizeHintForRow(0) + 2 * lstSizes->frameWidth());
    rbCustom = new QRadioButton(QStringLiteral("Specify &custom size"), SizePage);
    seWidth = new QSpinBox(SizePage);
    seHeight = new QSpinBox(SizePage);
    // Each side may reach BannerMaxSide, but 800 x 800 = 640000 exceeds BannerMaxPixels (360000),
    // so the area limit is left to EvaluateBannerSize.
    for (QSpinBox* S : {seWidth, seHeight}) S->setRange(0, BannerMaxSide);
    // 468 x 60 matches the default standard size and the defaults of TBannerSizeInput and
    // TBannerSettings.
    seWidth->setValue(468);
    seHeight->setValue(60);
    auto* WidthLabel = new QLabel(QStringLiteral("&Width:"), SizePage);
    WidthLabel->setBuddy(seWidth);
    auto* HeightLabel = new QLabel(QStringLiteral("&Height:"), SizePage);
    HeightLabel->setBuddy(seHeight);
    rbFromPicture = new QRadioButton(QStringLiteral("&Get size from background image"), SizePage);
    btnBrowseSize = new QPushButton(QStringLiteral("&Browse..."), SizePage);
    lbPicture = new QLabel(SizePage);
    rbStandard->setChecked(true);
    SizeLayout->addWidget(rbStandard, 1, 0);
    SizeLayout->addWidget(lstSizes, 1, 1, 1, 2);
    SizeLayout->addWidget(rbCustom, 2, 0);
    auto* CustomRow = new QHBoxLayout;
    for (QWidget* W : std::initializer_list<QWidget*>{WidthLabel, seWidth, HeightLabel, seHeight}) CustomRow->addWidget(W);
    CustomRow->addStretch(1);
    SizeLayout->addLayout(CustomRow, 2, 1, 1, 2);
    SizeLayout->addWidget(rbFromPicture, 3, 0);
    SizeLayout->addWidget(btnBrowseSize, 3, 1);
    SizeLayout->addWidget(lbPicture, 3, 2);
    SizeLayout->setRowStretch(4, 1);
    SizeLayout->setColumnStretch(2, 1);
    nbPages->addWidget(SizePage);

    // Background.
    auto* BgPage = new QWidget(nbPages);
    auto* BgLayout = new QVBoxLayout(BgPage);
    BgLayout->addWidget(new QLabel(QStringLiteral("Select background fill style for your banner."), BgPage));
    auto* FillRow = new QHBoxLayout;
    rbColor = new QRadioButton(QStringLiteral("Simple &Color"), BgPage);
    rbGradient = new QRadioButton(QStringLiteral("&Gradient Color"), BgPage);
    rbPicture = new QRadioButton(QStringLiteral("&Picture or Texture"), BgPage);
    // These defaults match TBannerBackground: a simple colour fill and tiled pictures.
    rbColor->setChecked(true);
    for (QRadioButton* R : {rbColor, rbGradient, rbPicture}) FillRow->addWidget(R);
    FillRow->addStretch(1);
    BgLayout->addLayout(FillRow);
    gbColor = new QGroupBox(BgPage);
    auto* ColorLayout = new QHBoxLayout(gbColor);
    auto* ColorLabel = new QLabel(QStringLiteral("&Select Color:"), gbColor);
    btnColor = new QPushButton(gbColor);
    ColorLabel->setBuddy(btnColor);
    ColorLayout->addWidget(ColorLabel);
    ColorLayout->addWidget(btnColor);
    ColorLayout->addStretch(1);
    gbGradient = new QGroupBox(BgPage);
    auto* GradLayout = new QGridLayout(gbGradient);
    auto* Color1Label = new QLabel(QStringLiteral("Color &1:"), gbGradient);
    auto* Color2Label = new QLabel(QStringLiteral("Color &2:"), gbGradient);
    btnColor1 = new QPushButton(gbGradient);
    btnColor2 = new QPushButton(gbGradient);
    Color1Label->setBuddy(btnColor1);
    Color2Label->setBuddy(btnColor2);
    btnSwap = new QPushButton(QStringLiteral("Swap Colors"), gbGradient);
    Swatches = new TGradientSwatchBox(gbGradient);
    GradLayout->addWidget(Color1Label, 0, 0);
    GradLayout->addWidget(btnColor1, 0, 1);
    GradLayout->addWidget(Color2Label, 0, 2);
    GradLayout->addWidget(btnColor2, 0, 3);
    GradLayout->addWidget(btnSwap, 0, 4);
    GradLayout->addWidget(Swatches, 1, 0, 1, 6);
    GradLayout->setColumnStretch(5, 1);
    gbPicture = new QGroupBox(BgPage);
    auto* PicLayout = new QGridLayout(gbPicture);
    auto* PicLabel = new QLabel(QStringLiteral("Select Picture &File:"), gbPicture);
    edPicture = new QLineEdit(gbPicture);
    PicLabel->setBuddy(edPicture);
    btnBrowsePicture = new QPushButton(QStringLiteral("Browse..."), gbPicture);
    rbTile = new QRadioButton(QStringLiteral("&Tile"), gbPicture);
    rbStretch = new QRadioButton(QStringLiteral("&Stretch"), gbPicture);
    rbCenter = new QRadioButton(QStringLiteral("&Center"), gbPicture);
    rbTile->setChecked(true);
    PicLayout->addWidget(PicLabel, 0, 0);
    PicLayout->addWidget(edPicture, 0, 1);
    PicLayout->addWidget(btnBrowsePicture, 0, 2);
    auto* ModeRow = new QHBoxLayout;
    for (QRadioButton* R : {rbTile, rbStretch, rbCenter}) ModeRow->addWidget(R);
    ModeRow->addStretch(1);
    PicLayout->addLayout(ModeRow, 1, 0, 1, 3);
    for (QGroupBox* G : {gbColor, gbGradient, gbPicture}) BgLayout->addWidget(G);
    BgLayout->addStretch(1);
    nbPages->addWidget(BgPage);

    // Messages.
    auto* TextPage = new QWidget(nbPages);
    auto* TextLayout = new QVBoxLayout(TextPage);
    TextLayout->addWidget(new QLabel(
        QStringLiteral("You can set up to 3 text messages.\nClick on the tabs below to edit your text message(s)."), TextPage));
    tabTexts = new QTabBar(TextPage);
    // Tab index 0 to 2 is the index into FSettings.Texts used by TabChanged and
    // TextControlChanged.
    for (const char* T : {"Text 1", "Text 2", "Text 3"}) tabTexts->addTab(QString::fromLatin1(T));
    TextLayout->addWidget(tabTexts);
    auto* FontRow = new QHBoxLayout;
    cbxFont = new QFontComboBox(TextPage);
    cbxSize = new QComboBox(TextPage);
    FillFontSizeList(cbxSize);
    btnTextColor = new QPushButton(TextPage);
    btnTextColor->setToolTip(QStringLiteral("Text color"));
    btnBold = ToggleButton(QStringLiteral("Bold"), TextPage);
    btnItalic = ToggleButton(QStringLiteral("Italic"), TextPage);
    btnUnderline = ToggleButton(QStringLiteral("Underline"), TextPage);
    btnLeft = ToggleButton(QStringLiteral("Align Left"), TextPage);
    btnCenter = ToggleButton(QStringLiteral("Center"), TextPage);
    btnRight = ToggleButton(QStringLiteral("Align Right"), TextPage);
    // A QButtonGroup is exclusive by default, so checking one alignment button unchecks the other
    // two.
    auto* AlignGroup = new QButtonGroup(this);
    for (QToolButton* B : {btnLeft, btnCenter, btnRight}) AlignGroup->addButton(B);
    FontRow->addWidget(cbxFont, 1);
    FontRow->addWidget(cbxSize);
    FontRow->addWidget(btnTextColor);
    for (QToolButton* B : {btnBold, btnItalic, btnUnderline, btnLeft, btnCenter, btnRight}) FontRow->addWidget(B);
    TextLayout->addLayout(FontRow);
    memText = new QPlainTextEdit(TextPage);
    memText->setMaximumHeight(80);
    TextLayout->addWidget(memText);
    auto* EffectRow = new QGridLayout;
    cbAntialias = new QCheckBox(QStringLiteral("&Antialiased"), TextPage);
    cbxShow = new QComboBox(TextPage);
    cbxDuration = new QComboBox(TextPage);
    cbxHide = new QComboBox(TextPage);
    // The combos are filled in array order, so a combo's current index is the index stored in
    // TTextSettings.
    for (const char* S : BannerShowEffects) cbxShow->addItem(QString::fromLatin1(S));
    for (const char* S : BannerDurations) cbxDuration->addItem(QString::fromLatin1(S));
    for (const char* S : BannerHideEffects) cbxHide->addItem(QString::fromLatin1(S));
    EffectRow->addWidget(cbAntialias, 0, 0);
    EffectRow->addWidget(new QLabel(QStringLiteral("How to show?"), TextPage), 0, 1);
    EffectRow->addWidget(cbxShow, 0, 2);
    EffectRow->addWidget(new QLabel(QStringLiteral("How long to show?"), TextPage), 0, 3);
    EffectRow->addWidget(cbxDuration, 0, 4);
    EffectRow->addWidget(new QLabel(QStringLiteral("How to hide?"), TextPage), 1, 1);
    EffectRow->addWidget(cbxHide, 1, 2);
    TextLayout->addLayout(EffectRow);
    nbPages->addWidget(TextPage);

    // Finish.
    auto* FinishPage = new QWidget(nbPages);
    auto* FinishLayout = new QVBoxLayout(FinishPage);
    FinishLayout->addWidget(new QLabel(QStringLiteral("Congratulations! Your banner animation is ready."), FinishPage));
    FinishLayout->addWidget(
        new QLabel(QStringLiteral("Click Finish to close this wizard and switch to main window."), FinishPage));
    auto* SaveGroup = new QGroupBox(QStringLiteral("Save Your Banner"), FinishPage);
    auto* SaveLayout = new QVBoxLayout(SaveGroup);
    SaveLayout->addWidget(
        new QLabel(QStringLiteral("You can save your banner now or do it later from the main window."), SaveGroup));
    btnSave = new QPushButton(QStringLiteral("Save Banner to File..."), SaveGroup);
    SaveLayout->addWidget(btnSave, 0, Qt::AlignLeft);
    FinishLayout->addWidget(SaveGroup);
    FinishLayout->addStretch(1);
    nbPages->addWidget(FinishPage);

    // The banner as it will play.
    FPlayer = new TPreviewPlayer(this);
    Main->addWidget(FPlayer, 1, Qt::AlignCenter);

    auto* Buttons = new QHBoxLayout;
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnBack = new QPushButton(QStringLiteral("< &Back"), this);
    btnNext = new QPushButton(QStringLiteral("&Next >"), this);
    btnFinish = new QPushButton(QStringLiteral("&Finish"), this);
    btnNext->setDefault(true);
    Buttons->addStretch(1);
    for (QPushButton* B : {btnCancel, btnBack, btnNext, btnFinish}) Buttons->addWidget(B);
    Main->addLayout(Buttons);

    // Initial values.
    ShowColorButton(btnColor, FSettings.Background.Color);
    ShowColorButton(btnColor1, FSettings.Background.Color1);
    ShowColorButton(btnColor2, FSettings.Background.Color2);
    Swatches->SetColors(FSettings.Background.Color1, FSettings.Background.Color2);
    Swatches->SetGradNum(FSettings.Background.GradNum);
    FSettings.Texts[0].FontName = QFontInfo(cbxFont->currentFont()).family().toStdString();
    {
        // The combo may settle on a different installed family than the one asked for, so the name
        // kept is the family the combo actually shows.
        QFont Font(QStringLiteral("Arial"));
        cbxFont->setCurrentFont(Font);
        FSettings.Texts[0].FontName = cbxFont->currentFont().family().toStdString();
    }
    // Runs with FUpdating set, so showing tab 0 does not mark it as edited.
    ShowTextSettings(FSettings.Texts[0]);
    // Only the simple colour group stays visible, since rbColor is the checked fill.
    ShowFillGroup();

    // Size page.
    connect(lstSizes, &QListWidget::itemClicked, this, [this] {
        // Setting FUpdating stops the rbStandard toggle from running UpdateSize(stChoiceSwitched)
        // as well, so a click evaluates once, with a trigger that may show a message.
        FUpdating = true;
        rbStandard->setChecked(true);
        FUpdating = false;
        UpdateSize(stStandardChosen);
    });
    for (QRadioButton* R : {rbStandard, rbCustom, rbFromPicture})
        connect(R, &QRadioButton::toggled, this, [this](bool On) {
            // toggled fires for the button turning off as well as the one turning on, so only the
            // new choice evaluates; stChoiceSwitched never shows a refusal.
            if (On && !FUpdating) UpdateSize(stChoiceSwitched);
        });
    for (QSpinBox* S : {seWidth, seHeight})
        connect(S, &QSpinBox::valueChanged, this, [this] {
            // Editing a side switches to custom size; FUpdating keeps that rbCustom toggle from
            // evaluating again, and stCustomEdited keeps a half-typed value from raising a message
            // on each keystroke.
            if (FUpdating) return;
            FUpdating = true;
            rbCustom->setChecked(true);
            FUpdating = false;
            UpdateSize(stCustomEdited);
        });
    connect(btnBrowseSize, &QPushButton::clicked, this, [this] { btnBrowseSizeClick(); });

    // Background page.
    for (QRadioButton* R : {rbColor, rbGradient, rbPicture})
        connect(R, &QRadioButton::toggled, this, [this](bool On) {
            // Only the button turning on reacts, so one switch gives one update.
            if (On) BackgroundChanged();
        });
    for (QRadioButton* R : {rbTile, rbStretch, rbCenter})
        connect(R, &QRadioButton::toggled, this, [this](bool On) {
            if (On) BackgroundChanged();
        });
    // Each keystroke updates the settings; the preview waits for the countdown.
    connect(edPicture, &QLineEdit::textChanged, this, [this] { BackgroundChanged(); });
    connect(btnColor, &QPushButton::clicked, this, [this] { PickColor(btnColor, FSettings.Background.Color); });
    connect(btnColor1, &QPushButton::clicked, this, [this] { PickColor(btnColor1, FSettings.Background.Color1); });
    connect(btnColor2, &QPushButton::clicked, this, [this] { PickColor(btnColor2, FSettings.Background.Color2); });
    connect(btnSwap, &QPushButton::clicked, this, [this] {
        // Color1 is saved first because the first call overwrites it; both calls schedule the
        // preview, which is still built only once.
        const TColor32 C1 = FSettings.Background.Color1;
        SetBackgroundColor(1, FSettings.Background.Color2);
        SetBackgroundColor(2, C1);
    });
    Swatches->OnSelect = [this](int GradNum) { SetGradNum(GradNum); };
    connect(btnBrowsePicture, &QPushButton::clicked, this, [this] { btnBrowsePictureClick(); });

    // Message page.
    connect(tabTexts, &QTabBar::currentChanged, this, [this](int Index) { TabChanged(Index); });
    connect(cbxFont, &QFontComboBox::currentFontChanged, this, [this] { TextControlChanged(); });
    connect(cbxSize, &QComboBox::currentTextChanged, this, [this] { TextControlChanged(); });
    for (QToolButton* B : {btnBold, btnItalic, btnUnderline, btnLeft, btnCenter, btnRight})
        connect(B, &QToolButton::toggled, this, [this] { TextControlChanged(); });
    connect(memText, &QPlainTextEdit::textChanged, this, [this] { TextControlChanged(); });
    connect(cbAntialias, &QCheckBox::toggled, this, [this] { TextControlChanged(); });
    for (QComboBox* C : {cbxShow, cbxDuration, cbxHide})
        connect(C, &QComboBox::currentIndexChanged, this, [this] { TextControlChanged(); });
    connect(btnTextColor, &QPushButton::clicked, this, [this] {
        // When the picker is cancelled nothing changes; otherwise SetTextColor stores the colour
        // and marks this tab as edited.
        TColor32 Color = FSettings.Texts[std::size_t(FCurrentTab)].Color;
        if (auto Choice = TfmColorPickerEx::Execute(Color, this)) SetTextColor(Choice->Color);
    });

    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    // Cancel rejects the dialog, so Execute returns false.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnBack, &QPushButton::clicked, this, [this] { btnBackClick(); });
    connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
    connect(btnFinish, &QPushButton::clicked, this, [this] { btnFinishClick(); });

    // With ticks every 10 ms and a countdown of 50 set by SchedulePreview, the preview is built
    // about 500 ms after the last change.
    FTimer.setInterval(10);
    connect(&FTimer, &QTimer::timeout, this, [this] { TimerTick(); });
    resize(640, 480);
    // FDrawTexts is still false here, so the first preview shows only the background.
    ShowPage(bpSize);
}

TfmBanWiz::~TfmBanWiz() = default;

bool TfmBanWiz::Execute()
{
    return exec() == QDialog::Accepted;
}

int TfmBanWiz::Page() const
{
    return nbPages->currentIndex();
}

// Finish stays enabled on every page, while Back is disabled on the first page and Next on the
// last.
void TfmBanWiz::ShowPage(int P)
{
    nbPages->setCurrentIndex(P);
    lbTitle->setText(QString::fromLatin1(PageTitles[P]));
    btnBack->setEnabled(P > bpSize);
    btnNext->setEnabled(P != bpFinish);
    // FDrawTexts is never cleared in this file, so once the messages page has been shown, going
    // back still previews the messages.
    if (P == bpMessages) FDrawTexts = true;
    BuildPreview();
}

void TfmBanWiz::btnNextClick()
{
    // Only the size page can refuse a move; a refused size leaves the wizard on that page.
    if (Page() == bpSize && !UpdateSize(stNext)) return;
    if (Page() < bpFinish) ShowPage(Page() + 1);
}

void TfmBanWiz::btnBackClick()
{
    if (Page() > bpSize) ShowPage(Page() - 1);
}

void TfmBanWiz::btnFinishClick()
{
    // Finish on the size page validates like Next; from any later page UpdateSize returns true at
    // once.
    if (Page() == bpSize && !UpdateSize(stNext)) return;
    // The messages belong to the banner whichever page Finish is pressed on.
    FDrawTexts = true;
    BuildPreview();
    accept();
}

void TfmBanWiz::btnSaveClick()
{
    // Only records the request for the caller through MustSave(); the dialog stays open, and the
    // rebuild refreshes BanImg.
    FMustSave = true;
    BuildPreview();
}

bool TfmBanWiz::UpdateSize(TSizeTrigger Trigger)
{
    // Outside the size page there is nothing to check, so moves from other pages always pass.
    if (Page() != bpSize) return true;
    TBannerSizeInput In;
    In.Choice = rbCustom->isChecked()        ? TBannerSizeChoice::bsCustom
                : rbFromPicture->isChecked() ? TBannerSizeChoice::bsFromPicture
                                             : TBannerSizeChoice::bsStandard;
    // With no current row, StandardText keeps its default "468 x 60".
    if (lstSizes->currentItem()) In.StandardText = lstSizes->currentItem()->text().toStdString();
    In.CustomWidth = seWidth->value();
    In.CustomHeight = seHeight->value();
    In.ImageWidth = FImageWidth;
    In.ImageHeight = FImageHeight;
    const TBannerSizeResult R = EvaluateBannerSize(In);
    // On refusal FSettings keeps the last accepted size; the message box appears only for stNext,
    // stBrowse and stStandardChosen, and only when a message was given.
    if (!R.Accepted) {
        if (!R.Message.empty() && Trigger != stChoiceSwitched && Trigger != stCustomEdited)
            QMessageBox::information(this, QApplication::applicationName(), QString::fromStdString(R.Message));
        return false;
    }
    FSettings.Width = R.Width;
    FSettings.Height = R.Height;
    // Checking rbPicture runs BackgroundChanged at once, which starts the countdown; BuildPreview
    // below stops that timer and builds with the new fill.
    if (In.Choice == TBannerSizeChoice::bsFromPicture) rbPicture->setChecked(true);
    BuildPreview();
    return true;
}

void TfmBanWiz::SetSizePicture(const QString& File)
{
    // The reader gets the size from the file without decoding it; an unreadable file gives an
    // invalid size and so 0 x 0, shown for example as "logo.png (0x0)".
    QImageReader Reader(File);
    const QSize Size = Reader.size();
    FImageWidth = Size.isValid() ? Size.width() : 0;
    FImageHeight = Size.isValid() ? Size.height() : 0;
    // FUpdating keeps the radio toggle from evaluating; btnBrowseSizeClick then evaluates with
    // stBrowse, which can show a refusal.
    FUpdating = true;
    rbFromPicture->setChecked(true);
    FUpdating = false;
    lbPicture->setText(QStringLiteral("%1 (%2x%3)").arg(QFileInfo(File).fileName()).arg(FImageWidth).arg(FImageHeight));
}

void TfmBanWiz::btnBrowseSizeClick()
{
    QFileDialog Dialog(this);
    Dialog.setFileMode(QFileDialog::ExistingFile);
    Dialog.setNameFilter(PictureFilter());
    // A cancelled dialog or an empty selection leaves the size page as it was.
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return;
    SetSizePicture(Dialog.selectedFiles().front());
    UpdateSize(stBrowse);
}

void TfmBanWiz::btnBrowsePictureClick()
{
    QFileDialog Dialog(this);
    Dialog.setFileMode(QFileDialog::ExistingFile);
    Dialog.setNameFilter(PictureFilter());
    // The textures made for the program are the first place to look.
    Dialog.setDirectory(QString::fromStdString((ProgramDataFolder() / "clipart" / "backgrounds").string()));
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return;
    // Setting the text fires textChanged and so BackgroundChanged, which turns the separators back
    // with fromNativeSeparators.
    edPicture->setText(QDir::toNativeSeparators(Dialog.selectedFiles().front()));
}

void TfmBanWiz::ShowFillGroup()
{
    // Exactly one group is shown: the one for the checked fill radio.
    gbColor->setVisible(rbColor->isChecked());
    gbGradient->setVisible(rbGradient->isChecked());
    gbPicture->setVisible(rbPicture->isChecked());
}

void TfmBanWiz::BackgroundChanged()
{
    ShowFillGroup();
    // Every background control is read again each time, whatever triggered the call, so the
    // settings always match the whole page.
    TBannerBackground& B = FSettings.Background;
    B.Fill = rbGradient->isChecked() ? TBannerFill::bfGradient
             : rbPicture->isChecked() ? TBannerFill::bfPicture
                                      : TBannerFill::bfColor;
    B.Picture = FsPath(QDir::fromNativeSeparators(edPicture->text().trimmed()));
    B.PictureMode = rbStretch->isChecked() ? TBannerPictureMode::pmStretch
                    : rbCenter->isChecked() ? TBannerPictureMode::pmCenter
                                            : TBannerPictureMode::pmTile;
    SchedulePreview();
}

void TfmBanWiz::SetGradNum(int GradNum)
{
    // For example 0 becomes 1 and 9 becomes 8; the swatch box is set back so it shows the clamped
    // value.
    FSettings.Background.GradNum = std::clamp(GradNum, 1, 8);
    Swatches->SetGradNum(FSettings.Background.GradNum);
    SchedulePreview();
}

void TfmBanWiz::ShowColorButton(QPushButton* Button, TColor32 Color)
{
    QPixmap Swatch(32, 14);
    Swatch.fill(QColor::fromRgb(Color | 0xFF000000));
    Button->setIcon(QIcon(Swatch));
    // The icon size equals the 32 x 14 pixmap, so the swatch is drawn unscaled.
    Button->setIconSize(Swatch.size());
}

void TfmBanWiz::PickColor(QPushButton* Button, TColor32& Target)
{
    if (auto Choice = TfmColorPickerEx::Execute(Target, this)) {
        // Which colour is changed depends only on the button: anything other than btnColor or
        // btnColor1 counts as 2, and Target only gives the picker its starting colour.
        const int Which = Button == btnColor ? 0 : Button == btnColor1 ? 1 : 2;
        SetBackgroundColor(Which, Choice->Color);
    }
}

void TfmBanWiz::SetBackgroundColor(int Which, TColor32 Color)
{
    TBannerBackground& B = FSettings.Background;
    // Any Which other than 0 or 1 changes Color2.
    TColor32& Target = Which == 0 ? B.Color : Which == 1 ? B.Color1 : B.Color2;
    Target = Color | 0xFF000000;
    ShowColorButton(Which == 0 ? btnColor : Which == 1 ? btnColor1 : btnColor2, Target);
    // The swatches are updated on every call, even for the simple colour, since they always show
    // the two gradient colours.
    Swatches->SetColors(B.Color1, B.Color2);
    SchedulePreview();
}

void TfmBanWiz::SetTextColor(TColor32 Color)
{
    FSettings.Texts[std::size_t(FCurrentTab)].Color = Color | 0xFF000000;
    ShowColorButton(btnTextColor, Color);
    // TextControlChanged reads every control back and marks the tab as edited, so picking a colour
    // counts as an edit that later tabs inherit.
    TextControlChanged();
    ShowMemoLook(FSettings.Texts[std::size_t(FCurrentTab)]);
}

void TfmBanWiz::ShowTextSettings(const TTextSettings& T)
{
    // Without FUpdating, each control set here would run TextControlChanged, which writes the
    // half-updated controls back into the current tab's settings and marks it as edited.
    FUpdating = true;
    QFont Font(QString::fromStdString(T.FontName));
    cbxFont->setCurrentFont(Font);
    cbxSize->setCurrentText(QString::number(T.FontSize));
    btnBold->setChecked(T.Bold);
    btnItalic->setChecked(T.Italic);
    btnUnderline->setChecked(T.Underline);
    btnLeft->setChecked(T.Alignment == TTextAlignment::taLeft);
    btnCenter->setChecked(T.Alignment == TTextAlignment::taCenter);
    btnRight->setChecked(T.Alignment == TTextAlignment::taRight);
    memText->setPlainText(QString::fromStdString(T.Text));
    cbAntialias->setChecked(T.Antialias);
    cbxShow->setCurrentIndex(T.Effect);
    cbxDuration->setCurrentIndex(T.Duration);
    cbxHide->setCurrentIndex(T.AfterEffect);
    ShowColorButton(btnTextColor, T.Color);
    ShowMemoLook(T);
    FUpdating = false;
}

void TfmBanWiz::ShowMemoLook(const TTextSettings& T)
{
    // White text would vanish on the memo's usual background.
    QFont MemoFont(QString::fromStdString(T.FontName));
    // Only the memo is clamped: a 72 pt message shows at 36 pt here, while the banner uses 72.
    MemoFont.setPointSize(std::clamp(T.FontSize, 6, 36));
    MemoFont.setBold(T.Bold);
    MemoFont.setItalic(T.Italic);
    MemoFont.setUnderline(T.Underline);
    memText->setFont(MemoFont);
    QPalette P = memText->palette();
    P.setColor(QPalette::Text, QColor::fromRgb(T.Color | 0xFF000000));
    // Only exact white (low 24 bits 0xFFFFFF) gets a black base; 0xFFFFFE keeps the usual base.
    P.setColor(QPalette::Base, (T.Color & 0xFFFFFF) == 0xFFFFFF ? QColor(Qt::black)
                                                               : palette().color(QPalette::Base));
    memText->setPalette(P);
    if (T.Alignment == TTextAlignment::taLeft) memText->document()->setDefaultTextOption(QTextOption(Qt::AlignLeft));
    else if (T.Alignment == TTextAlignment::taRight)
        memText->document()->setDefaultTextOption(QTextOption(Qt::AlignRight));
    else memText->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
}

void TfmBanWiz::TabChanged(int Index)
{
    // Indices outside 0 to 2, such as -1, are ignored, so FCurrentTab always indexes Texts.
    if (Index < 0 || Index > 2) return;
    FCurrentTab = Index;
    TTextSettings& T = FSettings.Texts[std::size_t(Index)];
    // A tab never edited starts from the last edited one's look, with a text of its own.
    if (!T.EverChanged) T = InheritTextSettings(FSettings.Texts[std::size_t(FLastChangedTab)], Index == FLastChangedTab);
    ShowTextSettings(T);
}

void TfmBanWiz::TextControlChanged()
{
    // Skips changes made by ShowTextSettings or other code that sets FUpdating.
    if (FUpdating) return;
    TTextSettings& T = FSettings.Texts[std::size_t(FCurrentTab)];
    T.FontName = cbxFont->currentFont().family().toStdString();
    T.FontSize = ParseFontSize(cbxSize->currentText().trimmed());
    T.Bold = btnBold->isChecked();
    T.Italic = btnItalic->isChecked();
    T.Underline = btnUnderline->isChecked();
    T.Alignment = btnLeft->isChecked()    ? TTextAlignment::taLeft
                  : btnRight->isChecked() ? TTextAlignment::taRight
                                          : TTextAlignment::taCenter;
    T.Text = memText->toPlainText().toStdString();
    T.Antialias = cbAntialias->isChecked();
    // A combo with no selection reports -1, which is stored as 0.
    T.Effect = std::max(cbxShow->currentIndex(), 0);
    T.Duration = std::max(cbxDuration->currentIndex(), 0);
    T.AfterEffect = std::max(cbxHide->currentIndex(), 0);
    // Marking the tab and making it the last changed one means tabs not yet opened will copy its
    // look.
    T.EverChanged = true;
    FLastChangedTab = FCurrentTab;
    ShowMemoLook(T);
    SchedulePreview();
}

void TfmBanWiz::SchedulePreview()
{
    // Each change resets the countdown to 50, so rapid edits lead to a single build after the last
    // one.
    FTimeToPreview = 50;
    FTimer.start();
}

void TfmBanWiz::TimerTick()
{
    // Counts down one per 10 ms tick; at zero the timer stops and the preview is built.
    if (--FTimeToPreview > 0) return;
    FTimer.stop();
    BuildPreview();
}

void TfmBanWiz::BuildPreview()
{
    // Stopping the timer keeps a pending scheduled build from repeating this one.
    FTimer.stop();
    ++FBuilds;
    const TBitmap32 Background = BuildBannerBackground(FSettings.Width, FSettings.Height, FSettings.Background);
    // Until FDrawTexts is set, FBanImg keeps its previous frames, which are empty at first, so
    // only the background plays.
    if (FDrawTexts) FBanImg = BuildBannerFrames(FSettings);
    // A banner with no width or height has no frames, even if old ones were kept.
    if (FSettings.Width < 1 || FSettings.Height < 1) FBanImg.Clear();
    // Animation is off while the image is replaced and comes back on only when there is more than
    // one frame, meaning the background frame plus at least one message frame.
    FPlayer->SetAnimate(false);
    FPlayer->Image() = *BannerPreview(Background, FBanImg);
    FPlayer->ImageChanged();
    FPlayer->SetAnimate(FPlayer->Image().Count() > 1);
}

}  // namespace loomstep

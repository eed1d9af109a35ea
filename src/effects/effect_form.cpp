/*
 * Builds and runs a modal dialog where the user picks one of the eleven transition effects, sets
 * its options, length and speed, and watches the result play before inserting it. CreateEffect
 * loads the start and end pictures, starts a single-shot debounce timer and runs exec. Every
 * option change restarts that timer. Its timeout calls CreatePreview, which reads the current row
 * and page widgets into TEffectParams, generates frames into FPImage, and passes fitted copies to
 * the player through DisplayPreview. On accept, the last generation's frames go into the caller's
 * image, using the PImage_ flags set by that same generation.
 */
#include "effect_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "color_picker.h"
#include "data_folder.h"
#include "memory_budget.h"
#include "picture_loader.h"
#include "preview_player.h"

namespace loomstep {

namespace {

// List row of the Sparkles page. Rows start at 0 while CurrentEffect returns row + 1, so this is
// one less than the effect number.
constexpr int SparklesIndex = int(TTransitionEffect::teSparkles) - 1;
// Box for the start and end frame labels. Thumbnail fits each picture into it, keeping
// proportions.
constexpr int ThumbWidth = 92;
constexpr int ThumbHeight = 68;
// Side of the square sparkle thumbnail. SparkleFileChanged stretches the picture to fill it.
constexpr int SparkleThumb = 41;

// Row i of the list is page i of pcEffects and effect number i + 1. This order must match the
// pages added in BuildPages and the cases in CurrentParams.
const char* const EffectNames[TransitionEffectCount] = {
    "Slide", "Slide Corners", "Iris", "Zoom", "Spin", "Fade", "Rotate", "Sparkles", "Zoom and Rotate", "Ellipse", "Clock",
};

const char* const NoSparkleNote = "The sparkle picture cannot be read, so there are no frames to insert.";

// The combo's currentIndex, as read by CurrentParams, is the position of the item in Items.
QComboBox* Combo(std::initializer_list<const char*> Items)
{
    auto* C = new QComboBox;
    for (const char* I : Items)
        C->addItem(QString::fromUtf8(I));
    return C;
}

// The range is set before the value because QSlider clamps a value to the range it has at that
// moment.
QSlider* Slider(int Lo, int Hi, int Value)
{
    auto* S = new QSlider(Qt::Horizontal);
    S->setRange(Lo, Hi);
    S->setValue(Value);
    return S;
}

// The trailing stretch keeps the widgets at the top of a taller page.
QWidget* Page(std::initializer_list<QWidget*> Widgets)
{
    auto* P = new QWidget;
    auto* L = new QVBoxLayout(P);
    for (QWidget* W : Widgets)
        L->addWidget(W);
    L->addStretch();
    return P;
}

// Two radio buttons that exclude each other; the first is checked unless SecondChecked.
void Pair(QWidget* Owner, QRadioButton*& A, const char* TextA, QRadioButton*& B, const char* TextB, bool SecondChecked)
{
    A = new QRadioButton(QString::fromUtf8(TextA));
    B = new QRadioButton(QString::fromUtf8(TextB));
    // The group is parented to Owner so it lives as long as the dialog, and it makes the two
    // buttons exclusive.
    auto* G = new QButtonGroup(Owner);
    G->addButton(A);
    G->addButton(B);
    (SecondChecked ? B : A)->setChecked(true);
}

QCheckBox* Check(const char* Text, bool Checked)
{
    auto* C = new QCheckBox(QString::fromUtf8(Text));
    C->setChecked(Checked);
    return C;
}

// A caption and its field in one row. The field takes the stretch and the label is made its buddy.
QWidget* Labelled(const char* Text, QWidget* Field)
{
    auto* W = new QWidget;
    auto* L = new QHBoxLayout(W);
    L->setContentsMargins(0, 0, 0, 0);
    auto* Label = new QLabel(QString::fromUtf8(Text));
    Label->setBuddy(Field);
    L->addWidget(Label);
    L->addWidget(Field, 1);
    return W;
}

// Takes only the red, green and blue of the Qt colour.
TColor32 FromQColor(const QColor& C)
{
    return Color32(std::uint8_t(C.red()), std::uint8_t(C.green()), std::uint8_t(C.blue()));
}

}  // namespace

// Compares aspect ratios by cross-multiplying in 64 bits, so large sizes cannot overflow. Example:
// 400x200 into 183x135 gives 400*135=54000 >= 183*200=36600, so it is width-bound: 183 x 91.
// Example: 100x300 gives 13500 < 54900, so it is height-bound: 45 x 135. Small pictures are
// enlarged to fill the box.
std::pair<int, int> FitIntoBox(int Bw, int Bh, int W, int H)
{
    // Any zero side would divide by zero below, so the whole box is returned instead.
    if (Bw == 0 || Bh == 0 || W == 0 || H == 0)
        return {Bw, Bh};
    if (std::int64_t(W) * Bh >= std::int64_t(Bw) * H)
        return {Bw, int(std::int64_t(Bw) * H / W)};
    return {int(std::int64_t(Bh) * W / H), Bh};
}

std::optional<TColor32> PickEffectColor(QWidget* Parent, TColor32 Initial)
{
    const auto Choice = TfmColorPickerEx::Execute(Initial, Parent);
    if (!Choice)
        return std::nullopt;
    return Choice->Color;
}

TEffectForm::TEffectForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("EffectForm"));
    setWindowTitle(QStringLiteral("Create Transition Effect"));
    // The default chooser opens in Folder. QFileDialog returns an empty string on cancel, which
    // BrowseSparkle treats as no choice.
    OnChooseSparkleFile = [](QWidget* Owner, const QString& Folder) {
        return QFileDialog::getOpenFileName(
            Owner, QStringLiteral("Open"), Folder,
            QStringLiteral("All (*.gif *.jpg *.jpeg *.bmp *.png);;GIF Images (*.gif);;JPEG Images (*.jpg *.jpeg);;"
                           "Bitmaps (*.bmp);;PNG Images (*.png)"));
    };

    lstEffects = new QListWidget;
    for (const char* Name : EffectNames)
        lstEffects->addItem(QString::fromUtf8(Name));
    lstEffects->setFixedWidth(150);
    pcEffects = new QStackedWidget;
    // Must run before the connects below, which use the page widgets it creates.
    BuildPages();

    auto* Options = new QGroupBox(QStringLiteral("Effect Options"));
    (new QVBoxLayout(Options))->addWidget(pcEffects);

    // Start and end pictures, and the preview.
    imgSource = new QLabel;
    imgDestination = new QLabel;
    for (QLabel* L : {imgSource, imgDestination}) {
        L->setFixedSize(ThumbWidth, ThumbHeight);
        L->setAlignment(Qt::AlignCenter);
        L->setFrameShape(QFrame::StyledPanel);
    }
    auto* Frames = new QGridLayout;
    Frames->addWidget(new QLabel(QStringLiteral("Start frame:")), 0, 0);
    Frames->addWidget(new QLabel(QStringLiteral("End frame:")), 0, 1);
    Frames->addWidget(imgSource, 1, 0);
    Frames->addWidget(imgDestination, 1, 1);
    Frames->setRowStretch(2, 1);  // the pictures stay under their captions

    FPlayer = new TPreviewPlayer;
    FPreviewNote = new QLabel;
    FPreviewNote->setWordWrap(true);
    FPreviewNote->setAlignment(Qt::AlignCenter);
    auto* PlayerBox = new QWidget;
    auto* PlayerLayout = new QHBoxLayout(PlayerBox);
    PlayerLayout->setContentsMargins(0, 0, 0, 0);
    PlayerLayout->addWidget(FPlayer, 0, Qt::AlignCenter);
    // Page 0 holds the player and page 1 the note. The fixed size is the same box that
    // DisplayPreview fits each frame into.
    FPreviewStack = new QStackedWidget;
    FPreviewStack->addWidget(PlayerBox);
    FPreviewStack->addWidget(FPreviewNote);
    FPreviewStack->setFixedSize(PreviewBoxWidth, PreviewBoxHeight);
    auto* PreviewGroup = new QGroupBox(QStringLiteral("Preview"));
    auto* PreviewLayout = new QVBoxLayout(PreviewGroup);
    PreviewLayout->addWidget(FPreviewStack, 0, Qt::AlignCenter);
    cbShowPreview = Check("Show &Preview", true);
    PreviewLayout->addWidget(cbShowPreview);

    auto* Right = new QVBoxLayout;
    Right->addWidget(Options, 1);
    auto* Pictures = new QHBoxLayout;
    Pictures->addLayout(Frames);
    Pictures->addWidget(PreviewGroup);
    Right->addLayout(Pictures);

    // Smoothness becomes N, the frame count argument of the generator. Speed P gives a frame delay
    // of 4*P*P ms: the default 4 gives 64 ms.
    trackSmoothness = Slider(2, 36, 10);
    trackSpeed = Slider(3, 9, 4);
    auto* Sliders = new QFormLayout;
    Sliders->addRow(QStringLiteral("Effect S&moothness/Length:"), trackSmoothness);
    Sliders->addRow(QStringLiteral("Effect &Speed:"), trackSpeed);
    Right->addLayout(Sliders);

    RenderPanel = new QWidget;
    auto* RenderLayout = new QHBoxLayout(RenderPanel);
    RenderLayout->setContentsMargins(0, 0, 0, 0);
    RenderLayout->addWidget(new QLabel(QStringLiteral("Rendering:")));
    pbRender = new QProgressBar;
    pbRender->setTextVisible(false);
    RenderLayout->addWidget(pbRender, 1);
    // Shown only while CreatePreview is generating.
    RenderPanel->setVisible(false);
    lblNote = new QLabel;
    lblNote->setWordWrap(true);
    lblNote->setVisible(false);
    Right->addWidget(RenderPanel);
    Right->addWidget(lblNote);

    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    btnOk = Buttons->button(QDialogButtonBox::Ok);
    btnCancel = Buttons->button(QDialogButtonBox::Cancel);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* Top = new QHBoxLayout;
    Top->addWidget(lstEffects);
    Top->addLayout(Right, 1);
    auto* Main = new QVBoxLayout(this);
    Main->addLayout(Top, 1);
    Main->addWidget(Buttons);

    // Each start() restarts the single-shot timer. A burst of changes therefore yields one
    // CreatePreview, DebounceMs after the last change.
    FPreviewTimer.setSingleShot(true);
    FPreviewTimer.setInterval(DebounceMs);
    connect(&FPreviewTimer, &QTimer::timeout, this, [this] { CreatePreview(); });

    connect(lstEffects, &QListWidget::currentRowChanged, this, [this] { EffectChanged(); });
    // cbShowPreview is included, so toggling it regenerates rather than only redisplaying.
    for (QSlider* S : {trackSmoothness, trackSpeed, tbSparkleSize, tbSparkleCount})
        connect(S, &QSlider::valueChanged, this, [this] { DelayPreview(); });
    for (QComboBox* C : {cmbSlideDir, cmbSlideCornersDir, cmbIrisStyle, cmbRotationCenter})
        connect(C, &QComboBox::currentIndexChanged, this, [this] { DelayPreview(); });
    for (QAbstractButton* B : std::initializer_list<QAbstractButton*>{
             cbSlideOld, cbSlideNew, rbCornersOld, rbIrisOld, rbZoomOld, cbZoomScaled, rbSpinVertical, cbSpinBack,
             rbAngle90, rbAngle180, rbAngle360, cbCounterClockwise, cbAddNoise, cbRotateNew, cbZoomIn,
             cbRotateClockwise, cbEllipseOut, cbRegularCircle, cbClockwise, cbShowPreview})
        connect(B, &QAbstractButton::toggled, this, [this] { DelayPreview(); });
    connect(colcmbSpinBack, &QPushButton::clicked, this, [this] { ChooseSpinColor(); });
    connect(btnSparkleBrowse, &QPushButton::clicked, this, [this] { BrowseSparkle(); });
    connect(edSparkleFile, &QLineEdit::textChanged, this, [this] { SparkleFileChanged(); });

    // The textChanged connection above already exists, so setting the default path also draws its
    // thumbnail.
    edSparkleFile->setText(SparkleFolder() + QStringLiteral("/sparkle2.png"));
    // Changing from no row to row 0 runs EffectChanged, which starts the preview timer.
    lstEffects->setCurrentRow(0);
    FPreviewTimer.stop();  // nothing to show before the dialog opens
}

// Stops the debounce timer and the player's animation before the dialog's members and children are
// destroyed.
TEffectForm::~TEffectForm()
{
    FPreviewTimer.stop();
    FPlayer->SetAnimate(false);
}

// Pages are added in EffectNames order, so page index equals list row. Each radio pair gets its
// own QButtonGroup.
void TEffectForm::BuildPages()
{
    // Slide
    cmbSlideDir = Combo({"Left", "Right", "Up", "Down"});
    // These two boxes are not exclusive. CurrentParams folds them into 0, 1 or 2.
    cbSlideOld = Check("Slide the &old frame", true);
    cbSlideNew = Check("Slide the &new frame", false);
    pcEffects->addWidget(Page({Labelled("Direction:", cmbSlideDir), cbSlideOld, cbSlideNew}));
    // Slide Corners
    cmbSlideCornersDir = Combo({"Left-Up", "Right-Up", "Right-Down", "Left-Down"});
    Pair(this, rbCornersOld, "Slide the &old frame", rbCornersNew, "Slide the &new frame", false);
    pcEffects->addWidget(Page({Labelled("Direction:", cmbSlideCornersDir), rbCornersOld, rbCornersNew}));
    // Iris
    cmbIrisStyle = Combo({"From All Corners", "Iris"});
    Pair(this, rbIrisOld, "Slide the &old frame", rbIrisNew, "Slide the &new frame", true);
    pcEffects->addWidget(Page({Labelled("Style:", cmbIrisStyle), rbIrisOld, rbIrisNew}));
    // Zoom
    cbZoomScaled = Check("&Zoom Scaled", true);
    Pair(this, rbZoomOld, "Zoom the &old frame", rbZoomNew, "Zoom the &new frame", true);
    pcEffects->addWidget(Page({cbZoomScaled, rbZoomOld, rbZoomNew}));
    // Spin
    Pair(this, rbSpinVertical, "&Vertical Spin", rbSpinHorizontal, "&Horizontal Spin", false);
    cbSpinBack = Check("Use background color:", false);
    colcmbSpinBack = new QPushButton;
    colcmbSpinBack->setFixedSize(48, 22);
    colcmbSpinBack->setToolTip(QStringLiteral("Background color"));
    // Needs colcmbSpinBack to exist. It paints the button with the initial FSpinColor.
    ShowSpinColor();
    auto* SpinBack = new QWidget;
    auto* SpinBackLayout = new QHBoxLayout(SpinBack);
    SpinBackLayout->setContentsMargins(0, 0, 0, 0);
    SpinBackLayout->addWidget(cbSpinBack);
    SpinBackLayout->addWidget(colcmbSpinBack);
    SpinBackLayout->addStretch();
    pcEffects->addWidget(Page({rbSpinVertical, rbSpinHorizontal, SpinBack}));
    // Fade
    auto* FadeText = new QLabel(QStringLiteral("The new frame fades in over the old one."));
    FadeText->setWordWrap(true);
    pcEffects->addWidget(Page({FadeText}));
    // Rotate
    rbAngle90 = new QRadioButton(QStringLiteral("90°"));
    rbAngle180 = new QRadioButton(QStringLiteral("180°"));
    rbAngle360 = new QRadioButton(QStringLiteral("360°"));
    // Makes the three angles exclusive. CurrentParams reads 360, then 180, and otherwise 90.
    auto* Angles = new QButtonGroup(this);
    auto* AngleRow = new QWidget;
    auto* AngleLayout = new QHBoxLayout(AngleRow);
    AngleLayout->setContentsMargins(0, 0, 0, 0);
    for (QRadioButton* R : {rbAngle90, rbAngle180, rbAngle360}) {
        Angles->addButton(R);
        AngleLayout->addWidget(R);
    }
    AngleLayout->addStretch();
    rbAngle90->setChecked(true);
    cbCounterClockwise = Check("Counter Clockwise", false);
    cmbRotationCenter = Combo({"Image Center", "Upper Left Corner", "Upper Right Corner", "Bottom Left Corner",
                               "Bottom Right Corner"});
    // Upper Left Corner is the default. The index is passed as the third parameter.
    cmbRotationCenter->setCurrentIndex(1);
    pcEffects->addWidget(Page({AngleRow, cbCounterClockwise, Labelled("Rotation center:", cmbRotationCenter)}));
    // Sparkles
    tbSparkleSize = Slider(1, 100, 40);
    tbSparkleCount = Slider(1, 100, 25);
    cbAddNoise = Check("Add Noise", false);
    imgSparkleImage = new QLabel;
    imgSparkleImage->setFixedSize(SparkleThumb, SparkleThumb);
    imgSparkleImage->setCursor(Qt::PointingHandCursor);
    imgSparkleImage->setFrameShape(QFrame::StyledPanel);
    imgSparkleImage->setToolTip(QStringLiteral("Sparkle picture"));
    // Lets a click on the thumbnail open the file chooser, handled in eventFilter.
    imgSparkleImage->installEventFilter(this);
    btnSparkleBrowse = new QPushButton(QStringLiteral("Browse..."));
    // Hidden field holding the sparkle path. Its textChanged redraws the thumbnail, and
    // CreatePreview loads from it.
    edSparkleFile = new QLineEdit;
    edSparkleFile->setVisible(false);
    auto* SparkleRow = new QWidget;
    auto* SparkleLayout = new QHBoxLayout(SparkleRow);
    SparkleLayout->setContentsMargins(0, 0, 0, 0);
    SparkleLayout->addWidget(imgSparkleImage);
    SparkleLayout->addWidget(btnSparkleBrowse);
    SparkleLayout->addWidget(edSparkleFile);
    SparkleLayout->addStretch();
    pcEffects->addWidget(Page({Labelled("Sparkle size", tbSparkleSize), Labelled("Sparkle amount", tbSparkleCount),
                               cbAddNoise, SparkleRow}));
    // Zoom and Rotate
    cbRotateNew = Check("Rotate New frame", true);
    cbZoomIn = Check("Zoom In", true);
    cbRotateClockwise = Check("Rotate Clockwise", true);
    pcEffects->addWidget(Page({cbRotateNew, cbZoomIn, cbRotateClockwise}));
    // Ellipse
    cbEllipseOut = Check("Ellipse Out", true);
    cbRegularCircle = Check("Use Regular Circle", false);
    pcEffects->addWidget(Page({cbEllipseOut, cbRegularCircle}));
    // Clock
    cbClockwise = Check("Clockwise", true);
    pcEffects->addWidget(Page({cbClockwise}));
}

QString TEffectForm::SparkleFolder() const
{
    // ProgramDataFolder()/clipart/sparkles, converted through std::string.
    return QString::fromStdString((ProgramDataFolder() / "clipart" / "sparkles").string());
}

int TEffectForm::CurrentEffect() const
{
    // With no current row (-1) this still gives 1, the first effect.
    return std::max(lstEffects->currentRow(), 0) + 1;
}

// Packs the current page into three ints whose meaning depends on the effect. Index values follow
// the item order of each combo.
TEffectParams TEffectForm::CurrentParams() const
{
    switch (TTransitionEffect(CurrentEffect())) {
    case TTransitionEffect::teSlide:
        // Old unchecked gives 1 whatever New is. Both checked gives 2. Only Old gives 0.
        return {cmbSlideDir->currentIndex(), !cbSlideOld->isChecked() ? 1 : cbSlideNew->isChecked() ? 2 : 0, 0};
    case TTransitionEffect::teSlideCorners:
        return {cmbSlideCornersDir->currentIndex(), rbCornersNew->isChecked() ? 1 : 0, 0};
    case TTransitionEffect::teIris:
        return {cmbIrisStyle->currentIndex(), rbIrisNew->isChecked() ? 1 : 0, 0};
    case TTransitionEffect::teZoom:
        // Inverted: a checked Zoom Scaled gives 0.
        return {cbZoomScaled->isChecked() ? 0 : 1, rbZoomNew->isChecked() ? 1 : 0, 0};
    case TTransitionEffect::teSpin:
        // Alpha is forced to 0xFF, so a chosen colour is never 0. That leaves 0 free to mean no
        // background colour.
        return {rbSpinHorizontal->isChecked() ? 1 : 0, cbSpinBack->isChecked() ? int(FSpinColor | 0xFF000000) : 0, 0};
    case TTransitionEffect::teFade:
        return {0, 0, 0};
    case TTransitionEffect::teRotate:
        return {rbAngle360->isChecked() ? 360 : rbAngle180->isChecked() ? 180 : 90, cbCounterClockwise->isChecked() ? 1 : 0,
                cmbRotationCenter->currentIndex()};
    case TTransitionEffect::teSparkles:
        return {tbSparkleSize->value(), tbSparkleCount->value(), cbAddNoise->isChecked() ? 1 : 0};
    case TTransitionEffect::teZoomAndRotate:
        return {cbRotateNew->isChecked() ? 1 : 0, cbZoomIn->isChecked() ? 1 : 0, cbRotateClockwise->isChecked() ? 1 : 0};
    case TTransitionEffect::teEllipse:
        return {cbEllipseOut->isChecked() ? 1 : 0, cbRegularCircle->isChecked() ? 1 : 0, 0};
    case TTransitionEffect::teClock:
        return {cbClockwise->isChecked() ? 1 : 0, 0, 0};
    }
    // Reached only for an effect number outside the cases; it returns default parameters.
    return {};
}

void TEffectForm::EffectChanged()
{
    const int Row = lstEffects->currentRow();
    // A row of -1 leaves the shown page as it is.
    if (Row >= 0)
        pcEffects->setCurrentIndex(Row);
    // QSlider clamps its value to a new range: the range goes first, then the position.
    {
        // Blocks valueChanged so the speed reset causes no extra preview request; DelayPreview
        // below asks once. Sparkles gets 4..14 with 6 (144 ms per frame); the rest get 3..9 with 4
        // (64 ms). Switching effect always resets the chosen speed.
        const QSignalBlocker Quiet(trackSpeed);
        if (Row == SparklesIndex) {
            trackSpeed->setRange(4, 14);
            trackSpeed->setValue(6);
        } else {
            trackSpeed->setRange(3, 9);
            trackSpeed->setValue(4);
        }
    }
    DelayPreview();
}

void TEffectForm::DelayPreview()
{
    FPreviewTimer.start();
}

void TEffectForm::CreatePreview()
{
    // Stops the timer in case it is still pending, so one request does not generate twice.
    FPreviewTimer.stop();
    if (lstEffects->currentRow() < 0)
        lstEffects->setCurrentRow(0);
    // The insert flags return to their defaults on every run. Only Sparkles changes them below,
    // and CreateEffect later inserts with these values.
    FPImage.Clear();
    PImage_Inludestartframe = true;
    PImage_Includeendframe = true;
    PImage_Tryforceloop = false;
    const int Effect = CurrentEffect();
    const int N = trackSmoothness->value();
    const int P = trackSpeed->value();
    // Example: P = 9 gives 4*81 = 324 ms per frame.
    FPreviewDelay = 4 * P * P;
    QString Note;

    TTransitionInput In;
    In.S = &StartB;
    In.E = &EndB;
    In.N = N;
    In.Params = CurrentParams();
    In.Random = Random;
    // Lives only for this generation; In.Sparkle points at it. It stays empty for effects other
    // than Sparkles.
    TBitmap32 Sparkle;
    if (Effect == int(TTransitionEffect::teSparkles)) {
        const TTransitionInsert Insert = TransitionInsertFor(Effect);
        PImage_Inludestartframe = Insert.IncludeStartFrame;
        // Sparkle frames never end on the end frame. Whether to keep the start frame and try to
        // loop comes from TransitionInsertFor.
        PImage_Includeendframe = false;
        PImage_Tryforceloop = Insert.TryForceLoop;
        try {
            LoadPictureToBitmap32(edSparkleFile->text().toStdString(), Sparkle);
        } catch (const std::exception&) {
            // A failed load becomes an empty bitmap, so the emptiness check below covers both
            // thrown and empty results.
            Sparkle = TBitmap32();
        }
        // Generation still goes ahead; the note only explains why nothing may be inserted.
        if (Sparkle.Empty())
            Note = QString::fromUtf8(NoSparkleNote);
    }
    In.Sparkle = &Sparkle;

    // Many full-size frames: too many for the memory must not even be tried.
    const bool TooLarge = !FitsMemoryBudget(TransitionBytes(StartB.Width(), StartB.Height(), Effect, N));
    // With an empty start picture nothing is generated. FPImage stays cleared and OK stays
    // disabled.
    if (!TooLarge && !StartB.Empty()) {
        RenderPanel->setVisible(true);
        // The max with 1 keeps the bar's range non-empty when the frame count is 0.
        pbRender->setRange(0, std::max(TransitionFrameCount(Effect, N), 1));
        pbRender->setValue(0);
        // The loop is blocked while generating: the bar is repainted by hand, never through
        // the event loop, which could close the dialog or start this again midway.
        In.OnStep = [this](int Step) {
            pbRender->setValue(Step);
            pbRender->repaint();
        };
        FPImage = GenerateTransition(Effect, In, FPreviewDelay);
        RenderPanel->setVisible(false);
    }
    // Counted on every run, including runs that generated nothing.
    ++FGenerations;

    // The player is emptied and the note replaces it. The same text shows under the options,
    // overriding any sparkle note.
    if (TooLarge) {
        FPlayer->SetAnimate(false);
        FPlayer->Image().Clear();
        FPlayer->ImageChanged();
        FPreviewNote->setText(QString::fromUtf8(effect_msg::TooLarge));
        FPreviewStack->setCurrentWidget(FPreviewNote);
        Note = QString::fromUtf8(effect_msg::TooLarge);
    } else {
        FPreviewStack->setCurrentIndex(0);
        DisplayPreview();
    }
    // Every generated frame carries the chosen delay, so the inserted frames play at the previewed
    // speed.
    for (auto& F : FPImage.Frames)
        F.AnimateInterval = FPreviewDelay;
    lblNote->setText(Note);
    lblNote->setVisible(!Note.isEmpty());
    // OK is enabled only when this generation produced at least one frame.
    btnOk->setEnabled(FPImage.Count > 0);
}

// Rebuilds the player's animation from FPImage, with StartB before and EndB after when their flags
// are set. Each picture is fitted into the preview box.
void TEffectForm::DisplayPreview()
{
    FPlayer->SetAnimate(false);
    TPreviewAnimation& A = FPlayer->Image();
    A.Clear();
    // With the preview unchecked the player is left empty and not animating.
    if (cbShowPreview->isChecked()) {
        const TColor32 Back = PanelColor();
        auto Add = [&](const TBitmap32& Picture) {
            const auto [W, H] = FitIntoBox(PreviewBoxWidth, PreviewBoxHeight, Picture.Width(), Picture.Height());
            TPreviewFrame F;
            // The backing is filled with the panel colour, so transparent parts blend over it.
            TBitmap32 Shown(W, H, Back);
            Picture.DrawTo(Shown, Shown.BoundsRect(), TDrawOptions::Blend(TCombineMode::cmBlend, 255, TResampler::Draft));
            // The scaled picture is added to FPImage's store, and the frame keeps the returned
            // reference.
            F.Picture = FPImage.Store()->Add(std::move(Shown));
            F.Delay = FPreviewDelay;
            F.Disposal = TDisposalMethod::dmBackground;
            A.Frames.push_back(std::move(F));
        };
        if (PImage_Inludestartframe)
            Add(StartB);
        for (const auto& F : FPImage.Frames) {
            const TPictureRef Picture = F.B.Read();
            Add(*Picture);
        }
        if (PImage_Includeendframe)
            Add(EndB);
        A.Looping = true;
        A.RepeatCount = 0;
        // -1 marks an animation with no frames.
        A.FrameIndex = A.Count() > 0 ? 0 : -1;
    }
    FPlayer->ImageChanged();
    // Animation starts only when there is a frame to show.
    if (A.Count() > 0) {
        FPlayer->SetFrameIndex(0);
        FPlayer->SetAnimate(true);
    }
}

TColor32 TEffectForm::PanelColor() const
{
    // The dialog's window colour, drawn behind pictures so they match the panel.
    return FromQColor(palette().color(QPalette::Window));
}

QPixmap TEffectForm::Thumbnail(const TBitmap32& P, int Bw, int Bh) const
{
    const auto [W, H] = FitIntoBox(Bw, Bh, P.Width(), P.Height());
    // The max guards a fitted side that rounds to 0. Example: 1000x1 into 92x68 gives 92 x
    // (92*1/1000 = 0), which becomes 92 x 1.
    TBitmap32 T(std::max(W, 1), std::max(H, 1), PanelColor());
    if (!P.Empty())
        P.DrawTo(T, T.BoundsRect(), TDrawOptions::Blend(TCombineMode::cmBlend, 255, TResampler::Draft));
    return QPixmap::fromImage(T.ToQImage());
}

void TEffectForm::BrowseSparkle()
{
    // An unset chooser or a cancel gives an empty string, and the path is then left unchanged.
    const QString File = OnChooseSparkleFile ? OnChooseSparkleFile(this, SparkleFolder()) : QString();
    if (File.isEmpty())
        return;
    // Fires SparkleFileChanged, which redraws the thumbnail; DelayPreview then regenerates with
    // the new picture.
    edSparkleFile->setText(File);
    DelayPreview();
}

void TEffectForm::SparkleFileChanged()
{
    // Always redrawn. If loading throws, the thumbnail stays plain panel colour.
    TBitmap32 Thumb(SparkleThumb, SparkleThumb, PanelColor());
    try {
        TBitmap32 P;
        LoadPictureToBitmap32(edSparkleFile->text().toStdString(), P);
        // Stretched to the full square, without keeping proportions.
        P.DrawTo(Thumb, Thumb.BoundsRect(), TDrawOptions::Blend(TCombineMode::cmBlend, 255, TResampler::Draft));
    } catch (const std::exception&) {
        // an unreadable picture leaves the thumbnail empty
    }
    imgSparkleImage->setPixmap(QPixmap::fromImage(Thumb.ToQImage()));
}

void TEffectForm::ChooseSpinColor()
{
    // Without a chooser, clicking the colour button does nothing.
    if (!OnChooseColor)
        return;
    if (const auto C = OnChooseColor(this, FSpinColor)) {
        // Forced opaque. Ticking the box also signals toggled, which restarts the same timer.
        FSpinColor = *C | 0xFF000000;
        ShowSpinColor();
        cbSpinBack->setChecked(true);
        DelayPreview();
    }
}

void TEffectForm::ShowSpinColor()
{
    // Uses the low 24 bits as six hex digits, zero-padded: 0xFF00000A gives #00000a.
    colcmbSpinBack->setStyleSheet(QStringLiteral("background-color: #%1;").arg(FSpinColor & 0xFFFFFF, 6, 16, QLatin1Char('0')));
}

bool TEffectForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // A left-button release on the sparkle thumbnail opens the chooser and consumes the event.
    // Everything else goes to the default filter.
    if (Watched == imgSparkleImage && Event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
        BrowseSparkle();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TEffectForm::hideEvent(QHideEvent* Event)
{
    // Runs whenever the dialog hides, including when exec returns, so no pending preview or
    // animation outlives it.
    FPreviewTimer.stop();
    FPlayer->SetAnimate(false);
    QDialog::hideEvent(Event);
}

bool TEffectForm::CreateEffect(int StartFrame, int EndFrame, TEditableImage& Image, const std::function<void()>& OnConfirm)
{
    // An empty image or an out-of-range start returns false without showing the dialog.
    if (Image.Empty || StartFrame < 0 || StartFrame >= Image.Count)
        return false;
    // Any end outside the frames becomes frame 0: with Count 5, an EndFrame of 7 or -1 both give
    // 0.
    if (EndFrame >= 0 && EndFrame >= Image.Count)
        EndFrame = 0;
    EndFrame = std::max(EndFrame, 0);
    StartB = Image.Frames[std::size_t(StartFrame)].B.Copy();
    const TPictureRef End = Image.Frames[std::size_t(EndFrame)].B.Read();
    EndB = PrepareEndFrame(*End);
    imgSource->setPixmap(Thumbnail(StartB, ThumbWidth, ThumbHeight));
    imgDestination->setPixmap(Thumbnail(EndB, ThumbWidth, ThumbHeight));

    FPImage.Clear();
    FPlayer->SetAnimate(false);
    FPlayer->Image().Clear();
    FPlayer->ImageChanged();
    btnOk->setEnabled(false);  // until the first generation has made frames
    lblNote->setVisible(false);
    FPreviewStack->setCurrentIndex(0);
    // The first generation runs DebounceMs after exec's event loop starts.
    FPreviewTimer.start();

    // Accepting while no frames exist still counts as a cancel.
    const bool Ok = exec() == QDialog::Accepted && FPImage.Count > 0;
    FPreviewTimer.stop();
    FPlayer->SetAnimate(false);
    if (!Ok)
        return false;
    if (OnConfirm)
        OnConfirm();
    // Inserts at StartFrame using the flags of the last generation. PImage_Includeendframe is not
    // passed here.
    InsertTransitionFrames(Image, StartFrame, FPImage, {PImage_Inludestartframe, PImage_Tryforceloop});
    return true;
}

}  // namespace loomstep

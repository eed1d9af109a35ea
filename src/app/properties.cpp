// The property pages under the editor: looping, background colour, palettes and comments of the
// animation; delay, transparency and comment of the selected frames.

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app_texts.h"
#include "color_picker.h"
#include "editor_view.h"
#include "frame_dialogs.h"
#include "frame_list.h"
#include "main_form.h"
#include "ribbon.h"

namespace loomstep {

namespace {

// Builds a property-page button for action A, labelled with the action's text beside its icon and
// drawn with a permanent frame rather than auto-raised.
QToolButton* PageButton(QAction* A, QWidget* Parent)
{
    QToolButton* B = MakeActionButton(A, A->text(), Parent);
    B->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    B->setAutoRaise(false);
    return B;
}

// Draws a 40 x 18 swatch of Color with a one-pixel gray border. Setting the top byte forces it
// opaque, and adjusted(0, 0, -1, -1) keeps the right and bottom edges of the border inside the
// pixmap.
QPixmap ColorSwatch(TColor32 Color)
{
    QPixmap Pix(40, 18);
    Pix.fill(QColor::fromRgba(Color | 0xFF000000));
    QPainter P(&Pix);
    P.setPen(Qt::gray);
    P.drawRect(Pix.rect().adjusted(0, 0, -1, -1));
    return Pix;
}

}  // namespace

// Builds the two tabs and wires their controls; the widgets go into members that ShowProperties
// fills and the handlers read. The animation page puts the loop choice on the left, the background
// colour and palette option in the stretching column 3, and buttons spanning both rows in column
// 4.
QWidget* TMainForm::BuildPropertyPages()
{
    TActionSet& A = *FActions;
    pcProperties = new QTabWidget(FWorkspace);
    pcProperties->setObjectName(QStringLiteral("pcProperties"));

    auto* Anim = new QWidget(pcProperties);
    Anim->setObjectName(QStringLiteral("AnimationProperties"));
    rbForever = new QRadioButton(QStringLiteral("Repeat &Forever"), Anim);
    rbPlay = new QRadioButton(QStringLiteral("&Play"), Anim);
    seRepeat = new QSpinBox(Anim);
    seRepeat->setObjectName(QStringLiteral("seRepeat"));
    seRepeat->setRange(1, 30000);
    pnlBackground = new QLabel(Anim);
    pnlBackground->setObjectName(QStringLiteral("pnlBackground"));
    pnlBackground->setCursor(Qt::PointingHandCursor);
    // Routes the swatch label's events to this form's event filter.
    pnlBackground->installEventFilter(this);
    auto* PickBackground = new QPushButton(QStringLiteral("..."), Anim);
    PickBackground->setObjectName(QStringLiteral("btnBackground"));
    PickBackground->setFixedWidth(30);
    cbMultiPalettes = new QCheckBox(QStringLiteral("&Do not merge palettes"), Anim);
    cbMultiPalettes->setToolTip(QStringLiteral("This improves colors for animations where every frame contains completely different image"));
    auto* BgLabel = new QLabel(QStringLiteral("&Background Color:"), Anim);
    // The buddy is the "..." button, so the mnemonic moves focus to a control that can take it.
    BgLabel->setBuddy(PickBackground);

    auto* Grid = new QGridLayout(Anim);
    Grid->addWidget(rbForever, 0, 0, 1, 3);
    auto* PlayRow = new QHBoxLayout;
    PlayRow->addWidget(rbPlay);
    PlayRow->addWidget(seRepeat);
    PlayRow->addWidget(new QLabel(QStringLiteral("times"), Anim));
    PlayRow->addStretch(1);
    Grid->addLayout(PlayRow, 1, 0, 1, 3);
    auto* BgRow = new QHBoxLayout;
    BgRow->addWidget(BgLabel);
    BgRow->addWidget(pnlBackground);
    BgRow->addWidget(PickBackground);
    BgRow->addStretch(1);
    Grid->addLayout(BgRow, 0, 3);
    Grid->addWidget(cbMultiPalettes, 1, 3);
    auto* AnimButtons = new QVBoxLayout;
    AnimButtons->addWidget(PageButton(A["CmdResizeAnimation"], Anim));
    AnimButtons->addWidget(PageButton(A["CmdComment"], Anim));
    Grid->addLayout(AnimButtons, 0, 4, 2, 1);
    Grid->setColumnStretch(3, 1);

    auto* Frame = new QWidget(pcProperties);
    Frame->setObjectName(QStringLiteral("FrameProperties"));
    seDelay = new QSpinBox(Frame);
    seDelay->setObjectName(QStringLiteral("seDelay"));
    seDelay->setRange(0, 32767);
    seDelay->setToolTip(QStringLiteral("Display time for current frame (1/100 th of sec.)"));
    auto* DelayLabel = new QLabel(QStringLiteral("&Delay:"), Frame);
    DelayLabel->setBuddy(seDelay);
    auto* FrameGrid = new QGridLayout(Frame);
    auto* DelayRow = new QHBoxLayout;
    DelayRow->addWidget(DelayLabel);
    DelayRow->addWidget(seDelay);
    DelayRow->addWidget(new QLabel(QStringLiteral("1/100th sec"), Frame));
    DelayRow->addStretch(1);
    FrameGrid->addLayout(DelayRow, 0, 0);
    auto* FrameButtons = new QVBoxLayout;
    FrameButtons->addWidget(PageButton(A["CmdTransparency"], Frame));
    FrameButtons->addWidget(PageButton(A["CmdImageComment"], Frame));
    FrameGrid->addLayout(FrameButtons, 0, 1, 2, 1);
    FrameGrid->setColumnStretch(0, 1);
    FrameGrid->setRowStretch(1, 1);

    pcProperties->addTab(Anim, QStringLiteral("Animation Properties"));
    pcProperties->addTab(Frame, QStringLiteral("Frame Properties"));
    pcProperties->setMaximumHeight(150);

    // Both radio buttons use clicked, not toggled, so only user clicks reach LoopClicked; the
    // setChecked calls in ShowProperties emit no clicked.
    connect(rbForever, &QRadioButton::clicked, this, [this] { LoopClicked(); });
    connect(rbPlay, &QRadioButton::clicked, this, [this] { LoopClicked(); });
    // valueChanged also fires on a programmatic setValue, which is why RepeatEdited checks
    // FUpdating and FUpdatingControls.
    connect(seRepeat, &QSpinBox::valueChanged, this, [this] { RepeatEdited(); });
    // textChanged fires on each keystroke, so the delay is applied while typing; DelayEdited
    // ignores empty text.
    connect(seDelay, &QSpinBox::textChanged, this, [this](const QString& Text) { DelayEdited(Text); });
    // A box left empty is refilled from the document, which leaves it empty again when the
    // selected frames have different delays.
    connect(seDelay, &QSpinBox::editingFinished, this, [this] {
        if (seDelay->text().isEmpty()) ShowProperties();
    });
    connect(PickBackground, &QPushButton::clicked, this, [this] { PickBackgroundColor(); });
    connect(cbMultiPalettes, &QCheckBox::clicked, this, [this](bool Checked) { SetMultiPalettes(Checked); });
    return pcProperties;
}

// Copies the document's state into the controls. FUpdating is held for the whole call so the
// handlers ignore the signals these setters raise. Its previous value is restored rather than
// cleared, so a call nested in another update keeps the outer guard.
void TMainForm::ShowProperties()
{
    const bool Was = FUpdating;
    FUpdating = true;
    UpdateStatusBar();
    pnlBackground->setPixmap(ColorSwatch(FImg.BackgroundColor));
    cbMultiPalettes->setChecked(FImg.MultiPalettes);
    // Example: Looping true with RepeatCount 0 selects Repeat Forever, while RepeatCount 2 selects
    // Play with 3 times.
    const bool Forever = FImg.Looping && FImg.RepeatCount == 0;
    rbForever->setChecked(Forever);
    rbPlay->setChecked(!Forever);
    seRepeat->setEnabled(!Forever);
    // The box counts plays, one more than RepeatCount, so RepeatCount 0 shows 1.
    seRepeat->setValue(FImg.RepeatCount + 1);
    std::vector<int> Selected = SelectedFrames();
    // With no multi-selection, the current frame stands in for the selection.
    if (Selected.empty() && FImg.FrameIndex >= 0) Selected.push_back(FImg.FrameIndex);
    if (FImg.Empty || FImg.FrameIndex < 0 || Selected.empty()) {
        seDelay->clear();
    } else {
        // Delays are stored at ten times the shown value: AnimateInterval 100 shows 10, and
        // integer division drops any remainder.
        const int Delay = FImg.Frames[std::size_t(Selected[0])].AnimateInterval;
        // The delay is shown only when every selected frame has the same interval. An index at or
        // past Count counts as a mismatch and leaves the box empty.
        const bool Same = std::all_of(Selected.begin(), Selected.end(), [&](int I) {
            return I < FImg.Count && FImg.Frames[std::size_t(I)].AnimateInterval == Delay;
        });
        if (Same) {
            seDelay->setValue(Delay / 10);
        } else {
            seDelay->clear();
        }
    }
    FUpdating = Was;
}

void TMainForm::LoopClicked()
{
    // Ignored while loading and while ShowProperties fills the controls.
    if (FLoading || FUpdating) return;
    seRepeat->setEnabled(rbPlay->isChecked());
    // The image state is recorded as an undo step before both loop fields change, so one undo
    // restores them together.
    FUndo.StartUndoAction();
    FUndo.AddStepChangeImage(FImg);
    if (rbForever->isChecked()) {
        FImg.RepeatCount = 0;
        FImg.Looping = true;
    } else {
        // Play N times is stored as N - 1 repeats. For example, 3 gives RepeatCount 2 with looping
        // on, while 1 means a single play, so looping is turned off.
        const int N = seRepeat->value();
        FImg.RepeatCount = N - 1;
        FImg.Looping = N != 1;
    }
    FModified = true;
    RefreshAll(true);
}

void TMainForm::RepeatEdited()
{
    // FUpdatingControls is held for the whole edit so any valueChanged raised during the refresh
    // does not record a second undo step.
    if (FLoading || FUpdating || FUpdatingControls) return;
    FUpdatingControls = true;
    FUndo.StartUndoAction();
    FUndo.AddStepChangeImage(FImg);
    // Editing the count implies Play; setChecked emits no clicked, so LoopClicked does not run as
    // well.
    rbForever->setChecked(false);
    rbPlay->setChecked(true);
    const int N = seRepeat->value();
    FImg.RepeatCount = N - 1;
    FImg.Looping = N != 1;
    FModified = true;
    RefreshAll(true);
    FUpdatingControls = false;
}

void TMainForm::DelayEdited(const QString& Text)
{
    // Empty or non-numeric text changes nothing.
    if (FLoading || FUpdating || FUpdatingControls || FImg.FrameIndex < 0 || Text.isEmpty()) return;
    bool Ok = false;
    const int Value = Text.toInt(&Ok);
    if (!Ok) return;
    std::vector<int> Selected = SelectedFrames();
    if (Selected.empty()) Selected.push_back(FImg.FrameIndex);
    FUndo.StartUndoAction();
    FUpdatingControls = true;
    // Each frame gets its own undo step inside one undo action, so a single undo restores them
    // all. The value is stored times ten: typing 5 sets AnimateInterval 50.
    for (int I : Selected) {
        FUndo.AddStepChangeFrame(FImg, I);
        FImg.Frames[std::size_t(I)].AnimateInterval = Value * 10;
    }
    FModified = true;
    RefreshAll(true);
    FUpdatingControls = false;
}

void TMainForm::PickBackgroundColor()
{
    // Nothing changes when the picker returns no result.
    if (const auto C = TfmColorPickerEx::Execute(FImg.BackgroundColor, this)) SetBackgroundColor(C->Color);
}

void TMainForm::SetBackgroundColor(TColor32 Color)
{
    // The alpha byte is forced to 255, so the stored background is always opaque.
    FImg.BackgroundColor = Color | 0xFF000000;
    // Saved with the file, so the change must not be lost without a question.
    FModified = true;
    RefreshAll(true);
}

// Sets the option on the document and the checkbox; it records no undo step and leaves FModified
// as it is.
void TMainForm::SetMultiPalettes(bool Value)
{
    FImg.MultiPalettes = Value;
    cbMultiPalettes->setChecked(Value);
}

// Cancelling leaves the comment and FModified untouched. No undo step is recorded, and the text is
// stored back as UTF-8.
void TMainForm::CmdComment()
{
    QString Text = QString::fromStdString(FImg.Comment);
    TfmComment Form(QStringLiteral("Animation Comment"), this);
    if (!Form.Execute(Text)) return;
    FImg.Comment = Text.toStdString();
    FModified = true;  // comments are saved with the file
}

// The dialog starts from the current frame's comment. The result then replaces the comment of
// every selected frame, or of the current frame alone.
void TMainForm::CmdImageComment()
{
    if (FImg.FrameIndex < 0) return;
    QString Text = QString::fromStdString(FImg.Frames[std::size_t(FImg.FrameIndex)].Comment);
    TfmComment Form(Tr(msgkey::strImageComment), this);
    if (!Form.Execute(Text)) return;
    std::vector<int> Selected = SelectedFrames();
    if (Selected.empty()) Selected.push_back(FImg.FrameIndex);
    for (int I : Selected) FImg.Frames[std::size_t(I)].Comment = Text.toStdString();
    FModified = true;
}

// The colour is chosen on the editor's current picture, then applied to the selected frames.
void TMainForm::CmdTransparency()
{
    if (FImg.FrameIndex < 0) return;
    TfmSelectColor32 Form(FEditView->Picture(), this);
    TColor32 Color = 0;
    if (!Form.Execute(Color)) return;
    ApplyTransparency(Color);
}

void TMainForm::ApplyTransparency(TColor32 Color)
{
    std::vector<int> Selected = SelectedFrames();
    if (Selected.empty() && FImg.FrameIndex >= 0) Selected.push_back(FImg.FrameIndex);
    FUndo.StartUndoAction();
    // Each frame's bitmap is recorded before MakeColorTransparent changes it, all within one undo
    // action.
    for (int I : Selected) {
        FUndo.AddStepChangeFrameBmp(FImg, I);
        FImg.Frames[std::size_t(I)].B.Modify([&](TBitmap32& B) { MakeColorTransparent(B, Color); });
    }
    // Changed is called once, after every frame has been modified.
    FImg.Changed();
    FModified = true;
    RefreshAll();
}

}  // namespace loomstep

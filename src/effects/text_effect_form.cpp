/*
 * Builds and runs the "Create Text Effect" dialog. The constructor lays out the text, font, effect
 * and preview controls, then wires every change through DelayPreview, a single-shot timer that
 * restarts on each edit and fires CreatePreview. CreatePreview estimates memory with
 * TextEffectBytes, generates frames with GenerateTextEffect and plays them in a TPreviewPlayer
 * inside the scroll area. CreateEffect copies the chosen frame into StartB and runs the dialog
 * modally with FRunning set. On OK, accept regenerates the frames for final rendering, and
 * CreateEffect inserts them after StartFrame. StartB, FImg and the position fields are shared by
 * the preview, the position form and the final generation.
 */
#include "text_effect_form.h"

#include "font_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "effect_form.h"
#include "memory_budget.h"
#include "preview_player.h"
#include "text_picture.h"
#include "text_position_form.h"

namespace loomstep {

namespace {

// The stack of exit pages holds only this many pages, so a hide choice at index 7 or later leaves
// pcExit on whichever page it showed before.
constexpr int ExitPageCount = 7;  // the exit pages cover the first seven effects
// The memo shows the text in its font, but no larger than this, so that it stays usable.
constexpr int MemoFontLimit = 36;

// Items is any range of C strings, each added in order; Current is the index selected at the
// start.
QComboBox* Combo(const auto& Items, int Current)
{
    auto* C = new QComboBox;
    for (const char* I : Items)
        C->addItem(QString::fromUtf8(I));
    C->setCurrentIndex(Current);
    return C;
}

// Builds a spin box limited to Lo..Hi that starts at Value.
QSpinBox* Spin(int Lo, int Hi, int Value)
{
    auto* S = new QSpinBox;
    S->setRange(Lo, Hi);
    S->setValue(Value);
    return S;
}

QSlider* Slider(int Lo, int Hi, int Value)
{
    auto* S = new QSlider(Qt::Horizontal);
    S->setRange(Lo, Hi);
    S->setValue(Value);
    return S;
}

// A fixed 40x22 button that shows a colour through its style sheet and opens a colour chooser when
// clicked.
QPushButton* ColorPanel()
{
    auto* B = new QPushButton;
    B->setFixedSize(40, 22);
    return B;
}

void ShowColor(QPushButton* Panel, TColor32 C)
{
    // Only the low 24 bits are shown, as six hex digits padded with zeros, and alpha is dropped;
    // for example 0xFFFF0000 becomes "#ff0000".
    Panel->setStyleSheet(QStringLiteral("background-color: #%1;").arg(C & 0xFFFFFF, 6, 16, QLatin1Char('0')));
}

// Converts a QColor to an opaque-free TColor32 from its red, green and blue parts; callers OR in
// 0xFF000000 where they need full alpha.
TColor32 FromQColor(const QColor& C)
{
    return Color32(std::uint8_t(C.red()), std::uint8_t(C.green()), std::uint8_t(C.blue()));
}

QWidget* Note(const char* Text)
{
    auto* L = new QLabel(QString::fromUtf8(Text));
    L->setWordWrap(true);
    return L;
}

// A row whose label is null gets its field across the whole width, as the flash row does.
QWidget* Rows(std::initializer_list<std::pair<const char*, QWidget*>> Items)
{
    auto* W = new QWidget;
    auto* L = new QFormLayout(W);
    for (const auto& [Label, Field] : Items) {
        if (Label)
            L->addRow(QString::fromUtf8(Label), Field);
        else
            L->addRow(Field);
    }
    return W;
}

}  // namespace

// Every control must exist before the connects below it. BuildEffectPage fills the entry and exit
// pointers (edSpeed, FlashColorPanel and the others), so the addTab calls have to run before those
// pointers are connected.
TfmTextEffect::TfmTextEffect(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("TextEffectForm"));
    setWindowTitle(QStringLiteral("Create Text Effect"));
    OnChooseColor = PickEffectColor;
    OnError = [](QWidget* Owner, const QString& Text) { QMessageBox::warning(Owner, QStringLiteral("Loomstep"), Text); };

    // The text and its font.
    edText = new QPlainTextEdit(QStringLiteral("Text"));
    // Tab moves focus instead of typing a tab, which keeps tabs out of the text that is drawn.
    edText->setTabChangesFocus(true);
    cbxFont = new QComboBox;
    cbxFont->addItems(QFontDatabase::families());
    // Arial is the default font and stays selectable even where it is not installed.
    if (cbxFont->findText(QStringLiteral("Arial")) < 0)
        cbxFont->insertItem(0, QStringLiteral("Arial"));  // the system's substitution draws it
    cbxFont->setCurrentText(QStringLiteral("Arial"));
    cbxFontSize = new QComboBox;
    // FillFontSizeList and ParseFontSize come from font_controls.h; the text "16" must be one of
    // the listed sizes, or the current text stays as it was.
    FillFontSizeList(cbxFontSize);
    cbxFontSize->setCurrentText(QStringLiteral("16"));
    FontColorPanel = ColorPanel();
    FontColorPanel->setToolTip(QStringLiteral("Text color"));
    btnFontColor = new QPushButton(QStringLiteral("..."));
    btnFontColor->setFixedWidth(30);
    // The three style buttons are created by MakeFontStyleButtons and owned by this dialog; only
    // their pointers are kept.
    const TFontStyleButtons Styles = MakeFontStyleButtons(this);
    btnBold = Styles.Bold;
    btnItalic = Styles.Italic;
    btnUnderline = Styles.Underline;
    cbAntialias = new QCheckBox(QStringLiteral("&Antialiased"));

    auto* FontRow = new QHBoxLayout;
    FontRow->addWidget(cbxFont, 1);
    FontRow->addWidget(cbxFontSize);
    FontRow->addWidget(FontColorPanel);
    FontRow->addWidget(btnFontColor);
    auto* StyleRow = new QHBoxLayout;
    for (QToolButton* B : {btnBold, btnItalic, btnUnderline})
        StyleRow->addWidget(B);
    StyleRow->addSpacing(12);
    StyleRow->addWidget(cbAntialias);
    StyleRow->addStretch();
    btnMoveText = new QPushButton(QStringLiteral("Change Text Position"));
    StyleRow->addWidget(btnMoveText);

    auto* TextGroup = new QGroupBox(QStringLiteral("Text"));
    auto* TextLayout = new QVBoxLayout(TextGroup);
    TextLayout->addWidget(edText, 1);
    TextLayout->addLayout(FontRow);
    TextLayout->addLayout(StyleRow);

    // The effects.
    cbxTextEffect = Combo(TextEntryNames, 1);
    cbxDuration = Combo(TextDurationNames, 5);
    cbxHideEffect = Combo(TextExitNames, 1);
    auto* Effects = new QFormLayout;
    Effects->addRow(QStringLiteral("How to Appear?"), cbxTextEffect);
    Effects->addRow(QStringLiteral("How long to show?"), cbxDuration);
    Effects->addRow(QStringLiteral("How to Hide?"), cbxHideEffect);

    // The two tabs hold the option pages for the appear effect and the hide effect, which are
    // built by the same method.
    pcOptions = new QTabWidget;
    pcOptions->addTab(BuildEffectPage(true), QStringLiteral("Customize Appear-Effect"));
    pcOptions->addTab(BuildEffectPage(false), QStringLiteral("Customize Hide-Effect"));

    auto* EffectsGroup = new QGroupBox(QStringLiteral("Effects"));
    auto* EffectsLayout = new QVBoxLayout(EffectsGroup);
    EffectsLayout->addLayout(Effects);
    EffectsLayout->addWidget(pcOptions, 1);

    // The preview.
    FPreviewArea = new QScrollArea;
    // The player is resized to its size hint, and the area centres it while scrollbars handle
    // pictures larger than the area.
    FPreviewArea->setAlignment(Qt::AlignCenter);
    FPreviewArea->setMinimumSize(360, 260);
    // The note stays hidden until CreatePreview finds that the preview would exceed its memory
    // limits.
    lblPreviewNote = new QLabel;
    lblPreviewNote->setWordWrap(true);
    lblPreviewNote->setVisible(false);
    cbShowPreview = new QCheckBox(QStringLiteral("Show &Preview"));
    cbShowPreview->setChecked(true);
    auto* PreviewGroup = new QGroupBox(QStringLiteral("Preview"));
    auto* PreviewLayout = new QVBoxLayout(PreviewGroup);
    PreviewLayout->addWidget(FPreviewArea, 1);
    PreviewLayout->addWidget(lblPreviewNote);
    PreviewLayout->addWidget(cbShowPreview);

    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    btnOk = Buttons->button(QDialogButtonBox::Ok);
    btnCancel = Buttons->button(QDialogButtonBox::Cancel);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* Left = new QVBoxLayout;
    Left->addWidget(TextGroup, 1);
    Left->addWidget(EffectsGroup, 1);
    auto* Top = new QHBoxLayout;
    Top->addLayout(Left, 1);
    Top->addWidget(PreviewGroup, 1);
    auto* Main = new QVBoxLayout(this);
    Main->addLayout(Top, 1);
    Main->addWidget(Buttons);

    // The position form is built once and reused, and MoveText passes it the current frame and
    // text picture.
    FPositionForm = new TfmTextPosition(this);

    // The timer debounces edits: each change restarts it, and CreatePreview runs once DebounceMs
    // passes with no further change.
    FPreviewTimer.setSingleShot(true);
    FPreviewTimer.setInterval(DebounceMs);
    connect(&FPreviewTimer, &QTimer::timeout, this, [this] { CreatePreview(); });

    const auto Later = [this] { DelayPreview(); };
    connect(edText, &QPlainTextEdit::textChanged, this, Later);
    // Font changes also restyle the memo, so the text is shown in the chosen face as well as in
    // the preview.
    connect(cbxFont, &QComboBox::currentTextChanged, this, [this] {
        ApplyMemoFont();
        DelayPreview();
    });
    connect(cbxFontSize, &QComboBox::currentTextChanged, this, [this] {
        ApplyMemoFont();
        DelayPreview();
    });
    for (QToolButton* B : {btnBold, btnItalic, btnUnderline})
        connect(B, &QToolButton::toggled, this, [this] {
            ApplyMemoFont();
            DelayPreview();
        });
    connect(cbAntialias, &QCheckBox::toggled, this, Later);
    // Index -1 (an empty combo) leaves the page alone; other indices select the page of the same
    // number, because pages were added in effect order.
    connect(cbxTextEffect, &QComboBox::currentIndexChanged, this, [this](int I) {
        if (I >= 0)
            pcEntry->setCurrentIndex(I);
        DelayPreview();
    });
    // The bound keeps the index within the pages that exist, because the stack has only
    // ExitPageCount pages.
    connect(cbxHideEffect, &QComboBox::currentIndexChanged, this, [this](int I) {
        if (I >= 0 && I < ExitPageCount)
            pcExit->setCurrentIndex(I);
        DelayPreview();
    });
    connect(cbxDuration, &QComboBox::currentIndexChanged, this, Later);
    // These loops rely on BuildEffectPage having run for both tabs, since the pointers were null
    // until then.
    for (QSpinBox* S : {edSpeed, edSmoothness, edSpeed2, edSmoothness2})
        connect(S, &QSpinBox::valueChanged, this, Later);
    for (QSlider* S : {tbBounceX, tbBounceY, tbBounceX2, tbBounceY2})
        connect(S, &QSlider::valueChanged, this, Later);
    for (QComboBox* C : {cmbMarqueeDir, cmbMarqueeDir2})
        connect(C, &QComboBox::currentIndexChanged, this, Later);
    for (QCheckBox* C : {chkFlashTwoColors, chkFlashTwoColors2})
        connect(C, &QCheckBox::toggled, this, Later);
    connect(FontColorPanel, &QPushButton::clicked, this, [this] { ChooseFontColor(); });
    connect(btnFontColor, &QPushButton::clicked, this, [this] { ChooseFontColor(); });
    // Each flash panel edits its own colour field and ticks its own two-colour check box.
    connect(FlashColorPanel, &QPushButton::clicked, this,
            [this] { ChooseFlashColor(FFlashColor, FlashColorPanel, chkFlashTwoColors); });
    connect(FlashColor2Panel, &QPushButton::clicked, this,
            [this] { ChooseFlashColor(FFlashColor2, FlashColor2Panel, chkFlashTwoColors2); });
    connect(btnMoveText, &QPushButton::clicked, this, [this] { MoveText(); });
    // Unticking frees the player and its frames at once, and ticking builds a preview at once
    // without the debounce delay.
    connect(cbShowPreview, &QCheckBox::toggled, this, [this](bool On) {
        if (On)
            CreatePreview();
        else
            ClearPreview();
    });

    // Sets the black starting colour on the panel and the memo palette.
    SetFontColor(clBlack32);
    ApplyMemoFont();
    // Setting the controls above may request a preview; stopping here makes sure none is pending
    // before the dialog is shown.
    FPreviewTimer.stop();  // nothing to show before the dialog opens
}

TfmTextEffect::~TfmTextEffect()
{
    FPreviewTimer.stop();
}

// The references are bound to the member pointers of the chosen set, so this one body fills either
// the entry controls or the exit (…2) controls.
QWidget* TfmTextEffect::BuildEffectPage(bool Entry)
{
    QSpinBox*& Speed = Entry ? edSpeed : edSpeed2;
    QSpinBox*& Length = Entry ? edSmoothness : edSmoothness2;
    QComboBox*& Dir = Entry ? cmbMarqueeDir : cmbMarqueeDir2;
    QSlider*& Bx = Entry ? tbBounceX : tbBounceX2;
    QSlider*& By = Entry ? tbBounceY : tbBounceY2;
    QCheckBox*& Flash = Entry ? chkFlashTwoColors : chkFlashTwoColors2;
    QPushButton*& FlashPanel = Entry ? FlashColorPanel : FlashColor2Panel;

    Speed = Spin(0, 10, 4);
    Speed->setToolTip(QStringLiteral("0 is fastest: each frame shows (2 x speed)\u00B2 ms"));
    // The length is the effect's frame count N, from 4 to 104.
    Length = Spin(4, 104, 10);
    Length->setToolTip(QStringLiteral("The number of frames of the effect"));
    Dir = Combo(TextSlideDirectionNames, 0);
    // The entry bounce sliders start at 8 and the exit ones at 4.
    const int Step = Entry ? 8 : 4;
    Bx = Slider(0, 10, Step);
    By = Slider(0, 10, Step);
    Flash = new QCheckBox(QStringLiteral("&2 color flashing:"));
    FlashPanel = ColorPanel();
    FlashPanel->setToolTip(QStringLiteral("Second flash color"));
    ShowColor(FlashPanel, clBlack32);
    auto* FlashRow = new QWidget;
    auto* FlashLayout = new QHBoxLayout(FlashRow);
    FlashLayout->setContentsMargins(0, 0, 0, 0);
    FlashLayout->addWidget(Flash);
    FlashLayout->addWidget(FlashPanel);
    FlashLayout->addStretch();

    auto* Pages = new QStackedWidget;
    (Entry ? pcEntry : pcExit) = Pages;
    const char* const Plain = "This effect has no options besides its speed and length.";
    const int Count = Entry ? TextEffectCount : ExitPageCount;
    for (int I = 0; I < Count; ++I) {
        switch (TextEntryGenerator(I)) {
        case TTextGenerator::AtOnce:
            Pages->addWidget(Note(Entry ? "The text is there at once." : "The text goes at once."));
            break;
        case TTextGenerator::Slide:
            Pages->addWidget(Rows({{"&Direction:", Dir}}));
            break;
        case TTextGenerator::Bounce:
            Pages->addWidget(Rows({{"&X Speed:", Bx}, {"&Y Speed:", By}}));
            break;
        case TTextGenerator::Flash:
            Pages->addWidget(Rows({{nullptr, FlashRow}}));
            break;
        case TTextGenerator::Type:
            Pages->addWidget(Note("One frame for every letter; the length is not used."));
            break;
        default:
            Pages->addWidget(Note(Plain));
            break;
        }
    }
    // Matches the combos' starting index 1, so the page shown agrees with the selected effect.
    Pages->setCurrentIndex(1);

    auto* Page = new QWidget;
    auto* L = new QVBoxLayout(Page);
    auto* Common = new QFormLayout;
    Common->addRow(Entry ? QStringLiteral("&Speed:") : QStringLiteral("S&peed:"), Speed);
    Common->addRow(Entry ? QStringLiteral("&Length:") : QStringLiteral("L&ength:"), Length);
    L->addLayout(Common);
    L->addWidget(Pages, 1);
    return Page;
}

// Reads the font as the controls show it; the size text is converted by ParseFontSize.
TTextFont TfmTextEffect::CurrentFont() const
{
    TTextFont F;
    F.Name = cbxFont->currentText().toStdString();
    F.Size = ParseFontSize(cbxFontSize->currentText());
    F.Bold = btnBold->isChecked();
    F.Italic = btnItalic->isChecked();
    F.Underline = btnUnderline->isChecked();
    F.Antialias = cbAntialias->isChecked();
    return F;
}

// Gathers one tab's settings: Entry selects the first set of controls and FFlashColor, and false
// selects the …2 controls and FFlashColor2.
TTextEffectOptions TfmTextEffect::Options(bool Entry) const
{
    TTextEffectOptions O;
    O.Speed = (Entry ? edSpeed : edSpeed2)->value();
    O.Length = (Entry ? edSmoothness : edSmoothness2)->value();
    O.Direction = (Entry ? cmbMarqueeDir : cmbMarqueeDir2)->currentIndex();
    O.BounceX = (Entry ? tbBounceX : tbBounceX2)->value();
    O.BounceY = (Entry ? tbBounceY : tbBounceY2)->value();
    O.FlashTwoColors = (Entry ? chkFlashTwoColors : chkFlashTwoColors2)->isChecked();
    O.FlashColor = Entry ? FFlashColor : FFlashColor2;
    return O;
}

// In.S points at StartB, so the input is only valid while StartB holds the frame. The caller must
// set In.Painter before the input is generated or counted.
TTextEffectInput TfmTextEffect::CurrentInput(bool FinalRendering) const
{
    TTextEffectInput In;
    In.S = &StartB;
    In.Text = edText->toPlainText().toStdString();
    In.Color = FFontColor;
    // An empty combo reports -1, which is turned into effect 0 here.
    In.Entry = std::max(cbxTextEffect->currentIndex(), 0);
    In.Exit = std::max(cbxHideEffect->currentIndex(), 0);
    In.Duration = cbxDuration->currentText().toStdString();
    In.EntryOptions = Options(true);
    In.ExitOptions = Options(false);
    In.CustomPos = CustomPos;
    In.PosX = PosX;
    In.PosY = PosY;
    In.FinalRendering = FinalRendering;
    // The button face is made opaque and is used as the backdrop that preview frames are laid on
    // when FinalRendering is false.
    In.ButtonFace = FromQColor(palette().color(QPalette::Button)) | 0xFF000000;
    In.Random = Random;
    return In;
}

// The stored colour always has full alpha; for example 0x00123456 is kept as 0xFF123456.
void TfmTextEffect::SetFontColor(TColor32 C)
{
    FFontColor = C | 0xFF000000;
    ShowColor(FontColorPanel, FFontColor);
    QPalette P = edText->palette();
    P.setColor(QPalette::Text, QColor(int((FFontColor >> 16) & 255), int((FFontColor >> 8) & 255), int(FFontColor & 255)));
    // White text would vanish on the window colour.
    const bool White = (FFontColor & 0xFFFFFF) == 0xFFFFFF;
    // A white text colour gives the memo a grey (0xC0) base; any other colour restores the
    // dialog's own base colour.
    P.setColor(QPalette::Base, White ? QColor(0xC0, 0xC0, 0xC0) : palette().color(QPalette::Base));
    edText->setPalette(P);
}

// The memo is capped at MemoFontLimit points; a chosen size of 72 shows at 36 in the memo, while
// the preview and the output use the full size.
void TfmTextEffect::ApplyMemoFont()
{
    const TTextFont F = CurrentFont();
    QFont Font(QString::fromStdString(F.Name));
    Font.setPointSize(std::min(F.Size, MemoFontLimit));
    Font.setBold(F.Bold);
    Font.setItalic(F.Italic);
    Font.setUnderline(F.Underline);
    edText->setFont(Font);
}

void TfmTextEffect::ChooseFontColor()
{
    if (!OnChooseColor)
        return;
    // An empty optional means the chooser was cancelled, and nothing changes.
    if (const auto C = OnChooseColor(this, FFontColor)) {
        SetFontColor(*C);
        DelayPreview();
    }
}

void TfmTextEffect::ChooseFlashColor(TColor32& Color, QPushButton* Panel, QCheckBox* Check)
{
    if (!OnChooseColor)
        return;
    if (const auto C = OnChooseColor(this, Color)) {
        // The chosen colour is made opaque, and choosing it ticks the two-colour box so that it
        // takes effect.
        Color = *C | 0xFF000000;
        ShowColor(Panel, Color);
        Check->setChecked(true);
        DelayPreview();
    }
}

// Does nothing until CreateEffect has supplied a frame. The text picture is drawn from the trimmed
// text, and when no custom place is set the form opens at the centred place that TextPosition
// computes.
void TfmTextEffect::MoveText()
{
    if (StartB.Empty())
        return;
    const auto Painter = MakeTextPainter(CurrentFont());
    const TBitmap32 T = Painter->Picture(TrimText(edText->toPlainText().toStdString()), FFontColor);
    int X = PosX, Y = PosY;
    if (!CustomPos)
        std::tie(X, Y) = TextPosition(StartB.Width(), StartB.Height(), T.Width(), T.Height(), false, 0, 0);
    bool Custom = CustomPos;
    // The new place is kept only when the form reports OK; otherwise CustomPos, PosX and PosY stay
    // as they were.
    if (FPositionForm->ShowModalAndGetCoords(Custom, X, Y, StartB, T)) {
        CustomPos = Custom;
        PosX = X;
        PosY = Y;
        DelayPreview();
    }
}

// Edits made while the dialog is hidden start no timer; showEvent builds the preview on its own.
void TfmTextEffect::DelayPreview()
{
    if (isVisible())
        FPreviewTimer.start();
}

// takeWidget hands back the player, which is deleted; FPlayer is cleared afterwards so that no
// dangling pointer remains.
void TfmTextEffect::ClearPreview()
{
    FPreviewTimer.stop();
    if (FPlayer)
        FPlayer->SetAnimate(false);
    delete FPreviewArea->takeWidget();
    FPlayer = nullptr;
}

// Any pending timer is stopped first, so this preview is not followed by a duplicate one.
void TfmTextEffect::CreatePreview()
{
    FPreviewTimer.stop();
    ClearPreview();
    if (!cbShowPreview->isChecked() || StartB.Empty())
        return;
    const auto Painter = MakeTextPainter(CurrentFont());
    TTextEffectInput In = CurrentInput(false);
    In.Painter = Painter.get();
    // Counted first: a long text with many frames is not drawn at all.
    const std::uint64_t Bytes = TextEffectBytes(In);
    // The preview is skipped when the estimate exceeds PreviewBudget or the program-wide budget
    // that FitsMemoryBudget checks; the note is shown in that case.
    FPreviewSkipped = Bytes > PreviewBudget || !FitsMemoryBudget(Bytes);
    lblPreviewNote->setText(QString::fromUtf8(text_msg::PreviewTooLarge));
    lblPreviewNote->setVisible(FPreviewSkipped);
    FImg.Clear();
    // FGenerations counts every attempt, including skipped ones, after FImg has been emptied.
    ++FGenerations;
    if (FPreviewSkipped)
        return;
    // These frames are preview frames, laid on the button face. accept regenerates them with
    // FinalRendering set.
    FImg = GenerateTextEffect(In);
    // An effect that yields no frames leaves the area empty.
    if (FImg.Count == 0)
        return;
    const auto Animation = FImg.ReturnPreviewGIF(false, false);
    // A new player for every preview, centred in the preview area.
    FPlayer = new TPreviewPlayer;
    // The player's image loops forever from frame 0; ImageChanged is called after the image is
    // replaced and before sizing, so that sizeHint reflects the new frames.
    FPlayer->Image() = std::move(*Animation);
    FPlayer->Image().Looping = true;
    FPlayer->Image().RepeatCount = 0;
    FPlayer->Image().FrameIndex = 0;
    FPlayer->ImageChanged();
    FPlayer->resize(FPlayer->sizeHint());
    FPreviewArea->setWidget(FPlayer);
    FPlayer->SetFrameIndex(0);
    FPlayer->SetAnimate(true);
}

void TfmTextEffect::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // The base class runs first, so isVisible is true and later edits can restart the timer.
    CreatePreview();
}

void TfmTextEffect::hideEvent(QHideEvent* Event)
{
    // Frees the player and its frames whenever the dialog closes, whether by OK or Cancel.
    ClearPreview();
    QDialog::hideEvent(Event);
}

void TfmTextEffect::accept()
{
    // Outside CreateEffect there is no frame to build on, so OK just closes the dialog.
    if (!FRunning) {
        QDialog::accept();
        return;
    }
    FPreviewTimer.stop();
    const auto Painter = MakeTextPainter(CurrentFont());
    TTextEffectInput In = CurrentInput(true);
    In.Painter = Painter.get();
    // Only the global budget is checked here, not PreviewBudget, so a final effect may be larger
    // than a preview could be.
    if (!FitsMemoryBudget(TextEffectBytes(In))) {
        if (OnError)
            OnError(this, QString::fromUtf8(text_msg::TooLarge));
        return;  // the dialog stays, so that the text or the effects can be shortened
    }
    // Stops the animation before FImg is replaced by the final frames.
    if (FPlayer)
        FPlayer->SetAnimate(false);
    FImg.Clear();
    FImg = GenerateTextEffect(In);
    QDialog::accept();
}

// Fails without showing the dialog when the image is empty or StartFrame is outside 0..Count-1.
bool TfmTextEffect::CreateEffect(int StartFrame, TEditableImage& Image, const std::function<void()>& OnConfirm)
{
    if (Image.Empty || StartFrame < 0 || StartFrame >= Image.Count)
        return false;
    // A copy of the frame is taken, so edits to Image during the dialog cannot change it. The text
    // place is reset to the centre, while the font, effects and colours are kept from the last
    // run.
    StartB = Image.Frames[std::size_t(StartFrame)].B.Copy();
    PosX = StartB.Width() / 2;
    PosY = StartB.Height() / 2;
    CustomPos = false;
    FImg.Clear();
    FRunning = true;
    const bool Ok = exec() == QDialog::Accepted;
    FRunning = false;
    // The preview is freed whatever the result, before the document is touched.
    ClearPreview();
    if (Ok) {
        // OnConfirm runs before the frames are inserted, so the caller sees the document as it was
        // before the change.
        if (OnConfirm)
            OnConfirm();
        InsertTextFrames(Image, StartFrame, FImg);
    }
    FImg.Clear();
    StartB = TBitmap32();
    return Ok;
}

// A saved font that is not in the list is appended, so that setCurrentText can select it; keys
// missing from S leave their controls unchanged.
void TfmTextEffect::ReadSettings(QSettings& S)
{
    if (S.contains(QStringLiteral("TextEffFontName"))) {
        const QString Name = S.value(QStringLiteral("TextEffFontName")).toString();
        if (cbxFont->findText(Name) < 0)
            cbxFont->addItem(Name);
        cbxFont->setCurrentText(Name);
    }
    if (S.contains(QStringLiteral("TextEffFontSize")))
        cbxFontSize->setCurrentText(S.value(QStringLiteral("TextEffFontSize")).toString());
    // Pairs each stored key with its check button; the keys match those written by WriteSettings.
    const std::pair<const char*, QAbstractButton*> Flags[] = {
        {"TextEffFontBold", btnBold}, {"TextEffFontItalic", btnItalic}, {"TextEffFontUnderline", btnUnderline},
        {"TextEffAntialias", cbAntialias},
    };
    for (const auto& [Name, Button] : Flags)
        if (S.contains(QString::fromUtf8(Name)))
            Button->setChecked(S.value(QString::fromUtf8(Name)).toBool());
    if (S.contains(QStringLiteral("TextEffTextW")))
        edText->setPlainText(S.value(QStringLiteral("TextEffTextW")).toString());
    ApplyMemoFont();
    // Loading settings may have requested a preview through the change handlers; that request is
    // dropped here.
    FPreviewTimer.stop();
}

// Stores the same keys that ReadSettings reads. Effect choices, colours and position are not
// saved.
void TfmTextEffect::WriteSettings(QSettings& S) const
{
    S.setValue(QStringLiteral("TextEffFontName"), cbxFont->currentText());
    S.setValue(QStringLiteral("TextEffFontSize"), cbxFontSize->currentText());
    S.setValue(QStringLiteral("TextEffFontBold"), btnBold->isChecked());
    S.setValue(QStringLiteral("TextEffFontItalic"), btnItalic->isChecked());
    S.setValue(QStringLiteral("TextEffFontUnderline"), btnUnderline->isChecked());
    S.setValue(QStringLiteral("TextEffTextW"), edText->toPlainText());
    S.setValue(QStringLiteral("TextEffAntialias"), cbAntialias->isChecked());
}

}  // namespace loomstep

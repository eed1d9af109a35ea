/*
 * A dialog that previews the animation as the optimized GIF it would be saved as. Changing the
 * settings or the quality panel restarts a debounce timer, and its timeout starts a worker thread
 * that encodes, decodes the result for playback and posts it to Finished on the GUI thread. A
 * change during a run sets FCancel, which the image's progress callback turns into an exception,
 * and FAgain restarts the run once it ends. Player buttons, the slider and keys step through or
 * play the decoded frames.
 */
#include "optimize_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <initializer_list>

#include "gif_image.h"
#include "preview_player.h"
#include "quality_save.h"

namespace loomstep {

namespace {

// Thrown from the image's progress callback to unwind a cancelled run; only the worker catches it.
struct EOptimizeCancelled {};

QToolButton* PlayerButton(const char* Icon, const QString& Tip, QWidget* Parent)
{
    auto* B = new QToolButton(Parent);
    B->setIcon(QIcon::fromTheme(QLatin1String(Icon)));
    B->setToolTip(Tip);
    B->setAutoRaise(true);
    return B;
}

}  // namespace

TOptimizeChoice OptimizeChoiceFor(int ColorsItem, int DitherItem, bool MergePalettes, bool MergeSimilarColors)
{
    // Items 0 to 7 are colour counts; items 8 and 9 are grayscale with 256 and 2 entries.
    // Out-of-range items are clamped, e.g. 12 becomes 9, black and white.
    static constexpr int Colors[] = {256, 128, 64, 32, 16, 8, 4, 2, 256, 2};
    static constexpr TDitherMode Dithers[] = {TDitherMode::dmNearest, TDitherMode::dmFloydSteinberg, TDitherMode::dmStucki,
                                              TDitherMode::dmSierra, TDitherMode::dmBurkes};
    ColorsItem = std::clamp(ColorsItem, 0, 9);
    TOptimizeChoice C;
    C.Colors = Colors[ColorsItem];
    C.Grayscale = ColorsItem >= 8;
    // Dither items follow the combo box's order.
    C.Dither = Dithers[std::clamp(DitherItem, 0, 4)];
    C.MergePalettes = MergePalettes;
    C.MergeSimilarColors = MergeSimilarColors;
    return C;
}

std::vector<std::uint8_t> OptimizedGifBytes(const TEditableImage& Img, const TOptimizeChoice& Choice)
{
    const std::unique_ptr<TGIFImage> Gif =
        Img.ReturnSaveGif(Choice.Colors, Choice.Dither, Choice.MergeSimilarColors, Choice.MergePalettes, Choice.Grayscale);
    std::vector<std::uint8_t> Bytes;
    Gif->SaveToStream(Bytes);
    return Bytes;
}

std::int64_t UnoptimizedGifSize(const TEditableImage& Img)
{
    // The image's preview GIF written with both flags false; its size is the base that the gain is
    // measured against.
    return std::int64_t(Img.ReturnPreviewGIF(false, false)->WriteGif().size());
}

QString OptimizedSizeText(std::int64_t Optimized, std::int64_t Unoptimized)
{
    // Gain as a percentage of the unoptimized size: e.g. 200 KB down to 150 KB gives 25; an
    // unmeasured size gives 0. The optimized size is shown in whole KB, rounded down.
    const double Gain = Unoptimized > 0 ? 100.0 * double(Unoptimized - Optimized) / double(Unoptimized) : 0.0;
    return QStringLiteral("%1 Kb (%2)")
        .arg(Optimized / 1024)
        .arg(QStringLiteral("%s% gain").replace(QStringLiteral("%s"), QString::number(RoundHalfEven(Gain))));
}

// Everything one worker run hands to Finished; the worker creates it, and a shared_ptr lets the
// queued call own it.
struct TfmOptimize::TResult {
    std::vector<std::uint8_t> Bytes;
    TPreviewAnimation Animation;
    std::int64_t UnoptimizedSize = -1;  // measured with the first run
    std::string Error;
    bool Cancelled = false;
    double Ms = 0;
    // Stays -1 outside the size search.
    int Found = -1;  // the quality mode's size search: the quality chosen, 0 none fits
};

TfmOptimize::TfmOptimize(QWidget* Parent) : QDialog(Parent), FPlayer(new TPreviewPlayer(this))
{
    setObjectName(QStringLiteral("OptimizeForm"));
    setWindowTitle(QStringLiteral("Save for Web & Devices"));
    setMinimumSize(560, 420);

    cmbColors = new QComboBox(this);
    cmbColors->addItems({QStringLiteral("256"), QStringLiteral("128"), QStringLiteral("64"), QStringLiteral("32"),
                         QStringLiteral("16"), QStringLiteral("8"), QStringLiteral("4"), QStringLiteral("2"),
                         QStringLiteral("Grayscale (256)"), QStringLiteral("Black & White (2)")});
    cmbDither = new QComboBox(this);
    cmbDither->addItems({QStringLiteral("Nearest color"), QStringLiteral("Floyd-Steinberg"), QStringLiteral("Stucki"),
                         QStringLiteral("Sierra"), QStringLiteral("Burkes")});
    cbMergePalettes = new QCheckBox(QStringLiteral("Merge Color Palettes"), this);
    cbMergePalettes->setChecked(true);
    cbMergeSimilarColors = new QCheckBox(QStringLiteral("Merge Similar Colors"), this);
    lbUnoptimized = new QLabel(this);
    lbOptimized = new QLabel(this);
    lbResize = new QLabel(QStringLiteral("<a href=\"resize\">Resize animation for more gain</a>"), this);
    lbResize->setObjectName(QStringLiteral("lbResize"));
    lbResize->setTextFormat(Qt::RichText);
    lbResize->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    lbResize->setToolTip(QStringLiteral("Saves a smaller copy of the animation; the animation itself keeps its size"));
    connect(lbResize, &QLabel::linkActivated, this, [this] { ResizeCopy(); });

    auto* Settings = new QFormLayout;
    Settings->addRow(QStringLiteral("Number of colors:"), cmbColors);
    Settings->addRow(QStringLiteral("Dithering:"), cmbDither);
    Settings->addRow(cbMergePalettes);
    Settings->addRow(cbMergeSimilarColors);
    Settings->addRow(QStringLiteral("Unoptimized:"), lbUnoptimized);
    Settings->addRow(QStringLiteral("Optimized:"), lbOptimized);
    Settings->addRow(lbResize);

    auto* Stage = new QWidget(this);
    Stage->setObjectName(QStringLiteral("PlayerPanel"));
    Stage->setAutoFillBackground(true);
    Stage->setBackgroundRole(QPalette::Base);
    auto* StageLayout = new QGridLayout(Stage);
    StageLayout->addWidget(FPlayer, 0, 0, Qt::AlignCenter);

    btnPlay = PlayerButton("media-playback-start", QStringLiteral("Play"), this);
    btnStop = PlayerButton("media-playback-stop", QStringLiteral("Stop"), this);
    btnRewind = PlayerButton("media-skip-backward", QStringLiteral("Rewind"), this);
    btnBack = PlayerButton("media-seek-backward", QStringLiteral("Back"), this);
    btnNext = PlayerButton("media-seek-forward", QStringLiteral("Next"), this);
    btnForward = PlayerButton("media-skip-forward", QStringLiteral("Forward"), this);
    Slider = new QSlider(Qt::Horizontal, this);
    Slider->setSingleStep(1);
    FrameNo = new QLabel(this);
    auto* Bar = new QHBoxLayout;
    for (QToolButton* B : {btnPlay, btnStop, btnRewind, btnBack, btnNext, btnForward}) Bar->addWidget(B);
    Bar->addWidget(Slider, 1);
    Bar->addWidget(new QLabel(QStringLiteral("Frame:   "), this));
    Bar->addWidget(FrameNo);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setDefault(true);
    auto* Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    Buttons->addWidget(btnOk);
    Buttons->addWidget(Cancel);

    QualityPanel = new TQualityPanel(this);
    QualityPanel->OnChange = [this] { QualityModeChanged(); };
    auto* Left = new QVBoxLayout;
    Left->addLayout(Settings);
    Left->addWidget(QualityPanel);
    Left->addStretch(1);
    auto* Top = new QHBoxLayout;
    Top->addLayout(Left);
    Top->addWidget(Stage, 1);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Top, 1);
    Layout->addLayout(Bar);
    Layout->addLayout(Buttons);

    // A single-shot timer of DebounceMs: each ScheduleOptimize restarts it, so a burst of changes
    // leads to one run.
    FTimer.setSingleShot(true);
    FTimer.setInterval(DebounceMs);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        if (FWorker.joinable()) FAgain = true;  // the running one finishes, then this starts
        else StartWorker();
    });
    connect(cmbColors, &QComboBox::currentIndexChanged, this, [this] { ScheduleOptimize(); });
    connect(cmbDither, &QComboBox::currentIndexChanged, this, [this] { ScheduleOptimize(); });
    connect(cbMergePalettes, &QCheckBox::toggled, this, [this] { ScheduleOptimize(); });
    connect(cbMergeSimilarColors, &QCheckBox::toggled, this, [this] { ScheduleOptimize(); });

    connect(btnPlay, &QToolButton::clicked, this, [this] { Play(); });
    connect(btnStop, &QToolButton::clicked, this, [this] { Stop(); });
    connect(btnRewind, &QToolButton::clicked, this, [this] { StepTo(0); });
    connect(btnForward, &QToolButton::clicked, this, [this] { StepTo(FPlayer->Image().Count() - 1); });
    connect(btnBack, &QToolButton::clicked, this, [this] {
        const int I = FPlayer->FrameIndex();
        // Back from the first frame wraps to the last only for looping animations; Next does the
        // same at the other end.
        StepTo(I > 0 ? I - 1 : (FPlayer->Image().Looping ? FPlayer->Image().Count() - 1 : 0));
    });
    connect(btnNext, &QToolButton::clicked, this, [this] {
        const int I = FPlayer->FrameIndex(), Last = FPlayer->Image().Count() - 1;
        StepTo(I < Last ? I + 1 : (FPlayer->Image().Looping ? 0 : Last));
    });
    connect(Slider, &QSlider::valueChanged, this, [this](int V) {
        // Only moves that change the frame step the player; with one frame the slider's maximum is
        // still 1, so V is checked against the frame count.
        if (V != FPlayer->FrameIndex() && V < FPlayer->Image().Count()) StepTo(V);
    });
    FPlayer->OnFrameChanged = [this] { FrameChanged(); };
    FPlayer->OnStart = [this] { UpdateButtons(); };
    FPlayer->OnStop = [this] { UpdateButtons(); };
    UpdateButtons();
}

// Joins the worker before the widgets go, then gives the document its own progress callback back.
TfmOptimize::~TfmOptimize()
{
    StopWorker();
    if (FStartImg) FStartImg->OnProgress = FSavedProgress;
}

void TfmOptimize::StopWorker()
{
    FCancel = true;
    if (FWorker.joinable()) FWorker.join();
}

// Call before showing the dialog: it stores the document, installs the cancelling progress
// callback, sizes the window and starts the first run at once, without the debounce.
void TfmOptimize::InitializeOptimization(TEditableImage& Img)
{
    FImg = FStartImg = &Img;
    FSavedProgress = Img.OnProgress;
    WatchCancel(Img);
    FUnoptimizedSize = -1;  // the first run measures it
    lbUnoptimized->setText(QStringLiteral("..."));
    // The resize link appears only with a handler, and is hidden when both sides are under 200.
    lbResize->setVisible(OnResizeCopy && !(Img.ScreenWidth < 200 && Img.ScreenHeight < 200));
    const QSize Screen = screen() ? screen()->availableSize() : QSize(1920, 1080);
    // Room for the settings beside the animation, within the screen.
    resize(std::min(std::max(Img.ScreenWidth + 300, 560), Screen.width()),
           std::min(std::max(Img.ScreenHeight + 160, 420), Screen.height()));
    FTimer.stop();
    StartWorker();
}

void TfmOptimize::WatchCancel(TEditableImage& Img)
{
    // The worker reads this between steps: a newer choice cancels the running one.
    Img.OnProgress = [this](TProgressStage, int, bool, const TGIFRect&, const std::string&) {
        if (FCancel) throw EOptimizeCancelled{};
    };
}

// Returns false when nothing was resized: no document, no handler, or the handler declined.
bool TfmOptimize::ResizeCopy()
{
    if (!FStartImg || !OnResizeCopy) return false;
    // Always from the document, so resizing twice never scales an already scaled copy.
    auto Copy = std::make_unique<TEditableImage>();
    Copy->Assign(FStartImg, true);
    Copy->MultiPalettes = FStartImg->MultiPalettes;
    if (!OnResizeCopy(*Copy)) return false;
    // The worker may be reading the copy it replaces.
    FTimer.stop();
    StopWorker();
    // A pending restart is dropped; ScheduleOptimize below starts the run on the new copy.
    FAgain = false;
    WatchCancel(*Copy);
    FTempImg = std::move(Copy);
    FImg = FTempImg.get();
    FQuality.reset();  // its frames were the old size
    // The gain stays measured against the document as it is, so it shows what resizing won.
    ScheduleOptimize();
    return true;
}

void TfmOptimize::QualityModeChanged()
{
    // The quality chooses colours, dithering and merging itself.
    const bool Off = !QualityPanel->isChecked();
    for (QWidget* W : std::initializer_list<QWidget*>{cmbColors, cmbDither, cbMergePalettes, cbMergeSimilarColors})
        W->setEnabled(Off);
    ScheduleOptimize();
}

void TfmOptimize::ScheduleOptimize()
{
    if (!FImg) return;
    // A running worker is asked to stop; when the timer fires, it either starts a new run or sets
    // FAgain.
    if (FWorker.joinable()) FCancel = true;
    btnOk->setEnabled(false);
    lbOptimized->setText(QStringLiteral("Optimizing..."));
    FTimer.start();
}

// Reads every choice on the GUI thread before the thread starts, so the worker never reads the
// widgets.
void TfmOptimize::StartWorker()
{
    const TOptimizeChoice Choice = OptimizeChoiceFor(cmbColors->currentIndex(), cmbDither->currentIndex(),
                                                     cbMergePalettes->isChecked(), cbMergeSimilarColors->isChecked());
    FCancel = false;
    btnOk->setEnabled(false);
    lbOptimized->setText(QStringLiteral("Optimizing..."));
    setCursor(Qt::BusyCursor);
    const TEditableImage* Img = FImg;
    // The unoptimized size is measured only until a run has stored it.
    const bool Measure = FUnoptimizedSize < 0;
    const TQualityChoice Quality = QualityPanel->Choice();
    if (Quality.Enabled) QualityPanel->SetPredicted(-1);
    FWorker = std::thread([this, Choice, Img, Measure, Quality] {
        auto R = std::make_shared<TResult>();
        QElapsedTimer Clock;
        Clock.start();
        try {
            if (Measure) R->UnoptimizedSize = UnoptimizedGifSize(*Img);
            if (Quality.Enabled) {
                // The quality encoder is made once per image and kept between runs; ResizeCopy
                // drops it.
                if (!FQuality) FQuality = std::make_shared<TQualitySave>(*Img);
                if (Quality.TargetSize) {
                    auto Fit = FQuality->FitSize(Quality.MaxBytes);
                    R->Found = Fit ? Fit->Quality : 0;
                    // Nothing fits: the smallest file is still shown, with the message.
                    R->Bytes = Fit ? std::move(Fit->Bytes) : FQuality->EncodeBytes(1);
                } else {
                    const std::int64_t Predicted = FQuality->Predict(Quality.Quality);
                    // The prediction reaches the panel through a queued call, because the worker
                    // runs off the GUI thread.
                    QMetaObject::invokeMethod(this, [this, Predicted] { QualityPanel->SetPredicted(Predicted); },
                                              Qt::QueuedConnection);
                    R->Bytes = FQuality->EncodeBytes(Quality.Quality);
                }
            } else {
                R->Bytes = OptimizedGifBytes(*Img, Choice);
            }
            // The bytes are decoded again so the preview shows exactly what the file holds.
            R->Animation.ReadGif(R->Bytes);
        } catch (const EOptimizeCancelled&) {
            R->Cancelled = true;
        } catch (const std::exception& E) {
            R->Error = E.what();
        }
        R->Ms = Clock.nsecsElapsed() / 1e6;
        QMetaObject::invokeMethod(this, [this, R] { Finished(R); }, Qt::QueuedConnection);
    });
}

// Runs on the GUI thread once per run. A cancelled or superseded run is discarded except for its
// measured unoptimized size; otherwise the bytes, preview, labels and OK button are updated from
// it.
void TfmOptimize::Finished(std::shared_ptr<TResult> R)
{
    // A joinable std::thread cannot be assigned a new one, so FWorker is joined here before any
    // StartWorker reuses it.
    if (FWorker.joinable()) FWorker.join();
    if (R->UnoptimizedSize >= 0 && (FAgain || R->Cancelled)) FUnoptimizedSize = R->UnoptimizedSize;
    if (FAgain || R->Cancelled) {
        // A newer choice is waiting (or its timer still runs and will start it).
        const bool Again = FAgain;
        FAgain = false;
        // When the timer is still running, its timeout starts the run instead.
        if (Again && !FTimer.isActive()) StartWorker();
        return;
    }
    unsetCursor();
    if (R->UnoptimizedSize >= 0) {
        FUnoptimizedSize = R->UnoptimizedSize;
        lbUnoptimized->setText(QStringLiteral("%1 Kb").arg(FUnoptimizedSize / 1024));
    }
    if (!R->Error.empty()) {
        lbOptimized->setText(QString());
        // After an error, OK stays disabled from StartWorker and the previous preview remains.
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(R->Error));
        return;
    }
    FLastMs = R->Ms;
    FOptimized = std::move(R->Bytes);
    FOptimizedSize = std::int64_t(FOptimized.size());
    FPlayer->SetAnimate(false);
    FPlayer->Image() = std::move(R->Animation);
    FPlayer->ImageChanged();
    if (FPlayer->Image().Count() > 0) FPlayer->SetFrameIndex(0);
    lbOptimized->setText(OptimizedSizeText(FOptimizedSize, FUnoptimizedSize));
    if (R->Found >= 0) {
        QualityPanel->SetFound(R->Found);
        QualityPanel->SetPredicted(FOptimizedSize);
    }
    const int Frames = FPlayer->Image().Count();
    // A single frame still gets a maximum of 1, so the slider has a range.
    Slider->setMaximum(Frames < 2 ? 1 : Frames - 1);
    btnOk->setEnabled(true);
    UpdateButtons();
    FrameChanged();
}

// Back and Next stay enabled at the ends only for looping animations; Rewind and Forward are
// enabled only away from their own end.
void TfmOptimize::UpdateButtons()
{
    const int N = FPlayer->Image().Count(), I = FPlayer->FrameIndex();
    const bool Playing = FPlayer->Animate(), Loops = FPlayer->Image().Looping;
    btnPlay->setEnabled(!Playing && N > 1);
    btnStop->setEnabled(Playing);
    btnRewind->setEnabled(I > 0);
    btnBack->setEnabled(N > 1 && (I > 0 || Loops));
    btnNext->setEnabled(N > 1 && (I < N - 1 || Loops));
    btnForward->setEnabled(I < N - 1);
    Slider->setEnabled(N > 1);
}

void TfmOptimize::FrameChanged()
{
    const int I = FPlayer->FrameIndex();
    // While playing, each return to frame 0 uses up one pass, and 0 means endless: e.g. with
    // RepeatCount 2, the first return leaves 1 and the second stops playback.
    if (FPlayer->Animate() && I == 0 && FLoopCount != 0) {
        if (FLoopCount == 1) FPlayer->SetAnimate(false);
        else --FLoopCount;
    }
    // Signals are blocked so that setting the slider does not call StepTo again.
    Slider->blockSignals(true);
    Slider->setValue(std::max(I, 0));
    Slider->blockSignals(false);
    // Frame numbers are shown counting from 1.
    FrameNo->setText(QString::number(I + 1));
    UpdateButtons();
}

void TfmOptimize::Play()
{
    if (FPlayer->Image().Count() < 2) return;
    FLoopCount = std::uint16_t(FPlayer->Image().RepeatCount);
    FPlayer->SetAnimate(true);
    UpdateButtons();
}

void TfmOptimize::Stop()
{
    FPlayer->SetAnimate(false);
    UpdateButtons();
}

void TfmOptimize::StepTo(int Index)
{
    if (FPlayer->Image().Count() == 0) return;
    FPlayer->SetFrameIndex(std::clamp(Index, 0, FPlayer->Image().Count() - 1));
    FrameChanged();
}

// F9 plays; Escape stops playback, and closes only when nothing is playing; Enter plays when it
// can, and otherwise goes to the dialog, which presses the default OK button.
void TfmOptimize::keyPressEvent(QKeyEvent* Event)
{
    switch (Event->key()) {
    case Qt::Key_F9:
        if (btnPlay->isEnabled()) Play();
        return;
    case Qt::Key_Escape:
        if (FPlayer->Animate()) Stop();
        else reject();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!FPlayer->Animate() && btnPlay->isEnabled()) {
            Play();
            return;
        }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(Event);
}

}  // namespace loomstep

/*
 * Shows one save format's encoder options, predicts the file size they give and previews the
 * encoded frames, remembering the options per format in QSettings. Every control change goes
 * through Schedule, which cancels a running prediction and restarts a single-shot debounce timer.
 * When the timer fires, a worker thread starts, or FAgain is set if one is still unwinding. The
 * worker runs PredictFileSize with a progress callback that throws to cancel, then posts its
 * TResult to the GUI thread. There Finished joins the thread, drops cancelled or superseded
 * results, and otherwise shows the size, keeps any ready file and loads the preview frames.
 * StopWorker joins the thread before Execute returns and in the destructor.
 */
#include "format_options_form.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "preview_player.h"

namespace loomstep {

namespace {

// Thrown from the progress callback to unwind PredictFileSize; caught only inside the worker.
struct EPredictionCancelled {};

QString SettingsGroup(TSaveFormat Format)
{
    // One group per format, named by its file extension under the 5.0/Formats prefix.
    return QStringLiteral("5.0/Formats/") + QString::fromLatin1(SaveFormatExtension(Format));
}

// What a format's options say beside the controls.
QString FormatNote(TSaveFormat Format)
{
    // GIF gets no note; the label is left empty.
    switch (Format) {
    case TSaveFormat::sfWebP: return QStringLiteral("Keeps transparency, delays and the loop count.");
    case TSaveFormat::sfApng: return QStringLiteral("Always lossless. Keeps transparency, delays and the loop count.");
    case TSaveFormat::sfAvif: return QStringLiteral("Keeps transparency and delays; players loop it forever.");
    case TSaveFormat::sfMp4:
        return QStringLiteral("No transparency: frames are shown over the background color. Players decide about looping.");
    case TSaveFormat::sfWebM: return QStringLiteral("Keeps transparency. Players decide about looping.");
    case TSaveFormat::sfGif: break;
    }
    return {};
}

}  // namespace

TFormatOptions LoadFormatOptions(TSaveFormat Format)
{
    // Defaults come first and stored values override them. Values out of range are clamped, so a
    // stored Quality of 150 becomes 100 and an Fps of 0 becomes 1.
    TFormatOptions O = DefaultFormatOptions(Format);
    QSettings S(QStringLiteral("Pellandor"), QStringLiteral("Loomstep"));
    S.beginGroup(SettingsGroup(Format));
    O.Quality = std::clamp(S.value(QStringLiteral("Quality"), O.Quality).toInt(), 1, 100);
    // Stays off for formats without a lossless mode, whatever is stored.
    O.Lossless = HasLossless(Format) && S.value(QStringLiteral("Lossless"), false).toBool();
    // Timing is stored as the boolean ConstantRate.
    O.Timing = S.value(QStringLiteral("ConstantRate"), false).toBool() ? TVideoTiming::vtConstant : TVideoTiming::vtExact;
    O.Fps = std::clamp(S.value(QStringLiteral("Fps"), O.Fps).toInt(), 1, 60);
    return O;
}

void StoreFormatOptions(TSaveFormat Format, const TFormatOptions& Options)
{
    QSettings S(QStringLiteral("Pellandor"), QStringLiteral("Loomstep"));
    S.beginGroup(SettingsGroup(Format));
    S.setValue(QStringLiteral("Quality"), Options.Quality);
    S.setValue(QStringLiteral("Lossless"), Options.Lossless);
    S.setValue(QStringLiteral("ConstantRate"), Options.Timing == TVideoTiming::vtConstant);
    S.setValue(QStringLiteral("Fps"), Options.Fps);
}

QString PredictedSizeText(std::int64_t Bytes, bool Exact)
{
    // Rounds up to whole kilobytes: 0 gives 0, 1 gives 1 and 1025 gives 2. The English locale
    // groups digits with commas, so 1234567 bytes show as 1,206 Kb.
    const QString Kb = QLocale(QLocale::English).toString((Bytes + 1023) / 1024) + QStringLiteral(" Kb");
    return Exact ? Kb : QStringLiteral("about ") + Kb;
}

// Handed from the worker to the GUI thread in a shared_ptr, so it lives until Finished runs.
struct TfmFormatOptions::TResult {
    TSizePrediction Prediction;
    TFormatOptions Options;
    std::string Error;
    bool Cancelled = false;
};

// The player's parent is the dialog, so Qt deletes it.
TfmFormatOptions::TfmFormatOptions(TSaveFormat Format, QWidget* Parent)
    : QDialog(Parent), FFormat(Format), FPlayer(new TPreviewPlayer(this))
{
    setObjectName(QStringLiteral("FormatOptionsForm"));
    setWindowTitle(QString::fromLatin1(SaveFormatTitle(Format)) + QStringLiteral(" Options"));
    setMinimumSize(520, 420);

    auto* Left = new QVBoxLayout;
    auto* QualityBox = new QGroupBox(QStringLiteral("Quality"), this);
    auto* QualityLayout = new QGridLayout(QualityBox);
    slQuality = new QSlider(Qt::Horizontal, QualityBox);
    slQuality->setObjectName(QStringLiteral("slQuality"));
    slQuality->setRange(1, 100);
    edQuality = new QSpinBox(QualityBox);
    edQuality->setObjectName(QStringLiteral("edQuality"));
    edQuality->setRange(1, 100);
    QualityLayout->addWidget(new QLabel(QStringLiteral("Smaller"), QualityBox), 0, 0);
    QualityLayout->addWidget(slQuality, 0, 1);
    QualityLayout->addWidget(new QLabel(QStringLiteral("Better"), QualityBox), 0, 2);
    QualityLayout->addWidget(edQuality, 0, 3);
    cbLossless = new QCheckBox(QStringLiteral("Lossless"), QualityBox);
    cbLossless->setObjectName(QStringLiteral("cbLossless"));
    QualityLayout->addWidget(cbLossless, 1, 0, 1, 4);
    // The quality box appears only for formats with a quality setting, and Lossless only where the
    // format has it.
    cbLossless->setVisible(HasLossless(Format));
    QualityBox->setVisible(HasQuality(Format));
    Left->addWidget(QualityBox);

    auto* TimingBox = new QGroupBox(QStringLiteral("Frame timing"), this);
    auto* TimingLayout = new QGridLayout(TimingBox);
    rbExactTiming = new QRadioButton(QStringLiteral("Each frame at its own time (delays exact)"), TimingBox);
    rbExactTiming->setObjectName(QStringLiteral("rbExactTiming"));
    rbConstantRate = new QRadioButton(QStringLiteral("Constant frame rate:"), TimingBox);
    rbConstantRate->setObjectName(QStringLiteral("rbConstantRate"));
    edFps = new QSpinBox(TimingBox);
    edFps->setObjectName(QStringLiteral("edFps"));
    edFps->setRange(1, 60);
    edFps->setSuffix(QStringLiteral(" fps"));
    TimingLayout->addWidget(rbExactTiming, 0, 0, 1, 2);
    TimingLayout->addWidget(rbConstantRate, 1, 0);
    TimingLayout->addWidget(edFps, 1, 1);
    // Frame timing applies only to video formats.
    TimingBox->setVisible(IsVideoFormat(Format));
    Left->addWidget(TimingBox);

    auto* Note = new QLabel(FormatNote(Format), this);
    Note->setWordWrap(true);
    Note->setEnabled(false);
    Left->addWidget(Note);
    auto* SizeRow = new QFormLayout;
    lbPredicted = new QLabel(this);
    lbPredicted->setObjectName(QStringLiteral("lbPredicted"));
    SizeRow->addRow(QStringLiteral("Predicted size:"), lbPredicted);
    pbPredicting = new QProgressBar(this);
    pbPredicting->setRange(0, 100);
    pbPredicting->setTextVisible(false);
    pbPredicting->setMaximumHeight(8);
    SizeRow->addRow(pbPredicting);
    Left->addLayout(SizeRow);
    Left->addStretch(1);

    auto* Stage = new QWidget(this);
    Stage->setAutoFillBackground(true);
    Stage->setBackgroundRole(QPalette::Base);
    auto* StageLayout = new QGridLayout(Stage);
    // Centered at its own size; Execute sizes the dialog to fit it.
    StageLayout->addWidget(FPlayer, 0, 0, Qt::AlignCenter);
    auto* StageTitle = new QLabel(QStringLiteral("Preview"), this);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setDefault(true);
    auto* Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    Buttons->addWidget(btnOk);
    Buttons->addWidget(Cancel);

    auto* Right = new QVBoxLayout;
    Right->addWidget(StageTitle);
    Right->addWidget(Stage, 1);
    auto* Top = new QHBoxLayout;
    Top->addLayout(Left);
    Top->addLayout(Right, 1);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Top, 1);
    Layout->addLayout(Buttons);

    FTimer.setSingleShot(true);
    FTimer.setInterval(DebounceMs);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        // Only one worker may exist. Schedule has already set FCancel, so the running worker
        // throws at its next report, and Finished sees FAgain and starts the new one.
        if (FWorker.joinable()) FAgain = true;  // the running one stops, then this starts
        else StartWorker();
    });
    // The slider and spin box mirror each other. setValue emits nothing when the value is
    // unchanged, so the pair does not loop. Only the spin box schedules, so a slider move predicts
    // once.
    connect(slQuality, &QSlider::valueChanged, edQuality, &QSpinBox::setValue);
    connect(edQuality, &QSpinBox::valueChanged, slQuality, &QSlider::setValue);
    connect(edQuality, &QSpinBox::valueChanged, this, [this] { Schedule(); });
    connect(cbLossless, &QCheckBox::toggled, this, [this] { UpdateEnabled(); Schedule(); });
    connect(rbConstantRate, &QRadioButton::toggled, this, [this] { UpdateEnabled(); Schedule(); });
    connect(edFps, &QSpinBox::valueChanged, this, [this] { Schedule(); });
    // The bar follows the worker's percentage.
    auto* Poll = new QTimer(this);
    Poll->setInterval(100);
    // Polls the atomic percentage every 100 ms and shows 0 while no worker exists.
    connect(Poll, &QTimer::timeout, this, [this] { pbPredicting->setValue(FWorker.joinable() ? FPercent.load() : 0); });
    Poll->start();
}

TfmFormatOptions::~TfmFormatOptions() { StopWorker(); }

void TfmFormatOptions::StopWorker()
{
    // The timer is stopped and FAgain cleared so nothing restarts. FCancel makes the callback
    // throw at its next report, and join waits for the thread to return.
    FTimer.stop();
    FAgain = false;
    FCancel = true;
    if (FWorker.joinable()) FWorker.join();
}

void TfmFormatOptions::SetOptions(const TFormatOptions& O)
{
    // Blocked so that loading values does not schedule a prediction per control; Execute starts
    // one prediction itself. UpdateEnabled is called directly because the toggled signals are
    // blocked.
    const QSignalBlocker B1(slQuality), B2(edQuality), B3(cbLossless), B4(rbConstantRate), B5(edFps);
    slQuality->setValue(O.Quality);
    edQuality->setValue(O.Quality);
    cbLossless->setChecked(O.Lossless && HasLossless(FFormat));
    (O.Timing == TVideoTiming::vtConstant ? rbConstantRate : rbExactTiming)->setChecked(true);
    edFps->setValue(O.Fps);
    UpdateEnabled();
}

TFormatOptions TfmFormatOptions::Options() const
{
    TFormatOptions O;
    O.Quality = edQuality->value();
    // Forced off for formats without lossless, as in LoadFormatOptions.
    O.Lossless = HasLossless(FFormat) && cbLossless->isChecked();
    O.Timing = rbConstantRate->isChecked() ? TVideoTiming::vtConstant : TVideoTiming::vtExact;
    O.Fps = edFps->value();
    return O;
}

void TfmFormatOptions::UpdateEnabled()
{
    // Quality means nothing when lossless, and the frame rate applies only to constant-rate
    // timing.
    const bool Lossy = !cbLossless->isChecked();
    slQuality->setEnabled(Lossy);
    edQuality->setEnabled(Lossy);
    edFps->setEnabled(rbConstantRate->isChecked());
}

bool TfmFormatOptions::Execute(const TEditableImage& Img)
{
    // The worker reads FFrames without a lock, so it is filled before the first StartWorker and
    // must not change while a worker runs.
    FFrames = FramesOf(Img);
    // Room for the options beside the animation, within the screen (the preview is not scaled).
    const QSize Screen = screen() ? screen()->availableSize() : QSize(1920, 1080);
    // For example, a 400x300 image gives 780x440, then each side is capped at the screen size.
    resize(std::min(std::max(Img.ScreenWidth + 380, 520), Screen.width()),
           std::min(std::max(Img.ScreenHeight + 140, 420), Screen.height()));
    SetOptions(LoadFormatOptions(FFormat));
    // The first prediction starts at once, without the debounce delay.
    StartWorker();
    const bool Ok = exec() == QDialog::Accepted;
    // The worker is joined before the options are stored and the dialog returns.
    StopWorker();
    if (Ok)
        StoreFormatOptions(FFormat, Options());
    return Ok;
}

void TfmFormatOptions::Schedule()
{
    // The running worker sees this at its next progress report.
    if (FWorker.joinable()) FCancel = true;
    // A ready file made with the earlier options must not be used with the new ones, so it is
    // dropped, and -1 marks the size as unknown.
    FReadyFile.clear();
    lbPredicted->setText(QStringLiteral("Predicting..."));
    FPredicted = -1;
    FTimer.start();
}

void TfmFormatOptions::StartWorker()
{
    // Reached only when no thread is joinable: from the timer when none runs, from Finished after
    // its join, and from Execute. Assigning to a joinable std::thread would terminate the program.
    FCancel = false;
    FPercent = 0;
    FPredicted = -1;
    FReadyFile.clear();
    lbPredicted->setText(QStringLiteral("Predicting..."));
    // Read on the GUI thread and copied into the lambda, so the worker never touches widgets.
    const TFormatOptions Chosen = Options();
    FWorker = std::thread([this, Chosen] {
        auto R = std::make_shared<TResult>();
        R->Options = Chosen;
        try {
            // Cancellation is checked only at progress reports, so it takes effect at the next
            // one.
            R->Prediction = PredictFileSize(FFrames, FFormat, Chosen, 24, [this](int Percent) {
                if (FCancel) throw EPredictionCancelled{};
                FPercent = Percent;
            });
        } catch (const EPredictionCancelled&) {
            R->Cancelled = true;
        } catch (const std::exception& E) {
            // Other failures, bad_alloc among them, travel back as text.
            R->Error = E.what();
        }
        // Queued so that Finished runs on the GUI thread; the shared_ptr copy keeps the result
        // alive until then.
        QMetaObject::invokeMethod(this, [this, R] { Finished(R); }, Qt::QueuedConnection);
    });
}

void TfmFormatOptions::Finished(std::shared_ptr<TResult> R)
{
    // The worker has posted this call and is finishing, so the join does not wait long.
    if (FWorker.joinable()) FWorker.join();
    // A superseded or cancelled result is dropped. If FAgain is set and the timer is idle, a new
    // worker starts now. If the timer is running, its timeout starts one, since no worker is
    // joinable any more. A plain cancel came from Schedule, whose timer restarts the work.
    if (FAgain || R->Cancelled) {
        const bool Again = FAgain;
        FAgain = false;
        if (Again && !FTimer.isActive()) StartWorker();
        return;
    }
    // The bar is reset because the poll timer shows 0 only once no thread exists.
    pbPredicting->setValue(0);
    if (!R->Error.empty()) {
        lbPredicted->setText(QStringLiteral("-"));
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(R->Error));
        return;
    }
    FPredicted = R->Prediction.Bytes;
    lbPredicted->setText(PredictedSizeText(FPredicted, R->Prediction.Exact));
    // Moved out of the result and possibly empty; see ReadyFile.
    FReadyFile = std::move(R->Prediction.File);
    // The preview plays the frames as the file shows them.
    TPreviewAnimation& Show = FPlayer->Image();
    // Animation is stopped while the frames are replaced.
    FPlayer->SetAnimate(false);
    Show.Clear();
    Show.Looping = true;
    Show.BackgroundColor = WinColor(FFrames.Background);
    for (TAnimationFrame& F : R->Prediction.Preview.Frames) {
        const int I = Show.AddFrame();
        Show.Frames[std::size_t(I)].Picture = TFramePicture(std::move(F.Picture));
        // Delays below 10 are raised to 10; a frame with delay 0 shows for 10.
        Show.Frames[std::size_t(I)].Delay = std::max(F.Delay, 10);
    }
    FPlayer->ImageChanged();
    // The first frame is selected only if there is one, and animation runs only with two or more.
    if (Show.Count() > 0) FPlayer->SetFrameIndex(0);
    if (Show.Count() > 1) FPlayer->SetAnimate(true);
}

}  // namespace loomstep

/*
 * Opens a video through the decoder, shows the current frame scaled into a preview, and lets two
 * knobs under a range bar mark the start and end times of a fragment. Only the active knob follows
 * the decoder. Each shown frame stores its time in that knob's PTS and moves the knob to the
 * matching frame index and pixel offset. Dragging the knob or pressing keys on its hidden focus
 * edit goes the other way through TrackBarChanged. FChanging keeps these paths, and the four
 * linked size spin boxes, from re-entering each other. OK checks the memory budget, then runs
 * ImportVideoRange under a progress window that Cancel and Esc both stop.
 */
#include "import_video_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace loomstep {

namespace {

// The knob is 11 x 15 px; the bar area holds the 10 px bar, the knobs and 4 px of spacing.
constexpr int KnobWidth = 11;
constexpr int KnobHeight = 15;
constexpr int BarHeight = 10;

// Rounds half away from zero, so 2.5 becomes 3.
std::int64_t RoundDiv(double X) { return std::llround(X); }

QString AppTitle()
{
    // Falls back to a fixed title when the application sets no display name.
    return QApplication::applicationDisplayName().isEmpty() ? QStringLiteral("Loomstep")
                                                            : QApplication::applicationDisplayName();
}

// The import's progress window: Esc cancels like the Cancel button.
class TImportProgress : public QProgressDialog {
public:
    using QProgressDialog::QProgressDialog;
    // Routing Esc to cancel() sets wasCanceled, which the import's progress callback polls,
    // instead of only hiding the window.
    void reject() override { cancel(); }
};

}  // namespace

QString VideoFilter()
{
    return QStringLiteral("Video Files (*.avi *.mpg *.mpeg *.wmv *.asf *.mov *.mp4 *.m4v *.mkv *.webm *.ogv *.gif);;"
                          "All files (*)");
}

// The returned rect is relative to the box's top-left corner. Non-positive sizes give an empty
// rect.
QRect FitPictureRect(int W, int H, int BoxW, int BoxH)
{
    if (W <= 0 || H <= 0 || BoxW <= 0 || BoxH <= 0) return {};
    const double Sx = double(W) / BoxW, Sy = double(H) / BoxH;
    if (Sx >= Sy) {
        // For 640 x 480 in a 320 x 320 box, Sx = 2 and Sy = 1.5, so the margin is round((320 -
        // 240) / 2) = 40 and the result is (0, 40, 320, 240).
        const int Margin = int(std::lround((BoxH - H / Sx) / 2));
        return QRect(0, Margin, BoxW, BoxH - 2 * Margin);
    }
    const int Margin = int(std::lround((BoxW - W / Sy) / 2));
    return QRect(Margin, 0, BoxW - 2 * Margin, BoxH);
}

// The preview: the frame scaled to fit the box, centred, enlarged as well as reduced.
class TVideoFrameView : public QWidget {
public:
    // The view keeps a reference to the dialog's FBitmap and reads it at each paint, so changing
    // FBitmap and calling update() shows the new frame.
    TVideoFrameView(const TBitmap32& Bitmap, QWidget* Parent) : QWidget(Parent), FBitmap(Bitmap)
    {
        setObjectName(QStringLiteral("imgFrame"));
        setMinimumSize(160, 120);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter P(this);
        // The dark fill also shows in the bands the fitted picture leaves uncovered.
        P.fillRect(rect(), palette().color(QPalette::Dark));
        if (FBitmap.Empty()) return;
        P.setRenderHint(QPainter::SmoothPixmapTransform);
        P.drawImage(FitPictureRect(FBitmap.Width(), FBitmap.Height(), width(), height()), FBitmap.ToQImage());
    }

private:
    const TBitmap32& FBitmap;
};

// The range bar: white with a light border, the span between the knobs in the highlight colour.
class TRangeBar : public QWidget {
public:
    explicit TRangeBar(QWidget* Parent) : QWidget(Parent)
    {
        setObjectName(QStringLiteral("imgTrackBar"));
        setFixedHeight(BarHeight);
    }
    // The arguments are pixel offsets along the bar in either order, because the two knobs may
    // cross.
    void SetSpan(std::int64_t A, std::int64_t B)
    {
        FFrom = int(std::min(A, B));
        FTo = int(std::max(A, B));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter P(this);
        P.fillRect(rect(), Qt::white);
        P.setPen(QColor(204, 204, 204));
        // The -1 adjustment keeps the 1 px border inside the widget.
        P.drawRect(rect().adjusted(0, 0, -1, -1));
        const QColor Highlight = palette().color(QPalette::Highlight);
        P.setPen(Highlight);
        P.setBrush(Highlight);
        // The span sits inside the border and is never drawn with negative width.
        P.drawRect(QRect(FFrom, 1, std::max(0, FTo - FFrom), height() - 3));
    }

private:
    int FFrom = 0, FTo = 0;
};

// A knob under the bar: a pointer, filled in the highlight colour while it is the active one.
class TRangeKnob : public QWidget {
public:
    TRangeKnob(const QString& Name, QWidget* Parent) : QWidget(Parent)
    {
        setObjectName(Name);
        setFixedSize(KnobWidth, KnobHeight);
        setCursor(Qt::SizeHorCursor);
    }
    void SetActive(bool Active)
    {
        FActive = Active;
        update();
    }
    bool Active() const { return FActive; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter P(this);
        P.setRenderHint(QPainter::Antialiasing);
        // The outline is a pointer whose tip is at the top centre with shoulders 5 px down. The
        // 0.5 offsets put the antialiased 1 px pen on pixel centres.
        const double W = width() - 1, H = height() - 1, Mid = W / 2;
        QPainterPath Path;
        Path.moveTo(Mid + 0.5, 0.5);
        Path.lineTo(W + 0.5, 5.5);
        Path.lineTo(W + 0.5, H + 0.5);
        Path.lineTo(0.5, H + 0.5);
        Path.lineTo(0.5, 5.5);
        Path.closeSubpath();
        P.setPen(FActive ? palette().color(QPalette::Highlight).darker(140) : QColor(120, 120, 120));
        P.setBrush(FActive ? palette().color(QPalette::Highlight) : QColor(225, 225, 225));
        P.drawPath(Path);
    }

private:
    bool FActive = false;
};

TfmImportVideo::TfmImportVideo(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("fmImportVideo"));
    setWindowTitle(QStringLiteral("Import Video File"));
    setMinimumWidth(465);
    resize(560, 540);

    auto* Header = new QLabel(QStringLiteral("Select the video fragment to convert to GIF animation"), this);
    QFont Bold = Header->font();
    Bold.setBold(true);
    Header->setFont(Bold);

    // The view shares FBitmap by reference; ShowFrame writes into it.
    imgFrame = new TVideoFrameView(FBitmap, this);

    // The bar with room for half a knob at either end, the knobs below it.
    auto* BarArea = new QWidget(this);
    BarArea->setObjectName(QStringLiteral("BarArea"));
    BarArea->setFixedHeight(BarHeight + KnobHeight + 4);
    imgTrackBar = new TRangeBar(BarArea);
    imgKnob1 = new TRangeKnob(QStringLiteral("imgKnob1"), BarArea);
    imgKnob2 = new TRangeKnob(QStringLiteral("imgKnob2"), BarArea);
    // This matches FActiveKnob's default of takEnding.
    imgKnob2->SetActive(true);
    // The bar area's resize events lay out the bar, and the knobs' mouse events drive dragging;
    // both go through eventFilter.
    BarArea->installEventFilter(this);
    for (QWidget* W : {static_cast<QWidget*>(imgKnob1), static_cast<QWidget*>(imgKnob2)}) W->installEventFilter(this);

    // The keyboard focus of a knob: edits of no size that take the arrow and page keys.
    auto FocusEdit = [this](const char* Name) {
        auto* E = new QLineEdit(this);
        E->setObjectName(QString::fromLatin1(Name));
        E->setReadOnly(true);
        // A zero-size, read-only edit still takes keyboard focus. eventFilter turns its focus and
        // arrow or page keys into knob activation and navigation.
        E->setFixedSize(0, 0);
        E->setFrame(false);
        E->installEventFilter(this);
        return E;
    };
    FocusKnob1Edit = FocusEdit("FocusKnob1Edit");
    FocusKnob2Edit = FocusEdit("FocusKnob2Edit");

    auto PlayerButton = [this](const char* Name, const char* Icon, QStyle::StandardPixmap Fallback, const QString& Tip,
                               void (TfmImportVideo::*Slot)()) {
        auto* B = new QToolButton(this);
        B->setObjectName(QString::fromLatin1(Name));
        B->setIcon(QIcon::fromTheme(QString::fromLatin1(Icon), style()->standardIcon(Fallback)));
        B->setToolTip(Tip);
        B->setAutoRaise(true);
        // Without focus, a click on these buttons leaves focus on the knob edit, so the arrow keys
        // keep working.
        B->setFocusPolicy(Qt::NoFocus);
        connect(B, &QToolButton::clicked, this, Slot);
        return B;
    };
    btnRewind = PlayerButton("btnRewind", "media-skip-backward", QStyle::SP_MediaSkipBackward, QStringLiteral("Previous key frame"), &TfmImportVideo::btnRewindClick);
    btnBack = PlayerButton("btnBack", "media-seek-backward", QStyle::SP_MediaSeekBackward, QStringLiteral("Previous frame"), &TfmImportVideo::btnBackClick);
    btnNext = PlayerButton("btnNext", "media-seek-forward", QStyle::SP_MediaSeekForward, QStringLiteral("Next frame"), &TfmImportVideo::btnNextClick);
    btnForward = PlayerButton("btnForward", "media-skip-forward", QStyle::SP_MediaSkipForward, QStringLiteral("Next key frame"), &TfmImportVideo::btnForwardClick);
    auto* PlayerToolbar = new QHBoxLayout;
    PlayerToolbar->setSpacing(0);
    for (QWidget* W : {btnRewind, btnBack, btnNext, btnForward}) PlayerToolbar->addWidget(W);
    PlayerToolbar->addStretch();
    PlayerToolbar->addWidget(FocusKnob1Edit);
    PlayerToolbar->addWidget(FocusKnob2Edit);

    auto Spin = [this](const char* Name, int Max) {
        auto* S = new QSpinBox(this);
        S->setObjectName(QString::fromLatin1(Name));
        S->setRange(0, Max);
        return S;
    };
    rbPixels = new QRadioButton(QStringLiteral("Reduce size in pixels"), this);
    rbPixels->setObjectName(QStringLiteral("rbPixels"));
    rbPixels->setChecked(true);
    rbPercent = new QRadioButton(QStringLiteral("Reduce size in percentage"), this);
    rbPercent->setObjectName(QStringLiteral("rbPercent"));
    // Pixel sizes go up to 30000; the percentage boxes below go up to 1000.
    edW1 = Spin("edW1", 30000);
    edH1 = Spin("edH1", 30000);
    edW2 = Spin("edW2", 1000);
    edH2 = Spin("edH2", 1000);
    cbSmooth = new QCheckBox(QStringLiteral("&Smooth resize"), this);
    cbSmooth->setObjectName(QStringLiteral("cbSmooth"));
    cbRatio = new QCheckBox(QStringLiteral("&Maintain aspect ratio"), this);
    cbRatio->setObjectName(QStringLiteral("cbRatio"));
    cbReduceFrames = new QCheckBox(QStringLiteral("Reduce frame rate"), this);
    cbReduceFrames->setObjectName(QStringLiteral("cbReduceFrames"));
    for (QCheckBox* C : {cbSmooth, cbRatio, cbReduceFrames}) C->setChecked(true);
    edReduceFrameRateTimes = new QLineEdit(QStringLiteral("1"), this);
    edReduceFrameRateTimes->setObjectName(QStringLiteral("edReduceFrameRateTimes"));
    edReduceFrameRateTimes->setMaximumWidth(50);

    auto* Sizes = new QGridLayout;
    auto Label = [this](const QString& Text, QWidget* Buddy) {
        auto* L = new QLabel(Text, this);
        L->setBuddy(Buddy);
        return L;
    };
    Sizes->addWidget(rbPixels, 0, 0, 1, 3);
    Sizes->addWidget(Label(QStringLiteral("&Width:"), edW1), 1, 0);
    Sizes->addWidget(edW1, 1, 1);
    Sizes->addWidget(new QLabel(QStringLiteral("px"), this), 1, 2);
    Sizes->addWidget(Label(QStringLiteral("&Height:"), edH1), 2, 0);
    Sizes->addWidget(edH1, 2, 1);
    Sizes->addWidget(new QLabel(QStringLiteral("px"), this), 2, 2);
    Sizes->addWidget(rbPercent, 0, 4, 1, 3);
    Sizes->addWidget(Label(QStringLiteral("W&idth:"), edW2), 1, 4);
    Sizes->addWidget(edW2, 1, 5);
    Sizes->addWidget(new QLabel(QStringLiteral("%"), this), 1, 6);
    Sizes->addWidget(Label(QStringLiteral("H&eight:"), edH2), 2, 4);
    Sizes->addWidget(edH2, 2, 5);
    Sizes->addWidget(new QLabel(QStringLiteral("%"), this), 2, 6);
    Sizes->setColumnMinimumWidth(3, 24);
    Sizes->setColumnStretch(7, 1);
    auto* Checks = new QHBoxLayout;
    Checks->addWidget(cbSmooth);
    Checks->addWidget(cbRatio);
    Checks->addStretch();
    auto* Rate = new QHBoxLayout;
    Rate->addWidget(cbReduceFrames);
    Rate->addWidget(edReduceFrameRateTimes);
    Rate->addWidget(new QLabel(QStringLiteral("times"), this));
    Rate->addStretch();

    auto* Buttons = new QDialogButtonBox(this);
    QPushButton* btnOk = Buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    QPushButton* btnCancel = Buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    // OK runs the import first and accepts only on success, so it is not wired to accept directly.
    connect(btnOk, &QPushButton::clicked, this, &TfmImportVideo::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(Header);
    Layout->addWidget(imgFrame, 1);
    Layout->addWidget(BarArea);
    Layout->addLayout(PlayerToolbar);
    Layout->addLayout(Sizes);
    Layout->addLayout(Checks);
    Layout->addLayout(Rate);
    Layout->addWidget(Buttons);

    connect(rbPixels, &QRadioButton::clicked, this, &TfmImportVideo::rbPixelsClick);
    // Both radio buttons share one handler that reads rbPixels.
    connect(rbPercent, &QRadioButton::clicked, this, &TfmImportVideo::rbPixelsClick);
    connect(edW1, &QSpinBox::valueChanged, this, &TfmImportVideo::edW1Change);
    connect(edH1, &QSpinBox::valueChanged, this, &TfmImportVideo::edH1Change);
    connect(edW2, &QSpinBox::valueChanged, this, &TfmImportVideo::edW2Change);
    connect(edH2, &QSpinBox::valueChanged, this, &TfmImportVideo::edH2Change);
    rbPixelsClick();
    // Focusing the ending knob's edit fires FocusIn. ActivateKnob then returns at once, because
    // that knob is already active.
    FocusKnob2Edit->setFocus();
}

TfmImportVideo::~TfmImportVideo() = default;

bool TfmImportVideo::OpenVideoFile(const QString& FileName)
{
    // The path is built from the name in the platform's local file encoding.
    if (!FFDecoder.LoadFile(std::filesystem::path(QFile::encodeName(FileName).toStdString()))) return false;
    FInfo = ReadVideoInfo(FFDecoder);
    if (!FInfo.HasVideo) return false;
    FTrackBarEnabled = FInfo.TrackBarEnabled;
    FDuration = FInfo.Duration;
    FFrames = FInfo.Frames;
    FFrameRate = FInfo.FrameInterval;
    FBeginningTrack = FEndingTrack = 0;
    // -1 makes the next ShowFrame fill the size boxes from the first decoded frame.
    OrigW = OrigH = -1;
    // A frame is decoded here only if the decoder does not already hold one.
    if (!FFDecoder.HasFrame() && !FFDecoder.Decode()) return false;
    ShowFrame();
    const int Reduction = DefaultReduction(FFrameRate);
    // A suggested reduction of 1 unchecks the box and leaves the times field as it was.
    cbReduceFrames->setChecked(Reduction > 1);
    if (Reduction > 1) edReduceFrameRateTimes->setText(QString::number(Reduction));
    PlaceKnobs();
    return true;
}

int TfmImportVideo::BarWidth() const { return imgTrackBar->width(); }

TRangeKnob* TfmImportVideo::Knob(TActiveKnob K) const
{
    return K == TActiveKnob::takBeginning ? imgKnob1 : imgKnob2;
}

// T is the frame's time; a missing timestamp counts as 0.
void TfmImportVideo::ShowFrame()
{
    std::int64_t T = FFDecoder.PTS();
    if (T == NoTimeStamp) T = 0;
    (FActiveKnob == TActiveKnob::takEnding ? FEndingPTS : FBeginningPTS) = T;
    // Inside TrackBarChanged, FChanging is set, so the knob is not moved back; it already sits
    // where the user put it. With 300 frames over 10,000,000 µs, T = 2,500,000 gives frame 75, and
    // a 400 px bar puts the knob at 100 px.
    if (!FChanging && FDuration > 0 && FFrames > 0) {
        FChanging = true;
        const std::int64_t P = std::clamp<std::int64_t>(RoundDiv(double(FFrames) * double(T) / double(FDuration)), 0, FFrames);
        FTrackBarPosition = P;
        KnobPosition(FActiveKnob) = P;
        KnobTrack(FActiveKnob) = RoundDiv(double(P) / double(FFrames) * BarWidth());
        PlaceKnobs();
        FChanging = false;
    }
    // If copying fails, the preview keeps the previous picture.
    if (!FFDecoder.CopyToBitmap(FBitmap)) return;
    if (OrigW == -1 && OrigH == -1) {
        OrigW = FBitmap.Width();
        OrigH = FBitmap.Height();
        // Setting the size boxes under FChanging stops the ratio handlers from rescaling the other
        // side. The earlier value is restored because this may run inside TrackBarChanged.
        const bool Was = FChanging;
        FChanging = true;
        edW1->setValue(OrigW);
        edH1->setValue(OrigH);
        RecomputePercentages();
        FChanging = Was;
    }
    imgFrame->update();
}

void TfmImportVideo::PlaceKnobs()
{
    // Each knob is centred on its pixel offset: x = bar left + offset - 5, placed 2 px under the
    // bar.
    const int Top = imgTrackBar->geometry().bottom() + 2;
    imgKnob1->move(imgTrackBar->x() + int(FBeginningTrack) - KnobWidth / 2, Top);
    imgKnob2->move(imgTrackBar->x() + int(FEndingTrack) - KnobWidth / 2, Top);
    imgTrackBar->SetSpan(FBeginningTrack, FEndingTrack);
}

void TfmImportVideo::BarResized()
{
    QWidget* Area = imgTrackBar->parentWidget();
    // The bar is inset by half a knob on each side, so a knob at offset 0 or at the full width
    // stays inside the area. Its width never drops below 1.
    imgTrackBar->setGeometry(KnobWidth / 2, 1, std::max(1, Area->width() - 2 * (KnobWidth / 2) - 1), BarHeight);
    if (FFrames > 0) {
        // Pixel offsets are recomputed from the frame positions. Frame 75 of 300 lands at 50 px on
        // a 200 px bar.
        FBeginningTrack = RoundDiv(double(FBeginningTrackBarPosition) / double(FFrames) * BarWidth());
        FEndingTrack = RoundDiv(double(FEndingTrackBarPosition) / double(FFrames) * BarWidth());
    }
    PlaceKnobs();
    imgFrame->update();
}

void TfmImportVideo::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    imgFrame->update();
}

// A coarse call is ignored while another change is in progress, when the bar is off or there is no
// video, or when the position has not moved.
void TfmImportVideo::TrackBarChanged(std::int64_t ADesirePTS)
{
    const bool Coarse = ADesirePTS == -1;
    if (Coarse && (FChanging || !FTrackBarEnabled || !FInfo.HasVideo || FTrackBarPosition == FLastPosition)) return;
    FChanging = true;
    const std::int64_t Target =
        Coarse ? (FFrames > 0 ? RoundDiv(double(FTrackBarPosition) / double(FFrames) * double(FDuration)) : 0) : ADesirePTS;
    bool Done;
    // One frame along is a decoder step, not a seek.
    if (Coarse && FLastPosition >= 0 && FTrackBarPosition == FLastPosition + 1) Done = FFDecoder.Decode();
    else if (Coarse && FTrackBarPosition == FLastPosition - 1) Done = FFDecoder.DecodePreviousFrame();
    else Done = Coarse ? PositionCoarse(FFDecoder, Target) : PositionExact(FFDecoder, Target);
    // FLastPosition is updated even when decoding fails, so the same position is not retried.
    if (Done) ShowFrame();
    FLastPosition = FTrackBarPosition;
    FChanging = false;
}

// Switching knobs seeks exactly to that knob's stored time, so the preview shows its frame.
void TfmImportVideo::ActivateKnob(TActiveKnob K)
{
    if (FActiveKnob == K) return;
    FActiveKnob = K;
    imgKnob1->SetActive(K == TActiveKnob::takBeginning);
    imgKnob2->SetActive(K == TActiveKnob::takEnding);
    FTrackBarPosition = KnobPosition(K);
    TrackBarChanged(K == TActiveKnob::takBeginning ? FBeginningPTS : FEndingPTS);
}

// Focusing the edit fires FocusIn, whose ActivateKnob does nothing because the knob is already
// active. The coarse call that follows usually returns early, because ActivateKnob has already set
// FLastPosition to this position.
void TfmImportVideo::KnobMouseDown(TActiveKnob K, int X)
{
    ActivateKnob(K);
    (K == TActiveKnob::takBeginning ? FocusKnob1Edit : FocusKnob2Edit)->setFocus();
    (K == TActiveKnob::takBeginning ? FMovingBeginningKnob : FMovingEndingKnob) = true;
    FMouseStartX = X;
    TrackBarChanged(-1);
}

// X is in the knob's own coordinates, and the knob moves with the drag. Pressing at x = 5 and
// moving to x = 8 shifts the offset by 3 and moves the knob by 3, which puts the cursor back at x
// = 5.
void TfmImportVideo::KnobMouseMove(TActiveKnob K, int X)
{
    if (!(K == TActiveKnob::takBeginning ? FMovingBeginningKnob : FMovingEndingKnob)) return;
    std::int64_t& Track = KnobTrack(K);
    Track = std::clamp<std::int64_t>(Track + (X - FMouseStartX), 0, BarWidth());
    // Offset 100 on a 400 px bar with 300 frames gives frame 75.
    FTrackBarPosition = BarWidth() > 0 ? RoundDiv(double(Track) / BarWidth() * double(FFrames)) : 0;
    KnobPosition(K) = FTrackBarPosition;
    PlaceKnobs();
    TrackBarChanged(-1);
}

void TfmImportVideo::KnobMouseUp(TActiveKnob K)
{
    (K == TActiveKnob::takBeginning ? FMovingBeginningKnob : FMovingEndingKnob) = false;
}

bool TfmImportVideo::eventFilter(QObject* Watched, QEvent* Event)
{
    // Returning false lets the bar area handle its own resize too.
    if (Watched == imgTrackBar->parentWidget() && Event->type() == QEvent::Resize) {
        BarResized();
        return false;
    }
    if (Watched == imgKnob1 || Watched == imgKnob2) {
        const TActiveKnob K = Watched == imgKnob1 ? TActiveKnob::takBeginning : TActiveKnob::takEnding;
        // Read as a mouse event only when it is one: the knobs get paint and enter events too.
        const bool IsMouse = Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseMove ||
                             Event->type() == QEvent::MouseButtonRelease;
        // The cast is made only for the three mouse types; the knobs also receive paint and enter
        // events.
        auto* Mouse = IsMouse ? static_cast<QMouseEvent*>(Event) : nullptr;
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
            // A press with another button is still consumed, but it does not start a drag.
            if (Mouse->button() == Qt::LeftButton) KnobMouseDown(K, int(Mouse->position().x()));
            return true;
        case QEvent::MouseMove:
            KnobMouseMove(K, int(Mouse->position().x()));
            return true;
        case QEvent::MouseButtonRelease:
            KnobMouseUp(K);
            return true;
        default:
            return false;
        }
    }
    if (Watched == FocusKnob1Edit || Watched == FocusKnob2Edit) {
        if (Event->type() == QEvent::FocusIn)
            ActivateKnob(Watched == FocusKnob1Edit ? TActiveKnob::takBeginning : TActiveKnob::takEnding);
        // Navigation keys are consumed so the edit does nothing with them; other keys go on to the
        // base filter.
        if (Event->type() == QEvent::KeyPress) {
            const int Key = static_cast<QKeyEvent*>(Event)->key();
            if (Key == Qt::Key_Up || Key == Qt::Key_Right || Key == Qt::Key_Left || Key == Qt::Key_Down ||
                Key == Qt::Key_PageUp || Key == Qt::Key_PageDown) {
                ActivateKnob(Watched == FocusKnob1Edit ? TActiveKnob::takBeginning : TActiveKnob::takEnding);
                FocusKnobEditKeyDown(Key);
                return true;
            }
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

// Up/Right step one frame forward and Left/Down one frame back. PageDown goes to the previous key
// frame and PageUp to the next one.
void TfmImportVideo::FocusKnobEditKeyDown(int Key)
{
    switch (Key) {
    case Qt::Key_Up:
    case Qt::Key_Right: btnNextClick(); break;
    case Qt::Key_Left:
    case Qt::Key_Down: btnBackClick(); break;
    case Qt::Key_PageDown: btnRewindClick(); break;
    case Qt::Key_PageUp: btnForwardClick(); break;
    default: break;
    }
}

// The frame is shown, and the active knob moved, only when the decoder step succeeds.
void TfmImportVideo::btnRewindClick()
{
    if (FFDecoder.DecodePreviousKeyFrame()) ShowFrame();
}

void TfmImportVideo::btnBackClick()
{
    if (FFDecoder.DecodePreviousFrame()) ShowFrame();
}

void TfmImportVideo::btnNextClick()
{
    if (FFDecoder.Decode()) ShowFrame();
}

void TfmImportVideo::btnForwardClick()
{
    if (FFDecoder.DecodeNextKeyFrame()) ShowFrame();
}

void TfmImportVideo::rbPixelsClick()
{
    const bool Pixels = rbPixels->isChecked();
    edW1->setEnabled(Pixels);
    edH1->setEnabled(Pixels);
    edW2->setEnabled(!Pixels);
    edH2->setEnabled(!Pixels);
}

// Boxes with an unknown size (-1) or zero are skipped. A width of 320 from 640 gives 50 %.
void TfmImportVideo::RecomputePercentages()
{
    if (OrigW > 0) edW2->setValue(int(std::lround(edW1->value() * 100.0 / OrigW)));
    if (OrigH > 0) edH2->setValue(int(std::lround(edH1->value() * 100.0 / OrigH)));
}

void TfmImportVideo::edW1Change()
{
    if (FChanging) return;
    FChanging = true;
    // With the ratio kept, 640 x 480 at width 320 sets the height to 240. FChanging stops
    // edH1Change from reacting in turn.
    if (cbRatio->isChecked() && OrigW > 0) edH1->setValue(int(std::lround(double(edW1->value()) * OrigH / OrigW)));
    // Percentages follow the pixel boxes only in pixel mode; in percent mode the percent boxes are
    // the source.
    if (rbPixels->isChecked()) RecomputePercentages();
    FChanging = false;
}

void TfmImportVideo::edH1Change()
{
    if (FChanging) return;
    FChanging = true;
    if (cbRatio->isChecked() && OrigH > 0) edW1->setValue(int(std::lround(double(edH1->value()) * OrigW / OrigH)));
    if (rbPixels->isChecked()) RecomputePercentages();
    FChanging = false;
}

void TfmImportVideo::edW2Change()
{
    if (FChanging) return;
    FChanging = true;
    // With the ratio kept, both percentages are equal. The height box changes under FChanging, so
    // edH2Change does not run.
    if (cbRatio->isChecked()) edH2->setValue(edW2->value());
    if (rbPercent->isChecked()) {
        // 50 % of 640 x 480 gives 320 x 240.
        edH1->setValue(int(std::lround(edH2->value() / 100.0 * OrigH)));
        edW1->setValue(int(std::lround(edW2->value() / 100.0 * OrigW)));
    }
    FChanging = false;
}

void TfmImportVideo::edH2Change()
{
    if (FChanging) return;
    FChanging = true;
    if (cbRatio->isChecked()) edW2->setValue(edH2->value());
    if (rbPercent->isChecked()) {
        edW1->setValue(int(std::lround(edW2->value() / 100.0 * OrigW)));
        edH1->setValue(int(std::lround(edH2->value() / 100.0 * OrigH)));
    }
    FChanging = false;
}

void TfmImportVideo::reject()
{
    // Esc or closing during the import stops the import, not the dialog.
    if (FImporting) {
        FCancelRequested = true;
        return;
    }
    QDialog::reject();
}

void TfmImportVideo::btnOkClick()
{
    // The knobs may cross, so the earlier time always becomes the start.
    if (FEndingPTS < FBeginningPTS) std::swap(FBeginningPTS, FEndingPTS);
    const int Every = cbReduceFrames->isChecked() ? ParseReduction(edReduceFrameRateTimes->text().toStdString()) : 1;
    // The size is at least 1 x 1 even when a box is 0.
    const int W = std::max(1, edW1->value()), H = std::max(1, edH1->value());
    const std::int64_t Kept = KeptFrameCount(RangeFrameCount(FBeginningPTS, FEndingPTS, FInfo), Every);
    const QString Title = AppTitle();
    // Linux does not fail a too large allocation, it ends the process later: refuse up front.
    if (!FitsVideoImportBudget(VideoImportBytes(Kept, W, H))) {
        QMessageBox::warning(this, Title, QString::fromUtf8(video_msg::TooLarge));
        return;
    }
    // The product is taken in 64 bits. 100 frames at 640 x 480 make 30,720,000 pixels. Above the
    // recommended amount, only Yes continues; No and Cancel both return to the dialog.
    if (std::uint64_t(Kept) * std::uint64_t(W) * std::uint64_t(H) > RecommendedVideoPixels &&
        QMessageBox::question(this, Title, QString::fromUtf8(video_msg::SizeQuestion),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) != QMessageBox::Yes)
        return;

    FImg.Clear();
    TVideoImportOptions Options;
    Options.StartPTS = FBeginningPTS;
    Options.EndPTS = FEndingPTS;
    Options.Every = Every;
    Options.Width = W;
    Options.Height = H;
    Options.Smooth = cbSmooth->isChecked();
    Options.FrameInterval = FFrameRate;
    TImportProgress Progress(QStringLiteral("Converting the video fragment..."), QStringLiteral("Cancel"), 0, 100, this);
    Progress.setObjectName(QStringLiteral("ImportProgress"));
    Progress.setWindowTitle(Title);
    Progress.setWindowModality(Qt::WindowModal);
    Progress.setMinimumDuration(FProgressDelay);
    // Without auto-reset, reaching 100 % does not reset or hide the progress window before the
    // import returns.
    Progress.setAutoReset(false);
    Progress.setValue(0);
    // processEvents lets Cancel and Esc be handled mid-import. The callback returns false once
    // either has been asked for.
    Options.OnProgress = [this, &Progress](int Percent) {
        Progress.setValue(Percent);
        QCoreApplication::processEvents();
        return !Progress.wasCanceled() && !FCancelRequested;
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // While FImporting is set, reject only records the cancel request and does not close the
    // dialog.
    FImporting = true;
    FCancelRequested = false;
    const TVideoImportResult Result = ImportVideoRange(FFDecoder, Options, FImg);
    FImporting = false;
    QApplication::restoreOverrideCursor();
    Progress.close();
    switch (Result) {
    case TVideoImportResult::irCancelled: return;  // nothing collected, the dialog stays
    case TVideoImportResult::irTooLarge:
        QMessageBox::warning(this, Title, QString::fromUtf8(video_msg::TooLarge));
        return;
    case TVideoImportResult::irDone:
    // An import that found no frame still closes the dialog as accepted.
    case TVideoImportResult::irNoFrame: break;
    }
    accept();
}

}  // namespace loomstep

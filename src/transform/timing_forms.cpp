/*
 * Builds the three timing dialogs and two status-bar text helpers. Each dialog holds a reference
 * to the document, so the document must outlive it; every edit refreshes a bold result line by
 * asking the frame_timing model what OK would do (FindDuplicateFrames, ScaledDelays,
 * FramesDroppedKeepingEvery, FramesDroppedForRate). Remove Duplicate Frames is the one costly
 * preview: edits only restart a 250 ms single-shot timer, and the count is cached by the tolerance
 * it was made for. The callers read the outcome back through Dropped(), Frames(), Percent() and
 * similar accessors, which ask the controls or the model afresh instead of keeping copies.
 */
#include "timing_forms.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

#include "dialog_buttons.h"
#include "frame_timing.h"

namespace loomstep {

namespace {

// The line under a dialog's choices that says what OK will do, in bold.
QLabel* ResultLabel(QWidget* Parent)
{
    auto* L = new QLabel(Parent);
    // The object name lets findChild locate the label by name in every dialog alike.
    L->setObjectName(QStringLiteral("lbResult"));
    QFont Bold = L->font();
    Bold.setBold(true);
    L->setFont(Bold);
    return L;
}

QLabel* Note(const QString& Text, QWidget* Parent)
{
    auto* L = new QLabel(Text, Parent);
    L->setWordWrap(true);
    return L;
}

// Only exactly 1 takes the singular: 0 gives "0 frames", 3 gives "3 frames".
QString Frames(int N)
{
    return N == 1 ? QStringLiteral("1 frame") : QStringLiteral("%1 frames").arg(N);
}

// Frames a second of N frames lasting Ms, one decimal.
QString Rate(int N, std::int64_t Ms)
{
    // An empty or zero-length animation has no rate; returning "-" also keeps the division below
    // from dividing by zero. Example: 20 frames over 2000 ms give 20 * 1000 / 2000 = "10.0".
    if (Ms <= 0) return QStringLiteral("-");
    return QString::number(double(N) * 1000.0 / double(Ms), 'f', 1);
}

}  // namespace

QString FormatSeconds(std::int64_t Ms)
{
    // The shortest precision drops trailing zeros: 1500 ms gives "1.5 sec", 2000 ms gives "2 sec".
    return QString::number(double(Ms) / 1000.0, 'g', QLocale::FloatingPointShortest) + QStringLiteral(" sec");
}

QString ShortDelaysWarning(int Count)
{
    // Goes through Frames, so a count of 1 reads "1 frame under 20 ms...".
    return QStringLiteral("%1 under 20 ms: web browsers show such frames for 100 ms").arg(Frames(Count));
}

// ---- Remove Duplicate Frames ----------------------------------------------------------------

TfmRemoveDuplicates::TfmRemoveDuplicates(const TEditableImage& Img, QWidget* Parent) : QDialog(Parent), FImg(Img)
{
    setObjectName(QStringLiteral("fmRemoveDuplicates"));
    setMinimumWidth(420);
    setWindowTitle(QStringLiteral("Remove Duplicate Frames"));
    auto* Main = new QVBoxLayout(this);
    Main->addWidget(new QLabel(QStringLiteral("Consecutive frames that show the same picture become one frame."), this));

    auto* Row = new QHBoxLayout;
    auto* Label = new QLabel(QStringLiteral("&Tolerance:"), this);
    seTolerance = new QDoubleSpinBox(this);
    seTolerance->setObjectName(QStringLiteral("seTolerance"));
    // The lower bound 0 means identical frames only; the top comes from the model.
    seTolerance->setRange(0, MaxDuplicateTolerance);
    // Hundredths: a screen recording's caret or pointer is a few hundredths of a percent.
    seTolerance->setDecimals(2);
    seTolerance->setSingleStep(0.1);
    seTolerance->setSuffix(QStringLiteral(" %"));
    Label->setBuddy(seTolerance);
    Row->addWidget(Label);
    Row->addWidget(seTolerance);
    Row->addStretch(1);
    Main->addLayout(Row);
    Main->addWidget(Note(QStringLiteral("0 % removes only identical frames. Above it, a frame also goes when at most "
                                        "this share of its pixels differs visibly from the frame that stays (noise "
                                        "and small colour shifts are not counted)."),
                         this));

    auto* Time = new QGroupBox(QStringLiteral("Time of the removed frames"), this);
    auto* TimeLayout = new QVBoxLayout(Time);
    rbAddTime = new QRadioButton(QStringLiteral("&Add it to the frame that stays (the animation keeps its length)"), Time);
    rbAddTime->setObjectName(QStringLiteral("rbAddTime"));
    rbDropTime = new QRadioButton(QStringLiteral("&Drop it (the animation gets shorter)"), Time);
    rbDropTime->setObjectName(QStringLiteral("rbDropTime"));
    // Keeping the time is the default, so OK alone never changes the animation's length.
    rbAddTime->setChecked(true);
    TimeLayout->addWidget(rbAddTime);
    TimeLayout->addWidget(rbDropTime);
    Main->addWidget(Time);

    lbResult = ResultLabel(this);
    Main->addWidget(lbResult);
    Main->addWidget(MakeOkCancelButtons(this));

    // Counting reads every frame: it waits for a pause in typing.
    FCountTimer.setSingleShot(true);
    FCountTimer.setInterval(250);
    connect(&FCountTimer, &QTimer::timeout, this, [this] { CountNow(); });
    // Every edit shows "Counting..." and restarts the timer, so typing "0.25" scans once, 250 ms
    // after the last key, instead of once per digit.
    connect(seTolerance, &QDoubleSpinBox::valueChanged, this, [this] {
        lbResult->setText(QStringLiteral("Counting..."));
        FCountTimer.start();
    });
    // FCountedAt starts at -1, below the spin box's range, so this first count always runs and
    // fills the result line before the dialog appears.
    CountNow();
}

double TfmRemoveDuplicates::Tolerance() const
{
    return seTolerance->value();
}

bool TfmRemoveDuplicates::KeepTime() const
{
    return rbAddTime->isChecked();
}

void TfmRemoveDuplicates::CountNow()
{
    // Stopping the timer first means a pending timeout cannot start a second scan once this one
    // has run.
    FCountTimer.stop();
    // FDropped already belongs to the tolerance shown: the scan, which reads every frame, is
    // skipped.
    if (FCountedAt == Tolerance()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FDropped = FindDuplicateFrames(FImg, Tolerance());
    QApplication::restoreOverrideCursor();
    // Recorded after the scan, so FDropped and FCountedAt always describe the same tolerance.
    FCountedAt = Tolerance();
    ShowResult();
}

const std::vector<int>& TfmRemoveDuplicates::Dropped()
{
    // A caller that asks while the timer is still pending gets the frames for the tolerance now
    // shown, not for the one before the last edit.
    CountNow();
    return FDropped;
}

void TfmRemoveDuplicates::ShowResult()
{
    // Reads the cached FDropped, so it must run after CountNow has filled it.
    const int N = int(FDropped.size());
    lbResult->setText(N == 0 ? QStringLiteral("No frame will be removed.")
                             : QStringLiteral("%1 of %2 will be removed.").arg(Frames(N)).arg(FImg.Count));
}

// ---- Change Speed ---------------------------------------------------------------------------

TfmChangeSpeed::TfmChangeSpeed(const TEditableImage& Img, const std::vector<int>& Selected, bool PreferSelected,
                               QWidget* Parent)
    : QDialog(Parent), FImg(Img), FSelected(Selected)
{
    setObjectName(QStringLiteral("fmChangeSpeed"));
    setMinimumWidth(420);
    setWindowTitle(QStringLiteral("Change Speed"));
    auto* Main = new QVBoxLayout(this);

    auto* Which = new QGroupBox(QStringLiteral("Frames"), this);
    auto* WhichLayout = new QVBoxLayout(Which);
    // The counts in the captions come from the list given and from the document at construction;
    // they are not updated while the dialog is open.
    rbSelected = new QRadioButton(QStringLiteral("&Selected frames (%1)").arg(FSelected.size()), Which);
    rbSelected->setObjectName(QStringLiteral("rbSelected"));
    rbAll = new QRadioButton(QStringLiteral("A&ll frames (%1)").arg(Img.Count), Which);
    rbAll->setObjectName(QStringLiteral("rbAll"));
    // With nothing selected the option is greyed out and the line below falls back to all frames
    // even if PreferSelected is set.
    rbSelected->setEnabled(!FSelected.empty());
    (PreferSelected && !FSelected.empty() ? rbSelected : rbAll)->setChecked(true);
    WhichLayout->addWidget(rbSelected);
    WhichLayout->addWidget(rbAll);
    Main->addWidget(Which);

    auto* Row = new QHBoxLayout;
    auto* Label = new QLabel(QStringLiteral("S&peed:"), this);
    seSpeed = new QSpinBox(this);
    seSpeed->setObjectName(QStringLiteral("seSpeed"));
    // The model's limits; 100 is the starting value, so OK without an edit gives each delay
    // unchanged up to the model's rounding.
    seSpeed->setRange(MinSpeedPercent, MaxSpeedPercent);
    seSpeed->setSingleStep(10);
    seSpeed->setSuffix(QStringLiteral(" %"));
    seSpeed->setValue(100);
    Label->setBuddy(seSpeed);
    Row->addWidget(Label);
    Row->addWidget(seSpeed);
    Row->addStretch(1);
    Main->addLayout(Row);
    Main->addWidget(Note(QStringLiteral("Above 100 % the frames play faster, below it slower. Delays are kept in "
                                        "steps of 10 ms; what rounding takes from one frame goes to the next, so "
                                        "the total is right."),
                         this));
    cbAllowShort = new QCheckBox(QStringLiteral("Allow delays &under 20 ms"), this);
    cbAllowShort->setObjectName(QStringLiteral("cbAllowShort"));
    Main->addWidget(cbAllowShort);
    Main->addWidget(Note(QStringLiteral("Web browsers show a frame of less than 20 ms for 100 ms, so such frames "
                                        "play slower there, not faster."),
                         this));
    lbResult = ResultLabel(this);
    Main->addWidget(lbResult);
    Main->addWidget(MakeOkCancelButtons(this));

    // Speed, choice of frames and the short-delay box all feed the preview, so a change of any of
    // them recomputes it.
    connect(seSpeed, &QSpinBox::valueChanged, this, [this] { ShowResult(); });
    for (QAbstractButton* B : std::initializer_list<QAbstractButton*>{rbSelected, rbAll, cbAllowShort})
        connect(B, &QAbstractButton::toggled, this, [this] { ShowResult(); });
    ShowResult();
}

int TfmChangeSpeed::Percent() const
{
    return seSpeed->value();
}

bool TfmChangeSpeed::AllowShort() const
{
    return cbAllowShort->isChecked();
}

std::vector<int> TfmChangeSpeed::Frames() const
{
    // The selected list is returned as it was given to the constructor.
    if (rbSelected->isChecked()) return FSelected;
    std::vector<int> All(std::size_t(FImg.Count));
    // Otherwise every index 0 to Count-1; an empty document gives an empty list.
    std::iota(All.begin(), All.end(), 0);
    return All;
}

void TfmChangeSpeed::ShowResult()
{
    std::vector<std::int32_t> Delays;
    // Each index chosen reads its frame's delay in list order, so the preview covers exactly the
    // frames OK would change.
    for (const int I : Frames()) Delays.push_back(FImg.Frames[std::size_t(I)].AnimateInterval);
    const std::vector<std::int32_t> New = ScaledDelays(Delays, Percent(), AllowShort());
    // Summed in 64 bits so that many long delays cannot overflow a 32-bit total.
    const auto Sum = [](const std::vector<std::int32_t>& D) { return std::accumulate(D.begin(), D.end(), std::int64_t(0)); };
    lbResult->setText(QStringLiteral("Length of these frames: %1 -> %2").arg(FormatSeconds(Sum(Delays)), FormatSeconds(Sum(New))));
}

// ---- Reduce Frame Rate ----------------------------------------------------------------------

TfmReduceFrameRate::TfmReduceFrameRate(const TEditableImage& Img, QWidget* Parent) : QDialog(Parent), FImg(Img)
{
    setObjectName(QStringLiteral("fmReduceFrameRate"));
    setMinimumWidth(420);
    setWindowTitle(QStringLiteral("Reduce Frame Rate"));
    auto* Main = new QVBoxLayout(this);
    // Computed once: the "Now" line and the starting rate below both use it.
    const std::int64_t Length = Img.GetAnimationDuration();
    lbNow = new QLabel(QStringLiteral("Now: %1, %2 (%3 frames per second)")
                           .arg(Frames(Img.Count), FormatSeconds(Length), Rate(Img.Count, Length)),
                       this);
    lbNow->setObjectName(QStringLiteral("lbNow"));
    Main->addWidget(lbNow);

    auto* Grid = new QGridLayout;
    rbEvery = new QRadioButton(QStringLiteral("Keep &every"), this);
    rbEvery->setObjectName(QStringLiteral("rbEvery"));
    seEvery = new QSpinBox(this);
    seEvery->setObjectName(QStringLiteral("seEvery"));
    seEvery->setRange(MinKeepEvery, MaxKeepEvery);
    seEvery->setPrefix(QStringLiteral("N = "));
    Grid->addWidget(rbEvery, 0, 0);
    Grid->addWidget(seEvery, 0, 1);
    Grid->addWidget(new QLabel(QStringLiteral("th frame (1st, N+1st, 2N+1st ...)"), this), 0, 2);
    rbFps = new QRadioButton(QStringLiteral("&Reduce to"), this);
    rbFps->setObjectName(QStringLiteral("rbFps"));
    seFps = new QDoubleSpinBox(this);
    seFps->setObjectName(QStringLiteral("seFps"));
    seFps->setRange(MinTargetFps, MaxTargetFps);
    seFps->setDecimals(2);
    // Start at half the present rate: the smallest change worth making.
    const double Now = Length > 0 ? double(Img.Count) * 1000.0 / double(Length) : 10.0;
    // Halves and rounds to one decimal in one step: 25 fps gives round(125) / 10 = 12.5; 7.3 fps
    // gives round(36.5) / 10 = 3.7. The clamp keeps the start inside the box's range.
    seFps->setValue(std::clamp(std::round(Now * 5) / 10, MinTargetFps, MaxTargetFps));
    Grid->addWidget(rbFps, 1, 0);
    Grid->addWidget(seFps, 1, 1);
    Grid->addWidget(new QLabel(QStringLiteral("frames per second"), this), 1, 2);
    Grid->setColumnStretch(2, 1);
    Main->addLayout(Grid);
    // Set before the signals are connected below, as is seFps's starting value, so neither fires a
    // handler or switches the option.
    rbEvery->setChecked(true);
    Main->addWidget(Note(QStringLiteral("The frames that stay take the time of the frames dropped after them, so "
                                        "the animation keeps its length."),
                         this));
    lbResult = ResultLabel(this);
    Main->addWidget(lbResult);
    Main->addWidget(MakeOkCancelButtons(this));

    // Editing either number selects its own option, so the preview always follows the box that was
    // touched.
    connect(seEvery, &QSpinBox::valueChanged, this, [this] {
        rbEvery->setChecked(true);
        ShowResult();
    });
    connect(seFps, &QDoubleSpinBox::valueChanged, this, [this] {
        rbFps->setChecked(true);
        ShowResult();
    });
    // The two options share a parent and so are exclusive; switching either way toggles rbEvery,
    // and this one connection covers both directions.
    connect(rbEvery, &QRadioButton::toggled, this, [this] { ShowResult(); });
    ShowResult();
}

std::vector<int> TfmReduceFrameRate::Dropped() const
{
    // The option checked decides which model function computes the list; nothing is cached, so
    // each call runs it again.
    return rbEvery->isChecked() ? FramesDroppedKeepingEvery(FImg, seEvery->value())
                                : FramesDroppedForRate(FImg, seFps->value());
}

void TfmReduceFrameRate::ShowResult()
{
    // The frames left are those not in the dropped list.
    const int Left = FImg.Count - int(Dropped().size());
    // The length is the present one: the frames that stay take over the time of those dropped, so
    // only the frame count and the rate change.
    const std::int64_t Length = FImg.GetAnimationDuration();
    lbResult->setText(QStringLiteral("After: %1, %2 (%3 frames per second)")
                          .arg(Frames(Left), FormatSeconds(Length), Rate(Left, Length)));
}

}  // namespace loomstep

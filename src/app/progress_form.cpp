/*
 * Runs the delayed progress window and the nesting wait cursor. Start disables the owner and arms
 * a single-shot timer of ShowDelayMs. The window then appears when the timer fires, when
 * DrawProgress finds that the delay has passed, or at once on request. ShowNow shows the marquee
 * page for work of unknown length and the bar otherwise. StopProgress clears FRunning before
 * hiding, so a late timeout or DrawProgress call cannot show the window again. The wait functions
 * share one depth counter.
 */
#include "progress_form.h"

#include <QApplication>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace loomstep {

TProgressForm::TProgressForm(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      FBar(new QProgressBar(this)), FMarquee(new QProgressBar(this)), FBars(new QStackedLayout)
{
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowTitle(QStringLiteral("Please wait..."));
    setModal(false);
    FBar->setRange(0, 100);
    FBar->setTextVisible(false);
    FMarquee->setRange(0, 0);  // a busy indicator
    FMarquee->setTextVisible(false);
    FBars->addWidget(FBar);
    FBars->addWidget(FMarquee);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(16, 16, 16, 16);
    Layout->addLayout(FBars);
    setFixedSize(320, 64);
    FTimer.setSingleShot(true);
    FTimer.setInterval(ShowDelayMs);
    QObject::connect(&FTimer, &QTimer::timeout, this, [this] { ShowNow(); });
}

void TProgressForm::Start(QWidget* Owner, bool DisplayImmediately, bool Neverending)
{
    FRunning = true;
    FNeverending = Neverending;
    FStarted.start();
    FTimer.start();
    FBar->setValue(0);
    if (Owner) Owner->setEnabled(false);
    if (DisplayImmediately) ShowNow();
}

void TProgressForm::StartProgress(QWidget* Owner, bool DisplayImmediately)
{
    Start(Owner, DisplayImmediately, false);
}

void TProgressForm::StartNeverendingProgress(QWidget* Owner, bool DisplayImmediately)
{
    Start(Owner, DisplayImmediately, true);
}

void TProgressForm::ShowNow()
{
    if (!FRunning) return;
    FTimer.stop();
    FBars->setCurrentWidget(FNeverending ? FMarquee : FBar);
    if (!isVisible()) show();
    // repaint paints at once, so the window appears even while the caller keeps the event loop
    // busy.
    repaint();
}

void TProgressForm::DrawProgress(int Percent)
{
    FBar->setValue(std::clamp(Percent, 0, 100));
    // Covers callers that block the event loop, where the timer cannot fire.
    if (FRunning && !isVisible() && FStarted.elapsed() > ShowDelayMs) ShowNow();
    if (isVisible()) (FNeverending ? FMarquee : FBar)->repaint();
}

void TProgressForm::StopProgress(QWidget* Owner)
{
    FRunning = false;
    FTimer.stop();
    if (Owner) Owner->setEnabled(true);
    hide();
}

namespace {
int GWaitDepth = 0;
}

void StartWait()
{
    // Only the step from depth 0 to 1 sets the cursor.
    if (GWaitDepth++ == 0 && qApp) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void StopWait()
{
    // An unmatched stop is ignored.
    if (GWaitDepth == 0) return;
    if (--GWaitDepth == 0 && qApp) QApplication::restoreOverrideCursor();
}

int WaitDepth()
{
    return GWaitDepth;
}

}  // namespace loomstep

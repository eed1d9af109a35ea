/*
 * Runs one background job at a time for a dialog, starting it a short pause after the last change.
 * Schedule restarts a single-shot timer, and its timeout calls FStart on the owner's thread.
 * FStart reads the settings and calls Run, which starts the thread. When the job finishes, the
 * thread queues Ended back to the owner, which joins the thread. If a change arrived meanwhile,
 * FAgain triggers one more start.
 */
#include "debounced_worker.h"

#include <utility>

namespace loomstep {

TDebouncedWorker::TDebouncedWorker(QObject* Owner, int DebounceMs, TStart Start) : FOwner(Owner), FStart(std::move(Start))
{
    FTimer.setSingleShot(true);
    FTimer.setInterval(DebounceMs);
    // Because FOwner is the connection context, this lambda runs on the owner's thread. That is
    // the same thread as Ended, so FAgain needs no atomic.
    QObject::connect(&FTimer, &QTimer::timeout, FOwner, [this] {
        if (Running()) FAgain = true;  // the running one stops, then this starts
        else FStart();
    });
}

TDebouncedWorker::~TDebouncedWorker() { Stop(); }

void TDebouncedWorker::Schedule()
{
    if (Running()) FCancel = true;
    FTimer.start();
}

void TDebouncedWorker::StartNow()
{
    FTimer.stop();
    if (Running()) {
        FCancel = true;
        FAgain = true;
    } else {
        FStart();
    }
}

void TDebouncedWorker::Run(std::function<TFinish()> Job)
{
    FCancel = false;
    FThread = std::thread([this, Job = std::move(Job)] {
        TFinish Finish = Job();
        QMetaObject::invokeMethod(FOwner, [this, Finish = std::move(Finish)] { Ended(Finish); }, Qt::QueuedConnection);
    });
}

void TDebouncedWorker::Ended(const TFinish& Finish)
{
    if (FThread.joinable()) FThread.join();
    // FAgain is cleared before Finish runs, so a Schedule or StartNow made from inside Finish is
    // not lost by this clear.
    const bool Again = std::exchange(FAgain, false);
    if (Finish) Finish(!Again);
    // A waiting timer starts the newest settings itself.
    if (Again && !FTimer.isActive()) FStart();
}

void TDebouncedWorker::Stop()
{
    FTimer.stop();
    FAgain = false;
    FCancel = true;
    if (FThread.joinable()) FThread.join();
}

}  // namespace loomstep

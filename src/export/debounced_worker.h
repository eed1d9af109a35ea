#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

namespace loomstep {

// One job at a time on a worker thread, started a moment after the last change, for the dialogs
// that show what their settings give (the optimised save, the animated formats' options). A change
// while a job runs cancels it; once it has stopped, the newest settings start at once.
class TDebouncedWorker {
public:
    // What the dialog does on its own thread once a job has ended: Current is false when a newer
    // change superseded the job (whatever it finished is then only kept where still valid).
    using TFinish = std::function<void(bool Current)>;
    // Reads the dialog's settings and calls Run; called on the owner's thread.
    using TStart = std::function<void()>;

    TDebouncedWorker(QObject* Owner, int DebounceMs, TStart Start);
    ~TDebouncedWorker();
    TDebouncedWorker(const TDebouncedWorker&) = delete;
    TDebouncedWorker& operator=(const TDebouncedWorker&) = delete;

    // A setting changed: the running job is cancelled, and a new one starts after the pause.
    void Schedule();
    // Runs Job on the worker thread now; what it returns is called on the owner's thread after.
    // Job should stop early (by throwing) when Cancelled() turns true.
    void Run(std::function<TFinish()> Job);
    // Cancels and waits for the running job; nothing starts after it.
    void Stop();
    bool Running() const { return FThread.joinable(); }
    bool Busy() const { return Running() || FTimer.isActive(); }
    bool Cancelled() const { return FCancel; }
    // Starts a job for the current settings without the pause (after the running one, if any).
    void StartNow();

private:
    void Ended(const TFinish& Finish);

    QObject* FOwner;
    TStart FStart;
    QTimer FTimer;
    std::thread FThread;
    std::atomic<bool> FCancel{false};
    bool FAgain = false;  // a change came while the job ran: start again when it ends
};

}  // namespace loomstep

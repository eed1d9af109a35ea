#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

class QProgressBar;
class QStackedLayout;

namespace loomstep {

// The shared "Please wait..." window of long operations. It shows only when the operation has
// run for more than 200 ms (or at once when asked), disables the owner window meanwhile and
// shows a bar with a percentage or, for work of unknown length, a marquee.
class TProgressForm : public QDialog {
public:
    static constexpr int ShowDelayMs = 200;

    explicit TProgressForm(QWidget* Parent = nullptr);

    void StartProgress(QWidget* Owner, bool DisplayImmediately = false);
    void StartNeverendingProgress(QWidget* Owner, bool DisplayImmediately = false);
    // Sets the bar to Percent (0-100) and repaints it; shows the window once the delay has passed.
    void DrawProgress(int Percent);
    void StopProgress(QWidget* Owner);

    bool Neverending() const { return FNeverending; }

private:
    void Start(QWidget* Owner, bool DisplayImmediately, bool Neverending);
    void ShowNow();

    QProgressBar* FBar;
    QProgressBar* FMarquee;
    QStackedLayout* FBars;
    QTimer FTimer;
    QElapsedTimer FStarted;
    bool FRunning = false;
    bool FNeverending = false;
};

// Starts and stops the progress window around a scope, so the owner is enabled again on failure.
class TProgressScope {
public:
    TProgressScope(TProgressForm& Form, QWidget* Owner, bool DisplayImmediately = false, bool Neverending = false)
        : FForm(Form), FOwner(Owner)
    {
        if (Neverending) FForm.StartNeverendingProgress(Owner, DisplayImmediately);
        else FForm.StartProgress(Owner, DisplayImmediately);
    }
    ~TProgressScope() { FForm.StopProgress(FOwner); }
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;

private:
    TProgressForm& FForm;
    QWidget* FOwner;
};

// The hourglass of long operations. Starts nest: only the outermost start changes the cursor
// and only the matching outermost stop puts the previous one back.
void StartWait();
void StopWait();
int WaitDepth();

class TBusyCursor {
public:
    TBusyCursor() { StartWait(); }
    ~TBusyCursor() { StopWait(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace loomstep

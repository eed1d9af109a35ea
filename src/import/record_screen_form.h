#pragma once

// "Record Screen": the small recorder window. It chooses what to record (a rectangle dragged on
// the screen, one window or a whole screen), runs the recorder with a countdown, pause and stop,
// shows the frames, seconds and memory taken, and hands the frames over when the recording ends.
// The window and the frame drawn around the area stay out of the recording.

#include <QImage>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "screen_recorder.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace loomstep {

// What the recorder window remembers between runs.
struct TRecorderSettings {
    TCaptureKind Kind = TCaptureKind::ckArea;
    QRect Area;                      // the last rectangle (screen coordinates, or a crop of the cast)
    int Screen = 0;                  // index into the screens, in the whole-screen mode
    int Fps = DefaultRecordFps;      // 1 to 60
    bool Pointer = true;
    int Countdown = DefaultCountdown;  // seconds, 0 to 10
    int MaxLength = DefaultMaxLength;  // seconds
    bool JoinCurrent = true;         // frames join the current animation (else a new one)
    QString Backend;                 // "x11", "portal" or empty for the session's
};

// A full-screen picture of the screen on which the user drags a rectangle, or clicks a window.
class TAreaPicker : public QWidget {
public:
    enum TMode { pmRectangle, pmWindow };
    // Shot: the screen as it is (covering Geometry); Windows lists the windows of this program
    // that a click must not pick.
    TAreaPicker(const QImage& Shot, const QRect& Geometry, TMode Mode, QWidget* Parent = nullptr);
    // Runs until a choice or Esc; the rectangle in Shot's pixels (empty when cancelled) and, in
    // the window mode, the point clicked.
    bool Execute(QRect& Chosen, QPoint& Clicked);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    QPoint ToShot(QPoint P) const;
    QRect ShotRect() const;
    QImage FShot;
    TMode FMode;
    QPoint FStart, FEnd;
    bool FDragging = false;
    bool FDone = false, FChosen = false;
};

class TfmRecordScreen : public QWidget {
public:
    explicit TfmRecordScreen(QWidget* Parent = nullptr);
    ~TfmRecordScreen() override;

    void SetSettings(const TRecorderSettings& Settings);
    TRecorderSettings Settings() const;

    // Called with the frames when a recording ends with any; returns whether they were taken.
    // Frames it did not take stay in the window (Add to Animation tries again).
    std::function<bool(TCompactFrames& Frames, bool JoinCurrent)> OnRecorded;

    bool Recording() const { return FRecorder != nullptr; }
    bool HasPendingFrames() const { return FPending != nullptr; }
    TCaptureBackend Backend() const;
    // Record, Stop and Pause as the buttons do.
    void btnRecordClick();
    void btnStopClick();
    void btnPauseClick();
    // The area the next recording takes, as if chosen by dragging.
    void SetArea(const QRect& Area);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void BuildControls();
    void btnSelectClick();
    void btnInsertClick();
    void UpdateState();
    void TimerTick();
    void Finished();
    void ShowAreaFrame(bool Show);
    void PlaceOutsideArea();
    void ShowError(const QString& Text);
    QRect TargetRect() const;  // the screen rectangle being recorded, empty when unknown
    QList<QRect> ScreenRects() const;

    QRadioButton* rbArea = nullptr;
    QRadioButton* rbWindow = nullptr;
    QRadioButton* rbScreen = nullptr;
    QPushButton* btnSelect = nullptr;
    QLabel* lblTarget = nullptr;
    QComboBox* cbScreen = nullptr;
    QSpinBox* seFps = nullptr;
    QCheckBox* cbPointer = nullptr;
    QSpinBox* seCountdown = nullptr;
    QSpinBox* seMaxLength = nullptr;
    QCheckBox* cbJoin = nullptr;
    QPushButton* btnRecord = nullptr;
    QPushButton* btnPause = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnInsert = nullptr;
    QLabel* lblStatus = nullptr;

    TRecorderSettings FSettings;
    std::uint32_t FWindow = 0;           // the chosen X11 window
    std::unique_ptr<TScreenSource> FPortalSource;  // a cast opened to choose an area in it
    std::unique_ptr<TScreenRecorder> FRecorder;
    std::unique_ptr<TCompactFrames> FPending;
    QTimer FTimer;
    QList<QWidget*> FAreaFrame;  // four bars around the area while it is recorded
    bool FHiddenForRecording = false;
};

}  // namespace loomstep

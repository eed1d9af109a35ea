/*
 * Builds the screen-recording window and its full-screen area picker. The user picks a rectangle,
 * a window or a whole screen; Select takes a snapshot (an X11 grab with this window hidden, or a
 * portal monitor cast kept in FPortalSource for later cropping) and lets TAreaPicker choose on it.
 * Record builds a screen source and a TScreenRecorder, frames a rectangle in red, moves or
 * minimizes this window out of the way and polls the recorder every 100 ms. Finished keeps the
 * frames in FPending and offers them to OnRecorded. UpdateState derives every control's state
 * again from FSettings, FWindow, FRecorder and FPending.
 */
#include "record_screen_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

namespace loomstep {

namespace {

constexpr int FrameThickness = 3;  // pixels of the bars around the recorded area

// TRect keeps right and bottom as exclusive edges, while QRect is origin plus size; TRect
// {10,20,110,70} and QRect(10,20,100,50) are the same rectangle.
QRect ToQRect(const TRect& R) { return QRect(R.Left, R.Top, R.Width(), R.Height()); }
TRect ToTRect(const QRect& R) { return {R.left(), R.top(), R.left() + R.width(), R.top() + R.height()}; }

// Screen pixels per logical pixel of the widgets (the X11 root window counts screen pixels).
double PixelRatio()
{
    // Only the primary screen's ratio is used, for every screen; with no screen it is 1.
    const QScreen* S = QGuiApplication::primaryScreen();
    return S ? S->devicePixelRatio() : 1.0;
}

QRect ToScreenPixels(const QRect& Logical)
{
    // Each value is scaled and rounded on its own; at ratio 1.5, logical (100,40) sized 200x100
    // becomes (150,60) sized 300x150.
    const double R = PixelRatio();
    return QRect(int(std::lround(Logical.x() * R)), int(std::lround(Logical.y() * R)), int(std::lround(Logical.width() * R)),
                 int(std::lround(Logical.height() * R)));
}

QRect ToLogical(const QRect& Pixels)
{
    // The inverse scaling, so a round trip can be off by a pixel after rounding.
    const double R = PixelRatio();
    return QRect(int(std::lround(Pixels.x() / R)), int(std::lround(Pixels.y() / R)), int(std::lround(Pixels.width() / R)),
                 int(std::lround(Pixels.height() / R)));
}

// The whole picture of a source, waiting a moment for a cast's first one; black when none came.
QImage Snapshot(TScreenSource& Source)
{
    // Starts black, so a source that never delivers still gives an image of the right size.
    QImage Shot(Source.Width(), Source.Height(), QImage::Format_RGB32);
    Shot.fill(Qt::black);
    std::vector<std::uint32_t> Pixels(std::size_t(Source.Width()) * std::size_t(Source.Height()));
    // Up to 40 tries 50 ms apart, about two seconds, while the source reports grNothing; any other
    // result ends the tries, and only grOk copies pixels.
    for (int Tries = 0; Tries < 40; ++Tries) {
        const TGrabResult R = Source.Grab(Pixels.data());
        if (R == TGrabResult::grOk) {
            for (int Y = 0; Y < Shot.height(); ++Y)
                std::memcpy(Shot.scanLine(Y), Pixels.data() + std::size_t(Y) * std::size_t(Shot.width()), std::size_t(Shot.width()) * 4);
            break;
        }
        if (R != TGrabResult::grNothing) break;
        QThread::msleep(50);
    }
    return Shot;
}

QString Megabytes(std::uint64_t Bytes)
{
    // Binary megabytes with one decimal, e.g. 5767168 bytes gives "5.5 MB".
    return QStringLiteral("%1 MB").arg(double(Bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

}  // namespace

// ---- the area picker --------------------------------------------------------------------------

TAreaPicker::TAreaPicker(const QImage& Shot, const QRect& Geometry, TMode Mode, QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint),
      FShot(Shot), FMode(Mode)
{
    // A frameless, topmost window over Geometry that the window manager leaves alone; the cursor
    // shows the mode.
    setObjectName(QStringLiteral("AreaPicker"));
    setGeometry(Geometry);
    setCursor(Mode == pmRectangle ? Qt::CrossCursor : Qt::PointingHandCursor);
    setMouseTracking(true);
}

// Runs its own event loop until a choice or Esc sets FDone, or the window is hidden; the keyboard
// grab makes Esc reach it. On a choice, Chosen is the dragged rectangle and Clicked the release
// point, both in pixels of the shot rather than of the widget.
bool TAreaPicker::Execute(QRect& Chosen, QPoint& Clicked)
{
    show();
    raise();
    activateWindow();
    grabKeyboard();
    QEventLoop Loop;
    while (!FDone && isVisible())
        Loop.processEvents(QEventLoop::WaitForMoreEvents);
    releaseKeyboard();
    hide();
    if (!FChosen) return false;
    Chosen = ShotRect();
    Clicked = ToShot(FEnd);
    return true;
}

QPoint TAreaPicker::ToShot(QPoint P) const
{
    // Scales by the ratio of sizes, e.g. a 1280-wide widget over a 2560-wide shot maps x 100 to
    // 200; max(1, ...) keeps a zero-sized widget from dividing by zero.
    return QPoint(int(std::lround(double(P.x()) * FShot.width() / std::max(1, width()))),
                  int(std::lround(double(P.y()) * FShot.height() / std::max(1, height()))));
}

QRect TAreaPicker::ShotRect() const
{
    // The pixels between the two corners: a drag of 300 pixels takes 300.
    const QPoint A = ToShot(FStart), B = ToShot(FEnd);
    return QRect(std::min(A.x(), B.x()), std::min(A.y(), B.y()), std::abs(B.x() - A.x()), std::abs(B.y() - A.y()));
}

void TAreaPicker::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    P.drawImage(rect(), FShot);
    // The screen dimmed, the dragged rectangle clear, with its size beside it.
    const QRect Sel = FDragging ? QRect(FStart, FEnd).normalized() : QRect();
    QRegion Dim(rect());
    if (!Sel.isEmpty()) Dim -= QRegion(Sel);
    P.setClipRegion(Dim);
    P.fillRect(rect(), QColor(0, 0, 0, 110));
    P.setClipping(false);
    const QString Hint = FMode == pmRectangle ? QStringLiteral("Drag a rectangle to record. Esc cancels.")
                                              : QStringLiteral("Click the window to record. Esc cancels.");
    P.setPen(Qt::white);
    P.drawText(QRect(0, 8, width(), 30), Qt::AlignHCenter, Hint);
    if (!Sel.isEmpty()) {
        P.setPen(QPen(QColor(255, 60, 60), 1));
        // Shrunk by one pixel because a drawn outline reaches one pixel past the rectangle's width
        // and height.
        P.drawRect(Sel.adjusted(0, 0, -1, -1));
        const QRect Shot = ShotRect();
        // The label gives the size in shot pixels, which differs from the on-screen drag when the
        // shot is scaled.
        P.drawText(Sel.bottomLeft() + QPoint(2, 16), QStringLiteral("%1 x %2").arg(Shot.width()).arg(Shot.height()));
    }
}

void TAreaPicker::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton) return;
    // Both corners start at the press, so a click without motion gives an empty rectangle.
    FStart = FEnd = Event->position().toPoint();
    FDragging = FMode == pmRectangle;
    update();
}

void TAreaPicker::mouseMoveEvent(QMouseEvent* Event)
{
    if (!FDragging) return;
    FEnd = Event->position().toPoint();
    update();
}

void TAreaPicker::mouseReleaseEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton) return;
    FEnd = Event->position().toPoint();
    FDragging = false;
    // A click without a drag picks nothing in the rectangle mode.
    if (FMode == pmRectangle && ShotRect().isEmpty()) {
        update();
        return;
    }
    // Ends Execute's loop with a choice; in window mode any left release counts.
    FChosen = FDone = true;
}

void TAreaPicker::keyPressEvent(QKeyEvent* Event)
{
    // Ends Execute's loop without FChosen, so Execute returns false.
    if (Event->key() == Qt::Key_Escape) FDone = true;
}

// ---- the recorder window ----------------------------------------------------------------------

TfmRecordScreen::TfmRecordScreen(QWidget* Parent) : QWidget(Parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("fmRecordScreen"));
    setWindowTitle(QStringLiteral("Record Screen"));
    BuildControls();
    // Status is polled every 100 ms while a recording runs.
    FTimer.setInterval(100);
    connect(&FTimer, &QTimer::timeout, this, [this] { TimerTick(); });
    // Four separate topmost bars, placed by ShowAreaFrame as top, bottom, left and right, make the
    // red frame; they take no input or focus and have no parent, so the destructor deletes them.
    for (int I = 0; I < 4; ++I) {
        auto* Bar = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                             Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput);
        Bar->setObjectName(QStringLiteral("AreaFrame"));
        Bar->setAttribute(Qt::WA_ShowWithoutActivating);
        Bar->setAutoFillBackground(true);
        QPalette Pal = Bar->palette();
        Pal.setColor(QPalette::Window, QColor(230, 40, 40));
        Bar->setPalette(Pal);
        FAreaFrame << Bar;
    }
    UpdateState();
}

TfmRecordScreen::~TfmRecordScreen()
{
    // A running recorder is stopped before the members go.
    if (FRecorder) FRecorder->Stop();
    qDeleteAll(FAreaFrame);
}

void TfmRecordScreen::BuildControls()
{
    auto* Main = new QVBoxLayout(this);
    auto* What = new QGroupBox(QStringLiteral("What to record"), this);
    auto* WhatLayout = new QVBoxLayout(What);
    rbArea = new QRadioButton(QStringLiteral("A rec&tangle"), What);
    rbWindow = new QRadioButton(QStringLiteral("One &window"), What);
    rbScreen = new QRadioButton(QStringLiteral("A whole s&creen"), What);
    rbArea->setObjectName(QStringLiteral("rbArea"));
    rbWindow->setObjectName(QStringLiteral("rbWindow"));
    rbScreen->setObjectName(QStringLiteral("rbScreen"));
    rbArea->setChecked(true);
    cbScreen = new QComboBox(What);
    cbScreen->setObjectName(QStringLiteral("cbScreen"));
    btnSelect = new QPushButton(QStringLiteral("Se&lect..."), What);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    lblTarget = new QLabel(What);
    lblTarget->setObjectName(QStringLiteral("lblTarget"));
    auto* ScreenRow = new QHBoxLayout;
    ScreenRow->addWidget(rbScreen);
    ScreenRow->addWidget(cbScreen, 1);
    WhatLayout->addWidget(rbArea);
    WhatLayout->addWidget(rbWindow);
    WhatLayout->addLayout(ScreenRow);
    auto* SelectRow = new QHBoxLayout;
    SelectRow->addWidget(btnSelect);
    SelectRow->addWidget(lblTarget, 1);
    WhatLayout->addLayout(SelectRow);
    Main->addWidget(What);

    auto* Form = new QFormLayout;
    seFps = new QSpinBox(this);
    seFps->setObjectName(QStringLiteral("seFps"));
    seFps->setRange(MinRecordFps, MaxRecordFps);
    seFps->setValue(DefaultRecordFps);
    Form->addRow(QStringLiteral("&Frames per second:"), seFps);
    seCountdown = new QSpinBox(this);
    seCountdown->setObjectName(QStringLiteral("seCountdown"));
    seCountdown->setRange(0, MaxCountdown);
    seCountdown->setValue(DefaultCountdown);
    seCountdown->setSuffix(QStringLiteral(" s"));
    Form->addRow(QStringLiteral("C&ountdown:"), seCountdown);
    seMaxLength = new QSpinBox(this);
    seMaxLength->setObjectName(QStringLiteral("seMaxLength"));
    seMaxLength->setRange(1, 3600);
    seMaxLength->setValue(DefaultMaxLength);
    seMaxLength->setSuffix(QStringLiteral(" s"));
    Form->addRow(QStringLiteral("&Maximum length:"), seMaxLength);
    Main->addLayout(Form);
    cbPointer = new QCheckBox(QStringLiteral("Show the mouse &pointer"), this);
    cbPointer->setObjectName(QStringLiteral("cbPointer"));
    cbPointer->setChecked(true);
    Main->addWidget(cbPointer);
    cbJoin = new QCheckBox(QStringLiteral("Add the frames to the current a&nimation"), this);
    cbJoin->setObjectName(QStringLiteral("cbJoin"));
    cbJoin->setToolTip(QStringLiteral("After the current frame; off, or with no animation open, the recording becomes a new animation"));
    cbJoin->setChecked(true);
    Main->addWidget(cbJoin);

    auto* Buttons = new QHBoxLayout;
    btnRecord = new QPushButton(QStringLiteral("&Record"), this);
    btnPause = new QPushButton(QStringLiteral("Pa&use"), this);
    btnStop = new QPushButton(QStringLiteral("&Stop"), this);
    btnRecord->setObjectName(QStringLiteral("btnRecord"));
    btnPause->setObjectName(QStringLiteral("btnPause"));
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnRecord->setIcon(QIcon::fromTheme(QStringLiteral("media-record")));
    btnPause->setIcon(QIcon::fromTheme(QStringLiteral("media-playback-pause")));
    btnStop->setIcon(QIcon::fromTheme(QStringLiteral("media-playback-stop")));
    Buttons->addWidget(btnRecord);
    Buttons->addWidget(btnPause);
    Buttons->addWidget(btnStop);
    Main->addLayout(Buttons);
    btnInsert = new QPushButton(QStringLiteral("Add to &Animation"), this);
    btnInsert->setObjectName(QStringLiteral("btnInsert"));
    Main->addWidget(btnInsert);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setMinimumWidth(280);
    Main->addWidget(lblStatus);

    // The order matches ScreenRects, so a combo index names the same screen in both.
    for (QScreen* S : QGuiApplication::screens())
        cbScreen->addItem(QStringLiteral("%1 (%2 x %3)").arg(S->name()).arg(S->geometry().width()).arg(S->geometry().height()));
    connect(btnSelect, &QPushButton::clicked, this, [this] { btnSelectClick(); });
    connect(btnRecord, &QPushButton::clicked, this, [this] { btnRecordClick(); });
    connect(btnPause, &QPushButton::clicked, this, [this] { btnPauseClick(); });
    connect(btnStop, &QPushButton::clicked, this, [this] { btnStopClick(); });
    connect(btnInsert, &QPushButton::clicked, this, [this] { btnInsertClick(); });
    for (QRadioButton* R : {rbArea, rbWindow, rbScreen})
        connect(R, &QRadioButton::toggled, this, [this] { UpdateState(); });
    connect(cbScreen, &QComboBox::currentIndexChanged, this, [this] { UpdateState(); });
}

void TfmRecordScreen::SetSettings(const TRecorderSettings& Settings)
{
    // Kept whole first, so fields with no control here, such as Area and Backend, survive.
    FSettings = Settings;
    (Settings.Kind == TCaptureKind::ckWindow ? rbWindow : Settings.Kind == TCaptureKind::ckScreen ? rbScreen : rbArea)->setChecked(true);
    // An index beyond the current screens is ignored and the selection stays.
    if (Settings.Screen >= 0 && Settings.Screen < cbScreen->count()) cbScreen->setCurrentIndex(Settings.Screen);
    seFps->setValue(Settings.Fps);
    cbPointer->setChecked(Settings.Pointer);
    seCountdown->setValue(Settings.Countdown);
    seMaxLength->setValue(Settings.MaxLength);
    cbJoin->setChecked(Settings.JoinCurrent);
    UpdateState();
}

TRecorderSettings TfmRecordScreen::Settings() const
{
    // Fields with no control come from FSettings; an index of -1, with no screens, becomes 0.
    TRecorderSettings S = FSettings;
    S.Kind = rbWindow->isChecked() ? TCaptureKind::ckWindow : rbScreen->isChecked() ? TCaptureKind::ckScreen : TCaptureKind::ckArea;
    S.Screen = std::max(0, cbScreen->currentIndex());
    S.Fps = seFps->value();
    S.Pointer = cbPointer->isChecked();
    S.Countdown = seCountdown->value();
    S.MaxLength = seMaxLength->value();
    S.JoinCurrent = cbJoin->isChecked();
    return S;
}

TCaptureBackend TfmRecordScreen::Backend() const
{
    // Derived from the stored backend name, so it only changes through SetSettings.
    return ChooseCaptureBackend(FSettings.Backend.toStdString());
}

void TfmRecordScreen::SetArea(const QRect& Area)
{
    FSettings.Area = Area;
    rbArea->setChecked(true);
    UpdateState();
}

QList<QRect> TfmRecordScreen::ScreenRects() const
{
    QList<QRect> Rects;
    for (QScreen* S : QGuiApplication::screens())
        Rects << ToScreenPixels(S->geometry());
    return Rects;
}

QRect TfmRecordScreen::TargetRect() const
{
    // Empty for every target under the portal, so ShowAreaFrame draws nothing and PlaceOutsideArea
    // only acts for a whole screen.
    if (Backend() != TCaptureBackend::cbX11) return {};
    if (rbArea->isChecked()) return FSettings.Area;
    // An index with no screen gives an empty rectangle through QList::value.
    if (rbScreen->isChecked()) return ScreenRects().value(cbScreen->currentIndex());
    try {
        // A window that cannot be queried gives an empty rectangle instead of an error.
        return ToQRect(X11WindowRect({}, FWindow));
    } catch (const ECaptureError&) {
        return {};
    }
}

void TfmRecordScreen::UpdateState()
{
    // Everything is derived again from scratch, so this may be called after any change.
    const bool Busy = FRecorder != nullptr;
    const bool Portal = Backend() == TCaptureBackend::cbPortal;
    for (QWidget* W : std::initializer_list<QWidget*>{rbArea, rbWindow, rbScreen, seFps, cbPointer, seCountdown, seMaxLength, cbJoin})
        W->setEnabled(!Busy);
    // Through the portal the desktop's own dialog chooses the screen.
    cbScreen->setEnabled(!Busy && rbScreen->isChecked() && !Portal);
    // Select serves a rectangle, or a window under X11; under the portal a window is chosen in the
    // desktop's dialog at Record.
    btnSelect->setEnabled(!Busy && !rbScreen->isChecked() && !(Portal && rbWindow->isChecked()));
    QString Target;
    if (rbArea->isChecked())
        Target = FSettings.Area.isEmpty() ? QStringLiteral("No rectangle chosen")
                                          : QStringLiteral("%1 x %2 at %3, %4")
                                                .arg(FSettings.Area.width())
                                                .arg(FSettings.Area.height())
                                                .arg(FSettings.Area.x())
                                                .arg(FSettings.Area.y());
    else if (rbWindow->isChecked())
        Target = Portal ? QStringLiteral("Chosen in the desktop's dialog")
                        : FWindow ? QStringLiteral("Window 0x%1").arg(FWindow, 0, 16) : QStringLiteral("No window chosen");
    else
        Target = Portal ? QStringLiteral("Chosen in the desktop's dialog") : QString();
    lblTarget->setText(Target);
    // A whole screen is always ready; a rectangle needs a non-empty stored area; a window needs a
    // picked X11 window or the portal.
    const bool Ready = rbScreen->isChecked() || (rbArea->isChecked() && !FSettings.Area.isEmpty()) ||
                       (rbWindow->isChecked() && (FWindow != 0 || Portal));
    btnRecord->setEnabled(!Busy && Ready);
    btnPause->setEnabled(Busy);
    btnStop->setEnabled(Busy);
    // Shown only for kept frames that OnRecorded has not yet taken, and never while recording.
    btnInsert->setVisible(FPending != nullptr && !Busy);
    if (!Busy) {
        lblStatus->setText(FPending ? QStringLiteral("Recording kept: %1 frames, not yet in an animation").arg(FPending->Count())
                                    : QStringLiteral("Ready (%1). Esc or Ctrl+R stops a recording.")
                                          .arg(Portal ? QStringLiteral("desktop portal") : QStringLiteral("X11")));
    }
}

void TfmRecordScreen::ShowError(const QString& Text)
{
    QMessageBox::warning(this, windowTitle(), Text);
}

void TfmRecordScreen::btnSelectClick()
{
    const bool Window = rbWindow->isChecked();
    try {
        QImage Shot;
        QRect Geometry;
        if (Backend() == TCaptureBackend::cbX11) {
            // The screen as it is, without this window on it.
            hide();
            QApplication::processEvents();
            // Events are processed around a 150 ms pause so the hide has taken effect before the
            // grab.
            QThread::msleep(150);
            QApplication::processEvents();
            const auto Source = OpenX11Source({}, {TCaptureKind::ckScreen, {}, 0, 0}, false);
            Shot = Snapshot(*Source);
            // The picker covers the whole snapshot in logical pixels, so ToShot maps its points
            // back to screen pixels.
            Geometry = ToLogical(QRect(0, 0, Shot.width(), Shot.height()));
        } else {
            // The desktop's dialog chooses the monitor; the rectangle is a crop of its cast.
            FPortalSource.reset();
            FPortalSource = OpenPortalSource({TCaptureKind::ckScreen, {}, 0, 0}, cbPointer->isChecked());
            Shot = Snapshot(*FPortalSource);
            // Shown full screen over the primary screen, with an 800x600 fallback geometry when
            // there is none.
            Geometry = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 800, 600);
        }
        TAreaPicker Picker(Shot, Geometry, Window ? TAreaPicker::pmWindow : TAreaPicker::pmRectangle);
        if (Backend() != TCaptureBackend::cbX11) Picker.setWindowState(Qt::WindowFullScreen);
        QRect Chosen;
        QPoint Clicked;
        const bool Ok = Picker.Execute(Chosen, Clicked);
        show();
        raise();
        if (!Ok) return;
        if (Window) {
            // The picker may not be unmapped yet on the server: it is skipped like this window.
            FWindow = X11WindowAt({}, Clicked.x(), Clicked.y(), {std::uint32_t(winId()), std::uint32_t(Picker.winId())});
            if (!FWindow) ShowError(QStringLiteral("There is no window at that place."));
        } else {
            // Clipped to the snapshot: a 1920x1080 shot and a chosen (1800,1000) sized 300x200
            // keep 120x80.
            FSettings.Area = Chosen.intersected(QRect(0, 0, Shot.width(), Shot.height()));
        }
        UpdateState();
    } catch (const ECaptureError& E) {
        // The window may have been hidden for the grab, so it is shown before the message.
        show();
        ShowError(QString::fromUtf8(E.what()));
    }
}

void TfmRecordScreen::btnRecordClick()
{
    // A second click while recording does nothing.
    if (FRecorder) return;
    const TRecorderSettings S = Settings();
    TCaptureTarget Target;
    const bool X11 = Backend() == TCaptureBackend::cbX11;
    if (S.Kind == TCaptureKind::ckWindow) {
        Target = {TCaptureKind::ckWindow, {}, FWindow, 0};
    } else if (S.Kind == TCaptureKind::ckScreen) {
        // Under X11 a whole screen is recorded as an area of that screen's pixels; under the
        // portal the desktop's dialog picks the screen.
        Target = X11 ? TCaptureTarget{TCaptureKind::ckArea, ToTRect(ScreenRects().value(S.Screen)), 0, 0}
                     : TCaptureTarget{TCaptureKind::ckScreen, {}, 0, 0};
    } else {
        Target = {TCaptureKind::ckArea, ToTRect(S.Area), 0, 0};
    }
    std::unique_ptr<TScreenSource> Source;
    try {
        if (X11) {
            Source = OpenX11Source({}, Target, S.Pointer);
        } else if (S.Kind == TCaptureKind::ckArea && FPortalSource) {
            if (!FPortalSource->Crop(Target.Area)) throw ECaptureError(capture_msg::AreaOutside, true);
            Source = std::move(FPortalSource);
        } else {
            Source = OpenPortalSource(Target, S.Pointer);
        }
        TRecordOptions Options;
        Options.Fps = S.Fps;
        // Seconds become microseconds, e.g. a 3 s countdown is 3000000.
        Options.DelayStart = std::int64_t(S.Countdown) * 1'000'000;
        Options.MaxLength = std::int64_t(S.MaxLength) * 1'000'000;
        FRecorder = std::make_unique<TScreenRecorder>(std::move(Source), Options);
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
        return;
    }
    // Only a started recording stores the settings and drops frames still kept from the last one.
    FSettings = S;
    FPending.reset();
    btnPause->setText(QStringLiteral("Pa&use"));
    UpdateState();
    // The window is moved or minimized before Start, so it is out of the way when capture begins.
    ShowAreaFrame(true);
    PlaceOutsideArea();
    FRecorder->Start();
    FTimer.start();
    TimerTick();
}

void TfmRecordScreen::btnPauseClick()
{
    if (!FRecorder) return;
    // Toggles from the recorder's own state, not from the button text.
    const bool Pause = !FRecorder->Status().Paused;
    FRecorder->SetPaused(Pause);
    btnPause->setText(Pause ? QStringLiteral("Res&ume") : QStringLiteral("Pa&use"));
    TimerTick();
}

void TfmRecordScreen::btnStopClick()
{
    if (!FRecorder) return;
    FRecorder->Stop();
    Finished();
}

void TfmRecordScreen::btnInsertClick()
{
    // The frames are cleared only when OnRecorded accepts them; on false, or with no handler, they
    // stay kept and Add to Animation remains visible.
    if (FPending && OnRecorded && OnRecorded(*FPending, cbJoin->isChecked())) FPending.reset();
    UpdateState();
}

void TfmRecordScreen::TimerTick()
{
    if (!FRecorder) return;
    const TRecordStatus S = FRecorder->Status();
    // A recording the recorder reports as finished on its own is handled like a press of Stop.
    if (S.Finished) {
        Finished();
        return;
    }
    // Elapsed is in microseconds, e.g. 2500000 shows as 2.5 s.
    if (S.Counting)
        lblStatus->setText(QStringLiteral("Recording starts in %1 s (Esc stops)").arg(S.CountdownLeft));
    else
        lblStatus->setText(QStringLiteral("%1: %2 frames, %3 s, %4")
                               .arg(S.Paused ? QStringLiteral("Paused") : QStringLiteral("Recording"))
                               .arg(S.Frames)
                               .arg(double(S.Elapsed) / 1e6, 0, 'f', 1)
                               .arg(Megabytes(S.Bytes)));
}

void TfmRecordScreen::Finished()
{
    // The timer stops first so no tick reaches a recorder being reset; the status is read before
    // the frames are taken and the recorder dropped.
    FTimer.stop();
    FRecorder->Stop();
    const TRecordStatus S = FRecorder->Status();
    FPending = FRecorder->TakeFrames();
    FRecorder.reset();
    ShowAreaFrame(false);
    if (FHiddenForRecording) {
        showNormal();
        FHiddenForRecording = false;
    }
    raise();
    // A recording with no frames is not kept.
    if (FPending && FPending->Count() == 0) FPending.reset();
    UpdateState();
    if (!S.Message.empty()) ShowError(QString::fromUtf8(S.Message));
    // The kept frames are offered to OnRecorded at once, as if Add to Animation were pressed.
    btnInsertClick();
}

void TfmRecordScreen::ShowAreaFrame(bool Show)
{
    // TargetRect is in screen pixels; the bars are placed in logical ones.
    const QRect Area = ToLogical(TargetRect());
    // A window is followed wherever it moves: no frame for it.
    if (!Show || Area.isEmpty() || !rbArea->isChecked()) {
        for (QWidget* Bar : FAreaFrame)
            Bar->hide();
        return;
    }
    // Just outside the area, so that the frame is never in the recording.
    const int T = FrameThickness, G = 1;
    // With T 3 and a 1-pixel gap, area (100,100) sized 200x50 gives outer (96,96) sized 208x58:
    // the top bar covers y 96-98, the bottom y 151-153, the left x 96-98 and the right x 301-303,
    // each one pixel clear of the area.
    const QRect Outer = Area.adjusted(-T - G, -T - G, T + G, T + G);
    FAreaFrame[0]->setGeometry(Outer.left(), Outer.top(), Outer.width(), T);
    FAreaFrame[1]->setGeometry(Outer.left(), Outer.bottom() - T + 1, Outer.width(), T);
    FAreaFrame[2]->setGeometry(Outer.left(), Outer.top() + T, T, Outer.height() - 2 * T);
    FAreaFrame[3]->setGeometry(Outer.right() - T + 1, Outer.top() + T, T, Outer.height() - 2 * T);
    for (QWidget* Bar : FAreaFrame)
        Bar->show();
}

void TfmRecordScreen::PlaceOutsideArea()
{
    const bool WholeScreen = rbScreen->isChecked();
    // The area grown by the frame and two more pixels, so the window also avoids the red bars.
    const QRect Area = ToLogical(TargetRect()).adjusted(-FrameThickness - 2, -FrameThickness - 2, FrameThickness + 2, FrameThickness + 2);
    const QRect Me = frameGeometry();
    // Except for a whole screen, a window that does not overlap the area stays where it is.
    if (!WholeScreen && (Area.isEmpty() || !Me.intersects(Area))) return;
    const QScreen* Screen = QGuiApplication::screenAt(Area.center());
    if (!Screen) Screen = QGuiApplication::primaryScreen();
    const QRect Room = Screen ? Screen->availableGeometry() : QRect();
    if (!WholeScreen && !Room.isEmpty()) {
        // Tried in order: right of the area, left of it, below it, above it, each keeping the
        // other coordinate.
        const QList<QPoint> Places = {{Area.right() + 1, Me.top()}, {Area.left() - Me.width(), Me.top()},
                                      {Me.left(), Area.bottom() + 1}, {Me.left(), Area.top() - Me.height()}};
        for (QPoint P : Places) {
            // Kept on the screen, then checked against the area again.
            P.setX(std::clamp(P.x(), Room.left(), std::max(Room.left(), Room.right() - Me.width())));
            P.setY(std::clamp(P.y(), Room.top(), std::max(Room.top(), Room.bottom() - Me.height())));
            if (!QRect(P, Me.size()).intersects(Area) && Room.contains(QRect(P, Me.size()))) {
                move(P);
                return;
            }
        }
    }
    // No room beside the area (or the whole screen or a window that may move anywhere):
    // the window steps aside while recording; Ctrl+R in the editor stops it.
    FHiddenForRecording = true;
    showMinimized();
}

void TfmRecordScreen::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Escape) {
        // Esc stops a recording; with none running it closes the window.
        if (FRecorder) btnStopClick();
        else close();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TfmRecordScreen::closeEvent(QCloseEvent* Event)
{
    if (FRecorder) btnStopClick();
    // Dropping the kept cast closes its portal session.
    FPortalSource.reset();
    QWidget::closeEvent(Event);
}

}  // namespace loomstep

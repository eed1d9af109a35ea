#include "desktop_open.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>

namespace loomstep {

namespace {

// The opener's process, owned by nobody: it deletes itself when the opener ends, and one still
// running when the program ends is left to finish (destroying it would end what it opened).
QProcess* NewOpener()
{
    auto* Opener = new QProcess;
    QObject::connect(Opener, &QProcess::finished, Opener, &QObject::deleteLater);
    QObject::connect(Opener, &QProcess::errorOccurred, Opener, [Opener](QProcess::ProcessError Error) {
        if (Error == QProcess::FailedToStart) Opener->deleteLater();
    });
    Opener->setStandardOutputFile(QProcess::nullDevice());
    Opener->setStandardErrorFile(QProcess::nullDevice());
    return Opener;
}

void Start(QProcess& Opener, const QUrl& Url)
{
    Opener.start(QLatin1String(desktop_msg::Opener), {Url.isLocalFile() ? Url.toLocalFile() : Url.toString(QUrl::FullyEncoded)});
}

bool Failed(const QProcess& Opener)
{
    return Opener.error() == QProcess::FailedToStart ||
           (Opener.state() == QProcess::NotRunning && (Opener.exitStatus() != QProcess::NormalExit || Opener.exitCode() != 0));
}

}  // namespace

void OpenWithDesktop(const QUrl& Url, QObject* Context, std::function<void()> OnFailure)
{
    if (!Context) Context = QCoreApplication::instance();
    QProcess* Opener = NewOpener();
    QPointer<QObject> Guard(Context);
    auto Report = [Guard, OnFailure = std::move(OnFailure)] {
        if (Guard && OnFailure) OnFailure();
    };
    // Reported once the caller has returned, however soon the opener fails.
    QObject::connect(Opener, &QProcess::errorOccurred, Context, [Report](QProcess::ProcessError Error) {
        if (Error == QProcess::FailedToStart) QMetaObject::invokeMethod(QCoreApplication::instance(), Report, Qt::QueuedConnection);
    });
    QObject::connect(Opener, &QProcess::finished, Context, [Opener, Report] {
        if (Failed(*Opener)) Report();
    });
    Start(*Opener, Url);
}

bool OpenWithDesktopAndWait(const QUrl& Url, int WaitMs)
{
    QProcess* Opener = NewOpener();
    Start(*Opener, Url);
    if (Opener->error() == QProcess::FailedToStart) return false;
    Opener->waitForFinished(WaitMs);
    return !Failed(*Opener);
}

}  // namespace loomstep

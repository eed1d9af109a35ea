#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace loomstep {

namespace desktop_msg {
// %1 is what was to be shown (a web address or a file).
inline constexpr const char* NoBrowser =
    "No web browser could be started to show %1.\n\nInstall a web browser, or choose the default one in your "
    "desktop's settings.";
inline constexpr const char* Opener = "xdg-open";
}  // namespace desktop_msg

// Opens Url (a web address or a local file) with the program the desktop chooses for it, through
// the desktop's opener (an argument list, no shell), without holding up the caller. OnFailure runs
// on Context's thread (the application's without one), while Context lives, when no program could be started: the opener is
// missing, or it found nothing to open Url with. A program that stays open is never stopped by
// this process ending.
void OpenWithDesktop(const QUrl& Url, QObject* Context, std::function<void()> OnFailure);

// As OpenWithDesktop, but waits up to WaitMs for the opener to report a failure; false when it
// did. An opener still running then (the program it started stays in front of it) counts as
// started.
bool OpenWithDesktopAndWait(const QUrl& Url, int WaitMs);

}  // namespace loomstep

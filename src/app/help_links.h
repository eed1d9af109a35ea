#pragma once

#include <QString>

class QUrl;
class QWidget;

namespace loomstep {

// The product's online help and demonstration pages.
inline constexpr const char* HelpAddress = "https://loomstep.org/help/";
inline constexpr const char* DemoAddress = "https://loomstep.org/demo/";

// Opens Url in the desktop's web browser; when none can be started, a message over Parent says so.
void OpenInBrowser(QWidget* Parent, const QUrl& Url);
// Opens a page under the help address (empty: the help's start) in the default browser.
void OpenHelpPage(QWidget* Parent, const QString& Page = {});
void OpenDemoPage(QWidget* Parent);

}  // namespace loomstep

#pragma once

#include <QString>

namespace loomstep {

// The product's online help and demonstration pages.
inline constexpr const char* HelpAddress = "https://loomstep.org/help/";
inline constexpr const char* DemoAddress = "https://loomstep.org/demo/";

// Opens a page under the help address (empty: the help's start) in the default browser.
void OpenHelpPage(const QString& Page = {});
void OpenDemoPage();

}  // namespace loomstep

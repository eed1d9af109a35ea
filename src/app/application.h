#pragma once

#include <QString>

namespace loomstep {

// Sets up the things every window relies on: the program's names, the icon theme and the
// interface language from the settings. Needs the application object.
void PrepareApplication();

// The editor: start-up, the message loop and shut-down. Returns the exit code.
int RunLoomstep(int argc, char** argv);

}  // namespace loomstep

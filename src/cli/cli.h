#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace loomstep {

// Runs loomstep-cli with the arguments after the program name. Returns the exit status:
// 0 success, 1 an input or output failed, 2 a usage error.
int RunCli(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);

}  // namespace loomstep

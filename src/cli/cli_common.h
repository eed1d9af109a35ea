#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace loomstep {

// A wrong command line: exit status 2 with the usage text.
struct TUsageError {
    std::string Message;
};

// A failure that belongs to a named file: exit status 1.
struct TFailure {
    std::string File;
    std::string Message;
};

// Commands kept in files of their own; each takes the arguments after its name.
int CmdExport(const std::vector<std::string>& Args, std::ostream& Out);

}  // namespace loomstep

#pragma once

// Runs loomstep-cli in the test's process and keeps what it printed.

#include <sstream>
#include <string>
#include <vector>

#include "cli.h"

namespace loomstep::test {

struct TRun {
    int Status;
    std::string Out;
    std::string Err;
};

inline TRun Cli(const std::vector<std::string>& Args)
{
    std::ostringstream Out, Err;
    const int Status = RunCli(Args, Out, Err);
    return {Status, Out.str(), Err.str()};
}

}  // namespace loomstep::test

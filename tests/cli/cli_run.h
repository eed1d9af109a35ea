#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli.h"

namespace loomstep::test {

// One in-process run of loomstep-cli: its exit status and what it printed.
struct TRun {
    int Status;
    std::string Out;
    std::string Err;
};

inline TRun Cli(std::vector<std::string> Args)
{
    std::ostringstream Out, Err;
    const int Status = RunCli(Args, Out, Err);
    return {Status, Out.str(), Err.str()};
}

}  // namespace loomstep::test

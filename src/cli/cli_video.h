#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace loomstep {

// loomstep-cli video IN -o OUT.gif [--from T] [--to T] [--every N] [--size WxH|N%] [--nearest] [save options]
int CmdVideo(const std::vector<std::string>& Args, std::ostream& Out);

// A time of the command line: seconds with an optional fraction, or [HH:]MM:SS[.fff];
// microseconds, or -1 when the text is not a time.
long long ParseVideoTime(const std::string& Text);

}  // namespace loomstep

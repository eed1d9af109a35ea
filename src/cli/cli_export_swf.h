#pragma once

#include <ostream>
#include <string>

namespace loomstep {

class TEditableImage;

struct TSwfExportArgs {
    std::string Output;
    std::string Link = "http://";  // none
    std::string Sound;  // empty: none
    bool PlayOnce = false;
};

// `export IN --swf OUT`: writes Img as a Flash movie to Args.Output and prints the HTML code
// that embeds it. Failures raise TFailure naming the file at fault.
int ExportSwf(const TEditableImage& Img, const std::string& Input, const TSwfExportArgs& Args, std::ostream& Out);

}  // namespace loomstep

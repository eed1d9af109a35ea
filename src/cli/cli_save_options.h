#pragma once

// The options and the writing of the save pipeline that every loomstep-cli command producing a
// GIF offers: the plain save's colours, dithering and palette, the quality mode, looping and the
// progress bar.

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cli_common.h"
#include "cli_quality.h"
#include "animation_writer.h"
#include "editable_image.h"

namespace loomstep {

struct TSaveOptions {
    int Colors = 256;
    TDitherMode Dither = TDitherMode::dmFloydSteinberg;
    bool MergeColors = false;
    bool Grayscale = false;
    bool Progress = false;
    std::optional<bool> SharedPalette;
    std::optional<std::pair<bool, int>> Loop;  // looping, repeat count
    TQualityRequest Quality;
    bool PlainChoice = false;  // an option of the plain save, which the quality mode makes itself
    bool ReencodeAll = false;  // frames unchanged since they were read are encoded anew too
    std::optional<TSaveFormat> Format;  // --format; else OUT's extension
    bool Lossless = false;
    std::optional<int> Fps;  // videos: a constant frame rate instead of each frame's own time
};

// Takes Args[I] (and its value) when it is a save option; false when it is not one.
bool ParseSaveOption(const std::vector<std::string>& Args, std::size_t& I, TSaveOptions& Options);

// The quality mode and a choice of the plain save together are a usage error.
void CheckSaveOptions(const TSaveOptions& Options);

// The format OUT is written in: --format, else OUT's extension. An extension the tool cannot
// write, or an option the format does not have, is a usage error.
TSaveFormat OutputFormat(const TSaveOptions& Options, const std::string& Output);

// Writes Doc through the save pipeline (or the quality mode) to Output with the options and
// prints the size written; frames unchanged since they were read from a GIF are written as they
// were encoded unless ReencodeAll (or a choice of colours the kept frames would not follow). An
// Output named .loomstep is a project file, which takes no GIF options. Failures of the pipeline
// are charged to Input, failures of writing to Output.
void SaveWithOptions(TEditableImage& Doc, const TSaveOptions& Options, const std::string& Input,
                     const std::string& Output, std::ostream& Out);

}  // namespace loomstep

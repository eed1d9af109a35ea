#pragma once

// What the commands of loomstep-cli share: their failures, number parsing, and the options and
// writing of the save pipeline that every command producing a GIF offers.

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "editable_image.h"

namespace loomstep {

struct TUsageError {
    std::string Message;
};

// A failure that belongs to a named file.
struct TFailure {
    std::string File;
    std::string Message;
};

// A message of several lines as one line.
std::string OneLine(std::string Text);

int ParseInt(const std::string& Text, const char* What);

template <class T>
T Choice(const std::string& Text, const std::map<std::string, T>& Choices, const char* What)
{
    const auto It = Choices.find(Text);
    if (It == Choices.end())
        throw TUsageError{std::string("unknown ") + What + " \"" + Text + "\""};
    return It->second;
}

// The options of `save` that every GIF-writing command takes.
struct TSaveOptions {
    int Colors = 256;
    TDitherMode Dither = TDitherMode::dmFloydSteinberg;
    bool MergeColors = false;
    bool Grayscale = false;
    bool Progress = false;
    std::optional<bool> SharedPalette;
    std::optional<std::pair<bool, int>> Loop;  // looping, repeat count
};

// Takes Args[I] (and its value) when it is a save option; false when it is not one.
bool ParseSaveOption(const std::vector<std::string>& Args, std::size_t& I, TSaveOptions& Options);

// Writes Doc through the save pipeline to Output with the options and prints the size written.
// Failures of the pipeline are charged to Input, failures of writing to Output.
void SaveWithOptions(TEditableImage& Doc, const TSaveOptions& Options, const std::string& Input,
                     const std::string& Output, std::ostream& Out);

}  // namespace loomstep

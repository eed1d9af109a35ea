#pragma once
// What the commands of loomstep-cli share: the two ways a command fails and the argument helpers.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "editable_image.h"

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

// A message of several lines as one line.
inline std::string OneLine(std::string Text)
{
    for (std::size_t P; (P = Text.find("\r\n")) != std::string::npos;)
        Text.replace(P, 2, " ");
    std::replace(Text.begin(), Text.end(), '\n', ' ');
    return Text;
}

inline int ParseInt(const std::string& Text, const char* What)
{
    try {
        std::size_t Used = 0;
        const int V = std::stoi(Text, &Used);
        if (Used == Text.size())
            return V;
    } catch (const std::exception&) {
    }
    throw TUsageError{std::string(What) + " must be a number: \"" + Text + "\""};
}

template <class T>
T Choice(const std::string& Text, const std::map<std::string, T>& Choices, const char* What)
{
    const auto It = Choices.find(Text);
    if (It == Choices.end())
        throw TUsageError{std::string("unknown ") + What + " \"" + Text + "\""};
    return It->second;
}

// The save options that several commands share, each from its value.
int ParseColors(const std::string& Text);             // --colors
TDitherMode ParseDither(const std::string& Text);     // --dither
std::pair<bool, int> ParseLoop(const std::string& Text);  // --loop: looping, repeat count
// --progress: a bar on standard error.
TProgressEvent ProgressBar();

inline bool IsGifFile(const std::string& Path)
{
    std::string Ext = std::filesystem::path(Path).extension().string();
    std::transform(Ext.begin(), Ext.end(), Ext.begin(), [](unsigned char C) { return char(std::tolower(C)); });
    return Ext == ".gif";
}

// IN read as a GIF document into Doc; a file that cannot be read or holds no frames fails
// naming IN.
void OpenGifInput(const std::string& In, TEditableImage& Doc);

// The arguments of a command that reads one IN and writes -o OUT: the values of ValueOptions
// under their names ("--output" as "-o"), the SwitchOptions given (with empty values), and what
// Extra takes (it is given the arguments and the index of the one at hand, and moves the index
// past any value it reads). Anything else, a second IN, or no IN or -o is a usage error.
struct TCommandArgs {
    std::string Input;
    std::map<std::string, std::string> Opt;
};
TCommandArgs ParseCommandArgs(const std::vector<std::string>& Args, const std::string& Command,
                              const std::set<std::string>& ValueOptions, const std::set<std::string>& SwitchOptions,
                              const std::function<bool(const std::vector<std::string>&, std::size_t&)>& Extra = {});

// Commands kept in files of their own; each takes the arguments after its name.
int CmdTransition(const std::vector<std::string>& Args, std::ostream& Out);
int CmdText(const std::vector<std::string>& Args, std::ostream& Out);
int CmdExport(const std::vector<std::string>& Args, std::ostream& Out);
int CmdButtons(const std::vector<std::string>& Args, std::ostream& Out);
int CmdEdit(const std::vector<std::string>& Args, std::ostream& Out);
int CmdRecord(const std::vector<std::string>& Args, std::ostream& Out);

}  // namespace loomstep

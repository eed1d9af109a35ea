#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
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

// A message of several lines as one line.
inline std::string OneLine(std::string Text)
{
    for (std::size_t P; (P = Text.find("\r\n")) != std::string::npos;)
        Text.replace(P, 2, " ");
    std::replace(Text.begin(), Text.end(), '\n', ' ');
    return Text;
}

inline bool IsGifFile(const std::string& Path)
{
    std::string Ext = std::filesystem::path(Path).extension().string();
    std::transform(Ext.begin(), Ext.end(), Ext.begin(), [](unsigned char C) { return char(std::tolower(C)); });
    return Ext == ".gif";
}

// Commands kept in files of their own; each takes the arguments after its name.
int CmdExport(const std::vector<std::string>& Args, std::ostream& Out);

}  // namespace loomstep

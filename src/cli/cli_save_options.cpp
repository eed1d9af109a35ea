#include "cli_save_options.h"

#include <algorithm>
#include <iostream>

#include "file_io.h"
#include "gif_image.h"

namespace loomstep {

std::string OneLine(std::string Text)
{
    std::string Line;
    for (std::size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
        Line += Text[I] == '\n' ? ' ' : Text[I];
    }
    return Line;
}

int ParseInt(const std::string& Text, const char* What)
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

bool ParseSaveOption(const std::vector<std::string>& Args, std::size_t& I, TSaveOptions& Options)
{
    const std::string& A = Args[I];
    auto Value = [&]() -> const std::string& {
        if (I + 1 >= Args.size())
            throw TUsageError{A + " needs a value"};
        return Args[++I];
    };
    if (A == "--colors") {
        Options.Colors = ParseInt(Value(), "--colors");
        if (Options.Colors < 2 || Options.Colors > 256 || (Options.Colors & (Options.Colors - 1)) != 0)
            throw TUsageError{"--colors must be 2, 4, 8, 16, 32, 64, 128 or 256"};
    } else if (A == "--dither") {
        Options.Dither = Choice<TDitherMode>(Value(), {{"nearest", TDitherMode::dmNearest},
                                                       {"floyd-steinberg", TDitherMode::dmFloydSteinberg},
                                                       {"stucki", TDitherMode::dmStucki},
                                                       {"sierra", TDitherMode::dmSierra},
                                                       {"burkes", TDitherMode::dmBurkes}},
                                             "dither");
    } else if (A == "--merge-colors") {
        Options.MergeColors = true;
    } else if (A == "--palette") {
        Options.SharedPalette = Choice<bool>(Value(), {{"shared", true}, {"per-frame", false}}, "palette");
    } else if (A == "--grayscale") {
        Options.Grayscale = true;
    } else if (A == "--loop") {
        const std::string& L = Value();
        if (L == "forever") {
            Options.Loop = {true, 0};
        } else if (L == "none") {
            Options.Loop = {false, 0};
        } else {
            const int Plays = ParseInt(L, "--loop");
            if (Plays < 1 || Plays > 65536)
                throw TUsageError{"--loop takes forever, none or a play count from 1 to 65536"};
            Options.Loop = Plays == 1 ? std::pair{false, 0} : std::pair{true, Plays - 1};
        }
    } else if (A == "--progress") {
        Options.Progress = true;
    } else {
        return false;
    }
    return true;
}

void SaveWithOptions(TEditableImage& Doc, const TSaveOptions& Options, const std::string& Input,
                     const std::string& Output, std::ostream& Out)
{
    auto Fail = [](const std::string& File, const std::exception& E) { return TFailure{File, OneLine(E.what())}; };
    if (Options.Loop) {
        Doc.Looping = Options.Loop->first;
        Doc.RepeatCount = Options.Loop->second;
    }
    if (Options.Progress)
        Doc.OnProgress = [](TProgressStage Stage, int Percent, bool, const TGIFRect&, const std::string&) {
            const int Filled = Percent * 40 / 100;
            std::cerr << "\r[" << std::string(std::size_t(Filled), '#') << std::string(std::size_t(40 - Filled), ' ')
                      << "] " << Percent << "%";
            if (Stage == TProgressStage::psEnding)
                std::cerr << '\n';
        };
    const bool Merge = Options.SharedPalette.value_or(!Doc.MultiPalettes);
    std::vector<std::uint8_t> Bytes;
    try {
        Bytes = Doc.ReturnSaveGif(Options.Colors, Options.Dither, Options.MergeColors, Merge, Options.Grayscale)->SaveToBytes();
    } catch (const std::exception& E) {
        throw Fail(Input, E);
    }
    try {
        WriteFileAtomic(Output, Bytes);
    } catch (const EFileError& E) {
        throw Fail(Output, E);
    }
    Out << Bytes.size() << '\n';
}

}  // namespace loomstep

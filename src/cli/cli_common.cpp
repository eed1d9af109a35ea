/*
 * Implements the helpers shared by the commands: opening a GIF input, the generic IN/-o argument
 * loop, the --colors, --dither and --loop value parsers, and a progress bar. Problems surface as
 * TUsageError for a bad command line or TFailure for a file, so each command only has to throw and
 * leave the exit status to its caller.
 */
#include "cli_common.h"

#include <iostream>

namespace loomstep {

// Any exception from loading is flattened to one line and tied to the path. A load that succeeds
// but yields no frames fails the same way.
void OpenGifInput(const std::string& In, TEditableImage& Doc)
{
    try {
        Doc.LoadFromFile(In);
    } catch (const std::exception& E) {
        throw TFailure{In, OneLine(E.what())};
    }
    if (Doc.Empty)
        throw TFailure{In, "The file holds no frames"};
}

TCommandArgs ParseCommandArgs(const std::vector<std::string>& Args, const std::string& Command,
                              const std::set<std::string>& ValueOptions, const std::set<std::string>& SwitchOptions,
                              const std::function<bool(const std::vector<std::string>&, std::size_t&)>& Extra)
{
    TCommandArgs Parsed;
    // The order of tests matters. Value options come first, then switches, then Extra, so an
    // option Extra handles is never reported as unknown. A lone "-" is not an option and is taken
    // as IN.
    for (std::size_t I = 0; I < Args.size(); ++I) {
        const std::string& A = Args[I];
        if (ValueOptions.count(A)) {
            if (I + 1 >= Args.size())
                throw TUsageError{A + " needs a value"};
            // "--output" is stored under "-o", so both the final check and the callers look up
            // only "-o".
            Parsed.Opt[A == "--output" ? "-o" : A] = Args[++I];
        } else if (SwitchOptions.count(A)) {
            Parsed.Opt[A] = "";
        } else if (Extra && Extra(Args, I)) {
        } else if (A.starts_with("-") && A.size() > 1) {
            throw TUsageError{"unknown option " + A};
        } else if (Parsed.Input.empty()) {
            Parsed.Input = A;
        } else {
            throw TUsageError{Command + " takes one IN"};
        }
    }
    if (Parsed.Input.empty() || !Parsed.Opt.count("-o"))
        throw TUsageError{Command + " needs IN and -o OUT.gif"};
    return Parsed;
}

int ParseColors(const std::string& Text)
{
    const int Colors = ParseInt(Text, "--colors");
    // Colors & (Colors - 1) is zero only for powers of two: 64 & 63 is 0 and is accepted, 48 & 47
    // is 32 and is refused.
    if (Colors < 2 || Colors > 256 || (Colors & (Colors - 1)) != 0)
        throw TUsageError{"--colors must be 2, 4, 8, 16, 32, 64, 128 or 256"};
    return Colors;
}

TDitherMode ParseDither(const std::string& Text)
{
    return Choice<TDitherMode>(Text, {{"nearest", TDitherMode::dmNearest},
                                      {"floyd-steinberg", TDitherMode::dmFloydSteinberg},
                                      {"stucki", TDitherMode::dmStucki},
                                      {"sierra", TDitherMode::dmSierra},
                                      {"burkes", TDitherMode::dmBurkes}},
                               "dither");
}

std::pair<bool, int> ParseLoop(const std::string& Text)
{
    if (Text == "forever")
        return {true, 0};
    if (Text == "none")
        return {false, 0};
    const int Plays = ParseInt(Text, "--loop");
    if (Plays < 1 || Plays > 65536)
        throw TUsageError{"--loop takes forever, none or a play count from 1 to 65536"};
    // A play count becomes a looping flag and a repeat count: 1 play means no loop, and 3 plays
    // give {true, 2}.
    return Plays == 1 ? std::pair{false, 0} : std::pair{true, Plays - 1};
}

TProgressEvent ProgressBar()
{
    return [](TProgressStage Stage, int Percent, bool, const TGIFRect&, const std::string&) {
        // The bar is 40 characters wide, so 50 % fills 20 '#'. The leading '\r' redraws the same
        // line, and a newline ends it only at psEnding.
        const int Filled = Percent * 40 / 100;
        std::cerr << "\r[" << std::string(std::size_t(Filled), '#') << std::string(std::size_t(40 - Filled), ' ') << "] "
                  << Percent << "%";
        if (Stage == TProgressStage::psEnding)
            std::cerr << '\n';
    };
}

}  // namespace loomstep

// loomstep-cli transition: a transition effect between two frames, inserted as the editor's
// dialog inserts it, saved through the plain save pipeline.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli_common.h"
#include "data_folder.h"
#include "editable_image.h"
#include "file_io.h"
#include "gif_image.h"
#include "memory_budget.h"
#include "picture_loader.h"
#include "transition_effects.h"

namespace loomstep {

namespace {

// Printed only when --help or -h is the sole argument. Every other run goes through
// ParseCommandArgs.
constexpr const char* TransitionUsage =
    "Usage: loomstep-cli transition IN -o OUT.gif --effect NAME [options]\n"
    "  --effect NAME          slide, slide-corners, iris, zoom, spin, fade, rotate, sparkles,\n"
    "                         zoom-rotate, ellipse, clock\n"
    "  --at N                 the start frame (1); the end frame is the next, the first after the last\n"
    "  --length N             steps, 2 to 36 (10)\n"
    "  --speed P              every new frame shows 4 x P x P ms; 3 to 9 (4), sparkles 4 to 14 (6)\n"
    "  --direction D          slide: left, right, up, down; slide-corners: left-up, right-up,\n"
    "                         right-down, left-down\n"
    "  --move M               slide: old, new, both; slide-corners, iris, zoom, zoom-rotate: old, new\n"
    "  --style S              iris: corners, iris\n"
    "  --unscaled             zoom: the new frame is not scaled\n"
    "  --axis A               spin: vertical, horizontal\n"
    "  --background #RRGGBB   spin: fill behind the spinning picture\n"
    "  --angle A              rotate: 90, 180, 360\n"
    "  --center C             rotate: center, top-left, top-right, bottom-left, bottom-right\n"
    "  --ccw                  rotate: counter-clockwise; zoom-rotate, clock: not clockwise\n"
    "  --zoom-out             zoom-rotate\n"
    "  --inward               ellipse: the ellipse closes instead of opening\n"
    "  --circle               ellipse: a circle\n"
    "  --sparkle FILE         sparkles: the sparkle picture (GIF, PNG, JPEG, BMP)\n"
    "  --sparkle-size N, --sparkle-amount N, --noise, --seed N\n"
    "  --colors, --dither, --merge-colors, --palette, --loop, --progress: as for save\n";

// The numbers are cast to TTransitionEffect at the switch below, so they must equal that enum's
// values. Each one also needs an entry in EffectOptions, because the check in CmdTransition reads
// it with at().
const std::map<std::string, int> EffectNames = {
    {"slide", 1}, {"slide-corners", 2}, {"iris", 3}, {"zoom", 4}, {"spin", 5}, {"fade", 6},
    {"rotate", 7}, {"sparkles", 8}, {"zoom-rotate", 9}, {"ellipse", 10}, {"clock", 11},
};

// Options that take a value; the others are switches.
const std::set<std::string> ValueOptions = {
    "-o", "--output", "--effect", "--at", "--length", "--speed", "--direction", "--move", "--style", "--axis",
    "--background", "--angle", "--center", "--sparkle", "--sparkle-size", "--sparkle-amount", "--seed",
    "--colors", "--dither", "--palette", "--loop",
};
// Switch names are stored in Opt with no value, so Has() tests only whether they are present.
const std::set<std::string> SwitchOptions = {"--unscaled", "--ccw", "--zoom-out", "--inward", "--circle",
                                             "--noise", "--merge-colors", "--progress"};

// The options each effect understands, besides the common ones.
const std::map<int, std::set<std::string>> EffectOptions = {
    {1, {"--direction", "--move"}},
    {2, {"--direction", "--move"}},
    {3, {"--style", "--move"}},
    {4, {"--unscaled", "--move"}},
    {5, {"--axis", "--background"}},
    {6, {}},
    {7, {"--angle", "--center", "--ccw"}},
    {8, {"--sparkle", "--sparkle-size", "--sparkle-amount", "--noise", "--seed"}},
    {9, {"--move", "--zoom-out", "--ccw"}},
    {10, {"--inward", "--circle"}},
    {11, {"--ccw"}},
};

// Bounds are inclusive. Ranged("40", "--length", 2, 36) throws "--length must be 2 to 36", and
// "36" passes.
int Ranged(const std::string& Text, const char* What, int Lo, int Hi)
{
    const int V = ParseInt(Text, What);
    if (V < Lo || V > Hi)
        throw TUsageError{std::string(What) + " must be " + std::to_string(Lo) + " to " + std::to_string(Hi)};
    return V;
}

// Accepts exactly '#' plus six hex digits. Used == 6 rejects text that stoul stops reading early,
// and any stoul exception falls through to the same usage error. Alpha is forced opaque, so
// "#FF8000" becomes 0xFFFF8000.
TColor32 ParseColor(const std::string& Text)
{
    if (Text.size() == 7 && Text[0] == '#') {
        try {
            std::size_t Used = 0;
            const unsigned long V = std::stoul(Text.substr(1), &Used, 16);
            if (Used == 6)
                return TColor32(V) | 0xFF000000;
        } catch (const std::exception&) {
        }
    }
    throw TUsageError{"--background takes a colour as #RRGGBB: \"" + Text + "\""};
}

}  // namespace

// Parses and checks every option before opening the input. It then builds the transition between
// the start frame and its end frame, inserts the frames into the document, saves the document as
// GIF bytes, writes them to -o and prints the byte count.
int CmdTransition(const std::vector<std::string>& Args, std::ostream& Out)
{
    if (Args.size() == 1 && (Args[0] == "--help" || Args[0] == "-h")) {
        Out << TransitionUsage;
        return 0;
    }
    TCommandArgs Parsed = ParseCommandArgs(Args, "transition", ValueOptions, SwitchOptions);
    const std::string& Input = Parsed.Input;
    std::map<std::string, std::string>& Opt = Parsed.Opt;
    // --effect is required, because the set of allowed options depends on it.
    if (!Opt.count("--effect"))
        throw TUsageError{"transition needs --effect NAME"};
    const int Effect = Choice<int>(Opt["--effect"], EffectNames, "effect");
    const auto Has = [&](const char* Name) { return Opt.count(Name) > 0; };
    // Options allowed with every effect; anything else must appear in the effect's own
    // EffectOptions set.
    static const std::set<std::string> Common = {"-o", "--effect", "--at", "--length", "--speed", "--colors",
                                                  "--dither", "--merge-colors", "--palette", "--loop", "--progress"};
    // An option that belongs to another effect, such as --angle with fade, is rejected rather than
    // ignored.
    for (const auto& [Name, Value] : Opt)
        if (!Common.count(Name) && !EffectOptions.at(Effect).count(Name))
            throw TUsageError{Name + " does not belong to the effect " + Opt["--effect"]};

    const bool Sparkles = Effect == int(TTransitionEffect::teSparkles);
    const int N = Has("--length") ? Ranged(Opt["--length"], "--length", 2, 36) : 10;
    // Sparkles accepts a wider range of --speed and has its own default. Each step's delay is 4 x
    // Speed x Speed ms (see GenerateTransition below): 4 gives 64 ms, 6 gives 144 ms, 3 gives 36
    // ms and 14 gives 784 ms.
    const int Speed = Has("--speed") ? (Sparkles ? Ranged(Opt["--speed"], "--speed", 4, 14)
                                                 : Ranged(Opt["--speed"], "--speed", 3, 9))
                                     : (Sparkles ? 6 : 4);
    const bool Ccw = Has("--ccw");
    // An empty Move means --move was not given. Each effect then picks its own default: old for
    // slide and slide-corners, new for iris, zoom and zoom-rotate.
    std::string Move = Has("--move") ? Opt["--move"] : "";
    // Slots that an effect's case does not set keep this initial value; fade sets none.
    TEffectParams Params{};
    switch (TTransitionEffect(Effect)) {
    case TTransitionEffect::teSlide:
        Params[0] = Choice<int>(Has("--direction") ? Opt["--direction"] : "left",
                                {{"left", 0}, {"right", 1}, {"up", 2}, {"down", 3}}, "direction");
        Params[1] = Choice<int>(Move.empty() ? "old" : Move, {{"old", 0}, {"new", 1}, {"both", 2}}, "move");
        break;
    case TTransitionEffect::teSlideCorners:
        Params[0] = Choice<int>(Has("--direction") ? Opt["--direction"] : "left-up",
                                {{"left-up", 0}, {"right-up", 1}, {"right-down", 2}, {"left-down", 3}}, "direction");
        Params[1] = Choice<int>(Move.empty() ? "old" : Move, {{"old", 0}, {"new", 1}}, "move");
        break;
    case TTransitionEffect::teIris:
        Params[0] = Choice<int>(Has("--style") ? Opt["--style"] : "corners", {{"corners", 0}, {"iris", 1}}, "style");
        Params[1] = Choice<int>(Move.empty() ? "new" : Move, {{"old", 0}, {"new", 1}}, "move");
        break;
    case TTransitionEffect::teZoom:
        Params[0] = Has("--unscaled") ? 1 : 0;
        Params[1] = Choice<int>(Move.empty() ? "new" : Move, {{"old", 0}, {"new", 1}}, "move");
        break;
    case TTransitionEffect::teSpin:
        Params[0] = Choice<int>(Has("--axis") ? Opt["--axis"] : "vertical", {{"vertical", 0}, {"horizontal", 1}}, "axis");
        // A given colour always has alpha FF, through ParseColor, so it never equals the 0 used
        // when --background is absent.
        Params[1] = Has("--background") ? int(ParseColor(Opt["--background"])) : 0;
        break;
    case TTransitionEffect::teFade:
        break;
    case TTransitionEffect::teRotate:
        // The stored value is the angle in degrees itself.
        Params[0] = Choice<int>(Has("--angle") ? Opt["--angle"] : "90", {{"90", 90}, {"180", 180}, {"360", 360}}, "angle");
        Params[1] = Ccw ? 1 : 0;
        Params[2] = Choice<int>(Has("--center") ? Opt["--center"] : "top-left",
                                {{"center", 0}, {"top-left", 1}, {"top-right", 2}, {"bottom-left", 3}, {"bottom-right", 4}},
                                "center");
        break;
    case TTransitionEffect::teSparkles:
        Params[0] = Has("--sparkle-size") ? Ranged(Opt["--sparkle-size"], "--sparkle-size", 1, 100) : 40;
        Params[1] = Has("--sparkle-amount") ? Ranged(Opt["--sparkle-amount"], "--sparkle-amount", 1, 100) : 25;
        Params[2] = Has("--noise") ? 1 : 0;
        break;
    case TTransitionEffect::teZoomAndRotate:
        Params[0] = Choice<int>(Move.empty() ? "new" : Move, {{"old", 0}, {"new", 1}}, "move");
        // Inverted: 1 means zoom in, and --zoom-out stores 0.
        Params[1] = Has("--zoom-out") ? 0 : 1;
        // Here, and for clock below, 1 means clockwise, so --ccw stores 0. Rotate above stores the
        // opposite, 1 for --ccw.
        Params[2] = Ccw ? 0 : 1;
        break;
    case TTransitionEffect::teEllipse:
        // 1 means the ellipse opens outward; --inward stores 0.
        Params[0] = Has("--inward") ? 0 : 1;
        Params[1] = Has("--circle") ? 1 : 0;
        break;
    case TTransitionEffect::teClock:
        Params[0] = Ccw ? 0 : 1;
        break;
    }
    // Left empty without --seed, in which case In.Random is null below.
    std::optional<TRandomSource> Seeded;
    if (Has("--seed"))
        Seeded.emplace(std::uint64_t(Ranged(Opt["--seed"], "--seed", 0, 2147483647)));

    // The save options, as for save.
    const int Colors = Has("--colors") ? ParseColors(Opt["--colors"]) : 256;
    // Default save settings are 256 colours and Floyd–Steinberg dithering, as with save.
    const TDitherMode Dither = Has("--dither") ? ParseDither(Opt["--dither"]) : TDitherMode::dmFloydSteinberg;
    // Left unset without --palette, so the save below falls back to shared unless the document has
    // several palettes.
    std::optional<bool> SharedPalette;
    if (Has("--palette"))
        SharedPalette = Choice<bool>(Opt["--palette"], {{"shared", true}, {"per-frame", false}}, "palette");
    std::optional<std::pair<bool, int>> Loop;
    if (Has("--loop"))
        Loop = ParseLoop(Opt["--loop"]);

    TEditableImage Doc;
    OpenGifInput(Input, Doc);
    // Parsed only after opening, because the upper bound is the frame count. The 1-based --at 3
    // becomes index 2.
    const int Start = Has("--at") ? Ranged(Opt["--at"], "--at", 1, Doc.Count) - 1 : 0;
    const int End = TransitionEndFrame(Start, Doc.Count);
    // The transition's memory is estimated from the screen size, the effect and the step count,
    // and checked before any frame is made.
    if (!FitsMemoryBudget(TransitionBytes(Doc.ScreenWidth, Doc.ScreenHeight, Effect, N)))
        throw TFailure{Input, effect_msg::TooLarge};

    TBitmap32 Sparkle;
    if (Sparkles) {
        // Without --sparkle, the picture is read from the program data folder.
        const std::string File = Has("--sparkle") ? Opt["--sparkle"]
                                                  : (ProgramDataFolder() / "clipart" / "sparkles" / "sparkle2.png").string();
        try {
            LoadPictureToBitmap32(File, Sparkle);
        } catch (const std::exception& E) {
            // Load errors are reported against the sparkle file, not the input.
            throw TFailure{File, OneLine(E.what())};
        }
        if (Sparkle.Empty())
            throw TFailure{File, "The picture is empty"};
    }

    // S is a copy of the start frame. The end frame is read through a reference held while
    // PrepareEndFrame builds E from it.
    const TBitmap32 S = Doc.Frames[std::size_t(Start)].B.Copy();
    const TPictureRef EndFrame = Doc.Frames[std::size_t(End)].B.Read();
    const TBitmap32 E = PrepareEndFrame(*EndFrame);
    TTransitionInput In;
    // In points at locals (S, E, Sparkle and Seeded), so they must stay alive until
    // GenerateTransition returns. Non-sparkle effects get an empty Sparkle.
    In.S = &S;
    In.E = &E;
    In.N = N;
    In.Params = Params;
    In.Sparkle = &Sparkle;
    In.Random = Seeded ? &*Seeded : nullptr;
    const TEditableImage Frames = GenerateTransition(Effect, In, 4 * Speed * Speed);
    // The frames are placed after Start, in the way TransitionInsertFor chooses for the effect.
    InsertTransitionFrames(Doc, Start, Frames, TransitionInsertFor(Effect));

    // The document keeps its own looping unless --loop was given.
    if (Loop) {
        Doc.Looping = Loop->first;
        Doc.RepeatCount = Loop->second;
    }
    if (Has("--progress"))
        Doc.OnProgress = ProgressBar();
    std::vector<std::uint8_t> Bytes;
    try {
        // Errors from building or encoding the GIF are reported against the input.
        Bytes = Doc.ReturnSaveGif(Colors, Dither, Has("--merge-colors"), SharedPalette.value_or(!Doc.MultiPalettes), false)
                    ->SaveToBytes();
    } catch (const std::exception& Ex) {
        throw TFailure{Input, OneLine(Ex.what())};
    }
    try {
        // Errors from writing are reported against the output path.
        WriteFileAtomic(Opt["-o"], Bytes);
    } catch (const EFileError& Ex) {
        throw TFailure{Opt["-o"], Ex.what()};
    }
    Out << Bytes.size() << '\n';
    return 0;
}

}  // namespace loomstep

// loomstep-cli text: animated text over one frame, its frames inserted after it as the editor's
// dialog inserts them, saved through the save pipeline.

#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli_common.h"
#include "cli_save_options.h"
#include "editable_image.h"
#include "memory_budget.h"
#include "text_effects.h"
#include "text_painter.h"

namespace loomstep {

namespace {

// Printed for --help. The defaults in parentheses for --text, --at, --in, --out and --duration are
// the ones CmdText sets when these options are absent.
constexpr const char* TextUsage =
    "Usage: loomstep-cli text IN -o OUT.gif [options] [save options]\n"
    "  --text TEXT            the text; line breaks allowed; blanks around it are trimmed (Text)\n"
    "  --at N                 the frame written over; the new frames follow it (1)\n"
    "  --in EFFECT            at-once, slide-in, fade-in, bounce, flash, type, drop, zoom-in, zoom-out,\n"
    "                         zoom-rotate-in, zoom-rotate-out, merge-vertically, merge-horizontally\n"
    "                         (slide-in)\n"
    "  --out EFFECT           at-once, slide-out, fade-out, bounce, flash, type, drop, zoom-out, zoom-in,\n"
    "                         zoom-rotate-out, zoom-rotate-in, merge-vertically, merge-horizontally\n"
    "                         (slide-out)\n"
    "  --duration S           seconds the finished text stays, 0 to 655.35 (4)\n"
    "  --font NAME, --size PT font family (Arial) and size, 1 to 500 points (16)\n"
    "  --color #RRGGBB        text colour (#000000)\n"
    "  --bold, --italic, --underline, --antialias\n"
    "  --pos X,Y              top-left corner of the text picture (centred)\n"
    "  --in-speed P, --out-speed P        0 to 10: each frame shows (2P)^2 ms (4)\n"
    "  --in-length N, --out-length N      4 to 104 (10)\n"
    "  --in-direction D, --out-direction D  slides: left, bottom, right, top (left)\n"
    "  --in-bounce X,Y, --out-bounce X,Y  bounce steps, 0 to 10 each (8,8 and 4,4)\n"
    "  --in-flash-color C, --out-flash-color C  flash with this second colour\n"
    "  --seed N               drop: seed of the pseudo-random generator\n"
    "  --colors, --dither, --merge-colors, --palette, --loop, --progress: as for save\n";

// Entry effect names map to the numbers the text model takes. A number can name a different effect
// on the exit side: 7 is zoom-in here but zoom-out in ExitNames. Number 1, the default, is
// slide-in and slide-out.
const std::map<std::string, int> EntryNames = {
    {"at-once", 0}, {"slide-in", 1}, {"fade-in", 2}, {"bounce", 3}, {"flash", 4}, {"type", 5}, {"drop", 6},
    {"zoom-in", 7}, {"zoom-out", 8}, {"zoom-rotate-in", 9}, {"zoom-rotate-out", 10},
    {"merge-vertically", 11}, {"merge-horizontally", 12},
};
const std::map<std::string, int> ExitNames = {
    {"at-once", 0}, {"slide-out", 1}, {"fade-out", 2}, {"bounce", 3}, {"flash", 4}, {"type", 5}, {"drop", 6},
    {"zoom-out", 7}, {"zoom-in", 8}, {"zoom-rotate-out", 9}, {"zoom-rotate-in", 10},
    {"merge-vertically", 11}, {"merge-horizontally", 12},
};

// Options that take a value and switches that take none, both given to ParseCommandArgs; the save
// options are taken by its callback instead.
const std::set<std::string> ValueOptions = {
    "-o", "--output", "--text", "--at", "--in", "--out", "--duration", "--font", "--size", "--color", "--pos",
    "--in-speed", "--out-speed", "--in-length", "--out-length", "--in-direction", "--out-direction",
    "--in-bounce", "--out-bounce", "--in-flash-color", "--out-flash-color", "--seed",
};
const std::set<std::string> SwitchOptions = {"--bold", "--italic", "--underline", "--antialias"};

// Parses an integer and refuses one outside Lo..Hi inclusive, naming the option in the message.
int Ranged(const std::string& Text, const char* What, int Lo, int Hi)
{
    const int V = ParseInt(Text, What);
    if (V < Lo || V > Hi)
        throw TUsageError{std::string(What) + " must be " + std::to_string(Lo) + " to " + std::to_string(Hi)};
    return V;
}

// Only "#" followed by six hex digits is accepted, and the alpha byte is forced to opaque:
// "#FF0000" gives 0xFFFF0000.
TColor32 ParseColor(const std::string& Text, const char* What)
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
    throw TUsageError{std::string(What) + " takes a colour as #RRGGBB: \"" + Text + "\""};
}

std::pair<int, int> ParsePair(const std::string& Text, const char* What)
{
    // Splits at the first comma; everything after it, any further comma included, goes to ParseInt
    // as the second number.
    const auto Comma = Text.find(',');
    if (Comma == std::string::npos)
        throw TUsageError{std::string(What) + " takes two numbers as A,B: \"" + Text + "\""};
    return {ParseInt(Text.substr(0, Comma), What), ParseInt(Text.substr(Comma + 1), What)};
}

// Seconds as digits with at most two decimals, 0 to 655.35; the model reads the same text.
std::string ParseDuration(const std::string& Text)
{
    // "1.25" splits into 1 and 25 and is accepted. "1.", "1.234" and "1000" fail the digit checks.
    // "700" passes them and is refused by the 655350 ms bound.
    const auto Dot = Text.find('.');
    const std::string Whole = Text.substr(0, Dot);
    const std::string Frac = Dot == std::string::npos ? "" : Text.substr(Dot + 1);
    auto Digits = [](const std::string& S) {
        return std::all_of(S.begin(), S.end(), [](char C) { return C >= '0' && C <= '9'; });
    };
    if (Whole.empty() || Whole.size() > 3 || !Digits(Whole) || !Digits(Frac) || Frac.size() > 2 ||
        (Dot != std::string::npos && Frac.empty()) || ParseDurationMs(Text) > 655350)
        throw TUsageError{"--duration must be seconds from 0 to 655.35: \"" + Text + "\""};
    return Text;
}

// Text drawing needs the platform's fonts, which need an application object; without a display
// the offscreen platform serves.
void EnsureGuiApplication()
{
    if (QCoreApplication::instance())
        return;
    // The offscreen platform is forced only when there is no display and no platform has been
    // chosen; a platform the user set is left alone.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int Argc = 1;
    static char Name[] = "loomstep-cli";
    static char* Argv[] = {Name, nullptr};
    // Kept to the end of the process: taken down among the static objects it could outlive
    // what it still refers to.
    static QGuiApplication* App = new QGuiApplication(Argc, Argv);
    (void)App;
}

// The options each generator reads, besides the speed, which all but At Once read.
std::set<std::string> OptionsOf(TTextGenerator G, const std::string& Prefix)
{
    // Type gets only the speed, Slide gets speed, length and direction, and At Once gets nothing.
    // --seed carries no prefix and belongs to Drop on either side.
    std::set<std::string> O;
    if (G != TTextGenerator::AtOnce)
        O.insert(Prefix + "-speed");
    if (G != TTextGenerator::AtOnce && G != TTextGenerator::Type)
        O.insert(Prefix + "-length");
    if (G == TTextGenerator::Slide)
        O.insert(Prefix + "-direction");
    if (G == TTextGenerator::Bounce)
        O.insert(Prefix + "-bounce");
    if (G == TTextGenerator::Flash)
        O.insert(Prefix + "-flash-color");
    if (G == TTextGenerator::Drop)
        O.insert("--seed");
    return O;
}

// Starts from the defaults passed in and overrides only the options present, each with its own
// range check. A flash colour also turns on the two-colour flash.
TTextEffectOptions EffectOptions(const std::map<std::string, std::string>& Opt, const std::string& Prefix,
                                 TTextEffectOptions O)
{
    auto Get = [&](const std::string& Name) -> const std::string* {
        const auto It = Opt.find(Prefix + Name);
        return It == Opt.end() ? nullptr : &It->second;
    };
    if (const auto* V = Get("-speed"))
        O.Speed = Ranged(*V, (Prefix + "-speed").c_str(), 0, 10);
    if (const auto* V = Get("-length"))
        O.Length = Ranged(*V, (Prefix + "-length").c_str(), 4, 104);
    if (const auto* V = Get("-direction"))
        O.Direction = Choice<int>(*V, {{"left", 0}, {"bottom", 1}, {"right", 2}, {"top", 3}}, "direction");
    if (const auto* V = Get("-bounce")) {
        const auto [X, Y] = ParsePair(*V, (Prefix + "-bounce").c_str());
        if (X < 0 || X > 10 || Y < 0 || Y > 10)
            throw TUsageError{Prefix + "-bounce steps must be 0 to 10"};
        O.BounceX = X;
        O.BounceY = Y;
    }
    if (const auto* V = Get("-flash-color")) {
        O.FlashTwoColors = true;
        O.FlashColor = ParseColor(*V, (Prefix + "-flash-color").c_str());
    }
    return O;
}

}  // namespace

// Parses the arguments and checks that each effect option belongs to a chosen effect, then builds
// the effect input. It opens the GIF and checks the memory budget. It generates the text frames
// over frame --at, inserts them after that frame and saves the document through the save pipeline.
int CmdText(const std::vector<std::string>& Args, std::ostream& Out)
{
    // Help is recognised only as the sole argument.
    if (Args.size() == 1 && (Args[0] == "--help" || Args[0] == "-h")) {
        Out << TextUsage;
        return 0;
    }
    TSaveOptions Save;
    TCommandArgs Parsed = ParseCommandArgs(Args, "text", ValueOptions, SwitchOptions,
                                                  [&](const auto& All, std::size_t& I) { return ParseSaveOption(All, I, Save); });
    const std::string& Input = Parsed.Input;
    std::map<std::string, std::string>& Opt = Parsed.Opt;
    CheckSaveOptions(Save);
    // Switches are tested through Opt as well, so ParseCommandArgs records them there as keys.
    const auto Has = [&](const char* Name) { return Opt.count(Name) > 0; };

    TTextEffectInput In;
    // Both effects default to 1, that is slide-in and slide-out.
    In.Entry = Has("--in") ? Choice<int>(Opt["--in"], EntryNames, "entry effect") : 1;
    In.Exit = Has("--out") ? Choice<int>(Opt["--out"], ExitNames, "exit effect") : 1;
    const auto EntryOpts = OptionsOf(TextEntryGenerator(In.Entry), "--in");
    const auto ExitOpts = OptionsOf(TextExitGenerator(In.Exit), "--out");
    // An effect option given for an effect that does not read it is refused, such as
    // --in-direction with --in fade-in. --seed is refused unless one of the two effects is Drop.
    for (const auto& [Name, Value] : Opt) {
        const bool EntryOnly = Name.starts_with("--in-");
        const bool ExitOnly = Name.starts_with("--out-");
        if ((EntryOnly && !EntryOpts.count(Name)) || (ExitOnly && !ExitOpts.count(Name)) ||
            (Name == "--seed" && !EntryOpts.count(Name) && !ExitOpts.count(Name)))
            throw TUsageError{Name + " does not belong to the chosen effects"};
    }
    // Values are parsed only after that check, so every value parsed belongs to a chosen effect.
    In.EntryOptions = EffectOptions(Opt, "--in", In.EntryOptions);
    In.ExitOptions = EffectOptions(Opt, "--out", In.ExitOptions);
    In.Text = Has("--text") ? Opt["--text"] : "Text";
    In.Duration = Has("--duration") ? ParseDuration(Opt["--duration"]) : "4";
    In.Color = Has("--color") ? ParseColor(Opt["--color"], "--color") : clBlack32;
    TTextFont Font;
    if (Has("--font"))
        Font.Name = Opt["--font"];
    if (Has("--size"))
        Font.Size = Ranged(Opt["--size"], "--size", 1, 500);
    Font.Bold = Has("--bold");
    Font.Italic = Has("--italic");
    Font.Underline = Has("--underline");
    Font.Antialias = Has("--antialias");
    std::optional<TRandomSource> Seeded;
    // The seeded generator lives in an optional for the whole command because In.Random points
    // into it. Without --seed, Random stays null.
    if (Has("--seed"))
        Seeded.emplace(std::uint64_t(Ranged(Opt["--seed"], "--seed", 0, 2147483647)));
    In.Random = Seeded ? &*Seeded : nullptr;

    TEditableImage Doc;
    OpenGifInput(Input, Doc);
    // --at counts from 1 and is limited to the frame count; Start counts from 0, so --at 1 writes
    // over the first frame.
    const int Start = Has("--at") ? Ranged(Opt["--at"], "--at", 1, Doc.Count) - 1 : 0;

    // Made only after the input has been read and before the painter, which needs the platform's
    // fonts.
    EnsureGuiApplication();
    const auto Painter = MakeTextPainter(Font);
    // In.S points into the picture S refers to, so S must stay alive until GenerateTextEffect has
    // run.
    const TPictureRef S = Doc.Frames[std::size_t(Start)].B.Read();
    In.S = &*S;
    In.Painter = Painter.get();
    if (Has("--pos")) {
        const auto [X, Y] = ParsePair(Opt["--pos"], "--pos");
        // The text picture may lie wholly off the frame by up to its own size. For a 100 by 20
        // picture on a 320 by 240 frame, X runs from -100 to 320 and Y from -20 to 240.
        const auto [Tw, Th] = Painter->PictureSize(TrimText(In.Text));
        if (X < -Tw || X > S->Width() || Y < -Th || Y > S->Height())
            throw TUsageError{"--pos must be from " + std::to_string(-Tw) + "," + std::to_string(-Th) + " to " +
                              std::to_string(S->Width()) + "," + std::to_string(S->Height())};
        In.CustomPos = true;
        In.PosX = X;
        In.PosY = Y;
    }
    // Counted before anything is drawn: a long text with many frames must not even be tried.
    if (!FitsMemoryBudget(TextEffectBytes(In)))
        throw TFailure{Input, OneLine(text_msg::TooLarge)};
    In.FinalRendering = true;
    const TEditableImage Frames = GenerateTextEffect(In);
    // Doc is changed in place: the generated frames go in after frame Start before the whole
    // document is saved.
    InsertTextFrames(Doc, Start, Frames);
    // Pipeline failures are charged to Input, and the save options taken by the parser's callback
    // apply here.
    SaveWithOptions(Doc, Save, Input, Opt["-o"], Out);
    return 0;
}

}  // namespace loomstep

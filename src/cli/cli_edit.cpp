// loomstep-cli edit: the whole-animation transforms, the adjustments and the frame timing tools of
// the editor, in the order given on the command line, saved through the save pipeline.

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "animation_transform.h"
#include "cli_common.h"
#include "frame_timing.h"
#include "cli_save_options.h"
#include "editable_image.h"

namespace loomstep {

namespace {

// Printed only when --help or -h is the sole argument.
constexpr const char* EditUsage =
    "Usage: loomstep-cli edit IN -o OUT.gif OPERATION... [--frames RANGE] [--smooth|--nearest] [--anchor POS]\n"
    "Operations, each on the result of the one before:\n"
    "  --resize WxH|Wx|xH|P%  Resize Animation: 1 to 30000 px, or 1 to 1000 % of both sides\n"
    "  --canvas WxH|Wx|xH|P%  Canvas Size, the pictures placed at --anchor\n"
    "  --crop X,Y,W,H         Crop Edges: keep this rectangle of every frame\n"
    "  --convert-grayscale    Convert To Grayscale: every frame\n"
    "  --grayscale            Grayscale, on the frames of --frames\n"
    "  --invert               Invert, on the frames of --frames\n"
    "  --flip h|v             Horizontal or Vertical Flip, on the frames of --frames\n"
    "  --hsl H,S,L            Hue & Saturation, each -100 to 100, on the frames of --frames\n"
    "  --dedupe[=TOL]         Remove Duplicate Frames: consecutive frames identical, or within TOL\n"
    "                         percent (0 to 100) of changed pixels, become one; their delays are\n"
    "                         added to the frame that stays\n"
    "  --speed P              Change Speed, 10 to 1000 %: delays x 100 / P in steps of 10 ms, the\n"
    "                         remainder carried, none under 20 ms; on the frames of --frames\n"
    "  --every N              Reduce Frame Rate: keep frames 1, 1+N, 1+2N ... (N 2 to 10), each\n"
    "                         taking the delays of the frames dropped after it\n"
    "  --fps F                Reduce Frame Rate to F frames a second (0.1 to 100), the same way\n"
    "  --ping-pong            Ping-Pong: the frames in reverse appended, without the last and first\n"
    "Modifiers:\n"
    "  --frames RANGE         3, 2-5, 4-, 1,3,7-9 (all), counted when the operation runs\n"
    "  --drop-time            --dedupe drops the removed frames' time instead of adding it\n"
    "  --allow-short          --speed may give delays of 10 ms (browsers play them slower)\n"
    "  --smooth, --nearest    resampling of --resize (smooth)\n"
    "  --anchor POS           top-left, top, top-right, left, center, right, bottom-left, bottom,\n"
    "                         bottom-right (center)\n"
    "  --colors, --dither, --merge-colors, --palette, --loop, --progress: as for save\n";

// Positions are numbered 1 to 9 row by row, from top-left to bottom-right, and CanvasSizeAnimation
// receives that number.
const std::map<std::string, int> Anchors = {
    {"top-left", 1}, {"top", 2},         {"top-right", 3}, {"left", 4},          {"center", 5},
    {"right", 6},    {"bottom-left", 7}, {"bottom", 8},    {"bottom-right", 9},
};

// getline yields no field after a trailing separator, so one empty part is added: "1,2," gives
// "1", "2" and "". An empty Text gives no parts.
std::vector<std::string> Split(const std::string& Text, char Sep)
{
    std::vector<std::string> Parts;
    std::string Part;
    std::istringstream In(Text);
    while (std::getline(In, Part, Sep))
        Parts.push_back(Part);
    if (!Text.empty() && Text.back() == Sep)
        Parts.emplace_back();
    return Parts;
}

// The error message names both bounds, so "--every 12" reports "--every must be 2 to 10" when
// those are the limits.
int InRange(const std::string& Text, const std::string& What, int Lo, int Hi)
{
    const int V = ParseInt(Text, What.c_str());
    if (V < Lo || V > Hi)
        throw TUsageError{What + " must be " + std::to_string(Lo) + " to " + std::to_string(Hi) + ": \"" + Text + "\""};
    return V;
}

// A decimal number from Lo to Hi, an optional '%' after it.
double DecimalInRange(std::string Text, const std::string& What, double Lo, double Hi)
{
    // One trailing '%' is dropped, so "50%" and "50" read the same.
    if (!Text.empty() && Text.back() == '%')
        Text.pop_back();
    // Only digits with at most one dot pass, and a lone "." does not: "2.5" passes, while "-1",
    // "1e2" and "." fail. A failing text gets V = -1, so one error path covers both a bad form and
    // a value out of range.
    const bool Plain = !Text.empty() && Text.find_first_not_of("0123456789.") == std::string::npos &&
                       std::count(Text.begin(), Text.end(), '.') <= 1 && Text != ".";
    const double V = Plain ? std::strtod(Text.c_str(), nullptr) : -1;
    if (!Plain || V < Lo || V > Hi) {
        std::ostringstream M;
        M << What << " must be a number from " << Lo << " to " << Hi << ": \"" << Text << "\"";
        throw TUsageError{M.str()};
    }
    return V;
}

// A size of --resize or --canvas: pixels for one or both sides, or a percentage of both.
struct TSizeArg {
    std::optional<int> W, H;
    std::optional<int> Percent;
};

// "50%" gives Percent 50, "640x" gives only W, and "x480" gives only H. A bare "x" is refused, and
// so is "640x480x2", because its height part is not a number.
TSizeArg ParseSize(const std::string& Option, const std::string& Text)
{
    TSizeArg S;
    if (!Text.empty() && Text.back() == '%') {
        S.Percent = InRange(Text.substr(0, Text.size() - 1), Option + " percent", 1, MaxTransformPercent);
        return S;
    }
    const auto X = Text.find('x');
    if (X == std::string::npos || (X == 0 && X + 1 == Text.size()))
        throw TUsageError{Option + " takes WxH, Wx, xH or P%: \"" + Text + "\""};
    if (X > 0)
        S.W = InRange(Text.substr(0, X), Option + " width", 1, MaxTransformSide);
    if (X + 1 < Text.size())
        S.H = InRange(Text.substr(X + 1), Option + " height", 1, MaxTransformSide);
    return S;
}

// The pixel size for a picture of OldW x OldH; computed sides are rounded, halves to even, and
// kept within the edits' range.
std::pair<int, int> Resolve(const TSizeArg& S, int OldW, int OldH)
{
    // Computed sides are rounded half to even and clamped to 0..MaxTransformSide, so a tiny
    // percentage can yield 0.
    auto Side = [](double V) { return std::clamp(RoundHalfEven(V), 0, MaxTransformSide); };
    // 25 % of a 301 px side is 75.25, which becomes 75.
    if (S.Percent)
        return {Side(double(OldW) * *S.Percent / 100), Side(double(OldH) * *S.Percent / 100)};
    if (S.W && S.H)
        return {*S.W, *S.H};
    // Only a width keeps the aspect ratio: 100 wide for a 200x150 picture gives 100 x 75. A
    // zero-width picture gives height 0 instead of dividing by zero.
    if (S.W)
        return {*S.W, OldW == 0 ? 0 : Side(double(*S.W) * OldH / OldW)};
    return {OldH == 0 ? 0 : Side(double(*S.H) * OldW / OldH), *S.H};
}

// 1-based frame numbers of a RANGE, checked against Count; the result is 0-based.
std::set<int> ParseFrames(const std::string& Text, int Count)
{
    // "1,3,7-9" with Count 10 gives {0, 2, 6, 7, 8}. Overlapping parts merge in the set, and every
    // number must lie within 1..Count.
    std::set<int> Out;
    for (const std::string& Part : Split(Text, ',')) {
        const auto Dash = Part.find('-');
        int From, To;
        if (Dash == std::string::npos) {
            From = To = InRange(Part, "--frames", 1, Count);
        } else {
            From = InRange(Part.substr(0, Dash), "--frames", 1, Count);
            // A dash at the end runs to the last frame, so "4-" means 4 to Count. A part like "-3"
            // fails, since its empty From part is not a number.
            To = Dash + 1 == Part.size() ? Count : InRange(Part.substr(Dash + 1), "--frames", 1, Count);
            if (To < From)
                throw TUsageError{"--frames range runs backwards: \"" + Part + "\""};
        }
        for (int I = From; I <= To; ++I)
            Out.insert(I - 1);
    }
    return Out;
}

}  // namespace

// Parsing only records the operations as closures, so their order is the command-line order. The
// input is read after parsing, then each operation runs on the result of the one before, and the
// document is saved with the shared save options.
int CmdEdit(const std::vector<std::string>& Args, std::ostream& Out)
{
    if (Args.size() == 1 && (Args[0] == "--help" || Args[0] == "-h")) {
        Out << EditUsage;
        return 0;
    }
    std::string Input, Output;
    std::optional<std::string> Frames;
    // Left unset unless given, so the conflict check below can tell whether the other modifier
    // appeared; value_or(true) later makes smooth the default.
    std::optional<bool> Smooth;
    bool KeepTime = true, AllowShort = false;
    int Anchor = DefaultAnchor;
    TSaveOptions Save;
    // Operations run once the input is read; each knows what it needs.
    struct TOperation {
        // Receives the document, the chosen 0-based frames (empty for operations that ignore
        // --frames), the smooth flag and the anchor, all fixed at run time.
        std::function<void(TEditableImage&, const std::set<int>&, bool, int)> Run;
        bool UsesFrames = false;  // works on the frames of --frames
    };
    std::vector<TOperation> Operations;
    for (std::size_t I = 0; I < Args.size(); ++I) {
        const std::string& A = Args[I];
        auto Value = [&]() -> const std::string& {
            if (I + 1 >= Args.size())
                throw TUsageError{A + " needs a value"};
            return Args[++I];
        };
        // Registers an operation with UsesFrames set, turning the sorted set into an ascending
        // vector for tools that take a frame list.
        auto OnChosenFrames = [&](std::function<void(TEditableImage&, const std::vector<int>&)> Run) {
            Operations.push_back({[Run](TEditableImage& Doc, const std::set<int>& Chosen, bool, int) {
                                      Run(Doc, std::vector<int>(Chosen.begin(), Chosen.end()));
                                  },
                                  true});
        };
        // Each chosen frame's bitmap is changed through Modify with the same adjustment.
        auto Adjust = [&](TAdjustment Adjustment) {
            OnChosenFrames([Adjustment](TEditableImage& Doc, const std::vector<int>& Chosen) {
                for (const int F : Chosen)
                    Doc.Frames[std::size_t(F)].B.Modify([&](TBitmap32& B) { ApplyAdjustment(B, Adjustment); });
            });
        };
        if (A == "-o" || A == "--output") {
            Output = Value();
        } else if (A == "--resize" || A == "--canvas") {
            const TSizeArg Size = ParseSize(A, Value());
            const bool Canvas = A == "--canvas";
            // Input is captured by reference because IN may come after this option. By the time
            // the closure runs, parsing is complete and Input holds the final path.
            Operations.push_back({[Size, Canvas, Input = std::cref(Input)](TEditableImage& Doc, const std::set<int>&,
                                                                          bool Smooth, int Anchor) {
                // The size is resolved against the screen size at run time, so "--crop ...
                // --resize 50%" halves the cropped size.
                const auto [W, H] = Resolve(Size, Doc.ScreenWidth, Doc.ScreenHeight);
                // The memory check is skipped when a side resolves to 0.
                if (W > 0 && H > 0 && !ResizeFitsMemory(Doc, W, H, false))
                    throw TFailure{Input.get(), OneLine(transform_msg::ResizeTooLarge)};
                if (Canvas)
                    CanvasSizeAnimation(Doc, W, H, Anchor);
                else
                    ResizeAnimation(Doc, W, H, Smooth);
            }});
        } else if (A == "--crop") {
            const std::string Text = Value();
            const std::vector<std::string> P = Split(Text, ',');
            if (P.size() != 4)
                throw TUsageError{"--crop takes X,Y,W,H: \"" + Text + "\""};
            // Only the origin is bounded by MaxTransformSide here, since the animation's size is
            // unknown until it is read. W and H may reach past the picture, and CropAnimation
            // receives the right and bottom edges as X + W and Y + H.
            const int X = InRange(P[0], "--crop X", 0, MaxTransformSide - 1);
            const int Y = InRange(P[1], "--crop Y", 0, MaxTransformSide - 1);
            const int W = InRange(P[2], "--crop W", 1, MaxTransformSide);
            const int H = InRange(P[3], "--crop H", 1, MaxTransformSide);
            Operations.push_back({[X, Y, W, H, Text](TEditableImage& Doc, const std::set<int>&, bool, int) {
                // An origin outside the current screen is still reported as a usage error, even
                // though it is only found after reading.
                if (X >= Doc.ScreenWidth || Y >= Doc.ScreenHeight)
                    throw TUsageError{"--crop " + Text + " lies outside the " + std::to_string(Doc.ScreenWidth) + "x" +
                                      std::to_string(Doc.ScreenHeight) + " animation"};
                CropAnimation(Doc, {X, Y, X + W, Y + H});
            }});
        } else if (A == "--convert-grayscale") {
            // Not marked UsesFrames, so --frames has no effect on it.
            Operations.push_back({[](TEditableImage& Doc, const std::set<int>&, bool, int) { Doc.GrayScale(); }});
        } else if (A == "--grayscale") {
            Adjust({TAdjustKind::akGrayscale});
        } else if (A == "--invert") {
            Adjust({TAdjustKind::akInvert});
        } else if (A == "--flip") {
            Adjust({Choice<TAdjustKind>(Value(), {{"h", TAdjustKind::akHorizFlip}, {"v", TAdjustKind::akVertFlip}}, "flip")});
        } else if (A == "--hsl") {
            const std::string Text = Value();
            const std::vector<std::string> P = Split(Text, ',');
            if (P.size() != 3)
                throw TUsageError{"--hsl takes H,S,L: \"" + Text + "\""};
            Adjust({TAdjustKind::akHSL, InRange(P[0], "--hsl hue", -100, 100), InRange(P[1], "--hsl saturation", -100, 100),
                    InRange(P[2], "--hsl lightness", -100, 100)});
        } else if (A == "--dedupe" || A.starts_with("--dedupe=")) {
            // substr(9) is the text after "--dedupe=", so "--dedupe=2.5" gives 2.5 %. An empty
            // value after '=' is refused.
            const double Tolerance =
                A == "--dedupe" ? 0 : DecimalInRange(A.substr(9), "--dedupe tolerance", 0, MaxDuplicateTolerance);
            // KeepTime is captured by reference, so --drop-time applies even when it comes after
            // --dedupe. AllowShort below works the same way.
            Operations.push_back({[Tolerance, &KeepTime](TEditableImage& Doc, const std::set<int>&, bool, int) {
                FoldFrames(Doc, FindDuplicateFrames(Doc, Tolerance), KeepTime);
            }});
        } else if (A == "--speed") {
            const int Percent = InRange(Value(), "--speed", MinSpeedPercent, MaxSpeedPercent);
            OnChosenFrames([Percent, &AllowShort](TEditableImage& Doc, const std::vector<int>& Chosen) {
                ChangeSpeed(Doc, Chosen, Percent, AllowShort);
            });
        } else if (A == "--every") {
            const int N = InRange(Value(), "--every", MinKeepEvery, MaxKeepEvery);
            Operations.push_back({[N](TEditableImage& Doc, const std::set<int>&, bool, int) {
                // Dropped frames' delays are always added to the frame kept before them, which
                // --drop-time cannot change.
                FoldFrames(Doc, FramesDroppedKeepingEvery(Doc, N), true);
            }});
        } else if (A == "--fps") {
            const double Fps = DecimalInRange(Value(), "--fps", MinTargetFps, MaxTargetFps);
            Operations.push_back({[Fps](TEditableImage& Doc, const std::set<int>&, bool, int) {
                FoldFrames(Doc, FramesDroppedForRate(Doc, Fps), true);
            }});
        } else if (A == "--ping-pong") {
            Operations.push_back({[](TEditableImage& Doc, const std::set<int>&, bool, int) {
                // The new order is built from the frame count at this point, after any earlier
                // operations.
                ArrangeFrames(Doc, PingPongOrder(Doc.Count));
            }});
        } else if (A == "--drop-time") {
            KeepTime = false;
        } else if (A == "--allow-short") {
            AllowShort = true;
        } else if (A == "--frames") {
            Frames = Value();
        } else if (A == "--smooth" || A == "--nearest") {
            // Repeating the same modifier is accepted; only giving the opposite one is refused.
            if (Smooth && *Smooth != (A == "--smooth"))
                throw TUsageError{"--smooth and --nearest exclude each other"};
            Smooth = A == "--smooth";
        } else if (A == "--anchor") {
            Anchor = Choice<int>(Value(), Anchors, "anchor");
        } else if (A == "--delay" || A == "--fit") {
            // Refused here by name, before ParseSaveOption would accept them.
            throw TUsageError{A + " belongs to save, not to edit"};
        } else if (ParseSaveOption(Args, I, Save)) {
        } else if (A.starts_with("-") && A.size() > 1) {
            throw TUsageError{"unknown option " + A};
        } else if (Input.empty()) {
            Input = A;
        } else {
            throw TUsageError{"edit takes one IN"};
        }
    }
    if (Input.empty() || Output.empty())
        throw TUsageError{"edit needs IN and -o OUT.gif"};
    if (Operations.empty())
        throw TUsageError{"edit needs at least one operation"};
    // Save options are checked before the input is read, so a bad value fails without loading the
    // file.
    CheckSaveOptions(Save);

    TEditableImage Doc;
    OpenGifInput(Input, Doc);
    // RANGE is read against the animation as each operation that uses it finds it, since the frame
    // timing tools change the frame count on the way; when none uses it, against IN.
    auto Chosen = [&] {
        std::set<int> Set;
        if (Frames)
            return ParseFrames(*Frames, Doc.Count);
        for (int I = 0; I < Doc.Count; ++I)
            Set.insert(I);
        return Set;
    };
    if (std::none_of(Operations.begin(), Operations.end(), [](const TOperation& O) { return O.UsesFrames; }))
        Chosen();
    for (const auto& Operation : Operations)
        Operation.Run(Doc, Operation.UsesFrames ? Chosen() : std::set<int>(), Smooth.value_or(true), Anchor);
    SaveWithOptions(Doc, Save, Input, Output, Out);
    return 0;
}

}  // namespace loomstep

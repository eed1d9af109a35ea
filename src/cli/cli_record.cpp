// loomstep-cli record: the screen recorder without a window, for scripts.

#include <csignal>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>

#include <QCoreApplication>

#include "cli_common.h"
#include "cli_save_options.h"
#include "memory_budget.h"
#include "screen_recorder.h"

namespace loomstep {

namespace {

// Set by the signal handler and polled both by the record loop and by the portal's stop callback.
// Being volatile sig_atomic_t lets a handler write it.
volatile std::sig_atomic_t StopRequested = 0;

// SIGINT and SIGTERM end the recording (the file is still written) while the object lives.
class TStopSignals {
public:
    // Clears the flag before installing the handler, so a stop left over from an earlier recording
    // does not end this one at once. The previous actions are kept for the destructor.
    TStopSignals()
    {
        StopRequested = 0;
        struct sigaction Action {};
        // A lambda that captures nothing converts to the plain function pointer that sa_handler
        // needs.
        Action.sa_handler = [](int) { StopRequested = 1; };
        sigemptyset(&Action.sa_mask);
        sigaction(SIGINT, &Action, &FOldInt);
        sigaction(SIGTERM, &Action, &FOldTerm);
    }
    // Puts back the actions saved at construction, so Ctrl+C behaves as before once the recording
    // is done.
    ~TStopSignals()
    {
        sigaction(SIGINT, &FOldInt, nullptr);
        sigaction(SIGTERM, &FOldTerm, nullptr);
    }
    // Not copyable: each copy would restore the old handlers again when it is destroyed.
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

private:
    struct sigaction FOldInt {}, FOldTerm {};
};

// Seconds with an optional fraction, in microseconds; Min and Max in seconds.
std::int64_t ParseSeconds(const std::string& Text, const std::string& Name, double Min, double Max)
{
    std::size_t Used = 0;
    double V = -1;
    // Only digits and dots get through, so signs, exponents, blanks and words such as inf, which
    // stod would accept, are refused before parsing.
    bool Digits = !Text.empty() && Text.find_first_not_of("0123456789.") == std::string::npos;
    try {
        if (Digits) V = std::stod(Text, &Used);
    } catch (const std::exception&) {
        Digits = false;
    }
    // stod stops at the second dot of "1.2.3", so Used falls short of the size and the text is
    // refused.
    if (!Digits || Used != Text.size() || !(V >= Min && V <= Max)) {
        std::ostringstream Msg;
        Msg << Name << " takes seconds from " << Min << " to " << Max << ": \"" << Text << "\"";
        if (Name == "--duration") Msg << " (leave it out to record until Ctrl+C)";
        throw TUsageError{Msg.str()};
    }
    // "1.5" gives 1.5 * 1e6 = 1500000 microseconds, rounded to the nearest whole one.
    return std::llround(V * 1e6);
}

TRect ParseArea(const std::string& Text)
{
    std::vector<int> V;
    std::string Field;
    // The loop runs one past the end so that the last field is parsed too. An empty field, as in
    // "1,,3,4", still goes to ParseInt.
    for (std::size_t I = 0; I <= Text.size(); ++I) {
        if (I == Text.size() || Text[I] == ',') {
            V.push_back(ParseInt(Field, "--area"));
            Field.clear();
        } else {
            Field += Text[I];
        }
    }
    if (V.size() != 4) throw TUsageError{"--area takes X,Y,W,H: \"" + Text + "\""};
    if (V[2] <= 0 || V[3] <= 0) throw TUsageError{"--area needs a width and a height above 0: \"" + Text + "\""};
    if (std::abs(V[0]) > 100000 || std::abs(V[1]) > 100000 || V[2] > 100000 || V[3] > 100000)
        throw TUsageError{"--area is out of range: \"" + Text + "\""};
    // Width and height become far edges: "10,20,30,40" gives 10, 20, 40, 60.
    return {V[0], V[1], V[0] + V[2], V[1] + V[3]};
}

std::uint32_t ParseWindow(const std::string& Text)
{
    std::size_t Used = 0;
    unsigned long long V = 0;
    try {
        V = std::stoull(Text, &Used, 0);  // decimal, or 0x... as xwininfo prints it
    } catch (const std::exception&) {
        Used = 0;
    }
    // stoull accepts a leading minus and wraps the value, so a '-' is refused explicitly. Zero and
    // values wider than 32 bits are not taken as window ids.
    if (Used == 0 || Used != Text.size() || V == 0 || V > 0xFFFFFFFFull || Text[0] == '-')
        throw TUsageError{"--window takes a window id (decimal or 0x hex): \"" + Text + "\""};
    return std::uint32_t(V);
}

// The portal talks over the session bus, which needs an application object.
void EnsureCoreApplication()
{
    // An application made elsewhere is reused. Otherwise one is made once, with static arguments,
    // because QCoreApplication keeps referring to argc and argv.
    if (QCoreApplication::instance()) return;
    static int Argc = 1;
    static char Name[] = "loomstep-cli";
    static char* Argv[] = {Name, nullptr};
    // Never deleted, so it lives until the process ends.
    static QCoreApplication* App = new QCoreApplication(Argc, Argv);
    (void)App;
}

std::string Megabytes(std::uint64_t Bytes)
{
    std::ostringstream S;
    // Binary megabytes with one decimal: 1572864 bytes prints "1.5 MB".
    S << std::fixed << std::setprecision(1) << double(Bytes) / (1024.0 * 1024.0) << " MB";
    return S.str();
}

}  // namespace

// Parses the options and checks that they suit the chosen backend, then opens the capture source.
// It records until the recorder finishes or a signal stops it. Finally it turns the frames into a
// looping document and writes it through the save pipeline. Usage errors come as TUsageError, and
// other failures as TFailure on the output.
int CmdRecord(const std::vector<std::string>& Args, std::ostream& Out)
{
    std::string Output;
    std::optional<TCaptureTarget> Target;
    TRecordOptions Options;
    std::optional<std::int64_t> Duration;
    bool Pointer = true;
    std::string Backend;
    TSaveOptions Save;
    // Only one capture target may be given; a second --area, --window or --screen is a usage
    // error.
    auto SetTarget = [&](const TCaptureTarget& T) {
        if (Target) throw TUsageError{"record takes one of --area, --window and --screen"};
        Target = T;
    };
    for (std::size_t I = 0; I < Args.size(); ++I) {
        const std::string& A = Args[I];
        auto Value = [&]() -> const std::string& {
            if (I + 1 >= Args.size()) throw TUsageError{A + " needs a value"};
            return Args[++I];
        };
        if (A == "-o" || A == "--output") {
            Output = Value();
        } else if (A == "--area") {
            SetTarget({TCaptureKind::ckArea, ParseArea(Value()), 0, 0});
        } else if (A == "--window") {
            SetTarget({TCaptureKind::ckWindow, {}, ParseWindow(Value()), 0});
        } else if (A == "--screen") {
            int N = 0;
            // The monitor number is optional. The next argument is taken only when it starts with
            // a digit, so "--screen -o out.gif" leaves N at 0.
            if (I + 1 < Args.size() && !Args[I + 1].empty() && std::isdigit(static_cast<unsigned char>(Args[I + 1][0]))) {
                N = ParseInt(Args[++I], "--screen");
                if (N < 1 || N > 64) throw TUsageError{"--screen takes a monitor number from 1"};
            }
            SetTarget({TCaptureKind::ckScreen, {}, 0, N});
        } else if (A == "--fps") {
            Options.Fps = ParseInt(Value(), "--fps");
            if (Options.Fps < MinRecordFps || Options.Fps > MaxRecordFps) throw TUsageError{"--fps must be from 1 to 60"};
        } else if (A == "--duration") {
            Duration = ParseSeconds(Value(), A, 0.01, 86400);
        } else if (A == "--delay-start") {
            Options.DelayStart = ParseSeconds(Value(), A, 0, 3600);
        } else if (A == "--no-pointer") {
            Pointer = false;
        } else if (A == "--backend") {
            Backend = Value();
            if (Backend != "x11" && Backend != "portal") throw TUsageError{"--backend takes x11 or portal: \"" + Backend + "\""};
        } else if (ParseSaveOption(Args, I, Save)) {
        } else if (A.starts_with("-") && A.size() > 1) {
            throw TUsageError{"unknown option " + A};
        } else {
            throw TUsageError{"record takes no input file: \"" + A + "\""};
        }
    }
    if (Output.empty()) throw TUsageError{"record needs -o OUT.gif"};
    if (!Target) throw TUsageError{"record needs --area X,Y,W,H, --window ID or --screen [N]"};
    CheckSaveOptions(Save);
    // Backend is empty when --backend was not given.
    const TCaptureBackend Chosen = ChooseCaptureBackend(Backend);
    if (Chosen == TCaptureBackend::cbPortal && Target->Kind == TCaptureKind::ckWindow)
        throw TUsageError{"--window names an X11 window; through the portal, choose the window in its dialog (--screen)"};
    if (Chosen == TCaptureBackend::cbPortal && Target->Kind == TCaptureKind::ckScreen && Target->Screen > 0)
        throw TUsageError{"through the portal the monitor is chosen in its dialog: --screen takes no number"};
    // Without --duration MaxLength is 0; the --duration message describes leaving the option out
    // as recording until Ctrl+C.
    Options.MaxLength = Duration.value_or(0);

    // Installed before the source is opened, so a signal during the portal's dialog already sets
    // the flag that the portal's callback polls.
    TStopSignals Signals;
    std::unique_ptr<TScreenSource> Source;
    try {
        if (Chosen == TCaptureBackend::cbX11) {
            Source = OpenX11Source({}, *Target, Pointer);
        } else {
            EnsureCoreApplication();
            Source = OpenPortalSource(*Target, Pointer, [] { return StopRequested != 0; });
        }
    } catch (const ECaptureError& E) {
        // Capture errors marked as usage are reported as usage errors; all others are charged to
        // the output file.
        if (E.Usage()) throw TUsageError{E.what()};
        throw TFailure{Output, E.what()};
    }

    TScreenRecorder Recorder(std::move(Source), Options);
    Recorder.Start();
    // While a wait returns false, a pending signal stops the recorder and the progress line is
    // redrawn in place with \r.
    while (!Recorder.WaitFinished(100)) {
        if (StopRequested) Recorder.Stop();
        if (Save.Progress) {
            const TRecordStatus S = Recorder.Status();
            std::cerr << "\rrecording " << std::fixed << std::setprecision(1) << double(S.Elapsed) / 1e6 << " s, " << S.Frames
                      << " frames, " << Megabytes(S.Bytes) << "   " << std::flush;
        }
    }
    // Called after the loop as well, which also covers a recording that ended by its duration or
    // by itself.
    Recorder.Stop();
    if (Save.Progress) std::cerr << '\n';
    const TRecordStatus Status = Recorder.Status();
    const std::unique_ptr<TCompactFrames> Frames = Recorder.TakeFrames();
    // No frames is a failure: with the recorder's own message when it failed, otherwise the
    // no-frames message.
    if (!Frames || Frames->Count() == 0)
        throw TFailure{Output, Status.End == TRecordEnd::reFailed ? Status.Message : record_msg::NoFrames};
    // The frames taken are kept: a recording cut short is still written, with the reason.
    if (!Status.Message.empty()) std::cerr << "loomstep-cli: record: " << Status.Message << '\n';

    // The memory budget is checked before the compact frames are expanded into a full document.
    if (!FitsMemoryBudget(RecordingBytes(*Frames, 1, 1))) throw TFailure{Output, record_msg::TooLargeCli};
    TEditableImage Doc;
    // A recording loops by default; a --loop option replaces this inside SaveWithOptions.
    Doc.Looping = true;
    InsertRecordedFrames(Doc, ExpandRecording(*Frames, 1, 1), -1);
    SaveWithOptions(Doc, Save, Output, Output, Out);
    return 0;
}

}  // namespace loomstep

/*
 * Turns the video command line into an import and a save. CmdVideo reads its own options, hands
 * each unknown argument to the save-option parser and converts --from and --to into microseconds
 * with ParseVideoTime. It then opens the decoder, reads the video's information and works out the
 * time range, the frame step and the output size. The expected memory is checked before any frame
 * is decoded. The chosen range is imported into a looping document, which is then saved through
 * SaveWithOptions.
 */
#include "cli_video.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <optional>

#include "cli_save_options.h"
#include "ff_decoder.h"
#include "video_import.h"

namespace loomstep {

// Splits at every colon, so "1:02.5" gives "1" and "02.5", which is 62.5 seconds or 62,500,000
// microseconds, and "2.5" alone is 2,500,000. Empty text yields one empty field and returns -1.
long long ParseVideoTime(const std::string& Text)
{
    // Up to three fields separated by colons; only the last may have a fraction.
    std::vector<std::string> Fields(1);
    for (char C : Text) {
        if (C == ':') Fields.emplace_back();
        else Fields.back() += C;
    }
    // Four or more fields, as in "1:2:3:4", are not a time.
    if (Fields.size() > 3) return -1;
    long double Seconds = 0;
    for (std::size_t I = 0; I < Fields.size(); ++I) {
        const std::string& F = Fields[I];
        const bool Last = I + 1 == Fields.size();
        // At most 12 characters per field keeps the value small enough for stold; an empty field,
        // as in "1::2", fails here.
        if (F.empty() || F.size() > 12) return -1;
        int Dots = 0;
        for (char C : F) {
            if (C == '.') ++Dots;
            else if (C < '0' || C > '9') return -1;
        }
        // Only the last field may carry one dot, so "1.5:00" and a bare "." return -1.
        if (Dots > (Last ? 1 : 0) || F == ".") return -1;
        const long double V = std::stold(F);
        // Minutes and seconds after a colon stay below 60.
        if (I > 0 && V >= 60) return -1;
        Seconds = Seconds * 60 + V;
    }
    // Caps the total at a billion seconds, which keeps the microsecond count well inside long
    // long.
    if (Seconds > 1e9) return -1;
    return std::llround(double(Seconds * 1e6L));
}

namespace {

// The size asked for with --size: either pixel sides or, when Percent is set, a share of the
// video's own size.
struct TSize {
    int Width = 0, Height = 0;  // pixels
    int Percent = 0;            // of the video's size, when not 0
};

// "50%" sets only Percent to 50, and "640x480" sets the two sides. ParseInt reports non-numeric
// text for both halves.
TSize ParseSize(const std::string& Text)
{
    TSize S;
    if (!Text.empty() && Text.back() == '%') {
        S.Percent = ParseInt(Text.substr(0, Text.size() - 1), "--size");
        if (S.Percent < 1 || S.Percent > 1000) throw TUsageError{"--size takes 1% to 1000%"};
        return S;
    }
    const auto X = Text.find('x');
    if (X == std::string::npos) throw TUsageError{"--size takes WxH or N%"};
    S.Width = ParseInt(Text.substr(0, X), "--size");
    S.Height = ParseInt(Text.substr(X + 1), "--size");
    if (S.Width < 1 || S.Width > 30000 || S.Height < 1 || S.Height > 30000)
        throw TUsageError{"--size takes 1 to 30000 pixels for each side"};
    return S;
}

// Turns a -1 from ParseVideoTime into a usage error that names the option and shows both accepted
// forms.
long long TimeOption(const std::string& Name, const std::string& Text)
{
    const long long T = ParseVideoTime(Text);
    if (T < 0) throw TUsageError{Name + " takes seconds (2.5) or [HH:]MM:SS[.fff]: \"" + Text + "\""};
    return T;
}

}  // namespace

int CmdVideo(const std::vector<std::string>& Args, std::ostream& Out)
{
    std::string Input, Output;
    std::optional<long long> From, To;
    std::optional<int> Every;
    std::optional<TSize> Size;
    bool Nearest = false;
    TSaveOptions Save;
    for (std::size_t I = 0; I < Args.size(); ++I) {
        const std::string& A = Args[I];
        auto Value = [&]() -> const std::string& {
            if (I + 1 >= Args.size()) throw TUsageError{A + " needs a value"};
            return Args[++I];
        };
        if (A == "-o" || A == "--output") {
            Output = Value();
        } else if (A == "--from") {
            From = TimeOption(A, Value());
        } else if (A == "--to") {
            To = TimeOption(A, Value());
        } else if (A == "--every") {
            Every = ParseInt(Value(), "--every");
            if (*Every < 1) throw TUsageError{"--every must be 1 or more"};
        } else if (A == "--size") {
            Size = ParseSize(Value());
        } else if (A == "--nearest") {
            Nearest = true;
        } else if (ParseSaveOption(Args, I, Save)) {
        } else if (A.starts_with("-") && A.size() > 1) {
            throw TUsageError{"unknown option " + A};
        } else if (Input.empty()) {
            Input = A;
        } else {
            throw TUsageError{"video takes one IN"};
        }
    }
    if (Input.empty() || Output.empty()) throw TUsageError{"video needs IN and -o OUT.gif"};
    CheckSaveOptions(Save);

    TFFDecoder Decoder;
    if (!Decoder.LoadFile(Input)) throw TFailure{Input, "The file cannot be opened as a video"};
    const TVideoInfo Info = ReadVideoInfo(Decoder);
    // A file whose stream yields no decodable frame is rejected here, before any budget or import
    // work.
    if (!Info.HasVideo || (!Decoder.HasFrame() && !Decoder.Decode())) throw TFailure{Input, video_msg::NoVideo};

    std::int64_t Start = From.value_or(0);
    // With no --to the range runs to the duration, or to the largest time when the duration is
    // unknown (0 or less).
    std::int64_t End = To ? *To : (Info.Duration > 0 ? Info.Duration : std::numeric_limits<std::int64_t>::max());
    // A reversed range is accepted: --from 10 --to 5 imports from 5 to 10 seconds.
    if (End < Start) std::swap(Start, End);
    TVideoImportOptions Options;
    Options.StartPTS = Start;
    Options.EndPTS = End;
    // Without --every, the step comes from DefaultReduction applied to the video's frame interval.
    Options.Every = Every.value_or(DefaultReduction(Info.FrameInterval));
    Options.Smooth = !Nearest;
    Options.FrameInterval = Info.FrameInterval;
    Options.Width = Decoder.Width();
    Options.Height = Decoder.Height();
    if (Size && Size->Percent > 0) {
        // 1920 x 1080 at 50% gives 960 x 540. std::max keeps a tiny percentage from producing a
        // zero side.
        Options.Width = std::max(1, RoundHalfEven(Decoder.Width() * Size->Percent / 100.0));
        Options.Height = std::max(1, RoundHalfEven(Decoder.Height() * Size->Percent / 100.0));
    } else if (Size) {
        Options.Width = Size->Width;
        Options.Height = Size->Height;
    }
    // Only for the frame count, the end is held to the known duration. std::max(Start, RangeEnd)
    // makes a start past the end count as an empty range.
    const std::int64_t RangeEnd = Info.Duration > 0 ? std::min(End, Info.Duration) : End;
    const std::int64_t Kept = KeptFrameCount(RangeFrameCount(Start, std::max(Start, RangeEnd), Info), Options.Every);
    if (!FitsVideoImportBudget(VideoImportBytes(Kept, Options.Width, Options.Height)))
        throw TFailure{Input, OneLine(video_msg::TooLarge)};
    if (Save.Progress)
        Options.OnProgress = [](int Percent) {
            // Draws a 40-character bar over the same line with \r; at 50% that is 20 '#' and 20
            // spaces.
            std::cerr << "\rreading [" << std::string(std::size_t(Percent * 40 / 100), '#')
                      << std::string(std::size_t(40 - Percent * 40 / 100), ' ') << "] " << Percent << "%";
            return true;
        };

    TEditableImage Doc;
    // Set before the import, so an imported video loops unless the save options change it.
    Doc.Looping = true;
    const TVideoImportResult Result = ImportVideoRange(Decoder, Options, Doc);
    if (Save.Progress) std::cerr << '\n';
    // A budget refusal during the import is reported with the same message as the estimate check
    // above.
    if (Result == TVideoImportResult::irTooLarge) throw TFailure{Input, OneLine(video_msg::TooLarge)};
    if (Result != TVideoImportResult::irDone) throw TFailure{Input, video_msg::NoFrame};
    SaveWithOptions(Doc, Save, Input, Output, Out);
    return 0;
}

}  // namespace loomstep

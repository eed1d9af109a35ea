// loomstep-cli export: the animation written in another format than GIF.

#include <QFile>
#include <QString>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>

#include "avi_writer.h"
#include "animation_file.h"
#include "cli_common.h"
#include "cli_export_swf.h"
#include "editable_image.h"
#include "file_io.h"
#include "picture_loader.h"
#include "web_export.h"

namespace loomstep {

namespace {

// An option's name and whether the next argument is its value.
struct TOption {
    const char* Name;
    bool TakesValue;
};

struct TExportRequest {
    std::string In;
    std::string Out;
    std::map<std::string, std::string> Options;  // the format's options as given

    // Returns nullopt when the option was not given. A switch that was given yields an empty
    // string, so has_value tells presence apart.
    std::optional<std::string> Option(const std::string& Name) const
    {
        const auto It = Options.find(Name);
        return It == Options.end() ? std::nullopt : std::optional(It->second);
    }
};

using TExportCheck = void (*)(const TExportRequest&);
using TExportRun = void (*)(const TExportRequest&, const TEditableImage&, std::ostream&);

// One output format: the option naming OUT, the options that belong to it, the check of their
// values (before anything is read) and the export.
struct TExportFormat {
    const char* Flag;
    std::vector<TOption> Options;
    TExportCheck Check;
    TExportRun Run;
};

std::filesystem::path FsPath(const std::string& Path)
{
    return std::filesystem::path(Path);
}

// Any exception from the AVI writer becomes a failure naming OUT.
void WriteAvi(const TExportRequest& R, const TEditableImage& Doc, std::ostream&)
{
    try {
        ExportAvi(Doc, FsPath(R.Out));
    } catch (const std::exception& E) {
        throw TFailure{R.Out, OneLine(E.what())};
    }
}

void NoCheck(const TExportRequest&) {}

void CheckHtml(const TExportRequest& R)
{
    // An absent --border counts as "0".
    const std::string Border = R.Option("--border").value_or("0");
    // At most five digits keeps stoi within int before the bound is checked: "30000" passes, while
    // "30001", "-1" and "" fail.
    const bool Digits = !Border.empty() && Border.size() <= 5 &&
                        std::all_of(Border.begin(), Border.end(), [](unsigned char C) { return std::isdigit(C); });
    if (!Digits || std::stoi(Border) > 30000)
        throw TUsageError{"--border must be a whole number from 0 to 30000"};
}

// Relies on CheckHtml having run, so the stoi of Border cannot throw here.
void WriteHtml(const TExportRequest& R, const TEditableImage& Doc, std::ostream&)
{
    auto Text = [&](const char* Name, const char* Default = "") {
        return QString::fromStdString(R.Option(Name).value_or(Default));
    };
    const std::string Border = R.Option("--border").value_or("0");
    THtmlCodeInput In;
    // Only IN's file name, without its folder, goes into the code, decoded from the local 8-bit
    // file name encoding.
    In.ImageName = QFile::decodeName(QByteArray::fromStdString(FsPath(R.In).filename().string()));
    In.ImageWidth = QString::number(Doc.ScreenWidth);
    In.ImageHeight = QString::number(Doc.ScreenHeight);
    In.Hint = Text("--alt");
    In.Border = QString::number(std::stoi(Border));
    In.Address = Text("--href");
    In.Target = Text("--target");
    const QByteArray Code = GenerateHtmlCode(In).toUtf8();
    try {
        // The generated code is written as its UTF-8 bytes in one atomic write.
        WriteFileAtomic(FsPath(R.Out), std::span(reinterpret_cast<const std::uint8_t*>(Code.data()), std::size_t(Code.size())));
    } catch (const std::exception& E) {
        throw TFailure{R.Out, OneLine(E.what())};
    }
}

// --play-once is only allowed together with --sound, and an empty --sound value is refused.
void CheckSwf(const TExportRequest& R)
{
    const std::optional<std::string> Sound = R.Option("--sound");
    if (R.Option("--play-once") && !Sound)
        throw TUsageError{"--play-once needs --sound"};
    if (Sound && Sound->empty())
        throw TUsageError{"--sound needs a file name"};
}

void WriteSwf(const TExportRequest& R, const TEditableImage& Doc, std::ostream& Out)
{
    TSwfExportArgs Args;
    Args.Output = R.Out;
    Args.Link = R.Option("--link").value_or("http://");
    Args.Sound = R.Option("--sound").value_or("");
    Args.PlayOnce = R.Option("--play-once").has_value();
    ExportSwf(Doc, R.In, Args, Out);
}

// The table is built once, on first use. --avi has no options.
const std::vector<TExportFormat>& Formats()
{
    static const std::vector<TExportFormat> List = {
        {"--avi", {}, NoCheck, WriteAvi},
        {"--html", {{"--alt", true}, {"--border", true}, {"--href", true}, {"--target", true}}, CheckHtml, WriteHtml},
        {"--swf", {{"--link", true}, {"--sound", true}, {"--play-once", false}}, CheckSwf, WriteSwf},
    };
    return List;
}

// IN as the editor opens it: a GIF as its frames, another picture as one frame.
void OpenInput(const std::string& In, TEditableImage& Doc)
{
    // Animation files go through the GIF path and its no-frames check.
    if (IsAnimationFile(In))
        return OpenGifInput(In, Doc);
    try {
        TBitmap32 Picture;
        LoadPictureToBitmap32(FsPath(In), Picture);
        // A still picture becomes the document's single frame, fitted at the top left.
        Doc.AddFrame(&Picture, TFrameResizeMode::tfrmFitTopLeft);
    } catch (const std::exception& E) {
        throw TFailure{In, OneLine(E.what())};
    }
    if (Doc.Empty)
        throw TFailure{In, "The file holds no frames"};
}

}  // namespace

// The format flag takes OUT as its value and must appear exactly once. Format options are
// collected first and matched to the chosen format afterwards, and the values are checked before
// IN is read.
int CmdExport(const std::vector<std::string>& Args, std::ostream& Out)
{
    TExportRequest Request;
    const TExportFormat* Format = nullptr;
    std::vector<std::string> Given;  // format options, checked once the format is known
    for (std::size_t I = 0; I < Args.size(); ++I) {
        const std::string& A = Args[I];
        auto Value = [&]() -> const std::string& {
            if (I + 1 >= Args.size())
                throw TUsageError{A + " needs a value"};
            return Args[++I];
        };
        const auto F = std::find_if(Formats().begin(), Formats().end(), [&](const TExportFormat& X) { return A == X.Flag; });
        if (F != Formats().end()) {
            if (Format)
                throw TUsageError{"export takes exactly one of --avi, --html, --swf"};
            Format = &*F;
            Request.Out = Value();
            continue;
        }
        std::optional<TOption> Known;
        // All formats' options are searched, so an option of another format gets past this loop
        // and is refused below with a message naming the format.
        for (const TExportFormat& X : Formats())
            for (const TOption& O : X.Options)
                if (A == O.Name)
                    Known = O;
        if (Known) {
            Request.Options[A] = Known->TakesValue ? Value() : std::string();
            Given.push_back(A);
        } else if (A.starts_with("-") && A.size() > 1) {
            throw TUsageError{"unknown option " + A};
        } else if (Request.In.empty()) {
            Request.In = A;
        } else {
            throw TUsageError{"export takes one IN"};
        }
    }
    if (Request.In.empty() || !Format)
        throw TUsageError{"export needs IN and one of --avi OUT.avi, --html OUT.html, --swf OUT.swf"};
    for (const std::string& Name : Given)
        if (std::none_of(Format->Options.begin(), Format->Options.end(), [&](const TOption& O) { return Name == O.Name; }))
            throw TUsageError{Name + " does not belong to " + Format->Flag};
    Format->Check(Request);

    TEditableImage Doc;
    OpenInput(Request.In, Doc);
    // Out is passed to every format, but only WriteSwf uses it.
    Format->Run(Request, Doc, Out);
    return 0;
}

}  // namespace loomstep

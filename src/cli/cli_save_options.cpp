#include "cli_save_options.h"

#include "file_io.h"
#include "gif_image.h"
#include "keep_save.h"
#include "project_file.h"

namespace loomstep {

bool ParseSaveOption(const std::vector<std::string>& Args, std::size_t& I, TSaveOptions& Options)
{
    const std::string& A = Args[I];
    auto Value = [&]() -> const std::string& {
        if (I + 1 >= Args.size())
            throw TUsageError{A + " needs a value"};
        return Args[++I];
    };
    if (A == "--colors") {
        Options.PlainChoice = true;
        Options.Colors = ParseColors(Value());
    } else if (A == "--dither") {
        Options.PlainChoice = true;
        Options.Dither = ParseDither(Value());
    } else if (A == "--merge-colors") {
        Options.PlainChoice = true;
        Options.MergeColors = true;
    } else if (A == "--palette") {
        Options.PlainChoice = true;
        Options.SharedPalette = Choice<bool>(Value(), {{"shared", true}, {"per-frame", false}}, "palette");
    } else if (A == "--grayscale") {
        Options.PlainChoice = true;
        Options.Grayscale = true;
    } else if (A == "--loop") {
        Options.Loop = ParseLoop(Value());
    } else if (A == "--reencode-all") {
        Options.ReencodeAll = true;
    } else if (A == "--progress") {
        Options.Progress = true;
    } else if (A == "--quality") {
        Options.Quality.Quality = ParseInt(Value(), "--quality");
        if (*Options.Quality.Quality < 1 || *Options.Quality.Quality > 100)
            throw TUsageError{"--quality must be from 1 to 100"};
    } else if (A == "--max-size") {
        Options.Quality.MaxSize = ParseByteSize(Value());
        if (!Options.Quality.MaxSize)
            throw TUsageError{"--max-size must be a positive number of bytes, optionally with k or M"};
    } else {
        return false;
    }
    return true;
}

void CheckSaveOptions(const TSaveOptions& Options)
{
    if (Options.Quality.Active() && Options.PlainChoice)
        throw TUsageError{"--quality and --max-size choose colours, dithering and palette themselves"};
}

void SaveWithOptions(TEditableImage& Doc, const TSaveOptions& Options, const std::string& Input,
                     const std::string& Output, std::ostream& Out)
{
    CheckSaveOptions(Options);
    auto Fail = [](const std::string& File, const std::exception& E) { return TFailure{File, OneLine(E.what())}; };
    if (Options.Loop) {
        Doc.Looping = Options.Loop->first;
        Doc.RepeatCount = Options.Loop->second;
    }
    if (Options.Progress)
        Doc.OnProgress = ProgressBar();
    if (HasProjectExtension(Output)) {
        if (Options.Quality.Active() || Options.PlainChoice)
            throw TUsageError{"a project file keeps every colour: the colour, palette and quality options do not apply"};
        try {
            SaveProjectFile(Doc, Output);
        } catch (const EFileError& E) {
            throw Fail(Output, E);
        } catch (const std::exception& E) {
            throw Fail(Input, E);
        }
        Out << std::filesystem::file_size(Output) << '\n';
        return;
    }
    const bool Merge = Options.SharedPalette.value_or(!Doc.MultiPalettes);
    std::vector<std::uint8_t> Bytes;
    try {
        if (Options.Quality.Active()) {
            Bytes = QualitySaveBytes(Doc, Options.Quality);
        } else {
            std::unique_ptr<TGIFImage> Gif;
            if (!Options.ReencodeAll && Options.Colors == 256 && !Options.Grayscale)
                Gif = KeepingSaveGif(Doc, UntouchedFrames(Doc), {Options.Dither, Options.MergeColors, Merge});
            if (!Gif)
                Gif = Doc.ReturnSaveGif(Options.Colors, Options.Dither, Options.MergeColors, Merge, Options.Grayscale);
            Bytes = Gif->SaveToBytes();
        }
    } catch (const std::exception& E) {
        throw Fail(Input, E);
    }
    if (Bytes.empty())
        throw TFailure{Output, quality_msg::TooLarge};
    try {
        WriteFileAtomic(Output, Bytes);
    } catch (const EFileError& E) {
        throw Fail(Output, E);
    }
    Out << Bytes.size() << '\n';
}

}  // namespace loomstep

/*
 * Parses the save options the commands share, checks them against each other and against the
 * output format, and writes the document. SaveWithOptions first runs the checks and applies
 * --loop. It then writes a project file, keeps GIF frames as read, encodes another format, runs
 * the quality mode or re-encodes a plain GIF. Failures in the pipeline are charged to the input,
 * and failures in writing to the output.
 */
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
        // Each plain-save choice sets PlainChoice, which CheckSaveOptions and OutputFormat test in
        // place of the separate fields.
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
    } else if (A == "--progress") {
        Options.Progress = true;
    } else if (A == "--reencode-all") {
        Options.ReencodeAll = true;
    } else if (A == "--quality") {
        // The value is stored first and checked afterwards, so the error message can name the
        // accepted range.
        Options.Quality.Quality = ParseInt(Value(), "--quality");
        if (*Options.Quality.Quality < 1 || *Options.Quality.Quality > 100)
            throw TUsageError{"--quality must be from 1 to 100"};
    } else if (A == "--format") {
        Options.Format = SaveFormatFromName(Value());
        if (!Options.Format)
            throw TUsageError{"--format must be gif, webp, apng, avif, mp4 or webm"};
    } else if (A == "--lossless") {
        Options.Lossless = true;
    } else if (A == "--fps") {
        Options.Fps = ParseInt(Value(), "--fps");
        if (*Options.Fps < 1 || *Options.Fps > 60)
            throw TUsageError{"--fps must be from 1 to 60"};
    } else if (A == "--max-size") {
        // None for malformed or non-positive sizes, such as "0" or "10m" (only k, K and M are
        // suffixes).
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
    // The quality mode picks colours, dithering and palette itself, so any explicit plain-save
    // choice conflicts with it.
    if (Options.Quality.Active() && Options.PlainChoice)
        throw TUsageError{"--quality and --max-size choose colours, dithering and palette themselves"};
}

TSaveFormat OutputFormat(const TSaveOptions& Options, const std::string& Output)
{
    // --format wins over the extension: out.bin with --format webp is written as WebP.
    const std::optional<TSaveFormat> Format = Options.Format ? Options.Format : SaveFormatFromExtension(Output);
    if (!Format)
        throw TUsageError{"cannot write \"" + std::filesystem::path(Output).extension().string() +
                          "\" files: OUT must end in .gif, .webp, .png, .apng, .avif, .mp4 or .webm (or give --format)"};
    // GIF takes every plain-save option and the quality mode; only --lossless and --fps are
    // refused.
    if (*Format == TSaveFormat::sfGif) {
        if (Options.Lossless || Options.Fps)
            throw TUsageError{"--lossless and --fps are not options of GIF files"};
        return *Format;
    }
    const char* Name = SaveFormatTitle(*Format);
    // Other formats take no colour options. --max-size is refused there even where --quality is
    // allowed.
    if (Options.PlainChoice || Options.Quality.MaxSize)
        throw TUsageError{std::string("--colors, --dither, --merge-colors, --palette, --grayscale and --max-size are options of GIF files, not of ") + Name};
    if (Options.Lossless && !HasLossless(*Format))
        throw TUsageError{std::string("--lossless is not an option of ") + Name};
    if (Options.Quality.Quality && !HasQuality(*Format))
        throw TUsageError{std::string("--quality is not an option of ") + Name + " (always lossless)"};
    if (Options.Lossless && Options.Quality.Quality)
        throw TUsageError{"--lossless and --quality exclude each other"};
    if (Options.Fps && !IsVideoFormat(*Format))
        throw TUsageError{"--fps is an option of MP4 and WebM videos"};
    return *Format;
}

void SaveWithOptions(TEditableImage& Doc, const TSaveOptions& Options, const std::string& Input,
                     const std::string& Output, std::ostream& Out)
{
    // Checked here as well, so every caller gets the usage error before anything is written.
    CheckSaveOptions(Options);
    auto Fail = [](const std::string& File, const std::exception& E) { return TFailure{File, OneLine(E.what())}; };
    // --loop replaces the document's looping and repeat count for every kind of output, project
    // files included.
    if (Options.Loop) {
        Doc.Looping = Options.Loop->first;
        Doc.RepeatCount = Options.Loop->second;
    }
    // The project extension is tested before any format, so a project file needs no --format and
    // refuses the GIF options.
    if (HasProjectExtension(Output)) {
        if (Options.PlainChoice || Options.Quality.Active() || Options.ReencodeAll)
            throw TUsageError{"a project file keeps every frame as it is: the colour, quality and encoding options are for GIF files"};
        try {
            WriteProjectFile(Output, Doc);
            Out << std::filesystem::file_size(Output) << '\n';
        } catch (const std::exception& E) {
            throw Fail(Output, E);
        }
        return;
    }
    const TSaveFormat Format = OutputFormat(Options, Output);
    if (Options.Progress)
        Doc.OnProgress = ProgressBar();
    // Without --palette, one shared palette is used unless the document already has several
    // palettes.
    const bool Merge = Options.SharedPalette.value_or(!Doc.MultiPalettes);
    // Frames kept as they were have their own colours: not with fewer colours or greys.
    const bool Keep = !Options.ReencodeAll && !Options.Quality.Active() && Options.Colors == 256 && !Options.Grayscale;
    std::vector<std::uint8_t> Bytes;
    std::unique_ptr<TGIFImage> Gif;
    try {
        // Only GIF output keeps frames. When KeepingSaveGif returns no image, the plain re-encode
        // in the last branch runs instead.
        if (Keep && Format == TSaveFormat::sfGif)
            Gif = KeepingSaveGif(Doc, UntouchedFrames(Doc), {Options.Dither, Options.MergeColors, Merge});
        if (!Gif && Format != TSaveFormat::sfGif) {
            TFormatOptions Choice = DefaultFormatOptions(Format);
            // The format's default quality stays unless --quality is given.
            Choice.Quality = Options.Quality.Quality.value_or(Choice.Quality);
            Choice.Lossless = Options.Lossless;
            if (Options.Fps) {
                Choice.Timing = TVideoTiming::vtConstant;
                Choice.Fps = *Options.Fps;
            }
            TEncodeProgress Progress;
            if (Doc.OnProgress)
                Progress = [&Doc](int Percent) { Doc.OnProgress(TProgressStage::psRunning, Percent, false, {}, ""); };
            Bytes = EncodeAnimation(FramesOf(Doc), Format, Choice, Progress);
            if (Doc.OnProgress)
                Doc.OnProgress(TProgressStage::psEnding, 100, false, {}, "");
        } else if (!Gif && Options.Quality.Active())
            Bytes = QualitySaveBytes(Doc, Options.Quality);
        else if (!Gif)
            Gif = Doc.ReturnSaveGif(Options.Colors, Options.Dither, Options.MergeColors, Merge, Options.Grayscale);
    } catch (const std::exception& E) {
        throw Fail(Input, E);
    }
    // A GIF image writes itself, so the size printed is read back from the file on disk.
    if (Gif) {
        // Written image by image into the temporary file: the whole file is never held.
        try {
            Gif->SaveToFile(Output);
        } catch (const EFileError& E) {
            throw Fail(Output, E);
        } catch (const std::exception& E) {
            throw Fail(Input, E);
        }
        Out << std::filesystem::file_size(Output) << '\n';
        return;
    }
    // An empty result is reported as too large; this is how QualitySaveBytes says that no quality
    // fits.
    if (Bytes.empty())
        throw TFailure{Output, quality_msg::TooLarge};
    try {
        WriteFileAtomic(Output, Bytes);
    } catch (const EFileError& E) {
        throw Fail(Output, E);
    }
    // Prints the byte count, as the other paths print the file size.
    Out << Bytes.size() << '\n';
}

}  // namespace loomstep

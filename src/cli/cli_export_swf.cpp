/*
 * Turns an image into a Flash movie file and prints the HTML that embeds it. It builds the movie
 * options from the arguments and prepares the sound first when one is given. It then builds the
 * movie, writes it atomically to Args.Output and prints the embed code, sized to the image's
 * screen. Each failure is rethrown as TFailure naming the sound file, the input or the output,
 * whichever caused it.
 */
#include "cli_export_swf.h"

#include <filesystem>

#include "cli_common.h"
#include "editable_image.h"
#include "file_io.h"
#include "flash_movie.h"
#include "flash_sound.h"

namespace loomstep {

int ExportSwf(const TEditableImage& Img, const std::string& Input, const TSwfExportArgs& Args, std::ostream& Out)
{
    TFlashOptions Options;
    Options.Website = Args.Link;
    Options.PlayOnce = Args.PlayOnce;
    if (!Args.Sound.empty()) {
        try {
            Options.Sound = PrepareFlashSound(Args.Sound);
        } catch (const EFlashSoundError& E) {
            throw TFailure{Args.Sound, E.what()};
        }
    }
    std::vector<std::uint8_t> Bytes;
    try {
        Bytes = BuildFlashMovie(Img, Options);
    } catch (const EFlashError& E) {
        throw TFailure{Input, OneLine(E.what())};
    } catch (const ESwfError& E) {
        throw TFailure{Input, E.what()};
    }
    try {
        WriteFileAtomic(Args.Output, Bytes);
    } catch (const EFileError& E) {
        throw TFailure{Args.Output, E.what()};
    }
    // The HTML refers to the movie by its bare file name, not by the path given in Args.Output.
    const std::string Name = std::filesystem::path(Args.Output).filename().string();
    Out << FlashHtmlCode(FlashHtmlTemplate(), Name, Img.ScreenWidth, Img.ScreenHeight) << '\n';
    return 0;
}

}  // namespace loomstep

// libFuzzer target for project files (and the recovery copies read at start): any bytes either
// read or fail with the document's or the picture reader's message, leaving the document as it
// was; what reads is written back and read again to the same frames.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <unistd.h>

#include "editable_image.h"
#include "file_io.h"
#include "project_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    loomstep::TEditableImage Doc;
    Doc.MemoryLimit = 64 << 20;  // keeps each run fast; the limit itself is part of what is tested
    try {
        loomstep::ReadProject(std::span<const std::uint8_t>(Data, Size), Doc);
    } catch (const loomstep::EDocumentError&) {
        if (!Doc.Empty) __builtin_trap();  // a failed read changes nothing
        return 0;
    }
    static const auto Path =
        std::filesystem::temp_directory_path() / ("project-fuzz-" + std::to_string(::getpid()) + ".loomstep");
    loomstep::WriteProjectFile(Path, Doc);
    loomstep::TEditableImage Again;
    loomstep::ReadProjectFile(Path, Again);
    if (Again.Count != Doc.Count) __builtin_trap();
    for (int I = 0; I < Doc.Count; ++I)
        if (!Again.Frames[std::size_t(I)].B.SamePixels(Doc.Frames[std::size_t(I)].B)) __builtin_trap();
    return 0;
}

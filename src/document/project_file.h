#pragma once
// The document as a project file (docs/project-file.md): every frame's 32-bit picture kept
// without loss in the frame store's compact form, each distinct picture once, with the frame and
// animation settings and, for frames unchanged since they were read from a GIF, the image as that
// file encoded it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "editable_image.h"
#include "project_container.h"

namespace loomstep {

inline constexpr const char* ProjectExtension = ".loomstep";

// Whether Path names a project file by its extension (any case).
bool HasProjectExtension(const std::filesystem::path& Path);

// What a project file holds of a document: taken on the thread that owns the document (cheap:
// the frames share their pictures), written on any thread.
struct TProjectSnapshot {
    bool Looping = false;
    std::int32_t RepeatCount = 0;
    std::int32_t FrameIndex = 0;
    std::string Comment;
    TColor32 BackgroundColor = clWhite32;
    bool MultiPalettes = false;
    std::int32_t Width = 0;  // pixels
    std::int32_t Height = 0;
    std::vector<TEditableFrame> Frames;
};

[[nodiscard]] TProjectSnapshot ProjectSnapshot(const TEditableImage& Doc);

// Writes snapshots to one file. A whole write replaces the file (temporary file, then rename);
// an appended write adds only the pictures and encoded images this writer has not written to it
// yet, then commits an index of the whole document, so that the file always reads as the last
// complete write. A failure (EFileError) leaves the last complete write.
class TProjectWriter {
public:
    explicit TProjectWriter(std::filesystem::path Path, unsigned Mode = 0666, bool Sync = false);

    void Write(const TProjectSnapshot& S, bool Append);
    // Bytes of the file and of what its last commit uses.
    std::uint64_t FileBytes() const { return FFile.FileBytes(); }
    std::uint64_t LiveBytes() const { return FLiveBytes; }
    // Pictures and images the last write added to the file.
    std::size_t LastWritten() const { return FLastWritten; }
    const std::filesystem::path& Path() const { return FFile.Path(); }

private:
    TProjectFileWriter FFile;
    // What the file holds, by picture identity and by encoded image.
    std::map<TPictureId, TBlobRef> FPictures;
    std::map<const void*, std::pair<std::shared_ptr<const void>, TBlobRef>> FImages;
    std::uint64_t FLiveBytes = 0;
    std::size_t FLastWritten = 0;
};

// Writes Doc as a whole project file at Path.
void SaveProjectFile(const TEditableImage& Doc, const std::filesystem::path& Path);

// Reads a whole project file into Doc, which is replaced only when everything read is sound:
// otherwise EDocumentError with a project_msg text (or doc_msg::TooLarge) and Doc as it was.
void LoadProjectBytes(TEditableImage& Doc, std::span<const std::uint8_t> File);

}  // namespace loomstep

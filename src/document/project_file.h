#pragma once
// Project files (docs/project-file.md): the whole document without loss. The pictures are the
// frame store's compact forms, written and read back as they are; each picture is stored once.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "editable_image.h"
#include "project_container.h"

namespace loomstep {

inline constexpr const char* ProjectFileExtension = ".loomstep";

// Whether Path names a project file by its extension (any letter case).
bool HasProjectExtension(const std::filesystem::path& Path);

// What a project file says beside the document (recovery copies say it).
struct TProjectInfo {
    std::string SourceFile;    // the document's own file (UTF-8); empty for a new document
    std::int64_t SavedAt = 0;  // when the copy was written: milliseconds since 1970 UTC (0: not said)
};

// The document at one moment, cheap to take (the pictures are shared, never copied), for a writer
// on another thread.
struct TProjectSnapshot {
    TEditableFrameArray Frames;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t FrameIndex = 0;
    bool Looping = false;
    std::int32_t RepeatCount = 0;
    TColor32 BackgroundColor = clWhite32;
    bool MultiPalettes = false;
    std::string Comment;
    TProjectInfo Info;
};
[[nodiscard]] TProjectSnapshot SnapshotOf(const TEditableImage& Doc, TProjectInfo Info = {});

// Reads a project into Doc, replacing it only when all was read; the pictures go to Doc's store
// as they are. Errors: EDocumentError (a project_msg text, or doc_msg::TooLarge when a frame
// would pass Doc's memory limit) or EFileError.
void ReadProject(std::span<const std::uint8_t> Bytes, TEditableImage& Doc, TProjectInfo* Info = nullptr);
void ReadProjectFile(const std::filesystem::path& Path, TEditableImage& Doc, TProjectInfo* Info = nullptr);

// Writes the document as a project file: a temporary file beside Path renamed over it.
void WriteProjectFile(const std::filesystem::path& Path, const TEditableImage& Doc);

// The blobs a file holds already, so that a commit appended to it writes only what is new.
struct TProjectBlobs {
    std::map<std::uint64_t, TBlobRef> Pictures;  // by picture identity
    std::map<const void*, std::pair<std::shared_ptr<const void>, TBlobRef>> Images;  // by origin
};
// Writes the blobs Snapshot needs that Blobs lacks and commits its index; Blobs is brought up to
// date only when the commit succeeded. Returns the bytes the commit refers to (blobs and index).
std::uint64_t CommitSnapshot(TProjectFileWriter& Writer, const TProjectSnapshot& Snapshot, TProjectBlobs& Blobs);

// A project file's facts and first frame, read without the other pictures.
struct TProjectSummary {
    TProjectInfo Info;
    int Width = 0;
    int Height = 0;
    int Frames = 0;
    TBitmap32 First;
};
[[nodiscard]] TProjectSummary ReadProjectSummary(const std::filesystem::path& Path);

}  // namespace loomstep

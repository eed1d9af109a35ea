#pragma once
// This editor's recovery copy, written on a worker thread so that the window never waits for it.
// The first copy is a whole project file; the ones after it append only the pictures that are new
// since the copy before (the frame store's pictures keep their identity while unchanged) and a new
// index, so a copy of a long animation with one frame painted costs one picture.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "project_file.h"
#include "recovery_folder.h"

namespace loomstep {

class TRecoveryWriter {
public:
    explicit TRecoveryWriter(std::filesystem::path Folder);
    // Waits for a copy being written and deletes the copy: only an editor that did not close
    // leaves one behind.
    ~TRecoveryWriter();
    TRecoveryWriter(const TRecoveryWriter&) = delete;
    TRecoveryWriter& operator=(const TRecoveryWriter&) = delete;

    // Starts writing Snapshot as the copy; false (nothing started) while the last one is still
    // being written. Done is called on the worker thread with the error's text, empty on success;
    // a failed copy leaves the one before it as it was.
    bool Start(TProjectSnapshot Snapshot, std::function<void(const std::string& Error)> Done);
    bool Busy() const { return FBusy; }
    void Wait();
    // The copy is not needed any more (the document was saved, or its changes were given up).
    void Remove();
    // Goes on with a copy recovered at start: its lock is held from now on, and the next copy
    // replaces it.
    void Adopt(TLockedCopy Copy);
    // Where the copy is written (empty before the first one).
    std::filesystem::path CopyPath() const;

private:
    void Write(const TProjectSnapshot& Snapshot);

    std::filesystem::path FFolder;
    mutable std::mutex FLock;  // guards FCopy and FWriter between the threads
    std::optional<TLockedCopy> FCopy;
    std::unique_ptr<TProjectFileWriter> FWriter;
    TProjectBlobs FBlobs;
    bool FCompact = true;  // the next copy is written whole
    std::thread FThread;
    std::atomic<bool> FBusy{false};
};

}  // namespace loomstep

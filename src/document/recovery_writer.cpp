/*
 * Keeps one recovery copy up to date from a worker thread: Start launches Write, which under FLock
 * makes the session copy and writer on first use, then rewrites or appends. Remove and Adopt wait
 * for the worker before they touch the copy.
 */
#include "recovery_writer.h"

#include <exception>

namespace loomstep {

namespace {

// A file with this much more than its last commit needs is written whole again.
constexpr std::uint64_t SlackBytes = std::uint64_t(32) << 20;

}  // namespace

TRecoveryWriter::TRecoveryWriter(std::filesystem::path Folder) : FFolder(std::move(Folder)) {}

TRecoveryWriter::~TRecoveryWriter()
{
    Remove();
}

void TRecoveryWriter::Wait()
{
    if (FThread.joinable())
        FThread.join();
}

bool TRecoveryWriter::Start(TProjectSnapshot Snapshot, std::function<void(const std::string&)> Done)
{
    // A copy still being written makes Start refuse instead of queueing.
    if (FBusy)
        return false;
    // Joins the finished previous worker; assigning over a joinable std::thread would call
    // std::terminate.
    Wait();
    FBusy = true;
    FThread = std::thread([this, S = std::move(Snapshot), Done = std::move(Done)] {
        std::string Error;
        try {
            Write(S);
        } catch (const std::exception& E) {
            Error = E.what();
        } catch (...) {
            Error = "unknown error";
        }
        FBusy = false;
        if (Done)
            Done(Error);
    });
    return true;
}

void TRecoveryWriter::Write(const TProjectSnapshot& Snapshot)
{
    const std::lock_guard Guard(FLock);
    if (!FCopy)
        FCopy.emplace(NewSessionCopy(FFolder));
    if (!FWriter) {
        FWriter = std::make_unique<TProjectFileWriter>(FCopy->Path(), 0600);
        // A new writer always begins with a whole file.
        FCompact = true;
    }
    if (FCompact) {
        // Cleared so every picture is written again into the fresh file.
        FBlobs = {};
        FWriter->BeginNew();
    } else {
        FWriter->BeginAppend();
    }
    // Live is what this snapshot needs: with Live at 10 MiB the next copy is written whole once
    // the file passes 52 MiB.
    const std::uint64_t Live = CommitSnapshot(*FWriter, Snapshot, FBlobs);
    // Pictures no longer in the document stay in the file as dead bytes until it is written whole.
    FCompact = FWriter->FileBytes() > 2 * Live + SlackBytes;
}

void TRecoveryWriter::Remove()
{
    Wait();
    const std::lock_guard Guard(FLock);
    if (FCopy)
        FCopy->Remove();
    FWriter.reset();
    FBlobs = {};
}

void TRecoveryWriter::Adopt(TLockedCopy Copy)
{
    // Drops any current copy and its writer, so the adopted copy is written whole by the next
    // Write.
    Remove();
    const std::lock_guard Guard(FLock);
    FCopy.emplace(std::move(Copy));
}

std::filesystem::path TRecoveryWriter::CopyPath() const
{
    const std::lock_guard Guard(FLock);
    return FCopy ? FCopy->Path() : std::filesystem::path();
}

}  // namespace loomstep

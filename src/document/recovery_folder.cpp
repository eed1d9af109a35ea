/*
 * Finds and prepares a per-user folder for recovery copies, creates new session copies with their
 * lock taken, and claims copies left by editors that are no longer running. Each copy pairs with a
 * ".lock" file of the same stem, held through QLockFile; a TLockedCopy owns that lock while it
 * lives, so only its holder deletes or moves the copy. NewSessionCopy calls PreparePrivateFolder
 * before anything is made, and LeftCopies calls it before reading an existing folder, so its owner
 * and 0700 mode are checked first. Temporaries of interrupted writes are swept whenever a copy is
 * removed or claimed.
 */
#include "recovery_folder.h"

#include <QFile>
#include <QLockFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "file_io.h"

namespace loomstep {

namespace {

QString Q(const std::filesystem::path& P)
{
    // decodeName turns the native byte path into a QString by the local file name encoding, so
    // non-ASCII paths reach QLockFile as they are.
    return QFile::decodeName(P.c_str());
}

std::unique_ptr<QLockFile> TryLock(const std::filesystem::path& LockPath)
{
    auto Lock = std::make_unique<QLockFile>(Q(LockPath));
    // Only a lock whose editor is no longer running is stale, however old it is.
    Lock->setStaleLockTime(0);
    // A zero timeout returns at once: a lock held by a live process gives nullptr instead of a
    // wait.
    if (!Lock->tryLock(0))
        return nullptr;
    ::chmod(LockPath.c_str(), 0600);
    return Lock;
}

std::filesystem::path LockOf(const std::filesystem::path& Copy)
{
    auto Lock = Copy;
    // For example ".../1234-0a1b2c3d.loomstep" gives ".../1234-0a1b2c3d.lock"; the change is made
    // on a copy, so the caller's path stays as it was.
    return Lock.replace_extension(".lock");
}

// Temporary files an interrupted write of Copy left behind (".<name>.<number>.tmp").
void RemoveTemporaries(const std::filesystem::path& Copy)
{
    // For "s.loomstep" the prefix is ".s.loomstep.", which matches ".s.loomstep.7.tmp"; errors go
    // to Ec, so a missing folder simply yields nothing.
    const std::string Prefix = "." + Copy.filename().string() + ".";
    std::error_code Ec;
    for (const auto& E : std::filesystem::directory_iterator(Copy.parent_path(), Ec)) {
        const std::string Name = E.path().filename().string();
        if (Name.starts_with(Prefix) && Name.ends_with(".tmp"))
            std::filesystem::remove(E.path(), Ec);
    }
}

}  // namespace

std::filesystem::path RecoveryFolder()
{
    std::filesystem::path State;
    // Only an absolute XDG_STATE_HOME counts; a relative or empty one falls through to HOME, and
    // without HOME to a folder named by the user id in the temporary directory.
    if (const char* X = std::getenv("XDG_STATE_HOME"); X && *X == '/')
        State = X;
    else if (const char* Home = std::getenv("HOME"); Home && *Home)
        State = std::filesystem::path(Home) / ".local" / "state";
    else
        State = std::filesystem::temp_directory_path() / ("loomstep-state-" + std::to_string(::getuid()));
    return State / "Pellandor" / "Loomstep" / "recovery";
}

void PreparePrivateFolder(const std::filesystem::path& Folder)
{
    // Folders that are missing are made private; those above that exist are left as they are.
    std::filesystem::path Part;
    // Iterating a path gives its parts, so for "/home/u/x" Part grows through "/", "/home",
    // "/home/u" and "/home/u/x"; those that exist fail with EEXIST and are passed over.
    for (const auto& Name : Folder) {
        Part /= Name;
        if (::mkdir(Part.c_str(), 0700) != 0 && errno != EEXIST)
            throw EFileError(Folder, std::string("Cannot create folder: ") + std::strerror(errno));
    }
    struct stat S {};
    // lstat rather than stat, so a link at Folder is seen as a link and fails the S_ISDIR test
    // below instead of being followed.
    if (::lstat(Folder.c_str(), &S) != 0)
        throw EFileError(Folder, std::string("Cannot create folder: ") + std::strerror(errno));
    if (!S_ISDIR(S.st_mode) || S.st_uid != ::getuid())
        throw EFileError(Folder, std::string(recovery_msg::NotPrivate) + Folder.string());
    if ((S.st_mode & 0777) != 0700 && ::chmod(Folder.c_str(), 0700) != 0)
        throw EFileError(Folder, std::string("Cannot change the folder's permissions: ") + std::strerror(errno));
}

TLockedCopy::TLockedCopy(std::filesystem::path Copy, std::unique_ptr<QLockFile> Lock)
    : FPath(std::move(Copy)), FLock(std::move(Lock))
{
}

TLockedCopy::~TLockedCopy() = default;
TLockedCopy::TLockedCopy(TLockedCopy&&) noexcept = default;
TLockedCopy& TLockedCopy::operator=(TLockedCopy&&) noexcept = default;

void TLockedCopy::Remove()
{
    std::error_code Ignored;
    std::filesystem::remove(FPath, Ignored);
    RemoveTemporaries(FPath);
}

std::filesystem::path TLockedCopy::PutAside()
{
    const auto Aside = FPath.parent_path() / DamagedFolderName;
    PreparePrivateFolder(Aside);
    auto Target = Aside / FPath.filename();
    // When "s.loomstep" is taken it tries "s-2.loomstep", "s-3.loomstep" and on until a name is
    // free.
    for (int N = 2; std::filesystem::exists(Target); ++N)
        Target = Aside / (FPath.stem().string() + "-" + std::to_string(N) + RecoveryExtension);
    std::error_code Ec;
    std::filesystem::rename(FPath, Target, Ec);
    if (Ec)
        throw EFileError(FPath, "Cannot move the copy aside: " + Ec.message());
    return Target;
}

TLockedCopy NewSessionCopy(const std::filesystem::path& Folder)
{
    PreparePrivateFolder(Folder);
    std::random_device Random;
    // Up to 16 random names of the process id and eight hex digits; a name whose copy exists or
    // whose lock is held elsewhere is skipped.
    for (int Attempt = 0; Attempt < 16; ++Attempt) {
        char Id[16];
        std::snprintf(Id, sizeof Id, "%08x", unsigned(Random()));
        const auto Copy = Folder / (std::to_string(::getpid()) + "-" + Id + RecoveryExtension);
        if (std::filesystem::exists(Copy))
            continue;
        if (auto Lock = TryLock(LockOf(Copy)))
            return TLockedCopy(Copy, std::move(Lock));
    }
    throw EFileError(Folder, "Cannot lock a recovery copy in the folder");
}

std::vector<TLockedCopy> LeftCopies(const std::filesystem::path& Folder)
{
    std::error_code Ec;
    if (!std::filesystem::is_directory(Folder, Ec))
        return {};
    // The folder is checked only once it is known to exist, so reading never creates it.
    PreparePrivateFolder(Folder);
    // Sessions by name: a copy, a lock, or both (a lock alone: the editor stopped before its
    // first copy was complete).
    std::set<std::string> Sessions;
    for (const auto& E : std::filesystem::directory_iterator(Folder, Ec)) {
        const auto Name = E.path().filename().string();
        const auto Ext = E.path().extension().string();
        // Names starting with "." are temporaries; a copy and its lock share one stem, so the set
        // counts each session once.
        if (!Name.starts_with(".") && (Ext == RecoveryExtension || Ext == ".lock") && !E.is_directory(Ec))
            Sessions.insert(E.path().stem().string());
    }
    std::multimap<std::filesystem::file_time_type, TLockedCopy> Found;
    for (const auto& Session : Sessions) {
        const auto Copy = Folder / (Session + RecoveryExtension);
        auto Lock = TryLock(LockOf(Copy));
        if (!Lock)
            continue;  // a running editor's
        // A lock with no copy: the lock is dropped when Lock leaves scope at the continue.
        if (!std::filesystem::is_regular_file(Copy, Ec)) {
            RemoveTemporaries(Copy);
            continue;  // the lock file goes with Lock
        }
        RemoveTemporaries(Copy);
        // The multimap keeps copies with equal times and iterates in ascending time, which makes
        // Result oldest first.
        const auto Time = std::filesystem::last_write_time(Copy, Ec);
        Found.emplace(Time, TLockedCopy(Copy, std::move(Lock)));
    }
    std::vector<TLockedCopy> Result;
    for (auto& [Time, Copy] : Found)
        Result.push_back(std::move(Copy));
    return Result;
}

}  // namespace loomstep

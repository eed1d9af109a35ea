#pragma once
// The folder of recovery copies: ~/.local/state/Pellandor/Loomstep/recovery (XDG_STATE_HOME is
// respected), private to the user (0700, files 0600). Each running editor writes its copy as
// <session>.loomstep beside <session>.lock, a lock file holding its process id; a copy whose
// lock no running editor holds was left behind by a crash and is offered back at the next start.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QLockFile;

namespace loomstep {

namespace recovery_msg {
inline constexpr const char* NotPrivate = "The recovery folder is not private to this user: ";
}

inline constexpr const char* RecoveryExtension = ".loomstep";
inline constexpr const char* DamagedFolderName = "damaged";

// The folder as the environment names it (not created).
std::filesystem::path RecoveryFolder();
// Makes Folder (and what is missing above it) with permissions 0700, or checks that it is a
// folder of this user and makes it 0700. Raises EFileError when it cannot or when the folder
// belongs to someone else or is a link.
void PreparePrivateFolder(const std::filesystem::path& Folder);

// A copy and its lock, held by this process while the object lives.
class TLockedCopy {
public:
    TLockedCopy(std::filesystem::path Copy, std::unique_ptr<QLockFile> Lock);
    ~TLockedCopy();
    TLockedCopy(TLockedCopy&&) noexcept;
    TLockedCopy& operator=(TLockedCopy&&) noexcept;

    const std::filesystem::path& Path() const { return FPath; }
    // Deletes the copy; the lock goes with this object.
    void Remove();
    // Moves the copy into the folder's "damaged" folder, where nothing offers it again.
    std::filesystem::path PutAside();

private:
    std::filesystem::path FPath;
    std::unique_ptr<QLockFile> FLock;
};

// A fresh session in Folder (prepared first): a copy name no one uses and its lock, taken.
[[nodiscard]] TLockedCopy NewSessionCopy(const std::filesystem::path& Folder);

// The copies in Folder that no running editor holds, oldest first, each locked by this process
// so that a second editor starting now does not offer them too. A missing folder has none.
[[nodiscard]] std::vector<TLockedCopy> LeftCopies(const std::filesystem::path& Folder);

}  // namespace loomstep

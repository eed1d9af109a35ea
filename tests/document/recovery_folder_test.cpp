// The recovery folder: private to the user, one locked copy per running editor, and the copies
// of editors that are gone offered once.

#include <gtest/gtest.h>

#include <QLockFile>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "file_io.h"
#include "recovery_folder.h"
#include "temp_dir.h"

using namespace loomstep;
using namespace loomstep::test;

namespace {

unsigned ModeOf(const std::filesystem::path& P)
{
    struct stat S {};
    ::lstat(P.c_str(), &S);
    return S.st_mode & 0777;
}

void Touch(const std::filesystem::path& P)
{
    std::ofstream(P) << "copy";
}

// A lock taken by a process that then ended without letting it go, as a killed editor leaves it.
void LockByEndedProcess(const std::filesystem::path& LockPath)
{
    const pid_t Child = ::fork();
    if (Child == 0) {
        QLockFile Lock(QString::fromStdString(LockPath.string()));
        ::_exit(Lock.tryLock(0) ? 0 : 1);  // no destructor: the lock file stays
    }
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
}

std::vector<std::string> Names(const std::vector<TLockedCopy>& Copies)
{
    std::vector<std::string> N;
    for (const auto& C : Copies)
        N.push_back(C.Path().filename().string());
    return N;
}

}  // namespace

TEST(RecoveryFolder, FollowsTheStateFolderOfTheEnvironment)
{
    const std::string OldState = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
    const std::string OldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("XDG_STATE_HOME", "/tmp/state-here", 1);
    EXPECT_EQ(RecoveryFolder(), "/tmp/state-here/Pellandor/Loomstep/recovery");
    ::setenv("XDG_STATE_HOME", "relative/ignored", 1);
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(RecoveryFolder(), "/home/someone/.local/state/Pellandor/Loomstep/recovery");
    ::setenv("HOME", OldHome.c_str(), 1);
    if (OldState.empty())
        ::unsetenv("XDG_STATE_HOME");
    else
        ::setenv("XDG_STATE_HOME", OldState.c_str(), 1);
}

TEST(RecoveryFolder, IsMadePrivateAndALinkIsRefused)
{
    TTempDir Dir;
    const auto Folder = Dir / "state/Pellandor/Loomstep/recovery";
    PreparePrivateFolder(Folder);
    EXPECT_EQ(ModeOf(Folder), 0700u);
    EXPECT_EQ(ModeOf(Dir / "state/Pellandor"), 0700u);

    ::chmod(Folder.c_str(), 0755);
    PreparePrivateFolder(Folder);
    EXPECT_EQ(ModeOf(Folder), 0700u);

    // A link planted where the folder goes could send the copies anywhere.
    std::filesystem::create_directory(Dir / "elsewhere");
    std::filesystem::create_directory_symlink(Dir / "elsewhere", Dir / "linked");
    EXPECT_THROW(PreparePrivateFolder(Dir / "linked"), EFileError);
}

TEST(RecoveryFolder, OnlyCopiesOfEndedEditorsAreOfferedAndEachOnce)
{
    TTempDir Dir;
    const auto Folder = Dir / "recovery";
    TLockedCopy Mine = NewSessionCopy(Folder);
    Touch(Mine.Path());
    EXPECT_EQ(ModeOf(std::filesystem::path(Mine.Path()).replace_extension(".lock")), 0600u);

    Touch(Folder / "11-dead.loomstep");
    LockByEndedProcess(Folder / "11-dead.lock");
    Touch(Folder / "12-nolock.loomstep");
    LockByEndedProcess(Folder / "13-nocopy.lock");  // ended before its first copy was complete
    Touch(Folder / ".13-nocopy.loomstep.123.tmp");

    std::vector<TLockedCopy> Left = LeftCopies(Folder);
    auto Got = Names(Left);
    std::sort(Got.begin(), Got.end());
    EXPECT_EQ(Got, (std::vector<std::string>{"11-dead.loomstep", "12-nolock.loomstep"}));
    EXPECT_FALSE(std::filesystem::exists(Folder / "13-nocopy.lock"));
    EXPECT_FALSE(std::filesystem::exists(Folder / ".13-nocopy.loomstep.123.tmp"));

    // While this editor holds them, a second editor starting finds nothing.
    EXPECT_TRUE(LeftCopies(Folder).empty());

    // Discarded, put aside, or let go to be offered at the next start.
    const auto Dead = std::find_if(Left.begin(), Left.end(),
                                   [](const TLockedCopy& C) { return C.Path().filename() == "11-dead.loomstep"; });
    ASSERT_NE(Dead, Left.end());
    const auto Aside = Dead->PutAside();
    EXPECT_EQ(Aside, Folder / "damaged" / "11-dead.loomstep");
    EXPECT_TRUE(std::filesystem::exists(Aside));
    EXPECT_EQ(ModeOf(Folder / "damaged"), 0700u);
    for (auto& C : Left)
        if (C.Path().filename() == "12-nolock.loomstep")
            C.Remove();
    Left.clear();
    EXPECT_TRUE(LeftCopies(Folder).empty());
    EXPECT_TRUE(std::filesystem::exists(Mine.Path()));
}

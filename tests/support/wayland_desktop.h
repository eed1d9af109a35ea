#pragma once

// The headless Wayland desktop of ../shared/wayland-headless (private session bus, sway, PipeWire
// with WirePlumber, the portal and its wlroots backend), started by a test and stopped with it.
// Start() puts the desktop's bus and display into this process's environment.

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "temp_dir.h"

extern char** environ;

namespace loomstep::test {

class TWaylandDesktop {
public:
    explicit TWaylandDesktop(std::filesystem::path Scripts) : FScripts(std::move(Scripts)) {}
    ~TWaylandDesktop() { Stop(); }
    TWaylandDesktop(const TWaylandDesktop&) = delete;
    TWaylandDesktop& operator=(const TWaylandDesktop&) = delete;

    // Starts the desktop; empty when it runs, else why it cannot (a reason to skip).
    std::string Start()
    {
        if (geteuid() != 0) return "the headless Wayland desktop starts only as root (sway runs as another user)";
        for (const char* Tool : {"/usr/bin/sway", "/usr/bin/pipewire", "/usr/bin/wireplumber", "/usr/libexec/xdg-desktop-portal",
                                 "/usr/libexec/xdg-desktop-portal-wlr"})
            if (!std::filesystem::exists(Tool)) return std::string(Tool) + " is missing: scripts/deps.sh test installs the Wayland desktop";
        if (!std::filesystem::exists(FScripts / "start-stack.sh")) return "no headless Wayland desktop at " + FScripts.string();
        // The desktop's processes outlive the script that starts them: they become this
        // process's children, so that they are reaped the moment they are stopped.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        const std::string Log = (FDir / "start.log").string();
        const std::string Command =
            "'" + (FScripts / "start-stack.sh").string() + "' '" + (FDir / "stack").string() + "' >'" + Log + "' 2>&1";
        FStarted = true;
        if (std::system(Command.c_str()) != 0) {
            std::ifstream In(Log);
            std::stringstream Text;
            Text << In.rdbuf();
            return "the headless Wayland desktop did not start:\n" + Text.str();
        }
        // This process talks to that desktop: its bus, its display.
        std::ifstream Env(FDir / "stack" / "env.sh");
        for (std::string Line; std::getline(Env, Line);) {
            if (!Line.starts_with("export ")) continue;
            const auto Eq = Line.find('=');
            setenv(Line.substr(7, Eq - 7).c_str(), Line.substr(Eq + 1).c_str(), 1);
        }
        return {};
    }

    void Stop()
    {
        if (FColours > 0) {
            kill(FColours, SIGTERM);
            waitpid(FColours, nullptr, 0);
            FColours = -1;
        }
        if (!FStarted) return;
        FStarted = false;
        const std::string Script = (FScripts / "stop-stack.sh").string(), Dir = (FDir / "stack").string();
        const char* Argv[] = {"/bin/bash", Script.c_str(), Dir.c_str(), nullptr};
        pid_t Stopper = -1;
        if (posix_spawn(&Stopper, "/bin/bash", nullptr, nullptr, const_cast<char**>(Argv), environ) != 0) return;
        // Reaps each stopped process at once (the script waits until they are gone).
        for (pid_t Pid; (Pid = waitpid(-1, nullptr, 0)) > 0 && Pid != Stopper;) {
        }
    }

    // The screen's background turns green, blue and white, one a second; false when the script
    // could not be started.
    bool StartColours()
    {
        const std::string Script = (FScripts / "colours.sh").string(), Dir = (FDir / "stack").string();
        const char* Argv[] = {"/bin/sh", Script.c_str(), Dir.c_str(), nullptr};
        return posix_spawn(&FColours, "/bin/sh", nullptr, nullptr, const_cast<char**>(Argv), environ) == 0;
    }

    const TTempDir& Dir() const { return FDir; }

private:
    std::filesystem::path FScripts;
    TTempDir FDir{"loomstep-wayland"};
    bool FStarted = false;
    pid_t FColours = -1;
};

}  // namespace loomstep::test

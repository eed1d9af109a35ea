#pragma once

// A private X server (Xvfb) started by a test on a free display number, and a connection to it
// for drawing known pictures: the root window's colour, windows of a colour, the pointer.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

namespace loomstep::test {

class TXvfb {
public:
    TXvfb(int Width, int Height)
    {
        int Fds[2];
        if (pipe(Fds) != 0) return;
        const std::string Fd = std::to_string(Fds[1]);
        const std::string Screen = std::to_string(Width) + "x" + std::to_string(Height) + "x24";
        const char* Argv[] = {"Xvfb", "-displayfd", Fd.c_str(), "-screen", "0", Screen.c_str(), "-nolisten", "tcp", nullptr};
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addclose(&Actions, Fds[0]);
        posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&FPid, "Xvfb", &Actions, nullptr, const_cast<char**>(Argv), environ) != 0) FPid = -1;
        posix_spawn_file_actions_destroy(&Actions);
        close(Fds[1]);
        // Xvfb writes its display number once it accepts connections.
        std::string Number;
        char C;
        while (FPid > 0 && read(Fds[0], &C, 1) == 1 && C != '\n')
            Number += C;
        close(Fds[0]);
        if (Number.empty()) return;
        FDisplay = ":" + Number;
        FConn = xcb_connect(FDisplay.c_str(), nullptr);
        if (xcb_connection_has_error(FConn)) return;
        FScreen = xcb_setup_roots_iterator(xcb_get_setup(FConn)).data;
    }
    ~TXvfb()
    {
        if (FConn) xcb_disconnect(FConn);
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
        }
    }
    TXvfb(const TXvfb&) = delete;
    TXvfb& operator=(const TXvfb&) = delete;

    bool Running() const { return FScreen != nullptr; }
    const std::string& Display() const { return FDisplay; }
    xcb_connection_t* Conn() const { return FConn; }
    xcb_window_t Root() const { return FScreen->root; }

    // The whole screen turns Rgb (0xRRGGBB) at once.
    void FillRoot(std::uint32_t Rgb)
    {
        xcb_change_window_attributes(FConn, Root(), XCB_CW_BACK_PIXEL, &Rgb);
        xcb_clear_area(FConn, 0, Root(), 0, 0, 0, 0);
        Sync();
    }
    // A mapped window that the window manager (none here) leaves alone, filled with Rgb.
    xcb_window_t MakeWindow(int X, int Y, int W, int H, std::uint32_t Rgb)
    {
        const xcb_window_t Win = xcb_generate_id(FConn);
        const std::uint32_t Values[] = {Rgb, 1};
        xcb_create_window(FConn, XCB_COPY_FROM_PARENT, Win, Root(), std::int16_t(X), std::int16_t(Y), std::uint16_t(W),
                          std::uint16_t(H), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, FScreen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, Values);
        xcb_map_window(FConn, Win);
        Sync();
        return Win;
    }
    void MoveWindow(xcb_window_t Win, int X, int Y)
    {
        const std::uint32_t Values[] = {std::uint32_t(X), std::uint32_t(Y)};
        xcb_configure_window(FConn, Win, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, Values);
        Sync();
    }
    void DestroyWindow(xcb_window_t Win)
    {
        xcb_destroy_window(FConn, Win);
        Sync();
    }
    void MovePointer(int X, int Y)
    {
        xcb_warp_pointer(FConn, XCB_NONE, Root(), 0, 0, 0, 0, std::int16_t(X), std::int16_t(Y));
        Sync();
    }
    // Waits until the server has done everything asked so far.
    void Sync() { free(xcb_get_input_focus_reply(FConn, xcb_get_input_focus(FConn), nullptr)); }

private:
    pid_t FPid = -1;
    std::string FDisplay;
    xcb_connection_t* FConn = nullptr;
    xcb_screen_t* FScreen = nullptr;
};

}  // namespace loomstep::test

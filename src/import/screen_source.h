#pragma once

// Where recorded pictures come from: the X server (XCB with shared memory and XFixes for the
// pointer) or, under Wayland, the desktop portal's screen cast as a PipeWire stream. Both hand
// out the current picture of the chosen area on request, so the recorder's timing is the same
// for either.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bitmap32.h"

namespace loomstep {

namespace capture_msg {
inline constexpr const char* NoDisplay = "Cannot open the X display %s";
inline constexpr const char* NoDisplaySet = "No X display is set (DISPLAY is empty)";
inline constexpr const char* WaylandSession =
    "This is a Wayland session: the X11 capture would record black. Use the desktop portal";
inline constexpr const char* Depth = "The screen's pixel format is not supported (24 or 32 bits per pixel are)";
inline constexpr const char* AreaOutside = "The area is outside the screen";
inline constexpr const char* AreaEmpty = "The area is empty";
inline constexpr const char* AreaTooLarge = "The area is too large to record (16384 pixels a side at most)";
inline constexpr const char* NoWindow = "There is no window %s";
inline constexpr const char* NoScreen = "There is no screen %s";
inline constexpr const char* GrabFailed = "The screen could not be read";
inline constexpr const char* NoPortal = "The desktop portal for screen casts is not available";
inline constexpr const char* PortalRefused = "The desktop portal refused to record the screen";
inline constexpr const char* PortalCancelled = "Screen recording was cancelled in the desktop portal";
inline constexpr const char* PortalNoAnswer = "The desktop portal did not answer";
inline constexpr const char* PortalBadAnswer = "The desktop portal's answer could not be used";
inline constexpr const char* NoPipeWire = "PipeWire cannot be reached: %s";
inline constexpr const char* StreamFailed = "The screen cast stream stopped: %s";
inline constexpr const char* NoFormat = "The screen cast did not start";
}  // namespace capture_msg

// A capture that cannot start. Usage marks a wrong choice of the user (no such window or
// screen, an empty area), as opposed to a system that cannot record.
class ECaptureError : public std::runtime_error {
public:
    explicit ECaptureError(const std::string& Message, bool Usage = false) : std::runtime_error(Message), FUsage(Usage) {}
    bool Usage() const { return FUsage; }

private:
    bool FUsage;
};

// The message with its one %s replaced.
std::string CaptureMessage(const char* Format, const std::string& Value);

enum class TCaptureKind : std::uint8_t { ckArea, ckWindow, ckScreen };
enum class TCaptureBackend : std::uint8_t { cbX11, cbPortal };

// What to record.
struct TCaptureTarget {
    TCaptureKind Kind = TCaptureKind::ckArea;
    // ckArea: the rectangle on the screen (X11: root window coordinates; portal: a crop of the
    // stream, whose picture's top-left is 0, 0). Clipped to the screen.
    TRect Area;
    std::uint32_t Window = 0;  // ckWindow under X11: the window's id
    int Screen = 0;            // ckScreen under X11: 0 the whole X screen, N the N-th monitor
};

enum class TGrabResult : std::uint8_t {
    grOk,
    grNothing, // no picture this time (a screen cast sends its first one when the screen changes; a
               // window kept moving while it was read)
    grGone,    // the recorded window was closed
    grFailed,  // see Error()
};

class TScreenSource {
public:
    virtual ~TScreenSource() = default;
    // Size of every picture; fixed while a recording runs.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // From now on only R (clipped to the picture) is handed out; false when R leaves nothing.
    // The portal's stream is a whole monitor or window, and an area is chosen in its picture.
    virtual bool Crop(const TRect& R) = 0;
    // The current picture of the target into Into (Width() x Height() pixels, rows Width() apart;
    // the alpha byte is undefined), the pointer drawn in when asked.
    virtual TGrabResult Grab(std::uint32_t* Into) = 0;
    // Why the last grab failed.
    const std::string& Error() const { return FError; }

protected:
    std::string FError;
};

// The backend a session calls for: the portal under Wayland (WAYLAND_DISPLAY set, or
// XDG_SESSION_TYPE "wayland"), else X11. Setting "x11" or "portal" overrides; anything else is
// automatic.
TCaptureBackend ChooseCaptureBackend(const std::string& Setting);
// Whether the process runs in a Wayland session.
bool WaylandSession();

// X11. Display empty: $DISPLAY. Throws ECaptureError.
[[nodiscard]] std::unique_ptr<TScreenSource> OpenX11Source(const std::string& Display, const TCaptureTarget& Target, bool Pointer);

// The monitors of an X display as rectangles of the root window, in the server's order (one
// rectangle, the whole screen, where the server knows no monitors). Throws ECaptureError.
std::vector<TRect> X11Monitors(const std::string& Display);

// The window's rectangle in root coordinates; empty when there is no such window.
TRect X11WindowRect(const std::string& Display, std::uint32_t Window);

// The X11 top-level window under the point (root coordinates), skipping the windows listed in
// Exclude and their children; 0 when none.
std::uint32_t X11WindowAt(const std::string& Display, int X, int Y, const std::vector<std::uint32_t>& Exclude);

// The desktop portal's screen cast: asks for a monitor (ckScreen, ckArea) or a window (ckWindow)
// through the portal's own dialog, then reads the PipeWire stream; ckArea crops it. Throws
// ECaptureError. Cancelled, polled while waiting for the portal, gives up early.
[[nodiscard]] std::unique_ptr<TScreenSource> OpenPortalSource(const TCaptureTarget& Target, bool Pointer,
                                                              const std::function<bool()>& Cancelled = {});

}  // namespace loomstep

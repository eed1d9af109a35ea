// The X11 capture: the area is copied by the server into a shared memory segment (MIT-SHM) in
// one request, the pointer's picture and place come from XFixes.

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "screen_source.h"
#include "screen_source_internal.h"

namespace loomstep {

namespace {

// xcb hands back every reply in memory the caller must release with free; TReply owns such a
// reply, so each early return below frees it.
template <class T>
struct TFreeReply {
    void operator()(T* P) const { std::free(P); }
};
template <class T>
using TReply = std::unique_ptr<T, TFreeReply<T>>;

// One connection to the server, closed with the object.
class TXConnection {
public:
    // An empty Display means the DISPLAY environment variable. xcb_connect reports which screen
    // the name selects, and the loop below walks the setup's root list to that screen.
    explicit TXConnection(const std::string& Display)
    {
        const char* Name = Display.empty() ? nullptr : Display.c_str();
        // Checked before connecting, so an unset or empty DISPLAY gives NoDisplaySet rather than
        // the general NoDisplay error.
        if (!Name && (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))) throw ECaptureError(capture_msg::NoDisplaySet);
        int ScreenNumber = 0;
        FConn = xcb_connect(Name, &ScreenNumber);
        // xcb_connect returns a connection object even when it fails, and that object must still
        // be released with xcb_disconnect before the throw.
        if (xcb_connection_has_error(FConn)) {
            xcb_disconnect(FConn);
            FConn = nullptr;
            throw ECaptureError(CaptureMessage(capture_msg::NoDisplay, Name ? Name : std::getenv("DISPLAY")));
        }
        xcb_screen_iterator_t It = xcb_setup_roots_iterator(xcb_get_setup(FConn));
        for (int I = 0; I < ScreenNumber && It.rem; ++I)
            xcb_screen_next(&It);
        FScreen = It.data;
    }
    ~TXConnection()
    {
        if (FConn) xcb_disconnect(FConn);
    }
    TXConnection(const TXConnection&) = delete;
    TXConnection& operator=(const TXConnection&) = delete;

    xcb_connection_t* Get() const { return FConn; }
    xcb_window_t Root() const { return FScreen->root; }
    TRect RootRect() const { return {0, 0, FScreen->width_in_pixels, FScreen->height_in_pixels}; }
    std::uint8_t RootDepth() const { return FScreen->root_depth; }
    // Waits for the server's answer; a lost reply counts as absent.
    bool HasExtension(const char* Name) const
    {
        TReply<xcb_query_extension_reply_t> R(
            xcb_query_extension_reply(FConn, xcb_query_extension(FConn, std::uint16_t(std::strlen(Name)), Name), nullptr));
        return R && R->present;
    }

    // The window's rectangle in root coordinates; empty when it does not exist.
    bool WindowRect(xcb_window_t W, TRect& R) const
    {
        // Both requests are sent before either reply is awaited, so the two answers cost one round
        // trip. Translating the window's origin gives its place on the root, and the geometry
        // gives its size; e.g. a window at (40, 30) sized 200 x 100 yields {40, 30, 240, 130}. A
        // null reply, as for a destroyed window, gives false and leaves R unchanged.
        auto GC = xcb_get_geometry(FConn, W);
        auto TC = xcb_translate_coordinates(FConn, W, Root(), 0, 0);
        TReply<xcb_get_geometry_reply_t> G(xcb_get_geometry_reply(FConn, GC, nullptr));
        TReply<xcb_translate_coordinates_reply_t> T(xcb_translate_coordinates_reply(FConn, TC, nullptr));
        if (!G || !T) return false;
        R = {T->dst_x, T->dst_y, T->dst_x + G->width, T->dst_y + G->height};
        return true;
    }

private:
    xcb_connection_t* FConn = nullptr;
    xcb_screen_t* FScreen = nullptr;
};

// A TScreenSource for one X11 target. The constructor fixes FArea, whose size every later picture
// has, and a shared memory segment sized for it. Crop narrows what is read within that size, and
// each Grab reads the cropped part into the caller's buffer of Width() x Height() pixels.
class TX11Source final : public TScreenSource {
public:
    TX11Source(const std::string& Display, const TCaptureTarget& Target, bool Pointer) : FX(Display), FTarget(Target)
    {
        xcb_connection_t* C = FX.Get();
        // A server that reports the XWAYLAND extension is refused up front with WaylandSession.
        if (FX.HasExtension("XWAYLAND")) throw ECaptureError(capture_msg::WaylandSession);
        // Must pass before any read, because ReadArea copies rows as four bytes per pixel.
        CheckPixelFormat();
        const TRect Screen = FX.RootRect();
        switch (Target.Kind) {
        case TCaptureKind::ckArea:
            if (Target.Area.IsEmpty()) throw ECaptureError(capture_msg::AreaEmpty, true);
            FArea = IntersectRect(Target.Area, Screen);
            if (FArea.IsEmpty()) throw ECaptureError(capture_msg::AreaOutside, true);
            break;
        case TCaptureKind::ckScreen: {
            const std::vector<TRect> Monitors = MonitorsOf(FX);
            // Screen 0 stands for the whole root and 1..N for the monitors in MonitorsOf's order,
            // so N itself is valid; e.g. with two monitors, Screen 2 takes Monitors[1] clipped to
            // the root.
            if (Target.Screen < 0 || std::size_t(Target.Screen) > Monitors.size())
                throw ECaptureError(CaptureMessage(capture_msg::NoScreen, std::to_string(Target.Screen)), true);
            FArea = Target.Screen == 0 ? Screen : IntersectRect(Monitors[std::size_t(Target.Screen) - 1], Screen);
            break;
        }
        case TCaptureKind::ckWindow: {
            TRect R;
            if (Target.Window == 0 || !FX.WindowRect(Target.Window, R))
                throw ECaptureError(CaptureMessage(capture_msg::NoWindow, std::to_string(Target.Window)), true);
            // The window keeps the size it had when recording started; it is followed where it moves.
            FArea = {0, 0, R.Width(), R.Height()};
            break;
        }
        }
        // A window's size is checked here too, using the rectangle it had at start.
        if (FArea.Width() > MaxCaptureSide || FArea.Height() > MaxCaptureSide) throw ECaptureError(capture_msg::AreaTooLarge, true);
        FCrop = {0, 0, FArea.Width(), FArea.Height()};

        // Without a reply from XFixes (extension missing or older than the version asked for), the
        // pointer is left out of every picture.
        if (Pointer) {
            TReply<xcb_xfixes_query_version_reply_t> V(
                xcb_xfixes_query_version_reply(C, xcb_xfixes_query_version(C, 4, 0), nullptr));
            FPointer = V != nullptr;
        }
        // Comes last because the segment is sized from the final FArea; when the segment cannot be
        // set up, ReadArea falls back to plain GetImage requests.
        AttachSharedMemory();
    }

    // The body runs while FX is still open, since members are destroyed only after it, so the
    // detach request can still reach the server.
    ~TX11Source() override { DetachSharedMemory(); }

    int Width() const override { return FCrop.Width(); }
    int Height() const override { return FCrop.Height(); }

    // R is in FArea's own coordinates, with (0, 0) at its top-left; e.g. FArea 400 x 300 and R
    // {350, 250, 500, 400} leave {350, 250, 400, 300}. An R lying fully outside returns false and
    // keeps the previous crop.
    bool Crop(const TRect& R) override
    {
        const TRect C = IntersectRect(R, {0, 0, FArea.Width(), FArea.Height()});
        if (C.IsEmpty()) return false;
        FCrop = C;
        return true;
    }

    TGrabResult Grab(std::uint32_t* Into) override
    {
        if (FTarget.Kind != TCaptureKind::ckWindow) return GrabAt(FArea, Into);
        // A window moved while it was read leaves a picture of what was under it at the old place:
        // read again until the window stood still for the whole read.
        TRect Before;
        if (!FX.WindowRect(FTarget.Window, Before)) return TGrabResult::grGone;
        // At most three reads are made. After each move the next read starts at the window's new
        // place, always with the size fixed at start. If the top-left still differs after the
        // third read, the grab gives up with grNothing.
        for (int Try = 0;; ++Try) {
            const TGrabResult R = GrabAt({Before.Left, Before.Top, Before.Left + FArea.Width(), Before.Top + FArea.Height()}, Into);
            TRect After;
            if (R != TGrabResult::grOk) return R;
            if (!FX.WindowRect(FTarget.Window, After)) return TGrabResult::grGone;
            if (After.Left == Before.Left && After.Top == Before.Top) return R;
            if (Try == 2) return TGrabResult::grNothing;  // still moving: no picture this time
            Before = After;
        }
    }

private:
    // The picture of Source (the area, or the window's place) within the crop, the pointer drawn in.
    TGrabResult GrabAt(TRect Source, std::uint32_t* Into)
    {
        // Source is moved to the crop; e.g. an area at (100, 50) with crop {10, 20, 110, 70} reads
        // {110, 70, 210, 120}, which is 100 x 50 pixels, the Width() x Height() of Into.
        Source = {Source.Left + FCrop.Left, Source.Top + FCrop.Top, Source.Left + FCrop.Right, Source.Top + FCrop.Bottom};
        const int W = Source.Width(), H = Source.Height();
        const TRect Visible = IntersectRect(Source, FX.RootRect());
        // What lies off the screen (a window moved partly out) is black.
        if (Visible != Source) std::fill(Into, Into + std::size_t(W) * std::size_t(H), 0u);
        // Only the on-screen part is read. It is written at its offset inside Into with the full
        // width W as stride, so the black border stays around it.
        if (!Visible.IsEmpty() && !ReadArea(Visible, Into + std::size_t(Visible.Top - Source.Top) * std::size_t(W) + std::size_t(Visible.Left - Source.Left), W))
            return FTarget.Kind == TCaptureKind::ckWindow && !WindowExists() ? TGrabResult::grGone : TGrabResult::grFailed;
        // A window closed while it was read leaves what was under it: that picture is not its.
        if (FTarget.Kind == TCaptureKind::ckWindow && !WindowExists()) return TGrabResult::grGone;
        if (FPointer) DrawPointerAt(Source, Into);
        return TGrabResult::grOk;
    }

    // Requires LSB-first image byte order, a root depth of 24 or 32, and a pixmap format that
    // stores that depth in 32 bits per pixel, so each pixel is one std::uint32_t. Any other server
    // throws Depth.
    void CheckPixelFormat()
    {
        const xcb_setup_t* Setup = xcb_get_setup(FX.Get());
        if (Setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) throw ECaptureError(capture_msg::Depth);
        const std::uint8_t Depth = FX.RootDepth();
        if (Depth != 24 && Depth != 32) throw ECaptureError(capture_msg::Depth);
        for (auto It = xcb_setup_pixmap_formats_iterator(Setup); It.rem; xcb_format_next(&It))
            if (It.data->depth == Depth && It.data->bits_per_pixel == 32) return;
        throw ECaptureError(capture_msg::Depth);
    }

    // The segment is sized for the whole FArea. Every read lies within the crop, which never
    // exceeds FArea's size, so one segment fits every request. Each failing step returns with
    // FShmAddr null, and that is the state that makes ReadArea use plain requests.
    void AttachSharedMemory()
    {
        xcb_connection_t* C = FX.Get();
        const xcb_query_extension_reply_t* Ext = xcb_get_extension_data(C, &xcb_shm_id);
        if (!Ext || !Ext->present) return;  // a remote server: plain requests instead
        FShmBytes = std::size_t(FArea.Width()) * std::size_t(FArea.Height()) * 4;
        FShmId = shmget(IPC_PRIVATE, FShmBytes, IPC_CREAT | 0600);
        if (FShmId < 0) return;
        void* Addr = shmat(FShmId, nullptr, 0);
        if (Addr == reinterpret_cast<void*>(-1)) {
            shmctl(FShmId, IPC_RMID, nullptr);
            FShmId = -1;
            return;
        }
        FShmAddr = static_cast<std::uint8_t*>(Addr);
        FSeg = xcb_generate_id(C);
        // The checked request waits for the server's verdict, so a server that cannot reach the
        // segment is found out now, not at the first grab.
        xcb_generic_error_t* E = xcb_request_check(C, xcb_shm_attach_checked(C, FSeg, std::uint32_t(FShmId), 0));
        // Marked for removal now: the segment goes away with the last detach, even after a crash.
        shmctl(FShmId, IPC_RMID, nullptr);
        if (E) {
            std::free(E);
            shmdt(FShmAddr);
            FShmAddr = nullptr;
            FShmId = -1;
        }
    }

    // The server is told to detach and the request is flushed before the local detach, so the
    // server drops the segment first.
    void DetachSharedMemory()
    {
        if (!FShmAddr) return;
        xcb_shm_detach(FX.Get(), FSeg);
        xcb_flush(FX.Get());
        shmdt(FShmAddr);
        FShmAddr = nullptr;
    }

    bool ReadArea(const TRect& R, std::uint32_t* Into, int IntoStride)
    {
        xcb_connection_t* C = FX.Get();
        // Four bytes per pixel hold because CheckPixelFormat passed; the plane mask ~0u asks for
        // all planes.
        const std::size_t RowBytes = std::size_t(R.Width()) * 4;
        if (FShmAddr) {
            TReply<xcb_shm_get_image_reply_t> Reply(xcb_shm_get_image_reply(
                C,
                xcb_shm_get_image(C, FX.Root(), std::int16_t(R.Left), std::int16_t(R.Top), std::uint16_t(R.Width()),
                                  std::uint16_t(R.Height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, FSeg, 0),
                nullptr));
            // The server writes the picture into the segment, and the reply carries only its size;
            // a picture shorter than expected counts as a failed read. Rows are copied out at
            // IntoStride because the segment is packed at the read width, while Into may be wider.
            if (!Reply || Reply->size < RowBytes * std::size_t(R.Height())) return false;
            for (int Y = 0; Y < R.Height(); ++Y)
                std::memcpy(Into + std::ptrdiff_t(Y) * IntoStride, FShmAddr + std::size_t(Y) * RowBytes, RowBytes);
            return true;
        }
        TReply<xcb_get_image_reply_t> Reply(xcb_get_image_reply(
            C,
            xcb_get_image(C, XCB_IMAGE_FORMAT_Z_PIXMAP, FX.Root(), std::int16_t(R.Left), std::int16_t(R.Top),
                          std::uint16_t(R.Width()), std::uint16_t(R.Height()), ~0u),
            nullptr));
        // The same size check and row copy, applied to the data carried in the reply itself.
        if (!Reply || std::size_t(xcb_get_image_data_length(Reply.get())) < RowBytes * std::size_t(R.Height())) return false;
        const std::uint8_t* Data = xcb_get_image_data(Reply.get());
        for (int Y = 0; Y < R.Height(); ++Y)
            std::memcpy(Into + std::ptrdiff_t(Y) * IntoStride, Data + std::size_t(Y) * RowBytes, RowBytes);
        return true;
    }

    bool WindowExists() const
    {
        TRect R;
        return FX.WindowRect(FTarget.Window, R);
    }

    void DrawPointerAt(const TRect& Source, std::uint32_t* Into)
    {
        xcb_connection_t* C = FX.Get();
        TReply<xcb_xfixes_get_cursor_image_reply_t> Cur(
            xcb_xfixes_get_cursor_image_reply(C, xcb_xfixes_get_cursor_image(C), nullptr));
        if (!Cur) return;
        // A cursor reply whose pixel array is shorter than width x height is not drawn.
        const int Count = xcb_xfixes_get_cursor_image_cursor_image_length(Cur.get());
        if (Count < int(Cur->width) * int(Cur->height)) return;
        // The cursor's top-left is its position minus the hot spot, taken relative to Source; e.g.
        // a pointer at (150, 90) with hot spot (1, 1) and Source at (110, 70) gives (39, 19).
        DrawPremultipliedPointer(Into, Source.Width(), Source.Height(), xcb_xfixes_get_cursor_image_cursor_image(Cur.get()),
                                 Cur->width, Cur->height, Cur->x - Cur->xhot - Source.Left, Cur->y - Cur->yhot - Source.Top);
    }

    TXConnection FX;
    TCaptureTarget FTarget;
    TRect FArea;  // root coordinates (a window: its size, placed where the window is)
    TRect FCrop;  // within FArea's size
    bool FPointer = false;
    int FShmId = -1;
    std::uint8_t* FShmAddr = nullptr;
    std::size_t FShmBytes = 0;
    xcb_shm_seg_t FSeg = 0;

public:
    // With RandR the active monitors are listed in the server's order. Without the extension, with
    // no reply or with no monitors, the whole root is the only entry, so the list is never empty.
    static std::vector<TRect> MonitorsOf(const TXConnection& X)
    {
        xcb_connection_t* C = X.Get();
        std::vector<TRect> Result;
        const xcb_query_extension_reply_t* Ext = xcb_get_extension_data(C, &xcb_randr_id);
        if (Ext && Ext->present) {
            TReply<xcb_randr_get_monitors_reply_t> M(xcb_randr_get_monitors_reply(C, xcb_randr_get_monitors(C, X.Root(), 1), nullptr));
            if (M) {
                for (auto It = xcb_randr_get_monitors_monitors_iterator(M.get()); It.rem; xcb_randr_monitor_info_next(&It))
                    Result.push_back({It.data->x, It.data->y, It.data->x + It.data->width, It.data->y + It.data->height});
            }
        }
        if (Result.empty()) Result.push_back(X.RootRect());
        return Result;
    }
};

}  // namespace

std::unique_ptr<TScreenSource> OpenX11Source(const std::string& Display, const TCaptureTarget& Target, bool Pointer)
{
    return std::make_unique<TX11Source>(Display, Target, Pointer);
}

std::vector<TRect> X11Monitors(const std::string& Display)
{
    const TXConnection X(Display);
    return TX11Source::MonitorsOf(X);
}

// Opens its own connection for this one query; a zero Window, or one that does not exist, gives a
// default TRect.
TRect X11WindowRect(const std::string& Display, std::uint32_t Window)
{
    const TXConnection Conn(Display);
    TRect R;
    return Window != 0 && Conn.WindowRect(Window, R) ? R : TRect{};
}

// Returns the top-level window (a direct child of the root) that is viewable, not input-only and
// holds (X, Y) in root coordinates, or 0 if there is none. Windows in Exclude and their ancestors
// below the root are never returned.
std::uint32_t X11WindowAt(const std::string& Display, int X, int Y, const std::vector<std::uint32_t>& Exclude)
{
    const TXConnection Conn(Display);
    xcb_connection_t* C = Conn.Get();
    // Every window a listed one lies in is skipped too (a window manager puts ours in frames).
    std::set<std::uint32_t> Skip;
    for (std::uint32_t W : Exclude) {
        // The walk up stops at the root, at a failed query, or after 64 levels.
        for (int Depth = 0; W != 0 && W != Conn.Root() && Depth < 64; ++Depth) {
            Skip.insert(W);
            TReply<xcb_query_tree_reply_t> T(xcb_query_tree_reply(C, xcb_query_tree(C, W), nullptr));
            if (!T) break;
            W = T->parent;
        }
    }
    TReply<xcb_query_tree_reply_t> Tree(xcb_query_tree_reply(C, xcb_query_tree(C, Conn.Root()), nullptr));
    if (!Tree) return 0;
    const xcb_window_t* Children = xcb_query_tree_children(Tree.get());
    // Children come bottom to top: the topmost visible one that holds the point wins.
    for (int I = xcb_query_tree_children_length(Tree.get()) - 1; I >= 0; --I) {
        const xcb_window_t W = Children[I];
        if (Skip.count(W)) continue;
        TReply<xcb_get_window_attributes_reply_t> A(xcb_get_window_attributes_reply(C, xcb_get_window_attributes(C, W), nullptr));
        if (!A || A->map_state != XCB_MAP_STATE_VIEWABLE || A->_class == XCB_WINDOW_CLASS_INPUT_ONLY) continue;
        TRect R;
        if (Conn.WindowRect(W, R) && X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom) return W;
    }
    return 0;
}

}  // namespace loomstep

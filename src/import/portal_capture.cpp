// The Wayland capture: the desktop portal's ScreenCast interface (over the session bus) lets the
// user choose a monitor or a window in the desktop's own dialog and hands out a PipeWire stream
// of it; the stream's newest picture is kept, and each grab copies it.
//
// Everything the portal answers comes from another process: the reply's sender is checked (the
// signal is bound to the portal's name), every value's type and range is checked before use,
// and the restore token it gives stays in this process's memory.

#include <fcntl.h>
#include <unistd.h>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/type-info.h>
#include <spa/pod/builder.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "screen_source.h"
#include "screen_source_internal.h"

namespace loomstep {

namespace {

// Names of the desktop portal's well-known bus service, object and interfaces; request and session
// paths from the portal are only accepted under the two prefixes, as PathUnder checks them.
const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ScreenCastInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString RequestPrefix = QStringLiteral("/org/freedesktop/portal/desktop/request/");
const QString SessionPrefix = QStringLiteral("/org/freedesktop/portal/desktop/session/");

// Bit values of the ScreenCast source-type and cursor-mode masks; a type or mode is only requested
// when the portal's advertised mask has that bit.
constexpr std::uint32_t SourceMonitor = 1, SourceWindow = 2;
constexpr std::uint32_t CursorHidden = 1, CursorEmbedded = 2;
constexpr std::uint32_t PersistTransient = 1;  // while this program runs

// Where the portal's answer to a request arrives.
class TResponseWaiter : public QObject {
    Q_OBJECT
public:
    // Set by Response; Wait checks it before entering its event loop and again after, so an answer
    // that came before the wait is still seen.
    bool Done = false;
    // Starts non-zero and other than 1, so a waiter read before any answer counts as a refusal,
    // never as success or a cancel.
    std::uint32_t Code = 2;
    QVariantMap Results;

public slots:
    void Response(uint ResponseCode, const QVariantMap& ResponseResults)
    {
        Done = true;
        Code = ResponseCode;
        Results = ResponseResults;
        emit Finished();
    }

signals:
    void Finished();
};

// The restore token of the last cast of each source type, for this run only.
std::mutex TokenLock;
// Indexed by the source-type bit (1 monitor, 2 window), so slot 0 is never written; every access
// holds TokenLock.
QString RestoreTokens[3];

// A token as the portal may send one: printable ASCII of a sane length. Anything else is dropped.
bool ValidToken(const QString& Token)
{
    if (Token.isEmpty() || Token.size() > 256) return false;
    // Only character codes 33 to 126 pass, so spaces and control characters fail; the length must
    // be 1 to 256.
    return std::all_of(Token.begin(), Token.end(), [](QChar C) { return C.unicode() > 32 && C.unicode() < 127; });
}

// An object path under Prefix with one more plain element.
bool PathUnder(const QString& Path, const QString& Prefix)
{
    // The whole path is capped at 255 characters, and the part after Prefix must be non-empty and
    // use only ASCII letters, digits, underscores and slashes; Prefix plus "1_42/loomstep7"
    // passes, while Prefix alone, or a rest with a dot or dash, fails.
    if (!Path.startsWith(Prefix) || Path.size() > 255) return false;
    const QString Rest = Path.mid(Prefix.size());
    if (Rest.isEmpty()) return false;
    return std::all_of(Rest.begin(), Rest.end(), [](QChar C) {
        return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9') || C == u'_' || C == u'/';
    });
}

// A connection of its own to the session bus that the environment names now.
QDBusConnection SessionBus(const QString& Name)
{
    // The variable is read at each call rather than cached, and the connection is registered under
    // Name so it can later be closed by that name; with no variable set, Qt's default session-bus
    // lookup is used.
    const QString Address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    return Address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, Name)
                             : QDBusConnection::connectToBus(Address, Name);
}

// The portal's conversation: requests whose answers come as signals.
class TPortal {
public:
    // Construction fails with NoPortal when there is no Qt application object, no bus connection,
    // no reply to the property query within 10 seconds, or a version of 0, which also covers a
    // missing version property since toUInt then gives 0.
    explicit TPortal(const std::function<bool()>& Cancelled)
        : FName(QStringLiteral("loomstep-portal-%1").arg(QRandomGenerator::global()->generate())),
          FBus(SessionBus(FName)), FCancelled(Cancelled)
    {
        if (!QCoreApplication::instance() || !FBus.isConnected()) throw ECaptureError(capture_msg::NoPortal);
        const QDBusMessage Reply = FBus.call(
            QDBusMessage::createMethodCall(PortalService, PortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                           QStringLiteral("GetAll")) << ScreenCastInterface,
            QDBus::Block, 10000);
        if (Reply.type() != QDBusMessage::ReplyMessage || Reply.arguments().size() != 1) throw ECaptureError(capture_msg::NoPortal);
        const QVariantMap Props = qdbus_cast<QVariantMap>(Reply.arguments().front());
        // SourceTypes and CursorModes are bitmasks, tested against the constants above before a
        // request relies on them.
        Version = Props.value(QStringLiteral("version")).toUInt();
        SourceTypes = Props.value(QStringLiteral("AvailableSourceTypes")).toUInt();
        CursorModes = Props.value(QStringLiteral("AvailableCursorModes")).toUInt();
        if (Version == 0) throw ECaptureError(capture_msg::NoPortal);
        // The unique bus name without its leading colon and with dots as underscores, e.g. ":1.42"
        // becomes "1_42"; it is the sender part of the request path that Request predicts.
        FSender = FBus.baseService().mid(1).replace(u'.', u'_');
    }

    // The cast ends with the session; the portal also ends it when this connection closes.
    ~TPortal()
    {
        // Session is only set once CreateSession succeeded, so a failed setup closes nothing;
        // Close is sent before the named connection is dropped, because the call needs it.
        if (!Session.isEmpty())
            FBus.call(QDBusMessage::createMethodCall(PortalService, Session, QStringLiteral("org.freedesktop.portal.Session"),
                                                     QStringLiteral("Close")),
                      QDBus::Block, 2000);
        QDBusConnection::disconnectFromBus(FName);
    }

    // Calls Method with Args and the options (a handle token added), then waits for its answer.
    QVariantMap Request(const QString& Method, QList<QVariant> Args, QVariantMap Options)
    {
        // A fresh random token per call, so each request waits on its own object path.
        const QString Token = QStringLiteral("loomstep%1").arg(QRandomGenerator::global()->generate());
        Options.insert(QStringLiteral("handle_token"), Token);
        // Example: sender "1_42" and token "loomstep7" give RequestPrefix + "1_42/loomstep7".
        QString Path = RequestPrefix + FSender + u'/' + Token;
        TResponseWaiter Waiter;
        // Bound before the call, so an early answer is not missed; only the portal's own name
        // may send it.
        Listen(Path, Waiter, true);
        // The options map always goes last, after the caller's positional arguments.
        Args << Options;
        QDBusMessage Call = QDBusMessage::createMethodCall(PortalService, PortalPath, ScreenCastInterface, Method);
        Call.setArguments(Args);
        const QDBusMessage Reply = FBus.call(Call, QDBus::Block, 30000);
        if (Reply.type() != QDBusMessage::ReplyMessage || Reply.arguments().size() != 1) {
            // Unbinding before each throw leaves the connection with no binding to the local
            // Waiter once this method exits.
            Listen(Path, Waiter, false);
            throw ECaptureError(capture_msg::PortalRefused);
        }
        // Older portals pick the request path themselves.
        const QString Handle = qdbus_cast<QDBusObjectPath>(Reply.arguments().front()).path();
        if (Handle != Path) {
            Listen(Path, Waiter, false);
            // A replacement path is only followed if it passes the same check as a session handle.
            if (!PathUnder(Handle, RequestPrefix)) throw ECaptureError(capture_msg::PortalBadAnswer);
            Path = Handle;
            Listen(Path, Waiter, true);
        }
        // Only Start gets the long wait, since that is when the desktop shows its dialog.
        Wait(Waiter, Method == QLatin1String("Start"));
        Listen(Path, Waiter, false);
        // Code 1 is the portal's cancel answer; any other non-zero code is treated as a refusal.
        if (Waiter.Code == 1) throw ECaptureError(capture_msg::PortalCancelled);
        if (Waiter.Code != 0) throw ECaptureError(capture_msg::PortalRefused);
        return Waiter.Results;
    }

    // Asks for a descriptor of a PipeWire connection for the session; it needs Session, so it is
    // only called after Start.
    QDBusUnixFileDescriptor OpenPipeWireRemote()
    {
        QDBusMessage Call = QDBusMessage::createMethodCall(PortalService, PortalPath, ScreenCastInterface,
                                                           QStringLiteral("OpenPipeWireRemote"));
        // The session's object path and an empty options map.
        Call << QVariant::fromValue(QDBusObjectPath(Session)) << QVariantMap();
        const QDBusMessage Reply = FBus.call(Call, QDBus::Block, 10000);
        if (Reply.type() != QDBusMessage::ReplyMessage || Reply.arguments().size() != 1)
            throw ECaptureError(capture_msg::PortalRefused);
        const QDBusUnixFileDescriptor Fd = qdbus_cast<QDBusUnixFileDescriptor>(Reply.arguments().front());
        if (!Fd.isValid()) throw ECaptureError(capture_msg::PortalBadAnswer);
        return Fd;
    }

    std::uint32_t Version = 0, SourceTypes = 0, CursorModes = 0;
    QString Session;

private:
    // Both directions name the same service, path, interface, signal and slot, so a disconnect
    // exactly matches the earlier connect.
    void Listen(const QString& Path, TResponseWaiter& Waiter, bool On)
    {
        if (On)
            FBus.connect(PortalService, Path, RequestInterface, QStringLiteral("Response"), &Waiter,
                         SLOT(Response(uint, QVariantMap)));
        else
            FBus.disconnect(PortalService, Path, RequestInterface, QStringLiteral("Response"), &Waiter,
                            SLOT(Response(uint, QVariantMap)));
    }

    // The user may take a while in the portal's dialog (Start); the other steps answer at once.
    void Wait(TResponseWaiter& Waiter, bool UserChooses)
    {
        QEventLoop Loop;
        QObject::connect(&Waiter, &TResponseWaiter::Finished, &Loop, &QEventLoop::quit);
        QTimer Poll;
        QElapsedTimer Clock;
        Clock.start();
        // A 50 ms poll quits the loop early on a cancel or past the deadline (600000 ms, ten
        // minutes, for Start; 30000 ms otherwise); Finished quits it when the answer comes.
        const qint64 Limit = UserChooses ? 600000 : 30000;
        QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
            if ((FCancelled && FCancelled()) || Clock.elapsed() > Limit) Loop.quit();
        });
        Poll.start(50);
        // An answer already handled skips the loop entirely.
        if (!Waiter.Done) Loop.exec();
        if (Waiter.Done) return;
        // After the loop an answer wins over a cancel, and a cancel wins over a timeout.
        if (FCancelled && FCancelled()) throw ECaptureError(capture_msg::PortalCancelled);
        throw ECaptureError(capture_msg::PortalNoAnswer);
    }

    QString FName;  // a connection of its own: the session bus of the moment, closed with the cast
    QDBusConnection FBus;
    std::function<bool()> FCancelled;
    QString FSender;
};

struct TStreamInfo {
    // PipeWire node id of the cast; ReadStream rejects 0.
    std::uint32_t Node = 0;
    int Width = 0, Height = 0;  // 0 when the portal did not say
};

// The first stream of Start's answer: signature a(ua{sv}).
TStreamInfo ReadStream(const QVariantMap& Results)
{
    const QVariant V = Results.value(QStringLiteral("streams"));
    // An answer whose streams entry lacks this exact signature is refused before anything is read
    // from it.
    if (!V.canConvert<QDBusArgument>()) throw ECaptureError(capture_msg::PortalBadAnswer);
    const QDBusArgument Arg = V.value<QDBusArgument>();
    if (Arg.currentSignature() != QLatin1String("a(ua{sv})")) throw ECaptureError(capture_msg::PortalBadAnswer);
    std::vector<TStreamInfo> Streams;
    Arg.beginArray();
    while (!Arg.atEnd()) {
        TStreamInfo S;
        QVariantMap Props;
        Arg.beginStructure();
        Arg >> S.Node >> Props;
        Arg.endStructure();
        const QVariant Size = Props.value(QStringLiteral("size"));
        if (Size.canConvert<QDBusArgument>()) {
            const QDBusArgument SizeArg = Size.value<QDBusArgument>();
            if (SizeArg.currentSignature() == QLatin1String("(ii)")) {
                int W = 0, H = 0;
                SizeArg.beginStructure();
                SizeArg >> W >> H;
                SizeArg.endStructure();
                // A size outside 1 to MaxCaptureSide on either side is ignored and stays 0 rather
                // than failing the stream.
                if (W > 0 && H > 0 && W <= MaxCaptureSide && H <= MaxCaptureSide) {
                    S.Width = W;
                    S.Height = H;
                }
            }
        }
        Streams.push_back(S);
    }
    Arg.endArray();
    // Only the first stream is used; an empty list or a first node of 0 fails.
    if (Streams.empty() || Streams.front().Node == 0) throw ECaptureError(capture_msg::PortalBadAnswer);
    return Streams.front();
}

class TPortalSource final : public TScreenSource {
public:
    // Runs the portal's steps in their required order: CreateSession, SelectSources on that
    // session, Start (the user's dialog), then OpenPipeWireRemote, the PipeWire connection and the
    // wait for a format. A throw at any step still destroys the already built FPortal, which
    // closes whatever session exists.
    TPortalSource(const TCaptureTarget& Target, bool Pointer, const std::function<bool()>& Cancelled)
        : FPortal(Cancelled), FKind(Target.Kind)
    {
        // An area or whole-screen target asks for a monitor; only a window target asks for a
        // window.
        const std::uint32_t Type = Target.Kind == TCaptureKind::ckWindow ? SourceWindow : SourceMonitor;
        if (!(FPortal.SourceTypes & Type)) throw ECaptureError(capture_msg::PortalRefused);

        QVariantMap SessionOptions;
        SessionOptions.insert(QStringLiteral("session_handle_token"),
                              QStringLiteral("loomstep%1").arg(QRandomGenerator::global()->generate()));
        const QVariantMap Created = FPortal.Request(QStringLiteral("CreateSession"), {}, SessionOptions);
        const QString Session = Created.value(QStringLiteral("session_handle")).toString();
        if (!PathUnder(Session, SessionPrefix)) throw ECaptureError(capture_msg::PortalBadAnswer);
        FPortal.Session = Session;

        QVariantMap Select;
        Select.insert(QStringLiteral("types"), Type);
        Select.insert(QStringLiteral("multiple"), false);
        // The cursor key is only sent to version 2 or later, and only for a mode the portal lists;
        // the persistence keys only to version 4 or later.
        if (FPortal.Version >= 2) {
            const std::uint32_t Wanted = Pointer ? CursorEmbedded : CursorHidden;
            if (FPortal.CursorModes & Wanted) Select.insert(QStringLiteral("cursor_mode"), Wanted);
        }
        if (FPortal.Version >= 4) {
            Select.insert(QStringLiteral("persist_mode"), PersistTransient);
            std::lock_guard Guard(TokenLock);
            // A token kept from this run's earlier cast of the same type is offered back to the
            // portal.
            if (!RestoreTokens[Type].isEmpty()) Select.insert(QStringLiteral("restore_token"), RestoreTokens[Type]);
        }
        FPortal.Request(QStringLiteral("SelectSources"), {QVariant::fromValue(QDBusObjectPath(Session))}, Select);
        const QVariantMap Started =
            FPortal.Request(QStringLiteral("Start"), {QVariant::fromValue(QDBusObjectPath(Session)), QString()}, {});
        const TStreamInfo Stream = ReadStream(Started);
        // Only a string token is considered; an invalid one clears the slot instead of keeping an
        // older token, and no token leaves the slot unchanged.
        if (const QVariant Token = Started.value(QStringLiteral("restore_token")); Token.typeId() == QMetaType::QString) {
            std::lock_guard Guard(TokenLock);
            RestoreTokens[Type] = ValidToken(Token.toString()) ? Token.toString() : QString();
        }
        const QDBusUnixFileDescriptor Fd = FPortal.OpenPipeWireRemote();
        // From here a PipeWire thread may run with this object as its callback data; a throwing
        // constructor never runs ~TPortalSource, so the catch must tear it down itself.
        try {
            Connect(Fd.fileDescriptor(), Stream.Node);
            WaitFormat(Cancelled);
            // The crop starts as the whole stream; only an area target narrows it, and an area
            // wholly outside the stream fails.
            FCrop = {0, 0, FStreamW, FStreamH};
            if (Target.Kind == TCaptureKind::ckArea) {
                if (Target.Area.IsEmpty()) throw ECaptureError(capture_msg::AreaEmpty, true);
                if (!Crop(Target.Area)) throw ECaptureError(capture_msg::AreaOutside, true);
            }
        } catch (...) {
            // The PipeWire thread calls into this object: it stops before the object goes.
            Disconnect();
            throw;
        }
    }

    // PipeWire is stopped first; FPortal, declared first, is destroyed last, so the portal session
    // closes after the stream is gone.
    ~TPortalSource() override { Disconnect(); }

    // The crop's size, which is what Grab fills.
    int Width() const override { return FCrop.Width(); }
    int Height() const override { return FCrop.Height(); }

    // Bounds are the stream size fixed by WaitFormat, not the newest picture's; e.g. a 1920x1080
    // stream and R from (1800,1000) to (2000,1200) give a 120x80 crop, while a rectangle wholly
    // outside returns false and keeps the old crop.
    bool Crop(const TRect& R) override
    {
        std::lock_guard Guard(FLock);
        const TRect C = IntersectRect(R, {0, 0, FStreamW, FStreamH});
        if (C.IsEmpty()) return false;
        FCrop = C;
        return true;
    }

    // Into must hold Width() x Height() pixels. A stream error is reported first, then an ended
    // cast (grGone only for a window target), then grNothing until a first picture has arrived.
    TGrabResult Grab(std::uint32_t* Into) override
    {
        std::lock_guard Guard(FLock);
        if (!FStreamError.empty()) {
            FError = CaptureMessage(capture_msg::StreamFailed, FStreamError);
            return FKind == TCaptureKind::ckWindow && FGone ? TGrabResult::grGone : TGrabResult::grFailed;
        }
        if (FGone) {
            FError = CaptureMessage(capture_msg::StreamFailed, "the desktop ended the screen cast");
            return FKind == TCaptureKind::ckWindow ? TGrabResult::grGone : TGrabResult::grFailed;
        }
        if (!FHavePicture) return TGrabResult::grNothing;
        const int W = FCrop.Width(), H = FCrop.Height();
        // The stream may have shrunk (a window made smaller): what it lacks is black.
        const TRect Have = IntersectRect(FCrop, {0, 0, FLatestW, FLatestH});
        // E.g. an 800x600 crop at the origin with a 640x480 newest picture: the buffer is zeroed,
        // then 480 rows of 640 pixels are copied, leaving 160 columns and 120 rows black.
        if (Have != FCrop) std::fill(Into, Into + std::size_t(W) * std::size_t(H), 0u);
        for (int Y = Have.Top; Y < Have.Bottom; ++Y)
            std::memcpy(Into + std::size_t(Y - FCrop.Top) * std::size_t(W) + std::size_t(Have.Left - FCrop.Left),
                        FLatest.data() + std::size_t(Y) * std::size_t(FLatestW) + std::size_t(Have.Left),
                        std::size_t(Have.Width()) * 4);
        return TGrabResult::grOk;
    }

private:
    // Builds the PipeWire chain on its own thread loop. Once the loop runs, its thread may touch
    // the core and stream, so they are created and hooked up under the loop lock, which each
    // throwing path below releases first.
    void Connect(int PortalFd, std::uint32_t Node)
    {
        pw_init(nullptr, nullptr);
        FLoop = pw_thread_loop_new("loomstep-cast", nullptr);
        if (!FLoop) throw ECaptureError(CaptureMessage(capture_msg::NoPipeWire, std::strerror(errno)));
        FContext = pw_context_new(pw_thread_loop_get_loop(FLoop), nullptr, 0);
        if (!FContext || pw_thread_loop_start(FLoop) < 0)
            throw ECaptureError(CaptureMessage(capture_msg::NoPipeWire, std::strerror(errno)));
        pw_thread_loop_lock(FLoop);
        // A duplicate, close-on-exec and numbered 3 or above, is handed to PipeWire, keeping it
        // separate from the descriptor wrapped by the caller's QDBusUnixFileDescriptor.
        const int Fd = fcntl(PortalFd, F_DUPFD_CLOEXEC, 3);
        FCore = Fd >= 0 ? pw_context_connect_fd(FContext, Fd, nullptr, 0) : nullptr;
        if (!FCore) {
            const int Err = errno;
            pw_thread_loop_unlock(FLoop);
            throw ECaptureError(CaptureMessage(capture_msg::NoPipeWire, std::strerror(Err)));
        }
        // The event tables are built once and shared by every instance; each listener passes this
        // as Data.
        static const pw_core_events CoreEvents = [] {
            pw_core_events E{};
            E.version = PW_VERSION_CORE_EVENTS;
            E.error = [](void* Data, std::uint32_t Id, int, int Res, const char* Message) {
                auto* Self = static_cast<TPortalSource*>(Data);
                // Only errors on the core object itself count; those for other object ids are
                // ignored.
                if (Id != PW_ID_CORE) return;
                Self->StreamFault(Message && *Message ? Message : std::strerror(-Res), false);
            };
            return E;
        }();
        pw_core_add_listener(FCore, &FCoreListener, &CoreEvents, this);

        FStream = pw_stream_new(FCore, "loomstep-recorder",
                                pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                  PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        static const pw_stream_events StreamEvents = [] {
            pw_stream_events E{};
            E.version = PW_VERSION_STREAM_EVENTS;
            // An error state records its message; an unconnected state marks the cast as gone.
            E.state_changed = [](void* Data, pw_stream_state, pw_stream_state State, const char* Error) {
                auto* Self = static_cast<TPortalSource*>(Data);
                if (State == PW_STREAM_STATE_ERROR) Self->StreamFault(Error ? Error : "error", false);
                else if (State == PW_STREAM_STATE_UNCONNECTED) Self->StreamFault({}, true);
            };
            E.param_changed = [](void* Data, std::uint32_t Id, const spa_pod* Param) {
                static_cast<TPortalSource*>(Data)->FormatChanged(Id, Param);
            };
            E.process = [](void* Data) { static_cast<TPortalSource*>(Data)->Process(); };
            return E;
        }();
        if (!FStream) {
            pw_thread_loop_unlock(FLoop);
            throw ECaptureError(CaptureMessage(capture_msg::NoPipeWire, std::strerror(errno)));
        }
        pw_stream_add_listener(FStream, &FStreamListener, &StreamEvents, this);

        std::uint8_t Buffer[1024];
        spa_pod_builder B = SPA_POD_BUILDER_INIT(Buffer, sizeof(Buffer));
        // The offer: four 32-bit formats with BGRx preferred, any size from 1x1 to MaxCaptureSide
        // a side, and 0 to 1000 frames per second with 30 preferred.
        spa_rectangle DefSize{640, 480}, MinSize{1, 1}, MaxSize{std::uint32_t(MaxCaptureSide), std::uint32_t(MaxCaptureSide)};
        spa_fraction DefRate{30, 1}, MinRate{0, 1}, MaxRate{1000, 1};
        const spa_pod* Params[1];
        Params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &B, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
            SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                                   SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&DefSize, &MinSize, &MaxSize), SPA_FORMAT_VIDEO_framerate,
            SPA_POD_CHOICE_RANGE_Fraction(&DefRate, &MinRate, &MaxRate)));
        // MAP_BUFFERS asks PipeWire to map buffer memory, which TakePicture reads through the data
        // pointer.
        const int Res = pw_stream_connect(FStream, PW_DIRECTION_INPUT, Node,
                                          pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), Params, 1);
        pw_thread_loop_unlock(FLoop);
        if (Res < 0) throw ECaptureError(CaptureMessage(capture_msg::NoPipeWire, std::strerror(-Res)));
    }

    void Disconnect()
    {
        // The loop thread is stopped first so no callback runs while the stream, core and context
        // are destroyed; the pointers are nulled so a second call does nothing.
        if (FLoop) pw_thread_loop_stop(FLoop);
        if (FStream) pw_stream_destroy(FStream);
        if (FCore) pw_core_disconnect(FCore);
        if (FContext) pw_context_destroy(FContext);
        if (FLoop) pw_thread_loop_destroy(FLoop);
        FStream = nullptr;
        FCore = nullptr;
        FContext = nullptr;
        FLoop = nullptr;
    }

    // The stream's size is known once its format is agreed; a first picture may come later
    // (only when the screen changes, on some desktops), so it is waited for a moment only.
    void WaitFormat(const std::function<bool()>& Cancelled)
    {
        std::unique_lock Guard(FLock);
        // Loops while there is no format, or while there is no picture and under 1000 ms have been
        // counted; the format alone may take up to 10000 ms. A format at 200 ms with no picture
        // ends the wait near 1000 ms, and Grab then reports grNothing until one comes.
        for (int Waited = 0; FFormatW <= 0 || (!FHavePicture && Waited < 1000); Waited += 50) {
            // A stream error beats an ended cast, which beats a cancel; each is checked once per
            // 50 ms pass or wake-up.
            if (!FStreamError.empty()) throw ECaptureError(CaptureMessage(capture_msg::StreamFailed, FStreamError));
            if (FGone || (FFormatW <= 0 && Waited >= 10000)) throw ECaptureError(capture_msg::NoFormat);
            if (Cancelled && Cancelled()) throw ECaptureError(capture_msg::PortalCancelled);
            FPicture.wait_for(Guard, std::chrono::milliseconds(50));
        }
        // Fixed here as the crop's bounds; later format changes only alter FLatestW and FLatestH.
        FStreamW = FFormatW;
        FStreamH = FFormatH;
    }

    // On the PipeWire thread.
    void StreamFault(const std::string& Message, bool Gone)
    {
        // Only the first error message is kept, and Gone only sets the flag; the notify lets
        // WaitFormat react at once.
        std::lock_guard Guard(FLock);
        if (Gone) FGone = true;
        else if (FStreamError.empty()) FStreamError = Message;
        FPicture.notify_all();
    }

    void FormatChanged(std::uint32_t Id, const spa_pod* Param)
    {
        // Only the agreed format matters; other params, and a null param, are ignored.
        if (!Param || Id != SPA_PARAM_Format) return;
        spa_video_info_raw Info{};
        if (spa_format_video_raw_parse(Param, &Info) < 0) return;
        std::lock_guard Guard(FLock);
        FFormat = Info.format;
        // Clamped to 0..MaxCaptureSide; TakePicture drops every buffer while a side is 0.
        FFormatW = std::clamp(int(Info.size.width), 0, MaxCaptureSide);
        FFormatH = std::clamp(int(Info.size.height), 0, MaxCaptureSide);
        FPicture.notify_all();
        // Buffers the process can read: plain memory, not GPU buffers.
        std::uint8_t Buffer[256];
        spa_pod_builder B = SPA_POD_BUILDER_INIT(Buffer, sizeof(Buffer));
        const spa_pod* Params[1];
        Params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &B, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
        pw_stream_update_params(FStream, Params, 1);
    }

    void Process()
    {
        // Runs on the PipeWire thread for each new buffer: the picture is copied, then the buffer
        // goes straight back for reuse.
        pw_buffer* Buf = pw_stream_dequeue_buffer(FStream);
        if (!Buf) return;
        TakePicture(Buf->buffer);
        pw_stream_queue_buffer(FStream, Buf);
    }

    void TakePicture(const spa_buffer* Buffer)
    {
        // Only the first data plane is read, and only when it is mapped and has chunk information.
        if (!Buffer || Buffer->n_datas < 1) return;
        const spa_data& D = Buffer->datas[0];
        if (!D.data || !D.chunk) return;
        std::lock_guard Guard(FLock);
        const int W = FFormatW, H = FFormatH;
        // The size comes from the last agreed format, not from the buffer.
        if (W <= 0 || H <= 0 || W > MaxCaptureSide || H > MaxCaptureSide) return;
        const bool Swap = FFormat == SPA_VIDEO_FORMAT_RGBx || FFormat == SPA_VIDEO_FORMAT_RGBA;
        // Any format other than the four offered is dropped.
        if (!Swap && FFormat != SPA_VIDEO_FORMAT_BGRx && FFormat != SPA_VIDEO_FORMAT_BGRA) return;
        // The chunk's numbers come from the other side: the rows must lie inside the mapping.
        const std::uint64_t Stride = D.chunk->stride > 0 ? std::uint64_t(D.chunk->stride) : std::uint64_t(W) * 4;
        // Stride 0 is read as tightly packed rows; the offset is reduced modulo maxsize (at least
        // 1). E.g. 1920x1080 with stride 7680 and offset 0 needs a maxsize of at least 7680 x 1079
        // + 7680 = 8294400 bytes.
        const std::uint64_t Offset = D.chunk->offset % std::max<std::uint32_t>(D.maxsize, 1);
        if (D.chunk->size == 0 || Stride < std::uint64_t(W) * 4 || Offset + Stride * std::uint64_t(H - 1) + std::uint64_t(W) * 4 > D.maxsize)
            return;
        // Writing only starts after every check passed, so a rejected buffer keeps the previous
        // picture.
        FLatest.resize(std::size_t(W) * std::size_t(H));
        FLatestW = W;
        FLatestH = H;
        const auto* Base = static_cast<const std::uint8_t*>(D.data) + Offset;
        for (int Y = 0; Y < H; ++Y) {
            std::uint32_t* Row = FLatest.data() + std::size_t(Y) * std::size_t(W);
            std::memcpy(Row, Base + std::uint64_t(Y) * Stride, std::size_t(W) * 4);
            // Swaps the lowest and the third byte of each 32-bit pixel and keeps the other two,
            // e.g. 0x00112233 becomes 0x00332211, turning RGB order into the stored BGR order.
            if (Swap)
                for (int X = 0; X < W; ++X)
                    Row[X] = (Row[X] & 0xFF00FF00u) | ((Row[X] & 0xFF) << 16) | ((Row[X] >> 16) & 0xFF);
        }
        // Set only here, so Grab gives grNothing until a first full copy exists.
        FHavePicture = true;
        FPicture.notify_all();
    }

    TPortal FPortal;
    TCaptureKind FKind;
    pw_thread_loop* FLoop = nullptr;
    pw_context* FContext = nullptr;
    pw_core* FCore = nullptr;
    pw_stream* FStream = nullptr;
    spa_hook FCoreListener{};
    spa_hook FStreamListener{};

    // Guards every field below it, which the PipeWire thread writes and Grab, Crop and WaitFormat
    // read.
    std::mutex FLock;
    // Notified on a format, a picture, an error or an ended cast; only WaitFormat waits on it.
    std::condition_variable FPicture;
    std::uint32_t FFormat = SPA_VIDEO_FORMAT_UNKNOWN;
    int FFormatW = 0, FFormatH = 0;
    std::vector<std::uint32_t> FLatest;  // the newest picture, BGRx
    int FLatestW = 0, FLatestH = 0;
    bool FHavePicture = false;
    // Set when the stream becomes unconnected; for a window target Grab turns it into grGone.
    bool FGone = false;
    std::string FStreamError;
    int FStreamW = 0, FStreamH = 0;  // the stream's size when recording began
    TRect FCrop;
};

}  // namespace

// The whole dialog and stream setup runs before this returns; any failure throws rather than
// giving null.
std::unique_ptr<TScreenSource> OpenPortalSource(const TCaptureTarget& Target, bool Pointer, const std::function<bool()>& Cancelled)
{
    return std::make_unique<TPortalSource>(Target, Pointer, Cancelled);
}

}  // namespace loomstep

#include "portal_capture.moc"

/*
 * Learns from the X server what frame the window manager puts around a window, and reports when
 * that may have changed. X() finds the connection, the root window and the atoms once, and the
 * other X code here reads them from it; without a connection the queries fall back on Qt's margins
 * or answer false. RequestFrameExtents gets no direct reply: the answer arrives as a property on
 * the window, FrameWatcher's filter sees the notification and queues the callback, and the
 * callback can then read the edges through FrameMargins.
 */
#include "WindowFrame.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

namespace framework {

namespace {

// The X connection and the two atoms of the frame's protocol; none on another platform.
struct X11 {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t frameExtents = XCB_ATOM_NONE;
    xcb_atom_t requestFrameExtents = XCB_ATOM_NONE;
    xcb_atom_t workArea = XCB_ATOM_NONE;
    xcb_atom_t supportingWmCheck = XCB_ATOM_NONE;
};

// Only sends the request; Atom collects the answer. The 0 has the server create a name it doesn't
// know yet, so the atom is right even if a window manager starts using it later.
xcb_intern_atom_cookie_t AskAtom(xcb_connection_t* connection, const char* name) {
    return xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
}

// Waits for the answer to one AskAtom. xcb allocates replies with malloc, hence free as the
// deleter; a failed request gives no reply and counts as no atom.
xcb_atom_t Atom(xcb_connection_t* connection, xcb_intern_atom_cookie_t cookie) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Filled on the first call and kept for the whole run, a missing connection included, so the first
// call must come after the application object is made.
const X11& X() {
    static const X11 x = [] {
        X11 found;
        auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!native || !native->connection())
            return found;
        found.connection = native->connection();
        found.root = xcb_setup_roots_iterator(xcb_get_setup(found.connection)).data->root;
        // All four asked at once, then answered: one round trip to the server, not four.
        const xcb_intern_atom_cookie_t frameExtents =
            AskAtom(found.connection, "_NET_FRAME_EXTENTS");
        const xcb_intern_atom_cookie_t requestFrameExtents =
            AskAtom(found.connection, "_NET_REQUEST_FRAME_EXTENTS");
        const xcb_intern_atom_cookie_t workArea = AskAtom(found.connection, "_NET_WORKAREA");
        const xcb_intern_atom_cookie_t supportingWmCheck =
            AskAtom(found.connection, "_NET_SUPPORTING_WM_CHECK");
        found.frameExtents = Atom(found.connection, frameExtents);
        found.requestFrameExtents = Atom(found.connection, requestFrameExtents);
        found.workArea = Atom(found.connection, workArea);
        found.supportingWmCheck = Atom(found.connection, supportingWmCheck);
        return found;
    }();
    return x;
}

// The X window of a top-level widget that has one; 0 otherwise.
xcb_window_t NativeWindow(const QWidget* window) {
    // Checked first because a widget may not have its native window yet; internalWinId reads the
    // id without creating one, as winId would.
    if (!X().connection || !window->testAttribute(Qt::WA_WState_Created))
        return 0;
    return static_cast<xcb_window_t>(window->internalWinId());
}

// _NET_FRAME_EXTENTS: left, right, top, bottom, in the X server's pixels.
bool StatedExtents(const QWidget* window, QMargins* margins) {
    const xcb_window_t id = NativeWindow(window);
    if (!id || X().frameExtents == XCB_ATOM_NONE)
        return false;
    // The length is counted in 32-bit units: 4 of them are the 16 bytes required below.
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(X().connection, 0, id, X().frameExtents, XCB_ATOM_CARDINAL, 0, 4);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(X().connection, cookie, nullptr), &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return false;
    const auto* edges = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    const qreal ratio = window->devicePixelRatioF();
    // The property's order is left, right, top, bottom, while QMargins takes left, top, right,
    // bottom, hence the indexes 0, 2, 1, 3. Edges of 2, 4, 60, 8 at a ratio of 2 become left 1,
    // top 30, right 2, bottom 4.
    const auto logical = [ratio](uint32_t pixels) { return qRound(pixels / ratio); };
    *margins = QMargins(logical(edges[0]), logical(edges[2]), logical(edges[1]), logical(edges[3]));
    return true;
}

// Whether the root window has each of the properties, of any type and length: all asked at
// once, then answered, in one round trip to the server.
template <size_t count>
std::array<bool, count> RootHas(const std::array<xcb_atom_t, count>& properties) {
    std::array<bool, count> has{};
    if (!X().connection)
        return has;
    // An atom that is none gets no request, and its answer stays false.
    std::array<std::optional<xcb_get_property_cookie_t>, count> cookies;
    for (size_t i = 0; i < count; ++i)
        if (properties[i] != XCB_ATOM_NONE)
            cookies[i] = xcb_get_property(X().connection, 0, X().root, properties[i],
                                          XCB_GET_PROPERTY_TYPE_ANY, 0, 1);
    for (size_t i = 0; i < count; ++i) {
        if (!cookies[i])
            continue;
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(X().connection, *cookies[i], nullptr), &std::free);
        // The server does reply for a property that isn't set, with the type none, so a reply
        // alone proves nothing.
        has[i] = reply && reply->type != XCB_ATOM_NONE;
    }
    return has;
}

constexpr char kSizeLeftToDesktop[] = "tagpadSizeLeftToDesktop";

}  // namespace

void LeaveSizeToDesktop(QWidget* window, bool leave) {
    window->setProperty(kSizeLeftToDesktop, leave);
}
// A window never marked has no such property, and the invalid value reads as false.
bool SizeLeftToDesktop(const QWidget* window) {
    return window->property(kSizeLeftToDesktop).toBool();
}

bool WindowManagerStatesNoWorkArea() {
    // The two results come in the order of the atoms in the array.
    const auto [runs, statesWorkArea] = RootHas(std::array{X().supportingWmCheck, X().workArea});
    return runs && !statesWorkArea;
}

QMargins FrameMargins(const QWidget* window) {
    QMargins margins;
    // Stated edges of zero are an answer as well, and Qt isn't asked then.
    if (StatedExtents(window, &margins))
        return margins;
    return window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
}

void RequestFrameExtents(const QWidget* window) {
    const xcb_window_t id = NativeWindow(window);
    if (!id || X().requestFrameExtents == XCB_ATOM_NONE)
        return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = X().requestFrameExtents;
    // Sent to the root window with the substructure masks, which is how a message reaches the
    // window manager rather than the window itself.
    xcb_send_event(X().connection, 0, X().root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    // xcb buffers its requests; without the flush this one could wait there until something else
    // is sent.
    xcb_flush(X().connection);
}

// Sees the X events before Qt does: the change is reported once Qt has taken the event in, so
// that Qt's own geometry of the window is up to date by then.
class FrameWatcher::Filter : public QAbstractNativeEventFilter {
public:
    Filter(QWidget* window, FrameWatcher* owner, std::function<void()> changed)
        : window_(window), owner_(owner), changed_(std::move(changed)) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !window_)
            return false;
        const xcb_window_t id = NativeWindow(window_);
        if (!id)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        bool frameChanged = false;
        // The top bit marks an event sent by another client; without it such events match the same
        // cases.
        switch (event->response_type & 0x7f) {
            case XCB_PROPERTY_NOTIFY: {
                const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                frameChanged = property->window == id && property->atom == X().frameExtents;
                break;
            }
            case XCB_REPARENT_NOTIFY:
                frameChanged =
                    reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window == id;
                break;
            // Being mapped counts as a change even if no property was set, since Qt may only now
            // learn the window's place.
            case XCB_MAP_NOTIFY:
                frameChanged = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == id;
                break;
            default:
                break;
        }
        // The watcher is the call's context, so a call still queued when the watcher is deleted is
        // dropped.
        if (frameChanged)
            QMetaObject::invokeMethod(owner_, changed_, Qt::QueuedConnection);
        // The filter only watches: false leaves every event to Qt.
        return false;
    }

private:
    QPointer<QWidget> window_;
    FrameWatcher* owner_;
    std::function<void()> changed_;
};

// Without an X connection the filter is never installed and the callback never runs.
FrameWatcher::FrameWatcher(QWidget* window, std::function<void()> changed)
    : QObject(window), filter_(new Filter(window, this, std::move(changed))) {
    if (X().connection)
        qApp->installNativeEventFilter(filter_);
}

// The filter is taken out before it is deleted, or the application would pass the next event to a
// dead object.
FrameWatcher::~FrameWatcher() {
    qApp->removeNativeEventFilter(filter_);
    delete filter_;
}

}  // namespace framework

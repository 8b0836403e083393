/*
 * Points the panel's WM_TRANSIENT_FOR at the focused window while that window is full screen and
 * belongs to another program, and removes the hint otherwise. X property changes, the panel's own
 * show and state events, and setMinimized lead to follow(), which reads the focus and its state
 * from the server anew and passes the outcome to setTransientFor. Between calls, watched holds the
 * window last seen with the focus and transientFor the hint last written. Where Qt has no X
 * connection, the constructor returns early and installs no filter.
 */
#include "fullscreenfollower.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#ifdef LANTREL_HAVE_XCB
#include "x11connection.h"

#include <xcb/xcb.h>
#endif

namespace {

#ifdef LANTREL_HAVE_XCB
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    // The 0 asks the server to create the atom if no client has yet, so a lookup made before the
    // window manager starts still gets the atom it will use. Each call waits for its answer.
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Adds to what this client hears of a window (Qt's own wishes kept).
void listenForProperties(xcb_connection_t *connection, xcb_window_t window)
{
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    if (!attributes)
        return;
    // Setting the event mask replaces this client's whole mask for the window, so the new bit is
    // joined to the one read back; writing it alone would cut off events Qt selected.
    const quint32 mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Checked: a window that is gone by now is no error worth a log line.
    XcbReply<xcb_generic_error_t> error(xcb_request_check(
        connection, xcb_change_window_attributes_checked(connection, window, XCB_CW_EVENT_MASK, &mask)));
}
#endif

} // namespace

FullScreenFollower::FullScreenFollower(QWidget *panel)
    : QObject(panel)
    , panel(panel)
{
#ifdef LANTREL_HAVE_XCB
    auto *x11 = qtX11Connection();
    if (!x11)
        return;
    connection = x11;
    root = xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root;
    activeWindowAtom = atom(x11, "_NET_ACTIVE_WINDOW");
    stateAtom = atom(x11, "_NET_WM_STATE");
    fullScreenAtom = atom(x11, "_NET_WM_STATE_FULLSCREEN");
    // The focus is announced as a property change on the root window, which reaches
    // nativeEventFilter only once it is selected here.
    listenForProperties(x11, root);
    QCoreApplication::instance()->installNativeEventFilter(this);
    panel->installEventFilter(this);
#endif
}

FullScreenFollower::~FullScreenFollower()
{
    if (connection)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void FullScreenFollower::setMinimized(bool minimizedNow)
{
    // eventFilter calls this at every state change that leaves the panel unminimized; repeats stop
    // here, before any round trip to the server.
    if (minimized == minimizedNow)
        return;
    minimized = minimizedNow;
    follow();
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
bool FullScreenFollower::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
#else
bool FullScreenFollower::nativeEventFilter(const QByteArray &eventType, void *message, long *)
#endif
{
#ifdef LANTREL_HAVE_XCB
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks an event sent by another client: 156 & 0x7f gives 28, the same
    // PropertyNotify as one from the server.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *property = static_cast<const xcb_property_notify_event_t *>(message);
    if ((property->window == root && property->atom == activeWindowAtom)
        || (property->window == watched && property->atom == stateAtom))
        follow();
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
#endif
    // False lets Qt handle the event as well.
    return false;
}

bool FullScreenFollower::eventFilter(QObject *object, QEvent *event)
{
    if (object == panel && connection) {
        if (event->type() == QEvent::Show) {
            // Qt clears WM_TRANSIENT_FOR as it maps a window of its own
            // that has no transient parent: set again once it is mapped.
            transientFor = 0;
            // With transientFor zeroed, setTransientFor does not take the same owner for one
            // already written. The zero timer runs follow() from the event loop, after this show
            // event is done.
            QTimer::singleShot(0, this, &FullScreenFollower::follow);
        } else if (event->type() == QEvent::WindowStateChange && !panel->isMinimized()) {
            // Only the way back is noticed here; minimized turns true only through a
            // setMinimized(true) call.
            setMinimized(false);
        }
    }
    return QObject::eventFilter(object, event);
}

// Which window has the focus, whether it flies full screen, and so which
// window the panel belongs to now.
void FullScreenFollower::follow()
{
#ifdef LANTREL_HAVE_XCB
    if (!connection || !panel->windowHandle())
        return;
    const quint32 active = activeWindow();
    // Windows left behind stay subscribed, but nativeEventFilter compares with watched and ignores
    // their state changes.
    if (active != watched) {
        watched = active;
        if (active && !isOurs(active))
            listenForProperties(static_cast<xcb_connection_t *>(connection), active);
    }
    // isFullScreen comes last because it costs a round trip, needed only when the cheaper tests
    // pass.
    const bool over = !minimized && active && !isOurs(active) && isFullScreen(active);
    setTransientFor(over ? active : 0);
#endif
}

bool FullScreenFollower::isOurs(quint32 window) const
{
    const QWindowList windows = QGuiApplication::allWindows();
    for (const QWindow *ours : windows) {
        // handle() is tested first, as winId() would create a native window for a QWindow that has
        // none yet.
        if (ours->handle() && ours->winId() == window)
            return true;
    }
    return false;
}

quint32 FullScreenFollower::activeWindow() const
{
#ifdef LANTREL_HAVE_XCB
    auto *x11 = static_cast<xcb_connection_t *>(connection);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        x11, xcb_get_property(x11, 0, root, activeWindowAtom, XCB_ATOM_WINDOW, 0, 1), nullptr));
    // An empty property still gets a reply, so the length is checked before four bytes are read; 0
    // stands for no active window.
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
#else
    return 0;
#endif
}

bool FullScreenFollower::isFullScreen(quint32 window) const
{
#ifdef LANTREL_HAVE_XCB
    auto *x11 = static_cast<xcb_connection_t *>(connection);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        x11, xcb_get_property(x11, 0, window, stateAtom, XCB_ATOM_ATOM, 0, 64), nullptr));
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32)
        return false;
    const auto *states = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes hold 3 atoms. A window already gone gives no reply and
    // counts as not full screen.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i) {
        if (states[i] == fullScreenAtom)
            return true;
    }
#else
    Q_UNUSED(window);
#endif
    return false;
}

void FullScreenFollower::setTransientFor(quint32 window)
{
#ifdef LANTREL_HAVE_XCB
    if (window == transientFor)
        return;
    transientFor = window;
    auto *x11 = static_cast<xcb_connection_t *>(connection);
    const xcb_window_t own = xcb_window_t(panel->winId());
    if (window) {
        xcb_change_property(x11, XCB_PROP_MODE_REPLACE, own, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                            &window);
    } else {
        xcb_delete_property(x11, own, XCB_ATOM_WM_TRANSIENT_FOR);
    }
    // Without the flush the request could sit in xcb's output buffer while the panel is idle.
    xcb_flush(x11);
#else
    Q_UNUSED(window);
#endif
}

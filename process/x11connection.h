#ifndef X11CONNECTION_H
#define X11CONNECTION_H

#include <cstdlib>
#include <memory>

#include <QByteArray>

struct xcb_connection_t;

// An xcb reply or error, which its receiver frees: freed when it goes.
struct XcbFree {
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// The X server connection Qt holds for the panel's windows, or null when
// the panel is not on X11 (XWayland included). Code that talks to the X
// server uses this one: it reaches the server the panel is on (-display,
// QT_QPA_PLATFORM=xcb:…), and its events come through Qt's event loop, to
// a native event filter.
xcb_connection_t *qtX11Connection();

// The type of the X event a native event filter was handed, whether the
// server or another client sent it; 0 for any other kind of event.
quint8 xcbEventType(const QByteArray &eventType, const void *message);

#endif // X11CONNECTION_H

#ifndef X11CONNECTION_H
#define X11CONNECTION_H

struct xcb_connection_t;

// The X server connection Qt holds for the panel's windows, or null when
// the panel is not on X11 (XWayland included). Code that talks to the X
// server uses this one: it reaches the server the panel is on (-display,
// QT_QPA_PLATFORM=xcb:…), and its events come through Qt's event loop, to
// a native event filter.
xcb_connection_t *qtX11Connection();

#endif // X11CONNECTION_H

#ifndef EWMH_H
#define EWMH_H

#include "ewmhatoms.h"
#include "x11connection.h"

#include <QVector>

#include <array>
#include <xcb/xcb.h>

// What the panel reads of the X server and its window manager, and asks of
// the manager, through the connection Qt holds (X11 only): the atoms, the
// properties, a window's attributes, and the EWMH requests.

namespace Ewmh {

// ICCCM's states, which the manager keeps in WM_STATE.
constexpr quint32 NormalState = 1;
constexpr quint32 IconicState = 3;
// The source of a request: a pager's the manager carries out rather than
// weighing it as an application's wish.
constexpr quint32 FromApplication = 1;
constexpr quint32 FromPager = 2;

// Each XCB_ATOM_NONE where the server will not make it.
EwmhAtoms internAtoms(xcb_connection_t *connection);

// A property of 32-bit values, or nothing when it is missing or of another
// type.
QVector<quint32> values(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type);

// Replaces a property of 32-bit values; the caller flushes.
void setValues(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
               const QVector<quint32> &values);

// A window's attributes, or nothing when it is gone: the error is taken
// here, a window that is gone being no line for the log.
XcbReply<xcb_get_window_attributes_reply_t> attributesOf(xcb_connection_t *connection, xcb_window_t window);

// Adds to what this client hears of a window (Qt's own wishes kept).
void listenTo(xcb_connection_t *connection, xcb_window_t window, quint32 events);

// An EWMH request about a window, sent to the window manager through the
// root window.
void askManager(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                std::array<quint32, 4> data);

} // namespace Ewmh

#endif // EWMH_H

#include "ewmh.h"

#include <iterator>
#include <utility>

// Every request sent before the first answer is read: one round trip to
// the X server at the panel's start, not one for each atom.
EwmhAtoms Ewmh::internAtoms(xcb_connection_t *connection)
{
    static const std::pair<quint32 EwmhAtoms::*, const char *> names[] = {
        {&EwmhAtoms::activeWindow, "_NET_ACTIVE_WINDOW"},
        {&EwmhAtoms::clientListStacking, "_NET_CLIENT_LIST_STACKING"},
        {&EwmhAtoms::state, "_NET_WM_STATE"},
        {&EwmhAtoms::fullScreen, "_NET_WM_STATE_FULLSCREEN"},
        {&EwmhAtoms::above, "_NET_WM_STATE_ABOVE"},
        {&EwmhAtoms::demandsAttention, "_NET_WM_STATE_DEMANDS_ATTENTION"},
        {&EwmhAtoms::skipSwitcher, "_KDE_NET_WM_STATE_SKIP_SWITCHER"},
        {&EwmhAtoms::supportingWmCheck, "_NET_SUPPORTING_WM_CHECK"},
        {&EwmhAtoms::wmName, "_NET_WM_NAME"},
        {&EwmhAtoms::utf8String, "UTF8_STRING"},
        {&EwmhAtoms::desktop, "_NET_WM_DESKTOP"},
        {&EwmhAtoms::currentDesktop, "_NET_CURRENT_DESKTOP"},
        {&EwmhAtoms::wmState, "WM_STATE"},
    };
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (size_t i = 0; i < std::size(names); ++i)
        cookies[i] = xcb_intern_atom(connection, 0, quint16(qstrlen(names[i].second)), names[i].second);
    EwmhAtoms atoms;
    for (size_t i = 0; i < std::size(names); ++i) {
        XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr));
        atoms.*names[i].first = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    return atoms;
}

namespace Ewmh {

// A property of 32-bit values, or nothing when it is missing or of another
// type.
QVector<quint32> values(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 4096), nullptr));
    if (!reply || reply->type != type || reply->format != 32)
        return {};
    const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    return QVector<quint32>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

void setValues(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
               const QVector<quint32> &values)
{
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, 32, quint32(values.size()),
                        values.constData());
}

// A window's attributes, or nothing when it is gone: the error is taken
// here, a window that is gone being no line for the log.
XcbReply<xcb_get_window_attributes_reply_t> attributesOf(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_generic_error_t *gone = nullptr;
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), &gone));
    XcbReply<xcb_generic_error_t> error(gone);
    return attributes;
}

void listenTo(xcb_connection_t *connection, xcb_window_t window, quint32 events)
{
    const XcbReply<xcb_get_window_attributes_reply_t> attributes = attributesOf(connection, window);
    if (!attributes)
        return;
    const quint32 mask = attributes->your_event_mask | events;
    // Checked: a window that is gone by now is no error worth a log line.
    XcbReply<xcb_generic_error_t> error(xcb_request_check(
        connection, xcb_change_window_attributes_checked(connection, window, XCB_CW_EVENT_MASK, &mask)));
}

// An EWMH request about a window, sent to the window manager through the
// root window.
void askManager(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                std::array<quint32, 4> data)
{
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    message.data.data32[0] = data[0];
    message.data.data32[1] = data[1];
    message.data.data32[2] = data[2];
    message.data.data32[3] = data[3];
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
}

} // namespace Ewmh

/*
 * Asks the X server for its resource database while constructing and takes the font resolution
 * from the text. The connection stays open until the destructor, and the value stays 0 if any step
 * fails or XCB support isn't built in.
 */
#include "desktopscale.h"

#include <QByteArray>
#include <QList>

#ifdef LANTREL_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// The property request counts its length in four-byte units, so 16384 of them make the 64 KiB.
static int readDpi(xcb_connection_t *connection)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return 0;
    // The whole database is a few KiB; 64 KiB is far more than any holds.
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, screen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 16384);
    std::unique_ptr<xcb_get_property_reply_t, void (*)(void *)> reply(xcb_get_property_reply(connection, cookie, nullptr),
                                                                      std::free);
    if (!reply)
        return 0;
    // Property data has no closing zero byte, so its length is passed along.
    const QByteArray database(static_cast<const char *>(xcb_get_property_value(reply.get())),
                              xcb_get_property_value_length(reply.get()));
    const QList<QByteArray> lines = database.split('\n');
    for (const QByteArray &line : lines) {
        if (!line.startsWith("Xft.dpi:"))
            continue;
        bool valid = false;
        const double dpi = line.mid(8).trimmed().toDouble(&valid);
        // The first matching line decides, even if its number is unusable; 95.6 becomes 96.
        return valid && dpi > 0 && dpi < 10000 ? int(dpi + 0.5) : 0;
    }
    return 0;
}
#endif

XDesktopScale::XDesktopScale()
{
#ifdef LANTREL_HAVE_XCB
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display)
        return;
    m_connection = xcb_connect(nullptr, nullptr);
    // xcb_connect() reports failure through the connection's error state, not a null pointer.
    if (!xcb_connection_has_error(m_connection))
        m_dpi = readDpi(m_connection);
#endif
}

XDesktopScale::~XDesktopScale()
{
#ifdef LANTREL_HAVE_XCB
    // xcb_connect returns an error object even when it fails; it too is freed here.
    if (m_connection)
        xcb_disconnect(m_connection);
#endif
}

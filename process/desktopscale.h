#ifndef DESKTOPSCALE_H
#define DESKTOPSCALE_H

#include <QtGlobal>

struct xcb_connection_t;

// The X desktop's own scale, Xft.dpi in the server's resource database (what
// desktops set for 150 % or 200 %), read before the application object
// exists. Keep the object until the application has made its own connection:
// an X server whose last client leaves resets itself (or, started with
// -terminate, ends), and would drop a connection made just after.
class XDesktopScale
{
public:
    XDesktopScale();
    ~XDesktopScale();

    // 0 when the desktop sets none or there is no X server.
    int dpi() const { return m_dpi; }

private:
    Q_DISABLE_COPY(XDesktopScale)

    xcb_connection_t *m_connection = nullptr;
    int m_dpi = 0;
};

#endif // DESKTOPSCALE_H

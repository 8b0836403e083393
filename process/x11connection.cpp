#include "x11connection.h"

#include <QGuiApplication>

#ifdef LANTREL_HAVE_XCB
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
#include <QX11Info>
#endif

#include <xcb/xcb.h>
#endif

xcb_connection_t *qtX11Connection()
{
#ifdef LANTREL_HAVE_XCB
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        return x11->connection();
    return nullptr;
#else
    return QX11Info::isPlatformX11() ? QX11Info::connection() : nullptr;
#endif
#else
    return nullptr;
#endif
}

quint8 xcbEventType(const QByteArray &eventType, const void *message)
{
#ifdef LANTREL_HAVE_XCB
    if (eventType != "xcb_generic_event_t")
        return 0;
    // The high bit marks an event sent with SendEvent.
    return static_cast<const xcb_generic_event_t *>(message)->response_type & 0x7f;
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
    return 0;
#endif
}

#include "x11connection.h"

#include <QGuiApplication>

#ifdef LANTREL_HAVE_XCB
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
#include <QX11Info>
#endif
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

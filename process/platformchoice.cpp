/*
 * Copies the deciding environment variables into a hash, then judges from that hash and the
 * arguments alone; an empty result leaves the choice to Qt.
 */
#include "platformchoice.h"

QHash<QByteArray, QByteArray> platformEnvironment()
{
    QHash<QByteArray, QByteArray> environment;
    // An unset variable is stored as an empty value, so the checks below treat unset and empty
    // alike.
    for (const char *name : {"QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "WAYLAND_DISPLAY", "DISPLAY"})
        environment.insert(name, qgetenv(name));
    return environment;
}

PlatformChoice choosePlatform(const QHash<QByteArray, QByteArray> &environment, const QStringList &arguments)
{
    if (!environment.value("QT_QPA_PLATFORM").isEmpty())
        return {};
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("-platform") || argument == QLatin1String("--platform"))
            return {};
    }
    const bool waylandSession =
        environment.value("XDG_SESSION_TYPE") == "wayland" || !environment.value("WAYLAND_DISPLAY").isEmpty();
    // With XDG_SESSION_TYPE "wayland" and DISPLAY ":0" this falls through to xcb; with DISPLAY
    // empty there is no X server to name.
    if (!waylandSession || environment.value("DISPLAY").isEmpty())
        return {};
    return {"xcb", QStringLiteral("Lantrel: a Wayland session: running on XWayland, where the panel can keep its "
                                  "place, stay on top and be dragged (QT_QPA_PLATFORM=wayland runs it on "
                                  "Wayland itself)")};
}

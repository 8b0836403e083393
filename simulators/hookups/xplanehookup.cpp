#include "xplanehookup.h"

#include <QDir>
#include <QFileInfo>

namespace {

const char xplaneHeader[] = "-- Lantrel for X-Plane";

} // namespace

bool XPlaneHookUp::isInstalled() const
{
    return startsWith(folder + QStringLiteral("/Resources/plugins/FlyWithLua/Scripts/lantrel-xplane.lua"),
                      xplaneHeader);
}

QStringList XPlaneHookUp::usualFolders(const QString &home, const QString &localAppData)
{
    QStringList found;
#if defined(Q_OS_WIN)
    Q_UNUSED(home)
    const QString records = localAppData;
#elif defined(Q_OS_MACOS)
    Q_UNUSED(localAppData)
    const QString records = home + QStringLiteral("/Library/Preferences");
#else
    Q_UNUSED(localAppData)
    const QString records = home + QStringLiteral("/.x-plane");
#endif
    for (const char *name : {"x-plane_install_12.txt", "x-plane_install_11.txt"}) {
        QByteArray list;
        if (!read(records + QLatin1Char('/') + QLatin1String(name), &list))
            continue;
        for (const QByteArray &line : list.split('\n')) {
            const QString path = QString::fromUtf8(line).trimmed();
            if (!path.isEmpty())
                addFolder(&found, path);
        }
    }
    return found;
}

QString XPlaneHookUp::whereLooked()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("%LOCALAPPDATA%\\x-plane_install_12.txt and _11.txt");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("~/Library/Preferences/x-plane_install_12.txt and _11.txt");
#else
    return QStringLiteral("~/.x-plane/x-plane_install_12.txt and _11.txt");
#endif
}

bool XPlaneHookUp::installInto(quint16 port)
{
    const QString flyWithLua = folder + QStringLiteral("/Resources/plugins/FlyWithLua");
    const QString scripts = flyWithLua + QStringLiteral("/Scripts");
    const QString modules = flyWithLua + QStringLiteral("/Modules");
    if (!QFileInfo(scripts).isDir()) {
        return fail(QStringLiteral("%1 has no FlyWithLua NG (no %2): install FlyWithLua NG into X-Plane's "
                                   "Resources/plugins first")
                        .arg(where(), QDir::toNativeSeparators(scripts)));
    }
    if (!QFileInfo(modules).isDir()) {
        return fail(QStringLiteral("%1 has no Modules folder: FlyWithLua NG has one; install it again")
                        .arg(QDir::toNativeSeparators(flyWithLua)));
    }
    // FlyWithLua NG brings LuaSocket's Lua half in Modules/socket.lua; the
    // script cannot link without it.
    if (!QFileInfo::exists(modules + QStringLiteral("/socket.lua"))) {
        return fail(QStringLiteral("%1 has no socket.lua, FlyWithLua NG's LuaSocket, which the hook-up needs; nothing "
                                   "was changed: install FlyWithLua NG again (its Modules folder comes with "
                                   "socket.lua), then hook up again")
                        .arg(QDir::toNativeSeparators(modules)));
    }
    const QString module = modules + QStringLiteral("/lantrel.lua");
    if (QFileInfo::exists(module) && !startsWith(module, moduleHeader)) {
        return fail(QStringLiteral("%1 is not Lantrel's module; nothing was changed: move it away first")
                        .arg(QDir::toNativeSeparators(module)));
    }
    return carryOutInstall({{module, false, false, resource(QStringLiteral("lantrel.lua"))},
                            {scripts + QStringLiteral("/lantrel-xplane.lua"), false, false,
                             withPort(resource(QStringLiteral("lantrel-xplane.lua")), port)}},
                           QStringLiteral("X-Plane"), port,
                           QStringLiteral("FlyWithLua's Scripts/lantrel-xplane.lua and Modules/lantrel.lua. It links "
                                          "when X-Plane next loads its Lua scripts (FlyWithLua: \"Reload all Lua "
                                          "script files\")."));
}

bool XPlaneHookUp::removeFrom()
{
    const QString flyWithLua = folder + QStringLiteral("/Resources/plugins/FlyWithLua");
    const QString script = flyWithLua + QStringLiteral("/Scripts/lantrel-xplane.lua");
    const QString module = flyWithLua + QStringLiteral("/Modules/lantrel.lua");
    QList<Change> changes;
    if (startsWith(script, xplaneHeader))
        changes << Change{script, false, true, QByteArray()};
    if (startsWith(module, moduleHeader))
        changes << Change{module, false, true, QByteArray()};
    return carryOut(changes, QStringLiteral("X-Plane's hook-up is gone from %1.").arg(where()),
                    QStringLiteral("X-Plane's hook-up is not in %1; nothing changed.").arg(where()));
}


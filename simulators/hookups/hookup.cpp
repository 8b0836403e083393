/*
 * Gives the rest of the program one way to hook up either simulator: an object picks the X-Plane
 * or the DCS hook-up for its folder and passes each call on to it, while the static functions do
 * the same choosing without a folder. On top of these, runCommand() carries out the command line's
 * request and turns the outcome into an exit code.
 */
#include "hookup.h"

#include "dcshookup.h"
#include "xplanehookup.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

HookUp::HookUp(Simulator simulator, const QString &folder)
{
    // Whatever is not X-Plane is taken for DCS, here and in the static functions below; a third
    // simulator would have to be added in each of them.
    if (simulator == Simulator::XPlane)
        hookUp = std::make_unique<XPlaneHookUp>(folder);
    else
        hookUp = std::make_unique<DcsHookUp>(folder);
}

HookUp::~HookUp() = default;

bool HookUp::install(quint16 port)
{
    return hookUp->install(port);
}

bool HookUp::remove()
{
    return hookUp->remove();
}

bool HookUp::isInstalled() const
{
    return hookUp->isInstalled();
}

QStringList HookUp::said() const
{
    return hookUp->said();
}

// Takes exact lower-case names, so "DCS" is refused. On false, *simulator is left as it was.
bool HookUp::simulatorNamed(const QString &name, Simulator *simulator)
{
    if (name == QLatin1String("xplane")) {
        *simulator = Simulator::XPlane;
        return true;
    }
    if (name == QLatin1String("dcs")) {
        *simulator = Simulator::Dcs;
        return true;
    }
    return false;
}

QString HookUp::title(Simulator simulator)
{
    return simulator == Simulator::XPlane ? QStringLiteral("X-Plane") : QStringLiteral("DCS World");
}

QStringList HookUp::usualFolders(Simulator simulator, const QString &home, const QString &localAppData)
{
    return simulator == Simulator::XPlane ? XPlaneHookUp::usualFolders(home, localAppData)
                                          : DcsHookUp::usualFolders(home);
}

QStringList HookUp::usualFolders(Simulator simulator)
{
    // value(0) gives an empty string, not a failure, when the system names no such folder.
    return usualFolders(simulator, QDir::homePath(),
                        QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation).value(0));
}

QString HookUp::whereLooked(Simulator simulator)
{
    return simulator == Simulator::XPlane ? XPlaneHookUp::whereLooked() : DcsHookUp::whereLooked();
}

int HookUp::runCommand(Simulator simulator, bool install, const QString &folder, quint16 port)
{
    const auto print = [](FILE *to, const QStringList &lines) {
        for (const QString &line : lines)
            std::fprintf(to, "%s\n", line.toLocal8Bit().constData());
        std::fflush(to);
    };
    QStringList folders{folder};
    // An empty folder means none was named: all the usual ones are then tried, and a missing
    // FlyWithLua is judged more mildly than in a folder the pilot named.
    const bool found = folder.isEmpty();
    if (found) {
        folders = usualFolders(simulator);
        if (folders.isEmpty()) {
            print(stderr, {QStringLiteral("No %1 installation was found (looked in %2); name its folder: "
                                          "lantrel --%3 %4 FOLDER")
                               .arg(title(simulator), whereLooked(simulator),
                                    install ? QStringLiteral("hook-up") : QStringLiteral("unhook"),
                                    simulator == Simulator::XPlane ? QStringLiteral("xplane")
                                                                   : QStringLiteral("dcs"))});
            return 1;
        }
        print(stdout, {QStringLiteral("Found %1 in: %2").arg(title(simulator), folders.join(QStringLiteral(", ")))});
    }
    // Of the installations found, one without FlyWithLua NG is one the
    // pilot does not fly with Lua: said, and no failure while another took
    // the hook-up.
    int failures = 0, skipped = 0;
    // A failure in one folder does not end the loop; the others still get their turn.
    for (const QString &each : qAsConst(folders)) {
        HookUp hookUp(simulator, each);
        const bool done = install ? hookUp.install(port) : hookUp.remove();
        const bool noFlyWithLua = !done && found && simulator == Simulator::XPlane
            && !QFileInfo(each + QStringLiteral("/Resources/plugins/FlyWithLua")).isDir();
        print(done || noFlyWithLua ? stdout : stderr, hookUp.said());
        failures += done || noFlyWithLua ? 0 : 1;
        skipped += noFlyWithLua ? 1 : 0;
    }
    // With two folders found, one hooked up and one skipped, failures is 0 and 1 < 2 gives 0. If
    // the only folder found was skipped, 1 < 1 is false and the command fails, as nothing was
    // hooked up.
    return failures == 0 && skipped < folders.size() ? 0 : 1;
}

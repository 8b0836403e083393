#include "hookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>

namespace {

const char moduleHeader[] = "-- Simulator-side link to the Lantrel panel.";
const char xplaneHeader[] = "-- Lantrel for X-Plane";
const char exportLine[] = "pcall(function() local lfs = require(\"lfs\"); "
                          "dofile(lfs.writedir() .. [[Scripts/Lantrel/lantrel-dcs.lua]]) end) "
                          "-- Lantrel: lantrel --unhook dcs takes this line away";

QByteArray resource(const QString &name)
{
    QFile file(QStringLiteral(":/hookups/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the hook-up %s is missing from the program", qPrintable(name));
    return file.readAll();
}

// The hook-up script with the panel's port in its PORT line.
QByteArray withPort(QByteArray script, quint16 port)
{
    const QByteArray line = "local PORT = 10300";
    const int at = script.indexOf(line);
    if (at < 0)
        qFatal("a hook-up script has no PORT line");
    return script.replace(at, line.size(), "local PORT = " + QByteArray::number(port));
}

bool read(const QString &path, QByteArray *content)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *content = file.readAll();
    return true;
}

bool startsWith(const QString &path, const char *header)
{
    QByteArray content;
    return read(path, &content) && content.startsWith(header);
}

// Text a pilot or a tool wrote: no control characters but the ones of
// lines and layout.
bool isText(const QByteArray &content)
{
    for (const char c : content) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f')
            return false;
    }
    return true;
}

QByteArray lineEnding(const QByteArray &text)
{
    return text.contains("\r\n") ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
}

QByteArray withoutSpaces(const QByteArray &text)
{
    QByteArray squeezed;
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v')
            squeezed += c;
    }
    return squeezed;
}

// Export.lua's lines as Lantrel sees them: its own line, found whatever an
// editor did to its spacing, indentation or line ending; and lines that
// run its script or carry its mark but are not that line (re-wrapped,
// edited), which only the pilot can judge.
struct ExportLines {
    QList<QByteArray> lines;
    QList<int> ours;
    QList<int> doubtful;
};

ExportLines exportLines(const QByteArray &text)
{
    ExportLines found;
    const QByteArray oursSqueezed = withoutSpaces(exportLine);
    for (int at = 0; at < text.size();) {
        const int feed = text.indexOf('\n', at);
        const int end = feed < 0 ? text.size() : feed + 1;
        found.lines << text.mid(at, end - at);
        at = end;
    }
    for (int i = 0; i < found.lines.size(); ++i) {
        const QByteArray squeezed = withoutSpaces(found.lines.at(i));
        if (squeezed == oursSqueezed)
            found.ours << i;
        else if (squeezed.contains("Lantrel/lantrel-dcs.lua") || squeezed.contains("Lantrel\\lantrel-dcs.lua")
                 || squeezed.contains("--Lantrel"))
            found.doubtful << i;
    }
    return found;
}

// What to do about lines only the pilot can judge.
QString doubtfulLines(const ExportLines &lines, const QString &exportFile, const QString &command)
{
    QStringList numbers;
    for (const int i : lines.doubtful)
        numbers << QString::number(i + 1);
    return QStringLiteral("%1 %2 of %3 %4 Lantrel's hook-up but %5 not the line --hook-up writes; nothing was "
                          "changed: remove %6 by hand, then run lantrel %7 dcs again")
        .arg(numbers.size() == 1 ? QStringLiteral("Line") : QStringLiteral("Lines"), numbers.join(QStringLiteral(", ")),
             QDir::toNativeSeparators(exportFile), numbers.size() == 1 ? QStringLiteral("runs") : QStringLiteral("run"),
             numbers.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
             numbers.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"), command);
}

} // namespace

static void loadHookUpResources()
{
    Q_INIT_RESOURCE(hookups);
}

HookUp::HookUp(Simulator simulator, const QString &folder)
    : simulator(simulator)
    , folder(QDir::cleanPath(QDir(folder).absolutePath()))
{
    loadHookUpResources();
}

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
    QStringList found;
    const auto add = [&found](const QString &candidate) {
        const QFileInfo info(candidate);
        const QString path = QDir::cleanPath(info.absoluteFilePath());
        if (info.isDir() && !found.contains(path))
            found << path;
    };
    if (simulator == Simulator::XPlane) {
#if defined(Q_OS_WIN)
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
                    add(path);
            }
        }
    } else {
        Q_UNUSED(localAppData)
        for (const QString &folder : savedGamesFolders(home)) {
            const QDir savedGames(folder);
            for (const QString &name : savedGames.entryList({QStringLiteral("DCS*")}, QDir::Dirs, QDir::Name))
                add(savedGames.filePath(name));
        }
    }
    return found;
}

// Where DCS World keeps its Saved Games folders for this home: Windows'
// own, and on other systems, where DCS runs under Steam's Proton or Wine,
// the Windows user's inside each prefix: Proton's for DCS (Steam's app
// 223750) in every Steam library, and Wine's default prefix.
QStringList HookUp::savedGamesFolders(const QString &home)
{
    QStringList folders{home + QStringLiteral("/Saved Games")};
#ifndef Q_OS_WIN
    QStringList libraries;
    for (const char *root : {"/.steam/steam", "/.local/share/Steam", "/.var/app/com.valvesoftware.Steam/.local/share/Steam"}) {
        const QString steam = home + QLatin1String(root);
        libraries << steam;
        // Steam lists its other libraries as "path" "FOLDER" lines.
        QByteArray list;
        if (!read(steam + QStringLiteral("/steamapps/libraryfolders.vdf"), &list))
            continue;
        for (const QByteArray &line : list.split('\n')) {
            const QList<QByteArray> fields = line.trimmed().split('"');
            if (fields.size() >= 5 && fields.at(1) == "path")
                libraries << QString::fromUtf8(fields.at(3)).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        }
    }
    QStringList seen;
    for (const QString &library : qAsConst(libraries)) {
        const QString canonical = QFileInfo(library).canonicalFilePath();
        if (!canonical.isEmpty() && seen.contains(canonical))
            continue;
        seen << canonical;
        folders << library + QStringLiteral("/steamapps/compatdata/223750/pfx/drive_c/users/steamuser/Saved Games");
    }
    const QDir wineUsers(home + QStringLiteral("/.wine/drive_c/users"));
    const QStringList users = wineUsers.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &user : users)
        folders << wineUsers.filePath(user + QStringLiteral("/Saved Games"));
    if (users.isEmpty())
        folders << wineUsers.filePath(QStringLiteral("USER/Saved Games"));
#endif
    return folders;
}

QStringList HookUp::usualFolders(Simulator simulator)
{
    return usualFolders(simulator, QDir::homePath(),
                        QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation).value(0));
}

QString HookUp::whereLooked(Simulator simulator)
{
    if (simulator == Simulator::Dcs) {
        QStringList folders;
        for (const QString &folder : savedGamesFolders(QDir::homePath()))
            folders << QDir::toNativeSeparators(folder);
        return QStringLiteral("the DCS folders of %1").arg(folders.join(QStringLiteral(", ")));
    }
#if defined(Q_OS_WIN)
    return QStringLiteral("%LOCALAPPDATA%\\x-plane_install_12.txt and _11.txt");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("~/Library/Preferences/x-plane_install_12.txt and _11.txt");
#else
    return QStringLiteral("~/.x-plane/x-plane_install_12.txt and _11.txt");
#endif
}

bool HookUp::fail(const QString &why)
{
    report << why;
    return false;
}

bool HookUp::install(quint16 port)
{
    report.clear();
    if (!QFileInfo(folder).isDir())
        return fail(QStringLiteral("No such folder: %1").arg(where()));
    return simulator == Simulator::XPlane ? installXPlane(port) : installDcs(port);
}

bool HookUp::remove()
{
    report.clear();
    if (!QFileInfo(folder).isDir())
        return fail(QStringLiteral("No such folder: %1").arg(where()));
    return simulator == Simulator::XPlane ? removeXPlane() : removeDcs();
}

bool HookUp::isInstalled() const
{
    if (simulator == Simulator::XPlane)
        return startsWith(folder + QStringLiteral("/Resources/plugins/FlyWithLua/Scripts/lantrel-xplane.lua"),
                          xplaneHeader);
    QByteArray text;
    return read(folder + QStringLiteral("/Scripts/Export.lua"), &text) && !exportLines(text).ours.isEmpty();
}

// Writes or removes every path in order; when one fails, puts back what the
// earlier ones had, last first, and says which failed and why.
bool HookUp::apply(const QList<Change> &changes)
{
    struct Undo
    {
        QString path;
        bool isFolder;
        bool existed;
        QByteArray content;
    };
    QList<Undo> undo;
    QString problem;
    for (const Change &change : changes) {
        Undo before{change.path, change.isFolder, false, QByteArray()};
        if (change.isFolder) {
            before.existed = QFileInfo(change.path).isDir();
            const bool done = change.removes ? QDir().rmdir(change.path) : QDir().mkdir(change.path);
            if (!done) {
                problem = QStringLiteral("cannot %1 the folder %2")
                              .arg(change.removes ? QStringLiteral("remove") : QStringLiteral("make"),
                                   QDir::toNativeSeparators(change.path));
                break;
            }
        } else {
            before.existed = read(change.path, &before.content);
            const QFileDevice::Permissions mode = QFile::permissions(change.path);
            // Read-only for its owner: protected on purpose, whoever runs
            // this (root may write it all the same).
            if (before.existed && !change.removes && !(mode & QFileDevice::WriteOwner)) {
                problem = QStringLiteral("%1 is read-only: make it writable first if Lantrel may change it")
                              .arg(QDir::toNativeSeparators(change.path));
                break;
            }
            if (change.removes) {
                QFile file(change.path);
                if (!file.remove()) {
                    problem = QStringLiteral("cannot remove %1: %2")
                                  .arg(QDir::toNativeSeparators(change.path), file.errorString());
                    break;
                }
            } else {
                // A file is replaced whole or not at all, so neither the
                // simulator nor another tool ever reads half of it.
                QSaveFile file(change.path);
                if (!file.open(QIODevice::WriteOnly) || file.write(change.content) != change.content.size()
                    || !file.commit()) {
                    problem = QStringLiteral("cannot write %1: %2")
                                  .arg(QDir::toNativeSeparators(change.path), file.errorString());
                    break;
                }
                // The new file keeps the old one's mode.
                if (before.existed)
                    QFile::setPermissions(change.path, mode);
            }
        }
        undo.prepend(before);
    }
    if (problem.isEmpty())
        return true;
    QStringList left;
    for (const Undo &step : qAsConst(undo)) {
        bool undone = true;
        if (step.isFolder) {
            if (step.existed)
                undone = QFileInfo(step.path).isDir() || QDir().mkdir(step.path);
            else
                undone = !QFileInfo(step.path).isDir() || QDir().rmdir(step.path);
        } else if (step.existed) {
            QSaveFile file(step.path);
            undone = file.open(QIODevice::WriteOnly) && file.write(step.content) == step.content.size() && file.commit();
        } else {
            undone = !QFileInfo::exists(step.path) || QFile::remove(step.path);
        }
        if (!undone)
            left << QDir::toNativeSeparators(step.path);
    }
    if (!left.isEmpty()) {
        return fail(problem + QStringLiteral("; and what was already done could not all be put back: %1 %2 as "
                                             "this left %3, not as before")
                                  .arg(left.join(QStringLiteral(", ")),
                                       left.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                                       left.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")));
    }
    return fail(problem + QStringLiteral("; nothing was changed"));
}

QString HookUp::where() const
{
    return QDir::toNativeSeparators(folder);
}

// Of the wanted changes, those not so already: a folder that is there, a
// file that already holds its content, one to remove that is gone, are
// left alone, so that a second install writes nothing. Then the rest, all
// or nothing, saying what was done.
bool HookUp::carryOut(const QList<Change> &wanted, const QString &done, const QString &unchanged)
{
    QList<Change> changes;
    for (const Change &change : wanted) {
        QByteArray now;
        const bool there = change.isFolder ? QFileInfo(change.path).isDir() : read(change.path, &now);
        const bool already = change.removes ? !there : there && (change.isFolder || now == change.content);
        if (!already)
            changes << change;
    }
    if (changes.isEmpty()) {
        report << unchanged;
        return true;
    }
    if (!apply(changes))
        return false;
    report << done;
    return true;
}

bool HookUp::installXPlane(quint16 port)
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
    return carryOut({{module, false, false, resource(QStringLiteral("lantrel.lua"))},
                     {scripts + QStringLiteral("/lantrel-xplane.lua"), false, false,
                      withPort(resource(QStringLiteral("lantrel-xplane.lua")), port)}},
                    QStringLiteral("X-Plane's hook-up is in %1 (port %2): FlyWithLua's Scripts/lantrel-xplane.lua "
                                   "and Modules/lantrel.lua. It links when X-Plane next loads its Lua scripts "
                                   "(FlyWithLua: \"Reload all Lua script files\").")
                        .arg(where())
                        .arg(port),
                    QStringLiteral("X-Plane's hook-up is already in %1 (port %2); nothing changed.")
                        .arg(where())
                        .arg(port));
}

bool HookUp::removeXPlane()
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

bool HookUp::installDcs(quint16 port)
{
    const QString scripts = folder + QStringLiteral("/Scripts");
    const QString ours = scripts + QStringLiteral("/Lantrel");
    const QString exportFile = scripts + QStringLiteral("/Export.lua");
    const QString notes = ours + QStringLiteral("/hook-up.txt");

    const QString wrongFolder = notDcsSavedGames();
    if (!wrongFolder.isEmpty())
        return fail(wrongFolder);
    QByteArray text;
    const bool exportExists = read(exportFile, &text);
    if (QFileInfo::exists(exportFile) && !exportExists) {
        return fail(QStringLiteral("cannot read %1; nothing was changed").arg(QDir::toNativeSeparators(exportFile)));
    }
    if (!isText(text)) {
        return fail(QStringLiteral("%1 is not text; nothing was changed: look at it, or move it away")
                        .arg(QDir::toNativeSeparators(exportFile)));
    }

    // What was there before the first install, for removing exactly what it
    // added; a later install keeps the first one's notes.
    const bool firstInstall = !QFileInfo(ours).isDir();
    QByteArray madeNotes = "Lantrel's hook-up for DCS World. lantrel --unhook dcs reads this.\n";
    madeNotes += QFileInfo(scripts).isDir() ? "" : "made Scripts\n";
    madeNotes += exportExists ? "" : "made Export.lua\n";
    const ExportLines lines = exportLines(text);
    if (!lines.doubtful.isEmpty())
        return fail(doubtfulLines(lines, exportFile, QStringLiteral("--hook-up")));
    QByteArray exported = text;
    if (lines.ours.isEmpty()) {
        const QByteArray ending = lineEnding(text);
        if (!text.isEmpty() && !text.endsWith('\n')) {
            exported += ending;
            madeNotes += "ended the last line\n";
        }
        exported += exportLine + ending;
    }
    QList<Change> wanted{{scripts, true, false, QByteArray()}, {ours, true, false, QByteArray()}};
    if (firstInstall)
        wanted << Change{notes, false, false, madeNotes};
    wanted << Change{ours + QStringLiteral("/lantrel.lua"), false, false, resource(QStringLiteral("lantrel.lua"))}
           << Change{ours + QStringLiteral("/lantrel-dcs.lua"), false, false,
                     withPort(resource(QStringLiteral("lantrel-dcs.lua")), port)}
           << Change{exportFile, false, false, exported};
    return carryOut(wanted,
                    QStringLiteral("DCS World's hook-up is in %1 (port %2): Scripts/Lantrel, run by a line at the "
                                   "end of Scripts/Export.lua. It links when the next mission starts.")
                        .arg(where())
                        .arg(port),
                    QStringLiteral("DCS World's hook-up is already in %1 (port %2); nothing changed.")
                        .arg(where())
                        .arg(port));
}

bool HookUp::removeDcs()
{
    const QString scripts = folder + QStringLiteral("/Scripts");
    const QString ours = scripts + QStringLiteral("/Lantrel");
    const QString exportFile = scripts + QStringLiteral("/Export.lua");
    QByteArray notes;
    read(ours + QStringLiteral("/hook-up.txt"), &notes);
    const QList<QByteArray> made = notes.split('\n');

    QList<Change> changes;
    QByteArray text;
    if (read(exportFile, &text)) {
        const ExportLines lines = exportLines(text);
        // A line that runs the script but is not the one written: removing
        // the script would leave it calling a file that is gone.
        if (!lines.doubtful.isEmpty())
            return fail(doubtfulLines(lines, exportFile, QStringLiteral("--unhook")));
        if (!lines.ours.isEmpty()) {
            const QByteArray ending = lineEnding(text);
            QByteArray kept;
            for (int i = 0; i < lines.lines.size(); ++i) {
                if (!lines.ours.contains(i))
                    kept += lines.lines.at(i);
            }
            const bool wasLast = lines.ours.contains(lines.lines.size() - 1);
            if (made.contains("ended the last line") && wasLast && kept.endsWith(ending))
                kept.chop(ending.size());
            if (made.contains("made Export.lua") && kept.isEmpty())
                changes << Change{exportFile, false, true, QByteArray()};
            else
                changes << Change{exportFile, false, false, kept};
        }
    }
    for (const char *name : {"lantrel.lua", "lantrel-dcs.lua", "hook-up.txt"}) {
        const QString path = ours + QLatin1Char('/') + QLatin1String(name);
        if (QFileInfo::exists(path))
            changes << Change{path, false, true, QByteArray()};
    }
    const QString unchanged = QStringLiteral("DCS World's hook-up is not in %1; nothing changed.").arg(where());
    if (changes.isEmpty())
        return carryOut(changes, QString(), unchanged);
    // The folders go only when nothing else was put in them.
    QStringList left = QDir(ours).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const Change &change : qAsConst(changes))
        left.removeAll(QFileInfo(change.path).fileName());
    if (QFileInfo(ours).isDir() && left.isEmpty()) {
        changes << Change{ours, true, true, QByteArray()};
        QStringList inScripts =
            QDir(scripts).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        inScripts.removeAll(QStringLiteral("Lantrel"));
        if (changes.constFirst().path == exportFile && changes.constFirst().removes)
            inScripts.removeAll(QStringLiteral("Export.lua"));
        if (made.contains("made Scripts") && inScripts.isEmpty())
            changes << Change{scripts, true, true, QByteArray()};
    }
    return carryOut(changes, QStringLiteral("DCS World's hook-up is gone from %1.").arg(where()), unchanged);
}

// Empty for DCS World's Saved Games folder: named DCS or DCS.<branch>, as
// DCS names it, or holding what DCS writes there from its first start on.
// Otherwise what the folder is instead, and what to name.
QString HookUp::notDcsSavedGames() const
{
    const QDir dir(folder);
    const auto has = [&dir](const char *path) { return QFileInfo::exists(dir.filePath(QLatin1String(path))); };
    if (has("bin/DCS.exe") || has("bin-mt/DCS.exe") || (has("Mods") && has("CoreMods"))) {
        return QStringLiteral("%1 is DCS World's own installation, whose Scripts/Export.lua is DCS's; nothing was "
                              "changed: name the Saved Games folder DCS writes to instead (Saved Games\\DCS or "
                              "DCS.openbeta in your user folder)")
            .arg(where());
    }
    if (has("Resources/plugins"))
        return QStringLiteral("%1 is an X-Plane folder; nothing was changed: lantrel --hook-up xplane \"%1\"").arg(where());
    const QStringList inside = dir.entryList({QStringLiteral("DCS"), QStringLiteral("DCS.*")}, QDir::Dirs);
    if (!inside.isEmpty()) {
        QStringList paths;
        for (const QString &name : inside)
            paths << QDir::toNativeSeparators(dir.filePath(name));
        return QStringLiteral("%1 holds DCS World's Saved Games folders; nothing was changed: name one of them: %2")
            .arg(where(), paths.join(QStringLiteral(", ")));
    }
    const QString name = dir.dirName();
    if (name.compare(QLatin1String("DCS"), Qt::CaseInsensitive) == 0
        || name.startsWith(QLatin1String("DCS."), Qt::CaseInsensitive) || has("Config/options.lua")
        || has("Logs/dcs.log"))
        return QString();
    return QStringLiteral("%1 is not DCS World's Saved Games folder (DCS or DCS.openbeta, with the Config and Logs "
                          "folders DCS makes there); nothing was changed")
        .arg(where());
}

int HookUp::runCommand(Simulator simulator, bool install, const QString &folder, quint16 port)
{
    const auto print = [](FILE *to, const QStringList &lines) {
        for (const QString &line : lines)
            std::fprintf(to, "%s\n", line.toLocal8Bit().constData());
        std::fflush(to);
    };
    QStringList folders{folder};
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
    for (const QString &each : qAsConst(folders)) {
        HookUp hookUp(simulator, each);
        const bool done = install ? hookUp.install(port) : hookUp.remove();
        const bool noFlyWithLua = !done && found && simulator == Simulator::XPlane
            && !QFileInfo(each + QStringLiteral("/Resources/plugins/FlyWithLua")).isDir();
        print(done || noFlyWithLua ? stdout : stderr, hookUp.said());
        failures += done || noFlyWithLua ? 0 : 1;
        skipped += noFlyWithLua ? 1 : 0;
    }
    return failures == 0 && skipped < folders.size() ? 0 : 1;
}

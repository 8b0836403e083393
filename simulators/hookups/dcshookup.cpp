/*
 * Puts the DCS hook-up into a Saved Games folder, takes it out again, and finds the folders it may
 * go into. Installing and removing take the same path: read Export.lua, sort out which lines are
 * Lantrel's, return with a message when something is not as expected, and otherwise build a list
 * of Change entries for the base class to carry out. The list is complete before it is handed
 * over, so a refusal comes before the first change. The two are tied by hook-up.txt, where the
 * install notes what it made and the removal looks for those same words.
 */
#include "dcshookup.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The pcall keeps an error in Lantrel's script, or a missing script, from stopping the rest of
// Export.lua. Lines already written are recognized by this whole text, its closing Lua comment
// included: after a change of wording here they count as doubtful, and both installing and
// removing refuse them.
const char exportLine[] = "pcall(function() local lfs = require(\"lfs\"); "
                          "dofile(lfs.writedir() .. [[Scripts/Lantrel/lantrel-dcs.lua]]) end) "
                          "-- Lantrel: lantrel --unhook dcs takes this line away";

// Text a pilot or a tool wrote: no control characters but the ones of
// lines and layout.
bool isText(const QByteArray &content)
{
    // Empty content passes, so a missing Export.lua is no obstacle to installing.
    for (const char c : content) {
        // Where char is signed, the bytes of UTF-8 letters such as é are negative and would fall
        // below 0x20; the cast keeps them as 0x80 and up, which pass.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f')
            return false;
    }
    return true;
}

QByteArray lineEnding(const QByteArray &text)
{
    // One CR LF anywhere decides for the whole file; an empty file, or one without a line's end,
    // gets LF.
    return text.contains("\r\n") ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
}

// Takes out blanks inside the line too, so whatever is compared with the result must be written
// without them: "-- Lantrel" becomes "--Lantrel".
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
    // Each line keeps its own ending, so joining them all gives the file back byte for byte.
    QList<QByteArray> lines;
    // Positions in lines, counted from 0. More than one is possible, when the line was copied.
    QList<int> ours;
    QList<int> doubtful;
};

ExportLines exportLines(const QByteArray &text)
{
    ExportLines found;
    const QByteArray oursSqueezed = withoutSpaces(exportLine);
    for (int at = 0; at < text.size();) {
        const int feed = text.indexOf('\n', at);
        // The last line may lack its line feed: "a\nb" gives "a\n" and then "b", as feed is -1 and
        // end becomes 3. A file that ends with a line feed gets no empty line after it.
        const int end = feed < 0 ? text.size() : feed + 1;
        found.lines << text.mid(at, end - at);
        at = end;
    }
    for (int i = 0; i < found.lines.size(); ++i) {
        // The searches below also run on the squeezed text. A line of Lantrel's that someone
        // commented out still holds the script's path, so it is doubtful and not ours.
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
    // All the texts go into one arg() call, which fills the places in a single pass: a %1 in the
    // folder's name is not taken for a place to fill.
    return QStringLiteral("%1 %2 of %3 %4 Lantrel's hook-up but %5 not the line --hook-up writes; nothing was "
                          "changed: remove %6 by hand, then run lantrel %7 dcs again")
        .arg(numbers.size() == 1 ? QStringLiteral("Line") : QStringLiteral("Lines"), numbers.join(QStringLiteral(", ")),
             QDir::toNativeSeparators(exportFile), numbers.size() == 1 ? QStringLiteral("runs") : QStringLiteral("run"),
             numbers.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
             numbers.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"), command);
}

} // namespace

bool DcsHookUp::isInstalled() const
{
    // The line in Export.lua alone decides: a doubtful line does not count as installed, and
    // whether the script files are there is not looked at.
    QByteArray text;
    return read(folder + QStringLiteral("/Scripts/Export.lua"), &text) && !exportLines(text).ours.isEmpty();
}

QStringList DcsHookUp::usualFolders(const QString &home)
{
    QStringList found;
    for (const QString &folder : savedGamesFolders(home)) {
        const QDir savedGames(folder);
        // A folder that does not exist has an empty listing, which is how candidates that are not
        // on this computer drop out.
        for (const QString &name : savedGames.entryList({QStringLiteral("DCS*")}, QDir::Dirs, QDir::Name))
            addFolder(&found, savedGames.filePath(name));
    }
    return found;
}

// Where DCS World keeps its Saved Games folders for this home: Windows'
// own, and on other systems, where DCS runs under Steam's Proton or Wine,
// the Windows user's inside each prefix: Proton's for DCS (Steam's app
// 223750) in every Steam library, and Wine's default prefix.
QStringList DcsHookUp::savedGamesFolders(const QString &home)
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
            // Split at the quotes, a line "path" "/games" gives five fields: an empty one, path,
            // the blanks between, /games and an empty one. Hence the key at 1 and the value at 3.
            const QList<QByteArray> fields = line.trimmed().split('"');
            if (fields.size() >= 5 && fields.at(1) == "path")
                libraries << QString::fromUtf8(fields.at(3)).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        }
    }
    QStringList seen;
    for (const QString &library : qAsConst(libraries)) {
        // Steam's roots are often links to one another, and this keeps the first spelling of each
        // real folder. A library that does not exist has an empty canonical path and stays in the
        // list, so that whereLooked() can name it.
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
    // Without a Wine prefix there is no user to name; the made-up USER entry still shows in the
    // message where Wine's folder would be.
    if (users.isEmpty())
        folders << wineUsers.filePath(QStringLiteral("USER/Saved Games"));
#endif
    return folders;
}

QString DcsHookUp::whereLooked()
{
    QStringList folders;
    for (const QString &folder : savedGamesFolders(QDir::homePath()))
        folders << QDir::toNativeSeparators(folder);
    return QStringLiteral("the DCS folders of %1").arg(folders.join(QStringLiteral(", ")));
}

bool DcsHookUp::installInto(quint16 port)
{
    const QString scripts = folder + QStringLiteral("/Scripts");
    const QString ours = scripts + QStringLiteral("/Lantrel");
    const QString exportFile = scripts + QStringLiteral("/Export.lua");
    const QString notes = ours + QStringLiteral("/hook-up.txt");

    const QString wrongFolder = notSavedGames();
    if (!wrongFolder.isEmpty())
        return fail(wrongFolder);
    QByteArray text;
    const bool exportExists = read(exportFile, &text);
    // read() fails for a missing file and for an unreadable one. Without telling them apart, an
    // unreadable Export.lua would count as empty and be replaced by Lantrel's line alone.
    if (QFileInfo::exists(exportFile) && !exportExists) {
        return fail(QStringLiteral("cannot read %1; nothing was changed").arg(QDir::toNativeSeparators(exportFile)));
    }
    // This also stops a file saved as UTF-16, whose zero bytes show it: a line added in single
    // bytes would garble it.
    if (!isText(text)) {
        return fail(QStringLiteral("%1 is not text; nothing was changed: look at it, or move it away")
                        .arg(QDir::toNativeSeparators(exportFile)));
    }

    // What was there before the first install, for removing exactly what it
    // added; a later install keeps the first one's notes.
    const bool firstInstall = !QFileInfo(ours).isDir();
    // removeFrom() splits these notes at the line feeds and compares whole lines, so a changed
    // wording must be changed there too, and notes written earlier would no longer match.
    QByteArray madeNotes = "Lantrel's hook-up for DCS World. lantrel --unhook dcs reads this.\n";
    madeNotes += QFileInfo(scripts).isDir() ? "" : "made Scripts\n";
    madeNotes += exportExists ? "" : "made Export.lua\n";
    const ExportLines lines = exportLines(text);
    if (!lines.doubtful.isEmpty())
        return fail(doubtfulLines(lines, exportFile, QStringLiteral("--hook-up")));
    QByteArray exported = text;
    // When the line is there already, the content goes back as it was read, so installing again
    // adds no second line.
    if (lines.ours.isEmpty()) {
        const QByteArray ending = lineEnding(text);
        // Without this, Lantrel's line would be joined to the pilot's last one: "x=1" becomes
        // "x=1\n" and then the new line. The note lets the removal take that line feed back.
        if (!text.isEmpty() && !text.endsWith('\n')) {
            exported += ending;
            madeNotes += "ended the last line\n";
        }
        exported += exportLine + ending;
    }
    // The values are the path, whether it is a folder, whether it is removed, and the content.
    // Folders stand before the files in them, and Export.lua comes last, after the script its new
    // line runs.
    QList<Change> wanted{{scripts, true, false, QByteArray()}, {ours, true, false, QByteArray()}};
    if (firstInstall)
        wanted << Change{notes, false, false, madeNotes};
    wanted << Change{ours + QStringLiteral("/lantrel.lua"), false, false, resource(QStringLiteral("lantrel.lua"))}
           << Change{ours + QStringLiteral("/lantrel-dcs.lua"), false, false,
                     withPort(resource(QStringLiteral("lantrel-dcs.lua")), port)}
           << Change{exportFile, false, false, exported};
    return carryOutInstall(wanted, QStringLiteral("DCS World"), port,
                           QStringLiteral("Scripts/Lantrel, run by a line at the end of Scripts/Export.lua. It links "
                                          "when the next mission starts."));
}

bool DcsHookUp::removeFrom()
{
    const QString scripts = folder + QStringLiteral("/Scripts");
    const QString ours = scripts + QStringLiteral("/Lantrel");
    const QString exportFile = scripts + QStringLiteral("/Export.lua");
    QByteArray notes;
    read(ours + QStringLiteral("/hook-up.txt"), &notes);
    // With no notes, none of the comparisons below matches: Scripts stays, and an Export.lua left
    // empty is kept as an empty file.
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
            // The added line end is taken back only while Lantrel's line is still the last. If the
            // pilot wrote more below it, that line end now separates two of the pilot's lines.
            const bool wasLast = lines.ours.contains(lines.lines.size() - 1);
            if (made.contains("ended the last line") && wasLast && kept.endsWith(ending))
                kept.chop(ending.size());
            // An Export.lua the install made is deleted only if nothing else was written into it
            // since.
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
    // Comes before the look at the folders, so an empty Lantrel folder alone counts as no hook-up
    // and stays.
    if (changes.isEmpty())
        return carryOut(changes, QString(), unchanged);
    // The folders go only when nothing else was put in them.
    QStringList left = QDir(ours).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // Nothing is deleted yet, so the listing still shows the files about to go; what remains after
    // taking out their names is someone else's.
    for (const Change &change : qAsConst(changes))
        left.removeAll(QFileInfo(change.path).fileName());
    if (QFileInfo(ours).isDir() && left.isEmpty()) {
        // Added after the files, and Scripts after this one: a folder can be removed only once it
        // is empty.
        changes << Change{ours, true, true, QByteArray()};
        QStringList inScripts =
            QDir(scripts).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        inScripts.removeAll(QStringLiteral("Lantrel"));
        // Relies on the Export.lua entry being added before the others. If the file stays, its
        // name stays in the list and keeps Scripts.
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
QString DcsHookUp::notSavedGames() const
{
    // What the folder holds is tested before its name, since an installation may itself be called
    // DCS.openbeta and would pass by name.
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
    // DCS.openbeta passes by its name even when empty; a folder called DCS-old passes only if it
    // holds one of the two files.
    const QString name = dir.dirName();
    if (name.compare(QLatin1String("DCS"), Qt::CaseInsensitive) == 0
        || name.startsWith(QLatin1String("DCS."), Qt::CaseInsensitive) || has("Config/options.lua")
        || has("Logs/dcs.log"))
        return QString();
    return QStringLiteral("%1 is not DCS World's Saved Games folder (DCS or DCS.openbeta, with the Config and Logs "
                          "folders DCS makes there); nothing was changed")
        .arg(where());
}


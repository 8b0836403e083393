#include "settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>

#include <cerrno>
#include <memory>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

Q_LOGGING_CATEGORY(lcSettings, "lantrel.settings")

// Long enough for another writer of the same file to finish, short enough
// that an exit never waits on a lock that nobody will release.
const int LockWaitMs = 1000;

QByteArray keyOf(const QByteArray &line)
{
    const int equals = line.indexOf('=');
    return equals < 0 ? QByteArray() : line.left(equals).trimmed();
}

// The section a header line opens, or nothing when the line is no header.
QByteArray headerOf(const QByteArray &line)
{
    const QByteArray trimmed = line.trimmed();
    return trimmed.startsWith('[') && trimmed.endsWith(']') ? trimmed : QByteArray();
}

// A settings file's lines, and how it was written: with a byte order mark,
// with CRLF line ends. A merge changes the lines and keeps the rest.
struct IniLines {
    static const QByteArray &byteOrderMark()
    {
        static const QByteArray mark("\xEF\xBB\xBF");
        return mark;
    }

    explicit IniLines(const QByteArray &old)
        : marked(old.startsWith(byteOrderMark()))
    {
        const QByteArray text = marked ? old.mid(byteOrderMark().size()) : old;
        const int firstLineFeed = text.indexOf('\n');
        crlf = firstLineFeed > 0 && text.at(firstLineFeed - 1) == '\r';
        lines = text.split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (QByteArray &line : lines) {
            if (line.endsWith('\r'))
                line.chop(1);
        }
    }

    QByteArray text() const
    {
        const QByteArray lineEnd = crlf ? QByteArray("\r\n") : QByteArray("\n");
        return (marked ? byteOrderMark() : QByteArray()) + lines.join(lineEnd) + lineEnd;
    }

    bool marked;
    bool crlf = false;
    QList<QByteArray> lines;
};

} // namespace

// The file's text with our keys set to their new values, as QSettings will
// read them back: QSettings takes keys before any header and in every
// [General] section (in any case) alike, the last one winning, so ours are taken out of
// all of them (in any case: the INI format ignores it on Windows and macOS)
// and written once, at the end of the last [General]. Everything else (other
// keys and sections, a byte order mark, CRLF line endings) is kept as it was.
QByteArray SettingsStore::mergedText(const QByteArray &old, const QList<QPair<QByteArray, QByteArray>> &values)
{
    IniLines file(old);
    QList<QByteArray> &lines = file.lines;

    QList<QByteArray> ours;
    for (const auto &value : values)
        ours << value.first.toLower();
    int lastGeneral = -1;
    bool inGeneral = true; // keys before any header are General's
    for (int i = 0; i < lines.size();) {
        const QByteArray header = headerOf(lines.at(i));
        if (!header.isEmpty()) {
            inGeneral = header.toLower() == "[general]";
            if (inGeneral)
                lastGeneral = i;
        } else if (inGeneral && ours.contains(keyOf(lines.at(i)).toLower())) {
            lines.removeAt(i);
            continue;
        }
        ++i;
    }
    if (lastGeneral < 0) {
        lines.prepend(QByteArray("[General]"));
        if (lines.size() > 1)
            lines.insert(1, QByteArray());
        lastGeneral = 0;
    }
    int end = lastGeneral + 1;
    while (end < lines.size() && headerOf(lines.at(end)).isEmpty())
        ++end;
    int insertAt = end;
    while (insertAt - 1 > lastGeneral && lines.at(insertAt - 1).trimmed().isEmpty())
        --insertAt;
    for (const auto &value : values)
        lines.insert(insertAt++, value.first + '=' + value.second);
    return file.text();
}

QByteArray SettingsStore::withSection(const QByteArray &old, const QByteArray &section, const QList<QByteArray> &lines)
{
    IniLines file(old);
    QList<QByteArray> &kept = file.lines;
    const QByteArray wanted = '[' + section.toLower() + ']';
    bool inSection = false;
    for (int i = 0; i < kept.size();) {
        const QByteArray header = headerOf(kept.at(i));
        if (!header.isEmpty())
            inSection = header.toLower() == wanted;
        if (inSection) {
            kept.removeAt(i);
            continue;
        }
        ++i;
    }
    while (!kept.isEmpty() && kept.last().trimmed().isEmpty())
        kept.removeLast();
    if (!lines.isEmpty()) {
        if (!kept.isEmpty())
            kept << QByteArray();
        kept << '[' + section + ']';
        kept += lines;
    }
    return file.text();
}

namespace {

// Empty when the file's data is on the disk, otherwise what went wrong.
QString syncToDisk(QSaveFile &saved)
{
#ifdef Q_OS_UNIX
    if (::fsync(saved.handle()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
#else
    Q_UNUSED(saved);
#endif
    return QString();
}

} // namespace

bool PanelSettings::operator==(const PanelSettings &other) const
{
    return hasPosition == other.hasPosition && position == other.position
        && frequencyIndexes[0] == other.frequencyIndexes[0] && frequencyIndexes[1] == other.frequencyIndexes[1];
}

namespace {

// On Windows the settings live where QSettings keeps them natively, in the
// registry (HKEY_CURRENT_USER\Software\Brimwick\Lantrel). Elsewhere the
// store writes the INI format: on Linux and the other Unix systems that is
// QSettings' native format, in Lantrel.conf, the file earlier versions
// wrote; QSettings' IniFormat would name it Lantrel.ini there. On macOS the
// native format is a property list, which this store does not write.
//
// QSettings reads its files as it is constructed, so the file's name is
// taken from an organization that has no file: the same folder (the user's,
// or the one a test sets with QSettings::setPath), without opening ours.
#ifndef Q_OS_WIN
QString settingsFileName()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    const QSettings::Format format = QSettings::NativeFormat;
#else
    const QSettings::Format format = QSettings::IniFormat;
#endif
    const QFileInfo folder(
        QSettings(format, QSettings::UserScope, QStringLiteral("Lantrel folder of the settings")).fileName());
    return folder.absolutePath() + QStringLiteral("/Brimwick/Lantrel.") + folder.suffix();
}
#endif

// Empty when the file can be read and replaced: absent, or a regular file
// (through a link or not). Anything else in its place (a FIFO, which would
// block the start for ever, a device, a folder) is what this says.
QString notAFile(const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists() || info.isFile())
        return QString();
    return info.isDir() ? QStringLiteral("it is a folder") : QStringLiteral("it is not a regular file");
}

#ifdef Q_OS_WIN
std::unique_ptr<QSettings> registrySettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brimwick"),
                                       QStringLiteral("Lantrel"));
}
#endif

// Said once, however often the file is read while it lasts.
[[maybe_unused]] void sayUnreadable(const QString &file, const QString &problem)
{
    static QString said;
    if (said == file + problem)
        return;
    said = file + problem;
    qCWarning(lcSettings).noquote() << "Lantrel: the settings file" << file << "is not read:" << problem
                                    << "- the panel starts with its defaults";
}

} // namespace

SettingsStore::SettingsStore()
{
#ifdef Q_OS_WIN
    file = registrySettings()->fileName();
#else
    file = settingsFileName();
#endif
}

std::unique_ptr<QSettings> SettingsStore::openForReading() const
{
#ifdef Q_OS_WIN
    return registrySettings();
#else
    const QString problem = notAFile(file);
    if (!problem.isEmpty()) {
        sayUnreadable(file, problem);
        return nullptr;
    }
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
#endif
}

std::optional<bool> settingsBoolean(const QVariant &value)
{
    const QString text = value.toString().trimmed().toLower();
    for (const char *yes : {"true", "yes", "on", "1"}) {
        if (text == QLatin1String(yes))
            return true;
    }
    for (const char *no : {"false", "no", "off", "0"}) {
        if (text == QLatin1String(no))
            return false;
    }
    return std::nullopt;
}

namespace {

PanelSettings panelFrom(const QSettings &settings)
{
    PanelSettings stored;
    stored.hasPosition = true;
    // A value that is absent or not a number reads as 0.
    stored.position = QPoint(settings.value(QStringLiteral("xWindowPos")).toInt(),
                             settings.value(QStringLiteral("yWindowPos")).toInt());
    stored.frequencyIndexes[1] = settings.value(QStringLiteral("frequencyIndexPartId2")).toInt();
    stored.frequencyIndexes[0] = settings.value(QStringLiteral("frequencyIndexPartId1")).toInt();
    return stored;
}

ControlsSection controlsFrom(QSettings &settings)
{
    ControlsSection controls;
    settings.beginGroup(QStringLiteral("Controls"));
    const QStringList keys = settings.childKeys();
    for (const QString &key : keys) {
        const QVariant value = settings.value(key);
        QStringList entries = value.toStringList();
        // One text holding the whole list: a REG_SZ in the registry (where
        // a list is a REG_MULTI_SZ), or a list typed in quotes. Cut where
        // the next binding begins, not at every comma: "key:Ctrl+," holds
        // one of its own.
        if (value.userType() == QMetaType::QString) {
            static const QRegularExpression nextBinding(QStringLiteral(",\\s*(?=(key|button|hat|axis):)"));
            entries = value.toString().split(nextBinding);
            for (QString &entry : entries)
                entry = entry.trimmed();
        }
        controls << qMakePair(key.toUtf8(), entries);
    }
    settings.endGroup();
    return controls;
}

// QVariant's own toBool() takes every text but "", "0" and "false" as
// true, so "no" and "off" would lock the panel.
WindowSettings windowFrom(const QSettings &settings)
{
    WindowSettings window;
    const QVariant value = settings.value(QStringLiteral("Window/locked"));
    if (!value.isValid())
        return window;
    const std::optional<bool> locked = settingsBoolean(value);
    if (locked) {
        window.locked = *locked;
        return window;
    }
    // Once for each value written: the file is read again whenever it
    // changes, at every knob step's write too.
    static QString said;
    const QString saying = QStringLiteral("Lantrel: the settings file %1 : [Window] locked=%2 is not one of "
                                          "true/false, yes/no, on/off, 1/0; read as false")
                               .arg(settings.fileName(), value.toString());
    if (saying != said)
        qCWarning(lcSettings).noquote() << saying;
    said = saying;
    return window;
}

LinkSettings linkFrom(QSettings &settings)
{
    LinkSettings link;
    link.listen = settings.value(QStringLiteral("Link/listen")).toStringList().join(QStringLiteral(", "));
    link.allow = settings.value(QStringLiteral("Link/allow")).toStringList();
    settings.beginGroup(QStringLiteral("Link"));
    const QStringList keys = settings.childKeys();
    for (const QString &key : keys) {
        if (key != QLatin1String("listen") && key != QLatin1String("allow")
            && (key.compare(QLatin1String("listen"), Qt::CaseInsensitive) == 0
                || key.compare(QLatin1String("allow"), Qt::CaseInsensitive) == 0))
            link.problems << QStringLiteral("[Link] %1= is not read: the keys are listen and allow, in lower case")
                                 .arg(key);
    }
    settings.endGroup();
    return link;
}

} // namespace

StoredSettings SettingsStore::readAll() const
{
    StoredSettings stored;
    stored.panel.hasPosition = true;
    const std::unique_ptr<QSettings> reader = openForReading();
    if (!reader)
        return stored;
    stored.panel = panelFrom(*reader);
    stored.controls = controlsFrom(*reader);
    stored.window = windowFrom(*reader);
    stored.link = linkFrom(*reader);
    return stored;
}

PanelSettings SettingsStore::read() const
{
    const std::unique_ptr<QSettings> reader = openForReading();
    if (!reader) {
        PanelSettings defaults;
        defaults.hasPosition = true;
        return defaults;
    }
    return panelFrom(*reader);
}

ControlsSection SettingsStore::readControls() const
{
    const std::unique_ptr<QSettings> reader = openForReading();
    return reader ? controlsFrom(*reader) : ControlsSection();
}

LinkSettings SettingsStore::readLink() const
{
    const std::unique_ptr<QSettings> reader = openForReading();
    return reader ? linkFrom(*reader) : LinkSettings();
}

WindowSettings SettingsStore::readWindow() const
{
    const std::unique_ptr<QSettings> reader = openForReading();
    return reader ? windowFrom(*reader) : WindowSettings();
}

void SettingsChange::update(const SettingsChange &newer)
{
    if (newer.panel)
        panel = newer.panel;
    if (newer.controls)
        controls = newer.controls;
    if (newer.window)
        window = newer.window;
}

bool SettingsStore::write(const PanelSettings &settings)
{
    SettingsChange change;
    change.panel = settings;
    return write(change);
}

bool SettingsStore::writeControls(const ControlsSection &controls)
{
    SettingsChange change;
    change.controls = controls;
    return write(change);
}

bool SettingsStore::write(const SettingsChange &change)
{
#ifdef Q_OS_WIN
    // The registry changes key by key, each whole: no file to merge, cut or
    // sync.
    const std::unique_ptr<QSettings> opened = registrySettings();
    QSettings &registry = *opened;
    if (change.panel) {
        registry.setValue(QStringLiteral("frequencyIndexPartId1"), change.panel->frequencyIndexes[0]);
        registry.setValue(QStringLiteral("frequencyIndexPartId2"), change.panel->frequencyIndexes[1]);
        if (change.panel->hasPosition) {
            registry.setValue(QStringLiteral("xWindowPos"), change.panel->position.x());
            registry.setValue(QStringLiteral("yWindowPos"), change.panel->position.y());
        }
    }
    if (change.controls) {
        registry.remove(QStringLiteral("Controls"));
        for (const auto &control : *change.controls) {
            if (!control.second.isEmpty())
                registry.setValue(QStringLiteral("Controls/") + QString::fromUtf8(control.first), control.second);
        }
    }
    if (change.window)
        registry.setValue(QStringLiteral("Window/locked"), change.window->locked);
    registry.sync();
    if (registry.status() != QSettings::NoError) {
        report(QStringLiteral("the registry refused them"));
        return false;
    }
    if (!lastProblem.isEmpty())
        qCWarning(lcSettings).noquote() << "Lantrel: the settings were written to" << file << "again";
    lastProblem.clear();
    return true;
#else
    const std::optional<PanelSettings> &settings = change.panel;
    const std::optional<ControlsSection> &controls = change.controls;
    QList<QPair<QByteArray, QByteArray>> values;
    if (settings) {
        values << qMakePair(QByteArray("frequencyIndexPartId1"), QByteArray::number(settings->frequencyIndexes[0]))
               << qMakePair(QByteArray("frequencyIndexPartId2"), QByteArray::number(settings->frequencyIndexes[1]));
        if (settings->hasPosition) {
            values << qMakePair(QByteArray("xWindowPos"), QByteArray::number(settings->position.x()))
                   << qMakePair(QByteArray("yWindowPos"), QByteArray::number(settings->position.y()));
        }
    }
    // Each binding quoted, as QSettings reads a list: a key combination may
    // hold a comma of its own ("key:Ctrl+,").
    QList<QByteArray> lines;
    if (controls) {
        for (const auto &control : *controls) {
            if (control.second.isEmpty())
                continue;
            QList<QByteArray> entries;
            for (const QString &entry : control.second) {
                QByteArray escaped = entry.toUtf8();
                escaped.replace('\\', "\\\\").replace('"', "\\\"");
                entries << '"' + escaped + '"';
            }
            lines << control.first + '=' + entries.join(", ");
        }
    }
    return writeWith([&](const QByteArray &old) {
        QByteArray merged = settings ? mergedText(old, values) : old;
        if (controls)
            merged = withSection(merged, "Controls", lines);
        if (change.window)
            merged = withSection(merged, "Window", {change.window->locked ? "locked=true" : "locked=false"});
        return merged;
    });
#endif
}

bool SettingsStore::writeWith(const std::function<QByteArray(const QByteArray &)> &merge)
{
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder)) {
        report(QStringLiteral("the folder %1 cannot be created").arg(folder));
        return false;
    }

    // The same lock QSettings takes, so no other writer of this file is cut
    // off halfway. A lock that cannot be had in time (a folder in its place,
    // one left by another machine) does not stop the write: the file is
    // replaced in one step either way.
    const QString lockName = file + QStringLiteral(".lock");
    QLockFile lock(lockName);
    if (!lock.tryLock(LockWaitMs)) {
        // Once for as long as it lasts, not at every save.
        if (!lockProblem) {
            static const char *const reasons[] = {"", "it is held by another program", "of a permission problem",
                                                  "of an unknown error"};
            qCWarning(lcSettings).noquote() << "Lantrel: could not lock" << lockName << "because"
                                            << reasons[qBound(0, int(lock.error()), 3)]
                                            << "- writing the settings without it";
        }
        lockProblem = true;
    } else {
        lockProblem = false;
    }

    const QString problem = writeFile(merge);
    if (!problem.isEmpty()) {
        report(problem);
        return false;
    }
    if (!lastProblem.isEmpty())
        qCWarning(lcSettings).noquote() << "Lantrel: the settings were written to" << file << "again";
    lastProblem.clear();
    return true;
}

QString SettingsStore::writeFile(const std::function<QByteArray(const QByteArray &)> &merge)
{
    // Replaced, a FIFO or a device would be gone for whoever put it there,
    // and reading it could block: what is in the file's place stays.
    const QString notWritable = notAFile(file);
    if (!notWritable.isEmpty())
        return notWritable;
    QByteArray old;
    QFile current(file);
    if (current.exists()) {
        if (!current.open(QIODevice::ReadOnly))
            return current.errorString();
        old = current.readAll();
        current.close();
    }

    const QByteArray text = merge(old);

    // QSaveFile writes a temporary file beside the real one and renames it
    // over the old file. Its commit() does not notice a failure to flush its
    // buffer (a full disk) nor to sync, and would rename a cut file into
    // place: both are checked here first.
    QSaveFile saved(file);
    if (!saved.open(QIODevice::WriteOnly))
        return saved.errorString();
    QString problem;
    if (saved.write(text) != text.size() || !saved.flush())
        problem = saved.errorString();
    else
        problem = syncToDisk(saved);
    if (!problem.isEmpty()) {
        saved.cancelWriting();
        return problem;
    }
    if (!saved.commit())
        return saved.errorString();
    return QString();
}

void SettingsStore::report(const QString &problem)
{
    // A lasting problem (a read-only disk) would otherwise be logged at
    // every change.
    if (problem == lastProblem)
        return;
    lastProblem = problem;
    qCWarning(lcSettings).noquote() << "Lantrel: the settings could not be written to" << file << "-" << problem;
}

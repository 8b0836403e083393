#include "settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSettings>

#include <cerrno>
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

// The file's text with our keys set to their new values. Everything else in
// it, other keys and sections, is kept as it was.
QByteArray mergedText(const QByteArray &old, const QList<QPair<QByteArray, QByteArray>> &values)
{
    QList<QByteArray> lines = old.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    int general = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).trimmed() == "[General]") {
            general = i;
            break;
        }
    }
    if (general < 0) {
        lines.prepend(QByteArray("[General]"));
        if (lines.size() > 1)
            lines.insert(1, QByteArray());
        general = 0;
    }
    int end = general + 1;
    while (end < lines.size() && !lines.at(end).trimmed().startsWith('['))
        ++end;

    QList<QByteArray> pending;
    for (const auto &value : values)
        pending << value.first;
    for (int i = end - 1; i > general; --i) {
        const QByteArray key = keyOf(lines.at(i));
        if (!key.isEmpty() && pending.contains(key)) {
            lines.removeAt(i);
            --end;
        }
    }
    int insertAt = end;
    while (insertAt - 1 > general && lines.at(insertAt - 1).trimmed().isEmpty())
        --insertAt;
    for (const auto &value : values)
        lines.insert(insertAt++, value.first + '=' + value.second);
    return lines.join('\n') + '\n';
}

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

SettingsStore::SettingsStore()
{
    const QSettings settings(QStringLiteral("Brimwick"), QStringLiteral("Lantrel"));
    file = settings.fileName();
}

PanelSettings SettingsStore::read() const
{
    // A value that is absent or not a number reads as 0.
    const QSettings settings(QStringLiteral("Brimwick"), QStringLiteral("Lantrel"));
    PanelSettings stored;
    stored.hasPosition = true;
    stored.position = QPoint(settings.value(QStringLiteral("xWindowPos")).toInt(),
                             settings.value(QStringLiteral("yWindowPos")).toInt());
    stored.frequencyIndexes[1] = settings.value(QStringLiteral("frequencyIndexPartId2")).toInt();
    stored.frequencyIndexes[0] = settings.value(QStringLiteral("frequencyIndexPartId1")).toInt();
    return stored;
}

bool SettingsStore::write(const PanelSettings &settings)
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
        static const char *const reasons[] = {"", "it is held by another program", "of a permission problem",
                                              "of an unknown error"};
        qCWarning(lcSettings).noquote() << "Lantrel: could not lock" << lockName << "because"
                                        << reasons[qBound(0, int(lock.error()), 3)]
                                        << "- writing the settings without it";
    }

    const QString problem = writeFile(settings);
    if (!problem.isEmpty()) {
        report(problem);
        return false;
    }
    if (!lastProblem.isEmpty())
        qCWarning(lcSettings).noquote() << "Lantrel: the settings were written to" << file << "again";
    lastProblem.clear();
    return true;
}

QString SettingsStore::writeFile(const PanelSettings &settings)
{
    QByteArray old;
    QFile current(file);
    if (current.exists()) {
        if (!current.open(QIODevice::ReadOnly))
            return current.errorString();
        old = current.readAll();
        current.close();
    }

    QList<QPair<QByteArray, QByteArray>> values;
    values << qMakePair(QByteArray("frequencyIndexPartId1"), QByteArray::number(settings.frequencyIndexes[0]))
           << qMakePair(QByteArray("frequencyIndexPartId2"), QByteArray::number(settings.frequencyIndexes[1]));
    if (settings.hasPosition) {
        values << qMakePair(QByteArray("xWindowPos"), QByteArray::number(settings.position.x()))
               << qMakePair(QByteArray("yWindowPos"), QByteArray::number(settings.position.y()));
    }
    const QByteArray text = mergedText(old, values);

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

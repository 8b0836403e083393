#include "simulatorhookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

const char SimulatorHookUp::moduleHeader[] = "-- Simulator-side link to the Lantrel panel.";

// A static library's resources are registered by hand, once.
static void loadHookUpScripts()
{
    Q_INIT_RESOURCE(hookups);
}

SimulatorHookUp::SimulatorHookUp(const QString &folder)
    : folder(QDir::cleanPath(QDir(folder).absolutePath()))
{
    loadHookUpScripts();
}

SimulatorHookUp::~SimulatorHookUp() = default;

QByteArray SimulatorHookUp::resource(const QString &name)
{
    QFile file(QStringLiteral(":/hookups/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the hook-up %s is missing from the program", qPrintable(name));
    return file.readAll();
}

QByteArray SimulatorHookUp::withPort(QByteArray script, quint16 port)
{
    const QByteArray line = "local PORT = 10300";
    const int at = script.indexOf(line);
    if (at < 0)
        qFatal("a hook-up script has no PORT line");
    return script.replace(at, line.size(), "local PORT = " + QByteArray::number(port));
}

bool SimulatorHookUp::read(const QString &path, QByteArray *content)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *content = file.readAll();
    return true;
}

bool SimulatorHookUp::startsWith(const QString &path, const char *header)
{
    QByteArray content;
    return read(path, &content) && content.startsWith(header);
}

bool SimulatorHookUp::fail(const QString &why)
{
    report << why;
    return false;
}

QString SimulatorHookUp::where() const
{
    return QDir::toNativeSeparators(folder);
}

bool SimulatorHookUp::install(quint16 port)
{
    report.clear();
    if (!QFileInfo(folder).isDir())
        return fail(QStringLiteral("No such folder: %1").arg(where()));
    return installInto(port);
}

bool SimulatorHookUp::remove()
{
    report.clear();
    if (!QFileInfo(folder).isDir())
        return fail(QStringLiteral("No such folder: %1").arg(where()));
    return removeFrom();
}

// Writes or removes every path in order; when one fails, puts back what the
// earlier ones had, last first, and says which failed and why.
bool SimulatorHookUp::apply(const QList<Change> &changes)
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

// Of the wanted changes, those not so already: a folder that is there, a
// file that already holds its content, one to remove that is gone, are
// left alone, so that a second install writes nothing. Then the rest, all
// or nothing, saying what was done.
bool SimulatorHookUp::carryOut(const QList<Change> &wanted, const QString &done, const QString &unchanged)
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


bool SimulatorHookUp::carryOutInstall(const QList<Change> &wanted, const QString &simulator, quint16 port,
                                      const QString &what)
{
    // One pass of arguments: a folder's name may hold a "%3" of its own.
    const QString number = QString::number(port);
    return carryOut(wanted,
                    QStringLiteral("%1's hook-up is in %2 (port %3): %4").arg(simulator, where(), number, what),
                    QStringLiteral("%1's hook-up is already in %2 (port %3); nothing changed.")
                        .arg(simulator, where(), number));
}

void SimulatorHookUp::addFolder(QStringList *found, const QString &candidate)
{
    const QFileInfo info(candidate);
    const QString path = QDir::cleanPath(info.absoluteFilePath());
    if (info.isDir() && !found->contains(path))
        *found << path;
}

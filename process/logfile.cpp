#include "logfile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString LogFile::path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Lantrel/lantrel.log");
}

void LogFile::append(const QString &line)
{
    // Opened once and kept: lines come a few at a time at most (the log
    // output sums up floods), and a write is then one system call.
    static QFile file;
    const QByteArray bytes = line.toUtf8() + "\r\n";
    if (file.isOpen() && file.size() + bytes.size() > MostBytes) {
        file.close();
        const QString old = QFileInfo(path()).dir().filePath(QStringLiteral("lantrel.old.log"));
        QFile::remove(old);
        QFile::rename(path(), old);
    }
    if (!file.isOpen()) {
        file.setFileName(path());
        QDir().mkpath(QFileInfo(path()).absolutePath());
        // A file already too large (left by an older panel, or an
        // interrupted start-over) starts over too.
        const bool tooLarge = QFileInfo(path()).size() + bytes.size() > MostBytes;
        if (!file.open(QIODevice::WriteOnly | (tooLarge ? QIODevice::Truncate : QIODevice::Append)))
            return;
    }
    file.write(bytes);
    file.flush();
}

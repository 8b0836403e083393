#ifndef FOLDERSNAPSHOT_H
#define FOLDERSNAPSHOT_H

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QtTest>

// A pilot's folder before and after: every file and folder under a folder,
// by its path below it, with the files' bytes ("<folder>" for a folder).
using Files = QMap<QString, QByteArray>;

inline Files snapshot(const QString &folder)
{
    Files files;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.insert(path.mid(folder.size() + 1),
                     it.fileInfo().isDir() ? QByteArray("<folder>")
                                           : (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>")));
    }
    return files;
}

// Lays out files (a path ending in "/" is a folder) under a folder.
inline void lay(const QString &folder, const Files &files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = folder + QLatin1Char('/') + it.key();
        if (path.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(path));
            continue;
        }
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(it.value());
    }
}

#endif // FOLDERSNAPSHOT_H

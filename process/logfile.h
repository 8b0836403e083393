#ifndef LOGFILE_H
#define LOGFILE_H

#include <QByteArray>
#include <QString>

// The log of a panel that has no terminal to write to (Windows, started
// from the Start menu): a file in the user's local application data,
// beside the debugger output. It stays small: past MostBytes it starts
// over, and the file before is kept as lantrel.old.log.
class LogFile
{
public:
    static constexpr qint64 MostBytes = 256 * 1024;

    // %LOCALAPPDATA%\Lantrel\lantrel.log on Windows.
    static QString path();

    // Adds a line (a line break is added). Callers take turns: the log
    // output holds its lock.
    static void append(const QString &line);
};

#endif // LOGFILE_H

#ifndef LOGOUTPUT_H
#define LOGOUTPUT_H

#include <QString>

// Sends Qt's log messages to standard error without ever blocking the GUI
// thread: a message repeated many times a second is shown a few times and
// then summed up, and when nobody reads standard error (a full pipe) lines
// are dropped and counted instead of waiting. Lives as long as main().
class LogOutput
{
public:
    LogOutput();
    ~LogOutput();

    LogOutput(const LogOutput &) = delete;
    LogOutput &operator=(const LogOutput &) = delete;

    // From now on a message that starts with `start` is written once, in
    // the words of `instead`, and never again: for a library's message that
    // tells the pilot something only in other words. From any thread; does
    // nothing where no LogOutput is installed.
    static void sayOnceInstead(const QString &start, const QString &instead);

private:
    bool installed;
};

#endif // LOGOUTPUT_H

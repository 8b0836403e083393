#ifndef LOGOUTPUT_H
#define LOGOUTPUT_H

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

private:
    bool installed;
};

#endif // LOGOUTPUT_H

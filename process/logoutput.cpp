#include "logoutput.h"

#include "loglimiter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <ctime>
#include <mutex>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <unistd.h>
#else
#include <cstdio>
#endif
#ifdef Q_OS_WIN
#include "logfile.h"

#include <windows.h>
#endif

namespace {

// Milliseconds on a monotonic clock. The limiter's seconds need nothing
// finer than the kernel's tick, and a flooding script has the clock read on
// every line: the coarse clock costs a fraction of the precise one, whose
// cost would weigh on the panel's whole work under such a flood.
qint64 monotonicMs()
{
#ifdef CLOCK_MONOTONIC_COARSE
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
#else
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
#endif
}

struct LogState {
    std::mutex mutex;
    LogLimiter limiter;
    qint64 dropped = 0;
    QtMessageHandler previous = nullptr;
    bool summaryPending = false;
    struct Rewording {
        QString start;
        QString instead;
        bool said;
    };
    QList<Rewording> rewordings;
};

LogState *state = nullptr;

// Writes one line if standard error can take it now. A pipe whose reader
// has stopped reading would otherwise stop the panel in write().
bool writeNow(const QByteArray &line, bool mayBlock)
{
#ifdef Q_OS_UNIX
    if (!mayBlock) {
        pollfd ready = {STDERR_FILENO, POLLOUT, 0};
        if (::poll(&ready, 1, 0) != 1 || !(ready.revents & POLLOUT))
            return false;
    }
    return ::write(STDERR_FILENO, line.constData(), size_t(line.size())) == line.size();
#else
    Q_UNUSED(mayBlock);
#ifdef Q_OS_WIN
    // A program started from the Start menu has no standard error: the
    // debugger output is where a debug viewer (or a debugger) reads it,
    // and the log file where the pilot does. Standard error, when a
    // console or a redirection gave one, is a copy: nothing is dropped.
    const QString text = QString::fromLocal8Bit(line);
    OutputDebugStringW(reinterpret_cast<const wchar_t *>(text.utf16()));
    LogFile::append(text.trimmed());
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    return true;
#else
    return std::fwrite(line.constData(), 1, size_t(line.size()), stderr) == size_t(line.size());
#endif
#endif
}

void writeLine(const QString &text, bool mayBlock)
{
    if (state->dropped > 0) {
        const QString note = QStringLiteral("Lantrel: %1 log lines were dropped: standard error was not being read")
                                 .arg(state->dropped);
        if (!writeNow(note.toLocal8Bit() + '\n', mayBlock)) {
            ++state->dropped;
            return;
        }
        state->dropped = 0;
    }
    if (!writeNow(text.toLocal8Bit() + '\n', mayBlock))
        ++state->dropped;
}

void writeEndedSummaries();

// A flood that stops is summed up when its second is over, not whenever
// the next message happens to come. The timer runs only while something is
// held back, so the idle panel still wakes for nothing. Called with the
// state's mutex held.
void scheduleSummary()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (state->summaryPending || !application)
        return;
    const qint64 due = state->limiter.nextSummaryDue();
    if (due < 0)
        return;
    state->summaryPending = true;
    const int delay = int(qMax<qint64>(0, due - monotonicMs()));
    // Started on the application's thread, whichever thread logged.
    QMetaObject::invokeMethod(
        application, [delay] { QTimer::singleShot(delay, QCoreApplication::instance(), writeEndedSummaries); },
        Qt::QueuedConnection);
}

void writeEndedSummaries()
{
    if (!state)
        return;
    std::lock_guard<std::mutex> lock(state->mutex);
    state->summaryPending = false;
    const QStringList lines = state->limiter.takeEnded(monotonicMs());
    for (const QString &line : lines)
        writeLine(line, false);
    scheduleSummary();
}

void handleMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    if (type == QtFatalMsg) {
        writeLine(message, true);
        return;
    }
    for (LogState::Rewording &rewording : state->rewordings) {
        if (message.startsWith(rewording.start)) {
            if (!rewording.said)
                writeLine(rewording.instead, false);
            rewording.said = true;
            return;
        }
    }
    const QStringList lines = state->limiter.take(message, monotonicMs());
    for (const QString &line : lines)
        writeLine(line, false);
    scheduleSummary();
}

} // namespace

LogOutput::LogOutput()
    : installed(!state)
{
    if (!installed)
        return;
    state = new LogState;
    state->previous = qInstallMessageHandler(handleMessage);
}

void LogOutput::sayOnceInstead(const QString &start, const QString &instead)
{
    if (!state)
        return;
    std::lock_guard<std::mutex> lock(state->mutex);
    for (const LogState::Rewording &rewording : state->rewordings) {
        if (rewording.start == start)
            return;
    }
    state->rewordings.append({start, instead, false});
}

LogOutput::~LogOutput()
{
    if (!installed)
        return;
    qInstallMessageHandler(state->previous);
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        const QStringList lines = state->limiter.flush();
        for (const QString &line : lines)
            writeLine(line, false);
    }
    delete state;
    state = nullptr;
}

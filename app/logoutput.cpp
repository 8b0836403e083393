#include "logoutput.h"

#include "loglimiter.h"

#include <QElapsedTimer>
#include <QString>

#include <mutex>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <unistd.h>
#else
#include <cstdio>
#endif

namespace {

struct LogState {
    std::mutex mutex;
    LogLimiter limiter;
    QElapsedTimer clock;
    qint64 dropped = 0;
    QtMessageHandler previous = nullptr;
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
    return std::fwrite(line.constData(), 1, size_t(line.size()), stderr) == size_t(line.size());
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

void handleMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    if (type == QtFatalMsg) {
        writeLine(message, true);
        return;
    }
    const QStringList lines = state->limiter.take(message, state->clock.elapsed());
    for (const QString &line : lines)
        writeLine(line, false);
}

} // namespace

LogOutput::LogOutput()
    : installed(!state)
{
    if (!installed)
        return;
    state = new LogState;
    state->clock.start();
    state->previous = qInstallMessageHandler(handleMessage);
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

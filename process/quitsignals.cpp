/*
 * Carries a signal from its handler into Qt's event loop over a process-wide socket pair. The
 * handler writes to one end, and a notifier on the other end calls readSignal(), which ends the
 * loop. The pair is shared by the whole process, so one object at a time owns it.
 */
#include "quitsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
int signalPipe[2] = {-1, -1};
const int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void forwardSignal(int signalNumber)
{
    const char byte = static_cast<char>(signalNumber);
    // Nothing to do if the pipe is full: a quit is already on its way.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}
#endif

} // namespace

QuitSignals::QuitSignals(QObject *parent)
    : QObject(parent)
{
#ifdef Q_OS_UNIX
    // A second object, or a failed socketpair(), leaves notifier null and the signals untouched.
    // Non-blocking ends keep the handler from hanging and let readSignal() stop once empty.
    if (signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return;
    notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &QuitSignals::readSignal);

    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : handledSignals)
        ::sigaction(signalNumber, &action, nullptr);
    // A reader of standard error that went away must not end the panel.
    ::signal(SIGPIPE, SIG_IGN);
#endif
}

QuitSignals::~QuitSignals()
{
#ifdef Q_OS_UNIX
    if (!notifier)
        return;
    // Handlers go before the descriptors close, or a late signal would write to a closed or reused
    // number.
    for (int signalNumber : handledSignals)
        ::signal(signalNumber, SIG_DFL);
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
#endif
}

bool QuitSignals::isActive() const
{
    return notifier != nullptr;
}

void QuitSignals::readSignal()
{
#ifdef Q_OS_UNIX
    char byte = 0;
    // Emptied completely, so several signals waiting together cause one quit.
    while (::read(signalPipe[0], &byte, 1) == 1) {
    }
#endif
    QCoreApplication::quit();
}

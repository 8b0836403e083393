#include "singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const int AnswerWaitMs = 3000;
// The longest a request line may be; anything longer is not one of ours.
const int MostRequestBytes = 64;
// A launch sends its request as soon as it is connected.
const int RequestWaitMs = 1000;
// Launches come one at a time: more connections at once are no launches.
const int MostConnections = 4;
// How often listening is tried again once it failed.
const int ListenRetryMs = 2000;

bool processExists(qint64 pid)
{
#ifdef Q_OS_UNIX
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
#else
    // QLockFile checks this itself where it can; here, assume it runs.
    return pid > 0;
#endif
}

// A folder that only this user may enter: a socket in it is out of other
// users' reach whatever its own permissions.
bool onlyUserEnters(const QString &folder)
{
#ifdef Q_OS_UNIX
    struct stat status;
    return ::stat(QFile::encodeName(folder).constData(), &status) == 0 && S_ISDIR(status.st_mode)
        && status.st_uid == ::getuid() && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
#else
    Q_UNUSED(folder);
    return false;
#endif
}

} // namespace

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    name = folder + QStringLiteral("/lantrel");
}

SingleInstance::~SingleInstance()
{
    delete lock;
}

SingleInstance::Claim SingleInstance::claim(quint16 port, const QByteArray &request)
{
    ownPort = port;
    lock = new QLockFile(name + QStringLiteral(".lock"));
    // Never stale by age: only a lock whose panel is gone may be taken over.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        listen();
        return First;
    }
    // A lock that cannot be written at all (a read-only runtime folder)
    // must not keep the panel from starting.
    if (lock->error() != QLockFile::LockFailedError)
        return First;

    qint64 pid = 0;
    QString host;
    QString application;
    const bool readable = lock->getLockInfo(&pid, &host, &application);
    const bool holderAlive = readable && host == QSysInfo::machineHostName() && processExists(pid);
    if (ask(request, holderAlive))
        return Answered;
    if (holderAlive) {
        otherPid = pid;
        return NotAnswering;
    }

    // Empty, unreadable, from another host or of a process that is gone,
    // and nobody answers: nothing can ever release it.
    lock->removeStaleLockFile();
    if (lock->tryLock(0)) {
        listen();
        return First;
    }
    otherPid = pid;
    return NotAnswering;
}

bool SingleInstance::waitUntilGone(int timeoutMs)
{
    // The lock is let go as the panel's process ends.
    QLockFile gone(name + QStringLiteral(".lock"));
    gone.setStaleLockTime(0);
    if (!gone.tryLock(timeoutMs))
        return false;
    gone.unlock();
    return true;
}

void SingleInstance::listen()
{
    const QString socketName = name + QStringLiteral(".socket");
    if (!server) {
        server = new QLocalServer(this);
        // In a shared folder (the temporary one, for want of a runtime
        // folder) the socket itself must keep other users out. In the
        // session's own runtime folder that is already so, and Qt's way of
        // making it so (a temporary folder to bind in, then a rename) is
        // a measurable part of the start (bench/README.md).
        if (!onlyUserEnters(QFileInfo(name).path()))
            server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server, &QLocalServer::newConnection, this, &SingleInstance::takeConnections);
        listenRetry = new QTimer(this);
        listenRetry->setSingleShot(true);
        listenRetry->setInterval(ListenRetryMs);
        connect(listenRetry, &QTimer::timeout, this, &SingleInstance::listen);
        // Qt's local server gives up its socket, and deletes it, when it
        // cannot accept a connection for want of descriptors; and the file
        // may be deleted by hand. Either way it is made again at once.
        socketWatcher = new QFileSystemWatcher(this);
        connect(socketWatcher, &QFileSystemWatcher::fileChanged, this, [this, socketName] {
            if (server->isListening() && QFileInfo::exists(socketName))
                return;
            qWarning("Lantrel: the socket for later launches is gone (%s); making it again",
                     qPrintable(server->isListening() ? QStringLiteral("deleted") : server->errorString()));
            listen();
        });
    }
    server->close();
    QLocalServer::removeServer(socketName);
    if (!server->listen(socketName)) {
        if (!listenProblemSaid) {
            qWarning("Lantrel: later launches cannot reach this panel, %s: %s; trying again", qPrintable(socketName),
                     qPrintable(server->errorString()));
        }
        listenProblemSaid = true;
        listenRetry->start();
        return;
    }
    if (listenProblemSaid)
        qWarning("Lantrel: later launches reach this panel again (%s)", qPrintable(socketName));
    listenProblemSaid = false;
    socketWatcher->addPath(socketName);
}

void SingleInstance::takeConnections()
{
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        if (connections >= MostConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++connections;
        connect(socket, &QObject::destroyed, this, [this] { --connections; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
        // A request must come at once; a "show" then waits for its answer.
        auto *requestWait = new QTimer(socket);
        requestWait->setObjectName(QStringLiteral("requestWait"));
        requestWait->setSingleShot(true);
        connect(requestWait, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        requestWait->start(RequestWaitMs);
        answer(socket);
    }
}

void SingleInstance::answer(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > MostRequestBytes)
            socket->abort();
        return;
    }
    const QByteArray request = socket->readLine(MostRequestBytes).trimmed();
    if (request == "show") {
        // Answered once the panel is on the screen, or is not.
        if (auto *requestWait = socket->findChild<QTimer *>(QStringLiteral("requestWait")))
            requestWait->stop();
        pendingShows.append(socket);
        emit showRequested();
        return;
    } else if (request == "controls") {
        emit controlsRequested();
        socket->write("controls " + QByteArray::number(ownPort) + '\n');
    } else if (request == "quit") {
        // Answered first: the panel ends once control is back in its loop.
        socket->write("quitting " + QByteArray::number(ownPort) + '\n');
        socket->flush();
        emit quitRequested();
    }
    socket->disconnectFromServer();
}

void SingleInstance::answerShow(bool shown)
{
    const QByteArray reply = (shown ? "shown " : "hidden ") + QByteArray::number(ownPort) + '\n';
    const auto waiting = std::exchange(pendingShows, {});
    for (const QPointer<QLocalSocket> &socket : waiting) {
        if (!socket)
            continue;
        socket->write(reply);
        socket->disconnectFromServer();
    }
}

bool SingleInstance::ask(const QByteArray &request, bool holderAlive)
{
    const QDeadlineTimer deadline(AnswerWaitMs);
    QLocalSocket first;
    for (;;) {
        first.connectToServer(name + QStringLiteral(".socket"));
        if (first.waitForConnected(int(deadline.remainingTime())))
            break;
        // A panel that has just taken the lock listens a moment later.
        // Nothing says when on every platform (on Windows the socket is a
        // named pipe, which no file watcher sees): look again shortly.
        if (!holderAlive || deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    first.write(request + '\n');
    while (!first.canReadLine()) {
        if (deadline.hasExpired() || !first.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    const QByteArray reply = first.readLine(MostRequestBytes).trimmed();
    // "shown PORT" (or "hidden PORT"), "controls PORT" or "quitting PORT":
    // the answer to the request, then the port.
    const int space = reply.indexOf(' ');
    const QByteArray answer = reply.left(space);
    const bool expected = request == "controls" ? answer == "controls"
        : request == "quit"                     ? answer == "quitting"
                                                : answer == "shown" || answer == "hidden";
    if (space < 0 || !expected)
        return false;
    otherShown = answer != "hidden";
    otherPort = quint16(reply.mid(space + 1).toUInt());
    return true;
}

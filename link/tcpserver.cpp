#include "tcpserver.h"

#include <QDebug>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstring>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

Q_LOGGING_CATEGORY(lcTcpServer, "lantrel.tcpserver")

// The socket never buffers more than this for us; everything it holds is
// drained into the line buffer on each readyRead.
const qint64 SocketReadLimit = 16 * 1024;
// How often a port held by another program is tried again.
const int ListenRetryMs = 2000;
// How long accepting pauses when the process is out of descriptors.
const int AcceptRetryMs = 500;
const int MaxAcceptsAtOnce = 16;

// A simulator whose computer leaves the network (switched off, its cable
// or Wi-Fi gone) says nothing, and its link would look alive for ever.
// Linked from the network, a link idle for 10 s is probed every 5 s, and
// three probes unanswered end it: within about 25 s, as a disconnection.
// Loopback needs none.
const int KeepAliveIdleS = 10;
const int KeepAliveIntervalS = 5;
const int KeepAliveProbes = 3;

void probeWhenIdle(QTcpSocket *socket)
{
    if (socket->peerAddress().isLoopback())
        return;
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
#if defined(Q_OS_UNIX) && defined(TCP_KEEPIDLE) && defined(TCP_KEEPINTVL) && defined(TCP_KEEPCNT)
    const int descriptor = int(socket->socketDescriptor());
    ::setsockopt(descriptor, IPPROTO_TCP, TCP_KEEPIDLE, &KeepAliveIdleS, sizeof KeepAliveIdleS);
    ::setsockopt(descriptor, IPPROTO_TCP, TCP_KEEPINTVL, &KeepAliveIntervalS, sizeof KeepAliveIntervalS);
    ::setsockopt(descriptor, IPPROTO_TCP, TCP_KEEPCNT, &KeepAliveProbes, sizeof KeepAliveProbes);
#endif
}

} // namespace

TcpServer::TcpServer(QObject *parent, quint16 port)
    : QObject(parent)
    , port(port)
    , listener(new QTcpServer(this))
    , listenRetry(new QTimer(this))
    , acceptRetry(new QTimer(this))
{
#ifndef Q_OS_UNIX
    connect(listener, &QTcpServer::newConnection, this, &TcpServer::newConnection);
#endif
    listenRetry->setInterval(ListenRetryMs);
    connect(listenRetry, &QTimer::timeout, this, &TcpServer::listen);
    acceptRetry->setSingleShot(true);
    acceptRetry->setInterval(AcceptRetryMs);
    connect(acceptRetry, &QTimer::timeout, this, [this] {
        acceptPending();
        if (networkNotifier)
            acceptFrom(networkListener, networkNotifier);
    });
    listen();
}

bool TcpServer::isListening() const
{
    return listener->isListening();
}

quint16 TcpServer::serverPort() const
{
    return port;
}

void TcpServer::serveNetwork(const QHostAddress &address, const QList<Subnet> &allowedPeers)
{
    network = address;
    allowed = allowedPeers;
    if (network.isNull() || network.isLoopback())
        return;
    networkListener = new QTcpServer(this);
#ifndef Q_OS_UNIX
    connect(networkListener, &QTcpServer::newConnection, this, &TcpServer::newConnection);
#endif
    listen();
}

bool TcpServer::isServingNetwork() const
{
    return networkListener && networkListener->isListening();
}

QAbstractSocket::SocketError TcpServer::networkError() const
{
    return networkListener ? networkListener->serverError() : QAbstractSocket::UnknownSocketError;
}

QHostAddress TcpServer::peerAddress() const
{
    return peer.socket ? peer.socket->peerAddress() : QHostAddress();
}

bool TcpServer::isAllowed(const QHostAddress &address) const
{
    return isAllowed(address, allowed);
}

bool TcpServer::isAllowed(const QHostAddress &peer, const QList<Subnet> &allowed)
{
    bool isIPv4 = false;
    const quint32 ipv4 = peer.toIPv4Address(&isIPv4);
    const QHostAddress address = isIPv4 ? QHostAddress(ipv4) : peer;
    if (address.isLoopback())
        return true;
    for (const Subnet &subnet : allowed) {
        if (address.isInSubnet(subnet))
            return true;
    }
    return false;
}

void TcpServer::listen()
{
    const bool wasListening = listener->isListening() && (!networkListener || networkListener->isListening());
    if (!listener->isListening()) {
        if (listener->listen(QHostAddress::LocalHost, port)) {
            port = listener->serverPort();
            qCDebug(lcTcpServer).nospace() << "[TcpServer] Server started, listen on port " << port;
#ifdef Q_OS_UNIX
            // Connections are accepted here rather than by QTcpServer. At the
            // descriptor limit accept4() fails with EMFILE, and QTcpServer
            // would pause and say acceptError, but its socket engine keeps
            // only the first error it is told (the EAGAIN that ends the
            // first round of accepts, a temporary one), so it never sees
            // the limit and is woken for the waiting connection at once,
            // for ever, spinning a whole CPU (bench/README.md, "Figures
            // behind the code"). Here accepting pauses.
            listener->pauseAccepting();
            acceptNotifier = new QSocketNotifier(listener->socketDescriptor(), QSocketNotifier::Read, this);
            connect(acceptNotifier, &QSocketNotifier::activated, this, &TcpServer::acceptPending);
#endif
        } else if (!listenRetry->isActive()) {
            // Said once; the port is tried again quietly until it is free.
            qCDebug(lcTcpServer) << "[TcpServer] Server could not start";
        }
    }
    if (networkListener && !networkListener->isListening())
        listenOnNetwork();

    const bool listening = listener->isListening() && (!networkListener || networkListener->isListening());
    if (listening) {
        listenRetry->stop();
    } else if (!listenRetry->isActive()) {
        listenRetry->start();
    }
    if (listening != wasListening || !listening)
        emit listeningChanged(listening);
}

bool TcpServer::listenOnNetwork()
{
    if (!networkListener->listen(network, port)) {
        if (!networkMissingSaid) {
            if (networkListener->serverError() == QAbstractSocket::AddressInUseError) {
                qCDebug(lcTcpServer).nospace().noquote() << "[TcpServer] port " << port << " on "
                                                         << network.toString()
                                                         << " is held by another program; retrying";
            } else {
                qCDebug(lcTcpServer).nospace().noquote()
                    << "[TcpServer] could not listen on " << network.toString() << " yet ("
                    << networkListener->errorString() << "); retrying";
            }
            networkMissingSaid = true;
        }
        return false;
    }
    networkMissingSaid = false;
    qCDebug(lcTcpServer).nospace().noquote() << "[TcpServer] also listening on " << network.toString() << " port "
                                             << port;
#ifdef Q_OS_UNIX
    networkListener->pauseAccepting();
    networkNotifier = new QSocketNotifier(networkListener->socketDescriptor(), QSocketNotifier::Read, this);
    connect(networkNotifier, &QSocketNotifier::activated, this,
            [this] { acceptFrom(networkListener, networkNotifier); });
#endif
    return true;
}

void TcpServer::acceptPending()
{
    acceptFrom(listener, acceptNotifier);
}

void TcpServer::acceptFrom(QTcpServer *from, QSocketNotifier *notifier)
{
#ifdef Q_OS_UNIX
    notifier->setEnabled(true);
    const int listening = int(from->socketDescriptor());
    // A few at a time; the notifier fires again for the rest.
    for (int accepted = 0; accepted < MaxAcceptsAtOnce; ++accepted) {
        const int descriptor = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors or memory: try again in a moment.
                notifier->setEnabled(false);
                acceptRetry->start();
            }
            break;
        }
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            ::close(descriptor);
            delete socket;
            continue;
        }
        // Closed before a byte is read or sent, the LEDs left alone.
        if (!isAllowed(socket->peerAddress())) {
            qCDebug(lcTcpServer).noquote() << "[TcpServer] refused a connection from"
                                           << socket->peerAddress().toString() << "- not an allowed peer";
            socket->abort();
            delete socket;
            continue;
        }
        pending.append(socket);
    }
    if (!pending.isEmpty())
        newConnection();
#else
    Q_UNUSED(from);
    Q_UNUSED(notifier);
#endif
}

QTcpSocket *TcpServer::nextPendingConnection()
{
#ifdef Q_OS_UNIX
    return pending.isEmpty() ? nullptr : pending.takeFirst();
#else
    for (QTcpServer *from : {listener, networkListener}) {
        while (QTcpSocket *socket = from ? from->nextPendingConnection() : nullptr) {
            if (isAllowed(socket->peerAddress()))
                return socket;
            qCDebug(lcTcpServer).noquote() << "[TcpServer] refused a connection from"
                                           << socket->peerAddress().toString() << "- not an allowed peer";
            socket->abort();
            socket->deleteLater();
        }
    }
    return nullptr;
#endif
}

void TcpServer::newConnection()
{
    qCDebug(lcTcpServer) << "[TcpServer] newConnection signal receive -> get socket";
    QTcpSocket *socket = nextPendingConnection();
    if (!socket) {
        qCDebug(lcTcpServer) << "[TcpServer] newConnection signal receive BUT no socket !!!";
        return;
    }
    // Of several waiting at once, only the newest is kept.
    while (QTcpSocket *newer = nextPendingConnection()) {
        socket->abort();
        socket->deleteLater();
        socket = newer;
    }
    qCDebug(lcTcpServer).nospace() << "[TcpServer] Sever connected with socket " << socket;
    probeWhenIdle(socket);

    if (!peer.socket) {
        adopt(peer, socket);
        emit luaConnected();
    } else {
        close(newcomer);
        adopt(newcomer, socket);
        // It learns the frequency at once, as any script does.
        newcomer.socket->write(lastLine);
        newcomer.socket->flush();
    }
}

void TcpServer::adopt(Connection &connection, QTcpSocket *socket)
{
    connection.socket = socket;
    connection.lineBuffer.reset();
    connection.opening.clear();
    connection.speaks = false;
    socket->setReadBufferSize(SocketReadLimit);
    // Connected before the script is announced: writing the first line may
    // already find it gone, and that must still turn the LEDs red.
    connect(socket, &QTcpSocket::readyRead, this, &TcpServer::readyRead);
    connect(socket, &QTcpSocket::disconnected, this, &TcpServer::socketDisconnected);
}

void TcpServer::close(Connection &connection)
{
    QTcpSocket *socket = connection.socket;
    if (!socket)
        return;
    connection.socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

// The linked script goes. A newcomer that waited takes its place, as if the
// old one had left and the newcomer had just arrived: nothing the old one
// reported stays on the LEDs.
void TcpServer::dropPeer()
{
    close(peer);
    emit luaDisconnected();
    if (!newcomer.socket)
        return;
    peer = newcomer;
    newcomer = Connection();
    emit luaConnected();
}

void TcpServer::socketDisconnected()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (socket && socket == newcomer.socket) {
        close(newcomer);
        return;
    }
    if (!socket || socket != peer.socket)
        return;
    qCDebug(lcTcpServer) << "[TcpServer] socket disconnected";
    dropPeer();
    read(&peer);
}

void TcpServer::readyRead()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (socket && socket == peer.socket)
        read(&peer);
    else if (socket && socket == newcomer.socket)
        read(&newcomer);
}

TcpServer::Opening TcpServer::judge(const char *bytes, qint64 count) const
{
    return openingJudge ? openingJudge(bytes, count) : OpeningSpeaks;
}

void TcpServer::read(Connection *connection)
{
    char chunk[4096];
    while (connection->socket && connection->socket->bytesAvailable() > 0) {
        const qint64 count = connection->socket->read(chunk, sizeof chunk);
        if (count <= 0)
            break;
        Opening verdict = OpeningSpeaks;
        if (!connection->speaks) {
            connection->opening.append(chunk, int(qMin<qint64>(count, MostOpeningBytes - connection->opening.size())));
            verdict = judge(connection->opening.constData(), connection->opening.size());
            // Still undecided past the bytes any line of the link decides in.
            if (verdict == OpeningUndecided && connection->opening.size() >= MostOpeningBytes)
                verdict = OpeningForeign;
            connection->speaks = verdict == OpeningSpeaks;
            if (connection->speaks)
                connection->opening.clear();
        }
        if (verdict == OpeningForeign) {
            qCDebug(lcTcpServer) << "[TcpServer] closed a connection that does not speak the link";
            if (connection == &newcomer) {
                close(newcomer);
            } else {
                dropPeer();
                read(&peer);
            }
            return;
        }
        if (connection == &newcomer) {
            // It takes the link over only with a whole line of the link: a
            // type, a bar and a line feed within the inbound limit. A start
            // that never ends ("0|" and no line feed) unlinks nobody.
            QList<QByteArray> lines;
            bool takesOver = false;
            connection->lineBuffer.feed(chunk, count, [this, &lines, &takesOver](const char *line, int length) {
                if (!takesOver)
                    takesOver = judge(line, length) == OpeningSpeaks;
                if (takesOver)
                    lines.append(QByteArray(line, length));
                return true;
            });
            if (!takesOver)
                continue;
            dropPeer();
            connection = &peer;
            if (connection->socket)
                emit dataReceived(lines.join());
            continue;
        }
        // The whole lines of one read go out together: the controller shows
        // what the last of them said, once, however many a script sent.
        // The lines are copied into room made once for the read, and the
        // lines that follow one another in the read in one piece, so that a
        // flood of short lines costs one copy and one allocation a read
        // rather than one a line. They cannot outgrow
        // the room: what they hold beyond this read is the partial line kept
        // from the last one, shorter than the longest line.
        QByteArray batch(int(count) + LineFramer::MaxLineLength, Qt::Uninitialized);
        char *out = batch.data();
        const char *runBegin = chunk;
        const char *runEnd = chunk;
        auto copyRun = [&] {
            std::memcpy(out, runBegin, size_t(runEnd - runBegin));
            out += runEnd - runBegin;
        };
        connection->lineBuffer.feed(chunk, count, [&](const char *line, int length) {
            if (line == runEnd) {
                runEnd += length;
                return true;
            }
            copyRun();
            if (line >= chunk && line < chunk + count) {
                runBegin = line;
                runEnd = line + length;
            } else {
                // From the framer's own buffer, which the next line reuses.
                std::memcpy(out, line, size_t(length));
                out += length;
                runBegin = runEnd = chunk + count;
            }
            return true;
        });
        copyRun();
        batch.truncate(int(out - batch.constData()));
        if (!batch.isEmpty())
            emit dataReceived(batch);
    }
}

void TcpServer::sendDataToClient(const QByteArray &line)
{
    lastLine = line;
    for (Connection *connection : {&peer, &newcomer}) {
        if (QTcpSocket *socket = connection->socket) {
            socket->write(lastLine);
            socket->flush();
        }
    }
}

#include "tcpserver.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstring>

namespace {

Q_LOGGING_CATEGORY(lcTcpServer, "lantrel.tcpserver")

// The socket never buffers more than this for us; everything it holds is
// drained into the line buffer on each readyRead.
const qint64 SocketReadLimit = 16 * 1024;

} // namespace

TcpServer::TcpServer(QObject *parent, quint16 port)
    : QObject(parent)
    , port(port)
    , listener(new QTcpServer(this))
{
    connect(listener, &QTcpServer::newConnection, this, &TcpServer::newConnection);
    if (listener->listen(QHostAddress::LocalHost, port)) {
        this->port = listener->serverPort();
        qCDebug(lcTcpServer).nospace() << "[TcpServer] Server started, listen on port " << this->port;
    } else {
        qCDebug(lcTcpServer) << "[TcpServer] Server could not start";
    }
}

bool TcpServer::isListening() const
{
    return listener->isListening();
}

quint16 TcpServer::serverPort() const
{
    return port;
}

void TcpServer::newConnection()
{
    qCDebug(lcTcpServer) << "[TcpServer] newConnection signal receive -> get socket";
    QTcpSocket *socket = listener->nextPendingConnection();
    if (!socket) {
        qCDebug(lcTcpServer) << "[TcpServer] newConnection signal receive BUT no socket !!!";
        return;
    }

    // One script at a time, and the newest wins: the older connection is
    // closed and nothing it still does reaches the panel.
    while (QTcpSocket *newer = listener->nextPendingConnection()) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        socket = newer;
    }
    if (peer) {
        QTcpSocket *old = peer;
        peer = nullptr;
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    lineBuffer.reset();

    peer = socket;
    peer->setReadBufferSize(SocketReadLimit);
    qCDebug(lcTcpServer).nospace() << "[TcpServer] Sever connected with socket " << peer;
    // Connected before the script is announced: writing the first line may
    // already find it gone, and that must still turn the LEDs red.
    connect(peer, &QTcpSocket::readyRead, this, &TcpServer::readyRead);
    connect(peer, &QTcpSocket::disconnected, this, &TcpServer::socketDisconnected);
    emit luaConnected();
}

void TcpServer::socketDisconnected()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket || socket != peer)
        return;
    qCDebug(lcTcpServer) << "[TcpServer] socket disconnected";
    peer = nullptr;
    socket->deleteLater();
    lineBuffer.reset();
    emit luaDisconnected();
}

void TcpServer::readyRead()
{
    char chunk[4096];
    while (peer && peer->bytesAvailable() > 0) {
        const qint64 count = peer->read(chunk, sizeof chunk);
        if (count <= 0)
            break;
        lineBuffer.feed(chunk, count, [this](const char *line, int length) {
            emit dataReceived(QByteArray(line, length));
            // The slot may have ended this connection.
            return peer != nullptr;
        });
    }
}

void TcpServer::sendDataToClient(char *command)
{
    QTcpSocket *socket = peer;
    if (!socket || !command)
        return;
    socket->write(command, qint64(std::strlen(command)));
    socket->flush();
}

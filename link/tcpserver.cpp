#include "tcpserver.h"

#include <QDebug>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstring>

namespace {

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
        qDebug().nospace() << "[TcpServer] Server started, listen on port " << this->port;
    } else {
        qDebug() << "[TcpServer] Server could not start";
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
    qDebug() << "[TcpServer] newConnection signal receive -> get socket";
    QTcpSocket *socket = listener->nextPendingConnection();
    if (!socket) {
        qDebug() << "[TcpServer] newConnection signal receive BUT no socket !!!";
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
    resetLine();

    peer = socket;
    peer->setReadBufferSize(SocketReadLimit);
    qDebug().nospace() << "[TcpServer] Sever connected with socket " << peer;
    emit luaConnected();
    connect(peer, &QTcpSocket::readyRead, this, &TcpServer::readyRead);
    connect(peer, &QTcpSocket::disconnected, this, &TcpServer::socketDisconnected);
}

void TcpServer::socketDisconnected()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket || socket != peer)
        return;
    qDebug() << "[TcpServer] socket disconnected";
    peer = nullptr;
    socket->deleteLater();
    resetLine();
    emit luaDisconnected();
}

void TcpServer::readyRead()
{
    char chunk[4096];
    while (peer && peer->bytesAvailable() > 0) {
        const qint64 count = peer->read(chunk, sizeof chunk);
        if (count <= 0)
            break;
        takeBytes(chunk, count);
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

// Cuts the stream into lines. A zero byte ends the text of its line: the rest
// up to the line feed is dropped and the kept text waits to be joined to the
// next line. A line longer than MaxLineLength is dropped whole, through its
// line feed, so the buffer is never overrun.
void TcpServer::takeBytes(const char *bytes, qint64 count)
{
    for (qint64 i = 0; i < count; ++i) {
        const char byte = bytes[i];
        if (skippingRest) {
            if (byte == '\n')
                skippingRest = false;
            continue;
        }
        if (byte == '\0') {
            skippingRest = true;
            continue;
        }
        if (lineLength == MaxLineLength) {
            lineLength = 0;
            skippingRest = byte != '\n';
            continue;
        }
        lineBuffer[lineLength++] = byte;
        if (byte == '\n') {
            const QByteArray line(lineBuffer, lineLength);
            lineLength = 0;
            emit dataReceived(line);
            // The slot may have ended this connection.
            if (!peer)
                return;
        }
    }
}

void TcpServer::resetLine()
{
    lineLength = 0;
    skippingRest = false;
}

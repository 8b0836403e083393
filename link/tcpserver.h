#ifndef TCPSERVER_H
#define TCPSERVER_H

#include "lineframer.h"
#include "linknetwork.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>

#include <functional>
#include <QPair>

class QTcpServer;
class QTcpSocket;
class QSocketNotifier;
class QTimer;

const quint16 LinkPort = 10300;

// Carries the lines between the panel and the simulator-side script: listens
// on the loopback interface, cuts the inbound bytes into lines and writes the
// outbound lines to the linked script.
//
// One script is linked at a time. A connection that arrives while none is
// linked is linked at once. One that arrives while a script is linked gets
// the frequency too, but takes the link over only with its first line of the
// link (or when the linked script leaves), so a stray connection cannot unlink
// the simulator. A connection whose first bytes are not the link's is closed.
class TcpServer : public QObject
{
    Q_OBJECT

public:
    // Longest inbound line, line feed included, that is handed on.
    static constexpr int MaxLineLength = LineFramer::MaxLineLength;

    explicit TcpServer(QObject *parent = nullptr, quint16 port = LinkPort);

    bool isListening() const;
    quint16 serverPort() const;

    // Also serves the link on address, an address of this computer beyond
    // loopback, to the peers in allowed (address and prefix length) only;
    // loopback is always served. An address not on this computer yet (the
    // network comes up after login) is tried again like a busy port.
    void serveNetwork(const QHostAddress &address, const QList<Subnet> &allowed);
    QHostAddress networkAddress() const { return network; }
    // Whether a peer may link: loopback always, others only from allowed. A
    // peer that a dual-stack socket reports as an IPv4-mapped IPv6 address
    // is judged by its IPv4 address.
    static bool isAllowed(const QHostAddress &peer, const QList<Subnet> &allowed);
    bool isServingNetwork() const;
    // Why the network address is not served yet: another program holds the
    // port there (AddressInUseError), or the address is not on this
    // computer yet.
    QAbstractSocket::SocketError networkError() const;
    // Where the linked script is, or a null address when none is linked.
    QHostAddress peerAddress() const;

    // Whether a peer speaks the link at all, from all it sent so far (at
    // most MostOpeningBytes): the panel's side knows what the link's lines
    // look like. Without a judge every peer speaks it.
    enum Opening { OpeningUndecided, OpeningSpeaks, OpeningForeign };
    using OpeningJudge = std::function<Opening(const char *bytes, qint64 count)>;
    static constexpr int MostOpeningBytes = 32;
    void setOpeningJudge(OpeningJudge judge) { openingJudge = std::move(judge); }

signals:
    void luaConnected();
    void luaDisconnected();
    // One or more whole lines, each with its line feed: those of one read.
    void dataReceived(QByteArray data);
    // The port could not be taken (another program holds it) and is being
    // tried again, or it has been taken after all.
    void listeningChanged(bool listening);

public slots:
    void newConnection();
    void socketDisconnected();
    void readyRead();
    void sendDataToClient(const QByteArray &line);

private:
    struct Connection {
        QTcpSocket *socket = nullptr;
        LineFramer lineBuffer;
        // The first bytes, until the judge decided.
        QByteArray opening;
        bool speaks = false;
    };

    void listen();
    bool listenOnNetwork();
    void acceptPending();
    void acceptFrom(QTcpServer *from, QSocketNotifier *notifier);
    bool isAllowed(const QHostAddress &peer) const;
    QTcpSocket *nextPendingConnection();
    void adopt(Connection &connection, QTcpSocket *socket);
    void close(Connection &connection);
    void dropPeer();
    void read(Connection *connection);
    Opening judge(const char *bytes, qint64 count) const;

    quint16 port;
    OpeningJudge openingJudge;
    QTcpServer *listener;
    QTimer *listenRetry;
    QTimer *acceptRetry;
    QSocketNotifier *acceptNotifier = nullptr;
    QHostAddress network;
    QList<Subnet> allowed;
    QTcpServer *networkListener = nullptr;
    QSocketNotifier *networkNotifier = nullptr;
    bool networkMissingSaid = false;
    QList<QTcpSocket *> pending;
    Connection peer;
    Connection newcomer;
    QByteArray lastLine;
};

#endif // TCPSERVER_H

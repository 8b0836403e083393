#ifndef TCPSERVER_H
#define TCPSERVER_H

#include "lineframer.h"

#include <QByteArray>
#include <QObject>

class QTcpServer;
class QTcpSocket;

const quint16 LinkPort = 10300;

// Carries the lines between the panel and the simulator-side script: listens
// on the loopback interface, cuts the inbound bytes into lines and writes the
// outbound lines to the connected script.
class TcpServer : public QObject
{
    Q_OBJECT

public:
    // Longest inbound line, line feed included, that is handed on.
    static const int MaxLineLength = LineFramer::MaxLineLength;

    explicit TcpServer(QObject *parent = nullptr, quint16 port = LinkPort);

    bool isListening() const;
    quint16 serverPort() const;

signals:
    void luaConnected();
    void luaDisconnected();
    void dataReceived(QByteArray data);

public slots:
    void newConnection();
    void socketDisconnected();
    void readyRead();
    void sendDataToClient(char *command);

private:
    quint16 port;
    LineFramer lineBuffer;
    QTcpServer *listener;
    QTcpSocket *peer = nullptr;
};

#endif // TCPSERVER_H

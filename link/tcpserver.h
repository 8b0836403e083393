#ifndef TCPSERVER_H
#define TCPSERVER_H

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
    static const int MaxLineLength = 99;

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
    void takeBytes(const char *bytes, qint64 count);
    void resetLine();

    quint16 port;
    char lineBuffer[MaxLineLength + 1] = {};
    int lineLength = 0;
    // The rest of the current line is dropped: it held a zero byte or was too long.
    bool skippingRest = false;
    QTcpServer *listener;
    QTcpSocket *peer = nullptr;
};

#endif // TCPSERVER_H

// The yardstick for the panel's benchmarks: the least a Qt widgets program
// can do and still look like the panel from outside. It shows a 133 x 83
// frameless window and serves one loopback client: a line on connect and on
// each mouse press, and it reads the client's lines.
//
//   bare [--port N]
//
// It runs as Qt programs run by default; QT_XCB_GL_INTEGRATION=none in its
// environment gives the lean variant, without Qt's OpenGL integration.

#include <QApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWidget>

class BareWindow : public QWidget
{
public:
    explicit BareWindow(quint16 port)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        resize(133, 83);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                if (client)
                    client->deleteLater();
                client = socket;
                connect(client, &QTcpSocket::readyRead, this, &BareWindow::readLines);
                connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                sendLine();
            }
        });
        server.listen(QHostAddress::LocalHost, port);
    }

protected:
    void mousePressEvent(QMouseEvent *) override { sendLine(); }

private:
    void sendLine()
    {
        if (client) {
            client->write("0|108.10\r\n");
            client->flush();
        }
    }

    void readLines()
    {
        char line[100];
        while (client && client->canReadLine())
            lines += client->readLine(line, sizeof line) > 0;
    }

    QTcpServer server;
    QTcpSocket *client = nullptr;
    qint64 lines = 0;
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int at = arguments.indexOf(QStringLiteral("--port"));
    const quint16 port = at > 0 && at + 1 < arguments.size() ? quint16(arguments.at(at + 1).toUInt()) : 10300;
    BareWindow window(port);
    window.show();
    return app.exec();
}

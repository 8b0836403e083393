#ifndef FLIGHTGEARLINK_H
#define FLIGHTGEARLINK_H

#include "simulatorlink.h"

#include <QByteArray>

class QTcpSocket;
class QTimer;

// FlightGear through its property server (fgfs --telnet=5401): NAV1's
// frequency is set, and the receiver's flags and the aircraft are followed
// with the server's subscriptions. Nothing is installed in FlightGear.
//
// A loading FlightGear takes the connection long before it answers, and
// has few places for clients: the panel connects once and waits; it tries
// again only once the connection is refused or closed.
class FlightGearLink : public SimulatorLink
{
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 5401;
    // The longest line the panel reads from the server: a path and a
    // value. A longer one is not FlightGear's.
    static constexpr int MaxLineLength = 1024;

    explicit FlightGearLink(QObject *parent = nullptr, const QString &host = QStringLiteral("127.0.0.1"),
                            quint16 port = DefaultPort);

    void start();
    void tune(int hundredths) override;

private:
    void connectToServer();
    void connected();
    void readLines();
    void read(const QByteArray &line);
    void closed();
    void sendFrequency();

    QString host;
    quint16 port;
    QTcpSocket *socket;
    QTimer *retry;
    QString description;
    bool isLinked = false;
    int frequency = -1;
    bool inRange = false;
    bool localizer = false;
    bool glideslope = false;
    bool awaitingAircraft = false;
    bool unreadableSaid = false;
    int localizerShown = -1;
    int glideslopeShown = -1;
    QString aircraft;
};

#endif // FLIGHTGEARLINK_H

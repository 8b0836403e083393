#ifndef XPLANELINK_H
#define XPLANELINK_H

#include "simulatorlink.h"

#include <QByteArray>
#include <QHostAddress>

#include <array>

class QTimer;
class QUdpSocket;

// Where X-Plane's beacon is heard.
struct XPlaneDiscovery {
    QHostAddress group{QStringLiteral("239.255.1.1")};
    quint16 port = 49707;
};

// X-Plane (10.40 to 12) through its built-in UDP interface: nothing is
// installed in X-Plane. It is found by its beacon, or named by address;
// the panel subscribes to the datarefs it shows (RREF) and writes NAV1's
// frequency (DREF), all through one socket, as X-Plane answers to the port
// a request came from.
class XPlaneLink : public SimulatorLink
{
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 49000;

    explicit XPlaneLink(QObject *parent = nullptr, const XPlaneDiscovery &discovery = XPlaneDiscovery());
    // Every subscription is cancelled: X-Plane keeps sending to a client
    // that never says stop until the flight is restarted.
    ~XPlaneLink() override;

    // The X-Plane to link with, whatever beacons say; port 0 takes the
    // port from that X-Plane's beacon, or else 49000.
    void setAddress(const QHostAddress &address, quint16 port = 0);
    // Listens for beacons (and links a named X-Plane at once).
    void start();

    void tune(int hundredths) override;

    // The datarefs the panel subscribes to, in the order of their indexes.
    static const std::array<const char *, 12> &dataRefs();

private:
    void readBeacons();
    void readReplies();
    void take(const QHostAddress &address, quint16 port, const QString &name);
    void subscribe(int perSecond);
    void silence();
    void sendFrequency();
    void show(const QVector<float> &values);

    XPlaneDiscovery discovery;
    QUdpSocket *beacons;
    QUdpSocket *socket;
    QTimer *silenceTimer;
    QHostAddress named;
    quint16 namedPort = 0;
    QHostAddress xplane;
    quint16 xplanePort = 0;
    QString description;
    bool isLinked = false;
    int frequency = -1;
    std::array<float, 12> values{};
    int localizer = -1;
    int glideslope = -1;
    QString aircraft;
};

#endif // XPLANELINK_H

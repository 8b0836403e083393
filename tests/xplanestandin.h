#ifndef XPLANESTANDIN_H
#define XPLANESTANDIN_H

#include "xplanepackets.h"

#include <QHash>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>
#include <QtTest>

// X-Plane's UDP interface as "Exchanging Data with X-Plane" describes it,
// played by the test: a beacon to 239.255.1.1:49707, subscriptions kept
// per client address and port and answered there with RREF packets of
// (index, float) pairs, DREF writes taken as floats. Forgets every
// subscription when restarted, as X-Plane does.
class XPlaneStandIn : public QObject
{
public:
    XPlaneStandIn()
    {
        QVERIFY(socket.bind(QHostAddress::LocalHost, 0));
        connect(&socket, &QUdpSocket::readyRead, this, [this] { read(); });
    }

    quint16 port() const { return socket.localPort(); }

    // One beacon, as X-Plane sends one a second; the fields as given.
    void sendBeacon(qint32 host = 1, quint32 role = 1, const QByteArray &name = "flightpc", int cutAt = -1)
    {
        QByteArray packet("BECN", 5);
        packet += char(1);
        packet += char(2);
        packet += bytes(host) + bytes(qint32(120100)) + bytes(role) + bytes(port()) + name + '\0'
            + bytes(quint16(49010));
        if (cutAt >= 0)
            packet.truncate(cutAt);
        sendToBeaconGroup(packet);
    }

    static void sendToBeaconGroup(const QByteArray &packet)
    {
        QUdpSocket sender;
        sender.writeDatagram(packet, QHostAddress(QStringLiteral("239.255.1.1")), 49707);
    }

    // Sends every subscriber the values it asked for, as X-Plane does each
    // period; values not set are 0.
    void answer()
    {
        for (auto client = subscriptions.cbegin(); client != subscriptions.cend(); ++client) {
            QByteArray packet("RREF,");
            for (auto index = client.value().cbegin(); index != client.value().cend(); ++index) {
                if (index.value() > 0)
                    packet += bytes(index.key()) + bytes(values.value(paths.value(index.key())));
            }
            socket.writeDatagram(packet, client.key().first, client.key().second);
        }
    }

    // A packet to every client, as it is.
    void sendToClients(const QByteArray &packet)
    {
        for (auto client = subscriptions.cbegin(); client != subscriptions.cend(); ++client)
            socket.writeDatagram(packet, client.key().first, client.key().second);
    }

    void restart() { subscriptions.clear(); }

    // Subscriptions that are not cancelled, over every client.
    int activeSubscriptions() const
    {
        int count = 0;
        for (const auto &client : subscriptions) {
            for (int perSecond : client)
                count += perSecond > 0;
        }
        return count;
    }

    int clients() const { return subscriptions.size(); }

    QHash<QByteArray, float> values;
    // Every write, in order: path and the float's bytes read as a float.
    QList<QPair<QByteArray, float>> writes;
    int subscriptionPackets = 0;

private:
    template<typename T>
    static QByteArray bytes(T value)
    {
        char data[sizeof(T)];
        qToLittleEndian(value, data);
        return QByteArray(data, int(sizeof(T)));
    }

    void read()
    {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket.receiveDatagram();
            const QByteArray data = datagram.data();
            const QPair<QHostAddress, quint16> client{datagram.senderAddress(), quint16(datagram.senderPort())};
            if (data.startsWith(QByteArray("RREF\0", 5)) && data.size() == 413) {
                ++subscriptionPackets;
                const qint32 perSecond = qFromLittleEndian<qint32>(data.constData() + 5);
                const qint32 index = qFromLittleEndian<qint32>(data.constData() + 9);
                paths.insert(index, QByteArray(data.constData() + 13));
                subscriptions[client].insert(index, perSecond);
            } else if (data.startsWith(QByteArray("DREF\0", 5)) && data.size() == 509) {
                writes.append({QByteArray(data.constData() + 9), qFromLittleEndian<float>(data.constData() + 5)});
            }
        }
    }

    QUdpSocket socket;
    QHash<qint32, QByteArray> paths;
    QHash<QPair<QHostAddress, quint16>, QHash<qint32, qint32>> subscriptions;
};

#endif // XPLANESTANDIN_H

#ifndef SIMCONNECTSTANDIN_H
#define SIMCONNECTSTANDIN_H

#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVariant>
#include <QtEndian>

#include <cstring>
#include <functional>

// A SimConnect server as its public documentation and independent clients
// describe it, played by the test: it answers the open in the client's own
// protocol, maps client events to the simulator's (NAV1_RADIO_SET_HZ,
// NAV1_STBY_SET_HZ, NAV1_RADIO_SWAP), keeps data definitions of the
// SimVars it knows and sends their values on request and whenever they
// change, sends system events, and says exceptions where a simulator
// does: a SimVar it does not know (7, NAME_UNRECOGNIZED), a request on the
// user's aircraft before a flight is loaded (3, UNRECOGNIZED_ID). Proven by
// node-simconnect (tests/simconnect/prove.js) for protocols 4, 5 and 6.
// Over TCP, as SimConnect.xml opens it to other computers, or on a local
// named pipe, as MSFS serves the programs of its own computer.
class SimConnectStandIn : public QObject
{
public:
    // An aircraft that takes only its standby frequency; a simulator
    // without MSFS's autopilot states (FSX, Prepar3D).
    bool standbyOnly = false;
    bool withoutApproachStates = false;
    bool loading = false;

    SimConnectStandIn()
    {
        values.insert("NAV ACTIVE FREQUENCY:1", 110.50);
        values.insert("NAV STANDBY FREQUENCY:1", 113.90);
        for (const char *name : {"NAV HAS NAV:1", "NAV HAS LOCALIZER:1", "NAV HAS GLIDE SLOPE:1", "AUTOPILOT APPROACH ARM",
                                 "AUTOPILOT APPROACH ACTIVE", "AUTOPILOT GLIDESLOPE ARM", "AUTOPILOT GLIDESLOPE ACTIVE"})
            values.insert(name, 0);
        values.insert("ATC MODEL", QStringLiteral("TT:ATCCOM.AC_MODEL C172.0.text"));
        values.insert("TITLE", QStringLiteral("Cessna Skyhawk Asobo"));
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = server.nextPendingConnection()) {
                accept(client);
                connect(client, &QTcpSocket::disconnected, this, [this, client] { forget(client); });
            }
        });
        connect(&pipeServer, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *client = pipeServer.nextPendingConnection()) {
                accept(client);
                connect(client, &QLocalSocket::disconnected, this, [this, client] { forget(client); });
            }
        });
    }

    ~SimConnectStandIn() override
    {
        // The clients go with the server, after what this knows of them.
        for (const QPointer<QIODevice> &client : qAsConst(clients)) {
            if (client)
                client->disconnect(this);
        }
    }

    bool listen(quint16 port = 0) { return server.listen(QHostAddress::LocalHost, port); }
    // On Windows, \\.\pipe\NAME.
    bool listenOnPipe(const QString &name) { return pipeServer.listen(name); }
    quint16 port() const { return server.serverPort(); }
    void close()
    {
        server.close();
        pipeServer.close();
    }

    // A SimVar changes in the simulator.
    void set(const QByteArray &name, const QVariant &value)
    {
        values.insert(name, value);
        for (auto it = state.begin(); it != state.end(); ++it)
            sendChanged(it.key(), it.value(), name);
    }
    QVariant value(const QByteArray &name) const { return values.value(name); }

    // A flight has been loaded: requests are taken, and SimStart is sent.
    void load()
    {
        loading = false;
        for (auto it = state.begin(); it != state.end(); ++it) {
            for (auto event = it->systemEvents.cbegin(); event != it->systemEvents.cend(); ++event) {
                if (event.value() == "SimStart")
                    reply(it.key(), it->protocol, 4, u32s({0xFFFFFFFFu, event.key(), 0}));
            }
        }
    }

    // The simulator quits: it says so and closes.
    void quit()
    {
        const QList<QIODevice *> sockets = state.keys();
        for (QIODevice *socket : sockets)
            reply(socket, state.value(socket).protocol, 3, QByteArray());
        for (QIODevice *socket : sockets) {
            if (auto *tcp = qobject_cast<QTcpSocket *>(socket))
                tcp->disconnectFromHost();
            else if (auto *pipe = qobject_cast<QLocalSocket *>(socket))
                pipe->disconnectFromServer();
        }
    }

    // Bytes to every client as they are, for what no simulator sends.
    void sendRaw(const QByteArray &bytes)
    {
        for (const QPointer<QIODevice> &client : qAsConst(clients)) {
            if (client)
                client->write(bytes);
        }
    }

    int openedClients() const { return opened; }

    // Little-endian 32-bit fields, as SimConnect's packets hold them.
    static QByteArray u32s(std::initializer_list<quint32> values)
    {
        QByteArray bytes;
        for (const quint32 value : values) {
            char data[4];
            qToLittleEndian(value, data);
            bytes.append(data, 4);
        }
        return bytes;
    }

    // The simulator events transmitted, by name, with their data; and told
    // as each comes, to a caller that is not in this process's tests.
    QList<QPair<QByteArray, quint32>> events;
    std::function<void(const QByteArray &name, quint32 data)> eventTransmitted;

private:
    struct Datum {
        QByteArray name;
        quint32 type;
    };
    struct Client {
        quint32 protocol = 0;
        QHash<quint32, QByteArray> eventNames;
        QHash<quint32, QByteArray> systemEvents;
        QHash<quint32, QList<Datum>> definitions;
        // Request id to definition id.
        QHash<quint32, quint32> requests;
        QByteArray pending;
    };

    void accept(QIODevice *client)
    {
        clients.append(client);
        connect(client, &QIODevice::readyRead, this, [this, client] { read(client); });
    }

    // A new client may get the same address: nothing of this one's may be
    // taken for its.
    void forget(QIODevice *client)
    {
        state.remove(client);
        client->deleteLater();
    }

    static QByteArray string256(const QString &text)
    {
        QByteArray bytes = text.toLatin1().left(255);
        bytes.append(256 - bytes.size(), '\0');
        return bytes;
    }

    void reply(QIODevice *client, quint32 protocol, quint32 id, const QByteArray &body)
    {
        client->write(u32s({quint32(12 + body.size()), protocol, id}) + body);
    }

    void exception(QIODevice *client, quint32 protocol, quint32 code, quint32 sendId, quint32 index)
    {
        reply(client, protocol, 1, u32s({code, sendId, index}));
    }

    QByteArray valueBytes(const Datum &datum) const
    {
        const QVariant value = values.value(datum.name);
        if (datum.type == 4) {
            char data[8];
            qToLittleEndian(value.toDouble(), data);
            return QByteArray(data, 8);
        }
        if (datum.type == 9)
            return string256(value.toString());
        return u32s({quint32(value.toInt())});
    }

    void sendData(QIODevice *socket, const Client &client, quint32 request)
    {
        const QList<Datum> data = client.definitions.value(client.requests.value(request));
        QByteArray body = u32s({request, 1, client.requests.value(request), 0, 1, 1, quint32(data.size())});
        for (const Datum &datum : data)
            body += valueBytes(datum);
        reply(socket, client.protocol, 8, body);
    }

    void sendChanged(QIODevice *socket, const Client &client, const QByteArray &name)
    {
        for (auto request = client.requests.cbegin(); request != client.requests.cend(); ++request) {
            for (const Datum &datum : client.definitions.value(request.value())) {
                if (datum.name == name) {
                    sendData(socket, client, request.key());
                    break;
                }
            }
        }
    }

    void read(QIODevice *socket)
    {
        Client &client = state[socket];
        client.pending += socket->readAll();
        while (client.pending.size() >= 16) {
            const quint32 size = qFromLittleEndian<quint32>(client.pending.constData());
            if (size < 16 || quint32(client.pending.size()) < size)
                break;
            const QByteArray packet = client.pending.left(int(size));
            client.pending.remove(0, int(size));
            handle(socket, client, packet);
        }
    }

    static quint32 at(const QByteArray &packet, int offset)
    {
        return offset + 4 <= packet.size() ? qFromLittleEndian<quint32>(packet.constData() + offset) : 0;
    }

    static QByteArray stringAt(const QByteArray &packet, int offset)
    {
        return QByteArray(packet.constData() + offset, int(qstrnlen(packet.constData() + offset, 256)));
    }

    void handle(QIODevice *socket, Client &client, const QByteArray &packet)
    {
        const quint32 protocol = at(packet, 4);
        const quint32 function = at(packet, 8) & 0x0FFFFFFFu;
        const quint32 sendId = at(packet, 12);
        switch (function) {
        case 0x01:
            client.protocol = protocol;
            ++opened;
            reply(socket, protocol, 2, string256(QStringLiteral("KittyHawk")) + u32s({11, 0, 282174, 999, 11, 0, 62651, 3, 0, 0}));
            break;
        case 0x04:
            client.eventNames.insert(at(packet, 16), stringAt(packet, 20));
            break;
        case 0x05: {
            const QByteArray name = client.eventNames.value(at(packet, 20));
            const quint32 data = at(packet, 24);
            events.append({name, data});
            if (eventTransmitted)
                eventTransmitted(name, data);
            if (name == "NAV1_RADIO_SET_HZ" && !standbyOnly)
                set("NAV ACTIVE FREQUENCY:1", data / 1e6);
            else if (name == "NAV1_STBY_SET_HZ")
                set("NAV STANDBY FREQUENCY:1", data / 1e6);
            else if (name == "NAV1_RADIO_SWAP") {
                const QVariant active = values.value("NAV ACTIVE FREQUENCY:1");
                set("NAV ACTIVE FREQUENCY:1", values.value("NAV STANDBY FREQUENCY:1"));
                set("NAV STANDBY FREQUENCY:1", active);
            }
            break;
        }
        case 0x0C: {
            const QByteArray name = stringAt(packet, 20);
            const bool approach = name.startsWith("AUTOPILOT APPROACH") || name.startsWith("AUTOPILOT GLIDESLOPE");
            if (!values.contains(name) || (approach && withoutApproachStates)) {
                exception(socket, client.protocol, 7, sendId, 2);
                break;
            }
            client.definitions[at(packet, 16)].append({name, at(packet, 16 + 4 + 512)});
            break;
        }
        case 0x0E:
            if (loading) {
                exception(socket, client.protocol, 3, sendId, 1);
                break;
            }
            client.requests.insert(at(packet, 16), at(packet, 20));
            sendData(socket, client, at(packet, 16));
            break;
        case 0x17:
            client.systemEvents.insert(at(packet, 16), stringAt(packet, 20));
            break;
        default:
            break;
        }
    }

    QTcpServer server;
    QLocalServer pipeServer;
    QList<QPointer<QIODevice>> clients;
    QHash<QIODevice *, Client> state;
    QHash<QByteArray, QVariant> values;
    int opened = 0;
};

#endif // SIMCONNECTSTANDIN_H

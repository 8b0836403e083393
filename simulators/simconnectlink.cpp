#include "simconnectlink.h"

#include "simconnectpackets.h"

#include <QLocalSocket>
#include <QTcpSocket>
#include <QTimer>

#include <cmath>

using namespace SimConnectPackets;

namespace {

// A simulator that is not there is looked for again after this long.
constexpr int SimConnectRetryMs = 5000;
// A packet begun and not ended within this long is a stalled stream.
constexpr int SimConnectStallMs = 10000;
// A loading simulator refuses requests on the user's aircraft until a
// flight is loaded: asked again after this long.
constexpr int SimConnectAgainMs = 3000;
// How long an aircraft has to show the frequency it was sent.
constexpr int SimConnectObeyMs = 2000;

enum ClientEvent : quint32 { SetActive = 1, SetStandby = 2, Swap = 3, SimStart = 10 };
enum Definition : quint32 { Radio = 1, Autopilot = 2, AircraftNames = 3 };
// What comes before a SIMOBJECT_DATA's values: request, object, definition,
// flags, entry, out of, count.
constexpr int SimConnectDataOffset = 28;

} // namespace

SimConnectLink::SimConnectLink(QObject *parent, const QString &host, quint16 port)
    : SimulatorLink(parent)
    , host(host)
    , port(port)
    , retry(new QTimer(this))
    , stall(new QTimer(this))
    , again(new QTimer(this))
    , obeyed(new QTimer(this))
{
    description = host.isEmpty() ? QStringLiteral("SimConnect on this computer")
                                 : QStringLiteral("SimConnect on %1:%2").arg(host).arg(port);
    for (QTimer *timer : {retry, stall, again, obeyed})
        timer->setSingleShot(true);
    retry->setInterval(SimConnectRetryMs);
    stall->setInterval(SimConnectStallMs);
    again->setInterval(SimConnectAgainMs);
    obeyed->setInterval(SimConnectObeyMs);
    connect(retry, &QTimer::timeout, this, &SimConnectLink::connectToServer);
    connect(stall, &QTimer::timeout, this, [this] {
        drop(QStringLiteral("sent part of a packet and nothing more for %1 s").arg(SimConnectStallMs / 1000));
    });
    connect(again, &QTimer::timeout, this, &SimConnectLink::requestEverything);
    connect(obeyed, &QTimer::timeout, this, &SimConnectLink::checkObeyed);

    if (host.isEmpty()) {
        auto *pipe = new QLocalSocket(this);
        stream = pipe;
        connect(pipe, &QLocalSocket::connected, this, &SimConnectLink::connected);
        connect(pipe, &QLocalSocket::disconnected, this, &SimConnectLink::streamClosed);
        connect(pipe, &QLocalSocket::errorOccurred, this, [this, pipe] {
            if (pipe->state() != QLocalSocket::ConnectedState)
                streamClosed();
        });
    } else {
        auto *socket = new QTcpSocket(this);
        stream = socket;
        connect(socket, &QTcpSocket::connected, this, &SimConnectLink::connected);
        connect(socket, &QTcpSocket::disconnected, this, &SimConnectLink::streamClosed);
        connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] {
            if (socket->state() != QAbstractSocket::ConnectedState)
                streamClosed();
        });
    }
    connect(stream, &QIODevice::readyRead, this, &SimConnectLink::readPackets);
}

QString SimConnectLink::pipeName()
{
    return QStringLiteral("Microsoft Flight Simulator\\SimConnect");
}

void SimConnectLink::start()
{
    connectToServer();
}

void SimConnectLink::connectToServer()
{
    if (auto *socket = qobject_cast<QTcpSocket *>(stream)) {
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->connectToHost(host, port);
    } else if (auto *pipe = qobject_cast<QLocalSocket *>(stream)) {
        if (pipe->state() == QLocalSocket::UnconnectedState)
            pipe->connectToServer(pipeName());
    }
}

quint32 SimConnectLink::nextSendId()
{
    return ++sendId;
}

void SimConnectLink::send(const QByteArray &packet, Purpose purpose)
{
    if (purpose != Other)
        purposes.insert(sendId, purpose);
    stream->write(packet);
}

void SimConnectLink::connected()
{
    streamOpen = true;
    pending.clear();
    purposes.clear();
    send(SimConnectPackets::open("Lantrel", nextSendId()));
}

void SimConnectLink::readPackets()
{
    pending += stream->readAll();
    Packet packet;
    QString problem;
    for (;;) {
        const Reading reading = take(pending, &packet, &problem);
        if (reading == Malformed) {
            drop(QStringLiteral("sent %1").arg(problem));
            return;
        }
        if (reading == Partial)
            break;
        handle(packet);
        if (!stream->isOpen())
            return;
    }
    if (pending.isEmpty())
        stall->stop();
    else if (!stall->isActive())
        stall->start();
}

void SimConnectLink::handle(const Packet &packet)
{
    // Every simulator answers a protocol 4 client in protocol 4 or newer.
    if (packet.protocol < 2 || packet.protocol > 6) {
        drop(QStringLiteral("speaks SimConnect protocol %1, which the panel does not").arg(packet.protocol));
        return;
    }
    switch (packet.id) {
    case OpenReply: {
        const QString name = text(packet.body, 0, 256);
        const quint32 major = u32(packet.body, 256);
        const quint32 minor = u32(packet.body, 260);
        QString simulator = name;
        if (name == QLatin1String("KittyHawk"))
            simulator = major >= 12 ? QStringLiteral("Microsoft Flight Simulator 2024")
                                    : QStringLiteral("Microsoft Flight Simulator 2020");
        else if (name == QLatin1String("SunRise"))
            simulator = QStringLiteral("Microsoft Flight Simulator 2024");
        simulator += QStringLiteral(" %1.%2").arg(major).arg(minor);
        description = host.isEmpty() ? QStringLiteral("%1 on this computer").arg(simulator)
                                     : QStringLiteral("%1 on %2:%3").arg(simulator, host).arg(port);
        isOpen = true;
        forgetSaid();
        emit linked(description);
        send(mapEvent(SetActive, "NAV1_RADIO_SET_HZ", nextSendId()));
        send(mapEvent(SetStandby, "NAV1_STBY_SET_HZ", nextSendId()));
        send(mapEvent(Swap, "NAV1_RADIO_SWAP", nextSendId()));
        send(subscribeToSystemEvent(SimStart, "SimStart", nextSendId()));
        send(addToDataDefinition(Radio, "NAV ACTIVE FREQUENCY:1", "MHz", Float64, nextSendId()));
        for (const char *name : {"NAV HAS NAV:1", "NAV HAS LOCALIZER:1", "NAV HAS GLIDE SLOPE:1"})
            send(addToDataDefinition(Radio, name, "Bool", Int32, nextSendId()));
        // MSFS's; FSX and Prepar3D refuse them, and the ILS LED shows the
        // receiver alone there.
        for (const char *name : {"AUTOPILOT APPROACH ARM", "AUTOPILOT APPROACH ACTIVE", "AUTOPILOT GLIDESLOPE ARM",
                                 "AUTOPILOT GLIDESLOPE ACTIVE"})
            send(addToDataDefinition(Autopilot, name, "Bool", Int32, nextSendId()), AutopilotDefinition);
        send(addToDataDefinition(AircraftNames, "ATC MODEL", nullptr, String256, nextSendId()));
        send(addToDataDefinition(AircraftNames, "TITLE", nullptr, String256, nextSendId()));
        requestEverything();
        sendFrequency();
        break;
    }
    case SimConnectPackets::Exception: {
        const quint32 exception = u32(packet.body, 0);
        const Purpose purpose = purposes.value(u32(packet.body, 4), Other);
        if (purpose == AutopilotDefinition) {
            if (autopilotKnown)
                sayOnce(QStringLiteral("SimConnect: %1 has no autopilot approach states (exception %2): the ILS "
                                       "LED shows the receiver alone")
                            .arg(description)
                            .arg(exception));
            autopilotKnown = false;
        } else if (purpose == RadioRequest || purpose == AutopilotRequest || purpose == AircraftRequest) {
            // No flight loaded yet: asked again.
            sayOnce(QStringLiteral("SimConnect: %1 has no aircraft yet (exception %2); the panel asks again every "
                                   "%3 s")
                        .arg(description)
                        .arg(exception)
                        .arg(SimConnectAgainMs / 1000));
            if (!again->isActive())
                again->start();
        } else {
            sayOnce(QStringLiteral("SimConnect: %1 refused a request (exception %2)").arg(description).arg(exception));
        }
        break;
    }
    case Quit:
        drop(QStringLiteral("quit"));
        break;
    case SimConnectPackets::Event:
        // A flight (re)loaded: its aircraft is another one.
        if (u32(packet.body, 4) == SimStart)
            requestEverything();
        break;
    case SimObjectData:
        showData(packet.body);
        break;
    case Null:
        break;
    default:
        sayOnce(QStringLiteral("SimConnect: %1 sent a packet the panel does not read (receive id %2); ignored")
                    .arg(description)
                    .arg(packet.id));
        break;
    }
}

void SimConnectLink::requestEverything()
{
    if (!isOpen)
        return;
    send(requestData(Radio, Radio, nextSendId()), RadioRequest);
    if (autopilotKnown)
        send(requestData(Autopilot, Autopilot, nextSendId()), AutopilotRequest);
    send(requestData(AircraftNames, AircraftNames, nextSendId()), AircraftRequest);
}

void SimConnectLink::showData(const QByteArray &body)
{
    const quint32 definition = u32(body, 8);
    if (definition == Radio) {
        const double mhz = f64(body, SimConnectDataOffset);
        active = std::isfinite(mhz) ? int(std::lround(mhz * 100)) : -1;
        hasNav = u32(body, SimConnectDataOffset + 8) != 0;
        hasLocalizer = u32(body, SimConnectDataOffset + 12) != 0;
        hasGlideslope = u32(body, SimConnectDataOffset + 16) != 0;
    } else if (definition == Autopilot) {
        approachArmed = u32(body, SimConnectDataOffset) != 0;
        approachActive = u32(body, SimConnectDataOffset + 4) != 0;
        // SimConnectDataOffset + 8: AUTOPILOT GLIDESLOPE ARM, which no LED shows.
        glideslopeActive = u32(body, SimConnectDataOffset + 12) != 0;
    } else if (definition == AircraftNames) {
        const QString model = text(body, SimConnectDataOffset, 256).trimmed();
        const QString title = text(body, SimConnectDataOffset + 256, 256).trimmed();
        const QString now = (model.isEmpty() ? title : model).left(40);
        if (!now.isEmpty() && now != aircraft) {
            aircraft = now;
            emit aircraftKnown(aircraft);
        }
        return;
    }
    showStates();
}

void SimConnectLink::showStates()
{
    // HAS LOCALIZER may describe the tuned station rather than what is
    // received: with HAS NAV, it is the signal.
    const int localizerNow = approachActive ? ApproachCaptured
        : approachArmed                     ? ApproachArmed
        : hasNav && hasLocalizer            ? LocalizerReceived
                                            : NoLocalizer;
    const int glideslopeNow = glideslopeActive ? GlideslopeCaptured
        : hasNav && hasGlideslope              ? GlideslopeReceived
                                               : NoGlideslope;
    if (localizerNow != localizerShown) {
        localizerShown = localizerNow;
        emit localizerChanged(localizerNow);
    }
    if (glideslopeNow != glideslopeShown) {
        glideslopeShown = glideslopeNow;
        emit glideslopeChanged(glideslopeNow);
    }
}

void SimConnectLink::tune(int hundredths)
{
    frequency = hundredths;
    sendFrequency();
}

void SimConnectLink::sendFrequency()
{
    if (!isOpen || frequency < 0)
        return;
    const quint32 hertz = quint32(frequency) * 10000u;
    if (viaStandby) {
        send(transmitEvent(SetStandby, hertz, nextSendId()));
        send(transmitEvent(Swap, 0, nextSendId()));
        return;
    }
    send(transmitEvent(SetActive, hertz, nextSendId()));
    obeyed->start();
}

// An add-on aircraft may take only its standby frequency: what NAV1 shows
// says so.
void SimConnectLink::checkObeyed()
{
    if (!isOpen || viaStandby || active < 0 || active == frequency)
        return;
    viaStandby = true;
    sayOnce(QStringLiteral("SimConnect: the aircraft in %1 did not take NAV1_RADIO_SET_HZ (NAV1 shows %2.%3); the "
                           "panel sets NAV1's standby frequency and swaps it in")
                .arg(description)
                .arg(active / 100)
                .arg(active % 100, 2, 10, QLatin1Char('0')));
    sendFrequency();
}

void SimConnectLink::drop(const QString &why)
{
    sayOnce(QStringLiteral("SimConnect: %1 %2; the link is closed and tried again in %3 s")
                .arg(description, why)
                .arg(SimConnectRetryMs / 1000));
    if (auto *socket = qobject_cast<QTcpSocket *>(stream))
        socket->abort();
    else if (auto *pipe = qobject_cast<QLocalSocket *>(stream))
        pipe->abort();
    closed();
}

// The server closed the stream. A simulator that is not there refuses the
// connection, which says nothing: it is looked for again in silence.
void SimConnectLink::streamClosed()
{
    if (streamOpen && !isOpen) {
        sayOnce(QStringLiteral("SimConnect: %1 closed the link before answering the open; tried again in %2 s")
                    .arg(description)
                    .arg(SimConnectRetryMs / 1000));
    } else if (isOpen) {
        sayOnce(QStringLiteral("SimConnect: %1 closed the link without quitting; tried again in %2 s")
                    .arg(description)
                    .arg(SimConnectRetryMs / 1000));
    }
    closed();
}

void SimConnectLink::closed()
{
    streamOpen = false;
    stall->stop();
    again->stop();
    obeyed->stop();
    pending.clear();
    purposes.clear();
    hasNav = hasLocalizer = hasGlideslope = false;
    approachArmed = approachActive = glideslopeActive = false;
    localizerShown = glideslopeShown = -1;
    active = -1;
    aircraft.clear();
    autopilotKnown = true;
    viaStandby = false;
    if (isOpen) {
        isOpen = false;
        emit unlinked();
    }
    if (!retry->isActive())
        retry->start();
}

#include "flightgearlink.h"

#include <QTcpSocket>
#include <QTimer>

namespace {

// How often a FlightGear that is not there is looked for: a connection
// refused on this computer costs nothing.
constexpr int RetryMs = 3000;
const char Nav[] = "/instrumentation/nav[0]";

} // namespace

FlightGearLink::FlightGearLink(QObject *parent, const QString &host, quint16 port)
    : SimulatorLink(parent)
    , host(host)
    , port(port)
    , socket(new QTcpSocket(this))
    , retry(new QTimer(this))
    , description(QStringLiteral("FlightGear on %1 port %2").arg(host).arg(port))
{
    retry->setSingleShot(true);
    retry->setInterval(RetryMs);
    connect(retry, &QTimer::timeout, this, &FlightGearLink::connectToServer);
    connect(socket, &QTcpSocket::connected, this, &FlightGearLink::connected);
    connect(socket, &QTcpSocket::readyRead, this, &FlightGearLink::readLines);
    connect(socket, &QTcpSocket::disconnected, this, &FlightGearLink::closed);
    connect(socket, &QAbstractSocket::errorOccurred, this, [this] {
        if (socket->state() != QAbstractSocket::ConnectedState)
            closed();
    });
}

void FlightGearLink::start()
{
    connectToServer();
}

void FlightGearLink::connectToServer()
{
    if (socket->state() != QAbstractSocket::UnconnectedState)
        return;
    socket->connectToHost(host, port);
}

void FlightGearLink::connected()
{
    // Raw data mode: no prompts, and each subscribed property comes as
    // "path=value" when it changes. The server reads lines ended by CR LF.
    // A subscription sends a value only when it changes, and the aircraft
    // never does: it is asked for once, and its value (alone, in data mode)
    // is the first line back.
    QByteArray commands = "data\r\nget /sim/aircraft\r\n";
    for (const char *output : {"in-range", "nav-loc", "gs-in-range"})
        commands += "subscribe " + QByteArray(Nav) + '/' + output + "\r\n";
    socket->write(commands);
    awaitingAircraft = true;
    sendFrequency();
}

void FlightGearLink::readLines()
{
    while (socket->canReadLine()) {
        QByteArray line = socket->readLine(MaxLineLength + 1);
        if (!line.endsWith('\n')) {
            sayOnce(QStringLiteral("FlightGear: %1 sent a line longer than %2 bytes; it is not FlightGear's property "
                                   "server, and the link is closed")
                        .arg(description)
                        .arg(MaxLineLength));
            socket->abort();
            closed();
            return;
        }
        read(line.trimmed());
    }
    if (socket->bytesAvailable() > MaxLineLength) {
        sayOnce(QStringLiteral("FlightGear: %1 sent more than %2 bytes without a line's end; it is not FlightGear's "
                               "property server, and the link is closed")
                    .arg(description)
                    .arg(MaxLineLength));
        socket->abort();
        closed();
    }
}

void FlightGearLink::read(const QByteArray &line)
{
    // Linked only once the receiver's values come: before then, the first
    // line may be anything a program on FlightGear's port says.
    if (awaitingAircraft) {
        awaitingAircraft = false;
        if (!line.contains('=') && !line.contains(' ')) {
            aircraft = QString::fromUtf8(line.left(40));
            return;
        }
    }
    // The server says each subscribe command back in data mode.
    if (line.isEmpty() || line.startsWith("subscribe "))
        return;
    const int equals = line.indexOf('=');
    const QByteArray path = line.left(equals);
    const QByteArray value = line.mid(equals + 1);
    // The server names a subscribed property without the index of its
    // first instance: "/instrumentation/nav/in-range".
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    const bool on = value == "true" || value == "1";
    const bool known = equals > 0 && path.startsWith("/instrumentation/nav")
        && (name == "in-range" || name == "nav-loc" || name == "gs-in-range");
    if (!known) {
        // One line a connection: the server's help alone is twenty.
        if (unreadableSaid)
            return;
        unreadableSaid = true;
        QString shown;
        for (const QChar c : QString::fromUtf8(line.left(60))) {
            if (c.isPrint())
                shown += c;
        }
        sayOnce(QStringLiteral("FlightGear: %1 sent a line the panel does not read: \"%2\"").arg(description, shown));
        return;
    }
    if (!isLinked) {
        isLinked = true;
        emit linked(description);
        if (!aircraft.isEmpty())
            emit aircraftKnown(aircraft);
        sendFrequency();
    }
    if (name == "in-range")
        inRange = on;
    else if (name == "nav-loc")
        localizer = on;
    else
        glideslope = on;
    // FlightGear's autopilot is the aircraft's own: it has no approach mode
    // the panel could read, so the ILS LED is blue at most.
    const int localizerNow = inRange && localizer ? LocalizerReceived : NoLocalizer;
    const int glideslopeNow = inRange && localizer && glideslope ? GlideslopeReceived : NoGlideslope;
    if (localizerNow != localizerShown) {
        localizerShown = localizerNow;
        emit localizerChanged(localizerNow);
    }
    if (glideslopeNow != glideslopeShown) {
        glideslopeShown = glideslopeNow;
        emit glideslopeChanged(glideslopeNow);
    }
}

void FlightGearLink::closed()
{
    inRange = localizer = glideslope = awaitingAircraft = unreadableSaid = false;
    localizerShown = glideslopeShown = -1;
    aircraft.clear();
    if (isLinked) {
        isLinked = false;
        forgetSaid();
        emit unlinked();
    }
    if (!retry->isActive())
        retry->start();
}

void FlightGearLink::tune(int hundredths)
{
    frequency = hundredths;
    if (socket->state() == QAbstractSocket::ConnectedState)
        sendFrequency();
}

void FlightGearLink::sendFrequency()
{
    if (frequency < 0 || socket->state() != QAbstractSocket::ConnectedState)
        return;
    // Whole numbers: the C library would write a comma in some locales.
    socket->write("set " + QByteArray(Nav) + "/frequencies/selected-mhz " + QByteArray::number(frequency / 100) + '.'
                  + QByteArray::number(frequency % 100).rightJustified(2, '0') + "\r\n");
}

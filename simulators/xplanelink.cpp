/*
 * Links the panel with one X-Plane over UDP. An address comes from the settings or from X-Plane's
 * multicast beacon, and take makes it the current one and subscribes to a fixed list of datarefs.
 * The first readable reply from that address, not the subscription itself, marks the link as made;
 * later replies go through show, which turns raw values into LED states and signals changes. A
 * timer restarted by each readable reply notices silence and subscribes again. Beacons, replies
 * and timer share xplane, xplanePort and isLinked, so changes of address go through take.
 */
#include "xplanelink.h"

#include "xplanepackets.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <cmath>

namespace {

// How often X-Plane sends the values: the LEDs follow within a tenth of a
// second.
constexpr int ValuesPerSecond = 10;
// A restarted X-Plane forgets every subscription and says nothing: after
// this much silence the link is down and the panel subscribes again.
constexpr int SilenceMs = 5000;
const char FrequencyRef[] = "sim/cockpit2/radios/actuators/nav1_frequency_hz";

// Positions in dataRefs, and so the subscription numbers X-Plane sends back with the values. Icao
// is the first of IcaoLength letters, 4 to 11; a new path needs its place here, in the list and in
// the array's size.
enum Index { Horizontal, Vertical, ApproachStatus, GlideslopeStatus, Icao };
constexpr int IcaoLength = 8;

} // namespace

const std::array<const char *, 12> &XPlaneLink::dataRefs()
{
    static const std::array<const char *, 12> paths = {
        "sim/cockpit2/radios/indicators/nav1_display_horizontal",
        "sim/cockpit2/radios/indicators/nav1_display_vertical",
        "sim/cockpit2/autopilot/approach_status",
        "sim/cockpit2/autopilot/glideslope_status",
        "sim/aircraft/view/acf_ICAO[0]",
        "sim/aircraft/view/acf_ICAO[1]",
        "sim/aircraft/view/acf_ICAO[2]",
        "sim/aircraft/view/acf_ICAO[3]",
        "sim/aircraft/view/acf_ICAO[4]",
        "sim/aircraft/view/acf_ICAO[5]",
        "sim/aircraft/view/acf_ICAO[6]",
        "sim/aircraft/view/acf_ICAO[7]",
    };
    return paths;
}

XPlaneLink::XPlaneLink(QObject *parent, const XPlaneDiscovery &discovery)
    : SimulatorLink(parent)
    , discovery(discovery)
    , beacons(new QUdpSocket(this))
    , socket(new QUdpSocket(this))
    , silenceTimer(new QTimer(this))
{
    silenceTimer->setInterval(SilenceMs);
    connect(silenceTimer, &QTimer::timeout, this, &XPlaneLink::silence);
    connect(beacons, &QUdpSocket::readyRead, this, &XPlaneLink::readBeacons);
    connect(socket, &QUdpSocket::readyRead, this, &XPlaneLink::readReplies);
}

// Asks X-Plane to stop sending. The socket is still usable here, since child objects are deleted
// later, by QObject's destructor.
XPlaneLink::~XPlaneLink()
{
    if (!xplane.isNull())
        subscribe(0);
}

// To be called before start, which reads both values. Port 0 means the port is not known, and then
// the beacon may supply it.
void XPlaneLink::setAddress(const QHostAddress &address, quint16 port)
{
    named = address;
    namedPort = port;
}

void XPlaneLink::start()
{
    // A second call changes nothing once the socket is bound.
    if (socket->state() == QAbstractSocket::BoundState)
        return;
    // One socket, on a port of the system's choosing, for the whole link.
    if (!socket->bind(QHostAddress::AnyIPv4, 0))
        sayOnce(QStringLiteral("X-Plane: no UDP socket for the link (%1)").arg(socket->errorString()));
    // With address and port both named there is nothing to wait for, so the link is tried before
    // the beacon socket is set up.
    if (!named.isNull() && namedPort)
        take(named, namedPort, QString());
    // X-Plane's beacon also tells a named X-Plane's port, and other
    // programs on this computer hear it too.
    if (!beacons->bind(QHostAddress::AnyIPv4, discovery.port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)
        || !beacons->joinMulticastGroup(discovery.group)) {
        const QString why = beacons->errorString();
        // Without the beacon a named X-Plane is still tried on the default port. With no name
        // there is no way left to find one, and that is worth a message.
        if (!named.isNull() && !namedPort)
            take(named, DefaultPort, QString());
        else if (named.isNull())
            sayOnce(QStringLiteral("X-Plane: cannot listen for X-Plane's beacon on %1 port %2 (%3); name X-Plane's "
                                   "address with --simulator-address")
                        .arg(discovery.group.toString())
                        .arg(discovery.port)
                        .arg(why));
    } else if (!named.isNull() && !namedPort) {
        // Until its beacon says otherwise.
        take(named, DefaultPort, QString());
    }
}

void XPlaneLink::readBeacons()
{
    while (beacons->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = beacons->receiveDatagram(1024);
        // Reduced to a plain IPv4 address, so that it compares equal with the addresses kept in
        // named and xplane.
        const QHostAddress sender(datagram.senderAddress().toIPv4Address());
        XPlanePackets::Beacon beacon;
        QString problem;
        if (!XPlanePackets::readBeacon(datagram.data(), &beacon, &problem)) {
            sayOnce(QStringLiteral("X-Plane: a packet from %1 on the beacon port is %2; ignored")
                        .arg(sender.toString(), problem));
            continue;
        }
        const QString who = QStringLiteral("%1 (%2)").arg(beacon.computer, sender.toString());
        if (beacon.host != XPlanePackets::XPlane) {
            sayOnce(QStringLiteral("X-Plane: the beacon of %1 on %2 is not X-Plane's; ignored")
                        .arg(beacon.host == XPlanePackets::PlaneMaker ? QStringLiteral("PlaneMaker")
                                                                      : QStringLiteral("program %1").arg(beacon.host),
                             who));
            continue;
        }
        if (beacon.role != XPlanePackets::Master) {
            const QString role = beacon.role == XPlanePackets::ExternalVisual ? QStringLiteral("an external visual")
                : beacon.role == XPlanePackets::InstructorStation              ? QStringLiteral("an instructor station")
                                                                               : QStringLiteral("role %1").arg(beacon.role);
            sayOnce(QStringLiteral("X-Plane: %1 is %2; the panel links with the master X-Plane only").arg(who, role));
            continue;
        }
        const QString name = QStringLiteral("X-Plane %1 on %2, %3")
                                 .arg(XPlanePackets::versionText(beacon.version), beacon.computer, sender.toString());
        if (!named.isNull()) {
            if (sender != named) {
                sayOnce(QStringLiteral("X-Plane: %1 is not the X-Plane named in the settings (%2); ignored")
                            .arg(who, named.toString()));
                continue;
            }
            // A port from the settings wins over the beacon's. Otherwise take is called on a
            // change alone: it restarts the silence timer, so calling it for each repeated beacon
            // would keep silence from being noticed.
            if (!namedPort && (sender != xplane || beacon.port != xplanePort || description != name))
                take(sender, beacon.port, name);
            continue;
        }
        // Until a reply has come, a beacon from another X-Plane may replace the current address.
        // Once linked, the panel stays with the one it has.
        if (xplane.isNull() || (!isLinked && sender != xplane)) {
            take(sender, beacon.port, name);
        } else if (sender == xplane) {
            // The same X-Plane, perhaps restarted on another port.
            if (beacon.port != xplanePort || description != name)
                take(sender, beacon.port, name);
        } else {
            sayOnce(QStringLiteral("X-Plane: another X-Plane, %1, is on the network; the panel stays with %2 (name "
                                   "the one to link with --simulator-address)")
                        .arg(who, description));
        }
    }
}

// Links with an X-Plane: what the last one was sent is cancelled there.
void XPlaneLink::take(const QHostAddress &address, quint16 port, const QString &name)
{
    // Has to happen before xplane and xplanePort change, because subscribe sends to whatever they
    // hold. The same goes for the comparison kept in other.
    if (!xplane.isNull() && (address != xplane || port != xplanePort))
        subscribe(0);
    const bool other = address != xplane || port != xplanePort;
    xplane = address;
    xplanePort = port;
    description = name.isEmpty() ? QStringLiteral("X-Plane on %1").arg(address.toString()) : name;
    // A new name for the same address and port leaves the link standing, and no signal is sent.
    if (other && isLinked) {
        isLinked = false;
        emit unlinked();
    }
    // Sent even if the address is unchanged, as an X-Plane that was restarted has lost its
    // subscriptions.
    subscribe(ValuesPerSecond);
    silenceTimer->start();
}

// Sends one datagram per dataref to the current address; a rate of 0 cancels. X-Plane answers with
// the index instead of the path, so the order of dataRefs is what gives a value its meaning.
void XPlaneLink::subscribe(int perSecond)
{
    const auto &paths = dataRefs();
    for (int index = 0; index < int(paths.size()); ++index)
        socket->writeDatagram(XPlanePackets::subscription(index, perSecond, paths[size_t(index)]), xplane, xplanePort);
}

// The timer repeats, so the subscriptions go out again at each interval until a reply restarts it.
// The message and the signal come once, on the step from linked to silent.
void XPlaneLink::silence()
{
    if (isLinked) {
        isLinked = false;
        sayOnce(QStringLiteral("X-Plane: %1 has said nothing for %2 s; subscribing again").arg(description).arg(SilenceMs / 1000));
        emit unlinked();
    }
    subscribe(ValuesPerSecond);
}

void XPlaneLink::readReplies()
{
    QVector<XPlanePackets::Value> replies;
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram(2048);
        const QHostAddress sender(datagram.senderAddress().toIPv4Address());
        if (sender != xplane) {
            sayOnce(QStringLiteral("X-Plane: a packet from %1, which is not the linked X-Plane; ignored")
                        .arg(sender.toString()));
            continue;
        }
        QString problem;
        if (!XPlanePackets::readValues(datagram.data(), &replies, &problem)) {
            sayOnce(QStringLiteral("X-Plane: %1 sent %2; ignored").arg(description, problem));
            continue;
        }
        // Starts from the last known values, so a reply that carries some of the datarefs leaves
        // the others as they were.
        QVector<float> now(values.begin(), values.end());
        for (const XPlanePackets::Value &reply : qAsConst(replies)) {
            if (reply.index < 0 || reply.index >= int(values.size())) {
                sayOnce(QStringLiteral("X-Plane: %1 sent a value for subscription %2, which the panel never asked "
                                       "for; ignored")
                            .arg(description)
                            .arg(reply.index));
                continue;
            }
            now[reply.index] = reply.value;
        }
        // Reached by readable packets from the linked address alone, so stray senders cannot hide
        // X-Plane's silence.
        silenceTimer->start();
        if (!isLinked) {
            isLinked = true;
            // No state equals -1, so the show below signals both states after a new link, even
            // when they are 0. Clearing the aircraft has its name announced again in the same way.
            localizer = glideslope = -1;
            aircraft.clear();
            forgetSaid();
            // linked goes out before show signals any state, so listeners know the simulator
            // before they hear about its receiver.
            emit linked(description);
            sendFrequency();
        }
        show(now);
    }
}

void XPlaneLink::show(const QVector<float> &now)
{
    std::copy(now.begin(), now.end(), values.begin());
    // The values arrive as floats and are rounded to the nearest whole number: 0.9 counts as 1,
    // 0.2 as 0. A NaN or an infinity counts as 0.
    auto state = [this](int index) { return std::isfinite(values[size_t(index)]) ? int(std::lround(values[size_t(index)])) : 0; };
    const int approach = state(ApproachStatus);
    // The autopilot's state outranks the receiver's: approach 1 with a localizer received shows
    // ApproachArmed. Other values of approach leave the decision to the receiver.
    const int localizerNow = approach == 2 ? ApproachCaptured
        : approach == 1                    ? ApproachArmed
        : state(Horizontal) != 0           ? LocalizerReceived
                                           : NoLocalizer;
    // Status 2 alone counts as captured. With any other status the receiver decides between
    // received and none.
    const int glideslopeNow = state(GlideslopeStatus) == 2 ? GlideslopeCaptured
        : state(Vertical) != 0                             ? GlideslopeReceived
                                                           : NoGlideslope;
    // Values come several times a second, so a signal is sent on a change and not for each packet.
    if (localizerNow != localizer) {
        localizer = localizerNow;
        emit localizerChanged(localizer);
    }
    if (glideslopeNow != glideslope) {
        glideslope = glideslopeNow;
        emit glideslopeChanged(glideslope);
    }
    QString icao;
    for (int i = 0; i < IcaoLength; ++i) {
        // Each letter is a value of its own: 66, 55, 51, 56, 0 gives B738. A 0 or a code above 126
        // ends the name, and control codes from 1 to 31 are skipped.
        const int c = state(Icao + i);
        if (c <= 0 || c > 126)
            break;
        if (c >= 32)
            icao += QLatin1Char(char(c));
    }
    // An empty name is not announced, and the last one known stays.
    if (!icao.isEmpty() && icao != aircraft) {
        aircraft = icao;
        emit aircraftKnown(aircraft);
    }
}

void XPlaneLink::tune(int hundredths)
{
    // Kept even while there is no link, as readReplies sends it once the link is made.
    frequency = hundredths;
    if (isLinked)
        sendFrequency();
}

void XPlaneLink::sendFrequency()
{
    // A negative frequency means that none has been set yet.
    if (frequency < 0 || xplane.isNull())
        return;
    // The dataref takes hundredths of a megahertz in spite of the hz in its name: 108.10 goes out
    // as 10810.0, a whole number that a float holds exactly.
    socket->writeDatagram(XPlanePackets::dataRefWrite(float(frequency), FrequencyRef), xplane, xplanePort);
}

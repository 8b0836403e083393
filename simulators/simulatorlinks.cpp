/*
 * Reads which simulator the user chose, creates a link for each one that choice covers and
 * presents them as a single link. The constructor creates the links and stores how to start them;
 * start then runs those stored steps, so the owner can connect to the signals in between.
 * Frequencies fan out to all the links, linked or not. In the other direction one link at a time,
 * the shown one, has its signals passed on, while linkedOnes remembers who is next in line when it
 * goes.
 */
#include "simulatorlinks.h"

#include "flightgearlink.h"
#include "simconnectlink.h"
#include "xplanelink.h"

#include <QHostInfo>

// An error sets problem and returns a default choice, which is a valid auto choice without an
// address, so the caller has to look at problem to tell the two apart. On success problem is left
// untouched.
SimulatorChoice SimulatorChoice::read(const QString &kind, const QString &address, QString *problem)
{
    SimulatorChoice choice;
    const QString name = kind.trimmed().toLower();
    if (name.isEmpty() || name == QLatin1String("auto"))
        choice.kind = Auto;
    else if (name == QLatin1String("script"))
        choice.kind = Script;
    else if (name == QLatin1String("xplane"))
        choice.kind = XPlane;
    else if (name == QLatin1String("flightgear"))
        choice.kind = FlightGear;
    else if (name == QLatin1String("msfs"))
        choice.kind = Msfs;
    else {
        *problem = QStringLiteral("the simulator \"%1\" is none of auto, script, xplane, flightgear, msfs").arg(kind);
        return SimulatorChoice();
    }
    const QString where = address.trimmed();
    if (where.isEmpty())
        return choice;
    // An IPv6 address is written in brackets when a port follows: [::1]:5401.
    QString host = where;
    QString portText;
    if (where.startsWith(QLatin1Char('['))) {
        const int close = where.indexOf(QLatin1Char(']'));
        host = where.mid(1, close - 1);
        if (close < 0 || (close + 1 < where.size() && where.at(close + 1) != QLatin1Char(':'))) {
            *problem = QStringLiteral("the simulator's address \"%1\" is not HOST or HOST:PORT").arg(address);
            return SimulatorChoice();
        }
        // For [::1]:5401 the closing bracket is at 4, so the host is the 3 characters from 1 and
        // the port starts at 6. With no port, as in [::1], this is past the end and gives an empty
        // text.
        portText = where.mid(close + 2);
    } else if (where.count(QLatin1Char(':')) == 1) {
        // Just one colon separates a host from a port. An IPv6 address without brackets has more,
        // so it skips this branch and stays whole as the host.
        host = where.section(QLatin1Char(':'), 0, 0);
        portText = where.section(QLatin1Char(':'), 1);
    }
    if (host.isEmpty() || host.contains(QLatin1Char(' '))) {
        *problem = QStringLiteral("the simulator's address \"%1\" is not HOST or HOST:PORT").arg(address);
        return SimulatorChoice();
    }
    // The trailing colon is checked too, so that "HOST:" is reported as a bad port instead of
    // passing as an address without one.
    if (!portText.isEmpty() || where.endsWith(QLatin1Char(':'))) {
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        // The range is checked before the value is narrowed to 16 bits, where 70000 would turn
        // into 4464.
        if (!ok || port == 0 || port > 65535) {
            *problem = QStringLiteral("the simulator's port \"%1\" is not a number from 1 to 65535").arg(portText);
            return SimulatorChoice();
        }
        choice.port = quint16(port);
    }
    choice.host = host;
    return choice;
}


QString SimulatorChoice::kindName(Kind kind)
{
    switch (kind) {
    case Auto:
        return QStringLiteral("auto");
    case Script:
        return QStringLiteral("script");
    case XPlane:
        return QStringLiteral("xplane");
    case FlightGear:
        return QStringLiteral("flightgear");
    case Msfs:
        return QStringLiteral("msfs");
    }
    // Reached by a value outside the enum alone. The switch has no default, so a compiler can warn
    // when a new Kind is not handled.
    return QString();
}

QString SimulatorChoice::describe() const
{
    // Port 0 means none was given, and then the host stands alone.
    const QString where = host.isEmpty() ? QString()
                                         : QStringLiteral(" on %1").arg(port ? QStringLiteral("%1:%2").arg(host).arg(port) : host);
    switch (kind) {
    case Auto:
        return host.isEmpty() ? QStringLiteral("Found by themselves, with nothing installed: X-Plane by its beacon, "
                                               "FlightGear's property server on this computer (port 5401).")
                              : QStringLiteral("Found by themselves, with nothing installed: X-Plane and FlightGear%1.")
                                    .arg(where);
    case Script:
        return QStringLiteral("Only the Lua script's link ([Link] simulator=script).");
    case XPlane:
        return QStringLiteral("X-Plane alone, through its network interface%1.").arg(where);
    case FlightGear:
        return QStringLiteral("FlightGear alone, through its property server%1.").arg(where);
    case Msfs:
        return host.isEmpty() ? QStringLiteral("Microsoft Flight Simulator, FSX or Prepar3D on this computer, "
                                               "through SimConnect's named pipe.")
                              : QStringLiteral("Microsoft Flight Simulator, FSX or Prepar3D through SimConnect%1.")
                                    .arg(where);
    }
    return QString();
}

namespace {
// Where SimConnect has a local named pipe.
#ifdef Q_OS_WIN
constexpr bool SimConnectOnThisComputer = true;
#else
constexpr bool SimConnectOnThisComputer = false;
#endif
} // namespace

SimulatorLinks::SimulatorLinks(const SimulatorChoice &choice, QObject *parent)
    : SimulatorLink(parent)
{
    const bool anywhere = choice.host.isEmpty();
    if (choice.kind == SimulatorChoice::Auto || choice.kind == SimulatorChoice::XPlane) {
        auto *xplane = new XPlaneLink(this);
        add(xplane);
        // In auto mode an address names FlightGear's computer as well as
        // X-Plane's; a port is the chosen simulator's own.
        const quint16 port = choice.kind == SimulatorChoice::XPlane ? choice.port : 0;
        // The choice is captured by value, because this runs from start, when the constructor's
        // argument may be gone.
        starts.append([xplane, choice, anywhere, port] {
            if (anywhere) {
                xplane->start();
                return;
            }
            const QHostAddress address(choice.host);
            if (!address.isNull()) {
                xplane->setAddress(address, port);
                xplane->start();
                return;
            }
            // With xplane as the context, the answer is dropped if the link is destroyed before
            // the lookup ends. The address has to be set before start, which decides by it whom to
            // contact.
            QHostInfo::lookupHost(choice.host, xplane, [xplane, port, choice](const QHostInfo &found) {
                const QList<QHostAddress> addresses = found.addresses();
                for (const QHostAddress &address : addresses) {
                    // The link's socket is bound to IPv4, so the first IPv4 address found is the
                    // one used.
                    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                        xplane->setAddress(address, port);
                        break;
                    }
                }
                if (addresses.isEmpty())
                    qWarning("Lantrel: X-Plane: the simulator's address \"%s\" is not known (%s)",
                             qPrintable(choice.host), qPrintable(found.errorString()));
                xplane->start();
            });
        });
    }
    // SimConnect: over TCP where it was named; on Windows, the simulator
    // on this computer through its named pipe, found by itself.
    if (choice.kind == SimulatorChoice::Msfs) {
        // With neither an address nor a local pipe no link is created, and start and tune then
        // have nothing to act on.
        if (!choice.host.isEmpty() || SimConnectOnThisComputer)
            addSimConnect(choice);
        else
            qWarning("Lantrel: SimConnect: name the simulator's computer and the port its SimConnect.xml opens: "
                     "--simulator-address HOST:PORT");
    } else if (choice.kind == SimulatorChoice::Auto && SimConnectOnThisComputer && anywhere) {
        addSimConnect(choice);
    }
    if (choice.kind == SimulatorChoice::Auto || choice.kind == SimulatorChoice::FlightGear) {
        // A port given in auto mode is not used here: auto with HOST:6000 still goes to
        // DefaultPort, while flightgear with HOST:6000 goes to 6000.
        auto *flightGear = new FlightGearLink(
            this, anywhere ? QStringLiteral("127.0.0.1") : choice.host,
            choice.kind == SimulatorChoice::FlightGear && choice.port ? choice.port : FlightGearLink::DefaultPort);
        add(flightGear);
        starts.append([flightGear] { flightGear->start(); });
    }
}

void SimulatorLinks::addSimConnect(const SimulatorChoice &choice)
{
    auto *simConnect = new SimConnectLink(this, choice.host, choice.port);
    add(simConnect);
    starts.append([simConnect] { simConnect->start(); });
}

void SimulatorLinks::start()
{
    for (const auto &start : qAsConst(starts))
        start();
}

// Call once per link, as a second call would connect its signals twice. The states pass through
// while the link is the shown one, so two linked simulators do not overwrite each other on the
// panel.
void SimulatorLinks::add(SimulatorLink *link)
{
    links.append(link);
    connect(link, &SimulatorLink::linked, this, [this, link](const QString &where) { linkedBy(link, where); });
    connect(link, &SimulatorLink::unlinked, this, [this, link] { unlinkedBy(link); });
    connect(link, &SimulatorLink::aircraftKnown, this, [this, link](const QString &identity) {
        if (link == shown)
            emit aircraftKnown(identity);
    });
    connect(link, &SimulatorLink::localizerChanged, this, [this, link](int state) {
        if (link == shown)
            emit localizerChanged(state);
    });
    connect(link, &SimulatorLink::glideslopeChanged, this, [this, link](int state) {
        if (link == shown)
            emit glideslopeChanged(state);
    });
}

void SimulatorLinks::linkedBy(SimulatorLink *link, const QString &where)
{
    // Removing the old entry first keeps one entry per link. A link that reports again moves to
    // the end of the line, and if it is the shown one its new description is passed on.
    forget(link);
    linkedOnes.append({link, where});
    if (!shown || shown == link) {
        shown = link;
        emit linked(where);
    }
}

void SimulatorLinks::forget(SimulatorLink *link)
{
    for (int i = 0; i < linkedOnes.size(); ++i) {
        // Stepping back after a removal keeps the entry that slides into this place from being
        // skipped.
        if (linkedOnes.at(i).first == link)
            linkedOnes.removeAt(i--);
    }
}

// The next linked simulator, if any, is shown once the shown one goes.
void SimulatorLinks::unlinkedBy(SimulatorLink *link)
{
    forget(link);
    // A link that was waiting in line goes without a signal, as the panel was not showing it.
    if (link != shown)
        return;
    // The order matters: listeners hear that the old simulator is gone before the next is
    // announced. With A shown and B waiting, A's end gives unlinked, then linked with B's place.
    shown = nullptr;
    emit unlinked();
    if (!linkedOnes.isEmpty()) {
        shown = linkedOnes.first().first;
        emit linked(linkedOnes.first().second);
    }
}

void SimulatorLinks::tune(int hundredths)
{
    // Links that are down get the frequency as well, since tune's contract is to send it again
    // once the link is made.
    for (SimulatorLink *link : qAsConst(links))
        link->tune(hundredths);
}

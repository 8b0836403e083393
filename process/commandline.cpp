#include "commandline.h"

#include <QCoreApplication>
#include <QRegularExpression>

CommandLine::CommandLine(quint16 defaultPort)
    : portOption(QStringLiteral("port"),
                 QStringLiteral("Listen on this loopback port instead of %1, when that one is taken; the simulator's "
                                "script must use the same.")
                     .arg(defaultPort),
                 QStringLiteral("port"), QString::number(defaultPort))
    , scaleOption(QStringLiteral("scale"),
                  QStringLiteral("Draw the panel this many times larger, from 1 to 4 (for example 2 for a monitor "
                                 "across the room), whatever the desktop's own scale."),
                  QStringLiteral("factor"))
    , listenOption(QStringLiteral("listen"),
                   QStringLiteral("Also serve the link on this address of this computer, for a simulator on another "
                                  "computer of the home network (needs --allow). Loopback is always served."),
                   QStringLiteral("address"))
    , allowOption(QStringLiteral("allow"),
                  QStringLiteral("Let this peer link from the network: an address, or address/bits for a range. "
                                 "May be given several times."),
                  QStringLiteral("peer"))
    , controlsOption(QStringLiteral("controls"),
                     QStringLiteral("Open the panel's settings: the hardware controls (keys and game controllers "
                                    "that turn the knobs) and whether the panel keeps its place. With the panel "
                                    "running, its own dialog opens and the change applies at once; otherwise the "
                                    "dialog saves the settings file and ends."))
    , portNumber(defaultPort)
{
    parser.setApplicationDescription(QStringLiteral(
        "ILS frequency panel for flight simulators. The simulator's Lua script links to it on 127.0.0.1."));
    // Qt's options are written with one dash: -platform wayland, -display :1.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(portOption);
    parser.addOption(scaleOption);
    parser.addOption(listenOption);
    parser.addOption(allowOption);
    parser.addOption(controlsOption);

    // What QGuiApplication and QApplication take from the command line
    // themselves (their documentation's lists): accepted, not described.
    const char *const withValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger",
                                     "qwindowgeometry", "geometry", "qwindowicon", "qwindowtitle", "title",
                                     "session", "display", "style", "stylesheet"};
    for (const char *name : withValue) {
        QCommandLineOption option(QLatin1String(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption option{QString(QLatin1String(name))};
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

bool CommandLine::parse(const QStringList &arguments)
{
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().constFirst());
        return false;
    }
    if (asksForText())
        return true;

    // Given twice, the last one counts, as with any option.
    const QString port = parser.value(portOption);
    bool valid = false;
    const uint number = port.toUInt(&valid);
    if (!valid || number == 0 || number > 65535) {
        error = QStringLiteral("--port takes a port number from 1 to 65535, not \"%1\"").arg(port);
        return false;
    }
    portNumber = quint16(number);

    if (parser.isSet(scaleOption)) {
        const QString scale = parser.value(scaleOption);
        const double factor = scale.toDouble(&valid);
        if (!valid || factor < 1.0 || factor > 4.0) {
            error = QStringLiteral("--scale takes a factor from 1 to 4, not \"%1\"").arg(scale);
            return false;
        }
        scaleFactor = factor;
    }

    networkGiven = parser.isSet(listenOption) || parser.isSet(allowOption);
    if (networkGiven) {
        const QString problem = linkNetwork.read(parser.value(listenOption), parser.values(allowOption));
        if (!problem.isEmpty()) {
            error = problem;
            return false;
        }
    }
    return true;
}

namespace {

// The address a text names, whole: four decimal parts for IPv4, or an IPv6
// address; null for anything else.
QHostAddress wholeAddress(const QString &text)
{
    static const QRegularExpression ipv4(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    if (!text.contains(QLatin1Char(':'))) {
        const QRegularExpressionMatch parts = ipv4.match(text);
        if (!parts.hasMatch())
            return QHostAddress();
        for (int part = 1; part <= 4; ++part) {
            if (parts.captured(part).toInt() > 255)
                return QHostAddress();
        }
    }
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() == QAbstractSocket::UnknownNetworkLayerProtocol)
        return QHostAddress();
    return address;
}

bool isMappedIPv4(const QHostAddress &address)
{
    bool isIPv4 = false;
    address.toIPv4Address(&isIPv4);
    return address.protocol() == QAbstractSocket::IPv6Protocol && isIPv4;
}

QString protocolName(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("an IPv6 address")
                                                                : QStringLiteral("an IPv4 address");
}

} // namespace

QString LinkNetwork::read(const QString &listenText, const QStringList &allowTexts, LinkSource source)
{
    const bool fromSettings = source == LinkSource::Settings;
    const QString listenName = fromSettings ? QStringLiteral("[Link] listen=") : QStringLiteral("--listen");
    const QString allowName = fromSettings ? QStringLiteral("[Link] allow=") : QStringLiteral("--allow");
    const QString listenExample =
        fromSettings ? QStringLiteral("listen=192.168.1.20") : QStringLiteral("--listen 192.168.1.20");
    listen = QHostAddress();
    allowed.clear();
    warning.clear();

    if (!listenText.isEmpty()) {
        listen = wholeAddress(listenText);
        if (listen.isNull())
            return QStringLiteral("%1 takes an address of this computer, such as 192.168.1.20, not \"%2\"")
                .arg(listenName, listenText);
        if (listen == QHostAddress(QHostAddress::AnyIPv4) || listen == QHostAddress(QHostAddress::AnyIPv6))
            return QStringLiteral("%1 takes one address of this computer, the one the simulator's computer reaches "
                                  "(such as %2), not the wildcard \"%3\"")
                .arg(listenName, listenExample, listenText);
        if (isMappedIPv4(listen))
            return QStringLiteral("%1 takes an IPv4 address as such (%2), not \"%3\"")
                .arg(listenName, QHostAddress(listen.toIPv4Address()).toString(), listenText);
        if (listen.isLoopback())
            return QStringLiteral("%1 names a network address of this computer, such as 192.168.1.20, not \"%2\": "
                                  "loopback is always served")
                .arg(listenName, listenText);
    }
    for (const QString &text : allowTexts) {
        const QString address = text.section(QLatin1Char('/'), 0, 0);
        QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(text);
        if (wholeAddress(address).isNull() || subnet.first.isNull() || subnet.second < 0)
            return QStringLiteral("%1 takes an address or address/bits, such as 192.168.1.30 or "
                                  "192.168.1.0/24, not \"%2\"")
                .arg(allowName, text);
        if (!text.contains(QLatin1Char('/')))
            subnet.second = subnet.first.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32;
        if (!listen.isNull() && (subnet.first.protocol() != listen.protocol() || isMappedIPv4(subnet.first)))
            return QStringLiteral("%1 %2 can never link: the panel listens on %3, %4")
                .arg(allowName, text, listen.toString(), protocolName(listen));
        if (subnet.second == 0)
            warning = QStringLiteral("%1 %2 lets every computer of every network link").arg(allowName, text);
        allowed.append(subnet);
    }
    if (listen.isNull() && !allowed.isEmpty())
        return QStringLiteral("%1 needs %2: the address of this computer that the allowed computers reach "
                              "(%3)")
            .arg(allowName, listenName, listenExample);
    if (!listen.isNull() && allowed.isEmpty())
        return QStringLiteral("%1 %2 needs %3: name the simulator's computer (%3 ADDRESS or "
                              "%3 ADDRESS/BITS); an open port would let any device of the network link")
            .arg(listenName, listen.toString(), allowName);
    return QString();
}

bool CommandLine::asksForText() const
{
    return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("version"));
}

void CommandLine::showText()
{
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    parser.showHelp(0);
}

#include "linknetwork.h"

#include <QRegularExpression>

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
        Subnet subnet = QHostAddress::parseSubnet(text);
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

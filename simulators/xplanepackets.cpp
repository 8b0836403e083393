/*
 * Builds X-Plane's UDP requests and decodes its packets, keeping no state between calls. A request
 * is a header, then little-endian numbers, then a path padded to a fixed field, so each kind has
 * one length. The readers check tag and length before they write any result: on failure only the
 * problem text is set.
 */
#include "xplanepackets.h"

#include <QtEndian>

#include <cstring>

namespace XPlanePackets {

namespace {

// Tag and one byte.
constexpr int HeaderSize = 5;
// major, minor, host, version, role, port: what every beacon has before
// the computer's name.
constexpr int BeaconFixedSize = HeaderSize + 16;
constexpr int SubscriptionPathSize = 400;
constexpr int WritePathSize = 500;

// A four-letter literal fills the array of five, so its own ending zero becomes the byte after the
// tag.
QByteArray header(const char (&tag)[5])
{
    return QByteArray(tag, 5);
}

// T sets how many bytes go on the wire, so callers name it outright instead of leaving it to
// deduction.
template<typename T>
void append(QByteArray &packet, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    packet.append(bytes, int(sizeof(T)));
}

void appendPath(QByteArray &packet, const QByteArray &path, int size)
{
    // Zero-padded, and always ended by a zero.
    packet.append(path.left(size - 1));
    // A path of 10 bytes in a field of 400 gets 390 zeros; one of 450 is cut to 399 and gets one.
    packet.append(size - qMin(path.size(), size - 1), '\0');
}

} // namespace

bool readBeacon(const QByteArray &packet, Beacon *beacon, QString *problem)
{
    if (!packet.startsWith(QByteArray("BECN", 4))) {
        *problem = QStringLiteral("not an X-Plane beacon");
        return false;
    }
    if (packet.size() < BeaconFixedSize) {
        *problem = QStringLiteral("a beacon cut short (%1 bytes)").arg(packet.size());
        return false;
    }
    const char *data = packet.constData() + HeaderSize;
    beacon->major = quint8(data[0]);
    beacon->minor = quint8(data[1]);
    beacon->host = qFromLittleEndian<qint32>(data + 2);
    beacon->version = qFromLittleEndian<qint32>(data + 6);
    beacon->role = qFromLittleEndian<quint32>(data + 10);
    beacon->port = qFromLittleEndian<quint16>(data + 14);
    const char *name = data + 16;
    const int room = packet.size() - BeaconFixedSize;
    // Without a zero the name runs to the packet's end; with no bytes left it is empty.
    const void *end = std::memchr(name, '\0', size_t(room));
    const int length = end ? int(static_cast<const char *>(end) - name) : room;
    beacon->computer = QString::fromUtf8(name, qMin(length, 255));
    return true;
}

QString versionText(qint32 version)
{
    return QStringLiteral("%1.%2.%3").arg(version / 10000).arg(version / 100 % 100).arg(version % 100);
}

QByteArray subscription(qint32 index, qint32 perSecond, const QByteArray &path)
{
    QByteArray packet = header("RREF");
    // The rate goes before the index, the reverse of the parameters.
    append<qint32>(packet, perSecond);
    append<qint32>(packet, index);
    appendPath(packet, path, SubscriptionPathSize);
    return packet;
}

QByteArray dataRefWrite(float value, const QByteArray &path)
{
    QByteArray packet = header("DREF");
    append<float>(packet, value);
    appendPath(packet, path, WritePathSize);
    return packet;
}

bool readValues(const QByteArray &packet, QVector<Value> *values, QString *problem)
{
    // The fifth byte is "," from X-Plane 11 on and "O" in X-Plane 10.
    if (!packet.startsWith(QByteArray("RREF", 4)) || packet.size() < HeaderSize) {
        *problem = QStringLiteral("not a reply to a subscription");
        return false;
    }
    // 21 bytes hold two pairs; 5 bytes pass too and give an empty list.
    if ((packet.size() - HeaderSize) % 8 != 0) {
        *problem = QStringLiteral("a reply of %1 bytes, not whole pairs of index and value").arg(packet.size());
        return false;
    }
    values->clear();
    for (int at = HeaderSize; at < packet.size(); at += 8) {
        const char *pair = packet.constData() + at;
        values->append({qFromLittleEndian<qint32>(pair), qFromLittleEndian<float>(pair + 4)});
    }
    return true;
}

} // namespace XPlanePackets

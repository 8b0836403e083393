/*
 * Builds the packets a client sends and cuts the server's packets out of a byte stream. On the way
 * out a Builder writes the header with an empty size, appends the fields in wire order and fills
 * the size in last. On the way in, take removes one packet per call from a buffer the caller owns,
 * and u32, f64 and text read its body by offsets counted from the end of the header. Nothing is
 * kept between calls, so the caller numbers its own packets.
 */
#include "simconnectpackets.h"

#include <QtEndian>

#include <cstring>

namespace SimConnectPackets {

namespace {

constexpr int ClientHeaderSize = 16;
constexpr int StringSize = 256;

class Builder
{
public:
    Builder(Function function, quint32 sendId)
    {
        put(quint32(0));
        put(Protocol);
        put(quint32(0xF0000000u | function));
        put(sendId);
    }

    // The argument's type sets the field's width on the wire: quint8 gives one byte, quint32 and
    // float four. A value of another width would shift the fields after it, hence the casts at the
    // calls.
    template<typename T>
    Builder &put(T value)
    {
        char bytes[sizeof(T)];
        qToLittleEndian(value, bytes);
        packet.append(bytes, int(sizeof(T)));
        return *this;
    }

    Builder &putString(const QByteArray &text, int size = StringSize)
    {
        // One byte is kept for a closing zero: 300 characters become 255 and one zero, 3
        // characters become 3 and 253 zeros.
        const QByteArray cut = text.left(size - 1);
        packet.append(cut);
        packet.append(size - cut.size(), '\0');
        return *this;
    }

    Builder &putBytes(const char *bytes, int size)
    {
        packet.append(bytes, size);
        return *this;
    }

    QByteArray done()
    {
        // Must come after the last field, as the size counts the header too: a transmitEvent
        // packet has 16 + 5 * 4 = 36 bytes.
        qToLittleEndian(quint32(packet.size()), packet.data());
        return packet;
    }

private:
    QByteArray packet;
};

} // namespace

QByteArray open(const QByteArray &applicationName, quint32 sendId)
{
    // FSX SP2's version, as its SimConnect library says it: 10.0.61259.0,
    // behind the alias "XSF".
    return Builder(Open, sendId)
        .putString(applicationName)
        .put(quint32(0))
        .put(quint8(0))
        .putBytes("XSF", 3)
        .put(quint32(10))
        .put(quint32(0))
        .put(quint32(61259))
        .put(quint32(0))
        .done();
}

QByteArray mapEvent(quint32 eventId, const QByteArray &name, quint32 sendId)
{
    return Builder(MapClientEventToSimEvent, sendId).put(eventId).putString(name).done();
}

QByteArray transmitEvent(quint32 eventId, quint32 data, quint32 sendId)
{
    // GroupIsPriority makes the simulator read the field before it as a priority, not as a
    // notification group's id.
    return Builder(TransmitClientEvent, sendId)
        .put(UserAircraft)
        .put(eventId)
        .put(data)
        .put(HighestPriority)
        .put(GroupIsPriority)
        .done();
}

QByteArray addToDataDefinition(quint32 definition, const QByteArray &name, const QByteArray &units, DataType type,
                               quint32 sendId)
{
    return Builder(AddToDataDefinition, sendId)
        .put(definition)
        .putString(name)
        .putString(units)
        .put(quint32(type))
        .put(0.0f)
        .put(quint32(0xFFFFFFFFu))
        .done();
}

QByteArray requestData(quint32 request, quint32 definition, quint32 sendId)
{
    return Builder(RequestDataOnSimObject, sendId)
        .put(request)
        .put(definition)
        .put(UserAircraft)
        .put(quint32(SimFrame))
        .put(ChangedOnly)
        .put(quint32(0))
        .put(quint32(0))
        .put(quint32(0))
        .done();
}

QByteArray subscribeToSystemEvent(quint32 eventId, const QByteArray &name, quint32 sendId)
{
    return Builder(SubscribeToSystemEvent, sendId).put(eventId).putString(name).done();
}

Reading take(QByteArray &bytes, Packet *packet, QString *problem)
{
    if (bytes.size() < 4)
        return Partial;
    const quint32 size = qFromLittleEndian<quint32>(bytes.constData());
    if (size < quint32(ServerHeaderSize)) {
        *problem = QStringLiteral("a packet of %1 bytes, shorter than its header").arg(size);
        return Malformed;
    }
    if (size > quint32(MostPacketSize)) {
        *problem = QStringLiteral("a packet of %1 bytes, larger than any the panel asks for").arg(size);
        return Malformed;
    }
    // Partial leaves the bytes as they are, so the caller adds what arrives next and asks again.
    if (quint32(bytes.size()) < size)
        return Partial;
    packet->protocol = qFromLittleEndian<quint32>(bytes.constData() + 4);
    packet->id = qFromLittleEndian<quint32>(bytes.constData() + 8);
    packet->body = bytes.mid(ServerHeaderSize, int(size) - ServerHeaderSize);
    bytes.remove(0, int(size));
    return Whole;
}

// A field cut off by the body's end reads as 0, which a caller cannot tell from a sent 0.
quint32 u32(const QByteArray &body, int at)
{
    return at >= 0 && at + 4 <= body.size() ? qFromLittleEndian<quint32>(body.constData() + at) : 0;
}

double f64(const QByteArray &body, int at)
{
    return at >= 0 && at + 8 <= body.size() ? qFromLittleEndian<double>(body.constData() + at) : 0.0;
}

QString text(const QByteArray &body, int at, int size)
{
    if (at < 0 || at >= body.size())
        return QString();
    const int room = qMin(size, body.size() - at);
    // The search stops at the field's or the body's end, so a string without a closing zero is
    // taken up to there.
    const void *end = std::memchr(body.constData() + at, '\0', size_t(room));
    const int length = end ? int(static_cast<const char *>(end) - (body.constData() + at)) : room;
    return QString::fromLatin1(body.constData() + at, length);
}

} // namespace SimConnectPackets

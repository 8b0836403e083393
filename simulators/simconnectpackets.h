#ifndef SIMCONNECTPACKETS_H
#define SIMCONNECTPACKETS_H

#include <QByteArray>
#include <QString>

// SimConnect's byte protocol, as spoken over TCP (and Windows' named pipe)
// by FSX, Prepar3D and Microsoft Flight Simulator: little-endian packets,
// each with its size first. A client's packet has a 16-byte header (size,
// protocol, 0xF0000000 | function, send id); the server's a 12-byte one
// (size, protocol, receive id). Strings are 256 bytes, zero-padded.
// Socket-free, so every layout is checked by a table.
namespace SimConnectPackets {

// FSX SP2's protocol, which FSX, Prepar3D and both MSFS accept.
constexpr quint32 Protocol = 4;
constexpr int ServerHeaderSize = 12;
// Larger than any packet the panel asks for (its largest reply holds one
// 256-byte string and a few numbers): a size beyond it is no SimConnect.
constexpr int MostPacketSize = 64 * 1024;

enum Function : quint32 {
    Open = 0x01,
    MapClientEventToSimEvent = 0x04,
    TransmitClientEvent = 0x05,
    AddToDataDefinition = 0x0C,
    RequestDataOnSimObject = 0x0E,
    SubscribeToSystemEvent = 0x17,
};

enum Receive : quint32 {
    Null = 0,
    Exception = 1,
    OpenReply = 2,
    Quit = 3,
    Event = 4,
    SimObjectData = 8,
};

enum DataType : quint32 { Int32 = 1, Float64 = 4, String256 = 9 };
enum Period : quint32 { SimFrame = 3 };
constexpr quint32 ChangedOnly = 1;
constexpr quint32 UserAircraft = 0;
constexpr quint32 HighestPriority = 1;
constexpr quint32 GroupIsPriority = 0x10;

// The packets a client sends; sendId numbers them for the server's
// exceptions.
QByteArray open(const QByteArray &applicationName, quint32 sendId);
QByteArray mapEvent(quint32 eventId, const QByteArray &name, quint32 sendId);
QByteArray transmitEvent(quint32 eventId, quint32 data, quint32 sendId);
QByteArray addToDataDefinition(quint32 definition, const QByteArray &name, const QByteArray &units, DataType type,
                               quint32 sendId);
QByteArray requestData(quint32 request, quint32 definition, quint32 sendId);
QByteArray subscribeToSystemEvent(quint32 eventId, const QByteArray &name, quint32 sendId);

// One packet of the server's, as read from the front of a stream.
struct Packet {
    quint32 protocol = 0;
    quint32 id = 0;
    // What follows the header.
    QByteArray body;
};

enum Reading { Whole, Partial, Malformed };

// Takes one whole packet from the front of the bytes, if it is there.
// Malformed: the size is shorter than a header, or longer than any packet
// (problem says which).
Reading take(QByteArray &bytes, Packet *packet, QString *problem);

// Little-endian fields of a packet's body; 0 past its end.
quint32 u32(const QByteArray &body, int at);
double f64(const QByteArray &body, int at);
// A zero-padded string of Latin-1.
QString text(const QByteArray &body, int at, int size);

} // namespace SimConnectPackets

#endif // SIMCONNECTPACKETS_H

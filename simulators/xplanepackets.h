#ifndef XPLANEPACKETS_H
#define XPLANEPACKETS_H

#include <QByteArray>
#include <QString>
#include <QVector>

// The packets of X-Plane's own UDP interface (10.40 to 12), as Laminar
// Research's "Exchanging Data with X-Plane" lays them out: a four-letter
// tag, one byte, then a packed little-endian struct. Socket-free, so every
// layout is checked by a table.
namespace XPlanePackets {

// What X-Plane sends to 239.255.1.1:49707 once a second.
struct Beacon {
    int major = 0;
    int minor = 0;
    // 1 X-Plane, 2 PlaneMaker.
    qint32 host = 0;
    // 120100 for 12.1.0.
    qint32 version = 0;
    // 1 master, 2 external visual, 3 instructor station.
    quint32 role = 0;
    // Where X-Plane takes requests (49000 unless the pilot changed it).
    quint16 port = 0;
    QString computer;
};

enum Host { XPlane = 1, PlaneMaker = 2 };
enum Role { Master = 1, ExternalVisual = 2, InstructorStation = 3 };

// Reads a beacon; an X-Plane 12 beacon that ends early is read by its fixed
// part. Otherwise problem says what the packet is not.
bool readBeacon(const QByteArray &packet, Beacon *beacon, QString *problem);

// "12.1.0" for 120100.
QString versionText(qint32 version);

// Asks for a dataref's value perSecond times a second, under index; 0
// cancels.
QByteArray subscription(qint32 index, qint32 perSecond, const QByteArray &path);

// Sets a dataref. X-Plane takes every value as a float, an int dataref's
// too (10810.0, never an int's bits).
QByteArray dataRefWrite(float value, const QByteArray &path);

struct Value {
    qint32 index;
    float value;
};

// The values of an RREF reply, or false with the problem.
bool readValues(const QByteArray &packet, QVector<Value> *values, QString *problem);

} // namespace XPlanePackets

#endif // XPLANEPACKETS_H

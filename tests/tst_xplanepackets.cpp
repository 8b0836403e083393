/*
 * Checks the functions of XPlanePackets on byte arrays alone, with no socket. For reading, the
 * helpers beacon() and reply() build packets field by field, and data rows pair each one with the
 * expected fields or the expected refusal. For writing, the tests look at sizes, offsets and
 * padding of what subscription() and dataRefWrite() return. The expected offsets are written out
 * as numbers, so a change of layout has to be made here as well.
 */
#include "xplanepackets.h"

#include <QtEndian>
#include <QtTest>

#include <cstring>

// X-Plane's UDP packets, byte by byte, as "Exchanging Data with X-Plane"
// lays them out: a beacon is read whatever X-Plane sends or cuts short,
// and what the panel sends has X-Plane's sizes and a float where X-Plane
// reads one.
class tst_XPlanePackets : public QObject
{
    Q_OBJECT

private slots:
    void shouldReadABeacon_data();
    void shouldReadABeacon();
    void shouldRefuseWhatIsNoBeacon_data();
    void shouldRefuseWhatIsNoBeacon();
    void shouldSubscribeWithX_PlanesLayout();
    void shouldWriteTheFrequencyAsAFloat();
    void shouldReadTheValuesOfAReply_data();
    void shouldReadTheValuesOfAReply();
};

namespace {

// The width follows from the type of the argument: a plain int literal gives four bytes, so a port
// has to be passed as quint16 to give two.
template<typename T>
QByteArray bytes(T value)
{
    char data[sizeof(T)];
    qToLittleEndian(value, data);
    return QByteArray(data, int(sizeof(T)));
}

QByteArray beacon(qint32 host, qint32 version, quint32 role, quint16 port, const QByteArray &tail, int major = 1,
                  int minor = 2)
{
    // The length of 5 takes in the zero that ends the literal, which is part of the tag. With the
    // fields below, the fixed part comes to 5 + 1 + 1 + 4 + 4 + 4 + 2 = 21 bytes; tail follows as
    // it is, so the caller supplies the name's ending zero.
    QByteArray packet("BECN", 5);
    packet += char(major);
    packet += char(minor);
    packet += bytes(host) + bytes(version) + bytes(role) + bytes(port) + tail;
    return packet;
}

// Each pair takes 8 bytes after the 5 of the tag: the index, then the float. The fifth byte can be
// chosen because readValues() has to accept more than the comma.
QByteArray reply(const QList<QPair<qint32, float>> &pairs, char fifth = ',')
{
    QByteArray packet("RREF");
    packet += fifth;
    for (const auto &pair : pairs)
        packet += bytes(pair.first) + bytes(pair.second);
    return packet;
}

} // namespace

void tst_XPlanePackets::shouldReadABeacon_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("host");
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("computer");

    // The length is given with the name so that its zero gets into the packet. The two bytes after
    // it must not end up in the computer's name.
    QTest::newRow("X-Plane 12, with its RakNet port after the name")
        << beacon(1, 120100, 1, 49000, QByteArray("flightpc\0", 9) + bytes<quint16>(49010)) << 1 << "12.1.0" << 1
        << 49000 << "flightpc";
    // The version holds two decimal digits each for the middle and last part: 115502 is 11, 55 and
    // 02, shown as 11.55.2.
    QTest::newRow("X-Plane 11 on another port, beacon 1.1") << beacon(1, 115502, 1, 49005, QByteArray("sim\0", 4), 1, 1)
                                                             << 1 << "11.55.2" << 1 << 49005 << "sim";
    // Exactly the 21 fixed bytes: still a beacon, with an empty name.
    QTest::newRow("X-Plane 12 cut after the fixed part") << beacon(1, 120000, 1, 49000, QByteArray()) << 1 << "12.0.0"
                                                          << 1 << 49000 << "";
    QTest::newRow("a name without its ending zero") << beacon(1, 120100, 1, 49000, "cockpit") << 1 << "12.1.0" << 1
                                                     << 49000 << "cockpit";
    // readBeacon() reads this host and the role in the next row without complaint; refusing them
    // is left to the link.
    QTest::newRow("PlaneMaker") << beacon(2, 120100, 1, 49000, QByteArray("pc\0", 3)) << 2 << "12.1.0" << 1 << 49000
                                << "pc";
    QTest::newRow("an external visual") << beacon(1, 120100, 2, 49000, QByteArray("view\0", 5)) << 1 << "12.1.0" << 2
                                         << 49000 << "view";
}

void tst_XPlanePackets::shouldReadABeacon()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, host);
    QFETCH(QString, version);
    QFETCH(int, role);
    QFETCH(int, port);
    QFETCH(QString, computer);
    XPlanePackets::Beacon read;
    QString problem;
    QVERIFY2(XPlanePackets::readBeacon(packet, &read, &problem), qPrintable(problem));
    QCOMPARE(read.host, host);
    QCOMPARE(XPlanePackets::versionText(read.version), version);
    QCOMPARE(int(read.role), role);
    QCOMPARE(int(read.port), port);
    QCOMPARE(read.computer, computer);
}

void tst_XPlanePackets::shouldRefuseWhatIsNoBeacon_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QString>("problem");
    // Empty input counts as foreign, not as a beacon of 0 bytes cut short.
    QTest::newRow("nothing") << QByteArray() << "not an X-Plane beacon";
    QTest::newRow("another program's packet") << QByteArray("M-SEARCH * HTTP/1.1\r\n") << "not an X-Plane beacon";
    // 15 bytes end right after the version, so role and port are missing.
    QTest::newRow("a beacon cut inside its fixed part")
        << beacon(1, 120100, 1, 49000, QByteArray()).left(15) << "a beacon cut short (15 bytes)";
    // The four letters are enough to count as a beacon, even without the zero after them.
    QTest::newRow("the tag alone") << QByteArray("BECN") << "a beacon cut short (4 bytes)";
}

void tst_XPlanePackets::shouldRefuseWhatIsNoBeacon()
{
    QFETCH(QByteArray, packet);
    QFETCH(QString, problem);
    XPlanePackets::Beacon read;
    QString said;
    QVERIFY(!XPlanePackets::readBeacon(packet, &read, &said));
    QCOMPARE(said, problem);
}

void tst_XPlanePackets::shouldSubscribeWithX_PlanesLayout()
{
    const QByteArray packet = XPlanePackets::subscription(7, 10, "sim/aircraft/view/acf_ICAO[2]");
    // 5 bytes of tag, 4 of rate, 4 of index and 400 of path.
    QCOMPARE(packet.size(), 413);
    QCOMPARE(packet.left(5), QByteArray("RREF\0", 5));
    // The packet has the rate before the index, the other way round from the arguments: 10 stands
    // at byte 5 and 7 at byte 9.
    QCOMPARE(qFromLittleEndian<qint32>(packet.constData() + 5), 10);
    QCOMPARE(qFromLittleEndian<qint32>(packet.constData() + 9), 7);
    QCOMPARE(QByteArray(packet.constData() + 13), QByteArray("sim/aircraft/view/acf_ICAO[2]"));
    // Padded with zeros to X-Plane's 400 bytes; a path that long is cut,
    // and still ended.
    QCOMPARE(packet.mid(13 + 29), QByteArray(400 - 29, '\0'));
    const QByteArray cut = XPlanePackets::subscription(0, 0, QByteArray(500, 'x'));
    QCOMPARE(cut.size(), 413);
    // The last byte of the packet, 13 + 399: of the 500 characters at most 399 may be kept, so
    // that a zero still fits.
    QCOMPARE(cut.at(412), '\0');
}

void tst_XPlanePackets::shouldWriteTheFrequencyAsAFloat()
{
    const QByteArray packet = XPlanePackets::dataRefWrite(10810.0f, "sim/cockpit2/radios/actuators/nav1_frequency_hz");
    // 5 bytes of tag, 4 of value and 500 of path.
    QCOMPARE(packet.size(), 509);
    QCOMPARE(packet.left(5), QByteArray("DREF\0", 5));
    // An int's bits would read as 1.5e-41 in X-Plane.
    QCOMPARE(packet.mid(5, 4), QByteArray::fromHex("00e82846"));
    QCOMPARE(QByteArray(packet.constData() + 9), QByteArray("sim/cockpit2/radios/actuators/nav1_frequency_hz"));
}

void tst_XPlanePackets::shouldReadTheValuesOfAReply_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("count");
    QTest::addColumn<float>("last");
    QTest::newRow("X-Plane 12's reply") << reply({{0, 1.0f}, {3, 2.0f}}) << true << 2 << 2.0f;
    QTest::newRow("X-Plane 10's reply") << reply({{4, 67.0f}}, 'O') << true << 1 << 67.0f;
    // The five bytes of the tag with no pair after them are a valid reply with no values, unlike
    // the four letters alone in the last row.
    QTest::newRow("no values") << reply({}) << true << 0 << 0.0f;
    // 11 bytes leave 6 after the tag, less than the 8 of a pair.
    QTest::newRow("a pair cut short") << reply({{0, 1.0f}}).left(11) << false << 0 << 0.0f;
    QTest::newRow("another packet") << QByteArray("DATA*") << false << 0 << 0.0f;
    QTest::newRow("the tag alone") << QByteArray("RREF") << false << 0 << 0.0f;
}

void tst_XPlanePackets::shouldReadTheValuesOfAReply()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, read);
    QFETCH(int, count);
    QFETCH(float, last);
    QVector<XPlanePackets::Value> values;
    QString problem;
    QCOMPARE(XPlanePackets::readValues(packet, &values, &problem), read);
    // A refused packet is checked for the refusal only; count and last in its row are fillers.
    if (!read)
        return;
    QCOMPARE(values.size(), count);
    // last() must not be called on an empty vector, which is what the row without values gives.
    if (count)
        QCOMPARE(values.last().value, last);
}

QTEST_GUILESS_MAIN(tst_XPlanePackets)
#include "tst_xplanepackets.moc"

/*
 * Checks packet bytes in both directions without any connection. For writing, each row holds a
 * finished packet with the size, function number, first field and text it should show, and the
 * test reads them back at fixed offsets. For reading, each row holds a byte stream from which
 * take() removes packet after packet until it returns something other than Whole; the ids taken,
 * the bytes left and the problem text are then compared. Qt Test runs each _data slot before its
 * test and repeats the test for every row.
 */
#include "simconnectpackets.h"
#include "simconnectstandin.h"

#include <QtEndian>
#include <QtTest>

// SimConnect's packets as the panel writes and reads them: the client's
// header and fields where SimConnect reads them, and the server's stream
// cut into packets whatever the reads bring, or refused when no
// SimConnect server could have sent it.
class tst_SimConnectPackets : public QObject
{
    Q_OBJECT

private slots:
    void shouldWriteTheClientsPackets_data();
    void shouldWriteTheClientsPackets();
    void shouldCutTheServersStreamIntoPackets_data();
    void shouldCutTheServersStreamIntoPackets();
};

namespace {

// Reads with no bounds check, so the packet's size must have been compared first. The offset need
// not be aligned, and the result is the same on a big-endian machine.
quint32 at(const QByteArray &packet, int offset)
{
    return qFromLittleEndian<quint32>(packet.constData() + offset);
}

} // namespace

void tst_SimConnectPackets::shouldWriteTheClientsPackets_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("firstField");
    QTest::addColumn<QByteArray>("text");

    // The sizes are written as sums to show the layout, header first: here 296 bytes. The 0 for
    // firstField only fills the column, since the test returns before comparing it for this
    // function.
    QTest::newRow("open") << SimConnectPackets::open("Lantrel", 1) << 16 + 256 + 4 + 1 + 3 + 16 << 0x01 << 0
                          << QByteArray("Lantrel");
    QTest::newRow("an event mapped") << SimConnectPackets::mapEvent(1, "NAV1_RADIO_SET_HZ", 2) << 16 + 4 + 256 << 0x04
                                     << 1 << QByteArray("NAV1_RADIO_SET_HZ");
    QTest::newRow("an event sent to the user's aircraft")
        << SimConnectPackets::transmitEvent(1, 108100000, 3) << 16 + 20 << 0x05 << 0 << QByteArray();
    QTest::newRow("a SimVar in a definition")
        << SimConnectPackets::addToDataDefinition(2, "NAV HAS NAV:1", "Bool", SimConnectPackets::Int32, 4)
        << 16 + 4 + 256 + 256 + 12 << 0x0C << 2 << QByteArray("NAV HAS NAV:1");
    QTest::newRow("a request as it changes") << SimConnectPackets::requestData(3, 2, 5) << 16 + 32 << 0x0E << 3
                                             << QByteArray();
    QTest::newRow("a system event") << SimConnectPackets::subscribeToSystemEvent(10, "SimStart", 6) << 16 + 4 + 256
                                    << 0x17 << 10 << QByteArray("SimStart");
}

void tst_SimConnectPackets::shouldWriteTheClientsPackets()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, size);
    QFETCH(int, function);
    QFETCH(int, firstField);
    QFETCH(QByteArray, text);
    // A failed QCOMPARE returns from the test, so a packet of the wrong size never reaches the
    // fixed offsets below.
    QCOMPARE(packet.size(), size);
    QCOMPARE(int(at(packet, 0)), size);
    QCOMPARE(at(packet, 4), SimConnectPackets::Protocol);
    // The function number travels with the top four bits set: 0x04 is 0xF0000004 in the packet.
    QCOMPARE(at(packet, 8), 0xF0000000u | quint32(function));
    if (function == 0x01) {
        // A QByteArray made from a char pointer stops at the first zero byte, which drops the
        // padding of the 256-byte field.
        QCOMPARE(QByteArray(packet.constData() + 16), text);
        // FSX SP2's version behind the alias "XSF": 10.0.61259.0.
        QCOMPARE(packet.mid(16 + 256 + 5, 3), QByteArray("XSF"));
        QCOMPARE(at(packet, 16 + 256 + 8), 10u);
        QCOMPARE(at(packet, 16 + 256 + 16), 61259u);
        return;
    }
    QCOMPARE(int(at(packet, 16)), firstField);
    // Packets without text hold a number at offset 20, such as the definition 2 of requestData(3,
    // 2, 5).
    if (!text.isEmpty())
        QCOMPARE(QByteArray(packet.constData() + 20), text);
    if (function == 0x05) {
        QCOMPARE(at(packet, 24), 108100000u);
        // The highest priority, named as such.
        QCOMPARE(at(packet, 28), 1u);
        QCOMPARE(at(packet, 32), 0x10u);
    }
    if (function == 0x0E) {
        // The user's aircraft, each simulation frame, only when changed.
        QCOMPARE(at(packet, 24), 0u);
        QCOMPARE(at(packet, 28), 3u);
        QCOMPARE(at(packet, 32), 1u);
    }
}

void tst_SimConnectPackets::shouldCutTheServersStreamIntoPackets_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<int>("left");
    QTest::addColumn<QString>("problem");

    const auto u32s = &SimConnectStandIn::u32s;
    const QByteArray quit = u32s({12, 4, 3});
    const QByteArray event = u32s({24, 4, 4, 0, 10, 0});
    QTest::newRow("two packets in one read") << quit + event << QList<int>{3, 4} << 0 << QString();
    // Once the 12 bytes of quit are taken, 10 remain, too few for a header, and must stay for the
    // next read.
    QTest::newRow("a packet and the start of another") << quit + event.left(10) << QList<int>{3} << 10 << QString();
    QTest::newRow("a size alone") << quit.left(3) << QList<int>() << 3 << QString();
    // A refused stream is left as it was: 4 + 12 = 16 bytes, with the good packet behind the bad
    // size unread.
    QTest::newRow("a size shorter than a header") << u32s({4}) + quit << QList<int>() << 16
                                                  << "a packet of 4 bytes, shorter than its header";
    QTest::newRow("a size larger than any packet") << u32s({1u << 30, 4, 8}) << QList<int>() << 12
                                                   << "a packet of 1073741824 bytes, larger than any the panel asks for";
}

void tst_SimConnectPackets::shouldCutTheServersStreamIntoPackets()
{
    QFETCH(QByteArray, stream);
    QFETCH(QList<int>, ids);
    QFETCH(int, left);
    QFETCH(QString, problem);
    QList<int> read;
    QString said;
    SimConnectPackets::Packet packet;
    SimConnectPackets::Reading reading;
    while ((reading = SimConnectPackets::take(stream, &packet, &said)) == SimConnectPackets::Whole)
        read << int(packet.id);
    QCOMPARE(read, ids);
    QCOMPARE(stream.size(), left);
    // The loop also ends on an incomplete packet, which is no error and must leave the problem
    // text empty.
    QCOMPARE(reading == SimConnectPackets::Malformed, !problem.isEmpty());
    QCOMPARE(said, problem);
}

QTEST_GUILESS_MAIN(tst_SimConnectPackets)
#include "tst_simconnectpackets.moc"

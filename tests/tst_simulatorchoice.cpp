/*
 * Feeds pairs of simulator name and address to SimulatorChoice::read() and compares the kind,
 * host, port and problem text that come back. Rows with a problem expect auto, no host and port 0,
 * so one bad part discards the whole choice. Port 0 in an accepted row means that the address
 * named no port.
 */
#include "simulatorlinks.h"

#include <QtTest>

// Which simulator, and where, as a pilot writes it on the command line or
// in the settings file.
class tst_SimulatorChoice : public QObject
{
    Q_OBJECT

private slots:
    void shouldReadTheSimulatorAndItsAddress_data();
    void shouldReadTheSimulatorAndItsAddress();
};

void tst_SimulatorChoice::shouldReadTheSimulatorAndItsAddress_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("problem");
    // Plain literals fit the QString columns because Qt Test converts them.
    QTest::newRow("nothing said") << "" << "" << "auto" << "" << 0 << "";
    QTest::newRow("a name in capitals, with spaces") << " XPlane " << "" << "xplane" << "" << 0 << "";
    QTest::newRow("a host") << "flightgear" << "flightpc" << "flightgear" << "flightpc" << 0 << "";
    QTest::newRow("a host and port") << "xplane" << "192.0.2.20:49005" << "xplane" << "192.0.2.20" << 49005 << "";
    QTest::newRow("IPv6 with a port") << "flightgear" << "[fd00::20]:5401" << "flightgear" << "fd00::20" << 5401 << "";
    // Without brackets, an address with several colons is all host; cut at its last colon, this
    // one would give port 20.
    QTest::newRow("IPv6 alone") << "flightgear" << "fd00::20" << "flightgear" << "fd00::20" << 0 << "";
    QTest::newRow("SimConnect on another computer") << "msfs" << "flightpc:4500" << "msfs" << "flightpc" << 4500 << "";
    QTest::newRow("an unknown simulator") << "p3d" << "" << "auto" << "" << 0
                                          << "the simulator \"p3d\" is none of auto, script, xplane, flightgear, msfs";
    // Cut to 16 bits, 99999 would pass as port 34463, so the range has to be checked before
    // narrowing.
    QTest::newRow("a port out of range") << "xplane" << "pc:99999" << "auto" << "" << 0
                                         << "the simulator's port \"99999\" is not a number from 1 to 65535";
    // A colon promises a port, so an empty one is an error, while a host with no colon is
    // accepted.
    QTest::newRow("a colon and no port") << "xplane" << "pc:" << "auto" << "" << 0
                                         << "the simulator's port \"\" is not a number from 1 to 65535";
    QTest::newRow("a space in the host") << "xplane" << "flight pc" << "auto" << "" << 0
                                         << "the simulator's address \"flight pc\" is not HOST or HOST:PORT";
    QTest::newRow("an unclosed bracket") << "xplane" << "[fd00::20" << "auto" << "" << 0
                                         << "the simulator's address \"[fd00::20\" is not HOST or HOST:PORT";
}

void tst_SimulatorChoice::shouldReadTheSimulatorAndItsAddress()
{
    QFETCH(QString, kind);
    QFETCH(QString, address);
    QFETCH(QString, chosen);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, problem);
    QString said;
    const SimulatorChoice choice = SimulatorChoice::read(kind, address, &said);
    QCOMPARE(said, problem);
    // The kind is compared by its name, so " XPlane " has to come back as xplane.
    QCOMPARE(SimulatorChoice::kindName(choice.kind), chosen);
    QCOMPARE(choice.host, host);
    QCOMPARE(int(choice.port), port);
}

QTEST_GUILESS_MAIN(tst_SimulatorChoice)
#include "tst_simulatorchoice.moc"

#include "flightgearlink.h"
#include "logcapture.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

// The panel's side of FlightGear's property server against a server of the
// test's own on loopback: what FlightGear 2020.3 says in data mode (the
// aircraft's name for a get, each subscribe said back, "path=value" for
// each subscribed value), and what another program on its port may say.
class tst_FlightGearLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldTuneNav1AndFollowTheReceiver();
    void shouldCloseOnWhatNoPropertyServerSends_data();
    void shouldCloseOnWhatNoPropertyServerSends();
    void shouldWaitForALineCutInTheMiddle();
    void shouldLinkAgainAfterTheServerCloses();

private:
    // The next connection of the link, and what the link sent on it.
    QTcpSocket *accepted();
    QByteArray received(QTcpSocket *peer, const QByteArray &until);

    QTcpServer server;
    std::unique_ptr<FlightGearLink> link;
};

void tst_FlightGearLink::init()
{
    QVERIFY(server.listen(QHostAddress::LocalHost));
    link = std::make_unique<FlightGearLink>(nullptr, QStringLiteral("127.0.0.1"), server.serverPort());
}

void tst_FlightGearLink::cleanup()
{
    link.reset();
    server.close();
}

QTcpSocket *tst_FlightGearLink::accepted()
{
    // The link lives in this thread: the wait runs its timers.
    if (!QTest::qWaitFor([this] { return server.hasPendingConnections(); }, 10000))
        return nullptr;
    return server.nextPendingConnection();
}

QByteArray tst_FlightGearLink::received(QTcpSocket *peer, const QByteArray &until)
{
    QByteArray all;
    if (!QTest::qWaitFor(
            [&] {
                all += peer->readAll();
                return all.contains(until);
            },
            5000))
        qWarning("the link sent \"%s\", not \"%s\"", all.constData(), until.constData());
    return all;
}

void tst_FlightGearLink::shouldTuneNav1AndFollowTheReceiver()
{
    QSignalSpy linked(link.get(), &SimulatorLink::linked);
    QSignalSpy aircraft(link.get(), &SimulatorLink::aircraftKnown);
    QSignalSpy localizer(link.get(), &SimulatorLink::localizerChanged);
    QSignalSpy glideslope(link.get(), &SimulatorLink::glideslopeChanged);
    link->tune(10815);
    link->start();
    QTcpSocket *flightGear = accepted();
    QVERIFY(flightGear);
    const QByteArray asked = received(flightGear, "selected-mhz 108.15\r\n");
    QVERIFY2(asked.startsWith("data\r\nget /sim/aircraft\r\n"), asked.constData());
    QVERIFY(asked.contains("subscribe /instrumentation/nav[0]/gs-in-range\r\n"));
    QVERIFY(asked.contains("set /instrumentation/nav[0]/frequencies/selected-mhz 108.15\r\n"));
    flightGear->write("c172p\r\nsubscribe /instrumentation/nav[0]/in-range\r\n"
                      "/instrumentation/nav/in-range=true\r\n/instrumentation/nav/nav-loc=true\r\n"
                      "/instrumentation/nav/gs-in-range=true\r\n");
    QTRY_COMPARE(linked.count(), 1);
    QCOMPARE(linked.at(0).at(0).toString(), QStringLiteral("FlightGear on 127.0.0.1 port %1").arg(server.serverPort()));
    QCOMPARE(aircraft.count(), 1);
    QCOMPARE(aircraft.at(0).at(0).toString(), QStringLiteral("c172p"));
    // The lines may come in more than one read.
    QTRY_COMPARE(glideslope.last().at(0).toInt(), int(SimulatorLink::GlideslopeReceived));
    QCOMPARE(localizer.last().at(0).toInt(), int(SimulatorLink::LocalizerReceived));
    // Every step, in any locale: a point, two decimals.
    link->tune(11190);
    QVERIFY(received(flightGear, "111.90\r\n").contains("set /instrumentation/nav[0]/frequencies/selected-mhz 111.90\r\n"));
}

void tst_FlightGearLink::shouldCloseOnWhatNoPropertyServerSends_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("closed");
    QTest::newRow("a web server's answer")
        << QByteArray("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
        << "sent a line the panel does not read: \"HTTP/1.1 400 Bad Request\"" << false;
    QTest::newRow("a line longer than any of FlightGear's") << QByteArray(3000, 'x') + "\r\n"
                                                            << "sent a line longer than 1024 bytes; it is not "
                                                               "FlightGear's property server, and the link is closed"
                                                            << true;
    QTest::newRow("bytes without end") << QByteArray(3000, 'x')
                                       << "sent more than 1024 bytes without a line's end; it is not FlightGear's "
                                          "property server, and the link is closed"
                                       << true;
}

void tst_FlightGearLink::shouldCloseOnWhatNoPropertyServerSends()
{
    QFETCH(QByteArray, sent);
    QFETCH(QString, said);
    QFETCH(bool, closed);
    QSignalSpy linked(link.get(), &SimulatorLink::linked);
    const QString line = QStringLiteral("Lantrel: FlightGear: FlightGear on 127.0.0.1 port %1 %2")
                             .arg(server.serverPort())
                             .arg(said);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(line));
    LogCapture log;
    link->start();
    QTcpSocket *other = accepted();
    QVERIFY(other);
    other->write(sent);
    if (closed) {
        QTRY_COMPARE(other->state(), QAbstractSocket::UnconnectedState);
        // Looked for again a few seconds later: FlightGear may come.
        QVERIFY(accepted());
    } else {
        // Said, and still connected: FlightGear may yet answer there.
        QTRY_VERIFY(log.lines.contains(line));
        QCOMPARE(other->state(), QAbstractSocket::ConnectedState);
    }
    QVERIFY(log.lines.contains(line));
    QCOMPARE(linked.count(), 0);
}

void tst_FlightGearLink::shouldWaitForALineCutInTheMiddle()
{
    QSignalSpy linked(link.get(), &SimulatorLink::linked);
    link->start();
    QTcpSocket *flightGear = accepted();
    QVERIFY(flightGear);
    flightGear->write("c172p\r\n/instrumentation/nav/in-range=tr");
    QVERIFY(flightGear->waitForBytesWritten(5000));
    // Half a line reads as nothing yet; its end links.
    QVERIFY(!linked.wait(500));
    flightGear->write("ue\r\n");
    QTRY_COMPARE(linked.count(), 1);
}

void tst_FlightGearLink::shouldLinkAgainAfterTheServerCloses()
{
    QSignalSpy linked(link.get(), &SimulatorLink::linked);
    QSignalSpy unlinked(link.get(), &SimulatorLink::unlinked);
    link->tune(10990);
    link->start();
    QTcpSocket *flightGear = accepted();
    QVERIFY(flightGear);
    flightGear->write("c172p\r\n/instrumentation/nav/in-range=false\r\n");
    QTRY_COMPARE(linked.count(), 1);
    flightGear->close();
    QTRY_COMPARE(unlinked.count(), 1);
    // A restarted FlightGear: the panel comes back by itself, and tunes it.
    QTcpSocket *again = accepted();
    QVERIFY(again);
    QVERIFY(received(again, "109.90\r\n").contains("set /instrumentation/nav[0]/frequencies/selected-mhz 109.90\r\n"));
    again->write("c172p\r\n/instrumentation/nav/in-range=false\r\n");
    QTRY_COMPARE(linked.count(), 2);
}

QTEST_GUILESS_MAIN(tst_FlightGearLink)
#include "tst_flightgearlink.moc"

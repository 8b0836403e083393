#include "logcapture.h"
#include "simconnectlink.h"
#include "simconnectstandin.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The panel's SimConnect link against the stand-in SimConnect server over
// real TCP on loopback: linked at the open, NAV1 set in Hz at once and at
// every step and read back, the LEDs from the SimVars, a loading
// simulator, a quit and a restart, and what no SimConnect server sends.
class tst_SimConnectLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldLinkAndTuneNav1();
    void shouldShowWhatTheSimulatorReports_data();
    void shouldShowWhatTheSimulatorReports();
    void shouldTuneAnAircraftThatTakesOnlyItsStandby();
    void shouldWaitForAFlightToBeLoaded();
    void shouldLinkAgainAfterAQuitAndARestart();
    void shouldShowTheReceiverAloneWithoutApproachStates();
    void shouldDropWhatNoSimConnectServerSends_data();
    void shouldDropWhatNoSimConnectServerSends();
    void shouldSayAServerThatClosesAtOnceAndTryLater();

private:
    // Declared before the link, so the link would be destroyed first even without cleanup().
    std::unique_ptr<SimConnectStandIn> simulator;
    std::unique_ptr<SimConnectLink> link;
};

void tst_SimConnectLink::init()
{
    simulator = std::make_unique<SimConnectStandIn>();
    // Has to come before the link is made, because the link is given the port number that
    // listening yields.
    QVERIFY(simulator->listen());
    link = std::make_unique<SimConnectLink>(nullptr, QStringLiteral("127.0.0.1"), simulator->port());
}

void tst_SimConnectLink::cleanup()
{
    // The link goes while its server still exists, so it does not meet a lost connection and begin
    // to try again.
    link.reset();
    simulator.reset();
}

void tst_SimConnectLink::shouldLinkAndTuneNav1()
{
    QSignalSpy linked(link.get(), &SimulatorLink::linked);
    QSignalSpy aircraft(link.get(), &SimulatorLink::aircraftKnown);
    link->tune(10810);
    link->start();
    QTRY_COMPARE(linked.count(), 1);
    QCOMPARE(linked.at(0).at(0).toString(),
             QStringLiteral("Microsoft Flight Simulator 2020 11.0 on 127.0.0.1:%1").arg(simulator->port()));
    QTRY_COMPARE(simulator->value("NAV ACTIVE FREQUENCY:1").toDouble(), 108.10);
    // Safe to read at once, since the awaited value above shows that the event has arrived.
    QCOMPARE(simulator->events.last(), qMakePair(QByteArray("NAV1_RADIO_SET_HZ"), quint32(108100000)));
    QTRY_COMPARE(aircraft.count(), 1);
    QCOMPARE(aircraft.at(0).at(0).toString(), QStringLiteral("TT:ATCCOM.AC_MODEL C172.0.text"));
    // Tuned while linked, so this step goes out without a new open.
    link->tune(11135);
    QTRY_COMPARE(simulator->value("NAV ACTIVE FREQUENCY:1").toDouble(), 111.35);
}

void tst_SimConnectLink::shouldShowWhatTheSimulatorReports_data()
{
    QTest::addColumn<QList<QByteArray>>("on");
    QTest::addColumn<int>("localizer");
    QTest::addColumn<int>("glideslope");
    // A localizer counts as received only together with "NAV HAS NAV:1", so this one alone lights
    // nothing.
    QTest::newRow("a localizer tuned but not received") << QList<QByteArray>{"NAV HAS LOCALIZER:1"}
                                                        << int(SimulatorLink::NoLocalizer)
                                                        << int(SimulatorLink::NoGlideslope);
    QTest::newRow("a localizer and glideslope received")
        << QList<QByteArray>{"NAV HAS NAV:1", "NAV HAS LOCALIZER:1", "NAV HAS GLIDE SLOPE:1"}
        << int(SimulatorLink::LocalizerReceived) << int(SimulatorLink::GlideslopeReceived);
    // Armed takes precedence over received, although the receiver values of the row above are set
    // here too.
    QTest::newRow("the approach armed")
        << QList<QByteArray>{"NAV HAS NAV:1", "NAV HAS LOCALIZER:1", "AUTOPILOT APPROACH ARM"}
        << int(SimulatorLink::ApproachArmed) << int(SimulatorLink::NoGlideslope);
    QTest::newRow("approach and glideslope active")
        << QList<QByteArray>{"NAV HAS NAV:1", "NAV HAS LOCALIZER:1", "NAV HAS GLIDE SLOPE:1", "AUTOPILOT APPROACH ACTIVE",
                             "AUTOPILOT GLIDESLOPE ACTIVE"}
        << int(SimulatorLink::ApproachCaptured) << int(SimulatorLink::GlideslopeCaptured);
}

void tst_SimConnectLink::shouldShowWhatTheSimulatorReports()
{
    QFETCH(QList<QByteArray>, on);
    QFETCH(int, localizer);
    QFETCH(int, glideslope);
    QSignalSpy localizers(link.get(), &SimulatorLink::localizerChanged);
    QSignalSpy glideslopes(link.get(), &SimulatorLink::glideslopeChanged);
    link->start();
    // Waits for the first report before changing anything, so the values set below arrive as
    // changes to a running link.
    QTRY_COMPARE(localizers.count(), 1);
    QCOMPARE(localizers.last().at(0).toInt(), int(SimulatorLink::NoLocalizer));
    for (const QByteArray &name : on)
        simulator->set(name, 1);
    // The SimVars are set one after another and states in between may be reported, so the last
    // signal is compared and not the number of signals.
    QTRY_COMPARE(localizers.last().at(0).toInt(), localizer);
    QTRY_COMPARE(glideslopes.last().at(0).toInt(), glideslope);
}

void tst_SimConnectLink::shouldTuneAnAircraftThatTakesOnlyItsStandby()
{
    simulator->standbyOnly = true;
    // The 110.50 is what NAV1 still shows after the direct event had no effect. The text holds the
    // port, which differs from run to run, so it is built here.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("Lantrel: SimConnect: the aircraft in Microsoft Flight Simulator 2020 "
                                                   "11.0 on 127.0.0.1:%1 did not take NAV1_RADIO_SET_HZ (NAV1 shows "
                                                   "110.50); the panel sets NAV1's standby frequency and swaps it in")
                                        .arg(simulator->port())));
    link->tune(10930);
    link->start();
    // Allows 10 s instead of the usual 5, because the link must first notice that the direct event
    // was not taken before it turns to the standby.
    QTRY_COMPARE_WITH_TIMEOUT(simulator->value("NAV ACTIVE FREQUENCY:1").toDouble(), 109.30, 10000);
    // Every step from then on, through the standby.
    link->tune(10990);
    QTRY_COMPARE(simulator->value("NAV ACTIVE FREQUENCY:1").toDouble(), 109.90);
    QCOMPARE(simulator->events.last().first, QByteArray("NAV1_RADIO_SWAP"));
}

void tst_SimConnectLink::shouldWaitForAFlightToBeLoaded()
{
    simulator->loading = true;
    QSignalSpy aircraft(link.get(), &SimulatorLink::aircraftKnown);
    // Captures from before the start, so the line awaited below cannot be missed.
    LogCapture log;
    link->start();
    QTRY_VERIFY(log.lines.join(QLatin1Char('\n')).contains(QLatin1String("has no aircraft yet (exception 3)")));
    // Looked at only after the log line, when the link has already asked for the aircraft and been
    // refused.
    QCOMPARE(aircraft.count(), 0);
    simulator->load();
    QTRY_COMPARE(aircraft.count(), 1);
}

void tst_SimConnectLink::shouldLinkAgainAfterAQuitAndARestart()
{
    QSignalSpy linked(link.get(), &SimulatorLink::linked);
    QSignalSpy unlinked(link.get(), &SimulatorLink::unlinked);
    link->tune(11010);
    link->start();
    QTRY_COMPARE(linked.count(), 1);
    const quint16 port = simulator->port();
    simulator->quit();
    simulator.reset();
    QTRY_COMPARE(unlinked.count(), 1);
    // The simulator started again on its port: linked and tuned again.
    simulator = std::make_unique<SimConnectStandIn>();
    QVERIFY(simulator->listen(port));
    QTRY_COMPARE_WITH_TIMEOUT(linked.count(), 2, 15000);
    QTRY_COMPARE(simulator->value("NAV ACTIVE FREQUENCY:1").toDouble(), 110.10);
}

void tst_SimConnectLink::shouldShowTheReceiverAloneWithoutApproachStates()
{
    simulator->withoutApproachStates = true;
    QSignalSpy localizers(link.get(), &SimulatorLink::localizerChanged);
    LogCapture log;
    link->start();
    QTRY_VERIFY(log.lines.join(QLatin1Char('\n')).contains(QLatin1String("has no autopilot approach states")));
    // Set only after the log line, when the link has settled on doing without the approach states.
    // The receiver values alone must then be enough.
    simulator->set("NAV HAS NAV:1", 1);
    simulator->set("NAV HAS LOCALIZER:1", 1);
    QTRY_COMPARE(localizers.last().at(0).toInt(), int(SimulatorLink::LocalizerReceived));
}

void tst_SimConnectLink::shouldDropWhatNoSimConnectServerSends_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("said");
    // Whether the link is given up. If not, the packet is skipped and the link stays.
    QTest::addColumn<bool>("dropped");

    const auto u32s = &SimConnectStandIn::u32s;
    // A packet starts with three 32-bit numbers: its size in bytes with the header counted in, the
    // protocol and the receive id. A size of 8 cannot hold the 12 bytes of that header.
    QTest::newRow("a short packet") << u32s({8, 4}) << "sent a packet of 8 bytes, shorter than its header" << true;
    // Only 12 bytes are sent. The link has to refuse the announced size instead of waiting for the
    // rest.
    QTest::newRow("a size larger than any packet") << u32s({100000000, 4, 8})
                                                   << "sent a packet of 100000000 bytes, larger than any the panel "
                                                      "asks for"
                                                   << true;
    QTest::newRow("an unknown receive id") << u32s({12, 4, 99})
                                           << "sent a packet the panel does not read (receive id 99); ignored" << false;
    QTest::newRow("a protocol it does not speak") << u32s({12, 99, 3})
                                                  << "speaks SimConnect protocol 99, which the panel does not" << true;
    // Announces 40 bytes and sends 16, so 24 never come and only the time limit can end the wait.
    QTest::newRow("a stream that stalls mid-packet") << u32s({40, 4, 8, 1})
                                                     << "sent part of a packet and nothing more for 10 s" << true;
}

void tst_SimConnectLink::shouldDropWhatNoSimConnectServerSends()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, said);
    QFETCH(bool, dropped);
    QSignalSpy linked(link.get(), &SimulatorLink::linked);
    QSignalSpy unlinked(link.get(), &SimulatorLink::unlinked);
    LogCapture log;
    link->start();
    // The bytes go out only after the open has been answered, so they hit a working link and not
    // the opening exchange.
    QTRY_COMPARE(linked.count(), 1);
    simulator->sendRaw(bytes);
    // 15 s, because the stalled packet is reported only after 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(log.lines.join(QLatin1Char('\n')).contains(said), 15000);
    QCOMPARE(unlinked.count(), dropped ? 1 : 0);
    if (dropped) {
        // Tried again later, and linked again by a simulator that speaks.
        QTRY_COMPARE_WITH_TIMEOUT(linked.count(), 2, 15000);
    }
}

// A server that takes the connection and closes it before answering the
// open (a simulator still starting, another program on the port): said,
// and tried again after the link's wait, not at once.
void tst_SimConnectLink::shouldSayAServerThatClosesAtOnceAndTryLater()
{
    QTcpServer closing;
    QVERIFY(closing.listen(QHostAddress::LocalHost));
    QList<qint64> taken;
    QElapsedTimer clock;
    clock.start();
    // One newConnection signal can stand for several waiting clients, hence the loop.
    // deleteLater() leaves the socket alive until control is back in the event loop.
    connect(&closing, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *client = closing.nextPendingConnection()) {
            taken << clock.elapsed();
            client->close();
            client->deleteLater();
        }
    });
    // A link of its own, aimed at the closing server. The one from init() is never started here.
    SimConnectLink closed(nullptr, QStringLiteral("127.0.0.1"), closing.serverPort());
    QSignalSpy linked(&closed, &SimulatorLink::linked);
    LogCapture log;
    closed.start();
    QTRY_VERIFY_WITH_TIMEOUT(taken.size() >= 2, 15000);
    // The times are in milliseconds, so the second attempt must come at least 4 s after the first.
    // On failure the measured gap is printed.
    QVERIFY2(taken.at(1) - taken.at(0) >= 4000, qPrintable(QString::number(taken.at(1) - taken.at(0))));
    // Said once by the time the second connection arrives.
    QCOMPARE(log.lines.filter(QStringLiteral("closed the link before answering the open")).size(), 1);
    QCOMPARE(linked.count(), 0);
}

QTEST_GUILESS_MAIN(tst_SimConnectLink)
#include "tst_simconnectlink.moc"

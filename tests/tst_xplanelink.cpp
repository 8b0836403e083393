#include "logcapture.h"
#include "testsupport.h"
#include "xplanelink.h"
#include "xplanestandin.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The panel's side of X-Plane's UDP interface against a stand-in X-Plane,
// over real sockets in a network namespace of the test's own (its
// loopback carries the beacon's multicast).
class tst_XPlaneLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shouldLinkByTheBeaconAndTuneNav1();
    void shouldShowWhatX_PlaneReports_data();
    void shouldShowWhatX_PlaneReports();
    void shouldSubscribeAgainAfterARestart();
    void shouldCancelEverySubscriptionAtItsEnd();
    void shouldLinkANamedX_PlaneWithoutItsBeacon();
    void shouldIgnoreBeaconsOfOtherPrograms_data();
    void shouldIgnoreBeaconsOfOtherPrograms();
    void shouldIgnoreValuesItNeverAskedFor();
    void shouldSayWhenItCannotHearTheBeacon();

private:
    // Beacons until the link has subscribed, as X-Plane sends one a second.
    bool linkByBeacon();

    // Declared before the link, so that it also outlives the link if the members are destroyed
    // without cleanup().
    std::unique_ptr<XPlaneStandIn> xplane;
    std::unique_ptr<XPlaneLink> link;
};

void tst_XPlaneLink::initTestCase()
{
    // Only the presence of the variable counts: set to 0 or to nothing, it still takes this
    // branch.
    if (qEnvironmentVariableIsSet("LANTREL_NO_NETNS"))
        LANTREL_SKIP_MISSING("a network namespace of the test's own needs root; CI runs as root");
}

void tst_XPlaneLink::init()
{
    // Binds to a free port of its own, so the port differs from run to run and has to reach the
    // link through the beacon or setAddress().
    xplane = std::make_unique<XPlaneStandIn>();
    link = std::make_unique<XPlaneLink>();
}

void tst_XPlaneLink::cleanup()
{
    link.reset();
    xplane.reset();
}

bool tst_XPlaneLink::linkByBeacon()
{
    link->start();
    // The outer wait repeats the beacon and the inner one gives the link up to a second to
    // subscribe. A beacon sent before the link listens is lost, hence the repeats; the whole wait
    // gives up after about 10 seconds and returns false.
    return QTest::qWaitFor(
        [this] {
            // No further beacon once the first subscription is in, so a round that is still
            // arriving is not disturbed by another one.
            if (xplane->activeSubscriptions() == 0)
                xplane->sendBeacon();
            return QTest::qWaitFor([this] { return xplane->activeSubscriptions() == 12; }, 1000);
        },
        10000);
}

void tst_XPlaneLink::shouldLinkByTheBeaconAndTuneNav1()
{
    QSignalSpy linked(link.get(), &SimulatorLink::linked);
    // Tuned before there is anything to tune: the link has to keep the frequency, in hundredths of
    // a MHz (10810 is 108.10), and write it once linked.
    link->tune(10810);
    QVERIFY(linkByBeacon());
    // Linked once X-Plane answers, and then tuned, as a float.
    QCOMPARE(linked.count(), 0);
    // Twelve subscriptions alone do not make a link; the first values do, which is why the count
    // above is still 0.
    xplane->answer();
    QTRY_COMPARE(linked.count(), 1);
    // Put together from the beacon and the sender's address: version 120100 becomes 12.1.0, then
    // the computer's name.
    QCOMPARE(linked.at(0).at(0).toString(), QStringLiteral("X-Plane 12.1.0 on flightpc, 127.0.0.1"));
    QTRY_COMPARE(xplane->writes.size(), 1);
    QCOMPARE(xplane->writes.last().first, QByteArray("sim/cockpit2/radios/actuators/nav1_frequency_hz"));
    QCOMPARE(xplane->writes.last().second, 10810.0f);
    link->tune(10995);
    QTRY_COMPARE(xplane->writes.size(), 2);
    QCOMPARE(xplane->writes.last().second, 10995.0f);
}

void tst_XPlaneLink::shouldShowWhatX_PlaneReports_data()
{
    QTest::addColumn<float>("horizontal");
    QTest::addColumn<float>("vertical");
    QTest::addColumn<float>("approach");
    QTest::addColumn<float>("glideslopeStatus");
    QTest::addColumn<int>("localizer");
    QTest::addColumn<int>("glideslope");
    // Even this row expects one localizerChanged: the first answer is reported though it says that
    // nothing is received.
    QTest::newRow("nothing received") << 0.f << 0.f << 0.f << 0.f << int(SimulatorLink::NoLocalizer)
                                      << int(SimulatorLink::NoGlideslope);
    QTest::newRow("a localizer received") << 1.f << 0.f << 0.f << 0.f << int(SimulatorLink::LocalizerReceived)
                                          << int(SimulatorLink::NoGlideslope);
    QTest::newRow("localizer and glideslope received") << 1.f << 1.f << 0.f << 0.f
                                                       << int(SimulatorLink::LocalizerReceived)
                                                       << int(SimulatorLink::GlideslopeReceived);
    // An approach status of 1 turns the localizer from received to armed, while a glideslope
    // status of 1 still shows as plain received. Only a 2 there makes it captured, as the next row
    // has it.
    QTest::newRow("the approach armed") << 1.f << 1.f << 1.f << 1.f << int(SimulatorLink::ApproachArmed)
                                        << int(SimulatorLink::GlideslopeReceived);
    QTest::newRow("localizer and glideslope captured") << 1.f << 1.f << 2.f << 2.f
                                                       << int(SimulatorLink::ApproachCaptured)
                                                       << int(SimulatorLink::GlideslopeCaptured);
}

void tst_XPlaneLink::shouldShowWhatX_PlaneReports()
{
    QFETCH(float, horizontal);
    QFETCH(float, vertical);
    QFETCH(float, approach);
    QFETCH(float, glideslopeStatus);
    QFETCH(int, localizer);
    QFETCH(int, glideslope);
    QSignalSpy localizers(link.get(), &SimulatorLink::localizerChanged);
    QSignalSpy glideslopes(link.get(), &SimulatorLink::glideslopeChanged);
    QSignalSpy aircraft(link.get(), &SimulatorLink::aircraftKnown);
    QVERIFY(linkByBeacon());
    // Set after the subscriptions and before answer(), so that all values travel in one packet and
    // the localizer changes once, not step by step.
    xplane->values.insert("sim/cockpit2/radios/indicators/nav1_display_horizontal", horizontal);
    xplane->values.insert("sim/cockpit2/radios/indicators/nav1_display_vertical", vertical);
    xplane->values.insert("sim/cockpit2/autopilot/approach_status", approach);
    xplane->values.insert("sim/cockpit2/autopilot/glideslope_status", glideslopeStatus);
    // acf_ICAO is a byte array: each byte comes as a float.
    const QByteArray icao = "C172";
    // For C172, index 0 gets 67.0, the code of C. Elements not set here are answered as 0 if the
    // link asks for them, and must not show up in the name.
    for (int i = 0; i < icao.size(); ++i)
        xplane->values.insert(QByteArray("sim/aircraft/view/acf_ICAO[") + QByteArray::number(i) + ']', float(icao.at(i)));
    xplane->answer();
    QTRY_COMPARE(localizers.count(), 1);
    QCOMPARE(localizers.last().at(0).toInt(), localizer);
    // Not waited for: the glideslope and the aircraft come in the same packet as the localizer.
    QCOMPARE(glideslopes.last().at(0).toInt(), glideslope);
    QCOMPARE(aircraft.last().at(0).toString(), QStringLiteral("C172"));
    // The same values again change nothing.
    xplane->answer();
    // QTRY_COMPARE passes at once when the count is already 1, so the event loop gets a turn first
    // in which a second signal could arrive.
    QTest::qWait(0);
    QTRY_COMPARE(localizers.count(), 1);
}

void tst_XPlaneLink::shouldSubscribeAgainAfterARestart()
{
    QSignalSpy linked(link.get(), &SimulatorLink::linked);
    QSignalSpy unlinked(link.get(), &SimulatorLink::unlinked);
    link->tune(11030);
    QVERIFY(linkByBeacon());
    xplane->answer();
    QTRY_COMPARE(linked.count(), 1);
    QTRY_COMPARE(xplane->writes.size(), 1);
    // A restarted X-Plane forgets every subscription and says nothing.
    xplane->restart();
    // Silence is the only sign of the restart, so the link needs time to notice it; the usual 5
    // seconds of QTRY_COMPARE may not be enough.
    QTRY_COMPARE_WITH_TIMEOUT(unlinked.count(), 1, 15000);
    // The test sends no new beacon here: the link subscribes again at the address it already
    // knows.
    QTRY_COMPARE_WITH_TIMEOUT(xplane->activeSubscriptions(), 12, 15000);
    xplane->answer();
    QTRY_COMPARE(linked.count(), 2);
    // Tuned again: the restarted X-Plane has its own frequency.
    QTRY_COMPARE(xplane->writes.size(), 2);
    QCOMPARE(xplane->writes.last().second, 11030.0f);
}

void tst_XPlaneLink::shouldCancelEverySubscriptionAtItsEnd()
{
    QVERIFY(linkByBeacon());
    link.reset();
    QTRY_COMPARE(xplane->activeSubscriptions(), 0);
    QCOMPARE(xplane->clients(), 1);
}

void tst_XPlaneLink::shouldLinkANamedX_PlaneWithoutItsBeacon()
{
    QSignalSpy linked(link.get(), &SimulatorLink::linked);
    link->setAddress(QHostAddress::LocalHost, xplane->port());
    link->start();
    QTRY_COMPARE(xplane->activeSubscriptions(), 12);
    xplane->answer();
    QTRY_COMPARE(linked.count(), 1);
    // Without a beacon neither version nor computer name is known, so only the address is left to
    // show.
    QCOMPARE(linked.at(0).at(0).toString(), QStringLiteral("X-Plane on 127.0.0.1"));
}

void tst_XPlaneLink::shouldIgnoreBeaconsOfOtherPrograms_data()
{
    QTest::addColumn<int>("host");
    QTest::addColumn<int>("role");
    // Number of bytes to keep of the beacon, or -1 for all of it. A row with foreign bytes sends
    // those instead, and its host, role and cutAt go unused.
    QTest::addColumn<int>("cutAt");
    QTest::addColumn<QByteArray>("foreign");
    QTest::addColumn<QString>("said");
    QTest::newRow("PlaneMaker") << 2 << 1 << -1 << QByteArray()
                                << "X-Plane: the beacon of PlaneMaker on flightpc (127.0.0.1) is not X-Plane's; ignored";
    QTest::newRow("an external visual") << 1 << 2 << -1 << QByteArray()
                                        << "X-Plane: flightpc (127.0.0.1) is an external visual; the panel links with "
                                           "the master X-Plane only";
    QTest::newRow("an instructor station") << 1 << 3 << -1 << QByteArray()
                                           << "X-Plane: flightpc (127.0.0.1) is an instructor station; the panel "
                                              "links with the master X-Plane only";
    // 12 bytes end inside the fixed part: 5 of tag, 2 of beacon version, 4 of host and only 1 of
    // the 4 version bytes.
    QTest::newRow("a beacon cut short") << 1 << 1 << 12 << QByteArray()
                                        << "X-Plane: a packet from 127.0.0.1 on the beacon port is a beacon cut short "
                                           "(12 bytes); ignored";
    QTest::newRow("another program's packet") << 1 << 1 << -1 << QByteArray("NOTIFY * HTTP/1.1\r\n")
                                              << "X-Plane: a packet from 127.0.0.1 on the beacon port is not an "
                                                 "X-Plane beacon; ignored";
}

void tst_XPlaneLink::shouldIgnoreBeaconsOfOtherPrograms()
{
    QFETCH(int, host);
    QFETCH(int, role);
    QFETCH(int, cutAt);
    QFETCH(QByteArray, foreign);
    QFETCH(QString, said);
    const QString line = QStringLiteral("Lantrel: ") + said;
    // Announced before the link starts, and with the exact text: QtTest fails the test if the
    // message never comes.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(line));
    LogCapture log;
    link->start();
    // Sent until it is heard (the group is joined as the link starts).
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (foreign.isEmpty())
                xplane->sendBeacon(host, quint32(role), "flightpc", cutAt);
            else
                XPlaneStandIn::sendToBeaconGroup(foreign);
            return QTest::qWaitFor([&] { return log.lines.contains(line); }, 200);
        },
        10000));
    // Then the real X-Plane: one round of subscriptions, its own.
    QVERIFY(linkByBeacon());
    // Counts every subscription packet, repeats and cancels included, so 12 means exactly one
    // round. linkByBeacon() called start() a second time, and that must not add another.
    QCOMPARE(xplane->subscriptionPackets, 12);
}

void tst_XPlaneLink::shouldIgnoreValuesItNeverAskedFor()
{
    QSignalSpy localizers(link.get(), &SimulatorLink::localizerChanged);
    QVERIFY(linkByBeacon());
    QTest::ignoreMessage(QtWarningMsg, "Lantrel: X-Plane: X-Plane 12.1.0 on flightpc, 127.0.0.1 sent a value for "
                                       "subscription 99, which the panel never asked for; ignored");
    QByteArray packet("RREF,");
    // The unknown index comes first on purpose: the link has to skip that pair and read on, not
    // drop the rest of the packet. Index 0 must be the localizer's dataref for the check below to
    // hold, so a new order of subscriptions in the link needs a change here.
    for (const auto &pair : {qMakePair(qint32(99), 5.0f), qMakePair(qint32(0), 1.0f)}) {
        char bytes[8];
        qToLittleEndian(pair.first, bytes);
        qToLittleEndian(pair.second, bytes + 4);
        packet += QByteArray(bytes, 8);
    }
    xplane->sendToClients(packet);
    // The index it asked for still counts.
    QTRY_COMPARE(localizers.count(), 1);
    QCOMPARE(localizers.last().at(0).toInt(), int(SimulatorLink::LocalizerReceived));
}

void tst_XPlaneLink::shouldSayWhenItCannotHearTheBeacon()
{
    // Not a multicast group: no network can carry the beacon there.
    XPlaneDiscovery nowhere;
    // The link made by init() is left unstarted; this test needs one built with its own discovery
    // settings.
    nowhere.group = QHostAddress::LocalHost;
    XPlaneLink deaf(nullptr, nowhere);
    // The part in brackets is left open, as it may differ between systems.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Lantrel: X-Plane: cannot listen for X-Plane's beacon on "
                                                           "127.0.0.1 port 49707 \\(.*\\); name X-Plane's address "
                                                           "with --simulator-address$")));
    // No event loop runs after this call, so the warning has to come from start() itself.
    deaf.start();
}

QTEST_GUILESS_MAIN(tst_XPlaneLink)
#include "tst_xplanelink.moc"

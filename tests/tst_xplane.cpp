#include "onefreqdigitviewer.h"
#include "panelprocess.h"
#include "xplanestandin.h"

// A pilot's flight with X-Plane and nothing installed in it: the real panel
// with no option, a stand-in X-Plane that only sends its beacon and answers
// as X-Plane's UDP interface does, in a network namespace of the test's own
// (its loopback carries the beacon's multicast). The panel links, tunes
// NAV1 with a float, lights its LEDs from the datarefs, retunes at a real
// click, subscribes again after a restart and cancels every subscription
// as it ends.
class tst_XPlane : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shouldTuneXPlaneThroughItsOwnInterface();
};

void tst_XPlane::initTestCase()
{
    if (qEnvironmentVariableIsSet("LANTREL_NO_NETNS"))
        LANTREL_SKIP_MISSING("a network namespace of the test's own needs root; CI runs as root");
    OneFreqDigitViewer::loadDigitImages();
    LedViewer::loadLedImages();
}

void tst_XPlane::shouldTuneXPlaneThroughItsOwnInterface()
{
    XPlaneStandIn xplane;
    PanelProcess panel;
    // 110.30.
    panel.seed(QPoint(200, 150), 2, 2);
    QVERIFY(panel.runUntilShown());
    // X-Plane's beacon, once a second, until the panel has subscribed.
    QVERIFY(QTest::qWaitFor(
        [&] {
            xplane.sendBeacon();
            return QTest::qWaitFor([&] { return xplane.activeSubscriptions() == 12; }, 1000);
        },
        20000));
    xplane.values.insert("sim/cockpit2/radios/indicators/nav1_display_horizontal", 1.0f);
    xplane.values.insert("sim/cockpit2/radios/indicators/nav1_display_vertical", 1.0f);
    xplane.values.insert("sim/cockpit2/autopilot/approach_status", 1.0f);
    xplane.values.insert("sim/aircraft/view/acf_ICAO[0]", float('B'));
    xplane.values.insert("sim/aircraft/view/acf_ICAO[1]", float('7'));
    xplane.values.insert("sim/aircraft/view/acf_ICAO[2]", float('3'));
    xplane.values.insert("sim/aircraft/view/acf_ICAO[3]", float('8'));
    // Linked and tuned as X-Plane answers: the aircraft known, a localizer
    // with the approach armed, a glideslope received.
    QVERIFY(QTest::qWaitFor(
        [&] {
            xplane.answer();
            return QTest::qWaitFor([&] { return panel.showsLed(0, LedGreen); }, 200);
        },
        10000));
    QTRY_VERIFY_WITH_TIMEOUT(panel.showsLed(2, LedOrange), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(panel.showsLed(1, LedOrange), 5000);
    QTRY_VERIFY(!xplane.writes.isEmpty());
    QCOMPARE(xplane.writes.first().first, QByteArray("sim/cockpit2/radios/actuators/nav1_frequency_hz"));
    QCOMPARE(xplane.writes.first().second, 11030.0f);

    // A real click on the right knob: 110.35.
    panel.click(QPoint(112, 65));
    QTRY_COMPARE_WITH_TIMEOUT(xplane.writes.last().second, 11035.0f, 5000);

    // X-Plane restarted: silence, the top LED red, subscribed again, tuned.
    xplane.restart();
    QTRY_VERIFY_WITH_TIMEOUT(panel.showsLed(0, LedRed), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(xplane.activeSubscriptions(), 12, 15000);
    const int writes = xplane.writes.size();
    xplane.answer();
    QTRY_VERIFY_WITH_TIMEOUT(xplane.writes.size() > writes, 5000);
    QCOMPARE(xplane.writes.last().second, 11035.0f);

    // The panel ends: nothing is left subscribed in X-Plane.
    QVERIFY(panel.stop());
    QTRY_COMPARE(xplane.activeSubscriptions(), 0);
}

QTEST_MAIN(tst_XPlane)
#include "tst_xplane.moc"

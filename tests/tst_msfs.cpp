#include "onefreqdigitviewer.h"
#include "panelprocess.h"
#include "simconnectstandin.h"

// A pilot's flight with Microsoft Flight Simulator on another computer,
// through SimConnect over TCP, nothing installed in the simulator: the real
// panel with --simulator msfs --simulator-address, the stand-in SimConnect
// server (proven by node-simconnect) as the simulator.
class tst_Msfs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shouldTuneMsfsThroughSimConnect();
};

void tst_Msfs::initTestCase()
{
    OneFreqDigitViewer::loadDigitImages();
    LedViewer::loadLedImages();
}

void tst_Msfs::shouldTuneMsfsThroughSimConnect()
{
    auto simulator = std::make_unique<SimConnectStandIn>();
    QVERIFY(simulator->listen());
    const quint16 port = simulator->port();
    PanelProcess panel;
    // 108.10.
    panel.seed(QPoint(200, 150), 0, 0);
    panel.extraArguments = QStringList{QStringLiteral("--simulator"), QStringLiteral("msfs"),
                                       QStringLiteral("--simulator-address"), QStringLiteral("127.0.0.1:%1").arg(port)};
    QVERIFY(panel.runUntilShown());

    // Linked, the aircraft known, and NAV1 tuned.
    QTRY_VERIFY_WITH_TIMEOUT(panel.showsLed(0, LedGreen), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(simulator->value("NAV ACTIVE FREQUENCY:1").toDouble(), 108.10, 5000);
    // A localizer and a glideslope received, the approach armed.
    for (const char *name : {"NAV HAS NAV:1", "NAV HAS LOCALIZER:1", "NAV HAS GLIDE SLOPE:1", "AUTOPILOT APPROACH ARM"})
        simulator->set(name, 1);
    QTRY_VERIFY_WITH_TIMEOUT(panel.showsLed(2, LedOrange), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(panel.showsLed(1, LedOrange), 5000);

    // A real click on the right knob: 108.15.
    panel.click(QPoint(112, 65));
    QTRY_COMPARE_WITH_TIMEOUT(simulator->value("NAV ACTIVE FREQUENCY:1").toDouble(), 108.15, 5000);

    // The simulator quits: the top LED goes red.
    simulator->quit();
    simulator.reset();
    QTRY_VERIFY_WITH_TIMEOUT(panel.showsLed(0, LedRed), 5000);
    // Started again: linked and tuned again by itself.
    simulator = std::make_unique<SimConnectStandIn>();
    QVERIFY(simulator->listen(port));
    QTRY_VERIFY_WITH_TIMEOUT(panel.showsLed(0, LedGreen), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(simulator->value("NAV ACTIVE FREQUENCY:1").toDouble(), 108.15, 5000);
    QVERIFY(panel.stop());
}

QTEST_MAIN(tst_Msfs)
#include "tst_msfs.moc"

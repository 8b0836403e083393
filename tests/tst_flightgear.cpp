#include "onefreqdigitviewer.h"
#include "panelprocess.h"

#include <QDir>
#include <QTcpSocket>

#include <csignal>

// A real FlightGear (Debian's, 2020.3) and the real panel with no option:
// the panel finds FlightGear's property server on this computer, tunes
// NAV1, lights its LEDs from the receiver's flags, retunes at a real
// click, and goes red when FlightGear closes. FlightGear runs on an X
// server of its own with Mesa's software OpenGL, in the test's network
// namespace (its server listens on every interface), at a low priority and
// frame rate so that two cores carry it beside the other tests.
class tst_FlightGear : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void shouldTuneFlightGearAndFollowItsReceiver();

private:
    bool startFlightGear(const QString &homeName);
    void stopFlightGear();
    // FlightGear's answer to one get, in data mode: the value alone.
    QString property(const QByteArray &path, int timeoutMs = 5000);
    // Waits, by the clock, until FlightGear's NAV1 is tuned to mhz.
    bool tunedTo(double mhz, int timeoutMs);
    bool connectToFlightGear();

    QTemporaryDir home;
    QProcess *flightGear = nullptr;
    QTcpSocket server;
};

namespace {

const char FlightGear[] = "/usr/games/fgfs";
// The navigation database FlightGear builds at its first start (minutes on
// a loaded machine), kept for this machine's later runs.
const char NavigationCache[] = "navdata_2020_3.cache";

QString machineCache()
{
    return testSetting("LANTREL_MACHINE_CACHE") + QStringLiteral("/flightgear");
}

} // namespace

void tst_FlightGear::initTestCase()
{
    if (qEnvironmentVariableIsSet("LANTREL_NO_NETNS"))
        LANTREL_SKIP_MISSING("FlightGear runs in a network namespace of the test's own, which needs root; CI runs as root");
    if (!QFile::exists(QLatin1String(FlightGear)))
        LANTREL_SKIP_MISSING("FlightGear (Debian's flightgear) is not installed; the README's test command installs it");
    OneFreqDigitViewer::loadDigitImages();
    LedViewer::loadLedImages();
}

void tst_FlightGear::cleanup()
{
    stopFlightGear();
}

bool tst_FlightGear::startFlightGear(const QString &homeName)
{
    // A fresh home: the c172p would restore NAV1 from an earlier flight.
    const QString fgHome = home.filePath(homeName);
    QDir().mkpath(fgHome);
    QFile::copy(machineCache() + QLatin1Char('/') + QLatin1String(NavigationCache),
                fgHome + QLatin1Char('/') + QLatin1String(NavigationCache));
    flightGear = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FG_HOME"), fgHome);
    environment.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    flightGear->setProcessEnvironment(environment);
    flightGear->setProcessChannelMode(QProcess::MergedChannels);
    flightGear->setStandardOutputFile(home.filePath(QStringLiteral("fgfs.log")));
    QStringList arguments{QStringLiteral("nice"), QStringLiteral("-n"), QStringLiteral("10"),
                          QStringLiteral("xvfb-run"), QStringLiteral("-a"), QStringLiteral("-s"),
                          QStringLiteral("-screen 0 640x480x24 -nolisten tcp"),
                          // 2020.3 ends in libdbus without a session bus.
                          QStringLiteral("dbus-run-session"), QStringLiteral("--"), QLatin1String(FlightGear)};
    // The c172p at the threshold of KSFO's runway 28L, where every ILS of
    // the airport is received; what would cost a software renderer most
    // is off (drawing the terrain makes it one frame a second).
    for (const char *option :
         {"--aircraft=c172p", "--airport=KSFO", "--runway=28L", "--timeofday=noon", "--telnet=5401",
          "--geometry=200x150", "--max-fps=10", "--disable-sound", "--disable-terrasync",
          "--disable-real-weather-fetch", "--disable-ai-traffic", "--disable-ai-models", "--disable-fgcom",
          "--disable-splash-screen", "--disable-hud", "--disable-panel", "--disable-random-objects",
          "--disable-random-vegetation", "--disable-random-buildings", "--disable-clouds", "--disable-clouds3d",
          "--fog-fastest", "--disable-specular-highlight", "--disable-save-on-exit", "--disable-freeze",
          "--prop:/sim/rendering/draw-mask/terrain=false", "--prop:/sim/rendering/draw-mask/models=false",
          "--prop:/sim/rendering/draw-mask/aircraft=false", "--prop:/sim/rendering/draw-mask/clouds=false"})
        arguments << QLatin1String(option);
    // In a session of its own, ended whole: xvfb-run, the bus, FlightGear.
    flightGear->start(QStringLiteral("setsid"), arguments);
    return flightGear->waitForStarted(10000);
}

void tst_FlightGear::stopFlightGear()
{
    if (!flightGear)
        return;
    if (flightGear->state() != QProcess::NotRunning) {
        ::kill(-pid_t(flightGear->processId()), SIGKILL);
        flightGear->waitForFinished(10000);
    }
    if (QTest::currentTestFailed()) {
        QFile log(home.filePath(QStringLiteral("fgfs.log")));
        if (log.open(QIODevice::ReadOnly))
            qInfo("FlightGear said, at the end:\n%s", log.readAll().right(3000).constData());
    }
    delete flightGear;
    flightGear = nullptr;
}

// Connects once and waits: a loading FlightGear takes connections long
// before it answers.
bool tst_FlightGear::connectToFlightGear()
{
    return QTest::qWaitFor(
        [this] {
            if (server.state() == QAbstractSocket::ConnectedState)
                return true;
            server.abort();
            server.connectToHost(QHostAddress::LocalHost, 5401);
            return server.waitForConnected(1000) || (QTest::qWait(1000), false);
        },
        120000);
}

QString tst_FlightGear::property(const QByteArray &path, int timeoutMs)
{
    server.write("get " + path + "\r\n");
    if (!QTest::qWaitFor([this] { return server.canReadLine(); }, timeoutMs))
        return QString();
    return QString::fromUtf8(server.readLine()).trimmed();
}

bool tst_FlightGear::tunedTo(double mhz, int timeoutMs)
{
    QString last;
    const bool tuned = QTest::qWaitFor(
        [&] {
            last = property("/instrumentation/nav[0]/frequencies/selected-mhz");
            return qFuzzyCompare(last.toDouble(), mhz);
        },
        timeoutMs);
    if (!tuned)
        qWarning("FlightGear's NAV1 is at \"%s\", not %.2f", qPrintable(last), mhz);
    return tuned;
}

void tst_FlightGear::shouldTuneFlightGearAndFollowItsReceiver()
{
    QVERIFY(startFlightGear(QStringLiteral("fghome")));
    PanelProcess panel;
    // 109.55: ISFO, the ILS of runway 28L.
    panel.seed(QPoint(200, 150), 1, 5);
    QVERIFY(panel.runUntilShown());

    QVERIFY2(connectToFlightGear(), "FlightGear's property server did not take a connection within two minutes");
    // FlightGear answers only once it has loaded: 15 to 30 s here, more
    // on a loaded machine.
    server.write("data\r\n");
    QVERIFY2(!property("/sim/aircraft", 180000).isEmpty(), "FlightGear did not answer within three minutes");
    // The c172p stands with its battery and avionics off, and a radio
    // without power reads nothing: the pilot's first two switches. The
    // aircraft's own start-up may set them back while it finishes
    // loading: set until NAV1 has its volts.
    QString volts;
    const bool powered = QTest::qWaitFor(
        [&] {
            server.write("set /controls/switches/master-bat true\r\nset /controls/switches/master-avionics true\r\n");
            volts = property("/systems/electrical/outputs/nav[0]");
            return volts.toDouble() >= 1.0 || (QTest::qWait(500), false);
        },
        60000);
    QVERIFY2(powered, qPrintable(QStringLiteral("NAV1 has %1 V").arg(volts)));
    // Keep the cache of the navigation database for this machine's next run.
    const QString cached = machineCache() + QLatin1Char('/') + QLatin1String(NavigationCache);
    if (!QFile::exists(cached) && QDir().mkpath(machineCache()))
        QFile::copy(home.filePath(QStringLiteral("fghome/")) + QLatin1String(NavigationCache), cached);

    // Tuned by the panel, with nothing installed in FlightGear.
    QVERIFY(tunedTo(109.55, 60000));
    // Linked and the aircraft known, the localizer received, the
    // glideslope received.
    QTRY_VERIFY_WITH_TIMEOUT(panel.showsLed(0, LedGreen), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(panel.showsLed(2, LedBlue), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(panel.showsLed(1, LedOrange), 30000);

    // A real click on the right knob: 109.70.
    panel.click(QPoint(112, 65));
    QVERIFY(tunedTo(109.70, 30000));

    // FlightGear closed: the top LED goes red.
    stopFlightGear();
    QTRY_VERIFY_WITH_TIMEOUT(panel.showsLed(0, LedRed), 15000);

    // Started again: found again, and tuned to the panel's frequency.
    server.abort();
    QVERIFY(startFlightGear(QStringLiteral("fghome-again")));
    QVERIFY2(connectToFlightGear(), "FlightGear's property server did not take a connection within two minutes");
    server.write("data\r\n");
    QVERIFY(tunedTo(109.70, 180000));
    QTRY_VERIFY_WITH_TIMEOUT(panel.showsLed(0, LedGreen), 30000);
    QVERIFY(panel.stop());
}

QTEST_MAIN(tst_FlightGear)
#include "tst_flightgear.moc"

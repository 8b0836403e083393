#include "foldersnapshot.h"
#include "panelprocess.h"

#include <QDirIterator>
#include <QFileInfo>

// A pilot's first flight with each simulator whose Lua hosts sockets: the
// hook-up installed by the real program's --hook-up, the simulator played
// by a stand-in written from its documented behaviour (lua/tests/hosts),
// running the installed files under that simulator's own Lua, the real
// panel on a real X server turned by the real pointer, over real TCP; and
// --unhook leaving the simulator's folder as it was.
class tst_Simulators : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shouldTuneXPlaneAndFollowItsNav1();
    void shouldTuneTheA10cInDcsWorldBesideAnotherTool();

private:
    QProcess *startHost(const QString &lua, const QString &host, const QStringList &arguments,
                        const QString &workingFolder = QString());
    bool waitForOutput(QProcess *host, const QByteArray &text, QByteArray *before = nullptr);
    bool showsLeds(int led0, int led1, int led2);
    int hookUp(const QStringList &arguments, QByteArray *said);
    int connections();

    PanelProcess *panel = nullptr;
    QList<QProcess *> hosts;
    QHash<QProcess *, QByteArray> output;
};

void tst_Simulators::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        LANTREL_SKIP_MISSING("needs a real X server (the test runs under xvfb-run)");
    LedViewer::loadLedImages();
}

void tst_Simulators::init()
{
    panel = new PanelProcess;
    panel->seed(QPoint(100, 100), 0, 0);
    QVERIFY(panel->runUntilShown());
}

void tst_Simulators::cleanup()
{
    for (QProcess *host : qAsConst(hosts)) {
        host->kill();
        host->waitForFinished(5000);
        if (QTest::currentTestFailed())
            qInfo("The simulator said:\n%s", (output.value(host) + host->readAll()).constData());
        delete host;
    }
    hosts.clear();
    output.clear();
    delete panel;
}

QProcess *tst_Simulators::startHost(const QString &lua, const QString &host, const QStringList &arguments,
                                    const QString &workingFolder)
{
    auto *process = new QProcess;
    process->setProcessChannelMode(QProcess::MergedChannels);
    if (!workingFolder.isEmpty())
        process->setWorkingDirectory(workingFolder);
    process->start(lua, QStringList{sourcePath(QStringLiteral("/lua/tests/hosts/")) + host} + arguments);
    hosts.append(process);
    return process;
}

// A host starts more slowly than the fake simulator: a longer wait.
bool tst_Simulators::waitForOutput(QProcess *host, const QByteArray &text, QByteArray *before)
{
    return ::waitForOutput(host, output[host], text, 15000, before);
}


bool tst_Simulators::showsLeds(int led0, int led1, int led2)
{
    return QTest::qWaitFor(
        [&] { return panel->showsLed(0, led0) && panel->showsLed(1, led1) && panel->showsLed(2, led2); }, 15000);
}

// The real program's --hook-up or --unhook, in the panel's session.
int tst_Simulators::hookUp(const QStringList &arguments, QByteArray *said)
{
    const auto run = panel->launch(arguments);
    if (!run->waitForFinished(15000))
        return -1;
    *said = run->readAllStandardOutput() + run->readAllStandardError();
    return run->exitStatus() == QProcess::NormalExit ? run->exitCode() : -1;
}

int tst_Simulators::connections()
{
    return panel->readLog().count("Sever connected with socket");
}

void tst_Simulators::shouldTuneXPlaneAndFollowItsNav1()
{
    QTemporaryDir xplane;
    const QString flyWithLua = xplane.path() + QStringLiteral("/Resources/plugins/FlyWithLua/");
    QVERIFY(QDir().mkpath(flyWithLua + QStringLiteral("Modules")));
    // FlyWithLua NG ships LuaSocket's Lua half in Modules/: Debian's, for
    // the LuaJIT the stand-in runs.
    QVERIFY(QFile::copy(QStringLiteral("/usr/share/lua/5.1/socket.lua"), flyWithLua + QStringLiteral("Modules/socket.lua")));
    // Another script of the pilot's, sorted before ours, running every frame.
    lay(flyWithLua, Files{{QStringLiteral("Scripts/another.lua"),
                           "another_frames = 0\n"
                           "do_every_frame(\"another_frames = another_frames + 1 "
                           "if another_frames % 25 == 0 then logMsg('another script frame') end\")\n"}});
    const Files before = snapshot(xplane.path());

    QByteArray said;
    QCOMPARE(hookUp({QStringLiteral("--hook-up"), QStringLiteral("xplane"), xplane.path()}, &said), 0);
    QVERIFY2(said.contains("X-Plane's hook-up is in"), said.constData());

    QProcess *sim = startHost(testSetting("LUAJIT_INTERPRETER"), QStringLiteral("flywithlua.lua"),
                              {xplane.path(), QStringLiteral("--icao"), QStringLiteral("B738")});
    // Within a second of linking, NAV1 has the panel's frequency.
    QVERIFY(waitForOutput(sim, "dataref sim/cockpit2/radios/actuators/nav1_frequency_hz 10810\n"));
    QVERIFY(showsLeds(LedGreen, LedRed, LedRed));
    panel->click(QPoint(112, 65), 1);
    QVERIFY(waitForOutput(sim, "nav1_frequency_hz 10815\n"));
    panel->click(QPoint(60, 65), 1);
    QVERIFY(waitForOutput(sim, "nav1_frequency_hz 10915\n"));

    // NAV1 receives the localizer, the approach mode arms and captures; the
    // glideslope is received and captured.
    tell(sim, "set sim/cockpit2/radios/indicators/nav1_display_horizontal 1");
    QVERIFY(showsLeds(LedGreen, LedRed, LedBlue));
    tell(sim, "set sim/cockpit2/autopilot/approach_status 1");
    QVERIFY(showsLeds(LedGreen, LedRed, LedOrange));
    tell(sim, "set sim/cockpit2/radios/indicators/nav1_display_vertical 1");
    QVERIFY(showsLeds(LedGreen, LedOrange, LedOrange));
    tell(sim, "set sim/cockpit2/autopilot/approach_status 2");
    tell(sim, "set sim/cockpit2/autopilot/glideslope_status 2");
    QVERIFY(showsLeds(LedGreen, LedGreen, LedGreen));
    QVERIFY(waitForOutput(sim, "log another script frame\n"));

    // Another aircraft: FlyWithLua runs the exit code, closes the Lua state
    // and loads every script into a new one. One link, linked again.
    const int linkedBefore = connections();
    tell(sim, "icao VX2T");
    QVERIFY(waitForOutput(sim, "loaded 2\n"));
    QVERIFY(waitForOutput(sim, "nav1_frequency_hz 10915\n"));
    QVERIFY(showsLeds(LedOrange, LedGreen, LedGreen));
    QCOMPARE(connections(), linkedBefore + 1);
    panel->click(QPoint(112, 65), 1);
    QVERIFY(waitForOutput(sim, "nav1_frequency_hz 10930\n"));
    QVERIFY(waitForOutput(sim, "log another script frame\n"));
    QCOMPARE(connections(), linkedBefore + 1);
    QVERIFY2(!output[sim].contains("stopped"), output[sim].constData());

    tell(sim, "quit");
    QVERIFY(sim->waitForFinished(10000));
    QVERIFY(showsLeds(LedRed, LedRed, LedRed));
    QCOMPARE(hookUp({QStringLiteral("--unhook"), QStringLiteral("xplane"), xplane.path()}, &said), 0);
    QVERIFY2(said.contains("X-Plane's hook-up is gone"), said.constData());
    QCOMPARE(snapshot(xplane.path()), before);
}

void tst_Simulators::shouldTuneTheA10cInDcsWorldBesideAnotherTool()
{
    QTemporaryDir savedGames;
    const QString dcs = savedGames.path() + QStringLiteral("/DCS.openbeta");
    // Another tool's Export.lua, keeping and calling what was there before
    // it, its last line without a line feed.
    lay(dcs, Files{{QStringLiteral("Scripts/Export.lua"),
                    "-- another tool\r\n"
                    "local frames, previous = 0, LuaExportAfterNextFrame\r\n"
                    "function LuaExportAfterNextFrame()\r\n"
                    "    frames = frames + 1\r\n"
                    "    if frames % 25 == 0 then print(\"another tool frame\") end\r\n"
                    "    if previous then previous() end\r\n"
                    "end"}});
    const Files before = snapshot(savedGames.path());

    QByteArray said;
    QCOMPARE(hookUp({QStringLiteral("--hook-up"), QStringLiteral("dcs"), dcs}, &said), 0);
    QVERIFY2(said.contains("DCS World's hook-up is in"), said.constData());

    QTemporaryDir install;
    QProcess *sim = startHost(testSetting("LUA51_INTERPRETER"), QStringLiteral("dcs.lua"),
                              {dcs, install.path(), QStringLiteral("--aircraft"), QStringLiteral("A-10C"),
                               QStringLiteral("--winsock")},
                              install.path());
    // 108.10: the MHz knob at 0, the channel knob at 0.
    QVERIFY(waitForOutput(sim, "command 53 3002 0.0\ncommand 53 3003 0.0\n"));
    QVERIFY(showsLeds(LedGreen, LedRed, LedRed));
    panel->click(QPoint(112, 65), 1);
    QVERIFY(waitForOutput(sim, "command 53 3002 0.0\ncommand 53 3003 0.1\n"));
    panel->click(QPoint(60, 65), 3);
    QVERIFY(waitForOutput(sim, "command 53 3002 0.3\ncommand 53 3003 0.1\n"));

    // The course and then the glideslope warning flags go away.
    tell(sim, "argument 19 0");
    QVERIFY(showsLeds(LedGreen, LedRed, LedBlue));
    tell(sim, "argument 26 0");
    QVERIFY(showsLeds(LedGreen, LedOrange, LedBlue));
    QVERIFY(waitForOutput(sim, "another tool frame\n"));

    // LuaExportStop unlinks.
    tell(sim, "stop");
    QVERIFY(showsLeds(LedRed, LedRed, LedRed));

    // The next mission, in another aircraft: linked and named, its radios
    // left alone, and DCS's log says so once.
    tell(sim, "aircraft F-16C_50");
    tell(sim, "start");
    QVERIFY(showsLeds(LedGreen, LedRed, LedRed));
    QVERIFY(waitForOutput(sim, "log LANTREL the F-16C_50's ILS is not tuned by Lantrel"));
    panel->click(QPoint(112, 65), 1);
    // Back in the A-10C, the receiver gets the newest frequency, 111.30;
    // nothing was commanded meanwhile.
    tell(sim, "aircraft A-10C");
    QByteArray meanwhile;
    QVERIFY(waitForOutput(sim, "command 53 3002 0.3\ncommand 53 3003 0.2\n", &meanwhile));
    QVERIFY2(!meanwhile.contains("command"), meanwhile.constData());
    QCOMPARE(meanwhile.count("not tuned"), 0);
    QVERIFY(waitForOutput(sim, "another tool frame\n"));
    QVERIFY2(!output[sim].contains("error"), output[sim].constData());

    tell(sim, "quit");
    QVERIFY(sim->waitForFinished(10000));
    QCOMPARE(hookUp({QStringLiteral("--unhook"), QStringLiteral("dcs"), dcs}, &said), 0);
    QCOMPARE(snapshot(savedGames.path()), before);
}

QTEST_MAIN(tst_Simulators)
#include "tst_simulators.moc"

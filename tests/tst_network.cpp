/*
 * Runs the panel and small Lua programs in separate network namespaces, then judges the link by
 * the panel's log, exit codes and what the programs print. initTestCase() builds the namespaces
 * once and the tests share them, so a test that changes an address or a link has to put it back.
 * The panel, the simulator script and the port holder are started on the heap and kept in a shared
 * list, which cleanup() kills and empties after each test. Short-lived helpers live on the stack
 * of the function that waits for them. Most waits are on a log line or on output, because the
 * order in which the two sides act decides what a test proves.
 */
#include "realpanel.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

// The panel on a cockpit computer and the simulator on another, as two
// network namespaces this test makes itself: "cockpit" at 10.77.0.1, and
// "simulator" holding 10.77.0.2 (allowed) and 10.77.0.3 (not), joined by a
// veth pair. Nothing else is addressed; both are removed at the end.
class tst_Network : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void shouldRefuseToListenWithoutAllowedPeers();
    void shouldLinkTheAllowedSimulatorAndCloseOnStrangers_data();
    void shouldLinkTheAllowedSimulatorAndCloseOnStrangers();
    void shouldLinkOnceTheListenAddressArrives();
    void shouldUnlinkASimulatorWhoseComputerVanishes();
    void shouldSayWhenAnotherProgramHoldsThePortOnTheNetwork();

private:
    bool ip(const QStringList &arguments);
    RealPanel *startPanel(const QStringList &arguments, const QVariantMap &settings = QVariantMap());
    QProcess *startSimulator(const QString &host);
    QByteArray strangerReads(const QString &host);

    QString cockpit;
    QString simulator;
    QString cockpitLink;
    QString simulatorLink;
    // Set once the first namespace exists. QtTest calls cleanupTestCase() even when initTestCase()
    // skipped or failed, and while this is false there is nothing to remove.
    bool made = false;
    // The panel, the scripts and the other programs a test started.
    QList<QProcess *> processes;
};

// True only when ip started, ended within 10 seconds and exited with 0. Its error output goes
// straight to the test's own, so a failed QVERIFY around this call comes with the reason ip gave.
bool tst_Network::ip(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("ip"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void tst_Network::initTestCase()
{
    if (::geteuid() != 0)
        LANTREL_SKIP_MISSING("network namespaces need root; CI runs as root");
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("lua5.4")).isEmpty())
        LANTREL_SKIP_MISSING("ip (iproute2) and lua5.4 with lua-socket are needed; the README's test command installs them");
    // The process id keeps two runs on one computer from colliding over names.
    const QString id = QString::number(QCoreApplication::applicationPid());
    cockpit = QStringLiteral("lantrel-cockpit-") + id;
    simulator = QStringLiteral("lantrel-sim-") + id;
    // Linux allows interface names of at most 15 characters, hence the short prefix: process id
    // 4194304 gives ltc4194304, which is 10. The longer namespace names have no such limit.
    cockpitLink = QStringLiteral("ltc") + id;
    simulatorLink = QStringLiteral("lts") + id;
    // The first namespace doubles as a probe: failing here means the environment does not permit
    // them, while a failure in the later steps counts as a test failure.
    if (!ip({QStringLiteral("netns"), QStringLiteral("add"), cockpit}))
        LANTREL_SKIP_MISSING("network namespaces cannot be made here");
    // Set before the remaining steps, since a QVERIFY that fails there returns at once and the
    // namespace still has to be removed.
    made = true;
    QVERIFY(ip({QStringLiteral("netns"), QStringLiteral("add"), simulator}));
    QVERIFY(ip({QStringLiteral("link"), QStringLiteral("add"), cockpitLink, QStringLiteral("type"), QStringLiteral("veth"),
                QStringLiteral("peer"), QStringLiteral("name"), simulatorLink}));
    // The pair is created in the test's own namespace, then each end is moved. Moving an interface
    // takes it down and drops its addresses, so addressing it and bringing it up have to come
    // afterwards.
    QVERIFY(ip({QStringLiteral("link"), QStringLiteral("set"), cockpitLink, QStringLiteral("netns"), cockpit}));
    QVERIFY(ip({QStringLiteral("link"), QStringLiteral("set"), simulatorLink, QStringLiteral("netns"), simulator}));
    QVERIFY(ip({QStringLiteral("-n"), cockpit, QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.77.0.1/24"),
                QStringLiteral("dev"), cockpitLink}));
    // The order matters: the second address in the same /24 becomes a secondary one, and Linux
    // uses the primary as the source of connections that bind none. Swapped, the simulator would
    // connect from 10.77.0.3.
    for (const char *address : {"10.77.0.2/24", "10.77.0.3/24"}) {
        QVERIFY(ip({QStringLiteral("-n"), simulator, QStringLiteral("addr"), QStringLiteral("add"),
                    QLatin1String(address), QStringLiteral("dev"), simulatorLink}));
    }
    // Each entry is a namespace and its interface joined by a space, such as "lantrel-cockpit-4242
    // ltc4242"; section 0 gives the first and section 1 the second.
    for (const QString &pair : {cockpit + QLatin1Char(' ') + cockpitLink, simulator + QLatin1Char(' ') + simulatorLink}) {
        const QString space = pair.section(QLatin1Char(' '), 0, 0);
        QVERIFY(ip({QStringLiteral("-n"), space, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                    QStringLiteral("up")}));
        QVERIFY(ip({QStringLiteral("-n"), space, QStringLiteral("link"), QStringLiteral("set"),
                    pair.section(QLatin1Char(' '), 1, 1), QStringLiteral("up")}));
    }
}

void tst_Network::cleanupTestCase()
{
    if (!made)
        return;
    // The veth pair goes with its namespaces.
    ip({QStringLiteral("netns"), QStringLiteral("delete"), cockpit});
    // The results are ignored: if setup stopped before this namespace was made, ip merely reports
    // an error.
    ip({QStringLiteral("netns"), QStringLiteral("delete"), simulator});
}

// QtTest calls this after each test function and each data row, also when a QVERIFY returned
// early. Pointers from startPanel() and startSimulator() are valid until then, and tests must not
// delete them.
void tst_Network::cleanup()
{
    for (QProcess *process : std::as_const(processes)) {
        if (process->state() != QProcess::NotRunning) {
            // ip netns exec replaces itself with the command it is given, so the kill reaches the
            // Lua program and not just a wrapper around it.
            process->kill();
            process->waitForFinished(5000);
        }
        delete process;
    }
    processes.clear();
}

// The panel in the cockpit's namespace, with the given settings stored.
RealPanel *tst_Network::startPanel(const QStringList &arguments, const QVariantMap &settings)
{
    auto *panel = new RealPanel;
    processes.append(panel);
    QSettings stored(panel->settingsFile(), QSettings::IniFormat);
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        stored.setValue(it.key(), it.value());
    // Written out now because the panel is another process and reads the file for itself; without
    // this the values could still be only in memory when it starts.
    stored.sync();
    panel->wrapper = QStringList{QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), cockpit};
    panel->run(arguments);
    return panel;
}

// The stand-in simulator, with the simulator's own Lua module, in the
// simulator's namespace; its first address (10.77.0.2) is where it links from.
QProcess *tst_Network::startSimulator(const QString &host)
{
    auto *script = new QProcess;
    processes.append(script);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Lua replaces the closing ";;" with its default path, so the modules from the source tree are
    // found first and the installed lua-socket is still found.
    environment.insert(QStringLiteral("LUA_PATH"), sourcePath(QStringLiteral("/lua/?.lua;;")));
    script->setProcessEnvironment(environment);
    script->start(QStringLiteral("ip"),
                  {QStringLiteral("netns"), QStringLiteral("exec"), simulator, QStringLiteral("lua5.4"),
                   sourcePath(QStringLiteral("/lua/fakesim.lua")), QStringLiteral("--host"), host,
                   QStringLiteral("--port"), QString::number(testPort()), QStringLiteral("--nav"), QStringLiteral("1")});
    return script;
}

// What a connection from 10.77.0.3 gets before it is closed.
QByteArray tst_Network::strangerReads(const QString &host)
{
    QProcess stranger;
    stranger.start(QStringLiteral("ip"),
                   {QStringLiteral("netns"), QStringLiteral("exec"), simulator, QStringLiteral("lua5.4"),
                    QStringLiteral("-e"),
                    QStringLiteral("local socket = require('socket')\n"
                                   "local c = socket.tcp(); c:bind('10.77.0.3', 0); c:settimeout(3)\n"
                                   "assert(c:connect('%1', %2))\n"
                                   "local data, err, partial = c:receive('*a')\n"
                                   "io.write('got[', data or partial or '', '] ', tostring(err))")
                        .arg(host)
                        .arg(testPort())});
    if (!stranger.waitForFinished(10000))
        return "no answer";
    return stranger.readAllStandardOutput();
}

void tst_Network::shouldRefuseToListenWithoutAllowedPeers()
{
    // No stored settings are given either, so no allowed peer is named anywhere, and the panel has
    // to exit by itself.
    RealPanel *panel = startPanel({QStringLiteral("--listen"), QStringLiteral("10.77.0.1")});
    QVERIFY(panel->waitForFinished(10000));
    QCOMPARE(panel->exitCode(), 1);
    QVERIFY(panel->waitForLog("--listen 10.77.0.1 needs --allow"));
}

// Both rows run the same body with the same address and the same allowed peer; only the way the
// panel is told differs.
void tst_Network::shouldLinkTheAllowedSimulatorAndCloseOnStrangers_data()
{
    QTest::addColumn<bool>("fromSettings");
    QTest::newRow("--listen and --allow") << false;
    QTest::newRow("the settings file's [Link] section") << true;
}

void tst_Network::shouldLinkTheAllowedSimulatorAndCloseOnStrangers()
{
    QFETCH(bool, fromSettings);
    RealPanel *panel = fromSettings
        ? startPanel({}, {{QStringLiteral("Link/listen"), QStringLiteral("10.77.0.1")},
                          {QStringLiteral("Link/allow"), QStringList{QStringLiteral("10.77.0.2")}}})
        : startPanel({QStringLiteral("--listen"), QStringLiteral("10.77.0.1"), QStringLiteral("--allow"),
                      QStringLiteral("10.77.0.2")});
    QVERIFY(panel->waitForLog("also listening on 10.77.0.1"));

    QProcess *script = startSimulator(QStringLiteral("10.77.0.1"));
    // Reading the output empties the process's buffer, so the pieces are gathered here; a phrase
    // may arrive split over two reads.
    QByteArray said;
    QVERIFY(QTest::qWaitFor(
        [&] {
            said += script->readAllStandardOutput();
            return said.contains("frequency 108.10") && panel->readLog().contains("[Controller] receives NAV info");
        },
        10000));

    // Closed at once, given nothing, logged; the script keeps its link.
    QCOMPARE(strangerReads(QStringLiteral("10.77.0.1")), QByteArray("got[] closed"));
    QVERIFY(panel->waitForLog("refused a connection from 10.77.0.3 - not an allowed peer", 5000));
    QVERIFY2(!said.contains("disconnected"), said.constData());

    // Loopback on the cockpit itself is still served: a second script there
    // gets the frequency (and waits for its turn).
    QProcess local;
    local.start(QStringLiteral("ip"),
                {QStringLiteral("netns"), QStringLiteral("exec"), cockpit, QStringLiteral("lua5.4"), QStringLiteral("-e"),
                 QStringLiteral("local c = require('socket').connect('127.0.0.1', %1); c:settimeout(3)\n"
                                "io.write(c:receive('*l'))")
                     .arg(testPort())});
    QVERIFY(local.waitForFinished(10000));
    // receive('*l') strips the line end, so none is expected here.
    QCOMPARE(local.readAllStandardOutput(), QByteArray("0|108.10"));

    QVERIFY(panel->stop());
}

void tst_Network::shouldLinkOnceTheListenAddressArrives()
{
    RealPanel *panel = startPanel({QStringLiteral("--listen"), QStringLiteral("10.77.0.9"), QStringLiteral("--allow"),
                                  QStringLiteral("10.77.0.0/24")});
    // The failed attempt has to be seen before the address is added; otherwise the panel might
    // find it on its first try and the test would prove nothing about retrying.
    QVERIFY(panel->waitForLog("could not listen on 10.77.0.9 yet"));
    QVERIFY(ip({QStringLiteral("-n"), cockpit, QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.77.0.9/24"),
                QStringLiteral("dev"), cockpitLink}));
    QProcess *script = startSimulator(QStringLiteral("10.77.0.9"));
    QByteArray said;
    QVERIFY(QTest::qWaitFor(
        [&] {
            said += script->readAllStandardOutput();
            return said.contains("frequency 108.10");
        },
        10000));
    // cleanup() ends processes but leaves addresses alone, so this one is taken away here.
    ip({QStringLiteral("-n"), cockpit, QStringLiteral("addr"), QStringLiteral("del"), QStringLiteral("10.77.0.9/24"),
        QStringLiteral("dev"), cockpitLink});
}

// The simulator's computer drops off the network (its cable pulled, its
// Wi-Fi gone): nothing says so, no FIN, no RST. The panel must not show it
// linked for ever; within about half a minute its LEDs go red.
void tst_Network::shouldUnlinkASimulatorWhoseComputerVanishes()
{
    RealPanel *panel = startPanel({QStringLiteral("--listen"), QStringLiteral("10.77.0.1"), QStringLiteral("--allow"),
                                  QStringLiteral("10.77.0.2")});
    QVERIFY(panel->waitForLog("also listening on 10.77.0.1"));
    QProcess *script = startSimulator(QStringLiteral("10.77.0.1"));
    QVERIFY(panel->waitForLog("[Controller] receives NAV info"));

    QVERIFY(ip({QStringLiteral("-n"), simulator, QStringLiteral("link"), QStringLiteral("set"), simulatorLink,
                QStringLiteral("down")}));
    // Runs on every return, including a failed QVERIFY, as the next test needs the same link. IPv4
    // addresses stay on an interface that is down, so bringing it up is enough.
    auto bringBack = qScopeGuard([this] {
        ip({QStringLiteral("-n"), simulator, QStringLiteral("link"), QStringLiteral("set"), simulatorLink,
            QStringLiteral("up")});
    });
    QElapsedTimer gone;
    gone.start();
    // The 45 seconds leave some 15 to spare over the expected half minute.
    QVERIFY(panel->waitForLog("[TcpServer] socket disconnected", 45000));
    qInfo("unlinked %lld ms after the simulator's computer left the network", gone.elapsed());
    // Killed while the link is still down; the guard brings it back only when the function
    // returns.
    script->kill();
    QVERIFY(panel->stop());
}

// Another program holds the port on the network address: said as such,
// not as an address that is not on this computer, and taken once free.
void tst_Network::shouldSayWhenAnotherProgramHoldsThePortOnTheNetwork()
{
    auto *holder = new QProcess;
    processes.append(holder);
    holder->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The script holds the port while io.read() waits for input. The flush is needed because
    // output to a pipe is buffered, and "holding" would otherwise stay inside Lua.
    holder->start(QStringLiteral("ip"),
                  {QStringLiteral("netns"), QStringLiteral("exec"), cockpit, QStringLiteral("lua5.4"),
                   QStringLiteral("-e"),
                   QStringLiteral("local s = assert(require('socket').bind('10.77.0.1', %1))\n"
                                  "io.write('holding\\n'); io.flush(); io.read()")
                       .arg(testPort())});
    // The panel may start only after this, or it could take the port first.
    QVERIFY(holder->waitForReadyRead(10000));
    QCOMPARE(holder->readAllStandardOutput(), QByteArray("holding\n"));

    RealPanel *panel = startPanel({QStringLiteral("--listen"), QStringLiteral("10.77.0.1"), QStringLiteral("--allow"),
                                  QStringLiteral("10.77.0.2")});
    const QByteArray held = QStringLiteral("[TcpServer] port %1 on 10.77.0.1 is held by another program; retrying")
                                .arg(testPort())
                                .toLatin1();
    QVERIFY(panel->waitForLog(held, 10000));
    QVERIFY(!panel->readLog().contains("not on this computer"));
    // Closing its input makes io.read() return, so the script ends and the port is released.
    holder->closeWriteChannel();
    QVERIFY(holder->waitForFinished(5000));
    // The same panel process is still running, so this line can only come from a later attempt.
    QVERIFY(panel->waitForLog("also listening on 10.77.0.1", 10000));
    QVERIFY(panel->stop());
}

// No display is needed here: the test itself opens no window, and the panel is a process of its
// own.
QTEST_GUILESS_MAIN(tst_Network)
#include "tst_network.moc"

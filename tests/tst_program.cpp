#include "realpanel.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <memory>
#include <vector>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Runs the real lantrel program on the offscreen platform with settings in a
// throw-away folder, the way a user's session starts and ends it.
class tst_Program : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void shouldWriteSettingsWhenStoppedBySignal_data();
    void shouldWriteSettingsWhenStoppedBySignal();
    void shouldTakeThePortWhenAnotherProgramFreesIt();
    void shouldAnswerItsCommandLine_data();
    void shouldAnswerItsCommandLine();
    void shouldListenOnTheChosenPort();
    void shouldNeverCutTheSettingsFile_data();
    void shouldNeverCutTheSettingsFile();
    void shouldStartOverALockNobodyCanHold_data();
    void shouldStartOverALockNobodyCanHold();
    void shouldSayWhenTheRunningPanelDoesNotAnswer();
    void shouldStayReachableForLaterLaunches();
    void shouldSayWhyTheControllersModuleCannotLoad_data();
    void shouldSayWhyTheControllersModuleCannotLoad();
    void shouldKeepOtherUsersOffItsSocketInASharedFolder();
    void shouldSayThatTheRunningPanelKeepsItsPort();
    void shouldOpenTheRunningPanelsControlsDialog();
    void shouldEndTheRunningPanelForAnInstaller();
    void shouldSumUpAFloodOnceItStops();
    void shouldLinkTheStandInSimulatorUnderEveryLua_data();
    void shouldLinkTheStandInSimulatorUnderEveryLua();
    void shouldSendADotUnderACommaLocale();
    void shouldKeepAnsweringWhenNobodyReadsItsLog();
    void shouldKeepTheLinkedScriptWhenAStrangerCalls_data();
    void shouldKeepTheLinkedScriptWhenAStrangerCalls();

private:
    QString settingsFile() const { return panel->settingsFile(); }
    QString runtimeFolder() const { return panel->runtimeFolder(); }

    RealPanel *panel = nullptr;
};

void tst_Program::init()
{
    panel = new RealPanel;
    QVERIFY(panel->home.isValid());
}

void tst_Program::cleanup()
{
    delete panel;
}

void tst_Program::shouldWriteSettingsWhenStoppedBySignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM, as at logout") << int(SIGTERM);
    QTest::newRow("SIGINT, as Ctrl+C in a terminal") << int(SIGINT);
    QTest::newRow("SIGHUP, as a closed terminal") << int(SIGHUP);
    QTest::newRow("SIGTERM then SIGHUP at once, as a login session ends") << -1;
}

void tst_Program::shouldWriteSettingsWhenStoppedBySignal()
{
    QFETCH(int, signalNumber);
    {
        QSettings seed(settingsFile(), QSettings::IniFormat);
        seed.setValue(QStringLiteral("frequencyIndexPartId1"), 2);
        seed.setValue(QStringLiteral("frequencyIndexPartId2"), QStringLiteral("not a number"));
    }
    QVERIFY(panel->runUntilListening());
    QVERIFY2(panel->readLog().contains(QStringLiteral("[TcpServer] Server started, listen on port %1").arg(testPort()).toLatin1()),
             panel->readLog().constData());

    // The panel is up and serving: a script gets the stored frequency.
    QTcpSocket script;
    QVERIFY(connectScript(script));
    QCOMPARE(nextLine(script), QByteArray("0|110.10\r\n"));

    if (signalNumber < 0) {
        ::kill(panel->processId(), SIGTERM);
        ::kill(panel->processId(), SIGHUP);
    } else {
        ::kill(panel->processId(), signalNumber);
    }
    QVERIFY(panel->waitForFinished(10000));
    QCOMPARE(panel->exitStatus(), QProcess::NormalExit);
    QCOMPARE(panel->exitCode(), 0);

    QSettings stored(settingsFile(), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("frequencyIndexPartId1")).toString(), QStringLiteral("2"));
    QCOMPARE(stored.value(QStringLiteral("frequencyIndexPartId2")).toString(), QStringLiteral("0"));
    QCOMPARE(stored.value(QStringLiteral("xWindowPos")).toString(), QStringLiteral("0"));
    QCOMPARE(stored.value(QStringLiteral("yWindowPos")).toString(), QStringLiteral("0"));
}

void tst_Program::shouldTakeThePortWhenAnotherProgramFreesIt()
{
    QTcpServer holder;
    if (!holder.listen(QHostAddress::LocalHost, testPort()))
        QSKIP("the test's port is already in use on this machine");
    QVERIFY(panel->runUntilListening());
    QVERIFY2(panel->readLog().contains("[TcpServer] Server could not start"), panel->readLog().constData());
    QCOMPARE(panel->state(), QProcess::Running);

    holder.close();
    QTcpSocket script;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&script] {
            script.abort();
            script.connectToHost(QHostAddress::LocalHost, testPort());
            return script.waitForConnected(500) && script.waitForReadyRead(500);
        }(),
        6000);
    QCOMPARE(script.readLine(), QByteArray("0|108.10\r\n"));
    QCOMPARE(panel->readLog().count("[TcpServer] Server could not start"), 1);

    ::kill(panel->processId(), SIGTERM);
    QVERIFY(panel->waitForFinished(10000));
    QCOMPARE(panel->exitCode(), 0);
    QVERIFY(QFile::exists(settingsFile()));
}

void tst_Program::shouldAnswerItsCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");

    QTest::newRow("--version") << QStringList{"--version"} << 0 << "^Lantrel 1\\.0\\.4\\.0\\n$";
    QTest::newRow("--help names the port option")
        << QStringList{"--help"} << 0 << "Usage: .*lantrel \\[options\\].*--port <port>";
    QTest::newRow("an unknown option") << QStringList{"--frobnicate"} << 1 << "Unknown option 'frobnicate'";
    QTest::newRow("a port that is not a number") << QStringList{"--port", "tenthousand"} << 1
                                                 << "--port takes a port number from 1 to 65535";
    QTest::newRow("a port out of range") << QStringList{"--port", "70000"} << 1
                                         << "--port takes a port number from 1 to 65535";
    QTest::newRow("a port option that swallows --help") << QStringList{"--port", "--help"} << 1
                                                        << "--port takes a port number from 1 to 65535, not \"--help\"";
    QTest::newRow("a port option without its value") << QStringList{"--port"} << 1 << "Missing value after '--port'";
    QTest::newRow("the last of two scales counts") << QStringList{"--scale", "2", "--scale", "9"} << 1
                                                   << "--scale takes a factor from 1 to 4, not \"9\"";
    QTest::newRow("a stray argument") << QStringList{"panel"} << 1 << "unexpected argument \"panel\"";
}

// Without a display, as in a terminal over SSH: the answers, errors
// included, must not need one.
void tst_Program::shouldAnswerItsCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);

    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        panel->unsetEnvironment(QLatin1String(name));
    panel->runWith(arguments);
    QVERIFY(panel->waitForFinished(10000));
    const QString said = QString::fromLocal8Bit(panel->readLog());
    QCOMPARE(panel->exitStatus(), QProcess::NormalExit);
    QCOMPARE(panel->exitCode(), exitCode);
    QVERIFY2(QRegularExpression(output, QRegularExpression::DotMatchesEverythingOption).match(said).hasMatch(),
             qPrintable(said));
    QVERIFY(!QFile::exists(settingsFile()));
}

void tst_Program::shouldListenOnTheChosenPort()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    panel->runWith({QStringLiteral("--port"), QString::number(port)});
    QVERIFY(panel->waitForLog("[TcpServer] Server", 10000));
    QVERIFY2(panel->readLog().contains(QStringLiteral("listen on port %1").arg(port).toLatin1()), panel->readLog().constData());
    QTcpSocket script;
    script.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(script.waitForConnected(5000));
    QTRY_VERIFY_WITH_TIMEOUT(script.canReadLine(), 5000);
    QCOMPARE(script.readLine(), QByteArray("0|108.10\r\n"));
    ::kill(panel->processId(), SIGTERM);
    QVERIFY(panel->waitForFinished(10000));
    QCOMPARE(panel->exitCode(), 0);
}

void tst_Program::shouldNeverCutTheSettingsFile_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("outcome");

    // The settings' file system is a 64 KiB tmpfs in a private mount
    // namespace; "fill N" leaves N KiB of it free.
    QTest::newRow("a full disk") << "fill 0" << "old or new";
    QTest::newRow("a disk with 4 KiB free") << "fill 4" << "old or new";
    QTest::newRow("a disk with 8 KiB free") << "fill 8" << "old or new";
    QTest::newRow("a disk with 12 KiB free") << "fill 12" << "new";
    QTest::newRow("a read-only file system") << "mount -o remount,ro \"$conf\"" << "old";
    QTest::newRow("a file where the settings folder belongs")
        << "rm -r \"$conf/Brimwick\" && : > \"$conf/Brimwick\"" << "none";
    QTest::newRow("a folder where the lock file belongs") << "mkdir \"$conf/Brimwick/Lantrel.conf.lock\"" << "new";
    QTest::newRow("a lock file left by another machine")
        << "printf '4242\\nlantrel\\nelsewhere\\n' > \"$conf/Brimwick/Lantrel.conf.lock\"" << "new";
}

// The panel runs in a private mount namespace, on a settings folder that is
// a small tmpfs of its own, set up as a row asks; after the panel has exited
// the harness prints the settings file, since the tmpfs goes with it.
void tst_Program::shouldNeverCutTheSettingsFile()
{
    QFETCH(QString, setup);
    QFETCH(QString, outcome);
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        LANTREL_SKIP_MISSING("needs root and unshare for a private tmpfs; the test command runs as root in CI");

    const QByteArray old = "[General]\nfrequencyIndexPartId1=2\nfrequencyIndexPartId2=not a number\n";
    const QByteArray written =
        "[General]\nfrequencyIndexPartId1=2\nfrequencyIndexPartId2=0\nxWindowPos=0\nyWindowPos=0\n";
    const QString harness = QString::fromLatin1(R"sh(
        set -e
        conf=$1
        fill() {
            dd if=/dev/zero of="$conf/fill" bs=4k 2>/dev/null || true
            [ "$1" -gt 0 ] && truncate -s -"$1"K "$conf/fill"
            return 0
        }
        mount -t tmpfs -o size=64k,mode=755 lantrel-test "$conf"
        mkdir "$conf/Brimwick"
        printf '%s' "$2" > "$conf/Brimwick/Lantrel.conf"
        eval "$3"
        shift 3
        "$@" &
        echo "panel-pid $!"
        set +e
        wait $!
        echo "panel-exit $?"
        echo "settings-follow"
        if [ -f "$conf/Brimwick/Lantrel.conf" ]; then cat "$conf/Brimwick/Lantrel.conf"; else echo "(none)"; fi
    )sh");
    QDir(panel->home.path()).mkpath(QStringLiteral("config"));
    panel->wrapper = QStringList{QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("--propagation"),
                                 QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"), harness,
                                 QStringLiteral("harness"), panel->home.filePath(QStringLiteral("config")),
                                 QString::fromLatin1(old), setup};
    QVERIFY(panel->runUntilListening());
    const QByteArray &log = panel->readLog();
    const int pidAt = log.indexOf("panel-pid ") + 10;
    const qint64 pid = log.mid(pidAt, log.indexOf('\n', pidAt) - pidAt).toLongLong();
    QVERIFY2(pid > 0, log.constData());

    QElapsedTimer exiting;
    exiting.start();
    ::kill(pid_t(pid), SIGTERM);
    QVERIFY(panel->waitForLog("settings-follow"));
    QVERIFY2(exiting.elapsed() < 5000, "the exit waited on the settings");
    QVERIFY(panel->state() == QProcess::NotRunning || panel->waitForFinished(5000));
    panel->readLog();
    QVERIFY2(log.contains("panel-exit 0"), log.constData());

    const QByteArray settings = log.mid(log.indexOf("settings-follow\n") + 16);
    const bool failureLogged = log.contains("Lantrel: the settings could not be written to");
    if (outcome == QLatin1String("new"))
        QCOMPARE(settings, written);
    else if (outcome == QLatin1String("old"))
        QCOMPARE(settings, old);
    else if (outcome == QLatin1String("none"))
        QCOMPARE(settings, QByteArray("(none)\n"));
    else
        QVERIFY2(settings == old || settings == written, log.constData());
    // Whatever was not written is said once, naming the file.
    QCOMPARE(failureLogged, settings != written);
    QCOMPARE(log.count("could not be written to"), failureLogged ? 1 : 0);
}

void tst_Program::shouldStartOverALockNobodyCanHold_data()
{
    QTest::addColumn<QByteArray>("lock");
    QTest::newRow("an empty lock file") << QByteArray();
    QTest::newRow("a lock of another host, as after a rename") << QByteArray("4242\nlantrel\nsome-other-host\n");
    QTest::newRow("a lock of a process that is gone") << QByteArray("999999999\nlantrel\n")
                                                         + QSysInfo::machineHostName().toUtf8() + '\n';
    QTest::newRow("a lock that is not one") << QByteArray("\x89PNG\r\n\x1a\n", 8);
}

// Nothing can ever release such a lock: with nobody answering beside it, the
// panel takes it over rather than never start again.
void tst_Program::shouldStartOverALockNobodyCanHold()
{
    QFETCH(QByteArray, lock);
    QFile file(runtimeFolder() + QStringLiteral("/lantrel.lock"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(lock);
    file.close();

    QVERIFY2(panel->runUntilListening(), panel->readLog().constData());
    QVERIFY2(!panel->readLog().contains("already running"), panel->readLog().constData());
    QTcpSocket script;
    QVERIFY(connectScript(script));
    QVERIFY(!nextLine(script).isEmpty());

    // And it is the one a second launch now finds.
    const auto second(panel->launch({}));
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(second->readAllStandardOutput(), QByteArray("Lantrel is already running: its panel was brought to the front.\n"));
    ::kill(panel->processId(), SIGTERM);
    QVERIFY(panel->waitForFinished(10000));
    QCOMPARE(panel->exitCode(), 0);
}

void tst_Program::shouldSayWhenTheRunningPanelDoesNotAnswer()
{
    QVERIFY(panel->runUntilListening());
    ::kill(panel->processId(), SIGSTOP);
    auto resume = qScopeGuard([this] { ::kill(panel->processId(), SIGCONT); });

    const auto second(panel->launch({}));
    QVERIFY(second->waitForFinished(15000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 1);
    const QByteArray said = second->readAllStandardError();
    QVERIFY2(said.contains(QStringLiteral("is running but not answering (pid %1)").arg(panel->processId()).toUtf8()),
             said.constData());
    QVERIFY(second->readAllStandardOutput().isEmpty());
}

// Another process of the same user may connect to the socket later
// launches use and leave its connections idle, many more of them than the
// panel may hold descriptors, or delete the socket: a later launch must
// still find the panel, and not call it hung.
void tst_Program::shouldStayReachableForLaterLaunches()
{
    panel->wrapper = QStringList{QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("ulimit -n 64 && exec \"$0\" \"$@\"")};
    QVERIFY2(panel->runUntilListening(), panel->readLog().constData());
    const QString socketName = runtimeFolder() + QStringLiteral("/lantrel.socket");
    auto launchFindsThePanel = [this] {
        const auto second(panel->launch({}));
        return second->waitForFinished(15000) && second->exitCode() == 0
            && second->readAllStandardOutput().startsWith("Lantrel is already running");
    };

    // A connection that sends nothing is closed soon.
    QLocalSocket idle;
    idle.connectToServer(socketName);
    QVERIFY(idle.waitForConnected(5000));
    QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QLocalSocket::UnconnectedState, 5000);

    // More idle connections at once than the panel has descriptors.
    std::vector<std::unique_ptr<QLocalSocket>> crowd;
    for (int i = 0; i < 100; ++i) {
        crowd.push_back(std::make_unique<QLocalSocket>());
        crowd.back()->connectToServer(socketName);
    }
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(crowd.begin(), crowd.end(),
                                         [](const auto &socket) {
                                             return socket->state() == QLocalSocket::UnconnectedState;
                                         }),
                             10000);
    crowd.clear();
    QVERIFY(launchFindsThePanel());

    // The socket deleted from under the panel is made again.
    QVERIFY(QFile::remove(socketName));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socketName), 5000);
    QVERIFY(launchFindsThePanel());
    QVERIFY2(panel->waitForLog("Lantrel: the socket for later launches is gone (deleted); making it again", 5000),
             panel->readLog().constData());

    ::kill(panel->processId(), SIGTERM);
    QVERIFY(panel->waitForFinished(10000));
    QCOMPARE(panel->exitCode(), 0);
}

// When the game controllers' module cannot be used (a library it needs, SDL
// 2, taken away; another module in its place), the log names the loader's
// reason, not a module that is there as missing. Each in a mount namespace
// of the panel's own.
void tst_Program::shouldSayWhyTheControllersModuleCannotLoad_data()
{
    QTest::addColumn<QString>("mount"); // %1 the controllers' module, %2 the click's
    QTest::addColumn<QByteArray>("reason");

    QTest::newRow("a library it needs missing")
        << QStringLiteral("sdl=$(ldd '%1' | awk '/libSDL2/ {print $3}') && [ -n \"$sdl\" ] "
                          "&& mount --bind /dev/null \"$(readlink -f \"$sdl\")\"")
        << QByteArray("libSDL2");
    QTest::newRow("the click's module in its place")
        << QStringLiteral("mount --bind '%2' '%1'") << QByteArray("is not the module this program expects");
}

void tst_Program::shouldSayWhyTheControllersModuleCannotLoad()
{
    QFETCH(QString, mount);
    QFETCH(QByteArray, reason);

    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        LANTREL_SKIP_MISSING("needs root and unshare for a mount namespace; the test command runs as root in CI");
    {
        QSettings seed(settingsFile(), QSettings::IniFormat);
        seed.setValue(QStringLiteral("Controls/leftKnobUp"),
                      QStringList{QStringLiteral("button:03000000de2800000000000000000000:1")});
    }
    const QString programFolder = QFileInfo(lantrelBinary()).absolutePath();
    const QString module = programFolder + QStringLiteral("/lantrel-controllers.so");
    const QString click = programFolder + QStringLiteral("/lantrel-click.so");
    QVERIFY(QFile::exists(module));
    QVERIFY(QFile::exists(click));
    panel->wrapper = QStringList{QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                          QString(mount).replace(QLatin1String("%1"), module).replace(QLatin1String("%2"), click)
                              + QStringLiteral(" && exec \"$0\" \"$@\"")};
    QVERIFY2(panel->runUntilListening(), panel->readLog().constData());
    QVERIFY2(panel->waitForLog("the game controller module could not be loaded (", 10000),
             panel->readLog().constData());
    QVERIFY2(panel->readLog().contains(reason), panel->readLog().constData());
    ::kill(panel->processId(), SIGTERM);
    QVERIFY(panel->waitForFinished(10000));
}

// A session without a usable runtime folder (neither the session's nor Qt's
// own fallback in the temporary folder is the user's) puts the
// single-instance socket in the temporary folder itself, which every user
// can enter: there the socket must let no one else in, even under a umask
// that would.
void tst_Program::shouldKeepOtherUsersOffItsSocketInASharedFolder()
{
    if (::geteuid() != 0)
        LANTREL_SKIP_MISSING("needs root, to give the runtime folders to another user");
    const QString shared = panel->home.filePath(QStringLiteral("tmp"));
    const QString user = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    const QString qtFallback = shared + QStringLiteral("/runtime-") + user;
    QVERIFY(QDir().mkpath(qtFallback));
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
    for (const QString &folder : {runtimeFolder(), qtFallback}) {
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
        QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
    }
    panel->setEnvironment(QStringLiteral("TMPDIR"), shared);

    const mode_t umaskBefore = ::umask(0);
    const bool started = panel->runUntilListening();
    ::umask(umaskBefore);
    QVERIFY2(started, panel->readLog().constData());

    const QString socket = shared + QStringLiteral("/lantrel.socket");
    struct stat status;
    QVERIFY2(::stat(QFile::encodeName(socket).constData(), &status) == 0, panel->readLog().constData());
    QVERIFY2((status.st_mode & 077) == 0, qPrintable(QString::number(status.st_mode & 0777, 8)));
}

void tst_Program::shouldSayThatTheRunningPanelKeepsItsPort()
{
    QVERIFY(panel->runUntilListening());
    const auto second(panel->launch({QStringLiteral("--port"), QStringLiteral("10399")}));
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitCode(), 0);
    const QByteArray said = second->readAllStandardOutput();
    QVERIFY2(said.startsWith("Lantrel is already running: its panel was brought to the front.\n"), said.constData());
    QVERIFY2(said.contains(QStringLiteral("It links on port %1, its own; --port 10399 applies only to a panel started "
                                          "when none is running.")
                               .arg(testPort())
                               .toLatin1()),
             said.constData());
}

// "lantrel --controls" (the desktop entry's "Set up controls") beside a
// running panel opens the running panel's dialog, which applies what it
// saves, and ends at once.
void tst_Program::shouldOpenTheRunningPanelsControlsDialog()
{
    QVERIFY(panel->runUntilListening());
    const auto second(panel->launch({QStringLiteral("--controls")}));
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(second->readAllStandardOutput(), QByteArray("Lantrel is running: its hardware controls dialog is open.\n"));
    QVERIFY2(panel->waitForLog("Lantrel: hardware controls: the dialog is open", 5000),
             panel->readLog().constData());
}

// "lantrel --quit", as an installer runs it before it replaces or removes
// the program's files: the running panel ends as at a logout, its settings
// written, and the call returns once it has gone; with none running it says
// so and succeeds.
void tst_Program::shouldEndTheRunningPanelForAnInstaller()
{
    const auto none(panel->launch({QStringLiteral("--quit")}));
    QVERIFY(none->waitForFinished(10000));
    QCOMPARE(none->exitCode(), 0);
    QCOMPARE(none->readAllStandardOutput(), QByteArray("No Lantrel panel is running.\n"));

    QVERIFY(panel->runUntilListening());
    QTcpSocket script;
    QVERIFY(connectScript(script));
    QCOMPARE(nextLine(script), QByteArray("0|108.10\r\n"));
    const auto quit(panel->launch({QStringLiteral("--quit")}));
    QVERIFY(quit->waitForFinished(20000));
    QCOMPARE(quit->exitCode(), 0);
    QCOMPARE(quit->readAllStandardOutput(),
             QByteArray("The running Lantrel panel has ended; its settings are written.\n"));
    // Gone by then (its end only waits to be read), cleanly, with the
    // settings on the disk.
    QVERIFY(panel->waitForFinished(1000));
    QCOMPARE(panel->exitStatus(), QProcess::NormalExit);
    QCOMPARE(panel->exitCode(), 0);
    QVERIFY(panel->stored(QStringLiteral("frequencyIndexPartId1")).isValid());
}

// The summary of what was held back comes when its second is over, even
// when nothing is logged after the flood.
void tst_Program::shouldSumUpAFloodOnceItStops()
{
    QVERIFY(panel->runUntilListening());
    QTcpSocket script;
    QVERIFY(connectScript(script));
    QByteArray flood;
    for (int i = 0; i < 100; ++i)
        flood += "1|1\n";
    script.write(flood);
    QVERIFY(script.waitForBytesWritten(5000));
    QVERIFY(panel->waitForLog("(repeated 95 more times within a second, not shown)", 3000));
    QCOMPARE(panel->readLog().count("[Controller] receives NAV info\n"), 5);
}

void tst_Program::shouldLinkTheStandInSimulatorUnderEveryLua_data()
{
    QTest::addColumn<QString>("lua");
    for (const char *lua : {"luajit", "lua5.1", "lua5.2", "lua5.3", "lua5.4"})
        QTest::newRow(lua) << QString::fromLatin1(lua);
}

// The simulator's own module, as each runtime that hosts it in the wild
// runs it, against the real panel.
void tst_Program::shouldLinkTheStandInSimulatorUnderEveryLua()
{
    QFETCH(QString, lua);
    const QString program = QStandardPaths::findExecutable(lua);
    if (program.isEmpty())
        LANTREL_SKIP_MISSING("not installed; the README's test command installs every runtime");
    QVERIFY(panel->runUntilListening());
    QProcess simulator;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LUA_PATH"), sourcePath(QStringLiteral("/lua/?.lua;;")));
    simulator.setProcessEnvironment(environment);
    simulator.start(program, {sourcePath(QStringLiteral("/lua/fakesim.lua")), QStringLiteral("--nav"),
                              QStringLiteral("1"), QStringLiteral("--id"), QStringLiteral("A320"),
                              QStringLiteral("--port"), QString::number(testPort())});
    QVERIFY(simulator.waitForStarted(5000));
    QByteArray said;
    QVERIFY(QTest::qWaitFor(
        [&] {
            said += simulator.readAllStandardOutput();
            return said.contains("frequency 108.10") && panel->readLog().contains("[Controller] receives NAV info");
        },
        10000));
    QVERIFY2(said.contains("connected\n"), said.constData());
    simulator.write("quit\n");
    QVERIFY(simulator.waitForFinished(5000));
    QCOMPARE(simulator.exitCode(), 0);
}

void tst_Program::shouldSendADotUnderACommaLocale()
{
    if (QStandardPaths::findExecutable(QStringLiteral("localedef")).isEmpty()
        || !QFile::exists(QStringLiteral("/usr/share/i18n/locales/de_DE")))
        LANTREL_SKIP_MISSING("localedef and the locale sources are needed; the test command installs the locales package");
    QTemporaryDir locales;
    QProcess::execute(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                                   QStringLiteral("UTF-8"), locales.filePath(QStringLiteral("de_DE.UTF-8"))});
    // The locale must really write a comma, or this test proves nothing.
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LOCPATH"), locales.path());
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("printf %.2f 1")});
    QVERIFY(shell.waitForFinished(5000));
    QCOMPARE(shell.readAllStandardOutput(), QByteArray("1,00"));

    {
        QSettings seed(settingsFile(), QSettings::IniFormat);
        seed.setValue(QStringLiteral("frequencyIndexPartId2"), 1);
    }
    panel->setEnvironment(QStringLiteral("LOCPATH"), locales.path());
    panel->setEnvironment(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    QVERIFY(panel->runUntilListening());
    QTcpSocket script;
    QVERIFY(connectScript(script));
    QCOMPARE(nextLine(script), QByteArray("0|108.15\r\n"));
    QVERIFY(panel->stop());
    QCOMPARE(panel->stored(QStringLiteral("frequencyIndexPartId2")).toInt(), 1);
}

// Standard error is a pipe that is never read, as some launchers leave it,
// full before the panel writes a byte to it: any write would block. A flood
// of status lines, each of which the panel would log, must not stop it.
void tst_Program::shouldKeepAnsweringWhenNobodyReadsItsLog()
{
    const QString fifo = panel->home.filePath(QStringLiteral("stderr"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const int keepOpen = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
    QVERIFY(keepOpen >= 0);
    auto closeFifo = qScopeGuard([keepOpen] { ::close(keepOpen); });
    const QByteArray filler(4096, 'x');
    while (::write(keepOpen, filler.constData(), size_t(filler.size())) > 0) {
    }
    while (::write(keepOpen, "x", 1) > 0) {
    }
    QCOMPARE(errno, EAGAIN);
    panel->setProcessChannelMode(QProcess::SeparateChannels);
    panel->setStandardErrorFile(fifo);

    panel->run();
    // Its log says nothing now: linked once it listens.
    QTcpSocket script;
    QVERIFY(QTest::qWaitFor(
        [&script] {
            script.abort();
            return connectScript(script) && !nextLine(script).isEmpty();
        },
        10000));
    QByteArray flood;
    for (int i = 0; i < 30000; ++i)
        flood += "1|" + QByteArray::number(i % 4) + "\n";
    script.write(flood);
    QTRY_COMPARE_WITH_TIMEOUT(script.bytesToWrite(), qint64(0), 20000);

    // Still answering: a newcomer learns the frequency at once, and the
    // panel ends cleanly, as a logout ends it.
    QTcpSocket newcomer;
    QVERIFY(connectScript(newcomer));
    QCOMPARE(nextLine(newcomer), QByteArray("0|108.10\r\n"));
    QCOMPARE(script.state(), QAbstractSocket::ConnectedState);
    QVERIFY(panel->stop());
}

void tst_Program::shouldKeepTheLinkedScriptWhenAStrangerCalls_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("a web page's POST") << QByteArray("POST / HTTP/1.1\r\nHost: 127.0.0.1:10300\r\n"
                                                     "Content-Type: text/plain\r\nContent-Length: 12\r\n\r\n"
                                                     "1|1\n0|ABCD|\n");
    QTest::newRow("a WebSocket upgrade") << QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1:10300\r\nUpgrade: websocket\r\n"
                                                       "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n\r\n");
}

// A browser on the same computer calls the panel's port (a web page can):
// it is closed, and the simulator's script keeps its link and is heard.
void tst_Program::shouldKeepTheLinkedScriptWhenAStrangerCalls()
{
    QFETCH(QByteArray, request);
    QVERIFY(panel->runUntilListening());
    QTcpSocket script;
    QVERIFY(connectScript(script));
    QCOMPARE(nextLine(script), QByteArray("0|108.10\r\n"));
    script.write("1|3\n");
    QVERIFY(panel->waitForLog("[Controller] receives NAV info"));

    QTcpSocket stranger;
    stranger.connectToHost(QHostAddress::LocalHost, testPort());
    QVERIFY(stranger.waitForConnected(5000));
    stranger.write(request);
    QTRY_COMPARE_WITH_TIMEOUT(stranger.state(), QAbstractSocket::UnconnectedState, 5000);

    // The script is heard, and only the script: the stranger's own status
    // line (in the POST) never was.
    QCOMPARE(script.state(), QAbstractSocket::ConnectedState);
    script.write("1|1\n");
    QTRY_COMPARE(panel->readLog().count("[Controller] receives NAV info"), 2);
    QVERIFY(panel->stop());
    QCOMPARE(panel->readLog().count("[Controller] receives NAV info"), 2);
}

QTEST_GUILESS_MAIN(tst_Program)
#include "tst_program.moc"

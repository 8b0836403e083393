#include "ledviewer.h"
#include "onefreqdigitviewer.h"
#include "panelprocess.h"

#include <QDir>
#include <QScopeGuard>
#include <QTcpSocket>

using namespace PanelLayout;

// The Windows build as a pilot installs and flies it, from the outside:
// its installer (LANTREL_WINDOWS_INSTALLER, made by tools/windows.sh) run
// silently in a Wine prefix of the test's own, the installed program run
// under Wine on this X server, linked over loopback from this side, clicked
// with the real pointer, and its settings read from the registry.
class tst_Windows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void shouldCarryItsVersionRecord();
    void shouldFlyAndKeepItsSettingsInTheRegistry();
    void shouldTurnAKnobByABoundKeyAndWriteAtTheSessionsEnd();
    void shouldPassTheModulesTestsUnderWindowsLua();
    void shouldLinkTheInstalledModuleToThePanel();
    void shouldTuneTheA10cThroughTheInstallersDcsHookUp();
    void shouldTuneMsfsOnItsNamedPipeWithNoOption();
    void shouldTurnAKnobByABoundControllerButton();
    void shouldFollowTheDesktopScaleWhateverTheXAndWaylandVariablesSay_data();
    void shouldFollowTheDesktopScaleWhateverTheXAndWaylandVariablesSay();
    void shouldSayWhyItEndsWhereThePilotSeesIt();
    void shouldFlyFromThePortableZip();
    void shouldEndARunningPanelToInstallOverIt();
    void shouldRefuseASilentDowngradeUnlessTold();
    void shouldRefuseAFileAsItsFolder();
    void shouldUninstallSilentlyAndKeepTheSettings();

private:
    // Runs a program under Wine to its end; its output, or nothing if it
    // failed.
    QString runWine(const QStringList &arguments, int *exitCode = nullptr, int timeoutMs = 120000);
    QProcess *startPanel();
    // Lua 5.1 and LuaSocket for Windows (tools/windows.sh puts them beside
    // the installer), with these folders on the module path.
    QProcess *startLua(const QStringList &arguments, const QStringList &moduleFolders);
    QString windowsPath(const QString &path);
    static QImage grabPanel(const QPoint &topLeft)
    {
        return QGuiApplication::primaryScreen()->grabWindow(0, topLeft.x(), topLeft.y(), 133, 83).toImage();
    }
    QString registry(const QString &key);
    // Links a script to the panel, which may still be starting, and returns
    // the panel's first line to it; nothing if none came.
    static QByteArray firstLine(QTcpSocket &script, int startMs = 20000);

    QTemporaryDir prefix;
    QString lua;
    QProcessEnvironment environment;
    QString installed;
    // A pilot's DCS Saved Games folder, with another tool's Export.lua,
    // there before the installer runs.
    QString dcs;
    QByteArray anotherToolsExport;
};

QString tst_Windows::runWine(const QStringList &arguments, int *exitCode, int timeoutMs)
{
    QProcess wine;
    wine.setProcessEnvironment(environment);
    wine.start(QStringLiteral("wine"), arguments);
    if (!wine.waitForFinished(timeoutMs)) {
        wine.kill();
        wine.waitForFinished(10000);
        return QString();
    }
    if (exitCode)
        *exitCode = wine.exitCode();
    return QString::fromLocal8Bit(wine.readAllStandardOutput());
}

QByteArray tst_Windows::firstLine(QTcpSocket &script, int startMs)
{
    const bool linked = QTest::qWaitFor(
        [&script] {
            script.connectToHost(QHostAddress::LocalHost, testPort());
            return script.waitForConnected(1000);
        },
        startMs);
    if (!linked || !QTest::qWaitFor([&script] { return script.canReadLine(); }, 10000))
        return QByteArray();
    return script.readLine();
}

QString tst_Windows::registry(const QString &key)
{
    int status = -1;
    const QString said = runWine({QStringLiteral("reg"), QStringLiteral("query"), key}, &status);
    return status == 0 ? said : QString();
}

void tst_Windows::initTestCase()
{
    const QString installer = qEnvironmentVariable("LANTREL_WINDOWS_INSTALLER");
    if (installer.isEmpty() || !QFile::exists(installer))
        LANTREL_SKIP_MISSING("no Windows installer; the test command makes one with tools/windows.sh");
    if (QStandardPaths::findExecutable(QStringLiteral("wine")).isEmpty())
        LANTREL_SKIP_MISSING("wine is needed; the test command installs it");
    lua = QFileInfo(installer).dir().filePath(QStringLiteral("lua/lua.exe"));
    if (!QFile::exists(lua))
        LANTREL_SKIP_MISSING("no Lua for Windows beside the installer; tools/windows.sh builds it");
    QVERIFY(QGuiApplication::platformName() == QLatin1String("xcb"));
    LedViewer::loadLedImages();

    environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), prefix.path());
    environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    // No .NET or browser engine to offer to download.
    environment.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    int status = -1;
    runWine({QStringLiteral("wineboot"), QStringLiteral("--init")}, &status);
    QCOMPARE(status, 0);
    // DCS World's Saved Games folder, which the installer offers a hook-up
    // for, with another tool in its Export.lua.
    for (const QString &user :
         QDir(prefix.filePath(QStringLiteral("drive_c/users"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (user != QLatin1String("Public"))
            dcs = prefix.filePath(QStringLiteral("drive_c/users/%1/Saved Games/DCS")).arg(user);
    }
    anotherToolsExport = "-- another tool\r\nlocal previous = LuaExportAfterNextFrame\r\n"
                         "function LuaExportAfterNextFrame() if previous then previous() end end\r\n";
    QVERIFY(QDir().mkpath(dcs + QStringLiteral("/Scripts")));
    {
        QFile exportFile(dcs + QStringLiteral("/Scripts/Export.lua"));
        QVERIFY(exportFile.open(QIODevice::WriteOnly));
        exportFile.write(anotherToolsExport);
    }
    runWine({installer, QStringLiteral("/S")}, &status);
    QCOMPARE(status, 0);
    const QStringList found =
        QDir(prefix.filePath(QStringLiteral("drive_c/users"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &user : found) {
        const QString folder = prefix.filePath(QStringLiteral("drive_c/users/%1/AppData/Local/Programs/Lantrel")).arg(user);
        if (QFile::exists(folder + QStringLiteral("/lantrel.exe")))
            installed = folder;
    }
    QVERIFY2(!installed.isEmpty(), "the installer put no lantrel.exe in the user's programs");
    for (const char *file : {"Qt5Core.dll", "platforms/qwindows.dll", "audio/qtaudio_windows.dll", "lantrel-click.dll",
                             "simulator/lantrel.lua", "Uninstall.exe"})
        QVERIFY2(QFile::exists(installed + QLatin1Char('/') + QLatin1String(file)), file);
    QVERIFY(registry(QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lantrel"))
                .contains(QLatin1String("1.0.4.0")));
}

void tst_Windows::cleanupTestCase()
{
    if (!environment.isEmpty()) {
        QProcess end;
        end.setProcessEnvironment(environment);
        end.start(QStringLiteral("wineserver"), {QStringLiteral("-k")});
        end.waitForFinished(10000);
    }
}

void tst_Windows::shouldCarryItsVersionRecord()
{
    QProcess python;
    // Debian's Python, which python3-pefile serves, whatever else is first on the path.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import pefile, sys\n"
                                 "pe = pefile.PE(sys.argv[1])\n"
                                 "info = pe.VS_FIXEDFILEINFO[0]\n"
                                 "print('%d.%d.%d.%d' % (info.FileVersionMS >> 16, info.FileVersionMS & 0xffff,\n"
                                 "                      info.FileVersionLS >> 16, info.FileVersionLS & 0xffff))\n"
                                 "for table in pe.FileInfo[0]:\n"
                                 "    for strings in getattr(table, 'StringTable', []):\n"
                                 "        for key, value in sorted(strings.entries.items()):\n"
                                 "            print('%s=%s' % (key.decode(), value.decode()))\n"),
                  installed + QStringLiteral("/lantrel.exe")});
    QVERIFY(python.waitForFinished(30000));
    const QByteArray record = python.readAllStandardOutput();
    QVERIFY2(record.startsWith("1.0.4.0\n"), record.constData());
    // What Explorer's properties and the Task Manager show.
    for (const char *field : {"CompanyName=Brimwick\n", "FileDescription=Lantrel, ILS frequency panel",
                              "LegalCopyright=Copyright (c) The Lantrel developers", "OriginalFilename=lantrel.exe\n",
                              "ProductName=Lantrel\n"})
        QVERIFY2(record.contains(field), record.constData());
    // Apps & features shows its size.
    QVERIFY(registry(QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lantrel"))
                .contains(QLatin1String("EstimatedSize")));
}

QProcess *tst_Windows::startPanel()
{
    auto *panel = new QProcess(this);
    panel->setProcessEnvironment(environment);
    panel->start(QStringLiteral("wine"), {installed + QStringLiteral("/lantrel.exe"), QStringLiteral("--port"),
                                          QString::number(testPort())});
    return panel;
}

// A flight: the panel comes up, a script links and reports, a knob is
// clicked, the panel is closed through its question, and the next start
// shows what was set.
void tst_Windows::shouldFlyAndKeepItsSettingsInTheRegistry()
{
    QScopedPointer<QProcess> panel(startPanel());
    QTRY_VERIFY_WITH_TIMEOUT(!visibleWindow(QStringLiteral("^MainWindow$")).isEmpty(), 30000);
    const QPoint topLeft = windowGeometry(visibleWindow(QStringLiteral("^MainWindow$"))).topLeft();
    auto grab = [&topLeft] { return grabPanel(topLeft); };
    QTRY_VERIFY_WITH_TIMEOUT(showsImage(grab(), ledPositions[1], LedViewer::colorImage(LedRed)), 10000);

    QTcpSocket script;
    QCOMPARE(firstLine(script), QByteArray("0|108.10\r\n"));
    script.write("0|VX2T|\n2|2\n1|1\n");
    QTRY_VERIFY_WITH_TIMEOUT(showsImage(grab(), ledPositions[0], LedViewer::colorImage(LedOrange))
                                 && showsImage(grab(), ledPositions[1], LedViewer::colorImage(LedGreen))
                                 && showsImage(grab(), ledPositions[2], LedViewer::colorImage(LedBlue)),
                             10000);

    auto click = [&topLeft](const QPoint &at) {
        const QPoint global = topLeft + at;
        xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
    };
    click(QPoint(112, 65));
    QTRY_VERIFY_WITH_TIMEOUT(script.canReadLine(), 10000);
    QCOMPARE(script.readLine(), QByteArray("0|108.15\r\n"));

    click(QPoint(120, 10));
    QString question;
    QTRY_VERIFY_WITH_TIMEOUT(!(question = visibleWindow(QStringLiteral("^Lantrel$"))).isEmpty(), 10000);
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), question});
    xdotool({QStringLiteral("key"), QStringLiteral("y")});
    QVERIFY(panel->waitForFinished(20000));
    QCOMPARE(panel->exitCode(), 0);
    const QString stored = registry(QStringLiteral("HKCU\\Software\\Brimwick\\Lantrel"));
    QVERIFY2(QRegularExpression(QStringLiteral("frequencyIndexPartId2\\s+REG_\\w+\\s+(0x)?1\\b")).match(stored).hasMatch(),
             qPrintable(stored));

    // Read back at the next start.
    panel.reset(startPanel());
    QTcpSocket again;
    QCOMPARE(firstLine(again), QByteArray("0|108.15\r\n"));
    // And shows it: the digits' artwork, pixel for pixel.
    const int digits[5] = {1, 0, 8, 1, 5};
    auto showsDigits = [&grab, &digits] {
        const QImage shown = grab();
        for (int id = 0; id < 5; ++id) {
            if (!showsImage(shown, digitPositions[id], OneFreqDigitViewer::digitImage(digits[id])))
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(showsDigits(), 10000);

    // A second launch brings the panel back from its own minimize
    // button, and ends. Wine shows a minimized window that no window
    // manager handles as a small bar of its own at the bottom of the screen.
    QTRY_VERIFY_WITH_TIMEOUT(!visibleWindow(QStringLiteral("^MainWindow$")).isEmpty(), 30000);
    const QString window = visibleWindow(QStringLiteral("^MainWindow$"));
    const QRect shown = windowGeometry(window);
    QCOMPARE(shown.size(), QSize(133, 83));
    // The pointer enters the new window before it presses: a press that
    // comes with the very first pointer event on a window can get lost.
    xdotool({QStringLiteral("mousemove"), QString::number(shown.x() + 80), QString::number(shown.y() + 30)});
    click(QPoint(100, 10));
    QTRY_VERIFY_WITH_TIMEOUT(windowGeometry(window).size() != shown.size(), 10000);
    int status = -1;
    runWine({installed + QStringLiteral("/lantrel.exe"), QStringLiteral("--port"), QString::number(testPort())},
            &status);
    QCOMPARE(status, 0);
    QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(window), shown, 10000);
    QCOMPARE(panel->state(), QProcess::Running);
    panel->kill();
    panel->waitForFinished(10000);
}

// A key bound in the registry turns a knob while another program has the
// keyboard; the end of the session (a logoff: WM_QUERYENDSESSION, then
// WM_ENDSESSION, after which the process is ended) writes the settings and
// asks nothing.
void tst_Windows::shouldTurnAKnobByABoundKeyAndWriteAtTheSessionsEnd()
{
    int status = -1;
    runWine({QStringLiteral("reg"), QStringLiteral("add"), QStringLiteral("HKCU\\Software\\Brimwick\\Lantrel\\Controls"),
             QStringLiteral("/v"), QStringLiteral("rightKnobUp"), QStringLiteral("/t"), QStringLiteral("REG_SZ"),
             QStringLiteral("/d"), QStringLiteral("key:Ctrl+Shift+F9"), QStringLiteral("/f")},
            &status);
    QCOMPARE(status, 0);
    QScopedPointer<QProcess> panel(startPanel());
    QTcpSocket script;
    const QByteArray first = firstLine(script, 30000);
    QVERIFY(!first.isEmpty());

    QProcess notepad;
    notepad.setProcessEnvironment(environment);
    notepad.start(QStringLiteral("wine"), {QStringLiteral("notepad")});
    QString editor;
    QTRY_VERIFY_WITH_TIMEOUT(!(editor = visibleWindow(QStringLiteral("Notepad"))).isEmpty(), 30000);
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), editor});
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({QStringLiteral("getwindowfocus")}), editor, 10000);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+F9")});
    QTRY_VERIFY_WITH_TIMEOUT(script.canReadLine(), 10000);
    const QByteArray stepped = script.readLine();
    QVERIFY2(stepped != first && stepped.startsWith("0|108."), stepped.constData());
    QCOMPARE(xdotool({QStringLiteral("getwindowfocus")}), editor);

    // Asking would hold up the session: the end-task prompt comes after 5 s.
    runWine({QStringLiteral("wineboot"), QStringLiteral("--end-session")}, &status, 30000);
    QCOMPARE(status, 0);
    QVERIFY(panel->waitForFinished(20000));
    QVERIFY(visibleWindow(QStringLiteral("^Lantrel$")).isEmpty());
    notepad.waitForFinished(10000);

    panel.reset(startPanel());
    QTcpSocket again;
    QCOMPARE(firstLine(again, 30000), stepped);
    panel->kill();
    panel->waitForFinished(10000);
}

QString tst_Windows::windowsPath(const QString &path)
{
    QProcess winepath;
    winepath.setProcessEnvironment(environment);
    winepath.start(QStringLiteral("winepath"), {QStringLiteral("-w"), path});
    if (!winepath.waitForFinished(30000))
        return QString();
    return QString::fromLocal8Bit(winepath.readAllStandardOutput()).trimmed();
}

QProcess *tst_Windows::startLua(const QStringList &arguments, const QStringList &moduleFolders)
{
    QStringList path;
    for (const QString &folder : moduleFolders)
        path << windowsPath(folder) + QStringLiteral("\\?.lua");
    QProcessEnvironment luaEnvironment = environment;
    luaEnvironment.insert(QStringLiteral("LUA_PATH"), path.join(QLatin1Char(';')) + QStringLiteral(";;"));
    auto *process = new QProcess(this);
    process->setProcessEnvironment(luaEnvironment);
    process->start(QStringLiteral("wine"), QStringList{lua} + arguments);
    return process;
}

// The module's own tests, on Windows' sockets (LuaSocket's wsocket.c: a
// refused connect that select never reports, errors read with getoption).
void tst_Windows::shouldPassTheModulesTestsUnderWindowsLua()
{
    const QString source = sourcePath(QStringLiteral("/lua"));
    QScopedPointer<QProcess> tests(startLua({windowsPath(source + QStringLiteral("/tests/test_lantrel.lua"))}, {source}));
    QVERIFY(tests->waitForFinished(180000));
    const QString output = QString::fromLocal8Bit(tests->readAllStandardOutput());
    QVERIFY2(tests->exitCode() == 0 && output.contains(QLatin1String(" 0 failed")), qPrintable(output));
    QVERIFY2(!output.contains(QLatin1String("# skipped")), qPrintable(output));
}

// The module as installed, in Windows' Lua, links to the Windows panel: it
// gets the stored frequency, and its status lights the LED.
void tst_Windows::shouldLinkTheInstalledModuleToThePanel()
{
    QScopedPointer<QProcess> panel(startPanel());
    QTRY_VERIFY_WITH_TIMEOUT(!visibleWindow(QStringLiteral("^MainWindow$")).isEmpty(), 30000);
    const QPoint topLeft = windowGeometry(visibleWindow(QStringLiteral("^MainWindow$"))).topLeft();
    auto grab = [&topLeft] { return grabPanel(topLeft); };
    const QString script = QStringLiteral(
        "local socket = require('socket')\n"
        "local frequency\n"
        "local link = require('lantrel').new({ port = %1, on_frequency = function(text) frequency = text end })\n"
        "link:set_nav_status(1)\n"
        "local deadline = socket.gettime() + 30\n"
        "while not (frequency and select(2, link:buffered()) == 0) and socket.gettime() < deadline do\n"
        "    link:update()\n"
        "    socket.sleep(0.01)\n"
        "end\n"
        "print(frequency)\n"
        "io.stdout:flush()\n"
        "io.read()\n").arg(testPort());
    QScopedPointer<QProcess> simulator(startLua({QStringLiteral("-e"), script}, {installed + QStringLiteral("/simulator")}));
    QTRY_VERIFY_WITH_TIMEOUT(simulator->canReadLine(), 60000);
    const QByteArray frequency = simulator->readLine().trimmed();
    QVERIFY2(QRegularExpression(QStringLiteral("^1[01]\\d\\.\\d\\d$")).match(QString::fromLatin1(frequency)).hasMatch(),
             frequency.constData());
    // Type 1, the navigation status: 1 is blue.
    QTRY_VERIFY_WITH_TIMEOUT(showsImage(grab(), ledPositions[2], LedViewer::colorImage(LedBlue)), 10000);
    simulator->closeWriteChannel();
    QVERIFY(simulator->waitForFinished(30000));
    panel->kill();
    panel->waitForFinished(10000);
}

// MSFS serves the programs of its own computer on a named pipe: the
// installed panel, started with no option, finds SimConnect's stand-in
// there (tools/windows.sh builds it beside the installer), tunes NAV1 at
// once and at a real click, and shows the aircraft as known.
void tst_Windows::shouldTuneMsfsOnItsNamedPipeWithNoOption()
{
    const QString standIn = QFileInfo(qEnvironmentVariable("LANTREL_WINDOWS_INSTALLER"))
                                .dir()
                                .filePath(QStringLiteral("bin/simconnect-standin.exe"));
    QVERIFY2(QFile::exists(standIn), qPrintable(standIn));
    QProcess simulator;
    QProcessEnvironment simulatorEnvironment = environment;
    // Qt as installed, found on the path.
    simulatorEnvironment.insert(QStringLiteral("WINEPATH"), windowsPath(installed));
    simulator.setProcessEnvironment(simulatorEnvironment);
    simulator.start(QStringLiteral("wine"), {standIn, QStringLiteral("--pipe")});
    auto ended = qScopeGuard([&simulator] {
        simulator.kill();
        simulator.waitForFinished(10000);
    });
    QByteArray said;
    auto hears = [&simulator, &said](const QByteArray &what) {
        said += simulator.readAllStandardOutput();
        return said.contains(what);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(hears("listening on the pipe"), said.constData(), 60000);

    QScopedPointer<QProcess> panel(startPanel());
    const QRegularExpression tuned(QStringLiteral("event NAV1_RADIO_SET_HZ (\\d+)\r?\n"));
    auto tunings = [&said, &tuned] {
        QList<quint32> hertz;
        for (auto match = tuned.globalMatch(QString::fromLatin1(said)); match.hasNext();)
            hertz << match.next().captured(1).toUInt();
        return hertz;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(hears("") && !tunings().isEmpty(), said.constData(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!visibleWindow(QStringLiteral("^MainWindow$")).isEmpty(), 30000);
    const QPoint topLeft = windowGeometry(visibleWindow(QStringLiteral("^MainWindow$"))).topLeft();
    QTRY_VERIFY_WITH_TIMEOUT(showsImage(grabPanel(topLeft), ledPositions[0], LedViewer::colorImage(LedGreen)), 10000);
    const quint32 first = tunings().constLast();
    QVERIFY2(first >= 108000000 && first <= 111950000, said.constData());

    const QPoint knob = topLeft + QPoint(112, 65);
    xdotool({QStringLiteral("mousemove"), QString::number(knob.x()), QString::number(knob.y())});
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    QTRY_VERIFY2_WITH_TIMEOUT(hears("") && tunings().constLast() != first, said.constData(), 10000);
    QVERIFY2(tunings().constLast() / 1000000 == first / 1000000, said.constData());
    panel->kill();
    panel->waitForFinished(10000);
}

// The installer found the Saved Games\DCS folder and hooked it up after
// the other tool; the hook-up, run by Windows' Lua 5.1 in DCS World's
// stand-in, tunes the A-10C's ILS receiver to the Windows panel's
// frequency. The test's port is given by the installed program's own
// --hook-up, which changes only that.
void tst_Windows::shouldTuneTheA10cThroughTheInstallersDcsHookUp()
{
    QFile exportFile(dcs + QStringLiteral("/Scripts/Export.lua"));
    QVERIFY(exportFile.open(QIODevice::ReadOnly));
    const QByteArray hooked = exportFile.readAll();
    QVERIFY2(hooked.startsWith(anotherToolsExport) && hooked.contains("Scripts/Lantrel/lantrel-dcs.lua"),
             hooked.constData());
    QVERIFY(QFile::exists(dcs + QStringLiteral("/Scripts/Lantrel/lantrel.lua")));
    int status = -1;
    const QString said = runWine({installed + QStringLiteral("/lantrel.exe"), QStringLiteral("--hook-up"),
                                  QStringLiteral("dcs"), windowsPath(dcs), QStringLiteral("--port"),
                                  QString::number(testPort())},
                                 &status);
    QVERIFY2(status == 0 && said.contains(QLatin1String("hook-up is in")), qPrintable(said));

    QScopedPointer<QProcess> panel(startPanel());
    QTRY_VERIFY_WITH_TIMEOUT(!visibleWindow(QStringLiteral("^MainWindow$")).isEmpty(), 30000);
    QTemporaryDir install;
    QScopedPointer<QProcess> simulator(
        startLua({windowsPath(sourcePath(QStringLiteral("/lua/tests/hosts/dcs.lua"))), windowsPath(dcs),
                  windowsPath(install.path()), QStringLiteral("--aircraft"), QStringLiteral("A-10C"),
                  QStringLiteral("--run"), QStringLiteral("60")},
                 {}));
    QByteArray output;
    const bool tuned = QTest::qWaitFor(
        [&] {
            output += simulator->readAllStandardOutput();
            return QRegularExpression(QStringLiteral("command 53 3002 0\\.[0-3]\r?\ncommand 53 3003 0\\.[0-9]"))
                .match(QString::fromLatin1(output))
                .hasMatch();
        },
        60000);
    QVERIFY2(tuned, (output + simulator->readAllStandardError()).constData());
    QVERIFY2(!output.contains("error"), output.constData());
    simulator->kill();
    simulator->waitForFinished(10000);
    panel->kill();
    panel->waitForFinished(10000);
}

// Wine started from a Linux desktop passes DISPLAY, and WAYLAND_DISPLAY or
// XDG_SESSION_TYPE from a Wayland one, to every Windows program: they mean
// nothing to Windows' own platform and scale. At 150 % the panel is a sharp
// 200 x 125 whatever they say.
void tst_Windows::shouldFollowTheDesktopScaleWhateverTheXAndWaylandVariablesSay_data()
{
    QTest::addColumn<QStringList>("variables");
    QTest::newRow("DISPLAY alone") << QStringList();
    QTest::newRow("WAYLAND_DISPLAY beside DISPLAY") << QStringList{QStringLiteral("WAYLAND_DISPLAY=wayland-0")};
    QTest::newRow("XDG_SESSION_TYPE=wayland beside DISPLAY")
        << QStringList{QStringLiteral("XDG_SESSION_TYPE=wayland")};
}

void tst_Windows::shouldFollowTheDesktopScaleWhateverTheXAndWaylandVariablesSay()
{
    QFETCH(QStringList, variables);
    const QString desktop = QStringLiteral("HKCU\\Control Panel\\Desktop");
    int status = -1;
    runWine({QStringLiteral("reg"), QStringLiteral("add"), desktop, QStringLiteral("/v"), QStringLiteral("LogPixels"),
             QStringLiteral("/t"), QStringLiteral("REG_DWORD"), QStringLiteral("/d"), QStringLiteral("144"),
             QStringLiteral("/f")},
            &status);
    QCOMPARE(status, 0);
    const auto restore = qScopeGuard([&] {
        runWine({QStringLiteral("reg"), QStringLiteral("add"), desktop, QStringLiteral("/v"),
                 QStringLiteral("LogPixels"), QStringLiteral("/t"), QStringLiteral("REG_DWORD"), QStringLiteral("/d"),
                 QStringLiteral("96"), QStringLiteral("/f")});
    });
    QProcess panel;
    QProcessEnvironment panelEnvironment = environment;
    for (const QString &variable : variables)
        panelEnvironment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    panel.setProcessEnvironment(panelEnvironment);
    panel.start(QStringLiteral("wine"), {installed + QStringLiteral("/lantrel.exe"), QStringLiteral("--port"),
                                         QString::number(testPort())});
    QString window;
    const bool shown = QTest::qWaitFor(
        [&] {
            window = visibleWindow(QStringLiteral("^MainWindow$"));
            return !window.isEmpty() || panel.state() == QProcess::NotRunning;
        },
        30000);
    QVERIFY2(shown && !window.isEmpty(), (panel.readAllStandardOutput() + panel.readAllStandardError()).constData());
    QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(window).size(), QSize(200, 125), 10000);
    panel.kill();
    panel.waitForFinished(10000);
}

// Button boxes and encoder boards are game controllers on Windows too: the
// installed module, with the SDL 2 it ships, steps the knob a bound button
// names. SDL's virtual joystick plays the controller, in the probe that
// loads the module as the panel does (tools/windows.sh builds it beside the
// installer).
void tst_Windows::shouldTurnAKnobByABoundControllerButton()
{
    const QString probe =
        QFileInfo(qEnvironmentVariable("LANTREL_WINDOWS_INSTALLER")).dir().filePath(QStringLiteral("bin/controllerprobe.exe"));
    QVERIFY2(QFile::exists(probe), qPrintable(probe));
    QVERIFY(QFile::exists(installed + QStringLiteral("/lantrel-controllers.dll")));
    QVERIFY(QFile::exists(installed + QStringLiteral("/SDL2.dll")));
    QProcess run;
    QProcessEnvironment probeEnvironment = environment;
    // Qt and SDL as installed, found on the path.
    probeEnvironment.insert(QStringLiteral("WINEPATH"), windowsPath(installed));
    run.setProcessEnvironment(probeEnvironment);
    run.start(QStringLiteral("wine"), {probe, windowsPath(installed + QStringLiteral("/lantrel-controllers.dll"))});
    QVERIFY(run.waitForFinished(90000));
    const QByteArray said = run.readAllStandardOutput() + run.readAllStandardError();
    QVERIFY2(run.exitCode() == 0 && said.contains("turned rightKnobUp"), said.constData());
}

// An installer run silently over a running panel: the panel is asked to
// end (it writes its settings) before a file is replaced, and the run
// succeeds with every file of the new installation in place.
// Started from the Start menu, the panel has no terminal: what ends it is
// shown in a message box, and what it logs goes to the log file the README
// names. Given handles (a terminal's redirection), it writes there instead.
void tst_Windows::shouldSayWhyItEndsWhereThePilotSeesIt()
{
    const QString log = QDir(installed).filePath(QStringLiteral("../../Lantrel/lantrel.log"));
    QFile::remove(log);
    const QString said = QStringLiteral("--port takes a port number from 1 to 65535, not \"99999\"");

    QProcess redirected;
    redirected.setProcessEnvironment(environment);
    redirected.start(QStringLiteral("wine"), {installed + QStringLiteral("/lantrel.exe"), QStringLiteral("--port"),
                                              QStringLiteral("99999")});
    QVERIFY(redirected.waitForFinished(60000));
    QCOMPARE(redirected.exitCode(), 1);
    QVERIFY2(QString::fromLocal8Bit(redirected.readAllStandardError()).contains(said),
             qPrintable(QString::fromLocal8Bit(redirected.readAllStandardError())));

    // start.exe hands the program no handles, as Explorer does.
    QProcess fromMenu;
    fromMenu.setProcessEnvironment(environment);
    fromMenu.start(QStringLiteral("wine"), {QStringLiteral("start"), QStringLiteral("/wait"), QStringLiteral("/unix"),
                                            installed + QStringLiteral("/lantrel.exe"), QStringLiteral("--port"),
                                            QStringLiteral("99999")});
    QString box;
    QTRY_VERIFY_WITH_TIMEOUT(!(box = visibleWindow(QStringLiteral("^Lantrel$"))).isEmpty(), 60000);
    QVERIFY(fromMenu.state() == QProcess::Running);
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY(fromMenu.waitForFinished(30000));
    QCOMPARE(fromMenu.exitCode(), 1);
    QFile file(log);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(log));
    QVERIFY(QString::fromUtf8(file.readAll()).contains(said));
    file.close();

    // A running panel's log.
    QScopedPointer<QProcess> panel(startPanel());
    QTcpSocket script;
    QVERIFY(firstLine(script).startsWith("0|1"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("listen on port " + QByteArray::number(testPort())));
    script.disconnectFromHost();
    int status = -1;
    runWine({installed + QStringLiteral("/lantrel.exe"), QStringLiteral("--port"), QString::number(testPort()),
             QStringLiteral("--quit")},
            &status);
    QCOMPARE(status, 0);
    QVERIFY(panel->waitForFinished(20000));
}

// The zip beside the installer, unpacked in a folder of the pilot's tools:
// the panel runs from there and keeps its settings in the registry.
void tst_Windows::shouldFlyFromThePortableZip()
{
    const QDir beside = QFileInfo(qEnvironmentVariable("LANTREL_WINDOWS_INSTALLER")).dir();
    const QStringList zips = beside.entryList({QStringLiteral("Lantrel-*-portable.zip")});
    QCOMPARE(zips.size(), 1);
    const QString tools = prefix.filePath(QStringLiteral("drive_c/Tools"));
    QVERIFY(QDir().mkpath(tools));
    QProcess unpack;
    unpack.setWorkingDirectory(tools);
    unpack.start(QStringLiteral("cmake"), {QStringLiteral("-E"), QStringLiteral("tar"), QStringLiteral("xf"),
                                           beside.filePath(zips.first())});
    QVERIFY(unpack.waitForFinished(60000));
    QCOMPARE(unpack.exitCode(), 0);
    const QStringList unpacked = QDir(tools).entryList({QStringLiteral("Lantrel-*")}, QDir::Dirs);
    QCOMPARE(unpacked.size(), 1);
    const QString folder = QDir(tools).filePath(unpacked.first());
    for (const char *file : {"lantrel.exe", "Qt5Core.dll", "platforms/qwindows.dll", "simulator/lantrel.lua"})
        QVERIFY2(QFile::exists(folder + QLatin1Char('/') + QLatin1String(file)), file);

    int status = -1;
    runWine({QStringLiteral("reg"), QStringLiteral("delete"), QStringLiteral("HKCU\\Software\\Brimwick\\Lantrel"),
             QStringLiteral("/f")},
            &status);
    QProcess panel;
    panel.setProcessEnvironment(environment);
    panel.start(QStringLiteral("wine"),
                {folder + QStringLiteral("/lantrel.exe"), QStringLiteral("--port"), QString::number(testPort())});
    QTcpSocket script;
    QCOMPARE(firstLine(script), QByteArray("0|108.10\r\n"));
    runWine({folder + QStringLiteral("/lantrel.exe"), QStringLiteral("--quit")}, &status);
    QCOMPARE(status, 0);
    QVERIFY(panel.waitForFinished(20000));
    QVERIFY(registry(QStringLiteral("HKCU\\Software\\Brimwick\\Lantrel")).contains(QLatin1String("frequencyIndexPartId1")));
}

void tst_Windows::shouldEndARunningPanelToInstallOverIt()
{
    QScopedPointer<QProcess> panel(startPanel());
    QTRY_VERIFY_WITH_TIMEOUT(!visibleWindow(QStringLiteral("^MainWindow$")).isEmpty(), 30000);
    int status = -1;
    runWine({qEnvironmentVariable("LANTREL_WINDOWS_INSTALLER"), QStringLiteral("/S")}, &status);
    QCOMPARE(status, 0);
    QVERIFY(panel->waitForFinished(30000));
    const QString deployed = QFileInfo(qEnvironmentVariable("LANTREL_WINDOWS_INSTALLER")).dir().filePath(QStringLiteral("deploy"));
    for (const char *name : {"lantrel.exe", "Qt5Core.dll", "SDL2.dll", "lantrel-controllers.dll"}) {
        QFile installedFile(installed + QLatin1Char('/') + QLatin1String(name));
        QFile deployedFile(deployed + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(installedFile.open(QIODevice::ReadOnly) && deployedFile.open(QIODevice::ReadOnly));
        QVERIFY2(installedFile.readAll() == deployedFile.readAll(), name);
    }
}

// A newer version is installed (as the uninstall entry says): the older
// installer, run silently, changes nothing and says so by its exit status,
// unless told /DOWNGRADE.
void tst_Windows::shouldRefuseASilentDowngradeUnlessTold()
{
    const QString entry = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lantrel");
    int status = -1;
    runWine({QStringLiteral("reg"), QStringLiteral("add"), entry, QStringLiteral("/v"), QStringLiteral("DisplayVersion"),
             QStringLiteral("/d"), QStringLiteral("9.9.9.9"), QStringLiteral("/f")},
            &status);
    QCOMPARE(status, 0);
    const QString installer = qEnvironmentVariable("LANTREL_WINDOWS_INSTALLER");
    runWine({installer, QStringLiteral("/S")}, &status);
    QCOMPARE(status, 3);
    QVERIFY(registry(entry).contains(QLatin1String("9.9.9.9")));
    runWine({installer, QStringLiteral("/S"), QStringLiteral("/DOWNGRADE")}, &status);
    QCOMPARE(status, 0);
    QVERIFY(registry(entry).contains(QLatin1String("1.0.4.0")));
}

// /D= naming a file: a message and a failed run, not an installation
// somewhere else, and the file as it was.
void tst_Windows::shouldRefuseAFileAsItsFolder()
{
    const QString file = QFileInfo(installed).dir().filePath(QStringLiteral("not-a-folder"));
    {
        QFile notAFolder(file);
        QVERIFY(notAFolder.open(QIODevice::WriteOnly));
        notAFolder.write("a file\n");
    }
    int status = -1;
    runWine({qEnvironmentVariable("LANTREL_WINDOWS_INSTALLER"), QStringLiteral("/S"),
             QStringLiteral("/D=") + windowsPath(file)},
            &status);
    QCOMPARE(status, 2);
    QFile notAFolder(file);
    QVERIFY(notAFolder.open(QIODevice::ReadOnly));
    QCOMPARE(notAFolder.readAll(), QByteArray("a file\n"));
}

void tst_Windows::shouldUninstallSilentlyAndKeepTheSettings()
{
    // While the panel runs: it is ended first, and nothing of it stays.
    QScopedPointer<QProcess> panel(startPanel());
    QTRY_VERIFY_WITH_TIMEOUT(!visibleWindow(QStringLiteral("^MainWindow$")).isEmpty(), 30000);
    const QString windowsPath = this->windowsPath(installed);
    QVERIFY(!windowsPath.isEmpty());
    // In place (_?=), so that it is over when Wine returns.
    int status = -1;
    runWine({installed + QStringLiteral("/Uninstall.exe"), QStringLiteral("/S"), QStringLiteral("_?=") + windowsPath},
            &status);
    QCOMPARE(status, 0);
    QVERIFY(panel->waitForFinished(30000));
    QVERIFY(!QFile::exists(installed + QStringLiteral("/lantrel.exe")));
    QVERIFY(!QFile::exists(installed + QStringLiteral("/Qt5Core.dll")));
    QVERIFY(registry(QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lantrel")).isEmpty());
    QVERIFY(registry(QStringLiteral("HKCU\\Software\\Brimwick\\Lantrel")).contains(QLatin1String("frequencyIndexPartId2")));
    // The DCS hook-up went with it, and the other tool's Export.lua is as
    // it was.
    QFile exportFile(dcs + QStringLiteral("/Scripts/Export.lua"));
    QVERIFY(exportFile.open(QIODevice::ReadOnly));
    QCOMPARE(exportFile.readAll(), anotherToolsExport);
    QVERIFY(!QFileInfo::exists(dcs + QStringLiteral("/Scripts/Lantrel")));
}

QTEST_MAIN(tst_Windows)
#include "tst_windows.moc"

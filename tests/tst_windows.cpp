#include "ledviewer.h"
#include "panelprocess.h"

#include <QDir>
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
    void shouldUninstallSilentlyAndKeepTheSettings();

private:
    // Runs a program under Wine to its end; its output, or nothing if it
    // failed.
    QString runWine(const QStringList &arguments, int *exitCode = nullptr);
    QProcess *startPanel();
    QString registry(const QString &key);

    QTemporaryDir prefix;
    QProcessEnvironment environment;
    QString installed;
};

QString tst_Windows::runWine(const QStringList &arguments, int *exitCode)
{
    QProcess wine;
    wine.setProcessEnvironment(environment);
    wine.start(QStringLiteral("wine"), arguments);
    if (!wine.waitForFinished(120000))
        return QString();
    if (exitCode)
        *exitCode = wine.exitCode();
    return QString::fromLocal8Bit(wine.readAllStandardOutput());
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
                                 "info = pefile.PE(sys.argv[1]).VS_FIXEDFILEINFO[0]\n"
                                 "print('%d.%d.%d.%d' % (info.FileVersionMS >> 16, info.FileVersionMS & 0xffff,\n"
                                 "                      info.FileVersionLS >> 16, info.FileVersionLS & 0xffff))"),
                  installed + QStringLiteral("/lantrel.exe")});
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.readAllStandardOutput().trimmed(), QByteArray("1.0.4.0"));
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
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(!(window = visibleWindow(QStringLiteral("^MainWindow$"))).isEmpty(), 30000);
    const QPoint topLeft = windowGeometry(window).topLeft();
    auto grab = [&topLeft] {
        return QGuiApplication::primaryScreen()->grabWindow(0, topLeft.x(), topLeft.y(), 133, 83).toImage();
    };
    QTRY_VERIFY_WITH_TIMEOUT(showsImage(grab(), ledPositions[1], LedViewer::colorImage(LedRed)), 10000);

    QTcpSocket script;
    QTRY_VERIFY_WITH_TIMEOUT((script.connectToHost(QHostAddress::LocalHost, testPort()), script.waitForConnected(1000)),
                             20000);
    QTRY_VERIFY_WITH_TIMEOUT(script.canReadLine(), 10000);
    QCOMPARE(script.readLine(), QByteArray("0|108.10\r\n"));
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

    // Read back at the next start, which a second launch brings forward.
    panel.reset(startPanel());
    QTcpSocket again;
    QTRY_VERIFY_WITH_TIMEOUT((again.connectToHost(QHostAddress::LocalHost, testPort()), again.waitForConnected(1000)),
                             20000);
    QTRY_VERIFY_WITH_TIMEOUT(again.canReadLine(), 10000);
    QCOMPARE(again.readLine(), QByteArray("0|108.15\r\n"));
    int status = -1;
    runWine({installed + QStringLiteral("/lantrel.exe"), QStringLiteral("--port"), QString::number(testPort())},
            &status);
    QCOMPARE(status, 0);
    QCOMPARE(panel->state(), QProcess::Running);
    panel->kill();
    panel->waitForFinished(10000);
}

void tst_Windows::shouldUninstallSilentlyAndKeepTheSettings()
{
    QProcess path;
    path.setProcessEnvironment(environment);
    path.start(QStringLiteral("winepath"), {QStringLiteral("-w"), installed});
    QVERIFY(path.waitForFinished(30000));
    const QString windowsPath = QString::fromLocal8Bit(path.readAllStandardOutput()).trimmed();
    QVERIFY(!windowsPath.isEmpty());
    // In place (_?=), so that it is over when Wine returns.
    int status = -1;
    runWine({installed + QStringLiteral("/Uninstall.exe"), QStringLiteral("/S"), QStringLiteral("_?=") + windowsPath},
            &status);
    QCOMPARE(status, 0);
    QVERIFY(!QFile::exists(installed + QStringLiteral("/lantrel.exe")));
    QVERIFY(!QFile::exists(installed + QStringLiteral("/Qt5Core.dll")));
    QVERIFY(registry(QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lantrel")).isEmpty());
    QVERIFY(registry(QStringLiteral("HKCU\\Software\\Brimwick\\Lantrel")).contains(QLatin1String("frequencyIndexPartId2")));
}

QTEST_MAIN(tst_Windows)
#include "tst_windows.moc"

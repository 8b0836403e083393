#include "controller.h"
#include "ledviewer.h"
#include "onefreqdigitviewer.h"

#include "testsupport.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

const QPoint digitPositions[5] = {{60, 25}, {69, 25}, {78, 25}, {93, 25}, {101, 25}};
const QPoint ledPositions[3] = {{8, 9}, {8, 25}, {8, 41}};

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000))
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

QString xdotool(const QStringList &arguments)
{
    return run(QStringLiteral("xdotool"), arguments);
}

} // namespace

// The real lantrel program in a real X window, driven by the real pointer
// (XTEST through xdotool) and looked at through screen grabs.
class tst_Window : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shouldOpenFramelessAndOnTopAtTheStoredPosition();
    void shouldDragAndStepWithTheRealPointer();
    void shouldMinimizeUnderAWindowManager();
    void shouldAskBeforeExiting_data();
    void shouldAskBeforeExiting();

private:
    QString startPanel(const QPoint &position, int index1, int index2);
    QRect windowGeometry(const QString &window);
    QImage grabPanel(const QPoint &topLeft);
    void pointerAt(const QPoint &global);
    bool stopPanel();

    QTemporaryDir *home = nullptr;
    QProcess *panel = nullptr;
    QProcess *windowManager = nullptr;
};

void tst_Window::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs a real X server (the test runs under xvfb-run)");
    for (const char *tool : {"xdotool", "xprop"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP("xdotool and xprop are needed; the README's test command installs them");
    }
    OneFreqDigitViewer::loadDigitImages();
    LedViewer::loadLedImages();
}

void tst_Window::init()
{
    home = new QTemporaryDir;
    QVERIFY(home->isValid());
    panel = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home->filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("HOME"), home->path());
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    panel->setProcessEnvironment(environment);
    panel->setProcessChannelMode(QProcess::ForwardedChannels);
}

void tst_Window::cleanup()
{
    for (QProcess *process : {panel, windowManager}) {
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    delete panel;
    delete windowManager;
    windowManager = nullptr;
    delete home;
}

QString tst_Window::startPanel(const QPoint &position, int index1, int index2)
{
    {
        QSettings seed(home->filePath(QStringLiteral("config/Brimwick/Lantrel.conf")), QSettings::IniFormat);
        seed.setValue(QStringLiteral("xWindowPos"), position.x());
        seed.setValue(QStringLiteral("yWindowPos"), position.y());
        seed.setValue(QStringLiteral("frequencyIndexPartId1"), index1);
        seed.setValue(QStringLiteral("frequencyIndexPartId2"), index2);
    }
    panel->start(QStringLiteral(LANTREL_BINARY), QStringList());
    QString window;
    const bool mapped = QTest::qWaitFor(
        [&] {
            window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                              QStringLiteral("^MainWindow$")})
                         .section(QLatin1Char('\n'), 0, 0);
            return !window.isEmpty();
        },
        15000);
    // The panel counts as up once its first paint is on the screen: the
    // middle LED is red until a script reports a status.
    const bool painted = mapped && QTest::qWaitFor(
        [&] {
            return showsImage(grabPanel(windowGeometry(window).topLeft()), ledPositions[1],
                              LedViewer::colorImage(LedRed));
        },
        10000);
    return painted ? window : QString();
}

QRect tst_Window::windowGeometry(const QString &window)
{
    const QString shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    auto field = [&shell](const char *name) {
        const QRegularExpression pattern(QStringLiteral("^%1=(-?\\d+)$").arg(QLatin1String(name)),
                                         QRegularExpression::MultilineOption);
        return pattern.match(shell).captured(1).toInt();
    };
    return QRect(field("X"), field("Y"), field("WIDTH"), field("HEIGHT"));
}

QImage tst_Window::grabPanel(const QPoint &topLeft)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, topLeft.x(), topLeft.y(), 133, 83).toImage();
}

void tst_Window::pointerAt(const QPoint &global)
{
    xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

bool tst_Window::stopPanel()
{
    ::kill(panel->processId(), SIGTERM);
    return panel->waitForFinished(10000) && panel->exitStatus() == QProcess::NormalExit && panel->exitCode() == 0;
}

void tst_Window::shouldOpenFramelessAndOnTopAtTheStoredPosition()
{
    const QString window = startPanel(QPoint(200, 150), 2, 3);
    QVERIFY(!window.isEmpty());
    QCOMPARE(windowGeometry(window), QRect(200, 150, 133, 83));

    // Motif hints are flags, functions, decorations, ...: the decorations
    // field is given (flag 0x2) and asks for none.
    const QString motif = run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_MOTIF_WM_HINTS")});
    const QStringList hints = motif.section(QLatin1String("= "), 1).split(QLatin1String(", "));
    QVERIFY2(hints.size() >= 3, qPrintable(motif));
    QVERIFY2(hints.at(0).toUInt(nullptr, 16) & 0x2, qPrintable(motif));
    QCOMPARE(hints.at(2), QStringLiteral("0x0"));
    const QString state = run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")});
    QVERIFY2(state.contains(QLatin1String("_NET_WM_STATE_ABOVE")), qPrintable(state));

    const QImage shown = grabPanel(QPoint(200, 150));
    const int digits[5] = {1, 1, 0, 3, 5};
    for (int id = 0; id < 5; ++id)
        QVERIFY2(showsImage(shown, digitPositions[id], OneFreqDigitViewer::digitImage(digits[id])),
                 qPrintable(QStringLiteral("digit %1").arg(id)));
    for (int id = 0; id < 3; ++id)
        QVERIFY(showsImage(shown, ledPositions[id], LedViewer::colorImage(LedRed)));
    QVERIFY(stopPanel());
}

void tst_Window::shouldDragAndStepWithTheRealPointer()
{
    const QString window = startPanel(QPoint(200, 150), 0, 0);
    QVERIFY(!window.isEmpty());
    QTcpSocket script;
    script.connectToHost(QHostAddress::LocalHost, 10300);
    QVERIFY(script.waitForConnected(5000));
    QTRY_VERIFY_WITH_TIMEOUT(script.canReadLine(), 5000);
    QCOMPARE(script.readLine(), QByteArray("0|108.10\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(showsImage(grabPanel(QPoint(200, 150)), ledPositions[0], LedViewer::colorImage(LedBlue)), 5000);

    // Press in the top strip, move by (+40, +45) in steps, release.
    pointerAt(QPoint(250, 160));
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (const QPoint &step : {QPoint(255, 163), QPoint(270, 180), QPoint(290, 205)}) {
        pointerAt(step);
        QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(window).topLeft(), step - QPoint(50, 10), 5000);
    }
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    pointerAt(QPoint(400, 400));
    QTest::qWait(200);
    QCOMPARE(windowGeometry(window).topLeft(), QPoint(240, 195));

    // Left click on the right knob, right click on the left knob.
    pointerAt(QPoint(240 + 112, 195 + 65));
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    QTRY_VERIFY_WITH_TIMEOUT(script.canReadLine(), 5000);
    QCOMPARE(script.readLine(), QByteArray("0|108.15\r\n"));
    pointerAt(QPoint(240 + 60, 195 + 65));
    xdotool({QStringLiteral("click"), QStringLiteral("3")});
    QTRY_VERIFY_WITH_TIMEOUT(script.canReadLine(), 5000);
    QCOMPARE(script.readLine(), QByteArray("0|111.15\r\n"));

    const int digits[5] = {1, 1, 1, 1, 5};
    QTRY_VERIFY_WITH_TIMEOUT(showsImage(grabPanel(QPoint(240, 195)), digitPositions[4],
                                        OneFreqDigitViewer::digitImage(5)), 5000);
    const QImage shown = grabPanel(QPoint(240, 195));
    for (int id = 0; id < 5; ++id)
        QVERIFY(showsImage(shown, digitPositions[id], OneFreqDigitViewer::digitImage(digits[id])));

    QVERIFY(stopPanel());
    QSettings stored(home->filePath(QStringLiteral("config/Brimwick/Lantrel.conf")), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("xWindowPos")).toInt(), 240);
    QCOMPARE(stored.value(QStringLiteral("yWindowPos")).toInt(), 195);
    QCOMPARE(stored.value(QStringLiteral("frequencyIndexPartId1")).toInt(), 3);
    QCOMPARE(stored.value(QStringLiteral("frequencyIndexPartId2")).toInt(), 1);
}

void tst_Window::shouldMinimizeUnderAWindowManager()
{
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        QSKIP("openbox is needed to minimize; the README's test command installs it");
    windowManager = new QProcess;
    windowManager->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    windowManager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QVERIFY(windowManager->waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                                 .contains(QLatin1String("window id")), 10000);

    const QString window = startPanel(QPoint(200, 150), 0, 0);
    QVERIFY(!window.isEmpty());
    const QPoint topLeft = windowGeometry(window).topLeft();
    const QString wmState = QStringLiteral("WM_STATE");
    QTRY_VERIFY_WITH_TIMEOUT(run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, wmState})
                                 .contains(QLatin1String("Normal")), 5000);

    pointerAt(topLeft + QPoint(100, 10));
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    QTRY_VERIFY_WITH_TIMEOUT(run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, wmState})
                                 .contains(QLatin1String("Iconic")), 5000);
    QVERIFY(stopPanel());
}

void tst_Window::shouldAskBeforeExiting_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("exits");
    QTest::newRow("yes ends the program with the settings written") << "y" << true;
    QTest::newRow("no keeps it running") << "n" << false;
    QTest::newRow("Return takes the default, no") << "Return" << false;
}

void tst_Window::shouldAskBeforeExiting()
{
    QFETCH(QString, key);
    QFETCH(bool, exits);

    const QString window = startPanel(QPoint(300, 100), 1, 1);
    QVERIFY(!window.isEmpty());
    pointerAt(QPoint(300 + 112, 100 + 65));
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    pointerAt(QPoint(300 + 120, 100 + 10));
    xdotool({QStringLiteral("click"), QStringLiteral("1")});

    QString dialog;
    QTRY_VERIFY_WITH_TIMEOUT(!(dialog = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--name"), QStringLiteral("^Lantrel$")}))
                                  .isEmpty(),
                             10000);
    dialog = dialog.section(QLatin1Char('\n'), 0, 0);
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
    xdotool({QStringLiteral("key"), key});

    if (exits) {
        QVERIFY(panel->waitForFinished(10000));
        QCOMPARE(panel->exitStatus(), QProcess::NormalExit);
        QCOMPARE(panel->exitCode(), 0);
        QSettings stored(home->filePath(QStringLiteral("config/Brimwick/Lantrel.conf")), QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("frequencyIndexPartId2")).toInt(), 2);
        QCOMPARE(stored.value(QStringLiteral("xWindowPos")).toInt(), 300);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--name"), QStringLiteral("^Lantrel$")})
                                     .isEmpty(),
                                 10000);
        QVERIFY(!panel->waitForFinished(300));
        QCOMPARE(panel->state(), QProcess::Running);
        QVERIFY(stopPanel());
    }
}

QTEST_MAIN(tst_Window)
#include "tst_window.moc"

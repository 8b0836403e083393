#include "desktopsession.h"
#include "globalkeys.h"
#include "onefreqdigitviewer.h"
#include "panelprocess.h"
#include "soundserver.h"

#include <QStandardPaths>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTcpSocket>

#include <xcb/xcb.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace PanelLayout;

namespace {

QString focusedWindowName()
{
    return xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname")});
}

} // namespace

class tst_Window : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shouldOpenFramelessAndOnTopAtTheStoredPosition();
    void shouldDragAndStepWithTheRealPointer();
    void shouldFollowThePointerUnderAManagerThatFramesThePanel();
    void shouldStepOnEveryRealClickAndNotch_data();
    void shouldStepOnEveryRealClickAndNotch();
    void shouldDragAfterADoubleClickOnTheStrip();
    void shouldHaveTheSettingsOnDiskSoonAfterAChange();
    void shouldKeepTheSettingsWhenTheXServerGoesAway();
    void shouldMinimizeUnderAWindowManager();
    void shouldDrawTheDenseArtworkPixelForPixelAtScale2_data();
    void shouldDrawTheDenseArtworkPixelForPixelAtScale2();
    void shouldLeaveTheKeyboardWithTheSimulator();
    void shouldKeepTheKnobsQuickOnASlowDisk();
    void shouldRunOnXWaylandInAWaylandSession();
    void shouldAskBeforeExiting();
    void shouldExitCleanlyRightAfterAClick();
    void shouldRunWithStandardErrorClosed();
    void shouldTurnTheKnobsWithBoundKeysWhileTheSimulatorKeepsTheKeyboard_data();
    void shouldTurnTheKnobsWithBoundKeysWhileTheSimulatorKeepsTheKeyboard();
    void shouldFindEveryPrintableKeyOfTheKeyboardWithCtrl();
    void shouldKeepABoundKeyWhenAnotherHolderLetsGo();
    void shouldSaveAKeyPressedInTheControlsDialogWithNoPanelRunning();
    void shouldStayWhereItIsWhenLocked();
    void shouldShowTheLinksTooltipWhileTheSimulatorHasTheFocus();

private:
    void pointerAt(const QPoint &global);
    bool startWindowManager();
    bool startStandInSimulator();
    bool startAndMinimize(int index1, int index2);
    QString xprop(const QString &window, const QString &property);

    PanelProcess *panel = nullptr;
    // twm, which frames even this panel.
    QProcess *windowManager = nullptr;
    DesktopSession *desktop = nullptr;
};

void tst_Window::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        LANTREL_SKIP_MISSING("needs a real X server (the test runs under xvfb-run)");
    for (const char *tool : {"xdotool", "xprop"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            LANTREL_SKIP_MISSING("xdotool and xprop are needed; the README's test command installs them");
    }
    OneFreqDigitViewer::loadDigitImages();
    LedViewer::loadLedImages();
}

void tst_Window::init()
{
    panel = new PanelProcess;
    desktop = new DesktopSession;
}

void tst_Window::cleanup()
{
    delete panel;
    delete desktop;
    desktop = nullptr;
    if (windowManager) {
        ::kill(-pid_t(windowManager->processId()), SIGKILL);
        windowManager->waitForFinished(5000);
        delete windowManager;
        windowManager = nullptr;
    }
}

void tst_Window::pointerAt(const QPoint &global)
{
    xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

QString tst_Window::xprop(const QString &window, const QString &property)
{
    return runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, property});
}

void tst_Window::shouldOpenFramelessAndOnTopAtTheStoredPosition()
{
    panel->seed(QPoint(200, 150), 2, 3);
    QVERIFY(panel->runUntilShown());
    QCOMPARE(panel->geometry(), QRect(200, 150, 133, 83));

    // Motif hints are flags, functions, decorations, ...: the decorations
    // field is given (flag 0x2) and asks for none.
    const QString motif = xprop(panel->window, QStringLiteral("_MOTIF_WM_HINTS"));
    const QStringList hints = motif.section(QLatin1String("= "), 1).split(QLatin1String(", "));
    QVERIFY2(hints.size() >= 3, qPrintable(motif));
    QVERIFY2(hints.at(0).toUInt(nullptr, 16) & 0x2, qPrintable(motif));
    QCOMPARE(hints.at(2), QStringLiteral("0x0"));
    const QString state = xprop(panel->window, QStringLiteral("_NET_WM_STATE"));
    QVERIFY2(state.contains(QLatin1String("_NET_WM_STATE_ABOVE")), qPrintable(state));

    const QImage shown = panel->grab();
    const int digits[5] = {1, 1, 0, 3, 5};
    for (int id = 0; id < 5; ++id)
        QVERIFY2(showsImage(shown, digitPositions[id], OneFreqDigitViewer::digitImage(digits[id])),
                 qPrintable(QStringLiteral("digit %1").arg(id)));
    for (int id = 0; id < 3; ++id)
        QVERIFY(showsImage(shown, ledPositions[id], LedViewer::colorImage(LedRed)));
    QVERIFY(panel->stop());
}

void tst_Window::shouldDragAndStepWithTheRealPointer()
{
    panel->seed(QPoint(200, 150), 0, 0);
    QVERIFY(panel->runUntilShown());
    QTcpSocket script;
    QVERIFY(connectScript(script));
    QCOMPARE(nextLine(script), QByteArray("0|108.10\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(panel->showsLed(0, LedBlue), 5000);

    // Press in the top strip, move by (+40, +45) in steps, release.
    pointerAt(QPoint(250, 160));
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (const QPoint &step : {QPoint(255, 163), QPoint(270, 180), QPoint(290, 205)}) {
        pointerAt(step);
        QTRY_COMPARE_WITH_TIMEOUT(panel->geometry().topLeft(), step - QPoint(50, 10), 5000);
    }
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    pointerAt(QPoint(400, 400));

    // Left click on the right knob, right click on the left knob. The first
    // click's line also proves the pointer's last move was handled: the
    // panel stayed where the drag ended.
    panel->click(QPoint(112, 65), 1);
    QCOMPARE(nextLine(script), QByteArray("0|108.15\r\n"));
    QCOMPARE(panel->geometry().topLeft(), QPoint(240, 195));
    panel->click(QPoint(60, 65), 3);
    QCOMPARE(nextLine(script), QByteArray("0|111.15\r\n"));

    const int digits[5] = {1, 1, 1, 1, 5};
    QTRY_VERIFY_WITH_TIMEOUT(showsImage(panel->grab(), digitPositions[0], OneFreqDigitViewer::digitImage(1))
                                 && showsImage(panel->grab(), digitPositions[2], OneFreqDigitViewer::digitImage(1)),
                             5000);
    const QImage shown = panel->grab();
    for (int id = 0; id < 5; ++id)
        QVERIFY(showsImage(shown, digitPositions[id], OneFreqDigitViewer::digitImage(digits[id])));

    QVERIFY(panel->stop());
    QCOMPARE(panel->stored(QStringLiteral("xWindowPos")).toInt(), 240);
    QCOMPARE(panel->stored(QStringLiteral("yWindowPos")).toInt(), 195);
    QCOMPARE(panel->stored(QStringLiteral("frequencyIndexPartId1")).toInt(), 3);
    QCOMPARE(panel->stored(QStringLiteral("frequencyIndexPartId2")).toInt(), 1);
}

// twm knows no EWMH hints and frames even a frameless window with its
// title bar: the client sits a title bar below the frame's corner. A drag
// must keep the pointer on the same spot of the panel all along, and store
// the place that brings the panel back there.
void tst_Window::shouldFollowThePointerUnderAManagerThatFramesThePanel()
{
    if (QStandardPaths::findExecutable(QStringLiteral("twm")).isEmpty())
        LANTREL_SKIP_MISSING("twm is needed; the README's test command installs it");
    QTemporaryDir config;
    QFile rc(config.filePath(QStringLiteral("twmrc")));
    QVERIFY(rc.open(QIODevice::WriteOnly));
    // Placed where the program asks, without waiting for a click.
    rc.write("UsePPosition \"on\"\nRandomPlacement\nNoGrabServer\n");
    rc.close();
    windowManager = new QProcess;
    windowManager->start(QStringLiteral("setsid"), {QStringLiteral("twm"), QStringLiteral("-f"), rc.fileName()});
    QVERIFY(windowManager->waitForStarted(5000));
    QVERIFY(QTest::qWaitFor(
        [] { return !runTool(QStringLiteral("xprop"), {QStringLiteral("-root")}).isEmpty(); }, 5000));

    panel->seed(QPoint(200, 150), 0, 0);
    QVERIFY(panel->runUntilShown());
    // Framed: the client a title bar below where the panel asked to be.
    const QPoint start = panel->geometry().topLeft();
    QVERIFY2(start.y() > 150, qPrintable(QStringLiteral("the panel at %1,%2").arg(start.x()).arg(start.y())));
    const QPoint grip = start + QPoint(50, 10);
    pointerAt(grip);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (const QPoint &step : {QPoint(5, 3), QPoint(20, 20), QPoint(40, 45), QPoint(60, 70)}) {
        pointerAt(grip + step);
        QTRY_COMPARE_WITH_TIMEOUT(panel->geometry().topLeft(), start + step, 5000);
    }
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QVERIFY(panel->stop());
    // The stored place is the frame's: started again, the panel is where the
    // drag left it.
    QVERIFY(panel->runUntilShown());
    QTRY_COMPARE_WITH_TIMEOUT(panel->geometry().topLeft(), start + QPoint(60, 70), 5000);
    QVERIFY(panel->stop());
}

void tst_Window::shouldStepOnEveryRealClickAndNotch_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("repeat");
    QTest::addColumn<int>("delay");
    QTest::addColumn<QByteArray>("lastLine");
    QTest::addColumn<QByteArray>("markLine");

    // X buttons: 1 left, 3 right, 4 wheel up, 5 wheel down. Clicks 120 ms
    // apart fall within the double-click interval, so every second one is a
    // double click.
    QTest::newRow("a double click steps twice") << QPoint(112, 65) << 1 << 2 << 60 << QByteArray("0|108.30\r\n")
        << QByteArray("0|109.30\r\n");
    QTest::newRow("ten quick left clicks on the right knob step ten times")
        << QPoint(112, 65) << 1 << 10 << 120 << QByteArray("0|108.10\r\n") << QByteArray("0|109.10\r\n");
    QTest::newRow("ten quick right clicks on the left knob step ten times")
        << QPoint(60, 65) << 3 << 10 << 120 << QByteArray("0|110.10\r\n") << QByteArray("0|111.10\r\n");
    QTest::newRow("three wheel notches up on the right knob")
        << QPoint(112, 65) << 4 << 3 << 120 << QByteArray("0|108.35\r\n") << QByteArray("0|109.35\r\n");
    QTest::newRow("two wheel notches down on the left knob")
        << QPoint(60, 65) << 5 << 2 << 30 << QByteArray("0|110.10\r\n") << QByteArray("0|111.10\r\n");
    QTest::newRow("the wheel over the display does nothing") << QPoint(80, 30) << 4 << 3 << 30 << QByteArray()
        << QByteArray("0|109.10\r\n");
}

void tst_Window::shouldStepOnEveryRealClickAndNotch()
{
    QFETCH(QPoint, at);
    QFETCH(int, button);
    QFETCH(int, repeat);
    QFETCH(int, delay);
    QFETCH(QByteArray, lastLine);
    QFETCH(QByteArray, markLine);

    panel->seed(QPoint(200, 150), 0, 0);
    QVERIFY(panel->runUntilShown());
    QTcpSocket script;
    QVERIFY(connectScript(script));
    QCOMPARE(nextLine(script), QByteArray("0|108.10\r\n"));

    pointerAt(panel->geometry().topLeft() + at);
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(repeat), QStringLiteral("--delay"),
             QString::number(delay), QString::number(button)});
    // One more click, on the left knob, marks the end: X delivers input in
    // order, so every line before its own belongs to the clicks above.
    panel->click(QPoint(60, 65), 1);

    const int steps = lastLine.isEmpty() ? 0 : repeat;
    QList<QByteArray> lines;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            while (script.canReadLine())
                lines << script.readLine();
            return lines.size() >= steps + 1;
        }(),
        10000);
    if (steps > 0)
        QCOMPARE(lines.at(steps - 1), lastLine);
    QCOMPARE(lines.at(steps), markLine);
    QVERIFY(panel->stop());
}

void tst_Window::shouldDragAfterADoubleClickOnTheStrip()
{
    panel->seed(QPoint(200, 150), 0, 0);
    QVERIFY(panel->runUntilShown());
    pointerAt(QPoint(250, 160));
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
             QStringLiteral("60"), QStringLiteral("1")});
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    pointerAt(QPoint(280, 200));
    QTRY_COMPARE_WITH_TIMEOUT(panel->geometry().topLeft(), QPoint(230, 190), 5000);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QVERIFY(panel->stop());
    QCOMPARE(panel->stored(QStringLiteral("xWindowPos")).toInt(), 230);
}

void tst_Window::shouldHaveTheSettingsOnDiskSoonAfterAChange()
{
    panel->seed(QPoint(200, 150), 0, 0);
    QVERIFY(panel->runUntilShown());
    panel->click(QPoint(112, 65));
    panel->click(QPoint(112, 65));
    pointerAt(QPoint(250, 160));
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    pointerAt(QPoint(280, 180));
    QTRY_COMPARE_WITH_TIMEOUT(panel->geometry().topLeft(), QPoint(230, 170), 5000);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});

    // Within about a second, with no orderly exit: a kill loses nothing.
    QTRY_VERIFY_WITH_TIMEOUT(panel->stored(QStringLiteral("frequencyIndexPartId2")).toInt() == 2
                                 && panel->stored(QStringLiteral("xWindowPos")).toInt() == 230,
                             1500);
    panel->kill();
    QVERIFY(panel->waitForFinished(5000));
    QCOMPARE(panel->stored(QStringLiteral("frequencyIndexPartId2")).toInt(), 2);
    QCOMPARE(panel->stored(QStringLiteral("xWindowPos")).toInt(), 230);
    QCOMPARE(panel->stored(QStringLiteral("yWindowPos")).toInt(), 170);
}

void tst_Window::shouldKeepTheSettingsWhenTheXServerGoesAway()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        LANTREL_SKIP_MISSING("Xvfb is needed; the test command installs it");
    // A private X server that the test can take away, on a display number
    // of this test's own: left to choose, it takes the lowest free one, which
    // other servers starting side by side may be taking too. It ends when its
    // last client leaves, as a bare session's server resets: the panel is
    // its first client, and must never leave it with none while starting.
    QProcess server;
    server.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(testPort() - 10000), QStringLiteral("-displayfd"),
                                          QStringLiteral("1"), QStringLiteral("-terminate"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                          QStringLiteral("640x480x24")});
    QVERIFY(server.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 10000);
    const QString display = QLatin1Char(':') + QString::fromLatin1(server.readLine().trimmed());
    auto privateXdotool = [&display](const QStringList &arguments) {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(10000);
        return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    };

    panel->setEnvironment(QStringLiteral("DISPLAY"), display);
    panel->seed(QPoint(100, 100), 0, 0);
    panel->run();
    QTcpSocket script;
    const bool linked = QTest::qWaitFor(
        [&] {
            script.abort();
            return connectScript(script) && !nextLine(script).isEmpty();
        },
        15000);
    QVERIFY2(linked, qPrintable(QStringLiteral("the panel %1, the X server %2")
                                    .arg(panel->state() == QProcess::Running ? QStringLiteral("runs")
                                                                                     : QStringLiteral("ended"),
                                         server.state() == QProcess::Running ? QStringLiteral("runs")
                                                                             : QStringLiteral("ended"))));
    QTRY_VERIFY_WITH_TIMEOUT(!privateXdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--name"), QStringLiteral("^MainWindow$")})
                                  .isEmpty(),
                             15000);
    privateXdotool({QStringLiteral("mousemove"), QStringLiteral("212"), QStringLiteral("165"), QStringLiteral("click"),
                    QStringLiteral("1")});
    QTRY_COMPARE_WITH_TIMEOUT(panel->stored(QStringLiteral("frequencyIndexPartId2")).toInt(), 1, 1500);

    server.terminate();
    QVERIFY(server.waitForFinished(10000));
    QVERIFY(panel->waitForFinished(10000));
    QCOMPARE(panel->stored(QStringLiteral("frequencyIndexPartId2")).toInt(), 1);
    QCOMPARE(panel->stored(QStringLiteral("xWindowPos")).toInt(), 100);
}

bool tst_Window::startWindowManager()
{
    return desktop->startManager(QStringLiteral("openbox"));
}

// The simulator's window under openbox, a plain X client holding the focus.
bool tst_Window::startStandInSimulator()
{
    return startWindowManager() && !desktop->startSimulator().isEmpty();
}

bool tst_Window::startAndMinimize(int index1, int index2)
{
    if (!startWindowManager())
        return false;
    panel->seed(QPoint(200, 150), index1, index2);
    auto inState = [this](const char *state) {
        return QTest::qWaitFor(
            [this, state] {
                return xprop(panel->window, QStringLiteral("WM_STATE")).contains(QLatin1String(state));
            },
            5000);
    };
    // Clicked only once openbox manages the panel, or the click is lost.
    if (!panel->runUntilShown() || !inState("Normal"))
        return false;
    panel->click(QPoint(100, 10));
    return inState("Iconic");
}

void tst_Window::shouldMinimizeUnderAWindowManager()
{
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        LANTREL_SKIP_MISSING("openbox is needed to minimize; the README's test command installs it");
    QVERIFY(startAndMinimize(0, 0));
    QVERIFY(panel->stop());
}

// A Wayland desktop with XWayland: the panel must pick X of its own accord,
// so that its place, the drag and staying on top work as on X11.
void tst_Window::shouldRunOnXWaylandInAWaylandSession()
{
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty())
        LANTREL_SKIP_MISSING("weston is needed for a Wayland session; the test command installs it");
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess weston;
    QProcessEnvironment westonEnvironment = QProcessEnvironment::systemEnvironment();
    westonEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    weston.setProcessEnvironment(westonEnvironment);
    weston.start(QStringLiteral("weston"), {QStringLiteral("--backend=headless-backend.so"),
                                            QStringLiteral("--socket=wayland-lantrel"), QStringLiteral("--idle-time=0")});
    const QString socket = runtime.filePath(QStringLiteral("wayland-lantrel"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(socket).exists(), 10000);

    panel->setEnvironment(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    panel->setEnvironment(QStringLiteral("WAYLAND_DISPLAY"), socket);
    panel->seed(QPoint(200, 150), 0, 0);
    QVERIFY(panel->runUntilShown());
    QCOMPARE(panel->geometry().topLeft(), QPoint(200, 150));
    pointerAt(QPoint(250, 160));
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    pointerAt(QPoint(290, 200));
    QTRY_COMPARE_WITH_TIMEOUT(panel->geometry().topLeft(), QPoint(240, 190), 5000);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QVERIFY(panel->stop());
    QCOMPARE(panel->stored(QStringLiteral("xWindowPos")).toInt(), 240);
    weston.terminate();
    weston.waitForFinished(5000);
}

namespace {

// Mean difference per channel between a grab and an image, over the pixels
// that no indicator covers.
double faceDifference(const QImage &grab, const QImage &face, int scale)
{
    const QImage shown = grab.convertToFormat(QImage::Format_RGB32);
    const QImage wanted = face.convertToFormat(QImage::Format_RGB32);
    QRegion indicators;
    for (const QPoint &at : PanelLayout::digitPositions)
        indicators += QRect(at * scale, QSize(8, 14) * scale);
    for (const QPoint &at : PanelLayout::ledPositions)
        indicators += QRect(at * scale, QSize(10, 10) * scale);
    double total = 0;
    int count = 0;
    for (int y = 0; y < wanted.height(); ++y) {
        for (int x = 0; x < wanted.width(); ++x) {
            if (indicators.contains(QPoint(x, y)))
                continue;
            const QRgb a = shown.pixel(x, y);
            const QRgb b = wanted.pixel(x, y);
            total += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
            count += 3;
        }
    }
    return total / count;
}

} // namespace

void tst_Window::shouldDrawTheDenseArtworkPixelForPixelAtScale2_data()
{
    QTest::addColumn<bool>("scaledByDesktop");
    QTest::newRow("--scale 2") << false;
    QTest::newRow("a desktop scaled to 200 % (Xft.dpi 192)") << true;
}

void tst_Window::shouldDrawTheDenseArtworkPixelForPixelAtScale2()
{
    QFETCH(bool, scaledByDesktop);
    if (scaledByDesktop) {
        // What desktops set on X11 for 200 %. Qt reads it when it connects.
        QProcess xrdb;
        xrdb.start(QStringLiteral("xrdb"), {QStringLiteral("-nocpp"), QStringLiteral("-merge")});
        QVERIFY(xrdb.waitForStarted(5000));
        xrdb.write("Xft.dpi: 192\n");
        xrdb.closeWriteChannel();
        QVERIFY(xrdb.waitForFinished(5000) && xrdb.exitCode() == 0);
        QCOMPARE(runTool(QStringLiteral("xrdb"), {QStringLiteral("-query")}), QStringLiteral("Xft.dpi:\t192"));
    }
    auto forgetDpi = qScopeGuard([scaledByDesktop] {
        if (scaledByDesktop)
            runTool(QStringLiteral("xrdb"), {QStringLiteral("-remove")});
    });
    panel->scale = 2;
    panel->scaledByDesktop = scaledByDesktop;
    panel->seed(QPoint(100, 80), 2, 3);
    QVERIFY(panel->runUntilShown());
    QCOMPARE(panel->geometry().size(), QSize(266, 166));

    const QImage shown = panel->grab();
    const QImage dense(QStringLiteral(":/images/panel@2x.png"));
    const QImage blownUp = QImage(QStringLiteral(":/images/panel.png")).scaled(260, 160);
    const double denseDifference = faceDifference(shown, dense, 2);
    const double blownUpDifference = faceDifference(shown, blownUp, 2);
    QVERIFY2(denseDifference < 1.0 && denseDifference * 4 < blownUpDifference,
             qPrintable(QStringLiteral("face differs by %1 from the 2x artwork, by %2 from the 1x one blown up")
                            .arg(denseDifference)
                            .arg(blownUpDifference)));
    const int digits[5] = {1, 1, 0, 3, 5};
    for (int id = 0; id < 5; ++id) {
        const QImage digit(QStringLiteral(":/images/%1@2x.png").arg(digits[id]));
        QVERIFY2(showsImage(shown, PanelLayout::digitPositions[id] * 2, digit), qPrintable(QString::number(id)));
    }
    QVERIFY(panel->showsLed(0, LedRed));

    // The knobs and the drag answer where they are drawn, in panel pixels.
    QTcpSocket script;
    QVERIFY(connectScript(script));
    QCOMPARE(nextLine(script), QByteArray("0|110.35\r\n"));
    panel->click(QPoint(112, 65));
    QCOMPARE(nextLine(script), QByteArray("0|110.50\r\n"));

    const QPoint origin = panel->geometry().topLeft();
    pointerAt(origin + QPoint(50, 10) * 2);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    pointerAt(origin + QPoint(50, 10) * 2 + QPoint(60, 40));
    QTRY_COMPARE_WITH_TIMEOUT(panel->geometry().topLeft(), origin + QPoint(60, 40), 5000);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QVERIFY(panel->stop());
    // Stored in panel pixels: the same place at any scale.
    QCOMPARE(panel->stored(QStringLiteral("xWindowPos")).toInt(), 130);
    QCOMPARE(panel->stored(QStringLiteral("yWindowPos")).toInt(), 100);
}

// What each answer does is the window's (tst_mainwindow); here, where the
// question appears on a real screen, and that the real keyboard answers it.
void tst_Window::shouldAskBeforeExiting()
{
    // In the middle of the screen, where a question is put by default: the
    // panel, always on top, would hide part of it.
    panel->seed(QPoint(1024 / 2 - 66, 768 / 2 - 41), 1, 1);
    QVERIFY(panel->runUntilShown());
    panel->click(QPoint(112, 65));
    panel->click(QPoint(120, 10));

    QString dialog;
    QTRY_VERIFY_WITH_TIMEOUT(!(dialog = visibleWindow(QStringLiteral("^Lantrel$"))).isEmpty(), 10000);
    const QRect question = windowGeometry(dialog);
    QVERIFY2(!question.intersects(panel->geometry()) && QRect(0, 0, 1024, 768).contains(question),
             qPrintable(QStringLiteral("the question at %1,%2 %3x%4")
                            .arg(question.x())
                            .arg(question.y())
                            .arg(question.width())
                            .arg(question.height())));
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
    xdotool({QStringLiteral("key"), QStringLiteral("y")});

    QVERIFY(panel->waitForFinished(10000));
    QCOMPARE(panel->exitStatus(), QProcess::NormalExit);
    QCOMPARE(panel->exitCode(), 0);
    QCOMPARE(panel->stored(QStringLiteral("frequencyIndexPartId2")).toInt(), 2);
    QCOMPARE(panel->stored(QStringLiteral("xWindowPos")).toInt(), 1024 / 2 - 66);
}

// The pilot flies with the simulator's window holding the keyboard; nothing
// done to the panel may take it away.
void tst_Window::shouldLeaveTheKeyboardWithTheSimulator()
{
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xlogo")).isEmpty())
        LANTREL_SKIP_MISSING("openbox and xlogo are needed; the README's test command installs them");
    QVERIFY(startStandInSimulator());

    panel->seed(QPoint(200, 150), 0, 0);
    QVERIFY(panel->runUntilShown());
    // Managed by now: a window manager gives a new window the focus as it
    // maps it, if it wants it.
    QTRY_VERIFY_WITH_TIMEOUT(xprop(panel->window, QStringLiteral("WM_STATE")).contains(QLatin1String("Normal")), 5000);
    QCOMPARE(focusedWindowName(), QStringLiteral("Stand-in simulator"));

    QTcpSocket script;
    QVERIFY(connectScript(script));
    QCOMPARE(nextLine(script), QByteArray("0|108.10\r\n"));
    panel->click(QPoint(112, 65));
    QCOMPARE(nextLine(script), QByteArray("0|108.15\r\n"));
    QCOMPARE(focusedWindowName(), QStringLiteral("Stand-in simulator"));

    pointerAt(QPoint(250, 160));
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    pointerAt(QPoint(280, 190));
    QTRY_COMPARE_WITH_TIMEOUT(panel->geometry().topLeft(), QPoint(230, 180), 5000);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QCOMPARE(focusedWindowName(), QStringLiteral("Stand-in simulator"));
    QVERIFY(panel->stop());
}

// Each write syncs the settings file to the disk, which can take seconds (a
// network home folder, a disk spinning up): strace makes every sync last 2 s.
void tst_Window::shouldKeepTheKnobsQuickOnASlowDisk()
{
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        LANTREL_SKIP_MISSING("strace is needed; the README's test command installs it");
    QProcess probe;
    probe.start(QStringLiteral("strace"), {QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                           QStringLiteral("-e"), QStringLiteral("inject=fsync:delay_enter=1"),
                                           QStringLiteral("true")});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        LANTREL_SKIP_MISSING("strace cannot inject delays here (no ptrace in this sandbox?)");
    panel->wrapper = QStringList{QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                      QStringLiteral("/dev/null"), QStringLiteral("-e"), QStringLiteral("trace=fsync,fdatasync"),
                      QStringLiteral("-e"), QStringLiteral("inject=fsync,fdatasync:delay_enter=2000000")};
    panel->seed(QPoint(200, 150), 0, 0);
    QVERIFY(panel->runUntilShown());
    QTcpSocket script;
    QVERIFY(connectScript(script));
    QCOMPARE(nextLine(script), QByteArray("0|108.10\r\n"));

    const QPoint knob = panel->geometry().topLeft() + QPoint(112, 65);
    pointerAt(knob);
    // Clicked while the lines are timed as they arrive.
    QProcess clicker;
    clicker.start(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("11"),
                                              QStringLiteral("--delay"), QStringLiteral("150"), QStringLiteral("1")});
    QElapsedTimer sinceLast;
    sinceLast.start();
    qint64 longestGap = 0;
    for (int step = 0; step < 11; ++step) {
        const QByteArray line = nextLine(script);
        QVERIFY2(!line.isEmpty(), qPrintable(QStringLiteral("step %1 never arrived").arg(step)));
        if (step > 0)
            longestGap = qMax(longestGap, sinceLast.elapsed());
        sinceLast.restart();
    }
    QVERIFY(clicker.waitForFinished(5000));
    QVERIFY2(longestGap <= 400, qPrintable(QStringLiteral("a gap of %1 ms between two steps").arg(longestGap)));
    // Eleven steps of the hundredths from .10 come round to .15. The exit
    // waits for the write under way and the last one, each with two syncs
    // (ours and the rename's).
    QVERIFY(panel->stop(30000));
    QCOMPARE(panel->stored(QStringLiteral("frequencyIndexPartId2")).toInt(), 1);
}

// A click starts the sound on its own thread; a quit that comes a moment
// later, while the sound is still being opened or played, must neither hang
// nor crash on the way out. A busy machine widens the window, so a CPU hog
// runs beside the panel.
void tst_Window::shouldExitCleanlyRightAfterAClick()
{
    if (!SoundServer::isInstalled())
        LANTREL_SKIP_MISSING("PulseAudio is not installed; the README's test command installs it");
    SoundServer sound;
    QVERIFY(sound.start(QStringLiteral("module-null-sink sink_name=lantrel_null")));
    panel->setEnvironment(QStringLiteral("PULSE_SERVER"), sound.clientEnvironment().value(QStringLiteral("PULSE_SERVER")));
    panel->seed(QPoint(100, 100), 0, 0);

    QProcess hog;
    hog.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
    QVERIFY(hog.waitForStarted(5000));
    auto stopHog = qScopeGuard([&hog] {
        hog.kill();
        hog.waitForFinished(5000);
    });

    for (int run = 0; run < 30; ++run) {
        QVERIFY2(panel->runUntilShown(), qPrintable(QStringLiteral("run %1").arg(run)));
        QTcpSocket script;
        QVERIFY(connectScript(script));
        QVERIFY(!nextLine(script).isEmpty());
        panel->click(QPoint(112, 65));
        // The click's line is sent in the same step as the sound is started.
        QVERIFY(!nextLine(script).isEmpty());
        // A hang never ends (the audio thread waited on by the main one):
        // the limit is far beyond any exit of a loaded machine, the
        // sanitizer build's included, which has taken over 3 s.
        QElapsedTimer exiting;
        exiting.start();
        ::kill(panel->processId(), SIGTERM);
        QVERIFY2(panel->waitForFinished(60000), qPrintable(QStringLiteral("run %1 hung at exit").arg(run)));
        if (exiting.elapsed() > 3000)
            qInfo("run %d took %lld ms to exit", run, exiting.elapsed());
        QCOMPARE(panel->exitStatus(), QProcess::NormalExit);
        QCOMPARE(panel->exitCode(), 0);
    }
}

// A launcher that closes standard error (lantrel 2>&-) leaves descriptor 2
// free for the next file the panel opens: the X connection, which the first
// log line would then corrupt.
void tst_Window::shouldRunWithStandardErrorClosed()
{
    panel->wrapper = QStringList{QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" 2>&-")};
    panel->seed(QPoint(200, 150), 0, 0);
    QVERIFY(panel->runUntilShown());
    QTcpSocket script;
    QVERIFY(connectScript(script));
    QCOMPARE(nextLine(script), QByteArray("0|108.10\r\n"));
    script.write("1|1\n");
    QTRY_VERIFY_WITH_TIMEOUT(panel->showsLed(2, LedBlue), 5000);
    panel->click(QPoint(112, 65));
    QCOMPARE(nextLine(script), QByteArray("0|108.15\r\n"));
    QVERIFY(panel->stop());
    QCOMPARE(panel->stored(QStringLiteral("frequencyIndexPartId2")).toInt(), 1);
}

// A button box or an encoder board sends key presses: bound in the settings,
// they turn the knobs while the simulator keeps the keyboard.
void tst_Window::shouldTurnTheKnobsWithBoundKeysWhileTheSimulatorKeepsTheKeyboard_data()
{
    QTest::addColumn<bool>("displayOption");
    QTest::newRow("on the display DISPLAY names") << false;
    // The keys must be grabbed where the panel is, not where DISPLAY says.
    QTest::newRow("on the display -display names, DISPLAY elsewhere") << true;
}

void tst_Window::shouldTurnTheKnobsWithBoundKeysWhileTheSimulatorKeepsTheKeyboard()
{
    QFETCH(bool, displayOption);
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xlogo")).isEmpty())
        LANTREL_SKIP_MISSING("openbox and xlogo are needed; the README's test command installs them");
    QVERIFY(startStandInSimulator());

    // Another program holds Ctrl+Shift+F11 already.
    xcb_connection_t *other = xcb_connect(nullptr, nullptr);
    QVERIFY(!xcb_connection_has_error(other));
    auto closeOther = qScopeGuard([other] { xcb_disconnect(other); });
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
    QProcess keycodes;
    keycodes.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("xmodmap -pk | awk '/\\(F11\\)/ {print $1; exit}'")});
    QVERIFY(keycodes.waitForFinished(5000));
    const int f11Keycode = keycodes.readAllStandardOutput().trimmed().toInt();
    QVERIFY(f11Keycode > 0);
    QVERIFY(!xcb_request_check(other, xcb_grab_key_checked(other, 1, screen->root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT,
                                                           xcb_keycode_t(f11Keycode), XCB_GRAB_MODE_ASYNC,
                                                           XCB_GRAB_MODE_ASYNC)));

    panel->seed(QPoint(200, 150), 0, 0);
    {
        QSettings settings(panel->settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Controls/rightKnobUp"), QStringList{QStringLiteral("key:Ctrl+Shift+F9")});
        settings.setValue(QStringLiteral("Controls/leftKnobDown"), QStringList{QStringLiteral("key:F10")});
        settings.setValue(QStringLiteral("Controls/rightKnobDown"), QStringList{QStringLiteral("key:Ctrl+Shift+F11")});
        // A bare letter would be taken from every program: not bound.
        settings.setValue(QStringLiteral("Controls/leftKnobUp"), QStringList{QStringLiteral("key:A")});
    }
    if (displayOption) {
        panel->extraArguments = QStringList{QStringLiteral("-display"), qEnvironmentVariable("DISPLAY")};
        panel->setEnvironment(QStringLiteral("DISPLAY"), QStringLiteral(":987"));
    }
    QVERIFY(panel->runUntilShown());
    QTcpSocket script;
    QVERIFY(connectScript(script));
    QCOMPARE(nextLine(script), QByteArray("0|108.10\r\n"));

    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+F9")});
    QCOMPARE(nextLine(script), QByteArray("0|108.15\r\n"));
    xdotool({QStringLiteral("key"), QStringLiteral("F10")});
    QCOMPARE(nextLine(script), QByteArray("0|111.15\r\n"));
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+F9"), QStringLiteral("ctrl+shift+F9")});
    QCOMPARE(nextLine(script), QByteArray("0|111.30\r\n"));
    QCOMPARE(nextLine(script), QByteArray("0|111.35\r\n"));
    QCOMPARE(focusedWindowName(), QStringLiteral("Stand-in simulator"));

    // The bare letter still reaches the program that has the keyboard.
    QProcess reader;
    reader.start(QStringLiteral("xev"), {QStringLiteral("-name"), QStringLiteral("Key reader"), QStringLiteral("-event"),
                                         QStringLiteral("keyboard")});
    QString readerWindow;
    QTRY_VERIFY_WITH_TIMEOUT(!(readerWindow = visibleWindow(QStringLiteral("^Key reader$"))).isEmpty(), 10000);
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), readerWindow});
    xdotool({QStringLiteral("key"), QStringLiteral("a")});
    QByteArray read;
    QTRY_VERIFY_WITH_TIMEOUT((read += reader.readAllStandardOutput()).contains("keysym 0x61, a"), 5000);
    reader.kill();
    reader.waitForFinished(5000);

    QVERIFY(panel->stop());
    const QByteArray said = panel->readLog();
    QVERIFY2(said.contains("Lantrel: hardware controls: Ctrl+Shift+F11: taken by another program"), said.constData());
    QVERIFY2(said.contains("Controls/leftKnobUp: \"key:A\" is not bound: it would be taken from every program"),
             said.constData());
    QCOMPARE(panel->stored(QStringLiteral("frequencyIndexPartId1")).toInt(), 3);
    QCOMPARE(panel->stored(QStringLiteral("frequencyIndexPartId2")).toInt(), 3);
}

// A pilot binds Ctrl with any key of the keyboard: none of a US keyboard's
// printable keys, plain or shifted, may be called missing.
void tst_Window::shouldFindEveryPrintableKeyOfTheKeyboardWithCtrl()
{
    QList<KeyBinding> bindings;
    const QString printable = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789`-=[]\\;',./~!@#$%^&*()_+{}|:\"<>?");
    for (const QChar character : printable) {
        const QKeySequence keys = QKeySequence::fromString(QStringLiteral("Ctrl+") + character, QKeySequence::PortableText);
        QVERIFY2(keys.count() == 1, qPrintable(character));
        bindings.append({KnobAction::LeftKnobUp, keys});
    }
    bindings.append({KnobAction::LeftKnobUp, QKeySequence::fromString(QStringLiteral("Ctrl+Num+*"),
                                                                       QKeySequence::PortableText)});
    GlobalKeys keys;
    QVERIFY(keys.isAvailable());
    const QStringList problems = keys.bind(bindings);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// The controls dialog tries a combination the panel itself may hold, and
// lets go of it again: X has one grab for the whole process, which the
// panel must keep.
void tst_Window::shouldKeepABoundKeyWhenAnotherHolderLetsGo()
{
    const QList<KeyBinding> binding{{KnobAction::RightKnobUp, QKeySequence(QStringLiteral("Ctrl+Shift+F7"))}};
    GlobalKeys panelKeys;
    QVERIFY(panelKeys.isAvailable());
    QCOMPARE(panelKeys.bind(binding), QStringList());
    {
        GlobalKeys probe;
        QCOMPARE(probe.bind(binding), QStringList());
    }
    QSignalSpy up(&panelKeys, &KnobSource::frequencyUp);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+F7")});
    QTRY_COMPARE(up.count(), 1);
    QCOMPARE(up.at(0).at(0).toInt(), 1);
}

// "lantrel --controls" with no panel running: the dialog alone, driven by
// the real keyboard, writes the settings file and ends.
void tst_Window::shouldSaveAKeyPressedInTheControlsDialogWithNoPanelRunning()
{
    panel->seed(QPoint(200, 150), 2, 3);
    panel->run({QStringLiteral("--controls")});
    QString dialog;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(dialog = visibleWindow(QStringLiteral("^Lantrel: settings$"))).isEmpty(), 15000);
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
    QTRY_COMPARE_WITH_TIMEOUT(focusedWindowName(), QStringLiteral("Lantrel: settings"), 5000);

    // The first action, the left knob up, is chosen; Tab reaches Add…, and
    // the key pressed then is the one added.
    xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("space")});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+F9")});
    xdotool({QStringLiteral("key"), QStringLiteral("alt+s")});
    QVERIFY(panel->waitForFinished(10000));
    QCOMPARE(panel->exitCode(), 0);

    QCOMPARE(panel->stored(QStringLiteral("Controls/leftKnobUp")).toString(), QStringLiteral("key:Ctrl+Shift+F9"));
    // What the file held stays.
    QCOMPARE(panel->stored(QStringLiteral("frequencyIndexPartId1")).toInt(), 2);
    QCOMPARE(panel->stored(QStringLiteral("frequencyIndexPartId2")).toInt(), 3);
}

// "Keep the panel where it is": a brush of the top strip, or a whole drag,
// moves nothing; the knobs still turn.
void tst_Window::shouldStayWhereItIsWhenLocked()
{
    panel->seed(QPoint(200, 150), 0, 0);
    {
        QSettings settings(panel->settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Window/locked"), true);
    }
    QVERIFY(panel->runUntilShown());
    QTcpSocket script;
    QVERIFY(connectScript(script));
    QCOMPARE(nextLine(script), QByteArray("0|108.10\r\n"));

    pointerAt(QPoint(250, 160));
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (const QPoint &step : {QPoint(255, 163), QPoint(270, 180), QPoint(290, 205)})
        pointerAt(step);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    // The click's line proves every move before it was handled.
    panel->click(QPoint(112, 65), 1);
    QCOMPARE(nextLine(script), QByteArray("0|108.15\r\n"));
    QCOMPARE(panel->geometry().topLeft(), QPoint(200, 150));

    QVERIFY(panel->stop());
    QCOMPARE(panel->stored(QStringLiteral("xWindowPos")).toInt(), 200);
    QCOMPARE(panel->stored(QStringLiteral("yWindowPos")).toInt(), 150);
}

// The LUA LED's tooltip says what the link is doing; it must show while the
// simulator, not the panel, holds the focus, and take nothing from it.
void tst_Window::shouldShowTheLinksTooltipWhileTheSimulatorHasTheFocus()
{
    QVERIFY(startStandInSimulator());
    panel->seed(QPoint(200, 150), 0, 0);
    QVERIFY(panel->runUntilShown());
    QTRY_VERIFY_WITH_TIMEOUT(xprop(panel->window, QStringLiteral("WM_STATE")).contains(QLatin1String("Normal")), 5000);
    const QString pid = QString::number(panel->panelPid());
    auto shownWindows = [&pid] {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .size();
    };
    QCOMPARE(shownWindows(), 1);

    // The pointer comes to rest on the LED, as a hand does.
    const QPoint led = panel->geometry().topLeft() + ledPositions[0] + QPoint(6, 6);
    pointerAt(led - QPoint(4, 0));
    pointerAt(led);
    QTRY_COMPARE_WITH_TIMEOUT(shownWindows(), 2, 5000);
    QCOMPARE(focusedWindowName(), QStringLiteral("Stand-in simulator"));
    QVERIFY(panel->stop());
}

QTEST_MAIN(tst_Window)
#include "tst_window.moc"

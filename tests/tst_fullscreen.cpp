#include "desktopsession.h"
#include "ledviewer.h"
#include "onefreqdigitviewer.h"
#include "panelprocess.h"

#include <QTcpSocket>

// Most pilots fly full screen, and window managers stack a focused
// full-screen window above those that stay on top. Through a whole flight
// (Alt+Tab and back, the simulator minimized, restarted, sent to another
// desktop, the window manager replaced, the panel's own dialogs) the panel
// must be seen over the simulator, mapped, with the simulator keeping the
// keyboard, on each window manager pilots use.
class tst_FullScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shouldStayOverAFullScreenSimulator_data();
    void shouldStayOverAFullScreenSimulator();
    void shouldStayOverTheSimulatorThroughAFlight_data();
    void shouldStayOverTheSimulatorThroughAFlight();

private:
    // The flights, one each.
    void altTabAwayAndBack();
    void leavesAndReentersFullScreen();
    void twoFullScreenWindows();
    void simulatorMinimizesItself();
    void controlsDialog();
    void restartedWithTheSameWindow();
    void managerReplaced();
    void simulatorSentToAnotherDesktop();
    void secondLaunchAfterMinimizing();
    void exitQuestionAnsweredNo();

    bool startOverFullScreenSimulator(const QString &manager);
    bool panelOverSimulator();

    PanelProcess *panel = nullptr;
    DesktopSession *desktop = nullptr;
    QString simulator;
};

void tst_FullScreen::initTestCase()
{
    // What the panel decides over a full-screen window, in its output,
    // which a failing row prints.
    qputenv("QT_LOGGING_RULES", "lantrel.fullscreen.debug=true");
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        LANTREL_SKIP_MISSING("needs a real X server (the test runs under xvfb-run)");
    for (const char *tool : {"xdotool", "xprop", "xwininfo"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            LANTREL_SKIP_MISSING("xdotool, xprop and xwininfo are needed; the README's test command installs them");
    }
    OneFreqDigitViewer::loadDigitImages();
    LedViewer::loadLedImages();
}

void tst_FullScreen::init()
{
    panel = new PanelProcess;
    desktop = new DesktopSession;
}

void tst_FullScreen::cleanup()
{
    delete panel;
    panel = nullptr;
    delete desktop;
    desktop = nullptr;
}

// Each window manager's rows run as a test of their own, side by side
// (LANTREL_TEST_VARIANT names the manager); run by hand, all of them.
static QList<const char *> managers()
{
    const QByteArray only = qgetenv("LANTREL_TEST_VARIANT");
    QList<const char *> all{"openbox", "xfwm4", "mutter", "kwin_x11", "fluxbox", "icewm"};
    if (only.isEmpty())
        return all;
    for (const char *manager : all) {
        if (only == manager)
            return {manager};
    }
    qFatal("LANTREL_TEST_VARIANT names no window manager of this test: %s", only.constData());
}

bool tst_FullScreen::startOverFullScreenSimulator(const QString &manager)
{
    // Each step says, when it fails, what it waited for and what it saw.
    if (!desktop->startManager(manager))
        return false;
    simulator = desktop->startSimulator();
    if (simulator.isEmpty() || !DesktopSession::setFullScreen(simulator, true) || !desktop->activate(simulator))
        return false;
    panel->seed(QPoint(200, 150), 0, 0);
    if (!panel->runUntilShown())
        return false;
    if (!panelOverSimulator()) {
        qWarning("set-up: the panel started, but not over the full-screen simulator");
        return false;
    }
    return true;
}

// The panel is seen on the screen (its middle LED, in a grab of the whole
// screen), mapped, and the full-screen simulator holds the keyboard.
bool tst_FullScreen::panelOverSimulator()
{
    bool seen = false, viewable = false, keyboard = false, fullScreen = false, above = false, quiet = false;
    QString state;
    // Everything at once, as the window manager settles it.
    (void)QTest::qWaitFor(
        [&] {
            seen = panel->showsLed(1, LedRed);
            viewable = DesktopSession::isViewable(panel->window);
            keyboard = DesktopSession::activeWindow() == simulator;
            fullScreen = DesktopSession::isFullScreen(simulator);
            // Still asking to stay on top, over any ordinary window too,
            // and not asking for the pilot's attention, which it never needs.
            state = runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), panel->window, QStringLiteral("_NET_WM_STATE")});
            above = state.contains(QLatin1String("_NET_WM_STATE_ABOVE"));
            quiet = !state.contains(QLatin1String("_NET_WM_STATE_DEMANDS_ATTENTION"));
            return seen && viewable && keyboard && fullScreen && above && quiet;
        },
        5000);
    if (!seen || !viewable || !keyboard || !fullScreen || !above || !quiet)
        qWarning("panel seen: %d, mapped: %d; simulator focused: %d (the focus on %s), full screen: %d; "
                 "the panel's state: %s", seen, viewable, keyboard, qPrintable(DesktopSession::activeWindow()), fullScreen,
                 qPrintable(state));
    return seen && viewable && keyboard && fullScreen && above && quiet;
}

void tst_FullScreen::shouldStayOverAFullScreenSimulator_data()
{
    QTest::addColumn<QString>("manager");
    QTest::addColumn<bool>("panelFirst");
    for (const char *manager : managers()) {
        QTest::addRow("%s, the simulator goes full screen over the panel", manager) << manager << true;
        QTest::addRow("%s, the panel starts over the full-screen simulator", manager) << manager << false;
    }
}

void tst_FullScreen::shouldStayOverAFullScreenSimulator()
{
    QFETCH(QString, manager);
    QFETCH(bool, panelFirst);
    if (!DesktopSession::available(manager))
        LANTREL_SKIP_MISSING("the window managers, xlogo and wmctrl are needed; the README's test command installs them");
    QVERIFY(desktop->startManager(manager));
    simulator = desktop->startSimulator();
    QVERIFY(!simulator.isEmpty());
    panel->seed(QPoint(200, 150), 0, 0);
    if (panelFirst) {
        QVERIFY(panel->runUntilShown());
        QVERIFY(DesktopSession::setFullScreen(simulator, true));
        QVERIFY(desktop->activate(simulator));
    } else {
        QVERIFY(DesktopSession::setFullScreen(simulator, true));
        QVERIFY(panel->runUntilShown());
    }
    QVERIFY(panelOverSimulator());

    // Its knobs work there.
    QTcpSocket script;
    QVERIFY(connectScript(script));
    QCOMPARE(nextLine(script), QByteArray("0|108.10\r\n"));
    panel->click(QPoint(112, 65));
    QCOMPARE(nextLine(script), QByteArray("0|108.15\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(panel->showsLed(0, LedBlue), 5000);
    QVERIFY(panelOverSimulator());
    QVERIFY(panel->stop());
    QCOMPARE(panel->stored(QStringLiteral("xWindowPos")).toInt(), 200);
}

// A flight: what the pilot and the simulator do to the panel's windows,
// run over the full-screen simulator the row starts with.
using Flight = void (tst_FullScreen::*)();
Q_DECLARE_METATYPE(Flight)

void tst_FullScreen::shouldStayOverTheSimulatorThroughAFlight_data()
{
    QTest::addColumn<QString>("manager");
    QTest::addColumn<Flight>("flight");
    // Whether the simulator is still there, full screen and focused, at the
    // end, for the panel to be over.
    QTest::addColumn<bool>("simulatorStays");
    const struct {
        Flight flight;
        const char *name;
        bool simulatorStays;
    } flights[] = {
        {&tst_FullScreen::altTabAwayAndBack, "Alt+Tab away and back", true},
        {&tst_FullScreen::leavesAndReentersFullScreen, "the simulator leaves and re-enters full screen", true},
        {&tst_FullScreen::twoFullScreenWindows, "two full-screen windows", true},
        {&tst_FullScreen::simulatorMinimizesItself, "the simulator minimizes itself", true},
        {&tst_FullScreen::controlsDialog, "the controls dialog", true},
        {&tst_FullScreen::restartedWithTheSameWindow, "the simulator restarted in the same window", true},
        {&tst_FullScreen::managerReplaced, "the window manager replaced", true},
        {&tst_FullScreen::simulatorSentToAnotherDesktop, "the simulator sent to another desktop", false},
        {&tst_FullScreen::secondLaunchAfterMinimizing, "a second launch after minimizing", true},
        {&tst_FullScreen::exitQuestionAnsweredNo, "the exit question answered No", true},
    };
    for (const char *manager : managers()) {
        for (const auto &flight : flights)
            QTest::addRow("%s, %s", manager, flight.name)
                << QString::fromLatin1(manager) << flight.flight << flight.simulatorStays;
    }
}

void tst_FullScreen::shouldStayOverTheSimulatorThroughAFlight()
{
    QFETCH(QString, manager);
    QFETCH(Flight, flight);
    QFETCH(bool, simulatorStays);
    if (!DesktopSession::available(manager))
        LANTREL_SKIP_MISSING("the window managers, xlogo and wmctrl are needed; the README's test command installs them");
    QVERIFY(startOverFullScreenSimulator(manager));
    (this->*flight)();
    if (QTest::currentTestFailed())
        return;
    if (simulatorStays)
        QVERIFY(panelOverSimulator());
    QVERIFY(panel->stop());
}

void tst_FullScreen::altTabAwayAndBack()
{
    // A second window for Alt+Tab to go to, started before the
    // simulator took the focus back.
    const QString first = simulator;
    const QString other = desktop->startSimulator(QStringLiteral("Other window"));
    QVERIFY(!other.isEmpty());
    QVERIFY(desktop->activate(first));
    QVERIFY(panelOverSimulator());
    // Alt held until the manager has switched, as a pilot's hand does.
    // A manager that is busy (the machine loaded) may miss a press: the
    // pilot presses again.
    auto altTab = [](const QString &to) {
        for (int press = 0; press < 3; ++press) {
            xdotool({QStringLiteral("keydown"), QStringLiteral("alt")});
            xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
            const bool switched =
                QTest::qWaitFor([&to] { return DesktopSession::activeWindow() == to; }, 2000);
            xdotool({QStringLiteral("keyup"), QStringLiteral("alt")});
            if (switched || QTest::qWaitFor([&to] { return DesktopSession::activeWindow() == to; }, 3000))
                return true;
            qWarning("Alt+Tab went to %s, not %s",
                     qPrintable(xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")})),
                     qPrintable(to));
        }
        return false;
    };
    QVERIFY(altTab(other));
    QTRY_VERIFY_WITH_TIMEOUT(panel->showsLed(1, LedRed), 5000);
    QVERIFY(altTab(first));
}

void tst_FullScreen::leavesAndReentersFullScreen()
{
    QVERIFY(DesktopSession::setFullScreen(simulator, false));
    QTRY_VERIFY_WITH_TIMEOUT(panel->showsLed(1, LedRed), 5000);
    QVERIFY(DesktopSession::setFullScreen(simulator, true));
}

void tst_FullScreen::twoFullScreenWindows()
{
    const QString first = simulator;
    const QString second = desktop->startSimulator(QStringLiteral("Second simulator"));
    QVERIFY(!second.isEmpty());
    QVERIFY(DesktopSession::setFullScreen(second, true));
    simulator = second;
    QVERIFY(panelOverSimulator());
    QVERIFY(desktop->activate(first));
    simulator = first;
}

void tst_FullScreen::simulatorMinimizesItself()
{
    // As a game does when it loses the focus: the panel stays where the
    // pilot can see it, and is over the simulator again when it is back.
    xdotool({QStringLiteral("windowminimize"), simulator});
    QTRY_VERIFY_WITH_TIMEOUT(DesktopSession::state(simulator).contains(QLatin1String("Iconic")), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(DesktopSession::isViewable(panel->window) && panel->showsLed(1, LedRed), 5000);
    QVERIFY(desktop->activate(simulator));
}

void tst_FullScreen::controlsDialog()
{
    auto second = panel->launch({QStringLiteral("--controls")});
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitCode(), 0);
    QString dialog;
    QTRY_VERIFY_WITH_TIMEOUT(!(dialog = visibleWindow(QStringLiteral("^Lantrel: settings$"))).isEmpty(), 5000);
    // The pilot asked for it: it holds the keyboard, and is seen, over
    // the simulator as the window manager stacks them.
    QTRY_COMPARE_WITH_TIMEOUT(DesktopSession::activeWindow(), dialog, 5000);
    const QStringList stacking = DesktopSession::stacking();
    QVERIFY2(stacking.indexOf(dialog) > stacking.indexOf(simulator), qPrintable(stacking.join(QLatin1Char(' '))));
    QVERIFY(DesktopSession::isViewable(panel->window) && panel->showsLed(1, LedRed));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    QTRY_VERIFY_WITH_TIMEOUT(visibleWindow(QStringLiteral("^Lantrel: settings$")).isEmpty(), 5000);
    // The window manager gives the keyboard back where it was.
    QTRY_COMPARE_WITH_TIMEOUT(DesktopSession::activeWindow(), simulator, 5000);
}

void tst_FullScreen::restartedWithTheSameWindow()
{
    // A simulator restarted at once often gets its old window's id (X
    // hands the lowest free client slot out again); which slot it gets
    // depends on every other client's timing, so the same window is
    // withdrawn and mapped again here: to the window manager and the
    // panel a new window under the old id, as after such a restart.
    xdotool({QStringLiteral("windowunmap"), QStringLiteral("--sync"), simulator});
    QTRY_VERIFY_WITH_TIMEOUT(!DesktopSession::stacking().contains(simulator), 5000);
    xdotool({QStringLiteral("windowmap"), QStringLiteral("--sync"), simulator});
    QTRY_VERIFY_WITH_TIMEOUT(DesktopSession::stacking().contains(simulator), 5000);
    QVERIFY(DesktopSession::setFullScreen(simulator, true));
    QVERIFY(desktop->activate(simulator));
}

void tst_FullScreen::managerReplaced()
{
    QVERIFY(desktop->startManager(desktop->manager));
    // Managed by the new manager (Normal, in its list) and seen before
    // anything else happens, wherever it put the focus. A new manager
    // on a loaded machine takes its time to take every window over and
    // stack them, and the panel may withdraw and map itself again under
    // it: waited for together, as they must hold in the end.
    const bool managed = QTest::qWaitFor(
        [this] {
            return DesktopSession::state(panel->window).contains(QLatin1String("Normal"))
                && DesktopSession::stacking().contains(panel->window) && panel->showsLed(1, LedRed);
        },
        30000);
    QVERIFY2(managed, qPrintable(QStringLiteral("the panel's WM_STATE: %1; the manager's list: %2")
                                     .arg(DesktopSession::state(panel->window),
                                          DesktopSession::stacking().join(QLatin1Char(' ')))));
    // Still asking to stay on top.
    QVERIFY(runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), panel->window, QStringLiteral("_NET_WM_STATE")})
                .contains(QLatin1String("_NET_WM_STATE_ABOVE")));
    if (DesktopSession::activeWindow() != simulator)
        QVERIFY(desktop->activate(simulator));
}

void tst_FullScreen::simulatorSentToAnotherDesktop()
{
    const int here = DesktopSession::currentDesktop();
    const int panelDesktop = DesktopSession::desktopOf(panel->window);
    runTool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), simulator, QStringLiteral("-t"),
                                       QString::number(here + 1)});
    QTRY_COMPARE_WITH_TIMEOUT(DesktopSession::desktopOf(simulator), here + 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(DesktopSession::isViewable(panel->window) && panel->showsLed(1, LedRed), 5000);
    QCOMPARE(DesktopSession::desktopOf(panel->window), panelDesktop);
    desktop->quitSimulator(0);
    QTRY_VERIFY_WITH_TIMEOUT(visibleWindow(QStringLiteral("^Stand-in simulator$")).isEmpty(), 5000);
    QVERIFY(DesktopSession::isViewable(panel->window) && panel->showsLed(1, LedRed));
    QCOMPARE(DesktopSession::desktopOf(panel->window), panelDesktop);
}

void tst_FullScreen::secondLaunchAfterMinimizing()
{
    panel->click(QPoint(100, 10));
    QTRY_VERIFY_WITH_TIMEOUT(DesktopSession::state(panel->window).contains(QLatin1String("Iconic")), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->showsLed(1, LedRed), 5000);
    QFile settingsFile(panel->settingsFile());
    QVERIFY(settingsFile.open(QIODevice::ReadOnly));
    const QByteArray settingsBefore = settingsFile.readAll();
    settingsFile.close();
    auto second = panel->launch();
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(second->readAllStandardOutput(), QByteArray("Lantrel is already running: its panel was brought to the front.\n"));
    // The one panel back, not a second one; and the second launch touched
    // none of the running panel's settings.
    QTRY_VERIFY_WITH_TIMEOUT(DesktopSession::state(panel->window).contains(QLatin1String("Normal")), 5000);
    const QStringList panels = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                        QStringLiteral("^MainWindow$")})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(panels, QStringList{panel->window});
    QVERIFY(settingsFile.open(QIODevice::ReadOnly));
    QCOMPARE(settingsFile.readAll(), settingsBefore);
}

void tst_FullScreen::exitQuestionAnsweredNo()
{
    panel->click(QPoint(120, 10));
    QString question;
    QTRY_VERIFY_WITH_TIMEOUT(!(question = visibleWindow(QStringLiteral("^Lantrel$"))).isEmpty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(DesktopSession::activeWindow(), question, 5000);
    xdotool({QStringLiteral("key"), QStringLiteral("n")});
    QTRY_VERIFY_WITH_TIMEOUT(visibleWindow(QStringLiteral("^Lantrel$")).isEmpty(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(DesktopSession::activeWindow(), simulator, 5000);
}

QTEST_MAIN(tst_FullScreen)
#include "tst_fullscreen.moc"

/*
 * Checks the panel under a Wayland compositor in two ways: as a MainWindow inside the test
 * process, fed synthetic mouse events, and as a separate process reached through its log, settings
 * file and TCP link. Both tests seed a window place, exercise the panel, and then expect that
 * place unchanged in the settings.
 */
#include "mainwindow.h"
#include "mousectrl.h"
#include "realpanel.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

// The panel on Wayland itself, as when a user chose it or there is no
// XWayland: runs in a headless weston (with-weston.sh). The compositor, not
// the program, places and moves the window there.
class tst_Wayland : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shouldHandTheDragToTheCompositorAndKeepTheStoredPlace();
    void shouldRunLinkAndKeepItsPlaceAsARealProgram();

private:
    // Serves the in-process test; the real program's settings are seeded through the file its
    // RealPanel names.
    ThrowAwaySettings settings;
};

void tst_Wayland::initTestCase()
{
    // A skip here skips every test of the class. The prefix also matches variants such as
    // "wayland-egl".
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        LANTREL_SKIP_MISSING("needs a Wayland compositor (the test runs under with-weston.sh)");
}

void tst_Wayland::shouldHandTheDragToTheCompositorAndKeepTheStoredPlace()
{
    settings.clear();
    settings.write(QStringLiteral("xWindowPos"), 300);
    settings.write(QStringLiteral("yWindowPos"), 200);
    {
        // The block destroys the window before the settings are read, so anything it stores on its
        // way out is checked too.
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy systemMoves(&window, &MainWindow::systemMoveRequested);
        auto *surface = window.findChild<MouseCtrl *>();
        QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
        // Counted before the pointer moves: the press alone must hand over the drag.
        QCOMPARE(systemMoves.count(), 1);
        QTest::mouseMove(surface, QPoint(90, 40));
        QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, QPoint(90, 40));
        // A knob still works as anywhere else.
        QSignalSpy steps(surface, &MouseCtrl::frequencyUp);
        QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, QPoint(112, 65));
        QCOMPARE(steps.count(), 1);
    }
    QCOMPARE(settings.read(QStringLiteral("xWindowPos")).toInt(), 300);
    QCOMPARE(settings.read(QStringLiteral("yWindowPos")).toInt(), 200);
    QCOMPARE(settings.read(QStringLiteral("frequencyIndexPartId2")).toInt(), 1);
}

void tst_Wayland::shouldRunLinkAndKeepItsPlaceAsARealProgram()
{
    RealPanel panel(RealPanel::TestsDisplay);
    {
        // The block ends before the launch because QSettings writes its pending values to the file
        // when destroyed.
        QSettings seed(panel.settingsFile(), QSettings::IniFormat);
        seed.setValue(QStringLiteral("xWindowPos"), 300);
        seed.setValue(QStringLiteral("yWindowPos"), 200);
    }
    QVERIFY(panel.runUntilListening());
    QVERIFY(panel.readLog().contains("[TcpServer] Server started"));
    QVERIFY(panel.waitForLog("on Wayland the compositor decides where the panel goes"));

    QTcpSocket script;
    QVERIFY(connectScript(script));
    QCOMPARE(nextLine(script), QByteArray("0|108.10\r\n"));

    QVERIFY(panel.stop());
    QCOMPARE(panel.stored(QStringLiteral("xWindowPos")).toInt(), 300);
    QCOMPARE(panel.stored(QStringLiteral("yWindowPos")).toInt(), 200);
}

QTEST_MAIN(tst_Wayland)
#include "tst_wayland.moc"

/*
 * Drives the whole panel window and checks what a pilot would see, along with what ends up in the
 * settings. Most tests write settings first, build a MainWindow that reads them, send it mouse,
 * touch or link input, and then compare a grab of the window with the digit and LED images. Stored
 * values are often read only after the window's scope has ended, because writing can be delayed
 * until then. Tests of the link state use real local sockets, and the exit test runs the
 * application's event loop.
 */
#include "controller.h"
#include "ledviewer.h"
#include "mainwindow.h"
#include "mousectrl.h"
#include "onefreqdigitviewer.h"

#include "testsupport.h"

#include <QBuffer>
#include <QCursor>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

namespace {

// The wider step from 78 to 93 leaves room for the decimal point, which is part of the panel
// picture.
const QPoint digitPositions[5] = {{60, 25}, {69, 25}, {78, 25}, {93, 25}, {101, 25}};
const QPoint ledPositions[3] = {{8, 9}, {8, 25}, {8, 41}};

// Answers the next modal message box with the given button, after checking
// that it is the exit confirmation.
void answerConfirmation(QMessageBox::StandardButton answer, QString *text, QMessageBox::StandardButton *defaultButton)
{
    // Queued before the box exists, this runs inside the box's own event loop once it is open. The
    // lambda copies the two pointers, so the variables behind them have to live until then.
    QTimer::singleShot(0, [=] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        *text = box->windowTitle() + QLatin1Char('/') + box->text();
        *defaultButton = box->standardButton(box->defaultButton());
        // Escape is not a button of the box, so there is nothing to click and the key is pressed
        // instead.
        if (answer == QMessageBox::Escape)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(answer)->click();
    });
}

} // namespace

class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void shouldBuildTheFramelessPanel();
    void shouldReadItsArtworkWithoutLoadingImagePlugins();
    void shouldStartAtOriginAndStoreItOnFirstRun();
    void shouldShowStoredFrequencyAndRedLeds();
    void shouldFallBackToFirstChannelForBadStoredIndexes_data();
    void shouldFallBackToFirstChannelForBadStoredIndexes();
    void shouldKeepAPositionOfMinusOne();
    void shouldBringBackAPanelStoredOffScreenButRememberItsPlace();
    void shouldDragByThePointerDistance();
    void shouldIgnorePointerMovesWithoutDrag();
    void shouldStepKnobsWithRealMouseEvents_data();
    void shouldStepKnobsWithRealMouseEvents();
    void shouldHaveTheSettingsOnDiskWhenAskedAtTheSessionsEnd();
    void shouldShowColourChanges();
    void shouldNotReachTheSurfaceThroughAnLed();
    void shouldMinimize();
    void shouldTellTheLinkStateOnTheLuaLed();
    void shouldExitOnlyWhenConfirmed_data();
    void shouldExitOnlyWhenConfirmed();

private:
    // Shared by all the tests of the class, so what one test stores would reach the next without
    // init.
    ThrowAwaySettings settings;
};

void tst_MainWindow::init()
{
    // Qt Test calls init before each test function and again before each data row, so each starts
    // like a first run unless it writes settings itself.
    settings.clear();
}

void tst_MainWindow::shouldBuildTheFramelessPanel()
{
    MainWindow window(nullptr, testPort());
    QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(window.windowTitle(), QStringLiteral("MainWindow"));
    QCOMPARE(window.size(), QSize(133, 83));
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(window.styleSheet(), QStringLiteral("MainWindow {background-image: url(:/images/panel.png);}"));

    auto *surface = window.findChild<MouseCtrl *>();
    QVERIFY(surface);
    QCOMPARE(window.centralWidget(), surface);
    // Without mouse tracking Qt reports pointer moves only while a button is held down.
    QVERIFY(surface->hasMouseTracking());
    // The form's own central widget has been replaced and is deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Objects given to deleteLater normally go when control returns to an event loop. This test
    // runs none, so the pending deletions had to be sent by hand first.
    QVERIFY(!window.findChild<QWidget *>(QStringLiteral("centralWidget")));

    // The exact counts rule out extra widgets, which the lookups by name below would not notice.
    QCOMPARE(window.findChildren<OneFreqDigitViewer *>().size(), 5);
    QCOMPARE(window.findChildren<LedViewer *>().size(), 3);
    for (int id = 0; id < 5; ++id) {
        auto *digit = window.findChild<OneFreqDigitViewer *>(QStringLiteral("digit%1").arg(id));
        QVERIFY(digit);
        QCOMPARE(digit->geometry(), QRect(digitPositions[id], QSize(8, 14)));
    }
    for (int id = 0; id < 3; ++id) {
        auto *led = window.findChild<LedViewer *>(QStringLiteral("led%1").arg(id));
        QVERIFY(led);
        QCOMPARE(led->geometry(), QRect(ledPositions[id], QSize(10, 10)));
    }
}

// The artwork is all PNG, which Qt reads itself: loading the image plugins
// (and their libraries) for it only slows the start. They are still found
// afterwards, for anything in another format.
void tst_MainWindow::shouldReadItsArtworkWithoutLoadingImagePlugins()
{
    {
        MainWindow window(nullptr, testPort());
        // Grabbing draws the whole panel, so the pictures have been used, not just named, before
        // the check.
        window.grab();
    }
    // This Linux file lists the libraries mapped into the process. It covers the whole process, so
    // a plugin loaded by an earlier test would fail the check as well.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    QVERIFY2(!maps.readAll().contains("/imageformats/"), "an image plugin was loaded");

    // Must stay after the check above, because writing a JPEG is what may load a plugin.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QBuffer jpeg;
    QVERIFY(image.save(&jpeg, "JPEG"));
}

void tst_MainWindow::shouldStartAtOriginAndStoreItOnFirstRun()
{
    {
        MainWindow window(nullptr, testPort());
        QCOMPARE(window.pos(), QPoint(0, 0));
    }
    QCOMPARE(settings.read(QStringLiteral("xWindowPos")).toInt(), 0);
    QCOMPARE(settings.read(QStringLiteral("yWindowPos")).toInt(), 0);
    QCOMPARE(settings.read(QStringLiteral("frequencyIndexPartId1")).toInt(), 0);
    QCOMPARE(settings.read(QStringLiteral("frequencyIndexPartId2")).toInt(), 0);
    // A missing key also reads as 0, so only this line proves that a position was really stored.
    QVERIFY(settings.read(QStringLiteral("xWindowPos")).isValid());
}

void tst_MainWindow::shouldShowStoredFrequencyAndRedLeds()
{
    settings.write(QStringLiteral("xWindowPos"), 120);
    settings.write(QStringLiteral("yWindowPos"), 90);
    settings.write(QStringLiteral("frequencyIndexPartId1"), 3);
    settings.write(QStringLiteral("frequencyIndexPartId2"), 9);
    MainWindow window(nullptr, testPort());
    QCOMPARE(window.pos(), QPoint(120, 90));

    const QImage shown = window.grab().toImage();
    // Index 3 gives 108 + 3 = 111 MHz and index 9 the last pair of decimals, 95: together 111.95.
    const int digits[5] = {1, 1, 1, 9, 5};
    for (int id = 0; id < 5; ++id)
        QVERIFY2(showsImage(shown, digitPositions[id], OneFreqDigitViewer::digitImage(digits[id])),
                 qPrintable(QStringLiteral("digit %1").arg(id)));
    // An LED widget starts out black, so red shows that the window has given each one its first
    // colour.
    for (int id = 0; id < 3; ++id)
        QVERIFY2(showsImage(shown, ledPositions[id], LedViewer::colorImage(LedRed)),
                 qPrintable(QStringLiteral("LED %1").arg(id)));
    // The background is the panel artwork: its decimal point sits between the digits.
    QVERIFY(showsImage(shown, QPoint(86, 37), QImage(QStringLiteral(":/images/panel.png")).copy(86, 37, 3, 3)));
}

void tst_MainWindow::shouldFallBackToFirstChannelForBadStoredIndexes_data()
{
    // The stored values are variants because some rows store text where a number belongs.
    QTest::addColumn<QVariant>("index1");
    QTest::addColumn<QVariant>("index2");
    QTest::addColumn<int>("expected1");
    QTest::addColumn<int>("expected2");

    // Valid indexes are 0 to 3 for MHz and 0 to 9 for hundredths. Each is judged alone: here 4
    // falls back to 0 while the 3 beside it is kept.
    QTest::newRow("MHz index too large") << QVariant(4) << QVariant(3) << 0 << 3;
    QTest::newRow("hundredths index too large") << QVariant(2) << QVariant(10) << 2 << 0;
    QTest::newRow("negative indexes") << QVariant(-1) << QVariant(-5) << 0 << 0;
    // "9x" begins with a valid digit but must not be taken as 9.
    QTest::newRow("not numbers") << QVariant(QStringLiteral("abc")) << QVariant(QStringLiteral("9x")) << 0 << 0;
}

void tst_MainWindow::shouldFallBackToFirstChannelForBadStoredIndexes()
{
    QFETCH(QVariant, index1);
    QFETCH(QVariant, index2);
    QFETCH(int, expected1);
    QFETCH(int, expected2);

    settings.write(QStringLiteral("frequencyIndexPartId1"), index1);
    settings.write(QStringLiteral("frequencyIndexPartId2"), index2);
    {
        MainWindow window(nullptr, testPort());
        const QImage shown = window.grab().toImage();
        // With indexes 2 and 3 this gives 110 and 35, so the digits are 1, 1, 0, 3 and 5.
        const int mhz = 108 + expected1;
        const int hundredths[10] = {10, 15, 30, 35, 50, 55, 70, 75, 90, 95};
        const int digits[5] = {mhz / 100, mhz / 10 % 10, mhz % 10, hundredths[expected2] / 10,
                               hundredths[expected2] % 10};
        for (int id = 0; id < 5; ++id)
            QVERIFY(showsImage(shown, digitPositions[id], OneFreqDigitViewer::digitImage(digits[id])));
    }
    // The fallback is also written back, so the bad value does not survive the run.
    QCOMPARE(settings.read(QStringLiteral("frequencyIndexPartId1")).toInt(), expected1);
    QCOMPARE(settings.read(QStringLiteral("frequencyIndexPartId2")).toInt(), expected2);
}

void tst_MainWindow::shouldKeepAPositionOfMinusOne()
{
    // A coordinate of -1 is a real place just off the edge and must not be mistaken for a missing
    // value.
    settings.write(QStringLiteral("xWindowPos"), -1);
    settings.write(QStringLiteral("yWindowPos"), 40);
    {
        // Shown wholly on the screen, but the stored place stays -1.
        MainWindow window(nullptr, testPort());
        QCOMPARE(window.pos(), QPoint(0, 40));
        window.show();
        // Drag it two pixels left, to x = -2, and one back to x = -1.
        QCursor::setPos(60, 50);
        // startMove takes no position, so the pointer is put in place before the call.
        window.startMove();
        QCursor::setPos(58, 50);
        // The pointer went from 60 to 58, so the panel goes from x = 0 to -2. The next step adds 1
        // to x and 2 to y, which gives (-1, 42). The drag starts from the place shown, not from
        // the stored -1.
        window.mouseMovedTo(58, 50);
        QCOMPARE(window.pos(), QPoint(-2, 40));
        QCursor::setPos(59, 52);
        window.mouseMovedTo(59, 52);
        window.stopMove();
        QCOMPARE(window.pos(), QPoint(-1, 42));
    }
    QCOMPARE(settings.read(QStringLiteral("xWindowPos")).toInt(), -1);
    QCOMPARE(settings.read(QStringLiteral("yWindowPos")).toInt(), 42);
}

void tst_MainWindow::shouldBringBackAPanelStoredOffScreenButRememberItsPlace()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // right() is the last column inside the area, so this lies far beyond it on one axis and far
    // above it on the other.
    settings.write(QStringLiteral("xWindowPos"), area.right() + 3000);
    settings.write(QStringLiteral("yWindowPos"), -4000);
    {
        MainWindow window(nullptr, testPort());
        window.show();
        QVERIFY(area.contains(window.frameGeometry()));
    }
    // Bringing the panel back must not replace the stored place, which is still right once the
    // missing screen returns.
    QCOMPARE(settings.read(QStringLiteral("xWindowPos")).toInt(), area.right() + 3000);
    QCOMPARE(settings.read(QStringLiteral("yWindowPos")).toInt(), -4000);

    // A panel partly over a screen edge comes in just far enough to be
    // wholly visible.
    settings.write(QStringLiteral("xWindowPos"), area.right() - 20);
    settings.write(QStringLiteral("yWindowPos"), 10);
    {
        MainWindow window(nullptr, testPort());
        // The extra 1 is there because right() is x + width - 1. On a screen 1920 wide, right() is
        // 1919 and the panel, 133 wide, lands at 1920 - 133 = 1787.
        QCOMPARE(window.pos(), QPoint(area.right() + 1 - window.width(), 10));
    }
    QCOMPARE(settings.read(QStringLiteral("xWindowPos")).toInt(), area.right() - 20);
}

void tst_MainWindow::shouldDragByThePointerDistance()
{
    settings.write(QStringLiteral("xWindowPos"), 100);
    settings.write(QStringLiteral("yWindowPos"), 100);
    {
        MainWindow window(nullptr, testPort());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Events sent to the native window pass through Qt's own dispatching, so they reach
        // whichever widget lies under the point.
        QWindow *handle = window.windowHandle();

        // The pointer goes down on the top strip, moves by (+30, +15) in two
        // steps, and comes up; the panel follows it by the same distance.
        // It reads all of it late, as when the simulator keeps the processor
        // busy: the pointer is already at the end of the drag.
        QCursor::setPos(180, 125);
        // The press is at (150, 110) on the screen while the pointer is already at (180, 125).
        // Measured from the pointer's present place the distance would be zero, so the drag has to
        // start from the position in the event.
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
        // Event positions are relative to the window, which moves during the drag, so its position
        // is subtracted afresh at each step.
        for (const QPoint &global : {QPoint(165, 118), QPoint(180, 125)})
            QTest::mouseMove(handle, global - window.pos());
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, QCursor::pos() - window.pos());
        QCOMPARE(window.pos(), QPoint(130, 115));

        // After the release, pointer moves no longer move the panel.
        QCursor::setPos(300, 300);
        QTest::mouseMove(handle, QPoint(60, 60));
        QCOMPARE(window.pos(), QPoint(130, 115));

        // Moves made by other means are not remembered.
        window.move(400, 300);
    }
    // The end of the drag is stored, not the (400, 300) of the later move.
    QCOMPARE(settings.read(QStringLiteral("xWindowPos")).toInt(), 130);
    QCOMPARE(settings.read(QStringLiteral("yWindowPos")).toInt(), 115);
}

void tst_MainWindow::shouldIgnorePointerMovesWithoutDrag()
{
    MainWindow window(nullptr, testPort());
    window.mouseMovedTo(500, 500);
    QCOMPARE(window.pos(), QPoint(0, 0));
    // A drag that ends where it began must leave nothing behind that a later pointer move could
    // act on.
    window.startMove();
    window.stopMove();
    window.mouseMovedTo(500, 500);
    QCOMPARE(window.pos(), QPoint(0, 0));
}

void tst_MainWindow::shouldStepKnobsWithRealMouseEvents_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("button");
    QTest::addColumn<QList<int>>("digits");
    QTest::addColumn<int>("index1");
    QTest::addColumn<int>("index2");

    // Starting from 110.35.
    QTest::newRow("left on MHz knob") << QPoint(60, 65) << int(Qt::LeftButton) << QList<int>{1, 1, 1, 3, 5} << 3 << 3;
    // The right button steps down, from 110 to 109, so three digits are involved but only one
    // index changes.
    QTest::newRow("right on MHz knob") << QPoint(60, 65) << int(Qt::RightButton) << QList<int>{1, 0, 9, 3, 5} << 1
                                       << 3;
    // 35 steps up to 50, the next entry in the list of channels, and the MHz stay as they are.
    QTest::newRow("left on hundredths knob") << QPoint(112, 65) << int(Qt::LeftButton) << QList<int>{1, 1, 0, 5, 0}
                                             << 2 << 4;
    // The middle button steps down like the right one, from 35 to 30.
    QTest::newRow("middle on hundredths knob") << QPoint(112, 65) << int(Qt::MiddleButton)
                                               << QList<int>{1, 1, 0, 3, 0} << 2 << 2;
    // A click away from the knobs leaves both indexes alone.
    QTest::newRow("left on the display") << QPoint(80, 30) << int(Qt::LeftButton) << QList<int>{1, 1, 0, 3, 5} << 2
                                         << 3;
    // A finger (button 0 here): up on a knob's right half, down on its left.
    QTest::newRow("a finger on the right half of the MHz knob") << QPoint(66, 65) << 0 << QList<int>{1, 1, 1, 3, 5}
                                                               << 3 << 3;
    QTest::newRow("a finger on the left half of the hundredths knob") << QPoint(107, 65) << 0
                                                                     << QList<int>{1, 1, 0, 3, 0} << 2 << 2;
}

void tst_MainWindow::shouldStepKnobsWithRealMouseEvents()
{
    QFETCH(QPoint, point);
    QFETCH(int, button);
    QFETCH(QList<int>, digits);
    QFETCH(int, index1);
    QFETCH(int, index2);

    settings.write(QStringLiteral("frequencyIndexPartId1"), 2);
    settings.write(QStringLiteral("frequencyIndexPartId2"), 3);
    {
        MainWindow window(nullptr, testPort());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (button == 0) {
            // Static, so that the rows with a finger share one registered device instead of adding
            // another each time.
            static auto *touchScreen = QTest::createTouchDevice();
            // The temporary sequence sends its event when it is destroyed at the end of the
            // statement, so press and release arrive as two separate events.
            QTest::touchEvent(window.windowHandle(), touchScreen).press(0, point, window.windowHandle());
            QTest::touchEvent(window.windowHandle(), touchScreen).release(0, point, window.windowHandle());
        } else {
            QTest::mouseClick(window.windowHandle(), Qt::MouseButton(button), Qt::NoModifier, point);
        }

        const QImage shown = window.grab().toImage();
        for (int id = 0; id < 5; ++id)
            QVERIFY2(showsImage(shown, digitPositions[id], OneFreqDigitViewer::digitImage(digits[id])),
                     qPrintable(QStringLiteral("digit %1").arg(id)));
    }
    QCOMPARE(settings.read(QStringLiteral("frequencyIndexPartId1")).toInt(), index1);
    QCOMPARE(settings.read(QStringLiteral("frequencyIndexPartId2")).toInt(), index2);
}

void tst_MainWindow::shouldShowColourChanges()
{
    MainWindow window(nullptr, testPort());
    // The lines go straight to the controller, so this test needs no socket and no linked script.
    auto *controller = window.findChild<Controller *>();
    QVERIFY(controller);
    // What the panel shows, LED by LED; changes show within a frame.
    auto showsLeds = [&window](int led0, int led1, int led2) {
        const QImage shown = window.grab().toImage();
        return showsImage(shown, ledPositions[0], LedViewer::colorImage(led0))
            && showsImage(shown, ledPositions[1], LedViewer::colorImage(led1))
            && showsImage(shown, ledPositions[2], LedViewer::colorImage(led2));
    };
    controller->dataReceived("1|2\n");
    controller->dataReceived("0|VX2T|\n");
    // LEDs 0 and 2 turn orange and LED 1 stays red. The check is retried because a colour change
    // is not painted at once.
    QTRY_VERIFY(showsLeds(LedOrange, LedRed, LedOrange));

    controller->luaDisconnected();
    QTRY_VERIFY(showsLeds(LedRed, LedRed, LedRed));
}

void tst_MainWindow::shouldNotReachTheSurfaceThroughAnLed()
{
    MainWindow window(nullptr, testPort());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *surface = window.findChild<MouseCtrl *>();
    QSignalSpy drag(surface, &MouseCtrl::startMove);
    // The point lies inside LED 0, which covers x from 8 to 17 and y from 9 to 18.
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(12, 12));
    QCOMPARE(drag.count(), 0);
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(12, 12));

    // Just beside the LED the same band drags.
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 12));
    // Without this the zero above would prove little, since the band itself might not have started
    // a drag there. Two pixels right of the LED, at the same height, it does.
    QCOMPARE(drag.count(), 1);
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 12));
}

void tst_MainWindow::shouldTellTheLinkStateOnTheLuaLed()
{
    const QString busy = QStringLiteral("port %1 is held by another program; retrying").arg(testPort());
    QTcpServer holder;
    // The port has to be taken before the window is built, so that the panel's first try to listen
    // fails. If something else already holds it, the test cannot free it later and is skipped.
    if (!holder.listen(QHostAddress::LocalHost, testPort()))
        QSKIP("the test's port is already in use on this machine");
    MainWindow window(nullptr, testPort());
    auto *led = window.findChild<LedViewer *>(QStringLiteral("led0"));
    QCOMPARE(led->toolTip(), busy);

    holder.close();
    // Nothing tells the panel that the port is free. It has to find out by trying again, hence the
    // long limit.
    QTRY_COMPARE_WITH_TIMEOUT(led->toolTip(), QStringLiteral("No script linked"), 5000);
    QTcpSocket script;
    script.connectToHost(QHostAddress::LocalHost, testPort());
    QVERIFY(script.waitForConnected(5000));
    QTRY_COMPARE_WITH_TIMEOUT(led->toolTip(), QStringLiteral("Script linked"), 5000);
    // The connection alone gives "Script linked"; the name follows only from this line.
    script.write("0|VX2T|\n");
    QTRY_COMPARE_WITH_TIMEOUT(led->toolTip(), QStringLiteral("Script linked: aircraft VX2T"), 5000);
    script.disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(led->toolTip(), QStringLiteral("No script linked"), 5000);
}

void tst_MainWindow::shouldMinimize()
{
    MainWindow window(nullptr, testPort());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Minimizing and closing have separate spots on the top strip: x = 100 here, x = 120 in the
    // exit test.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));
    QCOMPARE(window.windowState(), Qt::WindowMinimized);
}

// The end of a desktop session may end the process as soon as the panel has
// answered the request to save: a step still waiting for its half-second
// write is on the disk by then.
void tst_MainWindow::shouldHaveTheSettingsOnDiskWhenAskedAtTheSessionsEnd()
{
    settings.write(QStringLiteral("frequencyIndexPartId2"), 3);
    MainWindow window(nullptr, testPort());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(112, 65));
    // The window is still alive when the value is read and no time is allowed to pass, so neither
    // its destructor nor the delayed write can have stored the 4.
    window.writeSettingsNow();
    QCOMPARE(settings.read(QStringLiteral("frequencyIndexPartId2")).toInt(), 4);
}

void tst_MainWindow::shouldExitOnlyWhenConfirmed_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("exitCode");
    // 42 is the test's own exit: the panel did not end the loop.
    QTest::newRow("yes ends the program") << int(QMessageBox::Yes) << 0;
    QTest::newRow("no keeps it") << int(QMessageBox::No) << 42;
    QTest::newRow("closing the box keeps it") << int(QMessageBox::Escape) << 42;
}

void tst_MainWindow::shouldExitOnlyWhenConfirmed()
{
    QFETCH(int, answer);
    QFETCH(int, exitCode);

    MainWindow window(nullptr, testPort());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QString text;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QObject guard; // drops the test's own exit, if never delivered, with the test
    // Runs as the first thing inside exec below, because asking a loop to end has no effect before
    // it has started.
    QTimer::singleShot(0, [&] {
        // The answer has to be queued before the click, since the click does not return until the
        // box has been closed.
        answerConfirmation(QMessageBox::StandardButton(answer), &text, &defaultButton);
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 10));
        // The panel asks the loop to end while it handles the answer, or not
        // at all. The test's own exit is queued behind it: the loop ends
        // before a queued call is delivered, if the panel asked.
        QMetaObject::invokeMethod(&guard, [] { QCoreApplication::exit(42); }, Qt::QueuedConnection);
    });
    // exec returns the code of the exit that ended it: 0 when the panel asked, 42 when only the
    // test did.
    QCOMPARE(QCoreApplication::exec(), exitCode);
    QCOMPARE(text, QStringLiteral("Lantrel/Do you really want to exit ?"));
    // With No as the default, pressing Enter without reading keeps the panel running.
    QCOMPARE(defaultButton, QMessageBox::No);
    // Ending the loop does not hide the window, even after a yes, and by itself stores no
    // position. The window is destroyed only after these checks.
    QVERIFY(window.isVisible());
    QVERIFY(!settings.read(QStringLiteral("xWindowPos")).isValid());
}

// Creates a full QApplication, which widgets, grabs and message boxes need. The moc include below
// is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"

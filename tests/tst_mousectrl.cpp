/*
 * Feeds synthesized mouse, wheel and touch input to a MouseCtrl widget and checks the signals it
 * emits, and checks its static hitTest() on single points. init() builds a fresh widget before
 * each test row and routes both frequency signals into stepLog. The touch tests read that log
 * through steps(), while the mouse and wheel tests mostly attach QSignalSpy objects of their own.
 * A function ending in _data fills a table, and its namesake then runs once per row. Points are
 * widget pixels, and in the knob signals part 0 is the left (MHz) knob and part 1 the right
 * (hundredths) knob.
 */
#include "mousectrl.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
using TouchScreen = QPointingDevice;
#else
using TouchScreen = QTouchDevice;
#endif

// QTest::addColumn() and QFETCH carry values in QVariant, which under Qt 5 needs these
// declarations for types it does not register itself.
Q_DECLARE_METATYPE(PanelRegion)
Q_DECLARE_METATYPE(Qt::MouseButton)

class tst_MouseCtrl : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldClassifyPoints_data();
    void shouldClassifyPoints();
    void shouldTurnPressesIntoRequests_data();
    void shouldTurnPressesIntoRequests();
    void shouldEndDragOnlyOnLeftRelease();
    void shouldStepOnEveryClickOfADoubleClick_data();
    void shouldStepOnEveryClickOfADoubleClick();
    void shouldTurnKnobsWithTheWheel_data();
    void shouldTurnKnobsWithTheWheel();
    void shouldReportPointerPositionRoundedHalfUp_data();
    void shouldReportPointerPositionRoundedHalfUp();
    void shouldStepAKnobEachWayByTouch_data();
    void shouldStepAKnobEachWayByTouch();
    void shouldRepeatWhileAFingerStaysOnAKnob();
    void shouldStepTwiceOnADoubleTap();

private:
    // The steps asked for, "up 0", "down 1", in order.
    QStringList steps() const;

    // Has no parent: init() creates it and cleanup() deletes it, once per row.
    MouseCtrl *surface = nullptr;
    // Made by the first init() and then reused by all later rows, unlike the widget.
    TouchScreen *touchScreen = nullptr;
    QStringList stepLog;
};

// QtTest calls this before every row, so no wheel remainder, drag or held finger of one row's
// widget can reach the next.
void tst_MouseCtrl::init()
{
    surface = new MouseCtrl;
    // Every point pressed, scrolled or touched in these tests lies inside this size; the largest
    // coordinates used are x 127 and y 78.
    surface->resize(133, 83);
    surface->show();
    // The window must be up before input is sent: windowHandle(), used by the press test, is null
    // until the widget has a native window.
    QVERIFY(QTest::qWaitForWindowExposed(surface));
    if (!touchScreen)
        touchScreen = QTest::createTouchDevice();
    stepLog.clear();
    // Both signals append to one list, so their relative order is kept, which two separate spies
    // would lose. Part 0 going up is logged as "up 0".
    connect(surface, &MouseCtrl::frequencyUp, this, [this](int part) { stepLog << QStringLiteral("up %1").arg(part); });
    connect(surface, &MouseCtrl::frequencyDown, this,
            [this](int part) { stepLog << QStringLiteral("down %1").arg(part); });
}

void tst_MouseCtrl::cleanup()
{
    // Deleting the widget also drops its connections, so the lambdas from init() cannot log twice
    // in the next row.
    delete surface;
}

QStringList tst_MouseCtrl::steps() const
{
    return stepLog;
}

// The rows pin each edge from both sides, and the edges themselves are outside. The close box, for
// example, takes x 111.01 but neither 111 nor 128, which fall to the drag strip. The top band runs
// strictly between y 4 and 17, and the knobs strictly between y 57 and 73.
void tst_MouseCtrl::shouldClassifyPoints_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<PanelRegion>("region");

    QTest::newRow("close box") << 120.0 << 10.0 << CloseBox;
    QTest::newRow("close box just inside left edge") << 111.01 << 10.0 << CloseBox;
    QTest::newRow("x 111 is drag strip") << 111.0 << 10.0 << DragStrip;
    QTest::newRow("x 128 is drag strip") << 128.0 << 10.0 << DragStrip;
    QTest::newRow("minimize box") << 100.0 << 10.0 << MinimizeBox;
    QTest::newRow("x 92 is drag strip") << 92.0 << 10.0 << DragStrip;
    QTest::newRow("x 109 is drag strip") << 109.0 << 10.0 << DragStrip;
    QTest::newRow("drag strip left") << 50.0 << 10.0 << DragStrip;
    QTest::newRow("drag strip at x 0") << 0.0 << 5.0 << DragStrip;
    QTest::newRow("y 4 is outside the top band") << 120.0 << 4.0 << NoRegion;
    QTest::newRow("y 17 is outside the top band") << 50.0 << 17.0 << NoRegion;
    QTest::newRow("y 16.99 is inside the top band") << 50.0 << 16.99 << DragStrip;
    QTest::newRow("MHz knob") << 60.0 << 65.0 << MhzKnob;
    QTest::newRow("x 54 is beside the MHz knob") << 54.0 << 65.0 << NoRegion;
    QTest::newRow("x 69 is beside the MHz knob") << 69.0 << 65.0 << NoRegion;
    QTest::newRow("y 57 is above the knobs") << 60.0 << 57.0 << NoRegion;
    QTest::newRow("y 73 is below the knobs") << 60.0 << 73.0 << NoRegion;
    QTest::newRow("hundredths knob") << 112.0 << 65.0 << HundredthsKnob;
    QTest::newRow("x 104 is beside the hundredths knob") << 104.0 << 65.0 << NoRegion;
    QTest::newRow("x 121 is beside the hundredths knob") << 121.0 << 65.0 << NoRegion;
    QTest::newRow("between the knobs") << 85.0 << 65.0 << NoRegion;
    QTest::newRow("display") << 80.0 << 30.0 << NoRegion;
}

void tst_MouseCtrl::shouldClassifyPoints()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(PanelRegion, region);
    // hitTest() is static and takes doubles, so fractional points such as 111.01 can be checked
    // directly, which integer mouse positions could not do.
    QCOMPARE(MouseCtrl::hitTest(x, y), region);
}

void tst_MouseCtrl::shouldTurnPressesIntoRequests_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("part");

    // On a knob, left steps up and the other buttons tried here step down; on the boxes and the
    // drag strip only left does something.
    QTest::newRow("left on MHz knob steps up") << QPoint(60, 65) << Qt::LeftButton << "up" << 0;
    QTest::newRow("right on MHz knob steps down") << QPoint(60, 65) << Qt::RightButton << "down" << 0;
    QTest::newRow("middle on MHz knob steps down") << QPoint(60, 65) << Qt::MiddleButton << "down" << 0;
    QTest::newRow("extra button on MHz knob steps down") << QPoint(60, 65) << Qt::BackButton << "down" << 0;
    QTest::newRow("left on hundredths knob steps up") << QPoint(112, 65) << Qt::LeftButton << "up" << 1;
    QTest::newRow("right on hundredths knob steps down") << QPoint(112, 65) << Qt::RightButton << "down" << 1;
    // Part -1 marks rows that expect no knob step; the test then skips the check of the signal's
    // argument.
    QTest::newRow("left on close box") << QPoint(120, 10) << Qt::LeftButton << "close" << -1;
    QTest::newRow("right on close box does nothing") << QPoint(120, 10) << Qt::RightButton << "" << -1;
    QTest::newRow("left on minimize box") << QPoint(100, 10) << Qt::LeftButton << "minimize" << -1;
    QTest::newRow("right on minimize box does nothing") << QPoint(100, 10) << Qt::RightButton << "" << -1;
    QTest::newRow("left on drag strip") << QPoint(50, 10) << Qt::LeftButton << "drag" << -1;
    QTest::newRow("right on drag strip does nothing") << QPoint(50, 10) << Qt::RightButton << "" << -1;
    QTest::newRow("left on the display does nothing") << QPoint(80, 30) << Qt::LeftButton << "" << -1;
}

void tst_MouseCtrl::shouldTurnPressesIntoRequests()
{
    QFETCH(QPoint, point);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QString, request);
    QFETCH(int, part);

    // One spy per request, so each row also proves that the other four signals stayed silent. An
    // empty request matches none of the names and expects all five counts to be 0.
    QSignalSpy up(surface, &MouseCtrl::frequencyUp);
    QSignalSpy down(surface, &MouseCtrl::frequencyDown);
    QSignalSpy close(surface, &MouseCtrl::closeWindow);
    QSignalSpy minimize(surface, &MouseCtrl::reduceWindow);
    QSignalSpy drag(surface, &MouseCtrl::startMove);

    // Sent to the native window rather than to the widget, so Qt's own delivery has to bring the
    // press to the surface.
    QTest::mousePress(surface->windowHandle(), button, Qt::NoModifier, point);

    QCOMPARE(up.count(), request == QLatin1String("up") ? 1 : 0);
    QCOMPARE(down.count(), request == QLatin1String("down") ? 1 : 0);
    QCOMPARE(close.count(), request == QLatin1String("close") ? 1 : 0);
    QCOMPARE(minimize.count(), request == QLatin1String("minimize") ? 1 : 0);
    QCOMPARE(drag.count(), request == QLatin1String("drag") ? 1 : 0);
    if (part >= 0) {
        // Rows with a part of 0 or more request either "up" or "down". The first entry exists
        // here, because a failed count comparison above would already have left the function.
        const QSignalSpy &step = request == QLatin1String("up") ? up : down;
        QCOMPARE(step.at(0).at(0).toInt(), part);
    }
    // The counts are taken before this release, so they belong to the press alone.
    QTest::mouseRelease(surface->windowHandle(), button, Qt::NoModifier, point);
}

// Walks through one drag in order, since each count depends on the events before it: a stray
// release, a press that starts the drag, a right release that leaves it running, and a left
// release that ends it.
void tst_MouseCtrl::shouldEndDragOnlyOnLeftRelease()
{
    QSignalSpy start(surface, &MouseCtrl::startMove);
    QSignalSpy stop(surface, &MouseCtrl::stopMove);

    // No press came before, so there is no drag to end and stopMove must stay silent.
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
    QCOMPARE(stop.count(), 0);

    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
    QCOMPARE(start.count(), 1);
    QTest::mouseRelease(surface, Qt::RightButton, Qt::NoModifier, QPoint(60, 12));
    QCOMPARE(stop.count(), 0);
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, QPoint(60, 12));
    QCOMPARE(stop.count(), 1);
    // The drag is already over, so a second left release must not report another stop; the count
    // stays at 1.
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, QPoint(60, 12));
    QCOMPARE(stop.count(), 1);
}

void tst_MouseCtrl::shouldStepOnEveryClickOfADoubleClick_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("ups");
    QTest::addColumn<int>("downs");
    QTest::newRow("left on the hundredths knob steps up twice") << QPoint(112, 65) << Qt::LeftButton << 2 << 0;
    QTest::newRow("right on the MHz knob steps down twice") << QPoint(60, 65) << Qt::RightButton << 0 << 2;
}

void tst_MouseCtrl::shouldStepOnEveryClickOfADoubleClick()
{
    QFETCH(QPoint, point);
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, ups);
    QFETCH(int, downs);
    QSignalSpy up(surface, &MouseCtrl::frequencyUp);
    QSignalSpy down(surface, &MouseCtrl::frequencyDown);

    // What the widget gets of a real double click: the second press arrives
    // only as the double-click event, which stands for it.
    const QEvent::Type sequence[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                     QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease};
    for (QEvent::Type type : sequence) {
        const bool pressed = type != QEvent::MouseButtonRelease;
        // The buttons argument is the state after the event, so a release passes NoButton while a
        // press or double click passes the button itself. Building the events by hand keeps the
        // sequence independent of Qt's double-click timing.
        QMouseEvent event(type, point, surface->mapToGlobal(point), button, pressed ? button : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(surface, &event);
    }
    QCOMPARE(up.count(), ups);
    QCOMPARE(down.count(), downs);
}

void tst_MouseCtrl::shouldTurnKnobsWithTheWheel_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<int>("ups");
    QTest::addColumn<int>("downs");
    QTest::addColumn<int>("part");

    QTest::newRow("one notch up on the MHz knob") << QPoint(60, 65) << QList<int>{120} << false << 1 << 0 << 0;
    QTest::newRow("one notch down on the hundredths knob")
        << QPoint(112, 65) << QList<int>{-120} << false << 0 << 1 << 1;
    QTest::newRow("a third of a notch does nothing yet") << QPoint(112, 65) << QList<int>{40} << false << 0 << 0 << 1;
    // Parts of a notch add up across events: 40 + 40 + 40 = 120, one full notch and so one step.
    QTest::newRow("three thirds make one step") << QPoint(112, 65) << QList<int>{40, 40, 40} << false << 1 << 0 << 1;
    QTest::newRow("a fast spin steps once per notch")
        << QPoint(60, 65) << QList<int>{120, 120, 120, 120} << false << 4 << 0 << 0;
    // The running sum goes 80, 0, 80 and never reaches 120, so nothing steps. Counting distance
    // without its sign would give 240 and two steps.
    QTest::newRow("back and forth cancels out") << QPoint(60, 65) << QList<int>{80, -80, 80} << false << 0 << 0 << 0;
    QTest::newRow("horizontal scrolling does nothing") << QPoint(60, 65) << QList<int>{120} << true << 0 << 0 << 0;
    QTest::newRow("the wheel on the display does nothing") << QPoint(80, 30) << QList<int>{120} << false << 0 << 0 << 0;
    QTest::newRow("the wheel on the drag strip does nothing")
        << QPoint(50, 10) << QList<int>{-120} << false << 0 << 0 << 0;
}

void tst_MouseCtrl::shouldTurnKnobsWithTheWheel()
{
    QFETCH(QPoint, point);
    QFETCH(QList<int>, deltas);
    QFETCH(bool, horizontal);
    QFETCH(int, ups);
    QFETCH(int, downs);
    QFETCH(int, part);
    QSignalSpy up(surface, &MouseCtrl::frequencyUp);
    QSignalSpy down(surface, &MouseCtrl::frequencyDown);

    for (int delta : deltas) {
        const QPoint angle = horizontal ? QPoint(delta, 0) : QPoint(0, delta);
        // The pixel delta is left null, so only the angle delta carries the movement. Qt counts it
        // in eighths of a degree, which makes 120 the usual 15 degree notch. Each delta is an
        // event of its own, so the widget has to keep the remainder between them.
        QWheelEvent wheel(point, surface->mapToGlobal(point), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(surface, &wheel);
    }
    QCOMPARE(up.count(), ups);
    QCOMPARE(down.count(), downs);
    // Checks the part of every step in either direction; for rows that expect no steps the loops
    // have nothing to visit.
    for (const QSignalSpy *spy : {&up, &down}) {
        for (const QList<QVariant> &step : *spy)
            QCOMPARE(step.at(0).toInt(), part);
    }
}

void tst_MouseCtrl::shouldReportPointerPositionRoundedHalfUp_data()
{
    QTest::addColumn<QPointF>("global");
    QTest::addColumn<QPoint>("reported");
    QTest::newRow("whole pixels") << QPointF(300, 200) << QPoint(300, 200);
    QTest::newRow("halves round up") << QPointF(300.5, 200.5) << QPoint(301, 201);
    QTest::newRow("below half rounds down") << QPointF(300.49, 200.2) << QPoint(300, 200);
    // Half up means towards positive infinity, not away from zero: -10.5 becomes -10 and -0.5
    // becomes 0, where rounding away from zero would give -11 and -1.
    QTest::newRow("negative halves round up") << QPointF(-10.5, -0.5) << QPoint(-10, 0);
    QTest::newRow("negative below half") << QPointF(-10.6, -3.2) << QPoint(-11, -3);
}

void tst_MouseCtrl::shouldReportPointerPositionRoundedHalfUp()
{
    QFETCH(QPointF, global);
    QFETCH(QPoint, reported);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Under Qt 6 only rows with whole coordinates get past this.
    if (global != global.toPoint())
        QSKIP("Qt 6 rounds a widget's global mouse positions to whole pixels before the surface sees them");
#endif
    QSignalSpy moved(surface, &MouseCtrl::mouseMovedTo);
    // The first two points are the local and window positions and stay fixed at 10, 10. Only the
    // global one varies, so the reported position must come from it.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), global, Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &move);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(QPoint(moved.at(0).at(0).toInt(), moved.at(0).at(1).toInt()), reported);
}

// A touch screen's presses arrive as the mouse events Qt makes of them.
void tst_MouseCtrl::shouldStepAKnobEachWayByTouch_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QStringList>("stepped");

    // The x position within the knob picks the direction: 57 is left of the left knob's middle and
    // steps down, 66 is right of it and steps up.
    QTest::newRow("right half of the left knob steps up") << QPoint(66, 65) << QStringList{"up 0"};
    QTest::newRow("left half of the left knob steps down") << QPoint(57, 65) << QStringList{"down 0"};
    QTest::newRow("right half of the right knob steps up") << QPoint(117, 65) << QStringList{"up 1"};
    QTest::newRow("left half of the right knob steps down") << QPoint(107, 65) << QStringList{"down 1"};
    // Touch reaches further than hitTest(): (47, 78) lies outside the 54 to 69 by 57 to 73 area of
    // the MHz knob, yet a finger there still steps it.
    QTest::newRow("beside the knob, where a fingertip lands") << QPoint(47, 78) << QStringList{"down 0"};
    QTest::newRow("below the right knob, to its right") << QPoint(127, 52) << QStringList{"up 1"};
    QTest::newRow("between the knobs nothing") << QPoint(87, 65) << QStringList();
    QTest::newRow("on the ILS label nothing") << QPoint(30, 50) << QStringList();
    QTest::newRow("on the display nothing") << QPoint(80, 40) << QStringList();
}

void tst_MouseCtrl::shouldStepAKnobEachWayByTouch()
{
    QFETCH(QPoint, at);
    QFETCH(QStringList, stepped);
    // Each touchEvent() temporary sends its event when it is destroyed at the end of the
    // statement, so press and release arrive as two separate events.
    QTest::touchEvent(surface, touchScreen).press(0, at, surface);
    QTest::touchEvent(surface, touchScreen).release(0, at, surface);
    QCOMPARE(steps(), stepped);
    // The mouse keeps its own rules there: a left click steps up.
    stepLog.clear();
    // The same point steps down by touch in the table above, so this also shows that an earlier
    // touch does not change how the mouse is treated.
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(57, 65));
    QCOMPARE(steps(), QStringList{"up 0"});
}

void tst_MouseCtrl::shouldRepeatWhileAFingerStaysOnAKnob()
{
    QTest::touchEvent(surface, touchScreen).press(0, QPoint(107, 65), surface);
    // The first step comes with the press itself, before any repeat.
    QCOMPARE(steps().size(), 1);
    // Four steps mean at least three repeats. The macro keeps the event loop running while it
    // waits, which the repeats need in order to fire.
    QTRY_VERIFY_WITH_TIMEOUT(steps().size() >= 4, 2000);
    QTest::touchEvent(surface, touchScreen).release(0, QPoint(107, 65), surface);
    const QStringList held = steps();
    // All entries must be the same step, so the direction chosen at the press holds through the
    // repeats.
    QCOMPARE(held.count(QStringLiteral("down 1")), held.size());
    // Lifted, it steps no more: not within the repeats' longest interval.
    QSignalSpy more(surface, &MouseCtrl::frequencyDown);
    // wait() returns false when no signal arrives within the 400 ms.
    QVERIFY(!more.wait(400));
}

// Two quick taps can reach the widget as a press followed by a double click; the second must still
// count as a step of its own.
void tst_MouseCtrl::shouldStepTwiceOnADoubleTap()
{
    for (int tap = 0; tap < 2; ++tap) {
        QTest::touchEvent(surface, touchScreen).press(0, QPoint(66, 65), surface);
        QTest::touchEvent(surface, touchScreen).release(0, QPoint(66, 65), surface);
    }
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(steps(), (QStringList{"up 0", "up 0"}));
}

QTEST_MAIN(tst_MouseCtrl)
#include "tst_mousectrl.moc"

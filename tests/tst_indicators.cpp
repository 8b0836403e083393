/*
 * Checks the digit and LED widgets on their own, outside the panel window. The image tables are
 * loaded once in initTestCase, which Qt Test runs before the other slots, and the tests share them
 * from then on. A typical test builds viewers on a local host widget, calls their setters and
 * compares the pixmap they hold with a table entry or with the black LED picture. The last test
 * also counts paint events while the event loop is pumped by hand, which bounds the repaint rate.
 */
#include "controller.h"
#include "ledviewer.h"
#include "onefreqdigitviewer.h"

#include "testsupport.h"

#include <QWidget>
#include <QtTest>

class tst_Indicators : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shouldLoadEachImageOnlyOnce();
    void shouldStartBlankAndBlackAtTheirPositions();
    void shouldShowADigitOnlyForItsOwnId();
    void shouldShowAColourOnlyForItsOwnLed();
    void shouldIgnoreValuesOutsideTheImageTables_data();
    void shouldIgnoreValuesOutsideTheImageTables();
    void shouldPaintAFloodOfChangesAboutOnceAFrame();
};

namespace {

// Sees the paint events of one widget from outside, so the widget class needs no counter of its
// own.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget)
    {
        widget->installEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The comparison adds 1 for a paint and 0 otherwise. Returning false passes the event on,
        // so the widget still paints itself.
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

void tst_Indicators::initTestCase()
{
    OneFreqDigitViewer::loadDigitImages();
    LedViewer::loadLedImages();
}

// A cache key identifies the contents of one loaded image, and loading the same picture again
// would give a new key. Equal keys before and after the second load therefore show that the tables
// were left alone.
void tst_Indicators::shouldLoadEachImageOnlyOnce()
{
    QList<qint64> keys;
    // BlankDigit is itself an index of the table, so this loop includes it, while ColorCount is a
    // count and is left out below.
    for (int value = 0; value <= OneFreqDigitViewer::BlankDigit; ++value) {
        QVERIFY(!OneFreqDigitViewer::digitImage(value).isNull());
        keys.append(OneFreqDigitViewer::digitImage(value).cacheKey());
    }
    for (int color = 0; color < LedViewer::ColorCount; ++color) {
        QVERIFY(!LedViewer::colorImage(color).isNull());
        keys.append(LedViewer::colorImage(color).cacheKey());
    }

    OneFreqDigitViewer::loadDigitImages();
    LedViewer::loadLedImages();

    QList<qint64> again;
    for (int value = 0; value <= OneFreqDigitViewer::BlankDigit; ++value)
        again.append(OneFreqDigitViewer::digitImage(value).cacheKey());
    for (int color = 0; color < LedViewer::ColorCount; ++color)
        again.append(LedViewer::colorImage(color).cacheKey());
    QCOMPARE(again, keys);
}

void tst_Indicators::shouldStartBlankAndBlackAtTheirPositions()
{
    QWidget host;
    // The host owns both viewers as their parent and deletes them when it goes out of scope.
    auto *digit = new OneFreqDigitViewer(&host, 3, 93, 25);
    auto *led = new LedViewer(&host, 1, 8, 25);
    QCOMPARE(digit->geometry(), QRect(93, 25, 8, 14));
    QCOMPARE(led->geometry(), QRect(8, 25, 10, 10));
    QVERIFY(sameImage(digit->pixmap(Qt::ReturnByValue).toImage(), OneFreqDigitViewer::digitImage(OneFreqDigitViewer::BlankDigit)));
    QVERIFY(sameImage(led->pixmap(Qt::ReturnByValue).toImage(), QImage(QStringLiteral(":/images/blackLed.png"))));
}

void tst_Indicators::shouldShowADigitOnlyForItsOwnId()
{
    QWidget host;
    QList<OneFreqDigitViewer *> digits;
    for (int id = 0; id < 5; ++id)
        digits.append(new OneFreqDigitViewer(&host, id, 60 + 9 * id, 25));

    // Each viewer gets the same call, and the id in it decides which one reacts: only number 3 may
    // change to a 5.
    for (OneFreqDigitViewer *digit : qAsConst(digits))
        digit->updateFreqDigit(3, 5);

    for (int id = 0; id < 5; ++id) {
        const int shown = id == 3 ? 5 : OneFreqDigitViewer::BlankDigit;
        QVERIFY2(sameImage(digits[id]->pixmap(Qt::ReturnByValue).toImage(), OneFreqDigitViewer::digitImage(shown)),
                 qPrintable(QStringLiteral("digit %1").arg(id)));
    }
}

void tst_Indicators::shouldShowAColourOnlyForItsOwnLed()
{
    QWidget host;
    QList<LedViewer *> leds;
    for (int id = 0; id < 3; ++id)
        leds.append(new LedViewer(&host, id, 8, 9 + 16 * id));

    for (LedViewer *led : qAsConst(leds))
        led->setColor(1, 2);

    const QImage black(QStringLiteral(":/images/blackLed.png"));
    QVERIFY(sameImage(leds[0]->pixmap(Qt::ReturnByValue).toImage(), black));
    QVERIFY(sameImage(leds[1]->pixmap(Qt::ReturnByValue).toImage(), LedViewer::colorImage(2)));
    QVERIFY(sameImage(leds[2]->pixmap(Qt::ReturnByValue).toImage(), black));
}

void tst_Indicators::shouldIgnoreValuesOutsideTheImageTables_data()
{
    QTest::addColumn<int>("value");
    QTest::newRow("negative") << -1;
    QTest::newRow("one past the blank digit") << 11;
    QTest::newRow("large") << 1000000;
}

void tst_Indicators::shouldIgnoreValuesOutsideTheImageTables()
{
    QFETCH(int, value);
    QWidget host;
    auto *digit = new OneFreqDigitViewer(&host, 0, 60, 25);
    auto *led = new LedViewer(&host, 0, 8, 9);
    // Valid values come first. Ignoring a bad value then looks different from falling back to the
    // blank digit or the black LED.
    digit->updateFreqDigit(0, 7);
    led->setColor(0, 3);

    digit->updateFreqDigit(0, value);
    // The colour table is shorter, so the value is shifted for the LED: 11 becomes 4, one past the
    // valid colour 3 set above. A negative value goes in as it is.
    led->setColor(0, value < 0 ? value : value - 7);

    QVERIFY(sameImage(digit->pixmap(Qt::ReturnByValue).toImage(), OneFreqDigitViewer::digitImage(7)));
    QVERIFY(sameImage(led->pixmap(Qt::ReturnByValue).toImage(), LedViewer::colorImage(3)));
}

// A script that flips an LED thousands of times a second gets it painted
// about once a frame, not once a change, and the LED ends on the last colour.
void tst_Indicators::shouldPaintAFloodOfChangesAboutOnceAFrame()
{
    QWidget host;
    host.resize(40, 40);
    auto *led = new LedViewer(&host, 0, 8, 9);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // Lets the paints caused by showing the window happen before the counter is attached.
    QCoreApplication::processEvents();
    PaintCounter counter(led);

    const int changes = 2000;
    QElapsedTimer clock;
    clock.start();
    for (int change = 0; change < changes; ++change) {
        // Odd changes are green, and the last one is number 1999, so the LED has to end on green.
        led->setColor(0, change % 2 ? LedGreen : LedOrange);
        // Painted here, as between two reads of the link, if at all.
        QCoreApplication::processEvents();
    }
    // Qt's coarse timers may come up to 5 % early.
    const qint64 frames = clock.elapsed() / 15 + 1;
    QTRY_VERIFY(sameImage(led->pixmap(Qt::ReturnByValue).toImage(), LedViewer::colorImage(LedGreen)));
    // If the loop took 300 ms, frames is 300 / 15 + 1 = 21 and at most 23 paints may be counted
    // for the 2000 changes. The time was read before the wait above, in which a last paint can
    // still arrive.
    QVERIFY2(counter.paints >= 1 && counter.paints <= frames + 2,
             qPrintable(QStringLiteral("%1 paints for %2 changes in %3 frames").arg(counter.paints).arg(changes).arg(frames)));
}

QTEST_MAIN(tst_Indicators)
#include "tst_indicators.moc"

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
};

void tst_Indicators::initTestCase()
{
    OneFreqDigitViewer::loadDigitImages();
    LedViewer::loadLedImages();
}

void tst_Indicators::shouldLoadEachImageOnlyOnce()
{
    QList<qint64> keys;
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
    digit->updateFreqDigit(0, 7);
    led->setColor(0, 3);

    digit->updateFreqDigit(0, value);
    led->setColor(0, value < 0 ? value : value - 7);

    QVERIFY(sameImage(digit->pixmap(Qt::ReturnByValue).toImage(), OneFreqDigitViewer::digitImage(7)));
    QVERIFY(sameImage(led->pixmap(Qt::ReturnByValue).toImage(), LedViewer::colorImage(3)));
}

QTEST_MAIN(tst_Indicators)
#include "tst_indicators.moc"

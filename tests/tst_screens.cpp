#include "panelprocess.h"
#include "placement.h"

// The panel on screens that change under it: a simulator that switches the
// resolution when it goes full screen, a monitor that comes and goes.
class tst_Screens : public QObject
{
    Q_OBJECT

private slots:
    void shouldPlaceThePanelWhollyOnAScreen_data();
    void shouldPlaceThePanelWhollyOnAScreen();
    void shouldPutAQuestionWhereThePanelHidesNoneOfIt_data();
    void shouldPutAQuestionWhereThePanelHidesNoneOfIt();
    void shouldFollowAResolutionChangeAndComeBack();
};

void tst_Screens::shouldPlaceThePanelWhollyOnAScreen_data()
{
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<QList<QRect>>("areas");
    QTest::addColumn<QPoint>("place");

    const QRect fullHd(0, 0, 1920, 1080);
    const QRect hd(0, 0, 1280, 720);
    const QRect rightOfHd(1280, 0, 1280, 720);
    QTest::newRow("wholly visible stays where it is") << QPoint(1700, 950) << QList<QRect>{fullHd}
                                                      << QPoint(1700, 950);
    QTest::newRow("a lower resolution pulls it into the corner")
        << QPoint(1700, 950) << QList<QRect>{hd} << QPoint(1147, 637);
    QTest::newRow("partly off the right edge comes in only as far as needed")
        << QPoint(1250, 100) << QList<QRect>{hd} << QPoint(1147, 100);
    QTest::newRow("above and left of the screen comes in at the top left")
        << QPoint(-50, -20) << QList<QRect>{hd} << QPoint(0, 0);
    QTest::newRow("across two screens goes to the one holding most of it")
        << QPoint(1250, 100) << QList<QRect>{hd, rightOfHd} << QPoint(1280, 100);
    QTest::newRow("on a monitor that is gone goes to the primary screen")
        << QPoint(3000, 500) << QList<QRect>{rightOfHd, hd} << QPoint(2427, 500);
    QTest::newRow("wholly on the second screen stays there")
        << QPoint(1400, 300) << QList<QRect>{hd, rightOfHd} << QPoint(1400, 300);
    QTest::newRow("without any screen keeps its place") << QPoint(1700, 950) << QList<QRect>{}
                                                        << QPoint(1700, 950);
    // A stored place the settings file may hold, edited or corrupted.
    QTest::newRow("a place near the integer limit lands on the screen")
        << QPoint(0x7fffff7c, 0x7fffffff) << QList<QRect>{hd} << QPoint(1147, 637);
    QTest::newRow("a place near the negative limit lands on the screen")
        << QPoint(-0x7fffffff - 1, 300) << QList<QRect>{hd} << QPoint(0, 300);
}

void tst_Screens::shouldPlaceThePanelWhollyOnAScreen()
{
    QFETCH(QPoint, stored);
    QFETCH(QList<QRect>, areas);
    QFETCH(QPoint, place);
    QCOMPARE(placeOnScreens(stored, QSize(133, 83), areas), place);
}

void tst_Screens::shouldPutAQuestionWhereThePanelHidesNoneOfIt_data()
{
    QTest::addColumn<QRect>("panel");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("place");

    // A question of 220 x 110 on a 1280 x 720 screen.
    const QSize question(220, 110);
    QTest::newRow("below the panel, centred under it") << QRect(500, 100, 133, 83) << question << QPoint(456, 191);
    QTest::newRow("above a panel at the bottom") << QRect(500, 630, 133, 83) << question << QPoint(456, 512);
    QTest::newRow("beside a panel as tall as the screen allows")
        << QRect(0, 0, 133, 720) << question << QPoint(141, 304);
    QTest::newRow("kept on the screen at its right edge") << QRect(1147, 100, 133, 83) << question << QPoint(1060, 191);
    QTest::newRow("the middle of the screen when there is no room")
        << QRect(0, 0, 1280, 720) << question << QPoint(529, 304);
    // The settings dialog, taller than the room above, below and beside.
    QTest::newRow("a dialog taller than any room: on the screen, off the panel")
        << QRect(40, 0, 133, 83) << QSize(520, 760) << QPoint(181, 0);
}

void tst_Screens::shouldPutAQuestionWhereThePanelHidesNoneOfIt()
{
    QFETCH(QRect, panel);
    QFETCH(QSize, size);
    QFETCH(QPoint, place);
    QCOMPARE(placeBeside(panel, size, QRect(0, 0, 1280, 720)), place);
}

void tst_Screens::shouldFollowAResolutionChangeAndComeBack()
{
    if (qEnvironmentVariableIsSet("LANTREL_NO_XDUMMY"))
        LANTREL_SKIP_MISSING("needs Xorg's dummy driver and root to change the screen's resolution");
    auto setMode = [](const char *mode) {
        QProcess xrandr;
        xrandr.start(QStringLiteral("xrandr"),
                     {QStringLiteral("--output"), QStringLiteral("DUMMY0"), QStringLiteral("--mode"), QLatin1String(mode)});
        return xrandr.waitForFinished(10000) && xrandr.exitCode() == 0;
    };
    QVERIFY(setMode("1920x1080"));
    LedViewer::loadLedImages();
    PanelProcess panel;
    panel.seed(QPoint(1700, 950), 0, 0);
    QVERIFY(panel.runUntilShown());
    QCOMPARE(panel.geometry().topLeft(), QPoint(1700, 950));

    QVERIFY(setMode("1280x720"));
    QTRY_VERIFY_WITH_TIMEOUT(QRect(0, 0, 1280, 720).contains(panel.geometry()), 5000);
    QCOMPARE(panel.geometry().topLeft(), QPoint(1280 - 133, 720 - 83));

    QVERIFY(setMode("1920x1080"));
    QTRY_COMPARE_WITH_TIMEOUT(panel.geometry().topLeft(), QPoint(1700, 950), 5000);

    QVERIFY(panel.stop());
    QCOMPARE(panel.stored(QStringLiteral("xWindowPos")).toInt(), 1700);
    QCOMPARE(panel.stored(QStringLiteral("yWindowPos")).toInt(), 950);
}

QTEST_MAIN(tst_Screens)
#include "tst_screens.moc"

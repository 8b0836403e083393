/*
 * Drives a Controller directly, without a window or a link, and checks what it emits: digits, LED
 * colours, a description of the link and the lines meant for Lua. Each test function, and each row
 * of a table-driven one, gets a fresh Controller wired to a LineCatcher, so no state passes from
 * one case to the next. Calls go in through the setters, the knob steps, the connection calls or
 * dataReceived; results come back through QSignalSpy objects, the catcher's list and the index
 * getters. Two tests also swap the Qt message handler to count debug messages, and put the old one
 * back before they compare.
 */
#include "controller.h"

#include <QSignalSpy>
#include <QtTest>


// Collects the outbound lines; the buffer behind the pointer lives only during
// the emission, so it is copied here, as the link server must do.
class LineCatcher : public QObject
{
    Q_OBJECT

public:
    // Lines in order of emission. Tests compare the whole list, so a line too many fails as surely
    // as a wrong one.
    QList<QByteArray> lines;

public slots:
    void catchLine(const QByteArray &line) { lines.append(line); }
};

// Qt Test runs the private slots as tests, except that init and cleanup wrap each run and a slot
// ending in _data fills the table for the slot of the same name. A renamed test therefore needs
// its _data slot renamed with it.
class tst_Controller : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldShowStoredFrequency_data();
    void shouldShowStoredFrequency();
    void shouldTreatStoredIndexOutsideTheChannelPlanAsFirstValue_data();
    void shouldTreatStoredIndexOutsideTheChannelPlanAsFirstValue();
    void shouldStepThroughTheChannelPlanWithWrap_data();
    void shouldStepThroughTheChannelPlanWithWrap();
    void shouldEmitOnlyTheDigitsOfTheChangedPart();
    void shouldSendEveryChannelWithTwoExactDecimals();
    void shouldHandTheLineOverForAReceiverLaterInTheLoop();
    void shouldIgnoreAnUnknownFrequencyPart();
    void shouldTurnLuaLedBlueAndSendFrequencyOnConnect();
    void shouldTurnAllLedsRedOnDisconnect();
    void shouldSetLedsFromInboundLines_data();
    void shouldSetLedsFromInboundLines();
    void shouldLogOnlyNavigationInfo();
    void shouldShowWhatTheLastLinesOfAReadSaid();
    void shouldReadLeadingIntegers_data();
    void shouldReadLeadingIntegers();

private:
    // Both objects exist only between init and cleanup, which create and delete them.
    Controller *controller = nullptr;
    LineCatcher *catcher = nullptr;
};

// The new controller stands at indexes 0 and 0, which is 108.10; several tests count on that and
// set no frequency first. Sender and receiver live in the same thread, so the connection is direct
// and a line is in the catcher by the time the call that sent it returns.
void tst_Controller::init()
{
    controller = new Controller;
    catcher = new LineCatcher;
    connect(controller, &Controller::sendDataToLUA, catcher, &LineCatcher::catchLine);
}

// Qt Test calls this even when a comparison has failed and left the test early, so tests need no
// clean-up of their own for these two.
void tst_Controller::cleanup()
{
    delete controller;
    delete catcher;
}

// Rebuilds the five-digit display from the recorded signals, whose arguments are a position and a
// digit. A position that was never sent stays -1 and so matches no real digit; one sent twice
// keeps the later digit. Positions must lie in 0 to 4, as nothing here checks them.
static QList<int> digitsOf(const QSignalSpy &spy)
{
    QList<int> digits{-1, -1, -1, -1, -1};
    for (const QList<QVariant> &arguments : spy)
        digits[arguments.at(0).toInt()] = arguments.at(1).toInt();
    return digits;
}

// The first index counts up from 108 MHz and the second picks one of ten hundredths values, so 2
// and 3 give 110 and .35, shown as 1, 1, 0, 3, 5.
void tst_Controller::shouldShowStoredFrequency_data()
{
    QTest::addColumn<int>("index0");
    QTest::addColumn<int>("index1");
    QTest::addColumn<QList<int>>("digits");

    QTest::newRow("first channel") << 0 << 0 << QList<int>{1, 0, 8, 1, 0};
    QTest::newRow("108.15") << 0 << 1 << QList<int>{1, 0, 8, 1, 5};
    QTest::newRow("last channel") << 3 << 9 << QList<int>{1, 1, 1, 9, 5};
    QTest::newRow("110.35") << 2 << 3 << QList<int>{1, 1, 0, 3, 5};
}

void tst_Controller::shouldShowStoredFrequency()
{
    QFETCH(int, index0);
    QFETCH(int, index1);
    QFETCH(QList<int>, digits);

    QSignalSpy digitSpy(controller, &Controller::updateFreqDigit);
    QSignalSpy ledSpy(controller, &Controller::setLedColor);
    controller->setFrequencyIndexes(index0, index1);
    // Setting the stored indexes is silent; the display changes only at refreshDisplay.
    QCOMPARE(digitSpy.count(), 0);
    controller->refreshDisplay();

    QCOMPARE(digitsOf(digitSpy), digits);
    // With no script linked yet, a refresh shows each LED red, once and in index order.
    QCOMPARE(ledSpy.count(), 3);
    for (int led = 0; led < 3; ++led)
        QCOMPARE(ledSpy.at(led), (QList<QVariant>{led, int(LedRed)}));
    QCOMPARE(controller->frequencyIndex(0), index0);
    QCOMPARE(controller->frequencyIndex(1), index1);
    QVERIFY(catcher->lines.isEmpty());
}

// Each index is judged on its own: 4 and 5 become 0 and 5, so a bad MHz index does not cost the
// pilot a good hundredths one.
void tst_Controller::shouldTreatStoredIndexOutsideTheChannelPlanAsFirstValue_data()
{
    QTest::addColumn<int>("index0");
    QTest::addColumn<int>("index1");
    QTest::addColumn<int>("expected0");
    QTest::addColumn<int>("expected1");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("MHz index past its four values") << 4 << 5 << 0 << 5 << QByteArray("0|108.55\r\n");
    QTest::newRow("hundredths index past ten values") << 1 << 10 << 1 << 0 << QByteArray("0|109.10\r\n");
    QTest::newRow("negative indexes") << -1 << -7 << 0 << 0 << QByteArray("0|108.10\r\n");
    // The smallest int is written as a subtraction because 2147483648 does not fit an int, and
    // negating it would give a wider type.
    QTest::newRow("huge indexes") << 2147483647 << -2147483647 - 1 << 0 << 0 << QByteArray("0|108.10\r\n");
}

void tst_Controller::shouldTreatStoredIndexOutsideTheChannelPlanAsFirstValue()
{
    QFETCH(int, index0);
    QFETCH(int, index1);
    QFETCH(int, expected0);
    QFETCH(int, expected1);
    QFETCH(QByteArray, line);

    controller->setFrequencyIndexes(index0, index1);
    QCOMPARE(controller->frequencyIndex(0), expected0);
    QCOMPARE(controller->frequencyIndex(1), expected1);
    // The sent line shows that the corrected indexes are the ones used, not merely the ones
    // reported.
    controller->sendFrequency();
    QCOMPARE(catcher->lines, QList<QByteArray>{line});
}

// Each part wraps within itself and carries nothing over: hundredths up from 109.95 gives 109.10,
// not 110.10, and MHz up from 111.95 gives 108.95.
void tst_Controller::shouldStepThroughTheChannelPlanWithWrap_data()
{
    QTest::addColumn<int>("index0");
    QTest::addColumn<int>("index1");
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("part");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("MHz up") << 0 << 0 << true << 0 << QByteArray("0|109.10\r\n");
    QTest::newRow("MHz up wraps from 111 to 108") << 3 << 9 << true << 0 << QByteArray("0|108.95\r\n");
    QTest::newRow("MHz down wraps from 108 to 111") << 0 << 4 << false << 0 << QByteArray("0|111.50\r\n");
    QTest::newRow("hundredths up from .10 to .15") << 0 << 0 << true << 1 << QByteArray("0|108.15\r\n");
    QTest::newRow("hundredths up wraps from .95 to .10") << 1 << 9 << true << 1 << QByteArray("0|109.10\r\n");
    QTest::newRow("hundredths down wraps from .10 to .95") << 2 << 0 << false << 1 << QByteArray("0|110.95\r\n");
    QTest::newRow("hundredths down from .35 to .30") << 2 << 3 << false << 1 << QByteArray("0|110.30\r\n");
}

void tst_Controller::shouldStepThroughTheChannelPlanWithWrap()
{
    QFETCH(int, index0);
    QFETCH(int, index1);
    QFETCH(bool, up);
    QFETCH(int, part);
    QFETCH(QByteArray, line);

    controller->setFrequencyIndexes(index0, index1);
    if (up)
        controller->frequencyUp(part);
    else
        controller->frequencyDown(part);
    QCOMPARE(catcher->lines, QList<QByteArray>{line});
}

void tst_Controller::shouldEmitOnlyTheDigitsOfTheChangedPart()
{
    QSignalSpy digitSpy(controller, &Controller::updateFreqDigit);
    controller->frequencyUp(0);
    QCOMPARE(digitSpy.count(), 3);
    QCOMPARE(digitSpy.at(0), (QList<QVariant>{0, 1}));
    QCOMPARE(digitSpy.at(1), (QList<QVariant>{1, 0}));
    QCOMPARE(digitSpy.at(2), (QList<QVariant>{2, 9}));
    QCOMPARE(catcher->lines.size(), 1);

    // The spy keeps adding up, so it is cleared for the second step. The catcher is not, hence the
    // two lines at the end.
    digitSpy.clear();
    controller->frequencyDown(1);
    QCOMPARE(digitSpy.count(), 2);
    QCOMPARE(digitSpy.at(0), (QList<QVariant>{3, 9}));
    QCOMPARE(digitSpy.at(1), (QList<QVariant>{4, 5}));
    QCOMPARE(catcher->lines.size(), 2);
}

void tst_Controller::shouldSendEveryChannelWithTwoExactDecimals()
{
    // Written out as text so that the expected line owes nothing to number formatting: .10 must
    // keep its final zero. The steps are uneven, alternately 5 and 15 or 20 minus 5, so the values
    // cannot come from one fixed step.
    const char *const hundredths[10] = {"10", "15", "30", "35", "50", "55", "70", "75", "90", "95"};
    for (int index0 = 0; index0 < 4; ++index0) {
        for (int index1 = 0; index1 < 10; ++index1) {
            catcher->lines.clear();
            controller->setFrequencyIndexes(index0, index1);
            controller->sendFrequency();
            const QByteArray expected = "0|" + QByteArray::number(108 + index0) + '.' + hundredths[index1] + "\r\n";
            QCOMPARE(catcher->lines, QList<QByteArray>{expected});
        }
    }
}

// The line is the receiver's to keep: one that reads it later in the
// event loop (a queued connection, another thread) still gets it whole.
void tst_Controller::shouldHandTheLineOverForAReceiverLaterInTheLoop()
{
    QList<QByteArray> later;
    // The catcher serves only as the context object here; its own direct connection from init
    // stays in place beside this queued one.
    connect(controller, &Controller::sendDataToLUA, catcher,
            [&later](const QByteArray &line) { later.append(line); }, Qt::QueuedConnection);
    controller->setFrequencyIndexes(3, 9);
    controller->sendFrequency();
    controller->frequencyDown(1);
    // No event loop has run since the two sends, so an entry here would mean the delivery was not
    // queued after all.
    QVERIFY(later.isEmpty());
    // Both lines wait in the queue together. Were they views of one reused buffer, the first would
    // read 111.90 like the second.
    QTRY_COMPARE(later, (QList<QByteArray>{"0|111.95\r\n", "0|111.90\r\n"}));
}

// The parts are 0 and 1; a number on either side of them must change no index, digit or line.
void tst_Controller::shouldIgnoreAnUnknownFrequencyPart()
{
    QSignalSpy digitSpy(controller, &Controller::updateFreqDigit);
    controller->frequencyUp(2);
    controller->frequencyDown(-1);
    QCOMPARE(digitSpy.count(), 0);
    QVERIFY(catcher->lines.isEmpty());
    QCOMPARE(controller->frequencyIndex(0), 0);
    QCOMPARE(controller->frequencyIndex(1), 0);
}

// A newly linked script is told the current frequency without waiting for a knob step. Only LED 0
// changes, as nothing is known yet for the other two.
void tst_Controller::shouldTurnLuaLedBlueAndSendFrequencyOnConnect()
{
    controller->setFrequencyIndexes(2, 3);
    QSignalSpy ledSpy(controller, &Controller::setLedColor);
    controller->luaConnected();
    QCOMPARE(ledSpy.count(), 1);
    QCOMPARE(ledSpy.at(0), (QList<QVariant>{0, int(LedBlue)}));
    QCOMPARE(catcher->lines, QList<QByteArray>{"0|110.35\r\n"});
}

void tst_Controller::shouldTurnAllLedsRedOnDisconnect()
{
    QSignalSpy ledSpy(controller, &Controller::setLedColor);
    controller->luaDisconnected();
    QCOMPARE(ledSpy.count(), 3);
    for (int led = 0; led < 3; ++led)
        QCOMPARE(ledSpy.at(led), (QList<QVariant>{led, int(LedRed)}));
    QVERIFY(catcher->lines.isEmpty());
}

// Type 0 carries an identifier and sets LED 0. The two status types are crossed: type 1 sets LED 2
// and type 2 sets LED 1.
void tst_Controller::shouldSetLedsFromInboundLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("led");
    QTest::addColumn<int>("color");

    // led -1: the line changes nothing.
    QTest::newRow("expected identifier followed by a field") << QByteArray("0|VX2T|\n") << 0 << int(LedOrange);
    // Orange needs a separator after the identifier; without it VX2T gets the same green as
    // another identifier.
    QTest::newRow("expected identifier ending the line") << QByteArray("0|VX2T\n") << 0 << int(LedGreen);
    QTest::newRow("expected identifier ending in CR LF") << QByteArray("0|VX2T\r\n") << 0 << int(LedGreen);
    QTest::newRow("identifier with more fields") << QByteArray("0|VX2T|x|y\n") << 0 << int(LedOrange);
    QTest::newRow("other identifier") << QByteArray("0|A320|\n") << 0 << int(LedGreen);
    QTest::newRow("lower-case identifier") << QByteArray("0|vx2t|\n") << 0 << int(LedGreen);
    QTest::newRow("identifier with a leading space") << QByteArray("0| VX2T|\n") << 0 << int(LedGreen);
    QTest::newRow("empty identifier") << QByteArray("0||\n") << 0 << int(LedGreen);
    QTest::newRow("type that is not a number reads as 0") << QByteArray("abc|VX2T|\n") << 0 << int(LedOrange);
    QTest::newRow("navigation status 1") << QByteArray("1|1\n") << 2 << int(LedBlue);
    QTest::newRow("navigation status 2") << QByteArray("1|2\n") << 2 << int(LedOrange);
    QTest::newRow("navigation status 3") << QByteArray("1|3\n") << 2 << int(LedGreen);
    // 259 is 256 + 3, so its low eight bits are 3. In the same way -253 + 256 is 3, and 256 leaves
    // 0, which is red.
    QTest::newRow("navigation status 259 keeps its low eight bits") << QByteArray("1|259\n") << 2 << int(LedGreen);
    QTest::newRow("navigation status 256") << QByteArray("1|256\n") << 2 << int(LedRed);
    QTest::newRow("navigation status 0") << QByteArray("1|0\n") << 2 << int(LedRed);
    QTest::newRow("navigation status that is not a number") << QByteArray("1|abc\n") << 2 << int(LedRed);
    QTest::newRow("navigation status with trailing text") << QByteArray("1|2xyz\r\n") << 2 << int(LedOrange);
    QTest::newRow("navigation status with spaces and sign") << QByteArray("1| \t+1\n") << 2 << int(LedBlue);
    QTest::newRow("navigation status -253 is 3 in eight bits") << QByteArray("1|-253\n") << 2 << int(LedGreen);
    // Such a number saturates at 2147483647, as the leadingInt rows show; its low eight bits are
    // 255, which is no known status.
    QTest::newRow("navigation status beyond int") << QByteArray("1|99999999999999999999\n") << 2 << int(LedRed);
    QTest::newRow("second status 1") << QByteArray("2|1\n") << 1 << int(LedOrange);
    QTest::newRow("second status 2") << QByteArray("2|2\n") << 1 << int(LedGreen);
    // Status 3 is red here, though green for navigation: the two status types have separate colour
    // tables.
    QTest::newRow("second status 3") << QByteArray("2|3\n") << 1 << int(LedRed);
    QTest::newRow("second status 258") << QByteArray("2|258\n") << 1 << int(LedGreen);
    QTest::newRow("type with a leading space") << QByteArray(" 2|1\n") << 1 << int(LedOrange);
    QTest::newRow("type with a plus sign") << QByteArray("+1|1\n") << 2 << int(LedBlue);
    QTest::newRow("type 7 is unknown") << QByteArray("7|1\n") << -1 << -1;
    // Cut to eight bits like a status, 257 would pass for type 1.
    QTest::newRow("type 257 is compared whole") << QByteArray("257|1\n") << -1 << -1;
    QTest::newRow("type -1 is unknown") << QByteArray("-1|1\n") << -1 << -1;
    QTest::newRow("type with two signs reads as 0") << QByteArray("--1|VX2T|\n") << 0 << int(LedOrange);
    // The type alone reads as 1, but without a separator there is no field to act on.
    QTest::newRow("line without separator") << QByteArray("1\n") << -1 << -1;
    QTest::newRow("empty line") << QByteArray("\n") << -1 << -1;
    QTest::newRow("nothing at all") << QByteArray() << -1 << -1;
}

void tst_Controller::shouldSetLedsFromInboundLines()
{
    QFETCH(QByteArray, line);
    QFETCH(int, led);
    QFETCH(int, color);

    QSignalSpy ledSpy(controller, &Controller::setLedColor);
    QSignalSpy digitSpy(controller, &Controller::updateFreqDigit);
    controller->dataReceived(line);
    // For a row that changes nothing, the colour column is a filler and is not compared.
    if (led < 0) {
        QCOMPARE(ledSpy.count(), 0);
    } else {
        QCOMPARE(ledSpy.count(), 1);
        QCOMPARE(ledSpy.at(0), (QList<QVariant>{led, color}));
    }
    QCOMPARE(digitSpy.count(), 0);
    QVERIFY(catcher->lines.isEmpty());
}

// Static because a message handler is a plain function pointer, so the lambdas installed below
// cannot capture a local list. Two tests share it, and each clears it first.
static QStringList loggedMessages;

// A read brings many lines at once when a script floods the panel: each is
// read, the LEDs and the aircraft are set once, to what the last ones said.
void tst_Controller::shouldShowWhatTheLastLinesOfAReadSaid()
{
    QSignalSpy ledSpy(controller, &Controller::setLedColor);
    QSignalSpy described(controller, &Controller::linkDescribed);
    loggedMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &, const QString &message) {
            if (type == QtDebugMsg)
                loggedMessages.append(message);
        });
    // The last line of each type wins: B738 turns LED 0 green, 2|1 turns LED 1 orange and 1|2
    // turns LED 2 orange. That final line counts although no line end follows it, and the one
    // without a separator is passed over.
    controller->dataReceived("1|1\n0|VX2T|\n2|2\n1|3\n0|B738|\n2|1\r\nno bar\n1|2");
    // Put back before the comparisons, since a failing one returns at once and would leave this
    // handler in place for later tests.
    qInstallMessageHandler(previous);
    QCOMPARE(ledSpy.count(), 3);
    QCOMPARE(ledSpy.at(0), (QList<QVariant>{0, int(LedGreen)}));
    QCOMPARE(ledSpy.at(1), (QList<QVariant>{1, int(LedOrange)}));
    QCOMPARE(ledSpy.at(2), (QList<QVariant>{2, int(LedOrange)}));
    QCOMPARE(described.count(), 1);
    QCOMPARE(described.at(0).at(0).toString(), QStringLiteral("Script linked: aircraft B738"));
    // One message for each of the three type 1 lines, which shows that the earlier ones were read
    // too, though only the last set the LED.
    QCOMPARE(loggedMessages.count(), 3);
}

void tst_Controller::shouldLogOnlyNavigationInfo()
{
    loggedMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &, const QString &message) {
            if (type == QtDebugMsg)
                loggedMessages.append(message);
        });
    // Two of these six are navigation lines with a field, 1|3 and 1|abc, and they give the two
    // messages expected. The second counts even though its status is no number.
    for (const char *line : {"0|VX2T|\n", "1|3\n", "2|1\n", "7|1\n", "1|abc\n", "1\n"})
        controller->dataReceived(line);
    controller->frequencyUp(0);
    controller->luaConnected();
    controller->luaDisconnected();
    qInstallMessageHandler(previous);
    QCOMPARE(loggedMessages, QStringList({QStringLiteral("[Controller] receives NAV info"),
                                          QStringLiteral("[Controller] receives NAV info")}));
}

// The reading order is white space, at most one sign, then digits up to the first other character.
// With no digit at that point the result is 0, so " +-3" and "- 3" both give 0; a value beyond int
// stops at the nearest limit instead of wrapping.
void tst_Controller::shouldReadLeadingIntegers_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("value");

    QTest::newRow("plain") << QByteArray("42") << 42;
    QTest::newRow("white space before") << QByteArray(" \t\r\n\v\f7") << 7;
    QTest::newRow("minus") << QByteArray("-12") << -12;
    QTest::newRow("plus") << QByteArray("+12") << 12;
    QTest::newRow("stops at the first non-digit") << QByteArray("12a3") << 12;
    QTest::newRow("sign after white space only once") << QByteArray(" +-3") << 0;
    QTest::newRow("space between sign and digits") << QByteArray("- 3") << 0;
    QTest::newRow("no digits") << QByteArray("x") << 0;
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("largest int") << QByteArray("2147483647") << 2147483647;
    QTest::newRow("smallest int") << QByteArray("-2147483648") << -2147483647 - 1;
    QTest::newRow("too large saturates") << QByteArray("2147483648") << 2147483647;
    QTest::newRow("too small saturates") << QByteArray("-99999999999999999999") << -2147483647 - 1;
    QTest::newRow("leading zeros") << QByteArray("0003") << 3;
}

void tst_Controller::shouldReadLeadingIntegers()
{
    QFETCH(QByteArray, field);
    QFETCH(int, value);
    QCOMPARE(Controller::leadingInt(field), value);
}

// The guiless main still creates a QCoreApplication, which the queued delivery test needs for its
// event loop.
QTEST_GUILESS_MAIN(tst_Controller)
#include "tst_controller.moc"

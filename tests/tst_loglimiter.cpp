/*
 * Checks the two ways the log is kept short: LogLimiter holds back repeated texts, and LogFile
 * bounds the size on disk. The limiter is given each message with a time in milliseconds instead
 * of reading a clock, so the tests can cover seconds without waiting. Each take returns the lines
 * to write now, and a final flush returns the sums still owed. The file test uses LogFile alone
 * and writes real files in Qt's test location.
 */
#include "logfile.h"
#include "loglimiter.h"

#include <QtTest>

using Logged = QList<QPair<QString, qint64>>;
// Lets a list of messages be a table column, since addColumn and QFETCH store values through Qt's
// metatype system.
Q_DECLARE_METATYPE(Logged)

class tst_LogLimiter : public QObject
{
    Q_OBJECT

private slots:
    void shouldShowAFewAndSumUpTheRest_data();
    void shouldShowAFewAndSumUpTheRest();
    void shouldLetEveryNewTextThrough();
    void shouldKeepTheLogFileSmall();
};

namespace {

// All the copies carry the same time, so they fall within one second.
Logged repeated(const QString &text, int count, qint64 at)
{
    Logged messages;
    for (int i = 0; i < count; ++i)
        messages << qMakePair(text, at);
    return messages;
}

const QString nav = QStringLiteral("[Controller] receives NAV info");
const QString gone = QStringLiteral("[TcpServer] socket disconnected");

QStringList fiveTimes(const QString &text)
{
    return QStringList{text, text, text, text, text};
}

// Repeats the limiter's wording exactly, as the tests compare whole lines.
QString heldBack(const QString &text, int count)
{
    return QStringLiteral("%1 (repeated %2 more times within a second, not shown)").arg(text).arg(count);
}

} // namespace

void tst_LogLimiter::shouldShowAFewAndSumUpTheRest_data()
{
    QTest::addColumn<Logged>("messages");
    QTest::addColumn<QStringList>("written");

    QTest::newRow("a message now and then is always shown")
        << Logged{{nav, 0}, {nav, 1500}, {nav, 3000}} << QStringList{nav, nav, nav};
    QTest::newRow("five within a second are all shown") << repeated(nav, 5, 10) << fiveTimes(nav);
    // 30000 messages less the five shown leave 29995. No later message arrives to bring the sum
    // out, so flush does.
    QTest::newRow("a flood shows five, then sums up the rest at exit")
        << repeated(nav, 30000, 10) << (fiveTimes(nav) << heldBack(nav, 29995));
    // Of eight messages three are held back. The second that began at 0 is over at 1200, so the
    // sum is written ahead of the new text.
    QTest::newRow("a flood's sum comes with the next message after its second")
        << (repeated(nav, 8, 0) << qMakePair(gone, 1200))
        << (fiveTimes(nav) << heldBack(nav, 3) << gone);
    QTest::newRow("two texts in turn, each counted on its own")
        << Logged{{nav, 0}, {gone, 0}, {nav, 0}, {gone, 0}, {nav, 0}, {gone, 0}}
        << QStringList{nav, gone, nav, gone, nav, gone};
    // The sixth nav message is held back while both gone messages pass. The sum for nav comes last
    // because only flush releases it.
    QTest::newRow("each text has its own allowance")
        << (repeated(nav, 6, 0) + repeated(gone, 2, 0)) << (fiveTimes(nav) << gone << gone << heldBack(nav, 1));
}

void tst_LogLimiter::shouldShowAFewAndSumUpTheRest()
{
    QFETCH(Logged, messages);
    QFETCH(QStringList, written);

    LogLimiter limiter;
    QStringList lines;
    // One message can yield no line, one, or a sum followed by the message itself, so a list is
    // appended.
    for (const auto &message : messages)
        lines += limiter.take(message.first, message.second);
    lines += limiter.flush();
    QCOMPARE(lines, written);
}

void tst_LogLimiter::shouldLetEveryNewTextThrough()
{
    // Texts that never repeat, such as a socket's address, all get through
    // and are forgotten again.
    LogLimiter limiter;
    int shown = 0;
    // Fifty new texts arrive in each millisecond, so the times run from 0 to 1999 and pass the
    // one-second window.
    for (int i = 0; i < 100000; ++i)
        shown += limiter.take(QStringLiteral("[TcpServer] Sever connected with socket %1").arg(i), i / 50).size();
    QCOMPARE(shown, 100000);
    QVERIFY(limiter.flush().isEmpty());
}

// A panel that runs for weeks without a terminal logs to a file that never
// grows past its bound, and keeps the file before it.
void tst_LogLimiter::shouldKeepTheLogFileSmall()
{
    // Has to come before the path is asked for, so that QStandardPaths already answers with its
    // test locations.
    QStandardPaths::setTestModeEnabled(true);
    const QString path = LogFile::path();
    const QString old = QFileInfo(path).dir().filePath(QStringLiteral("lantrel.old.log"));
    // Files left by an earlier run would distort the sizes checked below.
    QFile::remove(path);
    QFile::remove(old);
    const QString line = QStringLiteral("Lantrel: a line of the log, %1").arg(QString(100, QLatin1Char('x')));
    // Enough lines for about three times the bound, so the file has to be replaced more than once
    // and an older copy has to give way.
    const int lines = int(LogFile::MostBytes / line.size()) * 3;
    for (int i = 0; i < lines; ++i)
        LogFile::append(line + QString::number(i));
    QVERIFY(QFileInfo(path).size() <= LogFile::MostBytes);
    QVERIFY(QFileInfo(old).size() <= LogFile::MostBytes);
    // A missing file has size 0 and fails here, and so does one that was set aside when still less
    // than half full.
    QVERIFY(QFileInfo(old).size() > LogFile::MostBytes / 2);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The last line is there, whole.
    QVERIFY(file.readAll().endsWith((line + QString::number(lines - 1)).toUtf8() + "\r\n"));
}

QTEST_GUILESS_MAIN(tst_LogLimiter)
#include "tst_loglimiter.moc"

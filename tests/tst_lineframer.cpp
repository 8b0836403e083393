/*
 * Feeds byte chunks to LineFramer and LinkGrammar::opening and checks the lines or the verdict
 * that come out. The framer is one object that keeps unfinished text between feeds, so its test
 * passes the chunks one after another and collects lines through a callback. The opening check
 * gets all the bytes received so far each time, so its test does the accumulating and stops asking
 * once a verdict is reached. No socket or event loop takes part.
 */
#include "lineframer.h"
#include "linkgrammar.h"

#include <QtTest>

using Chunks = QList<QByteArray>;

// The framing and the first-bytes check on explicit chunks: each chunk is
// one read, exactly as a table row says, which a real socket cannot promise.
class tst_LineFramer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the _data slot to fill the table, then runs the slot of the same name once for
    // each row.
    void shouldCutTheStreamIntoLines_data();
    void shouldCutTheStreamIntoLines();
    void shouldTellTheLinkFromStrangers_data();
    void shouldTellTheLinkFromStrangers();
};

void tst_LineFramer::shouldCutTheStreamIntoLines_data()
{
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<Chunks>("expected");

    const QByteArray line("1|2\n");
    // The line has 4 bytes, so the splits after bytes 1, 2 and 3 are covered, and neither chunk is
    // ever empty.
    for (int split = 1; split < line.size(); ++split) {
        QTest::addRow("1|2 split after byte %d", split) << Chunks{line.left(split), line.mid(split)} << Chunks{line};
    }
    QTest::newRow("1|2 one byte at a time") << Chunks{"1", "|", "2", "\n"} << Chunks{line};
    QTest::newRow("two lines in one read") << Chunks{"1|1\n2|2\n"} << Chunks{"1|1\n", "2|2\n"};
    QTest::newRow("second line split across reads")
        << Chunks{"0|VX2T|\n1|", "3\r\n"} << Chunks{"0|VX2T|\n", "1|3\r\n"};
    QTest::newRow("carriage return kept") << Chunks{"0|VX2T\r\n"} << Chunks{"0|VX2T\r\n"};
    QTest::newRow("empty line") << Chunks{"\n1|1\n"} << Chunks{"\n", "1|1\n"};
    // The length is given because a plain literal would end at its zero byte. The rest of that
    // line is lost together with its line feed, so the kept "1|" runs on into "2|1\n".
    QTest::newRow("zero byte joins the kept text to the next line")
        << Chunks{QByteArray("1|\0junk\n", 8), "2|1\n"} << Chunks{"1|2|1\n"};
    QTest::newRow("zero byte right before the line feed") << Chunks{QByteArray("2|\0\n", 4), "1\n"} << Chunks{"2|1\n"};
    // 2 bytes of type and bar, 96 digits and the line feed make 99. One digit more, in the next
    // row, makes 100 and loses the line.
    QTest::newRow("longest line, 99 bytes with its line feed")
        << Chunks{"1|" + QByteArray(96, '7') + '\n'} << Chunks{"1|" + QByteArray(96, '7') + '\n'};
    QTest::newRow("100 bytes is dropped whole, the next line goes on")
        << Chunks{"1|" + QByteArray(97, '7') + '\n' + "2|2\n"} << Chunks{"2|2\n"};
    // The limit holds for the line as a whole, not for one read, and the line feed in the third
    // chunk ends the dropping.
    QTest::newRow("overlong line across many reads")
        << Chunks{"0|" + QByteArray(3000, 'A'), QByteArray(3000, 'B'), "|\n2|1\n"} << Chunks{"2|1\n"};
    // "1|" is kept, and the next read adds 98 bytes and a line feed. That makes 101, although
    // neither part is too long alone.
    QTest::newRow("zero-byte text joined beyond the limit is dropped")
        << Chunks{QByteArray("1|\0x\n", 5), QByteArray(98, 'x') + '\n', "1|1\n"} << Chunks{"1|1\n"};
}

void tst_LineFramer::shouldCutTheStreamIntoLines()
{
    QFETCH(Chunks, chunks);
    QFETCH(Chunks, expected);

    LineFramer framer;
    Chunks lines;
    for (const QByteArray &chunk : qAsConst(chunks)) {
        // The framer is the same for all chunks of a row, since it holds the unfinished line. The
        // callback copies the bytes, so the collected lines do not depend on the framer's buffer.
        framer.feed(chunk.constData(), chunk.size(), [&lines](const char *line, int length) {
            lines << QByteArray(line, length);
            return true;
        });
    }
    QCOMPARE(lines, expected);
    for (const QByteArray &line : qAsConst(lines))
        QVERIFY(line.size() <= LineFramer::MaxLineLength);
}

void tst_LineFramer::shouldTellTheLinkFromStrangers_data()
{
    QTest::addColumn<Chunks>("chunks");
    // The verdict travels as an int, so the enum needs no registration with Qt's metatype system.
    QTest::addColumn<int>("verdict");

    QTest::newRow("an aircraft line") << Chunks{"0|VX2T|\n"} << int(LinkGrammar::Speaks);
    QTest::newRow("a navigation status") << Chunks{"1|3\n"} << int(LinkGrammar::Speaks);
    QTest::newRow("a second status after a blank and a sign") << Chunks{" +2|1\n"} << int(LinkGrammar::Speaks);
    // Blanks and a digit alone decide nothing; the bar in the last chunk does.
    QTest::newRow("a type split across reads") << Chunks{"  ", "1", "|"} << int(LinkGrammar::Speaks);
    QTest::newRow("nothing yet but a number") << Chunks{"1"} << int(LinkGrammar::Undecided);
    QTest::newRow("an HTTP POST") << Chunks{"POST / HTTP/1.1\r\n"} << int(LinkGrammar::Foreign);
    QTest::newRow("a WebSocket upgrade")
        << Chunks{"GET /chat HTTP/1.1\r\nUpgrade: websocket\r\n"} << int(LinkGrammar::Foreign);
    QTest::newRow("a TLS hello") << Chunks{QByteArray("\x16\x03\x01\x00\xa5\x01", 6)} << int(LinkGrammar::Foreign);
    QTest::newRow("a type the link does not have") << Chunks{"7|1\n"} << int(LinkGrammar::Foreign);
    QTest::newRow("a negative type") << Chunks{"-1|1\n"} << int(LinkGrammar::Foreign);
    QTest::newRow("a line without a bar") << Chunks{"1\n"} << int(LinkGrammar::Foreign);
    // The framer passes an empty line on, but as the opening of a connection it counts as foreign.
    QTest::newRow("an empty first line") << Chunks{"\n1|1\n"} << int(LinkGrammar::Foreign);
    QTest::newRow("a bar without a type") << Chunks{"|1\n"} << int(LinkGrammar::Foreign);
    // Blanks and digits can both begin a valid line, so without a bound a peer sending nothing
    // else would stay undecided for good.
    QTest::newRow("endless blanks") << Chunks{QByteArray(100, ' ')} << int(LinkGrammar::Foreign);
    QTest::newRow("endless digits") << Chunks{QByteArray(100, '0')} << int(LinkGrammar::Foreign);
}

void tst_LineFramer::shouldTellTheLinkFromStrangers()
{
    QFETCH(Chunks, chunks);
    QFETCH(int, verdict);

    // Judged on all that came so far, after each read.
    QByteArray received;
    int said = LinkGrammar::Undecided;
    for (const QByteArray &chunk : qAsConst(chunks)) {
        received += chunk;
        // The first verdict other than Undecided stands, and later chunks cannot change it.
        if (said == LinkGrammar::Undecided)
            said = LinkGrammar::opening(received.constData(), received.size());
    }
    QCOMPARE(said, verdict);
}

QTEST_GUILESS_MAIN(tst_LineFramer)
#include "tst_lineframer.moc"

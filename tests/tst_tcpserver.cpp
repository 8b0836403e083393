#include "controller.h"
#include "tcpserver.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

const QByteArray endLine("9|end\n");

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
}

// Hands one chunk to the kernel and lets the server read it, so every chunk
// reaches the server as a read of its own.
void sendChunk(QTcpSocket &client, const QByteArray &chunk)
{
    client.write(chunk);
    client.flush();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// The server wired to a real controller, as the panel wires them.
class tst_TcpServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldListenOnLoopbackAndLogIt();
    void shouldStartWithoutLinkWhenThePortIsTaken();
    void shouldSendTheFrequencyAtOnceOnConnect();
    void shouldSendEveryKnobStepAndNothingWhenAlone();
    void shouldCutTheStreamIntoLines_data();
    void shouldCutTheStreamIntoLines();
    void shouldSurviveALongStreamWithoutLineFeed();
    void shouldTurnLedsRedWhenTheScriptLeaves();
    void shouldLetTheNewestScriptWin();
    void shouldReleaseSocketsOfClosedConnections();

private:
    // A connected client that the server has taken up, or null.
    QTcpSocket *connectClient();
    QList<QByteArray> linesBeforeEnd() const;

    Controller *controller = nullptr;
    TcpServer *server = nullptr;
    QSignalSpy *lines = nullptr;
    QSignalSpy *connected = nullptr;
    QSignalSpy *disconnected = nullptr;
    QSignalSpy *leds = nullptr;
};

void tst_TcpServer::init()
{
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[TcpServer\\] Server started")));
    controller = new Controller;
    server = new TcpServer(nullptr, 0);
    connect(server, &TcpServer::luaConnected, controller, &Controller::luaConnected, Qt::DirectConnection);
    connect(server, &TcpServer::luaDisconnected, controller, &Controller::luaDisconnected, Qt::DirectConnection);
    connect(server, &TcpServer::dataReceived, controller, &Controller::dataReceived, Qt::DirectConnection);
    connect(controller, &Controller::sendDataToLUA, server, &TcpServer::sendDataToClient, Qt::DirectConnection);
    lines = new QSignalSpy(server, &TcpServer::dataReceived);
    connected = new QSignalSpy(server, &TcpServer::luaConnected);
    disconnected = new QSignalSpy(server, &TcpServer::luaDisconnected);
    leds = new QSignalSpy(controller, &Controller::setLedColor);
    QVERIFY(server->isListening());
}

void tst_TcpServer::cleanup()
{
    delete lines;
    delete connected;
    delete disconnected;
    delete leds;
    delete server;
    delete controller;
}

QTcpSocket *tst_TcpServer::connectClient()
{
    auto *client = new QTcpSocket(this);
    const int before = connected->count();
    QTest::ignoreMessage(QtDebugMsg, "[TcpServer] newConnection signal receive -> get socket");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral(
                                         "^\\[TcpServer\\] Sever connected with socket QTcpSocket\\(0x[0-9a-f]+\\)$")));
    client->connectToHost(QHostAddress::LocalHost, server->serverPort());
    const bool accepted = client->waitForConnected(5000)
        && QTest::qWaitFor([&] { return connected->count() == before + 1; }, 5000);
    if (!accepted) {
        delete client;
        return nullptr;
    }
    return client;
}

QList<QByteArray> tst_TcpServer::linesBeforeEnd() const
{
    QList<QByteArray> result;
    for (const QList<QVariant> &arguments : *lines) {
        const QByteArray line = arguments.at(0).toByteArray();
        if (line == endLine)
            break;
        result.append(line);
    }
    return result;
}

void tst_TcpServer::shouldListenOnLoopbackAndLogIt()
{
    const quint16 port = server->serverPort();
    QVERIFY(port != 0);
    QTest::ignoreMessage(QtDebugMsg, "[TcpServer] Server could not start");
    TcpServer second(nullptr, port);
    QVERIFY(!second.isListening());

    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 free = probe.serverPort();
    probe.close();
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("[TcpServer] Server started, listen on port %1").arg(free)));
    TcpServer third(nullptr, free);
    QVERIFY(third.isListening());
    QCOMPARE(third.serverPort(), free);

    // Loopback only: the server is bound to 127.0.0.1, not to every interface.
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, free);
    QVERIFY(client.waitForConnected(5000));
    QCOMPARE(client.peerAddress(), QHostAddress(QHostAddress::LocalHost));
}

void tst_TcpServer::shouldStartWithoutLinkWhenThePortIsTaken()
{
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::Any, 0));
    QTest::ignoreMessage(QtDebugMsg, "[TcpServer] Server could not start");
    TcpServer blocked(nullptr, holder.serverPort());
    QVERIFY(!blocked.isListening());
    char line[] = "0|108.10\r\n";
    blocked.sendDataToClient(line);
}

void tst_TcpServer::shouldSendTheFrequencyAtOnceOnConnect()
{
    controller->setFrequencyIndexes(2, 3);
    QTcpSocket *client = connectClient();
    QVERIFY(client);
    QCOMPARE(connected->count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(client->canReadLine(), 5000);
    QCOMPARE(client->readLine(), QByteArray("0|110.35\r\n"));
    QCOMPARE(leds->last(), (QList<QVariant>{0, int(LedBlue)}));
    delete client;
}

void tst_TcpServer::shouldSendEveryKnobStepAndNothingWhenAlone()
{
    controller->frequencyUp(1);
    QTcpSocket *client = connectClient();
    QVERIFY(client);
    QTRY_VERIFY_WITH_TIMEOUT(client->canReadLine(), 5000);
    QCOMPARE(client->readLine(), QByteArray("0|108.15\r\n"));

    controller->frequencyUp(0);
    controller->frequencyDown(1);
    QTRY_COMPARE_WITH_TIMEOUT(client->bytesAvailable(), qint64(20), 5000);
    QCOMPARE(client->readAll(), QByteArray("0|109.15\r\n0|109.10\r\n"));
    delete client;
}

void tst_TcpServer::shouldCutTheStreamIntoLines_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("expected");

    const QByteArray line("1|2\n");
    for (int split = 1; split < line.size(); ++split) {
        QTest::addRow("1|2 split after byte %d", split)
            << QList<QByteArray>{line.left(split), line.mid(split)} << QList<QByteArray>{line};
    }
    QTest::newRow("1|2 one byte at a time")
        << QList<QByteArray>{"1", "|", "2", "\n"} << QList<QByteArray>{line};
    QTest::newRow("two lines in one segment")
        << QList<QByteArray>{"1|1\n2|2\n"} << QList<QByteArray>{"1|1\n", "2|2\n"};
    QTest::newRow("second line split across segments")
        << QList<QByteArray>{"0|VX2T|\n1|", "3\r\n"} << QList<QByteArray>{"0|VX2T|\n", "1|3\r\n"};
    QTest::newRow("carriage return kept") << QList<QByteArray>{"0|VX2T\r\n"} << QList<QByteArray>{"0|VX2T\r\n"};
    QTest::newRow("empty line") << QList<QByteArray>{"\n1|1\n"} << QList<QByteArray>{"\n", "1|1\n"};
    QTest::newRow("zero byte joins the kept text to the next line")
        << QList<QByteArray>{QByteArray("1|\0junk\n", 8), "2|1\n"} << QList<QByteArray>{"1|2|1\n"};
    QTest::newRow("zero byte right before the line feed")
        << QList<QByteArray>{QByteArray("2|\0\n", 4), "1\n"} << QList<QByteArray>{"2|1\n"};
    QTest::newRow("longest line, 99 bytes with its line feed")
        << QList<QByteArray>{"1|" + QByteArray(96, '7') + '\n'} << QList<QByteArray>{"1|" + QByteArray(96, '7') + '\n'};
    QTest::newRow("100 bytes is dropped whole, the next line goes on")
        << QList<QByteArray>{"1|" + QByteArray(97, '7') + '\n' + "2|2\n"} << QList<QByteArray>{"2|2\n"};
    QTest::newRow("overlong line across many segments")
        << QList<QByteArray>{"0|" + QByteArray(3000, 'A'), QByteArray(3000, 'B'), "|\n2|1\n"}
        << QList<QByteArray>{"2|1\n"};
    QTest::newRow("zero-byte text joined beyond the limit is dropped")
        << QList<QByteArray>{QByteArray("1|\0x\n", 5), QByteArray(98, 'x') + '\n', "1|1\n"}
        << QList<QByteArray>{"1|1\n"};
}

void tst_TcpServer::shouldCutTheStreamIntoLines()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, expected);

    QTcpSocket *client = connectClient();
    QVERIFY(client);
    for (const QByteArray &chunk : qAsConst(chunks))
        sendChunk(*client, chunk);
    sendChunk(*client, endLine);
    QTRY_VERIFY_WITH_TIMEOUT(!lines->isEmpty() && lines->last().at(0).toByteArray() == endLine, 5000);
    QCOMPARE(linesBeforeEnd(), expected);
    for (const QList<QVariant> &arguments : *lines)
        QVERIFY(arguments.at(0).toByteArray().size() <= TcpServer::MaxLineLength);
    delete client;
}

void tst_TcpServer::shouldSurviveALongStreamWithoutLineFeed()
{
    QTcpSocket *client = connectClient();
    QVERIFY(client);
    const qint64 before = residentKiB();
    const QByteArray block(64 * 1024, 'x');
    const int blocks = 1024; // 64 MiB
    int sent = 0;
    while (sent < blocks) {
        // Keep the sender's own buffer small so only the panel side is measured.
        if (client->bytesToWrite() < 4 * block.size()) {
            client->write(block);
            ++sent;
        }
        client->flush();
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE_WITH_TIMEOUT(client->bytesToWrite(), qint64(0), 30000);
    sendChunk(*client, "\n1|3\n");
    sendChunk(*client, endLine);
    QTRY_VERIFY_WITH_TIMEOUT(!lines->isEmpty() && lines->last().at(0).toByteArray() == endLine, 30000);
    const qint64 after = residentKiB();

    QCOMPARE(linesBeforeEnd(), QList<QByteArray>{"1|3\n"});
    QCOMPARE(leds->last(), (QList<QVariant>{2, int(LedGreen)}));
    delete client;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory in quarantine, so resident memory
    // says nothing here; the plain build checks it.
    Q_UNUSED(before);
    Q_UNUSED(after);
#else
    QVERIFY2(after - before < 4 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(after - before)));
#endif
}

void tst_TcpServer::shouldTurnLedsRedWhenTheScriptLeaves()
{
    QTcpSocket *client = connectClient();
    QVERIFY(client);
    sendChunk(*client, "1|1\n2|2\n0|VX2T|\n1|");
    QTRY_COMPARE_WITH_TIMEOUT(lines->count(), 3, 5000);

    QTest::ignoreMessage(QtDebugMsg, "[TcpServer] socket disconnected");
    client->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(disconnected->count(), 1, 5000);
    const QList<QList<QVariant>> lastThree = leds->mid(leds->count() - 3);
    for (int led = 0; led < 3; ++led)
        QCOMPARE(lastThree.at(led), (QList<QVariant>{led, int(LedRed)}));

    // Later knob steps go nowhere, and the next script starts with a clean line.
    controller->frequencyUp(0);
    QTcpSocket *next = connectClient();
    QVERIFY(next);
    QTRY_VERIFY_WITH_TIMEOUT(next->canReadLine(), 5000);
    QCOMPARE(next->readLine(), QByteArray("0|109.10\r\n"));
    sendChunk(*next, "2|1\n");
    QTRY_COMPARE_WITH_TIMEOUT(lines->count(), 4, 5000);
    QCOMPARE(lines->last().at(0).toByteArray(), QByteArray("2|1\n"));
    delete client;
    delete next;
}

void tst_TcpServer::shouldLetTheNewestScriptWin()
{
    QTcpSocket *first = connectClient();
    QVERIFY(first);
    QTRY_VERIFY_WITH_TIMEOUT(first->canReadLine(), 5000);
    first->readLine();
    QSignalSpy firstClosed(first, &QTcpSocket::disconnected);

    QTcpSocket *second = connectClient();
    QVERIFY(second);
    QCOMPARE(connected->count(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(second->canReadLine(), 5000);
    QCOMPARE(second->readLine(), QByteArray("0|108.10\r\n"));
    QCOMPARE(leds->last(), (QList<QVariant>{0, int(LedBlue)}));
    QTRY_COMPARE_WITH_TIMEOUT(firstClosed.count(), 1, 5000);
    QCOMPARE(disconnected->count(), 0);

    // What the first one still says reaches nothing; the second one is heard.
    first->write("1|3\n");
    first->flush();
    sendChunk(*second, "2|2\n");
    QTRY_COMPARE_WITH_TIMEOUT(lines->count(), 1, 5000);
    QCOMPARE(lines->last().at(0).toByteArray(), QByteArray("2|2\n"));

    controller->frequencyUp(1);
    QTRY_VERIFY_WITH_TIMEOUT(second->canReadLine(), 5000);
    QCOMPARE(second->readLine(), QByteArray("0|108.15\r\n"));
    QCOMPARE(disconnected->count(), 0);

    QTest::ignoreMessage(QtDebugMsg, "[TcpServer] socket disconnected");
    second->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(disconnected->count(), 1, 5000);
    delete first;
    delete second;
}

void tst_TcpServer::shouldReleaseSocketsOfClosedConnections()
{
    // Warm up once, so lazily created framework state is not counted.
    QTcpSocket *warmUp = connectClient();
    QVERIFY(warmUp);
    delete warmUp;
    QTRY_COMPARE_WITH_TIMEOUT(disconnected->count(), 1, 5000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int descriptors = openDescriptors();

    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const int cycles = 2000;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server->serverPort());
        QVERIFY(client.waitForConnected(5000));
        QTRY_COMPARE_WITH_TIMEOUT(connected->count(), cycle + 2, 5000);
        client.disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(disconnected->count(), cycle + 2, 5000);
    }
    qInstallMessageHandler(previous);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QCOMPARE(server->findChildren<QTcpSocket *>().size(), 0);
    QVERIFY2(openDescriptors() <= descriptors,
             qPrintable(QStringLiteral("%1 descriptors, %2 before").arg(openDescriptors()).arg(descriptors)));
}

QTEST_GUILESS_MAIN(tst_TcpServer)
#include "tst_tcpserver.moc"

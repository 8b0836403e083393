#include "controller.h"
#include "mainwindow.h"
#include "tcpserver.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <fcntl.h>

// GCC says so with __SANITIZE_ADDRESS__, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define LANTREL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LANTREL_UNDER_ASAN 1
#endif
#endif
#ifndef LANTREL_UNDER_ASAN
#define LANTREL_UNDER_ASAN 0
#endif
#include <sys/resource.h>
#include <unistd.h>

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
    void initTestCase();
    void init();
    void cleanup();

    void shouldListenOnLoopbackAndLogIt();
    void shouldAllowOnlyLoopbackAndTheAllowedNetworks_data();
    void shouldAllowOnlyLoopbackAndTheAllowedNetworks();
    void shouldStartWithoutLinkWhenThePortIsTaken();
    void shouldSendTheFrequencyAtOnceOnConnect();
    void shouldSendEveryKnobStepAndNothingWhenAlone();
    void shouldHandOnWholeLinesFromTheSocket();
    void shouldSurviveALongStreamWithoutLineFeed();
    void shouldTurnLedsRedWhenTheScriptLeaves();
    void shouldHandOverOnlyToAScriptThatSpeaksTheLink_data();
    void shouldHandOverOnlyToAScriptThatSpeaksTheLink();
    void shouldLinkAWaitingScriptWhenTheOldOneLeaves();
    void shouldCloseAStrangerLinkedForWantOfAScript();
    void shouldTakeThePortOnceItIsFree();
    void shouldWaitQuietlyAtTheDescriptorLimit();
    void shouldReleaseSocketsOfClosedConnections();

private:
    // A connected client that the server has taken up, or null.
    QTcpSocket *connectClient();
    QList<QByteArray> linesBeforeEnd() const;

    ThrowAwaySettings *settings = nullptr;
    MainWindow *window = nullptr;
    Controller *controller = nullptr;
    TcpServer *server = nullptr;
    // The lines handed on, one entry a line, however they were batched.
    QList<QByteArray> received;
    QSignalSpy *connected = nullptr;
    QSignalSpy *disconnected = nullptr;
    QSignalSpy *leds = nullptr;
};

void tst_TcpServer::initTestCase()
{
    // The server says what it does in debug lines, which would only be noise
    // here.
    QLoggingCategory::setFilterRules(QStringLiteral("lantrel.tcpserver.debug=false"));
}

void tst_TcpServer::init()
{
    // The server and the controller as the window wires them.
    settings = new ThrowAwaySettings;
    window = new MainWindow(nullptr, testPort());
    controller = window->findChild<Controller *>();
    server = window->findChild<TcpServer *>();
    QVERIFY(controller && server);
    received.clear();
    connect(server, &TcpServer::dataReceived, this, [this](const QByteArray &batch) {
        for (int from = 0; from < batch.size();) {
            const int feed = batch.indexOf('\n', from);
            const int end = feed < 0 ? batch.size() : feed + 1;
            received.append(batch.mid(from, end - from));
            from = end;
        }
    });
    connected = new QSignalSpy(server, &TcpServer::luaConnected);
    disconnected = new QSignalSpy(server, &TcpServer::luaDisconnected);
    leds = new QSignalSpy(controller, &Controller::setLedColor);
    QVERIFY(server->isListening());
}

void tst_TcpServer::cleanup()
{
    delete connected;
    delete disconnected;
    delete leds;
    delete window;
    delete settings;
}

QTcpSocket *tst_TcpServer::connectClient()
{
    auto *client = new QTcpSocket(this);
    const int before = connected->count();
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
    for (const QByteArray &line : received) {
        if (line == endLine)
            break;
        result.append(line);
    }
    return result;
}

void tst_TcpServer::shouldListenOnLoopbackAndLogIt()
{
    // The debug output that the other tests leave unheard is what this
    // one checks.
    QLoggingCategory::setFilterRules(QStringLiteral("lantrel.tcpserver.debug=true"));
    auto quiet = qScopeGuard([] { QLoggingCategory::setFilterRules(QStringLiteral("lantrel.tcpserver.debug=false")); });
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

    // Loopback only: the server is bound to 127.0.0.1, not to every
    // interface. A server bound to a wildcard address would also answer on
    // 127.0.0.2, which is loopback too but not the address it was given.
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, free);
    QVERIFY(client.waitForConnected(5000));
    QTcpSocket elsewhere;
    elsewhere.connectToHost(QHostAddress(QStringLiteral("127.0.0.2")), free);
    QVERIFY(!elsewhere.waitForConnected(5000));
    QCOMPARE(elsewhere.error(), QAbstractSocket::ConnectionRefusedError);
}

void tst_TcpServer::shouldAllowOnlyLoopbackAndTheAllowedNetworks_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<bool>("isAllowed");

    const QStringList home{QStringLiteral("192.168.1.0/24")};
    const QStringList one{QStringLiteral("10.88.0.2/32")};
    QTest::newRow("loopback with nobody allowed") << "127.0.0.1" << QStringList() << true;
    QTest::newRow("another loopback address") << "127.0.0.2" << QStringList() << true;
    QTest::newRow("IPv6 loopback") << "::1" << QStringList() << true;
    QTest::newRow("a network peer with nobody allowed") << "192.168.1.30" << QStringList() << false;
    QTest::newRow("inside the allowed network") << "192.168.1.30" << home << true;
    QTest::newRow("first address of the network") << "192.168.1.0" << home << true;
    QTest::newRow("last address of the network") << "192.168.1.255" << home << true;
    QTest::newRow("just outside the network") << "192.168.2.0" << home << false;
    QTest::newRow("just below the network") << "192.168.0.255" << home << false;
    QTest::newRow("the one allowed computer") << "10.88.0.2" << one << true;
    QTest::newRow("its neighbour") << "10.88.0.3" << one << false;
    QTest::newRow("IPv4-mapped IPv6 inside") << "::ffff:192.168.1.30" << home << true;
    QTest::newRow("IPv4-mapped IPv6 outside") << "::ffff:192.168.2.30" << home << false;
    QTest::newRow("IPv4-mapped IPv6 loopback") << "::ffff:127.0.0.1" << QStringList() << true;
    QTest::newRow("every IPv4 address") << "203.0.113.7" << QStringList{QStringLiteral("0.0.0.0/0")} << true;
    QTest::newRow("IPv6 peer, IPv4 network") << "2001:db8::7" << home << false;
    QTest::newRow("IPv6 peer inside its network") << "2001:db8::7" << QStringList{QStringLiteral("2001:db8::/64")}
                                                  << true;
    QTest::newRow("second entry of the list") << "10.88.0.2" << (home + one) << true;
}

void tst_TcpServer::shouldAllowOnlyLoopbackAndTheAllowedNetworks()
{
    QFETCH(QString, peer);
    QFETCH(QStringList, allowed);
    QFETCH(bool, isAllowed);
    QList<Subnet> subnets;
    for (const QString &entry : allowed)
        subnets.append(QHostAddress::parseSubnet(entry));
    QCOMPARE(TcpServer::isAllowed(QHostAddress(peer), subnets), isAllowed);
}

void tst_TcpServer::shouldStartWithoutLinkWhenThePortIsTaken()
{
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::Any, 0));
    TcpServer blocked(nullptr, holder.serverPort());
    QVERIFY(!blocked.isListening());
    blocked.sendDataToClient(QByteArrayLiteral("0|108.10\r\n"));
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

// The cutting itself is tested on explicit chunks; this is the socket's
// side of it: whatever TCP makes of the writes, the lines come out whole.
void tst_TcpServer::shouldHandOnWholeLinesFromTheSocket()
{
    QTcpSocket *client = connectClient();
    QVERIFY(client);
    sendChunk(*client, "0|VX2T|\n1|");
    sendChunk(*client, "3\r\n2|2\n");
    sendChunk(*client, endLine);
    QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty() && received.last() == endLine, 5000);
    QCOMPARE(linesBeforeEnd(), (QList<QByteArray>{"0|VX2T|\n", "1|3\r\n", "2|2\n"}));

    // The longest line there is, all but its line feed left over from one
    // read, then a whole read of short lines: together more than that read.
    received.clear();
    const QByteArray longest = "2|" + QByteArray(96, '7') + '\n';
    QCOMPARE(longest.size(), LineFramer::MaxLineLength);
    sendChunk(*client, "2|3\n" + longest.chopped(1));
    QTRY_COMPARE_WITH_TIMEOUT(received, QList<QByteArray>{"2|3\n"}, 5000);
    QByteArray shortLines;
    QList<QByteArray> expected = {"2|3\n", longest};
    while (shortLines.size() < 8192) {
        shortLines += "2|1\n";
        expected << "2|1\n";
    }
    sendChunk(*client, '\n' + shortLines + endLine);
    QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty() && received.last() == endLine, 5000);
    QCOMPARE(linesBeforeEnd(), expected);

    // In one read: lines around one too long to keep, and a line that a
    // zero byte cuts and joins to what follows.
    received.clear();
    sendChunk(*client, "2|3\n" + QByteArray(150, 'x') + "\n1|2\n0|AB" + QByteArray(1, '\0') + "xx\nCD|\n2|1\n" + endLine);
    QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty() && received.last() == endLine, 5000);
    QCOMPARE(linesBeforeEnd(), (QList<QByteArray>{"2|3\n", "1|2\n", "0|ABCD|\n", "2|1\n"}));
    delete client;
}

void tst_TcpServer::shouldSurviveALongStreamWithoutLineFeed()
{
    QTcpSocket *client = connectClient();
    QVERIFY(client);
    sendChunk(*client, "1|");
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
    QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty() && received.last() == endLine, 30000);
    const qint64 after = residentKiB();

    QCOMPARE(linesBeforeEnd(), QList<QByteArray>{"1|3\n"});
    QCOMPARE(leds->last(), (QList<QVariant>{2, int(LedGreen)}));
    delete client;
#if LANTREL_UNDER_ASAN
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
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 3, 5000);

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
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 4, 5000);
    QCOMPARE(received.last(), QByteArray("2|1\n"));
    delete client;
    delete next;
}

namespace {
enum Outcome { TakesOver, IsClosed, Waits };
}

void tst_TcpServer::shouldHandOverOnlyToAScriptThatSpeaksTheLink_data()
{
    QTest::addColumn<QByteArray>("opening");
    QTest::addColumn<int>("outcome");

    QTest::newRow("a script's first line takes over") << QByteArray("2|2\n") << int(TakesOver);
    QTest::newRow("an HTTP POST is closed") << QByteArray("POST / HTTP/1.1\r\nContent-Type: text/plain\r\n\r\n1|3\n")
                                            << int(IsClosed);
    QTest::newRow("a WebSocket upgrade is closed")
        << QByteArray("GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n") << int(IsClosed);
    QTest::newRow("a TLS hello is closed") << QByteArray("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03", 11)
                                           << int(IsClosed);
    QTest::newRow("the start of a line that never ends waits")
        << QByteArray("0|") + QByteArray(100 * 1024, 'x') << int(Waits);
    QTest::newRow("a line over the inbound limit waits")
        << QByteArray("0|") + QByteArray(200, 'x') + '\n' << int(Waits);
}

void tst_TcpServer::shouldHandOverOnlyToAScriptThatSpeaksTheLink()
{
    QFETCH(QByteArray, opening);
    QFETCH(int, outcome);
    const bool takesOver = outcome == TakesOver;

    QTcpSocket *first = connectClient();
    QVERIFY(first);
    QTRY_VERIFY_WITH_TIMEOUT(first->canReadLine(), 5000);
    first->readLine();
    sendChunk(*first, "1|3\n2|1\n");
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 2, 5000);
    QSignalSpy firstClosed(first, &QTcpSocket::disconnected);

    // A newcomer learns the frequency at once, but the link stays put.
    auto *second = new QTcpSocket(this);
    QSignalSpy secondClosed(second, &QTcpSocket::disconnected);
    second->connectToHost(QHostAddress::LocalHost, server->serverPort());
    QVERIFY(second->waitForConnected(5000));
    QTRY_VERIFY_WITH_TIMEOUT(second->canReadLine(), 5000);
    QCOMPARE(second->readLine(), QByteArray("0|108.10\r\n"));
    QCOMPARE(connected->count(), 1);
    QCOMPARE(firstClosed.count(), 0);

    const int ledsBefore = leds->count();
    sendChunk(*second, opening);
    if (outcome == Waits) {
        // The linked script is still heard after the newcomer's bytes went.
        sendChunk(*first, "1|1\n");
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 3, 5000);
        QCOMPARE(firstClosed.count(), 0);
        QCOMPARE(secondClosed.count(), 0);
        QCOMPARE(connected->count(), 1);
        QCOMPARE(disconnected->count(), 0);
    } else if (takesOver) {
        QTRY_COMPARE_WITH_TIMEOUT(firstClosed.count(), 1, 5000);
        QCOMPARE(connected->count(), 2);
        QCOMPARE(disconnected->count(), 1);
        // As a disconnection and a new connection would: red, then blue, then
        // what the new script says.
        const QList<QList<QVariant>> changes = leds->mid(ledsBefore);
        QCOMPARE(changes, (QList<QList<QVariant>>{{0, int(LedRed)},
                                                  {1, int(LedRed)},
                                                  {2, int(LedRed)},
                                                  {0, int(LedBlue)},
                                                  {1, int(LedGreen)}}));
        QCOMPARE(received.last(), QByteArray("2|2\n"));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(secondClosed.count(), 1, 5000);
        QCOMPARE(leds->count(), ledsBefore);
        QCOMPARE(received.count(), 2);
        QCOMPARE(disconnected->count(), 0);
        QCOMPARE(firstClosed.count(), 0);
    }

    QTcpSocket *linked = takesOver ? second : first;
    linked->readAll();
    controller->frequencyUp(1);
    QTRY_VERIFY_WITH_TIMEOUT(linked->canReadLine(), 5000);
    QCOMPARE(linked->readLine(), QByteArray("0|108.15\r\n"));
    delete first;
    delete second;
}

void tst_TcpServer::shouldLinkAWaitingScriptWhenTheOldOneLeaves()
{
    QTcpSocket *first = connectClient();
    QVERIFY(first);
    sendChunk(*first, "2|2\n");
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 5000);

    auto *second = new QTcpSocket(this);
    second->connectToHost(QHostAddress::LocalHost, server->serverPort());
    QVERIFY(second->waitForConnected(5000));
    QTRY_VERIFY_WITH_TIMEOUT(second->canReadLine(), 5000);
    second->readLine();

    first->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(connected->count(), 2, 5000);
    QCOMPARE(disconnected->count(), 1);
    QCOMPARE(leds->last(), (QList<QVariant>{0, int(LedBlue)}));
    sendChunk(*second, "1|1\n");
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 2, 5000);
    QCOMPARE(leds->last(), (QList<QVariant>{2, int(LedBlue)}));
    delete first;
    delete second;
}

void tst_TcpServer::shouldCloseAStrangerLinkedForWantOfAScript()
{
    QTcpSocket *browser = connectClient();
    QVERIFY(browser);
    QSignalSpy closed(browser, &QTcpSocket::disconnected);
    sendChunk(*browser, "POST / HTTP/1.1\r\n\r\n0|VX2T|\n");
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 5000);
    QCOMPARE(disconnected->count(), 1);
    QCOMPARE(received.count(), 0);
    QCOMPARE(leds->last(), (QList<QVariant>{2, int(LedRed)}));
    delete browser;
}

void tst_TcpServer::shouldTakeThePortOnceItIsFree()
{
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    TcpServer waiting(nullptr, holder.serverPort());
    QVERIFY(!waiting.isListening());
    QSignalSpy listening(&waiting, &TcpServer::listeningChanged);

    holder.close();
    QTRY_VERIFY_WITH_TIMEOUT(waiting.isListening(), 5000);
    QCOMPARE(listening.count(), 1);
    QCOMPARE(listening.at(0).at(0).toBool(), true);
}

// At the descriptor limit a pending connection cannot be accepted; the
// server must wait quietly instead of waking up for it again and again.
void tst_TcpServer::shouldWaitQuietlyAtTheDescriptorLimit()
{
    QTcpSocket *first = connectClient();
    QVERIFY(first);

    // The caller runs in another process, started now: once the limit is
    // reached this one cannot start anything. It connects when a file is
    // renamed, which takes no descriptor on this side.
    QTemporaryDir cue;
    const QString ready = cue.filePath(QStringLiteral("ready"));
    const QString go = cue.filePath(QStringLiteral("go"));
    const QString calling = cue.filePath(QStringLiteral("calling"));
    QFile(ready).open(QIODevice::WriteOnly);
    QProcess caller;
    caller.start(QStringLiteral("bash"),
                 {QStringLiteral("-c"),
                  QStringLiteral("until [ -e '%1' ]; do sleep 0.05; done; exec 3<>/dev/tcp/127.0.0.1/%2; : >'%3'; sleep 10")
                      .arg(go)
                      .arg(server->serverPort())
                      .arg(calling)});
    QVERIFY(caller.waitForStarted(5000));

    rlimit original;
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &original) == 0);
    rlimit lowered = original;
    lowered.rlim_cur = rlim_t(openDescriptors() + 8);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &lowered) == 0);
    QList<int> filler;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        filler << fd;
    QVERIFY(::rename(QFile::encodeName(ready).constData(), QFile::encodeName(go).constData()) == 0);
    // The connection waits in the listener's queue once the caller says so;
    // then one second, a measuring window, shows whether the server spins.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(calling), 5000);
    rusage before;
    ::getrusage(RUSAGE_SELF, &before);
    QTest::qWait(1000);
    rusage after;
    ::getrusage(RUSAGE_SELF, &after);
    auto cpuMs = [](const rusage &usage) {
        return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    };
    const long busy = cpuMs(after) - cpuMs(before);

    for (int fd : qAsConst(filler))
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &original);
    QVERIFY2(busy < 300, qPrintable(QStringLiteral("%1 ms of CPU in one second of waiting").arg(busy)));

    // Descriptors are free again: the caller is taken up as soon as the
    // linked script leaves.
    delete first;
    QTRY_COMPARE_WITH_TIMEOUT(connected->count(), 2, 5000);
    caller.kill();
    caller.waitForFinished(5000);
}

void tst_TcpServer::shouldReleaseSocketsOfClosedConnections()
{
    // Warm up first, so framework state created lazily along the way (Qt 6
    // opens a descriptor of its own some cycles in) is not counted.
    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    int cycle = 0;
    auto linkAndLeave = [&] {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server->serverPort());
        if (!client.waitForConnected(5000))
            return false;
        ++cycle;
        // Woken by the signal itself: qWaitFor's 10 ms naps would make this
        // loop of two thousand links take most of a minute.
        if (connected->count() != cycle && !connected->wait(5000))
            return false;
        client.disconnectFromHost();
        return disconnected->count() == cycle || disconnected->wait(5000);
    };
    for (int warmUp = 0; warmUp < 50; ++warmUp)
        QVERIFY(linkAndLeave());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int descriptors = openDescriptors();

    for (int i = 0; i < 2000; ++i)
        QVERIFY(linkAndLeave());
    qInstallMessageHandler(previous);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QCOMPARE(server->findChildren<QTcpSocket *>().size(), 0);
    QVERIFY2(openDescriptors() <= descriptors,
             qPrintable(QStringLiteral("%1 descriptors, %2 before").arg(openDescriptors()).arg(descriptors)));
}

QTEST_MAIN(tst_TcpServer)
#include "tst_tcpserver.moc"

#include "realpanel.h"

#include <QTcpSocket>
#include <QtTest>

// Built only with the sanitizers: runs the whole panel while scripts connect,
// flood it and leave, ends it as a logout does, and reads what
// LeakSanitizer, AddressSanitizer and UndefinedBehaviorSanitizer say at exit.
class tst_NoLeaks : public QObject
{
    Q_OBJECT

private slots:
    void shouldLeaveNoLeakAfterScriptsComeFloodAndGo();
};

void tst_NoLeaks::shouldLeaveNoLeakAfterScriptsComeFloodAndGo()
{
    RealPanel panel;
    panel.setEnvironment(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1"));
    panel.setEnvironment(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + sourcePath(QStringLiteral("/tests/lsan.supp")));
    panel.run();
    QVERIFY(panel.waitForStarted(10000));

    QByteArray flood;
    const char *const cycle[] = {"1|1\n", "2|1\n", "0|VX2T|\n", "1|3\n", "2|2\n", "0|B738|\n"};
    for (int i = 0; i < 60000; ++i)
        flood += cycle[i % 6];
    flood += QByteArray(5000, 'x') + '\n' + QByteArray("1|\0junk\n", 8) + "1|";

    for (int round = 0; round < 20; ++round) {
        QTcpSocket script;
        QVERIFY(QTest::qWaitFor(
            [&] {
                script.connectToHost(QHostAddress::LocalHost, testPort());
                return script.waitForConnected(200);
            },
            20000));
        QTRY_VERIFY_WITH_TIMEOUT(script.canReadLine(), 10000);
        QCOMPARE(script.readLine(), QByteArray("0|108.10\r\n"));
        if (round % 5 == 0) {
            script.write(flood);
            QTRY_COMPARE_WITH_TIMEOUT(script.bytesToWrite(), qint64(0), 20000);
        }
        script.disconnectFromHost();
        if (script.state() != QAbstractSocket::UnconnectedState)
            QVERIFY(script.waitForDisconnected(5000));
    }

    const bool stopped = panel.stop(30000);
    const QByteArray &log = panel.readLog();
    QVERIFY2(!log.contains("Sanitizer") && !log.contains("runtime error"), log.right(4000).constData());
    QVERIFY(stopped);
}

QTEST_GUILESS_MAIN(tst_NoLeaks)
#include "tst_noleaks.moc"

#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// Runs the real lantrel program on the offscreen platform with settings in a
// throw-away folder, the way a user's session starts and ends it.
class tst_Program : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void shouldWriteSettingsWhenStoppedBySignal_data();
    void shouldWriteSettingsWhenStoppedBySignal();
    void shouldRunWithoutLinkWhenThePortIsTaken();

private:
    bool startPanel();
    QString settingsFile() const;

    QTemporaryDir *home = nullptr;
    QProcess *panel = nullptr;
    QByteArray log;
};

void tst_Program::init()
{
    home = new QTemporaryDir;
    QVERIFY(home->isValid());
    panel = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home->filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("HOME"), home->path());
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent"));
    panel->setProcessEnvironment(environment);
    panel->setProcessChannelMode(QProcess::MergedChannels);
    log.clear();
}

void tst_Program::cleanup()
{
    if (panel->state() != QProcess::NotRunning) {
        panel->kill();
        panel->waitForFinished(5000);
    }
    delete panel;
    delete home;
}

QString tst_Program::settingsFile() const
{
    return home->filePath(QStringLiteral("config/Brimwick/Lantrel.conf"));
}

// Starts the panel and waits until its link server has tried to listen,
// which happens once the window is built.
bool tst_Program::startPanel()
{
    panel->start(QStringLiteral(LANTREL_BINARY), QStringList());
    if (!panel->waitForStarted(10000))
        return false;
    return QTest::qWaitFor(
        [this] {
            log += panel->readAll();
            return log.contains("[TcpServer] Server");
        },
        10000);
}

void tst_Program::shouldWriteSettingsWhenStoppedBySignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM, as at logout") << int(SIGTERM);
    QTest::newRow("SIGINT, as Ctrl+C in a terminal") << int(SIGINT);
}

void tst_Program::shouldWriteSettingsWhenStoppedBySignal()
{
    QFETCH(int, signalNumber);
    {
        QSettings seed(settingsFile(), QSettings::IniFormat);
        seed.setValue(QStringLiteral("frequencyIndexPartId1"), 2);
        seed.setValue(QStringLiteral("frequencyIndexPartId2"), QStringLiteral("not a number"));
    }
    QVERIFY(startPanel());
    QVERIFY2(log.contains("[TcpServer] Server started, listen on port 10300"), log.constData());

    // The panel is up and serving: a script gets the stored frequency.
    QTcpSocket script;
    script.connectToHost(QHostAddress::LocalHost, 10300);
    QVERIFY(script.waitForConnected(5000));
    QTRY_VERIFY_WITH_TIMEOUT(script.canReadLine(), 5000);
    QCOMPARE(script.readLine(), QByteArray("0|110.10\r\n"));

    ::kill(panel->processId(), signalNumber);
    QVERIFY(panel->waitForFinished(10000));
    QCOMPARE(panel->exitStatus(), QProcess::NormalExit);
    QCOMPARE(panel->exitCode(), 0);

    QSettings stored(settingsFile(), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("frequencyIndexPartId1")).toString(), QStringLiteral("2"));
    QCOMPARE(stored.value(QStringLiteral("frequencyIndexPartId2")).toString(), QStringLiteral("0"));
    QCOMPARE(stored.value(QStringLiteral("xWindowPos")).toString(), QStringLiteral("0"));
    QCOMPARE(stored.value(QStringLiteral("yWindowPos")).toString(), QStringLiteral("0"));
}

void tst_Program::shouldRunWithoutLinkWhenThePortIsTaken()
{
    QTcpServer holder;
    if (!holder.listen(QHostAddress::LocalHost, 10300))
        QSKIP("port 10300 is already in use on this machine");
    QVERIFY(startPanel());
    QVERIFY2(log.contains("[TcpServer] Server could not start"), log.constData());
    QCOMPARE(panel->state(), QProcess::Running);

    ::kill(panel->processId(), SIGTERM);
    QVERIFY(panel->waitForFinished(10000));
    QCOMPARE(panel->exitCode(), 0);
    QVERIFY(QFile::exists(settingsFile()));
}

QTEST_GUILESS_MAIN(tst_Program)
#include "tst_program.moc"

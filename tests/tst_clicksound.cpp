#include "controller.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

// Plays the knob click through a real sound server: a private PulseAudio
// daemon whose only sink writes everything it plays into a pipe, which the
// test reads to see the click's samples arrive.
class tst_ClickSound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void shouldPlayTheClickThroughTheSoundServerOnAKnobStep();

private:
    QString pactl(const QStringList &arguments);
    QString pipePath() const { return dir.filePath(QStringLiteral("played.fifo")); }

    QTemporaryDir dir;
    QProcess daemon;
    QString socketPath;
};

void tst_ClickSound::initTestCase()
{
    const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (pulseaudio.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty())
        QSKIP("PulseAudio is not installed; the README's test command installs it");

    QVERIFY(dir.isValid());
    socketPath = dir.filePath(QStringLiteral("native"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dir.path());
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir.filePath(QStringLiteral("run")));
    daemon.setProcessEnvironment(environment);
    daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon.start(pulseaudio, {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                              QStringLiteral("-n"), QStringLiteral("--disallow-exit"),
                              QStringLiteral("--log-level=error"),
                              QStringLiteral("--load=module-pipe-sink sink_name=lantrel_pipe format=s16le "
                                             "rate=44100 channels=2 file=") + pipePath(),
                              QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=")
                                  + socketPath});
    QVERIFY(daemon.waitForStarted(5000));

    // Everything below, the panel's audio included, talks to this daemon only.
    qputenv("HOME", dir.path().toLocal8Bit());
    qputenv("PULSE_RUNTIME_PATH", dir.filePath(QStringLiteral("run")).toLocal8Bit());
    qputenv("PULSE_SERVER", QByteArray("unix:") + socketPath.toLocal8Bit());
    QTRY_VERIFY_WITH_TIMEOUT(pactl({QStringLiteral("info")}).contains(QLatin1String("lantrel_pipe")), 10000);
    QVERIFY(QFile::exists(pipePath()));
}

void tst_ClickSound::cleanupTestCase()
{
    if (daemon.state() != QProcess::NotRunning) {
        daemon.terminate();
        if (!daemon.waitForFinished(5000))
            daemon.kill();
    }
}

QString tst_ClickSound::pactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(5000))
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

void tst_ClickSound::shouldPlayTheClickThroughTheSoundServerOnAKnobStep()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0) && QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    // Qt 6.4's PulseAudio output closes a stream as soon as its data is
    // written, before a sink with more latency than the 0.16 s click (this
    // pipe sink's is about 0.37 s) has played any of it.
    QSKIP("Qt 6.4 cuts a sample shorter than the sink's latency; the click is checked on the Qt 5 build");
#endif
    QProcess recorder;
    recorder.start(QStringLiteral("cat"), {pipePath()});
    QVERIFY(recorder.waitForStarted(5000));

    Controller controller;
    QList<QByteArray> lines;
    connect(&controller, &Controller::sendDataToLUA, this, [&lines](char *line) { lines.append(line); });

    // The sink plays silence, or nothing, until the click arrives.
    qint16 peak = 0;
    QByteArray pending;
    auto loudestSoFar = [&] {
        pending += recorder.readAllStandardOutput();
        const int whole = pending.size() & ~1;
        for (int offset = 0; offset < whole; offset += 2)
            peak = qMax<qint16>(peak, qAbs(qFromLittleEndian<qint16>(pending.constData() + offset)));
        pending.remove(0, whole);
        return peak;
    };
    QTest::qWait(300);
    QCOMPARE(loudestSoFar(), qint16(0));

    controller.frequencyUp(1);
    QCOMPARE(lines, QList<QByteArray>{"0|108.15\r\n"});
    QTRY_VERIFY_WITH_TIMEOUT(loudestSoFar() >= 2000, 10000);

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // The panel's own playback stream is known to the server. Qt 6 closes
    // the stream once the click has played, so there it is gone by now.
    QVERIFY(!pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")}).trimmed().isEmpty());
#endif
    recorder.kill();
    recorder.waitForFinished(5000);
}

QTEST_GUILESS_MAIN(tst_ClickSound)
#include "tst_clicksound.moc"

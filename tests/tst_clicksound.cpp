#include "controller.h"
#include "soundserver.h"
#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QMutex>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

// Plays the knob click through a real sound server: a private PulseAudio
// daemon whose only sink writes everything it plays into a pipe, which the
// test reads to see the click's samples arrive.
class tst_ClickSound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shouldPlayTheClickThroughTheSoundServerOnAKnobStep();
    // Last: what it plays reaches the sink with nobody reading it.
    void shouldLoadTheModuleAtTheNextClickOnceADescriptorIsFree();

private:
    QString pipePath() const { return server.filePath(QStringLiteral("played.fifo")); }

    SoundServer server;
};

void tst_ClickSound::initTestCase()
{
    // A run of one test in a process of its own, on this run's daemon.
    if (qEnvironmentVariableIsSet("LANTREL_CLICK_ALONE"))
        return;
    if (!SoundServer::isInstalled())
        LANTREL_SKIP_MISSING("PulseAudio is not installed; the README's test command installs it");
    QVERIFY(server.start(QStringLiteral("module-pipe-sink sink_name=lantrel_pipe format=s16le rate=44100 channels=2 file=")
                         + pipePath()));

    // Everything below, the panel's audio included, talks to this daemon only.
    const QProcessEnvironment environment = server.clientEnvironment();
    for (const char *name : {"HOME", "PULSE_RUNTIME_PATH", "PULSE_SERVER"})
        qputenv(name, environment.value(QLatin1String(name)).toLocal8Bit());
    QVERIFY(server.pactl({QStringLiteral("info")}).contains(QLatin1String("lantrel_pipe")));
    QVERIFY(QFile::exists(pipePath()));
}

namespace {

QMutex loggedMutex;
QStringList logged;

void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&loggedMutex);
    logged << message;
}

bool wasLogged(const QString &start)
{
    QMutexLocker lock(&loggedMutex);
    return std::any_of(logged.cbegin(), logged.cend(), [&start](const QString &line) { return line.startsWith(start); });
}

} // namespace

// A panel that has run out of descriptors (a flood of connections, say)
// cannot load the sound module at its first click; once descriptors are
// free again, the next click loads it and plays. It runs in a process of
// its own, where the module is not loaded yet.
void tst_ClickSound::shouldLoadTheModuleAtTheNextClickOnceADescriptorIsFree()
{
#ifdef LANTREL_SANITIZED
    QSKIP("UndefinedBehaviorSanitizer's type checks misfire in a process with no descriptor free");
#endif
    if (!qEnvironmentVariableIsSet("LANTREL_CLICK_ALONE")) {
        QProcess alone;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LANTREL_CLICK_ALONE"), QStringLiteral("1"));
        alone.setProcessEnvironment(environment);
        alone.setProcessChannelMode(QProcess::MergedChannels);
        alone.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(QTest::currentTestFunction())});
        QVERIFY(alone.waitForFinished(60000));
        const QByteArray output = alone.readAll();
        QVERIFY2(alone.exitCode() == 0 && output.contains("Totals: 3 passed, 0 failed"), output.right(800).constData());
        return;
    }
    Controller controller;
    const QtMessageHandler testHandler = qInstallMessageHandler(keepMessage);
    auto restoreHandler = qScopeGuard([testHandler] { qInstallMessageHandler(testHandler); });
    rlimit before;
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &before) == 0);
    auto restoreLimit = qScopeGuard([before] { ::setrlimit(RLIMIT_NOFILE, &before); });
    // Every descriptor under a low limit is taken, whatever the process
    // already holds; the test then gives them back one at a time.
    rlimit low = before;
    low.rlim_cur = std::min<rlim_t>(before.rlim_cur, 256);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &low) == 0);
    QVector<int> taken;
    auto giveBack = qScopeGuard([&taken] {
        for (int descriptor : qAsConst(taken))
            ::close(descriptor);
    });
    for (int descriptor; (descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.append(descriptor);
    QCOMPARE(errno, EMFILE);
    auto logSoFar = [] {
        QMutexLocker lock(&loggedMutex);
        return logged.join(QLatin1Char('\n')).toLocal8Bit();
    };

    // None free: not even the sound's thread can start.
    controller.frequencyUp(1);
    QVERIFY2(wasLogged(QStringLiteral("Lantrel: no descriptor is free for the click sound")), logSoFar().constData());
    // One: the thread starts and takes it for its wake-ups, and the module finds none.
    ::close(taken.takeLast());
    controller.frequencyUp(1);
    QTRY_VERIFY2(wasLogged(QStringLiteral("Lantrel: the click sound module could not be loaded (")),
                 logSoFar().constData());

    for (int descriptor : qAsConst(taken))
        ::close(descriptor);
    taken.clear();
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &before) == 0);
    controller.frequencyUp(1);
    QTRY_VERIFY_WITH_TIMEOUT(wasLogged(QStringLiteral("Lantrel: the click sound module is loaded now")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(
        !server.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")}).trimmed().isEmpty(),
        10000);
}

void tst_ClickSound::shouldPlayTheClickThroughTheSoundServerOnAKnobStep()
{
    QProcess recorder;
    recorder.start(QStringLiteral("cat"), {pipePath()});
    QVERIFY(recorder.waitForStarted(5000));

    Controller controller;
    QList<QByteArray> lines;
    connect(&controller, &Controller::sendDataToLUA, this, [&lines](const QByteArray &line) { lines.append(line); });

    // The sink plays silence, or nothing, until the click arrives.
    qint16 peak = 0;
    int quietSamples = 0; // since the last one that could be heard
    qint64 samples = 0;
    QByteArray pending;
    auto loudestSoFar = [&] {
        pending += recorder.readAllStandardOutput();
        const int whole = pending.size() & ~1;
        for (int offset = 0; offset < whole; offset += 2) {
            const qint16 level = qAbs(qFromLittleEndian<qint16>(pending.constData() + offset));
            peak = qMax(peak, level);
            quietSamples = level > 100 ? 0 : quietSamples + 1;
            ++samples;
        }
        pending.remove(0, whole);
        return peak;
    };
    QCOMPARE(loudestSoFar(), qint16(0));

    // This pipe sink holds about 0.37 s of sound, more than the 0.16 s
    // click: a stream closed as soon as its data is handed over is never
    // heard here.
    QElapsedTimer sincePress;
    sincePress.start();
    controller.frequencyUp(1);
    QCOMPARE(lines, QList<QByteArray>{"0|108.15\r\n"});
    QTRY_VERIFY_WITH_TIMEOUT(loudestSoFar() >= 2000, 10000);
    qInfo("press to the click at the sink: %lld ms (the first click also loads the sound module)",
          sincePress.elapsed());

    // The panel's own playback stream is known to the server.
    QVERIFY(!server.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")}).trimmed().isEmpty());

    // A second click, with the module loaded and the stream known, once the
    // first has passed: 0.2 s of quiet is longer than the whole click. (The
    // sink may stop writing soon after that when nothing plays.)
    QTRY_VERIFY2_WITH_TIMEOUT((loudestSoFar(), quietSamples > 44100 * 2 / 5),
                              qPrintable(QStringLiteral("%1 samples at the sink, the last %2 quiet")
                                             .arg(samples)
                                             .arg(quietSamples)),
                              10000);
    peak = 0;
    sincePress.restart();
    controller.frequencyUp(1);
    QTRY_VERIFY_WITH_TIMEOUT(loudestSoFar() >= 2000, 10000);
    qInfo("press to the click at the sink, again: %lld ms", sincePress.elapsed());
    recorder.kill();
    recorder.waitForFinished(5000);
}

QTEST_GUILESS_MAIN(tst_ClickSound)
#include "tst_clicksound.moc"

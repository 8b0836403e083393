#ifndef SOUNDSERVER_H
#define SOUNDSERVER_H

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// A private PulseAudio daemon with one sink, reached only through the
// environment it returns: nothing a test plays reaches the user's own sound
// server.
class SoundServer
{
public:
    ~SoundServer()
    {
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            if (!daemon.waitForFinished(5000))
                daemon.kill();
        }
    }

    static bool isInstalled()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
            && !QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty();
    }

    // Starts the daemon with the given sink module ("module-null-sink ...")
    // and waits until it answers; false when it does not.
    bool start(const QString &sinkModule)
    {
        if (!dir.isValid())
            return false;
        environment.insert(QStringLiteral("HOME"), dir.path());
        environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir.filePath(QStringLiteral("run")));
        daemon.setProcessEnvironment(environment);
        daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon.start(QStandardPaths::findExecutable(QStringLiteral("pulseaudio")),
                     {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                      QStringLiteral("--disallow-exit"), QStringLiteral("--log-level=error"),
                      QStringLiteral("--load=") + sinkModule,
                      QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=")
                          + dir.filePath(QStringLiteral("native"))});
        if (!daemon.waitForStarted(5000))
            return false;
        environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + dir.filePath(QStringLiteral("native")));
        return QTest::qWaitFor([this] { return pactl({QStringLiteral("info")}).contains(QLatin1String("Server Name")); },
                               10000);
    }

    // What a client needs to talk to this daemon only.
    QProcessEnvironment clientEnvironment() const
    {
        QProcessEnvironment client = QProcessEnvironment::systemEnvironment();
        for (const QString &name : environment.keys())
            client.insert(name, environment.value(name));
        return client;
    }

    QString pactl(const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(clientEnvironment());
        process.start(QStringLiteral("pactl"), arguments);
        if (!process.waitForFinished(5000))
            return QString();
        return QString::fromLocal8Bit(process.readAllStandardOutput());
    }

    QString filePath(const QString &name) const { return dir.filePath(name); }

private:
    QTemporaryDir dir;
    QProcess daemon;
    QProcessEnvironment environment;
};

#endif // SOUNDSERVER_H

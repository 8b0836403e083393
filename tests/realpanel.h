#ifndef REALPANEL_H
#define REALPANEL_H

#include "testsupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

// The real lantrel program, run as a pilot's session runs it: its home,
// settings and runtime folder (and so its single-instance lock) in a
// throw-away folder, the test's own link port, no sound server. Its output
// and errors are kept in log, which a failed test prints. Every test that
// runs the program runs it through this.
class RealPanel : public QProcess
{
public:
    // Offscreen, or on the display the test itself runs on (X or Wayland).
    enum Platform { Offscreen, TestsDisplay };

    explicit RealPanel(Platform platform = Offscreen)
    {
        QProcessEnvironment environment = panelEnvironment(home.path());
        if (platform == Offscreen)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        setProcessEnvironment(environment);
        setProcessChannelMode(QProcess::MergedChannels);
    }

    ~RealPanel() override
    {
        if (state() != QProcess::NotRunning) {
            // A killed wrapper may leave the panel running without it.
            if (!wrapper.isEmpty() && panelPid() > 0)
                ::kill(pid_t(panelPid()), SIGKILL);
            kill();
            waitForFinished(5000);
        }
        if (QTest::currentTestFailed())
            qInfo("The panel said:\n%s", readLog().constData());
    }

    void setEnvironment(const QString &name, const QString &value)
    {
        QProcessEnvironment environment = processEnvironment();
        environment.insert(name, value);
        setProcessEnvironment(environment);
    }

    void unsetEnvironment(const QString &name)
    {
        QProcessEnvironment environment = processEnvironment();
        environment.remove(name);
        setProcessEnvironment(environment);
    }

    QString settingsFile() const { return home.filePath(QStringLiteral("config/Brimwick/Lantrel.conf")); }
    QString runtimeFolder() const { return home.filePath(QStringLiteral("runtime")); }

    QVariant stored(const QString &key) const
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        return settings.value(key);
    }

    // Starts the program (under the wrapper, if any) on the test's port,
    // with the given arguments after it; returns at once.
    void run(const QStringList &arguments = QStringList())
    {
        runWith(QStringList{QStringLiteral("--port"), QString::number(testPort())} + arguments);
    }

    // The same with exactly the given arguments, for a test of the command
    // line itself.
    void runWith(const QStringList &arguments)
    {
        QStringList command = wrapper;
        command << lantrelBinary() << arguments;
        start(command.takeFirst(), command);
    }

    // Starts it and waits until its link server has tried to listen, which
    // happens once the window is built.
    bool runUntilListening(const QStringList &arguments = QStringList())
    {
        run(arguments);
        return waitForStarted(10000) && waitForLog("[TcpServer] Server");
    }

    // Everything the program has said so far.
    const QByteArray &readLog()
    {
        log += readAll();
        return log;
    }

    bool waitForLog(const QByteArray &text, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return readLog().contains(text); }, timeoutMs);
    }

    // Ends the program as a logout does; true when it exited cleanly.
    bool stop(int timeoutMs = 10000)
    {
        ::kill(pid_t(panelPid()), SIGTERM);
        return waitForFinished(timeoutMs) && exitStatus() == QProcess::NormalExit && exitCode() == 0;
    }

    // The program's own process, below the wrapper if there is one.
    qint64 panelPid() const
    {
        if (wrapper.isEmpty()
            || QFileInfo(QStringLiteral("/proc/%1/exe").arg(processId())).canonicalFilePath()
                == QFileInfo(lantrelBinary()).canonicalFilePath())
            return processId();
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(processId()));
        if (!children.open(QIODevice::ReadOnly))
            return 0;
        return children.readAll().trimmed().split(' ').value(0).toLongLong();
    }

    // A later launch in the same session, with the same arguments before
    // the given ones; its output and errors kept apart.
    std::unique_ptr<QProcess> launch(const QStringList &arguments = QStringList()) const
    {
        auto later = std::make_unique<QProcess>();
        later->setProcessEnvironment(processEnvironment());
        later->start(lantrelBinary(),
                     QStringList{QStringLiteral("--port"), QString::number(testPort())} + arguments);
        return later;
    }

    QTemporaryDir home;
    // A program the panel runs under (strace, unshare, sh -c "ulimit …"),
    // with its arguments.
    QStringList wrapper;

private:
    QByteArray log;
};

// A script connected to the panel on the test's port.
inline bool connectScript(QTcpSocket &script)
{
    script.connectToHost(QHostAddress::LocalHost, testPort());
    return script.waitForConnected(5000);
}

// The next line the panel sends the script, or nothing after five seconds.
inline QByteArray nextLine(QTcpSocket &script)
{
    if (!QTest::qWaitFor([&script] { return script.canReadLine(); }, 5000))
        return QByteArray();
    return script.readLine();
}

// Waits until a process the test talks to (a stand-in simulator) has
// printed text. seen holds what it printed that no wait has matched yet;
// what came before the text is handed back in before, and both leave seen.
inline bool waitForOutput(QProcess *process, QByteArray &seen, const QByteArray &text, int timeoutMs = 10000,
                          QByteArray *before = nullptr)
{
    return QTest::qWaitFor(
        [&] {
            seen += process->readAll();
            const int at = seen.indexOf(text);
            if (at < 0)
                return false;
            if (before)
                *before = seen.left(at);
            seen.remove(0, at + text.size());
            return true;
        },
        timeoutMs);
}

// One command line to such a process.
inline void tell(QProcess *process, const QByteArray &command)
{
    process->write(command + '\n');
    process->waitForBytesWritten(5000);
}

#endif // REALPANEL_H

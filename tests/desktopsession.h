#ifndef DESKTOPSESSION_H
#define DESKTOPSESSION_H

#include "panelprocess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <signal.h>
#include <vector>

// A window manager on the test's X server and the simulator's stand-in
// windows (xlogo: a plain X client that takes the focus and goes full
// screen when the window manager says so), as a pilot's desktop has them.
// Each window manager runs in a session of its own, a process group ended
// whole: xfwm4 and Mutter come with a bus and helpers.
class DesktopSession
{
public:
    ~DesktopSession()
    {
        for (auto &window : windows) {
            window->kill();
            window->waitForFinished(5000);
        }
        endManagers();
    }

    static bool available(const QString &manager)
    {
        return !QStandardPaths::findExecutable(manager).isEmpty()
            && !QStandardPaths::findExecutable(QStringLiteral("xlogo")).isEmpty()
            && !QStandardPaths::findExecutable(QStringLiteral("wmctrl")).isEmpty()
            && !QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty();
    }

    // Starts the window manager, or replaces the running one with a new
    // instance of it (as "openbox --replace" does after a change of theme).
    bool startManager(const QString &name)
    {
        manager = name;
        const bool replacing = !managers.empty();
        const QString previous = managerWindow();
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        QStringList command;
        QString ready;
        // Openbox names itself on the root window before it manages
        // anything, and a window mapped in between is never managed: it
        // runs the startup command only once it is ready for windows.
        QTemporaryDir flags;
        if (name == QLatin1String("openbox")) {
            ready = flags.filePath(QStringLiteral("ready"));
            command = QStringList{QStringLiteral("openbox"), QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                       QStringLiteral("touch ") + ready};
        } else if (name == QLatin1String("xfwm4")) {
            // It reads its settings over the session bus, which it must have.
            command = QStringList{QStringLiteral("dbus-run-session"), QStringLiteral("--"), QStringLiteral("xfwm4"),
                       QStringLiteral("--compositor=off"), QStringLiteral("--sm-client-disable")};
        } else if (name == QLatin1String("mutter")) {
            command = QStringList{QStringLiteral("dbus-run-session"), QStringLiteral("--"), QStringLiteral("mutter"),
                       QStringLiteral("--x11"), QStringLiteral("--sm-disable")};
        } else if (name == QLatin1String("kwin_x11")) {
            // Compositing off, as on a pilot's machine that gives the
            // simulator the whole graphics card, and two desktops, as
            // Plasma offers them.
            if (!replacing && !writeKWinSettings())
                return false;
            command = QStringList{QStringLiteral("env"), QStringLiteral("KWIN_COMPOSE=N"), QStringLiteral("dbus-run-session"),
                       QStringLiteral("--"), QStringLiteral("kwin_x11")};
            if (replacing)
                command << QStringLiteral("--replace");
        } else {
            command = QStringList{name};
        }
        // Mutter's --replace waits, without a limit, for the old one to
        // go, which a loaded machine's old Mutter did not do within a
        // minute; fluxbox has no --replace: each is ended first, and the
        // new one takes over the windows as after a crash.
        const bool endedFirst = replacing && (name == QLatin1String("mutter") || name == QLatin1String("fluxbox"));
        if (endedFirst)
            endManagers();
        else if (replacing && name != QLatin1String("kwin_x11"))
            command << QStringLiteral("--replace");
        process->start(QStringLiteral("setsid"), command);
        if (!process->waitForStarted(SetUpMs)) {
            qWarning("set-up: %s did not start: %s", qPrintable(name), qPrintable(process->errorString()));
            return false;
        }
        QProcess *started = process.get();
        managers.push_back(std::move(process));
        // A manager that exits (another one would not let go) ends the wait.
        const auto exited = [started, &name] {
            if (started->state() == QProcess::Running)
                return false;
            qWarning("set-up: %s exited with status %d", qPrintable(name), started->exitCode());
            return true;
        };
        if (!ready.isEmpty()) {
            return settle(QStringLiteral("openbox ready for windows (it ran its --startup command)"),
                          [&] { return QFile::exists(ready) || exited(); }, SetUpMs)
                && QFile::exists(ready);
        }
        // The others are ready once they name themselves on the root window;
        // a replacing one, once that name is its own (one started after the
        // old one ended may get the old check window's id again, and the
        // old window's name went with it).
        const QString expected = managerName(name);
        bool named = false;
        return settle(QStringLiteral("%1 names itself \"%2\" on the root window").arg(name, expected),
                      [&] {
                          named = runTool(QStringLiteral("wmctrl"), {QStringLiteral("-m")}).contains(expected)
                              && (!replacing || endedFirst || managerWindow() != previous);
                          return named || exited();
                      },
                      replacing ? 2 * SetUpMs : SetUpMs)
            && named;
    }

    // A stand-in simulator window, shown and given the focus as a pilot's
    // click would: through the window manager. Its id, or nothing.
    QString startSimulator(const QString &title = QStringLiteral("Stand-in simulator"))
    {
        auto window = std::make_unique<QProcess>();
        window->start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("1024x768+0+0"),
                                                QStringLiteral("-title"), title});
        if (!window->waitForStarted(SetUpMs)) {
            qWarning("set-up: xlogo did not start: %s", qPrintable(window->errorString()));
            return QString();
        }
        QProcess *started = window.get();
        windows.push_back(std::move(window));
        const QString pattern = QLatin1Char('^') + title + QLatin1Char('$');
        QString id;
        const bool managed = settle(
            QStringLiteral("the window \"%1\" mapped and managed in the Normal state").arg(title),
            [&] {
                id = visibleWindow(pattern);
                return !id.isEmpty() && state(id).contains(QLatin1String("Normal"));
            },
            SetUpMs, [&] {
                // Whether the client is there at all, its window made but
                // never mapped by the manager, or mapped but not managed.
                const QString made = xdotool({QStringLiteral("search"), QStringLiteral("--name"), pattern});
                return QStringLiteral("it is \"%1\", in \"%2\"; xlogo %3, said \"%4\"; windows of that name, mapped or "
                                      "not: \"%5\" (%6); the manager's client list: %7")
                    .arg(id, id.isEmpty() ? QString() : state(id),
                         started->state() == QProcess::Running ? QStringLiteral("runs")
                                                               : QStringLiteral("exited %1").arg(started->exitCode()),
                         QString::fromLocal8Bit(started->readAllStandardError()).trimmed(), made,
                         made.isEmpty() ? QString()
                                        : runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), made.section(QLatin1Char('\n'), 0, 0)})
                                              .section(QLatin1String("Map State: "), 1).section(QLatin1Char('\n'), 0, 0),
                         runTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")}));
            });
        if (!managed || !activate(id))
            return QString();
        return id;
    }

    // Ends a stand-in as a crash or a quit would.
    void quitSimulator(int index)
    {
        windows.at(size_t(index))->kill();
        windows.at(size_t(index))->waitForFinished(5000);
    }

    // Gives a window the focus through the window manager, as a pager does,
    // asking again while the manager has not done it (a busy manager may
    // take a request for a window it is still managing as void).
    bool activate(const QString &window)
    {
        return settle(QStringLiteral("window %1 activated").arg(window), [&] {
            if (activeWindow() == window)
                return true;
            xdotool({QStringLiteral("windowactivate"), window});
            return QTest::qWaitFor([&] { return activeWindow() == window; }, 1000);
        }, SetUpMs);
    }

    static bool setFullScreen(const QString &window, bool on)
    {
        runTool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), window, QStringLiteral("-b"),
                                           on ? QStringLiteral("add,fullscreen") : QStringLiteral("remove,fullscreen")});
        return settle(QStringLiteral("window %1 %2 full screen").arg(window, on ? QLatin1String("in") : QLatin1String("out of")),
                      [&] { return isFullScreen(window) == on; }, SetUpMs,
                      [&] { return runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")}); });
    }

    static bool isFullScreen(const QString &window)
    {
        return runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")})
            .contains(QLatin1String("_NET_WM_STATE_FULLSCREEN"));
    }

    // "Normal" or "Iconic" as the window manager keeps it, or nothing.
    static QString state(const QString &window)
    {
        return runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_STATE")});
    }

    // Mapped on the screen, as X says: not withdrawn, iconic or on another
    // desktop.
    static bool isViewable(const QString &window)
    {
        return runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window})
            .contains(QLatin1String("Map State: IsViewable"));
    }

    // The window holding the focus as the window manager announces it, in
    // xdotool's decimal form.
    static QString activeWindow()
    {
        return xdotool({QStringLiteral("getactivewindow")});
    }

    static int desktopOf(const QString &window)
    {
        const QString value = runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_DESKTOP")});
        return value.section(QLatin1String("= "), 1).toInt();
    }

    static int currentDesktop()
    {
        return xdotool({QStringLiteral("get_desktop")}).toInt();
    }

    // The managed windows from the bottom up, as the window manager stacks
    // them, in xdotool's decimal form.
    static QStringList stacking()
    {
        const QString value =
            runTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
        QStringList windows;
        for (const QString &id : value.section(QLatin1Char('#'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            windows << QString::number(id.trimmed().toULong(nullptr, 16));
        return windows;
    }

    QString manager;

    // How long a set-up step may take: each is a wait for a condition,
    // over at once when it holds; a window manager on a machine loaded
    // with the other tests' builds and programs has taken 10 s and more.
    static constexpr int SetUpMs = 30000;

    // Waits for a set-up step's condition; when it does not come, says
    // which step, what it waited for, what the step itself saw, and what
    // the desktop looked like.
    static bool settle(const QString &step, const std::function<bool()> &condition, int timeoutMs,
                       const std::function<QString()> &seen = {})
    {
        if (QTest::qWaitFor(condition, timeoutMs))
            return true;
        QFile load(QStringLiteral("/proc/loadavg"));
        const QByteArray loadAverage = load.open(QIODevice::ReadOnly) ? load.readAll().trimmed() : QByteArray();
        auto oneLine = [](QString text) { return text.replace(QLatin1Char('\n'), QLatin1String("; ")); };
        qWarning("set-up step failed after %d s: %s%s\n  window manager: %s\n  focus on: %s\n  stacking: %s\n"
                 "  windows: %s\n  load average: %s",
                 timeoutMs / 1000, qPrintable(step), seen ? qPrintable(QStringLiteral(" (") + seen() + QLatin1Char(')')) : "",
                 qPrintable(oneLine(runTool(QStringLiteral("wmctrl"), {QStringLiteral("-m")}))),
                 qPrintable(activeWindow()), qPrintable(stacking().join(QLatin1Char(' '))),
                 qPrintable(oneLine(runTool(QStringLiteral("wmctrl"), {QStringLiteral("-l")}))), loadAverage.constData());
        return false;
    }

private:
    // The name each manager gives itself on its check window.
    static QString managerName(const QString &command)
    {
        if (command == QLatin1String("xfwm4"))
            return QStringLiteral("Xfwm4");
        if (command == QLatin1String("mutter"))
            return QStringLiteral("Mutter");
        if (command == QLatin1String("kwin_x11"))
            return QStringLiteral("KWin");
        if (command == QLatin1String("fluxbox"))
            return QStringLiteral("Fluxbox");
        return QStringLiteral("IceWM");
    }

    static bool writeKWinSettings()
    {
        QFile settings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                       + QStringLiteral("/kwinrc"));
        if (!QDir().mkpath(QFileInfo(settings).absolutePath()) || !settings.open(QIODevice::WriteOnly)) {
            qWarning("set-up: cannot write %s", qPrintable(settings.fileName()));
            return false;
        }
        settings.write("[Compositing]\nEnabled=false\n\n[Desktops]\nNumber=2\nRows=1\n");
        return true;
    }

    static QString managerWindow()
    {
        return runTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    }

    void endManagers()
    {
        for (auto &process : managers) {
            // One that has ended (a replaced one) has no group left, and
            // -0 would be the test's own.
            if (process->processId() > 0)
                ::kill(-pid_t(process->processId()), SIGKILL);
            process->waitForFinished(5000);
        }
        const bool ended = !managers.empty();
        managers.clear();
        // Gone from the X server too, which tells a client's end only when
        // it next reads the client's socket: until then the dead manager
        // still holds the root window's redirection, and a window mapped
        // meanwhile sends its map request to it, to be lost, and is never
        // managed by the next manager, whose name the test would already
        // read on the dead one's check window.
        if (ended)
            settle(QStringLiteral("the ended window manager gone from the X server"),
                   [] { return runTool(QStringLiteral("wmctrl"), {QStringLiteral("-m")}).isEmpty(); },
                   SetUpMs);
    }

    std::vector<std::unique_ptr<QProcess>> managers;
    std::vector<std::unique_ptr<QProcess>> windows;
};

#endif // DESKTOPSESSION_H

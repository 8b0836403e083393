#ifndef DESKTOPSESSION_H
#define DESKTOPSESSION_H

#include "panelprocess.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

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
            && (manager == QLatin1String("openbox")
                || !QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty());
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
        } else {
            command = QStringList{QStringLiteral("dbus-run-session"), QStringLiteral("--"), QStringLiteral("mutter"),
                       QStringLiteral("--x11"), QStringLiteral("--sm-disable")};
        }
        // Mutter's --replace waits, without a limit, for the old one to
        // go, which a loaded machine's old Mutter did not do within a
        // minute: it is ended first, and the new one takes over the
        // windows as after a crash.
        const bool endedFirst = replacing && name == QLatin1String("mutter");
        if (endedFirst)
            endManagers();
        else if (replacing)
            command << QStringLiteral("--replace");
        process->start(QStringLiteral("setsid"), command);
        if (!process->waitForStarted(5000))
            return false;
        managers.push_back(std::move(process));
        if (!ready.isEmpty())
            return QTest::qWaitFor([&ready] { return QFile::exists(ready); }, 15000);
        // The others are ready once they name themselves on the root window;
        // a replacing one, once that name is its own (one started after the
        // old one ended may get the old check window's id again, and the
        // old window's name went with it).
        const QString expected = name == QLatin1String("xfwm4") ? QStringLiteral("Xfwm4") : QStringLiteral("Mutter");
        return QTest::qWaitFor(
            [&] {
                return runTool(QStringLiteral("wmctrl"), {QStringLiteral("-m")}).contains(expected)
                    && (!replacing || endedFirst || managerWindow() != previous);
            },
            replacing ? 60000 : 20000);
    }

    // A stand-in simulator window, shown and given the focus as a pilot's
    // click would: through the window manager. Its id, or nothing.
    QString startSimulator(const QString &title = QStringLiteral("Stand-in simulator"))
    {
        auto window = std::make_unique<QProcess>();
        window->start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("1024x768+0+0"),
                                                QStringLiteral("-title"), title});
        if (!window->waitForStarted(5000))
            return QString();
        windows.push_back(std::move(window));
        const QString pattern = QLatin1Char('^') + title + QLatin1Char('$');
        QString id;
        const bool managed = QTest::qWaitFor(
            [&] {
                id = visibleWindow(pattern);
                return !id.isEmpty() && state(id).contains(QLatin1String("Normal"));
            },
            10000);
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

    bool activate(const QString &window)
    {
        return QTest::qWaitFor(
            [&] {
                xdotool({QStringLiteral("windowactivate"), window});
                return activeWindow() == window;
            },
            5000);
    }

    static bool setFullScreen(const QString &window, bool on)
    {
        runTool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), window, QStringLiteral("-b"),
                                           on ? QStringLiteral("add,fullscreen") : QStringLiteral("remove,fullscreen")});
        return QTest::qWaitFor([&] { return isFullScreen(window) == on; }, 5000);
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

private:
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
        managers.clear();
    }

    std::vector<std::unique_ptr<QProcess>> managers;
    std::vector<std::unique_ptr<QProcess>> windows;
};

#endif // DESKTOPSESSION_H

#include "commandline.h"
#include "controlsdialog.h"
#include "desktopscale.h"
#include "hookup.h"
#include "linknetwork.h"
#include "logoutput.h"
#include "mainwindow.h"
#include "platformchoice.h"
#include "quitsignals.h"
#include "settingsstore.h"
#include "simulatorlinks.h"
#include "singleinstance.h"
#include "standarddescriptors.h"
#include "tcpserver.h"
#include "usermessage.h"
#include "version.h"

#include <QApplication>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    openStandardDescriptors();
    QCoreApplication::setApplicationName(QStringLiteral("Lantrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LANTREL_VERSION));

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    CommandLine commandLine(LinkPort);
    if (!commandLine.parse(arguments)) {
        tellUser(QStringLiteral("Lantrel: %1 (lantrel --help lists the options)").arg(commandLine.errorText()));
        return 1;
    }
    LinkNetwork network;
    if (commandLine.setsNetwork()) {
        const QString problem = network.read(commandLine.listenText(), commandLine.allowTexts());
        if (!problem.isEmpty()) {
            tellUser(QStringLiteral("Lantrel: %1 (lantrel --help lists the options)").arg(problem));
            return 1;
        }
    }
    QString simulatorProblem;
    SimulatorChoice simulator;
    if (commandLine.setsSimulator()) {
        simulator = SimulatorChoice::read(commandLine.simulatorText(), commandLine.simulatorAddressText(),
                                          &simulatorProblem);
        if (!simulatorProblem.isEmpty()) {
            tellUser(QStringLiteral("Lantrel: %1 (lantrel --help lists the options)").arg(simulatorProblem));
            return 1;
        }
    }
    if (commandLine.asksForText()) {
        QCoreApplication textOnly(argc, argv);
        commandLine.showText();
    }
    // An installer about to replace or remove the program's files asks the
    // running panel to end, and waits: no display needed.
    if (commandLine.quits()) {
        QCoreApplication quitOnly(argc, argv);
        SingleInstance instance;
        switch (instance.claim(commandLine.port(), "quit")) {
        case SingleInstance::First:
            std::puts("No Lantrel panel is running.");
            return 0;
        case SingleInstance::Answered:
            if (!instance.waitUntilGone(15000)) {
                std::fprintf(stderr, "Lantrel was asked to end but is still running.\n");
                return 1;
            }
            std::puts("The running Lantrel panel has ended; its settings are written.");
            return 0;
        case SingleInstance::NotAnswering:
            std::fprintf(stderr, "Lantrel is running but not answering (pid %lld); end it (kill %lld).\n",
                         instance.runningPid(), instance.runningPid());
            return 1;
        }
    }
    // A simulator's hook-up is a matter of files: no panel, no display, and
    // nothing of a running panel is touched.
    if (commandLine.hooksUp() || commandLine.unhooks()) {
        Simulator simulator = Simulator::XPlane;
        HookUp::simulatorNamed(commandLine.hookUpSimulator(), &simulator);
        return HookUp::runCommand(simulator, commandLine.hooksUp(), commandLine.hookUpFolder(), commandLine.port());
    }

    if (commandLine.scale() > 0) {
        // The pilot's own factor, exactly: not multiplied by the desktop's.
        qputenv("QT_SCALE_FACTOR", QByteArray::number(commandLine.scale()));
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    }

    LogOutput logOutput;
    // Wayland beside X, and X's own scale, are matters of Linux desktops: on
    // Windows, DISPLAY and WAYLAND_DISPLAY are whatever Wine, WSL or Cygwin
    // left behind, and Windows has its own platform and scale.
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    const PlatformChoice platform = choosePlatform(platformEnvironment(), arguments.mid(1));
#else
    const PlatformChoice platform{};
#endif
    if (!platform.platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform.platform);
    // Follow the desktop's scale as Qt 6 does by itself, with Qt 6's
    // rounding, so that both builds show a scaled desktop the same panel. On
    // X11 that scale is Xft.dpi and nothing else: Qt 5 would otherwise scale
    // by the screen's physical size (a server that reports 100 dpi would get
    // a blurred 104 % panel). The user's QT_*SCALE* variables still win.
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    const QByteArray chosenPlatform = qgetenv("QT_QPA_PLATFORM");
    const bool onX11 = chosenPlatform.startsWith("xcb")
        || (chosenPlatform.isEmpty() && qEnvironmentVariableIsSet("DISPLAY"));
#else
    const bool onX11 = false;
#endif
    std::unique_ptr<XDesktopScale> desktopScale;
    if (onX11)
        desktopScale = std::make_unique<XDesktopScale>();
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, !desktopScale || desktopScale->dpi() > 0);
#endif
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    // The panel draws nothing with OpenGL, yet Qt's X11 plugin loads the
    // OpenGL libraries when the first window shows, which costs start-up
    // time and memory (bench/README.md). A user's own choice still wins.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(argc, argv);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    desktopScale.reset();
#endif
    if (!platform.reason.isEmpty())
        qInfo("%s", qPrintable(platform.reason));
    QGuiApplication::setDesktopFileName(QStringLiteral(LANTREL_APP_ID));

    auto instance = std::make_unique<SingleInstance>();
    switch (instance->claim(commandLine.port(), commandLine.setsUpControls() ? "controls" : "show")) {
    case SingleInstance::First:
        break;
    case SingleInstance::Answered:
        if (commandLine.setsUpControls()) {
            std::puts("Lantrel is running: its hardware controls dialog is open.");
            return 0;
        }
        if (!instance->runningShown()) {
            tellUser(QStringLiteral("Lantrel is running, but the window manager did not show its panel again; "
                                    "restore it from the taskbar or the window list."));
            return 1;
        }
        std::puts("Lantrel is already running: its panel was brought to the front.");
        if (instance->runningPort() != commandLine.port()) {
            std::printf("It links on port %u, its own; --port %u applies only to a panel started when none is "
                        "running.\n",
                        unsigned(instance->runningPort()), unsigned(commandLine.port()));
        }
        return 0;
    case SingleInstance::NotAnswering:
#ifdef Q_OS_WIN
        tellUser(QStringLiteral("Lantrel is running but not answering (pid %1); end it (taskkill /f /pid %1) and "
                                "start it again.")
                     .arg(instance->runningPid()));
#else
        tellUser(QStringLiteral("Lantrel is running but not answering (pid %1); end it (kill %1) and start it again.")
                     .arg(instance->runningPid()));
#endif
        return 1;
    }
    if (commandLine.setsUpControls()) {
        // No panel runs: the dialog alone, which saves the file. It lets go
        // of the single instance, so a panel started meanwhile starts.
        instance.reset();
        SettingsStore store;
        ControlsDialog dialog(Bindings::from(store.readControls()), nullptr, commandLine.port());
        dialog.setKeepsPlace(store.readWindow().locked);
        if (!commandLine.setsSimulator()) {
            const LinkSettings link = store.readLink();
            QString problem;
            simulator = SimulatorChoice::read(link.simulator, link.simulatorAddress, &problem);
        }
        dialog.setNetworkChoice(simulator.describe());
        if (dialog.exec() != QDialog::Accepted)
            return 0;
        SettingsChange change;
        change.controls = dialog.controls();
        change.window = WindowSettings{dialog.keepsPlace()};
        return store.write(change) ? 0 : 1;
    }
    // The network beyond loopback: the command line's, or else the settings
    // file's, for a panel started from the menu.
    QString linkSettingsProblem;
    if (!commandLine.setsNetwork()) {
        const SettingsStore store;
        const LinkSettings link = store.readLink();
        for (const QString &problem : link.problems)
            qWarning("Lantrel: the settings file %s: %s", qPrintable(store.fileName()), qPrintable(problem));
        const QString problem = network.read(link.listen, link.allow, LinkSource::Settings);
        if (!problem.isEmpty()) {
            qWarning("Lantrel: the settings file %s: [Link] is not used, the link stays on this computer: %s",
                     qPrintable(store.fileName()), qPrintable(problem));
            linkSettingsProblem = problem;
            network = LinkNetwork();
        }
    }
    if (!network.warning.isEmpty())
        qWarning("Lantrel: %s", qPrintable(network.warning));
    // Which simulator, and where: the command line's, or the settings'.
    if (!commandLine.setsSimulator()) {
        const SettingsStore store;
        const LinkSettings link = store.readLink();
        simulator = SimulatorChoice::read(link.simulator, link.simulatorAddress, &simulatorProblem);
        if (!simulatorProblem.isEmpty()) {
            qWarning("Lantrel: the settings file %s: [Link] %s; the panel looks for every simulator on this computer",
                     qPrintable(store.fileName()), qPrintable(simulatorProblem));
            simulator = SimulatorChoice();
        }
    }
    QuitSignals quitSignals;
    MainWindow window(nullptr, commandLine.port(), network.listen, network.allowed);
    // Started from the menu, the pilot sees no log: the LUA LED says it.
    if (!linkSettingsProblem.isEmpty())
        window.setLinkNote(QStringLiteral("the settings' [Link] is not used: ") + linkSettingsProblem);
    else if (!simulatorProblem.isEmpty())
        window.setLinkNote(QStringLiteral("the settings' [Link]: ") + simulatorProblem);
    window.linkSimulators(simulator);
    QObject::connect(instance.get(), &SingleInstance::showRequested, &window, &MainWindow::bringToFront);
    QObject::connect(&window, &MainWindow::broughtToFront, instance.get(), &SingleInstance::answerShow);
#if QT_CONFIG(sessionmanager)
    // The end of the desktop session (a Windows logoff or shutdown, an X11
    // session manager's logout) may end the process as soon as it has been
    // asked to save, before the window's last write: the settings are
    // written then. The panel stays open meanwhile (Qt 5 would close every
    // window), so a logoff that another program cancels leaves it flying.
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QGuiApplication::setFallbackSessionManagementEnabled(false);
#endif
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, &MainWindow::writeSettingsNow);
#endif
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, &MainWindow::writeSettingsNow);
    QObject::connect(instance.get(), &SingleInstance::controlsRequested, &window, &MainWindow::openControlsDialog);
    // The settings are written as the loop ends (aboutToQuit, above).
    QObject::connect(instance.get(), &SingleInstance::quitRequested, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    window.show();
    return app.exec();
}

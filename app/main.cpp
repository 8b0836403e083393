#include "desktopscale.h"
#include "logoutput.h"
#include "mainwindow.h"
#include "platformchoice.h"
#include "quitsignals.h"
#include "singleinstance.h"
#include "tcpserver.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <cstring>

namespace {

void describe(QCommandLineParser &parser, QCommandLineOption &port, QCommandLineOption &scale)
{
    parser.setApplicationDescription(
        QStringLiteral("ILS frequency panel for flight simulators. The simulator's Lua script links to it "
                       "on 127.0.0.1."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(port);
    parser.addOption(scale);
}

// --scale must act before the application object exists, as Qt reads its
// scale factor then: it is looked for here, by hand. Returns 0 when absent,
// -1 when its value is not a number from 1 to 4.
double scaleArgument(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        QByteArray value;
        if (std::strcmp(argv[i], "--scale") == 0 || std::strcmp(argv[i], "-scale") == 0)
            value = i + 1 < argc ? QByteArray(argv[i + 1]) : QByteArray();
        else if (std::strncmp(argv[i], "--scale=", 8) == 0)
            value = QByteArray(argv[i] + 8);
        else
            continue;
        bool valid = false;
        const double factor = value.toDouble(&valid);
        return valid && factor >= 1.0 && factor <= 4.0 ? factor : -1;
    }
    return 0;
}

// --help and --version answer without a display, before the GUI exists.
bool onlyAsksForText(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        for (const char *option : {"-h", "--help", "--help-all", "-v", "--version", "-?"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QCommandLineOption port(QStringLiteral("port"),
                            QStringLiteral("Listen on this loopback port instead of %1, when that one is taken; "
                                           "the simulator's script must use the same.")
                                .arg(LinkPort),
                            QStringLiteral("port"), QString::number(LinkPort));
    QCommandLineOption scale(QStringLiteral("scale"),
                             QStringLiteral("Draw the panel this many times larger, from 1 to 4 (for example 2 for a "
                                            "monitor across the room)."),
                             QStringLiteral("factor"));
    QCoreApplication::setApplicationName(QStringLiteral("Lantrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LANTREL_VERSION));
    if (onlyAsksForText(argc, argv)) {
        QCoreApplication textOnly(argc, argv);
        QCommandLineParser parser;
        describe(parser, port, scale);
        parser.process(textOnly);
        return 0;
    }

    const double scaleFactor = scaleArgument(argc, argv);
    if (scaleFactor < 0) {
        std::fprintf(stderr, "Lantrel: --scale takes a factor from 1 to 4\n");
        return 1;
    }
    if (scaleFactor > 0) {
        // The pilot's own factor, exactly: not multiplied by the desktop's.
        qputenv("QT_SCALE_FACTOR", QByteArray::number(scaleFactor));
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    }

    LogOutput logOutput;
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const PlatformChoice platform = choosePlatform(platformEnvironment(), arguments);
    if (!platform.platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform.platform);
    // Follow the desktop's scale as Qt 6 does by itself, with Qt 6's
    // rounding, so that both builds show a scaled desktop the same panel. On
    // X11 that scale is Xft.dpi and nothing else: Qt 5 would otherwise scale
    // by the screen's physical size (a server that reports 100 dpi would get
    // a blurred 104 % panel). The user's QT_*SCALE* variables still win.
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    const QByteArray chosenPlatform = qgetenv("QT_QPA_PLATFORM");
    const bool onX11 = chosenPlatform.startsWith("xcb")
        || (chosenPlatform.isEmpty() && qEnvironmentVariableIsSet("DISPLAY"));
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, !onX11 || xResourceDpi() > 0);
#endif
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    if (!platform.reason.isEmpty())
        qInfo("%s", qPrintable(platform.reason));
    QGuiApplication::setDesktopFileName(QStringLiteral(LANTREL_APP_ID));
    QCommandLineParser parser;
    describe(parser, port, scale);
    parser.process(app);
    bool valid = false;
    const uint portNumber = parser.value(port).toUInt(&valid);
    if (!valid || portNumber == 0 || portNumber > 65535) {
        std::fprintf(stderr, "Lantrel: --port takes a port number from 1 to 65535, not \"%s\"\n",
                     qPrintable(parser.value(port)));
        return 1;
    }

    SingleInstance instance;
    switch (instance.claim()) {
    case SingleInstance::First:
        break;
    case SingleInstance::AskedToShow:
        std::puts("Lantrel is already running: its panel was brought to the front.");
        return 0;
    case SingleInstance::NoAnswer:
        std::puts("Lantrel is already running.");
        return 0;
    }
    QuitSignals quitSignals;
    MainWindow window(nullptr, quint16(portNumber));
    QObject::connect(&instance, &SingleInstance::showRequested, &window, &MainWindow::bringToFront);
    window.show();
    return app.exec();
}

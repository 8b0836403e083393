/*
 * Declares the panel's command-line options and turns the arguments into checked values. The
 * constructor registers each option with the parser, parse() then reads the arguments and stores
 * the port, the scale and the hook-up request in members, and showText() answers a request for
 * help or the version. When parse() returns false, the error member holds a message for the user.
 * The parser keeps the result of the last parse, so asksForText() and showText() mean something
 * only after parse() has run.
 */
#include "commandline.h"

#include <QCoreApplication>

// The default port goes to three places: the help text, the option's default value, and
// portNumber, which so holds a usable number even when parse() returns before it reads the port.
CommandLine::CommandLine(quint16 defaultPort)
    : portOption(QStringLiteral("port"),
                 QStringLiteral("Listen on this loopback port instead of %1, when that one is taken; the simulator's "
                                "script must use the same.")
                     .arg(defaultPort),
                 QStringLiteral("port"), QString::number(defaultPort))
    , scaleOption(QStringLiteral("scale"),
                  QStringLiteral("Draw the panel this many times larger, from 1 to 4 (for example 2 for a monitor "
                                 "across the room), whatever the desktop's own scale."),
                  QStringLiteral("factor"))
    , listenOption(QStringLiteral("listen"),
                   QStringLiteral("Also serve the link on this address of this computer, for a simulator on another "
                                  "computer of the home network (needs --allow). Loopback is always served."),
                   QStringLiteral("address"))
    , simulatorOption(QStringLiteral("simulator"),
                      QStringLiteral("Which simulator to link: auto (the default: a Lua script on the port, X-Plane "
                                     "found by its beacon, FlightGear's property server on this computer; on "
                                     "Windows also SimConnect's pipe), script, xplane, flightgear or msfs "
                                     "(Microsoft Flight Simulator, FSX or Prepar3D through SimConnect)."),
                      QStringLiteral("simulator"))
    , simulatorAddressOption(QStringLiteral("simulator-address"),
                             QStringLiteral("Where the simulator runs, HOST or HOST:PORT: X-Plane's computer (port "
                                            "49000 or its beacon's), FlightGear's (port 5401), or the SimConnect "
                                            "address and port of MSFS's SimConnect.xml."),
                             QStringLiteral("address"))
    , allowOption(QStringLiteral("allow"),
                  QStringLiteral("Let this peer link from the network: an address, or address/bits for a range. "
                                 "May be given several times."),
                  QStringLiteral("peer"))
    , controlsOption(QStringLiteral("controls"),
                     QStringLiteral("Open the panel's settings: the hardware controls (keys and game controllers "
                                    "that turn the knobs) and whether the panel keeps its place. With the panel "
                                    "running, its own dialog opens and the change applies at once; otherwise the "
                                    "dialog saves the settings file and ends."))
    , quitOption(QStringLiteral("quit"),
                 QStringLiteral("Ask the running panel to end, as it ends at a logout: it writes its settings first. "
                                "Waits until it has ended; nothing happens when none runs."))
    , hookUpOption(QStringLiteral("hook-up"),
                   QStringLiteral("Install the ready hook-up of a simulator, xplane (X-Plane with FlyWithLua NG) or "
                                  "dcs (DCS World), into the folder named after it (the X-Plane folder; DCS's "
                                  "Saved Games folder), or else into each installation found in the usual "
                                  "places, with this --port; then end."),
                   QStringLiteral("simulator"))
    , unhookOption(QStringLiteral("unhook"),
                   QStringLiteral("Remove what --hook-up installed for that simulator, from the folder named "
                                  "after it or from each installation found; then end."),
                   QStringLiteral("simulator"))
    , portNumber(defaultPort)
{
    parser.setApplicationDescription(QStringLiteral(
        "ILS frequency panel for flight simulators. The simulator's Lua script links to it on 127.0.0.1."));
    // Qt's options are written with one dash: -platform wayland, -display :1.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(portOption);
    parser.addOption(scaleOption);
    parser.addOption(listenOption);
    parser.addOption(allowOption);
    parser.addOption(simulatorOption);
    parser.addOption(simulatorAddressOption);
    parser.addOption(controlsOption);
    parser.addOption(quitOption);
    parser.addOption(hookUpOption);
    parser.addOption(unhookOption);
    parser.addPositionalArgument(QStringLiteral("folder"),
                                 QStringLiteral("With --hook-up or --unhook: the simulator's folder."),
                                 QStringLiteral("[folder]"));

    // What QGuiApplication and QApplication take from the command line
    // themselves (their documentation's lists): accepted, not described.
    const char *const withValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger",
                                     "qwindowgeometry", "geometry", "qwindowicon", "qwindowtitle", "title",
                                     "session", "display", "style", "stylesheet"};
    // The value name in the third argument makes the parser take the next word as the option's
    // value. Without it, "wayland" in "-platform wayland" would be left over as a positional
    // argument, and parse() would refuse it.
    for (const char *name : withValue) {
        QCommandLineOption option(QLatin1String(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        // The braces matter: with round brackets this line would declare a function named option
        // instead of creating an object.
        QCommandLineOption option{QString(QLatin1String(name))};
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// Checks run from the general to the particular and stop at the first failure. Members set before
// that keep their values, a refused simulator name among them, so read the results only after
// true.
bool CommandLine::parse(const QStringList &arguments)
{
    // QCommandLineParser::parse() only records what it finds. Unlike process(), it neither prints
    // nor ends the program on an unknown option, on --help or on --version, which leaves both to
    // the caller.
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    const QStringList positional = parser.positionalArguments();
    const bool hookUp = parser.isSet(hookUpOption) || parser.isSet(unhookOption);
    // One folder is allowed with --hook-up or --unhook, none otherwise. The message names the
    // first argument too many: "b" for "--hook-up xplane a b", but "a" when "a b" comes without
    // either option.
    if (positional.size() > (hookUp ? 1 : 0)) {
        error = QStringLiteral("unexpected argument \"%1\"").arg(positional.at(hookUp ? 1 : 0));
        return false;
    }
    if (parser.isSet(hookUpOption) && parser.isSet(unhookOption)) {
        error = QStringLiteral("--hook-up and --unhook cannot go together");
        return false;
    }
    if (hookUp) {
        // Both options take the same simulator names, so one check serves them, and the option's
        // own name goes into the message.
        const QCommandLineOption &option = parser.isSet(hookUpOption) ? hookUpOption : unhookOption;
        simulatorName = parser.value(option);
        if (simulatorName != QLatin1String("xplane") && simulatorName != QLatin1String("dcs")) {
            error = QStringLiteral("--%1 takes xplane (X-Plane with FlyWithLua NG) or dcs (DCS World), not \"%2\"")
                        .arg(option.names().constFirst(), simulatorName);
            return false;
        }
        // value(0) gives an empty string when no folder was named, where at(0) would be out of
        // range.
        simulatorFolder = positional.value(0);
    }
    // A request for help or the version succeeds before the port and scale are looked at, so
    // "--help --port x" still shows the help.
    if (asksForText())
        return true;

    // Given twice, the last one counts, as with any option.
    const QString port = parser.value(portOption);
    bool valid = false;
    const uint number = port.toUInt(&valid);
    // The range is tested on the wider uint, before the cast to quint16: 65536 would otherwise
    // wrap to 0 and 65537 to 1. Text that is no number, or a negative one, clears valid.
    if (!valid || number == 0 || number > 65535) {
        error = QStringLiteral("--port takes a port number from 1 to 65535, not \"%1\"").arg(port);
        return false;
    }
    portNumber = quint16(number);

    // This option has no default value, so its text is read only when it was given; an empty
    // string would fail the conversion.
    if (parser.isSet(scaleOption)) {
        const QString scale = parser.value(scaleOption);
        const double factor = scale.toDouble(&valid);
        if (!valid || factor < 1.0 || factor > 4.0) {
            error = QStringLiteral("--scale takes a factor from 1 to 4, not \"%1\"").arg(scale);
            return false;
        }
        scaleFactor = factor;
    }
    return true;
}

bool CommandLine::asksForText() const
{
    return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("version"));
}

// Does not return: showVersion() and showHelp() each print their text and end the program. That is
// why no else is needed, and why the version wins when both were asked for. Call it only when
// asksForText() is true, since without --version it shows the help in any case.
void CommandLine::showText()
{
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    parser.showHelp(0);
}

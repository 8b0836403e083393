#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

// The program's command line, read once, before anything of the GUI exists,
// so that a wrong option gets its own message and exit code 1 with or
// without a display. Qt's own options (-platform, -display, -style, …) are
// known here too, and left for the application object to act on.
class CommandLine
{
public:
    explicit CommandLine(quint16 defaultPort);

    // Reads the arguments, the program's name first. False when they are
    // wrong: errorText() says why.
    bool parse(const QStringList &arguments);
    QString errorText() const { return error; }

    // --help or --version: answered by showText(), which needs an
    // application object but no display, and exits.
    bool asksForText() const;
    [[noreturn]] void showText();

    quint16 port() const { return portNumber; }
    // The --scale factor, or 0 when none was given.
    double scale() const { return scaleFactor; }
    // Whether --listen or --allow was given, and their words: the link's
    // network rules read them, as they read the settings' [Link].
    bool setsNetwork() const { return parser.isSet(listenOption) || parser.isSet(allowOption); }
    QString listenText() const { return parser.value(listenOption); }
    bool setsSimulator() const { return parser.isSet(simulatorOption) || parser.isSet(simulatorAddressOption); }
    QString simulatorText() const { return parser.value(simulatorOption); }
    QString simulatorAddressText() const { return parser.value(simulatorAddressOption); }
    QStringList allowTexts() const { return parser.values(allowOption); }
    // --controls: the hardware controls' dialog, not the panel.
    bool setsUpControls() const { return parser.isSet(controlsOption); }
    // --quit: asks the running panel to end, as an installer does.
    bool quits() const { return parser.isSet(quitOption); }
    // --hook-up or --unhook SIMULATOR [FOLDER]: installs or removes a
    // simulator's hook-up and ends, without a panel. The simulator's name
    // as given ("xplane" or "dcs"), and the folder, empty when none was
    // named.
    bool hooksUp() const { return parser.isSet(hookUpOption); }
    bool unhooks() const { return parser.isSet(unhookOption); }
    QString hookUpSimulator() const { return simulatorName; }
    QString hookUpFolder() const { return simulatorFolder; }

private:
    QCommandLineParser parser;
    QCommandLineOption portOption;
    QCommandLineOption scaleOption;
    QCommandLineOption listenOption;
    QCommandLineOption simulatorOption;
    QCommandLineOption simulatorAddressOption;
    QCommandLineOption allowOption;
    QCommandLineOption controlsOption;
    QCommandLineOption quitOption;
    QCommandLineOption hookUpOption;
    QCommandLineOption unhookOption;
    QString simulatorName;
    QString simulatorFolder;
    QString error;
    quint16 portNumber;
    double scaleFactor = 0;
};

#endif // COMMANDLINE_H

#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QStringList>

// Where the link's network settings come from, which its messages name.
enum class LinkSource { CommandLine, Settings };

// Where the link is served beyond loopback, and to whom: from --listen and
// --allow, or from the settings file's [Link] section.
struct LinkNetwork {
    QHostAddress listen; // null: loopback only
    QList<QPair<QHostAddress, int>> allowed;
    // What the pilot should know though it is allowed (every address let
    // in), or nothing.
    QString warning;

    // Reads listen and allow as given; empty when they make sense, otherwise
    // what is wrong, naming the option or key. Only whole addresses are
    // read (four parts for IPv4: Qt would read "10.88" as 10.0.0.88), and
    // only what can work: one network address of this computer (not a
    // wildcard, not loopback, which is always served, not IPv4 written as
    // IPv6), and peers of its kind. A listen address needs someone allowed:
    // an open port would let any device of the network set the LEDs and read
    // the frequency; and allowed peers need a listen address to reach.
    QString read(const QString &listenText, const QStringList &allowTexts,
                 LinkSource source = LinkSource::CommandLine);
};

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
    // Whether --listen or --allow was given, and what they say.
    bool setsNetwork() const { return networkGiven; }
    LinkNetwork network() const { return linkNetwork; }
    // --controls: the hardware controls' dialog, not the panel.
    bool setsUpControls() const { return parser.isSet(controlsOption); }

private:
    QCommandLineParser parser;
    QCommandLineOption portOption;
    QCommandLineOption scaleOption;
    QCommandLineOption listenOption;
    QCommandLineOption allowOption;
    QCommandLineOption controlsOption;
    QString error;
    LinkNetwork linkNetwork;
    bool networkGiven = false;
    quint16 portNumber;
    double scaleFactor = 0;
};

#endif // COMMANDLINE_H

#ifndef HOOKUP_H
#define HOOKUP_H

#include <QString>
#include <QStringList>

#include <memory>

class SimulatorHookUp;

// The simulators whose Lua hosts LuaSocket, and so the module.
enum class Simulator { XPlane, Dcs };

// Puts a simulator's ready hook-up (the module and the script that runs it
// there) into one installation of that simulator, or takes it away again,
// leaving every other file and line as it was. Each simulator's own class
// knows its folder (XPlaneHookUp, DcsHookUp); this is the one the command
// line and the settings dialog name, whichever simulator it is.
// A change is all or nothing: when a file cannot be written, what was
// already written is put back.
class HookUp
{
public:
    HookUp(Simulator simulator, const QString &folder);
    ~HookUp();

    // False with the reason in said() when it could not; said() tells what
    // was done either way, a sentence a line.
    bool install(quint16 port);
    bool remove();
    bool isInstalled() const;
    QStringList said() const;

    // "xplane" or "dcs", as the command line names them.
    static bool simulatorNamed(const QString &name, Simulator *simulator);
    static QString title(Simulator simulator);
    // The installations the simulator records or keeps in their usual
    // places, for the given home folder and local application data folder
    // (see each simulator's class). Existing folders only.
    static QStringList usualFolders(Simulator simulator, const QString &home, const QString &localAppData);
    // The same for this user: their home and local application data.
    static QStringList usualFolders(Simulator simulator);
    // Where to say that usualFolders() looked.
    static QString whereLooked(Simulator simulator);

    // lantrel --hook-up / --unhook: into or from the folder, or each usual
    // one when none is named; prints what it did on standard output, what
    // failed on standard error, and returns the exit status: 0 when every
    // named or found installation has it (or has it no more).
    static int runCommand(Simulator simulator, bool install, const QString &folder, quint16 port);

private:
    std::unique_ptr<SimulatorHookUp> hookUp;
};

#endif // HOOKUP_H

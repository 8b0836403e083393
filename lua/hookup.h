#ifndef HOOKUP_H
#define HOOKUP_H

#include <QString>
#include <QStringList>

// The simulators whose Lua hosts LuaSocket, and so the module.
enum class Simulator { XPlane, Dcs };

// Puts a simulator's ready hook-up (the module and the script that runs it
// there) into one installation of that simulator, or takes it away again,
// leaving every other file and line as it was:
// - X-Plane (FOLDER is the X-Plane folder, with FlyWithLua NG in it):
//   Resources/plugins/FlyWithLua/Scripts/lantrel-xplane.lua and
//   Modules/lantrel.lua;
// - DCS World (FOLDER is its Saved Games folder, DCS or DCS.openbeta):
//   Scripts/Lantrel/ and one line at the end of Scripts/Export.lua that runs
//   it; Scripts/ and Export.lua are made when missing, and what was made is
//   noted in Scripts/Lantrel/hook-up.txt so that removing takes exactly
//   that away.
// A change is all or nothing: when a file cannot be written, what was
// already written is put back.
class HookUp
{
public:
    HookUp(Simulator simulator, const QString &folder);

    // False with the reason in said() when it could not; said() tells what
    // was done either way, a sentence a line.
    bool install(quint16 port);
    bool remove();
    bool isInstalled() const;
    QStringList said() const { return report; }

    // "xplane" or "dcs", as the command line names them.
    static bool simulatorNamed(const QString &name, Simulator *simulator);
    static QString title(Simulator simulator);
    // The installations the simulator records or keeps in their usual
    // places, for the given home folder and local application data folder:
    // X-Plane's x-plane_install_12.txt and _11.txt (in ~/.x-plane on Linux,
    // %LOCALAPPDATA% on Windows, ~/Library/Preferences on macOS); DCS's
    // Saved Games\DCS* folders. Existing folders only.
    static QStringList usualFolders(Simulator simulator, const QString &home, const QString &localAppData);
    // The same for this user: their home and local application data.
    static QStringList usualFolders(Simulator simulator);
    // Where to say that usualFolders() looked.
    static QString whereLooked(Simulator simulator);
    // The Saved Games folders DCS World may use for this home (Windows';
    // on Linux, those inside Steam's Proton and Wine's prefixes).
    static QStringList savedGamesFolders(const QString &home);

    // lantrel --hook-up / --unhook: into or from the folder, or each usual
    // one when none is named; prints what it did on standard output, what
    // failed on standard error, and returns the exit status: 0 when every
    // named or found installation has it (or has it no more).
    static int runCommand(Simulator simulator, bool install, const QString &folder, quint16 port);

private:
    struct Change
    {
        QString path;
        bool isFolder = false;
        bool removes = false;
        QByteArray content;
    };

    bool apply(const QList<Change> &changes);
    bool carryOut(const QList<Change> &wanted, const QString &done, const QString &unchanged);
    QString where() const;
    bool installXPlane(quint16 port);
    bool installDcs(quint16 port);
    bool removeXPlane();
    bool removeDcs();
    bool fail(const QString &why);
    QString notDcsSavedGames() const;

    Simulator simulator;
    QString folder;
    QStringList report;
};

#endif // HOOKUP_H

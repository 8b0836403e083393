#ifndef DCSHOOKUP_H
#define DCSHOOKUP_H

#include "simulatorhookup.h"

// DCS World: FOLDER is its Saved Games folder (DCS or DCS.openbeta);
// Scripts/Lantrel/ and one line at the end of Scripts/Export.lua that runs
// it. Scripts/ and Export.lua are made when missing, and what was made is
// noted in Scripts/Lantrel/hook-up.txt so that removing takes exactly that
// away.
class DcsHookUp : public SimulatorHookUp
{
public:
    using SimulatorHookUp::SimulatorHookUp;

    bool isInstalled() const override;

    // The Saved Games\DCS* folders of this home. Existing folders only.
    static QStringList usualFolders(const QString &home);
    // The Saved Games folders DCS World may use for this home (Windows';
    // on Linux, those inside Steam's Proton and Wine's prefixes).
    static QStringList savedGamesFolders(const QString &home);
    static QString whereLooked();

private:
    bool installInto(quint16 port) override;
    bool removeFrom() override;
    // Empty for DCS World's Saved Games folder; otherwise what the folder
    // is instead, and what to name.
    QString notSavedGames() const;
};

#endif // DCSHOOKUP_H

#ifndef XPLANEHOOKUP_H
#define XPLANEHOOKUP_H

#include "simulatorhookup.h"

// X-Plane with FlyWithLua NG: FOLDER is the X-Plane folder;
// Resources/plugins/FlyWithLua/Scripts/lantrel-xplane.lua runs the module,
// Modules/lantrel.lua, which uses FlyWithLua's own LuaSocket.
class XPlaneHookUp : public SimulatorHookUp
{
public:
    using SimulatorHookUp::SimulatorHookUp;

    bool isInstalled() const override;

    // The installations X-Plane records in x-plane_install_12.txt and
    // _11.txt (in ~/.x-plane on Linux, %LOCALAPPDATA% on Windows,
    // ~/Library/Preferences on macOS). Existing folders only.
    static QStringList usualFolders(const QString &home, const QString &localAppData);
    static QString whereLooked();

private:
    bool installInto(quint16 port) override;
    bool removeFrom() override;
};

#endif // XPLANEHOOKUP_H

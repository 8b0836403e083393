#ifndef GAMECONTROLLERPLUGIN_H
#define GAMECONTROLLERPLUGIN_H

#include "bindings.h"

#include <QtPlugin>

class QObject;

// What the game controller module (lantrel-controllers) and the program
// agree on. The module only calls these virtual functions back, so it needs
// none of the program's own symbols, on any platform.
class GameControllerEvents
{
public:
    virtual ~GameControllerEvents() = default;
    virtual void knobTurned(KnobAction action) = 0;
    // A line for the log: a bound controller came or went.
    virtual void logLine(const QString &text) = 0;
    // Capturing: a press, as the settings text that binds it.
    virtual void bindingCaptured(const QString &binding) = 0;
};

class GameControllerPlugin
{
public:
    virtual ~GameControllerPlugin() = default;
    // Reads the bound controllers, or with captureEvery every controller,
    // telling events, until the returned child of parent is deleted.
    virtual QObject *read(const QList<GameControllerBinding> &bindings, bool captureEvery, GameControllerEvents *events,
                          QObject *parent) = 0;
};

#define GameControllerPlugin_iid "org.lantrel.GameControllerPlugin/1.0"
Q_DECLARE_INTERFACE(GameControllerPlugin, GameControllerPlugin_iid)

#endif // GAMECONTROLLERPLUGIN_H

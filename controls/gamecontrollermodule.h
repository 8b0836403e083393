#ifndef GAMECONTROLLERMODULE_H
#define GAMECONTROLLERMODULE_H

#include "gamecontrollerplugin.h"
#include "knobsource.h"

// Game controllers as the panel sees them. What reads them (SDL 2, and the
// sound and display libraries SDL brings along, which cost start-up time
// and memory: bench/README.md) lives in a module of its own,
// lantrel-controllers, loaded only when a controller is bound or the
// controls dialog listens for one.
class GameControllerModule : public KnobSource, private GameControllerEvents
{
    Q_OBJECT

public:
    // Reads the bound controllers; nullptr when the module cannot be loaded
    // (a build without SDL 2), which it also logs.
    static GameControllerModule *reading(const QList<GameControllerBinding> &bindings, QObject *parent);
    // Listens to every controller and says each press as a binding.
    static GameControllerModule *capturingEvery(QObject *parent);
    ~GameControllerModule() override;

signals:
    // A line for the log: a bound controller came or went.
    void message(const QString &text);
    // Capturing: a press, as the settings text that binds it.
    void captured(const QString &binding);

private:
    explicit GameControllerModule(QObject *parent);
    static GameControllerModule *load(const QList<GameControllerBinding> &bindings, bool captureEvery, QObject *parent);

    void knobTurned(KnobAction action) override { turn(action); }
    void logLine(const QString &text) override { emit message(text); }
    void bindingCaptured(const QString &binding) override { emit captured(binding); }

    QObject *reader = nullptr;
};

#endif // GAMECONTROLLERMODULE_H

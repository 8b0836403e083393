#ifndef CONTROLLERMODULE_H
#define CONTROLLERMODULE_H

#include "bindings.h"

#include <QObject>

#include <functional>

// Game controllers as the panel sees them. What reads them (SDL 2, and the
// sound and display libraries SDL brings along: some 7 ms of start-up and
// 2 MiB) lives in a module of its own, lantrel-controllers, loaded only
// when a controller is bound or the controls dialog listens for one.
class ControllerModule : public QObject
{
    Q_OBJECT

public:
    // Reads the bound controllers; nullptr when the module is not there (a
    // build without SDL 2), which it also logs.
    static ControllerModule *reading(const QList<ControllerBinding> &bindings, QObject *parent);
    // Listens to every controller and says each press as a binding.
    static ControllerModule *capturingEvery(QObject *parent);

signals:
    // The knob as knobPart() numbers it.
    void frequencyUp(int part);
    void frequencyDown(int part);
    // A line for the log: a bound controller came or went.
    void message(const QString &text);
    // Capturing: a press, as the settings text that binds it.
    void captured(const QString &binding);

private:
    explicit ControllerModule(QObject *parent);
    static ControllerModule *load(const QList<ControllerBinding> &bindings, bool captureEvery, QObject *parent);
};

// What the module and the program agree on: the module's one entry point,
// lantrelCreateGameControllers, calls these back.
struct ControllerCallbacks {
    // The knob as knobPart() numbers it.
    std::function<void(int part, bool up)> step;
    std::function<void(const QString &)> message;
    std::function<void(const QString &)> captured;
};

#endif // CONTROLLERMODULE_H

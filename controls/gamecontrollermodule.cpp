/*
 * Loads the controller plugin on demand and wraps its reader in a GameControllerModule, whose
 * callbacks pass the reader's reports on as signals and knob turns. Both factories go through
 * load() and so can return nullptr.
 */
#include "gamecontrollermodule.h"

#include "programmodule.h"

GameControllerModule::GameControllerModule(QObject *parent)
    : KnobSource(parent)
{
}

GameControllerModule::~GameControllerModule()
{
    // The reader calls this object back: it goes while all of it is here.
    delete reader;
}

GameControllerModule *GameControllerModule::reading(const QList<GameControllerBinding> &bindings, QObject *parent)
{
    return load(bindings, false, parent);
}

GameControllerModule *GameControllerModule::capturingEvery(QObject *parent)
{
    return load({}, true, parent);
}

GameControllerModule *GameControllerModule::load(const QList<GameControllerBinding> &bindings, bool captureEvery, QObject *parent)
{
    QString problem;
    auto *module = programModule<GameControllerPlugin>(LANTREL_CONTROLLERS_MODULE_NAME, &problem);
    if (!module) {
        qWarning("Lantrel: hardware controls: the game controller module could not be loaded (%s); controllers do "
                 "nothing",
                 qPrintable(problem));
        return nullptr;
    }
    auto *controllers = new GameControllerModule(parent);
    // The new object goes in twice: as the events the reader calls back, and as the parent that
    // owns it.
    controllers->reader = module->read(bindings, captureEvery, controllers, controllers);
    return controllers;
}

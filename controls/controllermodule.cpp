/*
 * Loads game controller support from a separate module at run time and owns the reader that module
 * returns. reading() passes on the given bindings, capturingEvery() an empty list with the capture
 * flag set; both go through load(), which logs a warning and returns null when the module is
 * unavailable, so callers must check.
 */
#include "controllermodule.h"

#include "programmodule.h"

ControllerModule::ControllerModule(QObject *parent)
    : KnobSource(parent)
{
}

ControllerModule::~ControllerModule()
{
    // The reader calls this object back: it goes while all of it is here.
    delete reader;
}

ControllerModule *ControllerModule::reading(const QList<ControllerBinding> &bindings, QObject *parent)
{
    return load(bindings, false, parent);
}

ControllerModule *ControllerModule::capturingEvery(QObject *parent)
{
    return load({}, true, parent);
}

ControllerModule *ControllerModule::load(const QList<ControllerBinding> &bindings, bool captureEvery, QObject *parent)
{
    QString problem;
    auto *module = programModule<ControllerPlugin>(LANTREL_CONTROLLERS_MODULE_NAME, &problem);
    if (!module) {
        qWarning("Lantrel: hardware controls: the game controller module could not be loaded (%s); controllers do "
                 "nothing",
                 qPrintable(problem));
        return nullptr;
    }
    // Created only once the module is loaded, so a failure leaves no half-made object under the
    // parent.
    auto *controllers = new ControllerModule(parent);
    controllers->reader = module->read(bindings, captureEvery, controllers, controllers);
    return controllers;
}

#include "controllermodule.h"

#include "programmodule.h"

namespace {

using Create = QObject *(*)(const QList<ControllerBinding> *, bool, const ControllerCallbacks *, QObject *);

} // namespace

ControllerModule::ControllerModule(QObject *parent)
    : QObject(parent)
{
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
    auto create = reinterpret_cast<Create>(
        resolveProgramModule(LANTREL_CONTROLLERS_MODULE_NAME, "lantrelCreateGameControllers", &problem));
    if (!create) {
        qWarning("Lantrel: hardware controls: the game controller module could not be loaded (%s); controllers do "
                 "nothing",
                 qPrintable(problem));
        return nullptr;
    }
    auto *controllers = new ControllerModule(parent);
    ControllerCallbacks callbacks;
    callbacks.step = [controllers](int part, bool up) {
        if (up)
            emit controllers->frequencyUp(part);
        else
            emit controllers->frequencyDown(part);
    };
    callbacks.message = [controllers](const QString &text) { emit controllers->message(text); };
    callbacks.captured = [controllers](const QString &binding) { emit controllers->captured(binding); };
    // Owned by the wrapper: deleted with it, before the module could be
    // unloaded (QLibrary leaves it loaded).
    create(&bindings, captureEvery, &callbacks, controllers);
    return controllers;
}

#include "controllermodule.h"

#include <QCoreApplication>
#include <QLibrary>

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
    // Beside the program in the build, in its private folder once
    // installed; both relative to the program, wherever it is.
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QStringList places = {
        programFolder + QStringLiteral("/" LANTREL_CONTROLLERS_MODULE_NAME),
        programFolder + QStringLiteral("/" LANTREL_CONTROLLERS_MODULE_INSTALLED "/" LANTREL_CONTROLLERS_MODULE_NAME),
    };
    for (const QString &place : places) {
        QLibrary module(place);
        auto create = reinterpret_cast<Create>(module.resolve("lantrelCreateGameControllers"));
        if (!create)
            continue;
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
    qWarning("Lantrel: hardware controls: the game controller module was not found; controllers do nothing");
    return nullptr;
}

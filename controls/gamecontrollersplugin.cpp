// The game controller module, lantrel-controllers: the program keeps SDL
// out of its own start-up by loading this only when it is needed.

#include "controllerplugin.h"
#include "gamecontrollers.h"

#include <QObject>

class GameControllersPlugin : public QObject, public ControllerPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ControllerPlugin_iid)
    Q_INTERFACES(ControllerPlugin)

public:
    QObject *read(const QList<ControllerBinding> &bindings, bool captureEvery, ControllerEvents *events,
                  QObject *parent) override
    {
        if (captureEvery)
            return GameControllers::capturingEvery(events, parent);
        return new GameControllers(bindings, events, parent);
    }
};

#include "gamecontrollersplugin.moc"

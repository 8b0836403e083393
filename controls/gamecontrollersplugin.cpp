// The game controller module, lantrel-controllers: the program keeps SDL
// out of its own start-up by loading this only when it is needed.

#include "gamecontrollerplugin.h"
#include "gamecontrollers.h"

#include <QObject>

class GameControllersPlugin : public QObject, public GameControllerPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID GameControllerPlugin_iid)
    Q_INTERFACES(GameControllerPlugin)

public:
    QObject *read(const QList<GameControllerBinding> &bindings, bool captureEvery, GameControllerEvents *events,
                  QObject *parent) override
    {
        if (captureEvery)
            return GameControllers::capturingEvery(events, parent);
        return new GameControllers(bindings, events, parent);
    }
};

#include "gamecontrollersplugin.moc"

#ifndef GAMECONTROLLERS_H
#define GAMECONTROLLERS_H

#include "bindings.h"
#include "gamecontrollerplugin.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVector>

class QFileSystemWatcher;
class QTimer;
union SDL_Event;
struct _SDL_Joystick;

// Buttons, hat directions and axes of game controllers (button boxes,
// encoder boards, joysticks) that turn the knobs, read through SDL's
// joystick subsystem, which hears them whichever program has the focus.
// One step a press, so an encoder that presses once a detent steps once a
// detent. Nothing runs while no bound controller is plugged in: arrivals are
// noticed through /dev/input. While one is, its events are read 100 times a
// second: SDL 2 offers no descriptor to wait on.
class GameControllers : public QObject
{
    Q_OBJECT

public:
    // Tells events of each step and each controller that comes or goes.
    // With nothing bound, it does nothing at all.
    GameControllers(const QList<GameControllerBinding> &bindings, GameControllerEvents *events, QObject *parent = nullptr);
    // Listens to every controller and tells events of each press as a
    // binding: what the controls dialog's "Add…" waits for.
    static GameControllers *capturingEvery(GameControllerEvents *events, QObject *parent = nullptr);
    ~GameControllers() override;

    // Whether SDL's joystick subsystem runs (only when something is bound).
    bool isAvailable() const { return started; }
    // Whether a bound controller is open, and its events are being read.
    bool isReading() const;

public slots:
    // Opens bound controllers that have been plugged in, and lets go of
    // those pulled out. Runs by itself when /dev/input changes.
    void rescan();

private:
    struct Opened {
        _SDL_Joystick *joystick = nullptr;
        QString guid;
        QString name;
        QVector<quint8> hats;
        // Per axis: +1 or -1 while pushed past half way that side, else 0.
        QVector<qint8> axes;
    };

    void start();
    void readEvents();
    void handle(const SDL_Event &event);
    void capture(const SDL_Event &event, const Opened &device);
    void close(int instance);
    void updateReading();

    QList<GameControllerBinding> bindings;
    GameControllerEvents *events;
    QHash<int, Opened> opened; // by SDL's instance id
    QTimer *reader = nullptr;
    QTimer *settle = nullptr;
    QFileSystemWatcher *watcher = nullptr;
    bool started = false;
    bool captureEvery = false;
};

#endif // GAMECONTROLLERS_H

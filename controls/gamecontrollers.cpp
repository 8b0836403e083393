/*
 * Reads joysticks through SDL and turns their events into knob steps or, when capturing, into
 * binding texts. A change in /dev/input or an SDL arrival event leads to rescan(), which opens the
 * wanted devices; while one is open, a timer runs readEvents(), which hands each joystick event to
 * handle(). The opened table, keyed by SDL's instance id, keeps the last hat and axis state of
 * each device, so that only a new push counts.
 */
#include "gamecontrollers.h"

#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>

#include <SDL.h>

namespace {

// 100 times a second: a detent of a fast-turned encoder lasts longer.
const int ReadIntervalMs = 10;
// A device node appears before its permissions are set: look a moment later.
const int SettleMs = 300;
// Past half way fires; back under a quarter lets the axis fire again.
const int AxisFires = 16384;
const int AxisRearms = 8192;

// 33 characters: the 16 bytes of a GUID as 32 hex digits, and the closing NUL.
QString guidText(SDL_JoystickGUID guid)
{
    char text[33];
    SDL_JoystickGetGUIDString(guid, text, sizeof text);
    return QString::fromLatin1(text);
}

} // namespace

GameControllers::GameControllers(const QList<GameControllerBinding> &bindings, GameControllerEvents *events, QObject *parent)
    : QObject(parent)
    , bindings(bindings)
    , events(events)
{
    if (!bindings.isEmpty())
        start();
}

GameControllers *GameControllers::capturingEvery(GameControllerEvents *events, QObject *parent)
{
    // With no bindings the constructor does not call start(), so the flag is set first and start()
    // runs once.
    auto *controllers = new GameControllers({}, events, parent);
    controllers->captureEvery = true;
    controllers->start();
    return controllers;
}

// The hints come before SDL_InitSubSystem(), during which SDL would install its signal handlers.
// If that call fails, started stays false and the timers stay null, and rescan() and the
// destructor do nothing.
void GameControllers::start()
{
    // Heard while the simulator has the focus; and SIGINT and SIGTERM stay
    // the program's own.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        // Told later because the caller may still be constructing and has had no chance to
        // connect. The text is copied now, as later SDL calls may overwrite it.
        QTimer::singleShot(0, this, [this, error = QString::fromUtf8(SDL_GetError())] {
            events->logLine(QStringLiteral("game controllers cannot be read here (%1)").arg(error));
        });
        return;
    }
    started = true;
    reader = new QTimer(this);
    reader->setInterval(ReadIntervalMs);
    connect(reader, &QTimer::timeout, this, &GameControllers::readEvents);
    settle = new QTimer(this);
    settle->setSingleShot(true);
    settle->setInterval(SettleMs);
    connect(settle, &QTimer::timeout, this, &GameControllers::rescan);
    watcher = new QFileSystemWatcher(this);
    watcher->addPath(QStringLiteral("/dev/input"));
    // Looks at once and again after the last change: each change restarts the 300 ms of settle.
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        rescan();
        settle->start();
    });
    // Once the event loop runs, so the log lines have somewhere to go.
    QTimer::singleShot(0, this, &GameControllers::rescan);
}

GameControllers::~GameControllers()
{
    if (!started)
        return;
    const QList<int> instances = opened.keys();
    for (const int instance : instances)
        SDL_JoystickClose(opened.value(instance).joystick);
    // SDL counts the users of a subsystem, so this pairs with the one successful start. The
    // joysticks are closed before it.
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

bool GameControllers::isReading() const
{
    return reader && reader->isActive();
}

void GameControllers::rescan()
{
    if (!started)
        return;
    // Lets SDL refresh its device list and handles removals first, so the loop compares with an
    // up-to-date table.
    readEvents();
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        // The index shifts as devices come and go; the instance id stays with one connection.
        const int instance = SDL_JoystickGetDeviceInstanceID(index);
        if (instance < 0 || opened.contains(instance))
            continue;
        const QString guid = guidText(SDL_JoystickGetDeviceGUID(index));
        // Controllers of the same model share a GUID, so two alike are both opened and both obey
        // the same binding.
        const bool bound = captureEvery
            || std::any_of(bindings.cbegin(), bindings.cend(),
                           [&guid](const GameControllerBinding &binding) { return binding.guid == guid; });
        if (!bound)
            continue;
        SDL_Joystick *joystick = SDL_JoystickOpen(index);
        // Can fail while the device node has no permissions yet; a later rescan tries again.
        if (!joystick)
            continue;
        Opened device;
        device.joystick = joystick;
        device.guid = guid;
        device.name = QString::fromUtf8(SDL_JoystickName(joystick));
        device.hats.fill(0, qMax(0, SDL_JoystickNumHats(joystick)));
        device.axes.fill(0, qMax(0, SDL_JoystickNumAxes(joystick)));
        opened.insert(SDL_JoystickInstanceID(joystick), device);
        if (!captureEvery)
            events->logLine(QStringLiteral("%1 (%2) turns the knobs").arg(device.name, guid));
    }
    updateReading();
}

void GameControllers::readEvents()
{
    SDL_JoystickUpdate();
    SDL_Event event;
    // The range takes in the arrival and removal events as well as the inputs.
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_JOYAXISMOTION, SDL_JOYBATTERYUPDATED) > 0)
        handle(event);
    // Nothing else is read here; nothing else may pile up either.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void GameControllers::handle(const SDL_Event &event)
{
    switch (event.type) {
    case SDL_JOYDEVICEREMOVED:
        close(event.jdevice.which);
        return;
    // Here the event carries a device index, not an instance id as on removal.
    case SDL_JOYDEVICEADDED:
        // Opened by rescan(), which the caller runs or /dev/input wakes.
        QTimer::singleShot(0, this, &GameControllers::rescan);
        return;
    default:
        break;
    }
    // SDL's joystick input events have the instance id in the same place, so jbutton.which serves
    // for hats and axes too.
    const auto it = opened.find(event.jbutton.which);
    if (it == opened.end())
        return;
    Opened &device = *it;
    if (captureEvery)
        capture(event, device);
    for (const GameControllerBinding &binding : qAsConst(bindings)) {
        if (binding.guid != device.guid)
            continue;
        if (event.type == SDL_JOYBUTTONDOWN && binding.kind == GameControllerBinding::Button
            && binding.index == event.jbutton.button)
            events->knobTurned(binding.action);
        if (event.type == SDL_JOYHATMOTION && binding.kind == GameControllerBinding::Hat && binding.index == event.jhat.hat
            && event.jhat.hat < device.hats.size()) {
            // Only directions not held before. From up (1) to up and right (3): 3 & ~1 = 2, so
            // right steps and up does not step again.
            const quint8 pressed = event.jhat.value & ~device.hats.at(event.jhat.hat);
            if (pressed & binding.direction)
                events->knobTurned(binding.action);
        }
        if (event.type == SDL_JOYAXISMOTION && binding.kind == GameControllerBinding::Axis
            && binding.index == event.jaxis.axis && event.jaxis.axis < device.axes.size()) {
            // The direction's sign makes both sides one test: -20000 times -1 is 20000, above
            // 16384. As an int, -32768 can be negated without overflow.
            const int value = event.jaxis.value * binding.direction;
            if (value > AxisFires && device.axes.at(event.jaxis.axis) != binding.direction)
                events->knobTurned(binding.action);
        }
    }
    // State is stored only after capture() and every binding have compared with the old one;
    // earlier, no push would look new.
    if (event.type == SDL_JOYHATMOTION && event.jhat.hat < device.hats.size())
        device.hats[event.jhat.hat] = event.jhat.value;
    if (event.type == SDL_JOYAXISMOTION && event.jaxis.axis < device.axes.size()) {
        // Between the two limits the side is kept. 17000 fires, 15000 and 17000 again do not, 8000
        // rearms, and the next 17000 fires.
        qint8 &side = device.axes[event.jaxis.axis];
        if (event.jaxis.value > AxisFires)
            side = 1;
        else if (event.jaxis.value < -AxisFires)
            side = -1;
        else if (qAbs(int(event.jaxis.value)) < AxisRearms)
            side = 0;
    }
}

void GameControllers::capture(const SDL_Event &event, const Opened &device)
{
    // The action is a filler: the dialog files the text under the action selected there.
    GameControllerBinding binding{KnobAction::LeftKnobUp, device.guid, GameControllerBinding::Button, 0, 0};
    if (event.type == SDL_JOYBUTTONDOWN) {
        binding.index = event.jbutton.button;
    } else if (event.type == SDL_JOYHATMOTION && event.jhat.hat < device.hats.size()) {
        const quint8 pressed = event.jhat.value & ~device.hats.at(event.jhat.hat);
        // One direction: a diagonal says the first of its two.
        for (const int bit : {1, 2, 4, 8}) {
            if (pressed & bit) {
                binding = {KnobAction::LeftKnobUp, device.guid, GameControllerBinding::Hat, event.jhat.hat, bit};
                break;
            }
        }
        // Still Button when the hat only let go of a direction; going on would report a press of
        // button 0.
        if (binding.kind != GameControllerBinding::Hat)
            return;
    } else if (event.type == SDL_JOYAXISMOTION && event.jaxis.axis < device.axes.size()
               && qAbs(int(event.jaxis.value)) > AxisFires && device.axes.at(event.jaxis.axis) == 0) {
        // Reported only from side 0, so an axis held over is captured once and must come back
        // under a quarter first.
        binding = {KnobAction::LeftKnobUp, device.guid, GameControllerBinding::Axis, event.jaxis.axis,
                   event.jaxis.value > 0 ? 1 : -1};
    } else {
        return;
    }
    events->bindingCaptured(binding.toString());
}

void GameControllers::close(int instance)
{
    const auto it = opened.find(instance);
    if (it == opened.end())
        return;
    // The iterator points into the table, so logging and closing come before the erase.
    events->logLine(QStringLiteral("%1 (%2) was unplugged; it works again once plugged in").arg(it->name, it->guid));
    SDL_JoystickClose(it->joystick);
    opened.erase(it);
    updateReading();
}

// Needs the timer that start() creates. A running timer is not started again, which would put off
// its next tick; with nothing open it stops, and /dev/input wakes rescan() instead.
void GameControllers::updateReading()
{
    if (opened.isEmpty())
        reader->stop();
    else if (!reader->isActive())
        reader->start();
}

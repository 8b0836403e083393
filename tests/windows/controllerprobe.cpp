// Run under Wine by the Windows test: the installed game controllers'
// module (lantrel-controllers.dll, with the SDL2.dll beside it), loaded as
// the panel loads it, reads a controller that SDL's virtual joystick makes,
// with one of its buttons bound to the right knob. Presses the button until
// the module says the knob turned, and prints what it heard:
//
//   controllerprobe.exe PATH\lantrel-controllers.dll
//
// Exit status 0 once the knob turned; 1 when it never did.

#include "gamecontrollerplugin.h"

#include <QCoreApplication>
#include <QPluginLoader>
#include <QTimer>

// The probe's own main, not SDL's WinMain wrapper.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>

namespace {

class Heard : public GameControllerEvents
{
public:
    void knobTurned(KnobAction action) override
    {
        std::printf("turned %s\n", qPrintable(actionKey(action)));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    }
    void logLine(const QString &text) override
    {
        std::printf("log %s\n", qPrintable(text));
        std::fflush(stdout);
    }
    void bindingCaptured(const QString &) override {}
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: controllerprobe PATH\\lantrel-controllers.dll\n");
        return 2;
    }
    // The probe's own hold on the joysticks, under the module's.
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        std::printf("SDL: %s\n", SDL_GetError());
        return 1;
    }
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 4, 8, 1);
    SDL_Joystick *joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (!joystick) {
        std::printf("no virtual joystick: %s\n", SDL_GetError());
        return 1;
    }
    char guid[33];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);

    QPluginLoader loader(QString::fromLocal8Bit(argv[1]));
    auto *plugin = qobject_cast<GameControllerPlugin *>(loader.instance());
    if (!plugin) {
        std::printf("the module does not load: %s\n", qPrintable(loader.errorString()));
        return 1;
    }
    GameControllerBinding binding;
    GameControllerBinding::from(QStringLiteral("button:%1:2").arg(QLatin1String(guid)), KnobAction::RightKnobUp, &binding);
    Heard heard;
    plugin->read({binding}, false, &heard, &application);
    std::printf("reading button 2 of %s\n", guid);
    std::fflush(stdout);

    // Pressed and let go in turn until the module hears a press.
    bool down = false;
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        down = !down;
        SDL_JoystickSetVirtualButton(joystick, 2, down ? 1 : 0);
    });
    press.start(100);
    QTimer::singleShot(30000, [] {
        std::printf("the knob never turned\n");
        QCoreApplication::exit(1);
    });
    return application.exec();
}

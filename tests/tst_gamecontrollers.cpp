#include "gamecontrollers.h"

#include <QtTest>

#include <SDL.h>

namespace {

// What the program hears from the module: each step, as knobPart() and the
// way numbers it ("1 down").
class Heard : public GameControllerEvents
{
public:
    void knobTurned(KnobAction action) override
    {
        steps << QStringLiteral("%1 %2").arg(knobPart(action)).arg(turnsUp(action) ? QLatin1String("up") : QLatin1String("down"));
    }
    void logLine(const QString &text) override { lines << text; }
    void bindingCaptured(const QString &binding) override { captured << binding; }

    QStringList steps;
    QStringList lines;
    QStringList captured;
};

} // namespace

// Game controllers as SDL sees them, through its virtual joysticks: the
// same events a button box or an encoder board gives, without the hardware.
class tst_GameControllers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup() { unplug(); }
    void shouldStepOncePerPress_data();
    void shouldStepOncePerPress();
    void shouldFollowAControllerPluggedInAfterStartAndAgain();
    void shouldLeaveAControllerThatIsNotBoundAlone();

private:
    // Plugs in a virtual controller: 4 axes, 8 buttons, 1 hat. Returns its
    // device index, or -1.
    int plugIn();
    void unplug();
    QString guidOf(int index) const;
    bool set(const QString &input);

    SDL_Joystick *handle = nullptr;
    int pluggedIndex = -1;
};

void tst_GameControllers::initTestCase()
{
    // The test's own hold on the subsystem, under the one the component takes.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QVERIFY2(SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0, SDL_GetError());
}

void tst_GameControllers::cleanupTestCase()
{
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

int tst_GameControllers::plugIn()
{
    pluggedIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 4, 8, 1);
    if (pluggedIndex >= 0)
        handle = SDL_JoystickOpen(pluggedIndex);
    return handle ? pluggedIndex : -1;
}

void tst_GameControllers::unplug()
{
    if (!handle)
        return;
    SDL_JoystickClose(handle);
    handle = nullptr;
    SDL_JoystickDetachVirtual(pluggedIndex);
    pluggedIndex = -1;
}

QString tst_GameControllers::guidOf(int index) const
{
    char text[33];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), text, sizeof text);
    return QString::fromLatin1(text);
}

// "b4=1" presses button 4, "h0=4" holds the hat down, "a2=20000" moves axis 2.
bool tst_GameControllers::set(const QString &input)
{
    const int index = input.mid(1, input.indexOf(QLatin1Char('=')) - 1).toInt();
    const int value = input.mid(input.indexOf(QLatin1Char('=')) + 1).toInt();
    switch (input.at(0).toLatin1()) {
    case 'b':
        return SDL_JoystickSetVirtualButton(handle, index, Uint8(value)) == 0;
    case 'h':
        return SDL_JoystickSetVirtualHat(handle, index, Uint8(value)) == 0;
    case 'a':
        return SDL_JoystickSetVirtualAxis(handle, index, Sint16(value)) == 0;
    }
    return false;
}

void tst_GameControllers::shouldStepOncePerPress_data()
{
    QTest::addColumn<QString>("binding"); // %1 is the controller's GUID
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<int>("steps");

    QTest::newRow("a button press and release") << "button:%1:4" << QStringList{"b4=1", "b4=0"} << 1;
    QTest::newRow("three presses, an encoder's three detents")
        << "button:%1:4" << QStringList{"b4=1", "b4=0", "b4=1", "b4=0", "b4=1", "b4=0"} << 3;
    QTest::newRow("another button") << "button:%1:4" << QStringList{"b3=1", "b3=0"} << 0;
    QTest::newRow("a hat held down, then down and right, then let go")
        << "hat:%1:0:down" << QStringList{"h0=4", "h0=6", "h0=0"} << 1;
    QTest::newRow("the hat another way") << "hat:%1:0:down" << QStringList{"h0=1", "h0=0"} << 0;
    QTest::newRow("an axis a little, past half way, further, back, past again")
        << "axis:%1:2:+" << QStringList{"a2=10000", "a2=20000", "a2=32767", "a2=0", "a2=20000"} << 2;
    QTest::newRow("an axis wobbling just under half way") << "axis:%1:2:+"
                                                          << QStringList{"a2=14000", "a2=16000", "a2=14000"} << 0;
    QTest::newRow("an axis the other way") << "axis:%1:2:-" << QStringList{"a2=-20000", "a2=0"} << 1;
    QTest::newRow("an axis past half way but bound the other way") << "axis:%1:2:-" << QStringList{"a2=20000"} << 0;
}

void tst_GameControllers::shouldStepOncePerPress()
{
    QFETCH(QString, binding);
    QFETCH(QStringList, inputs);
    QFETCH(int, steps);

    const int index = plugIn();
    QVERIFY2(index >= 0, SDL_GetError());
    GameControllerBinding bound;
    QVERIFY(GameControllerBinding::from(binding.arg(guidOf(index)), KnobAction::RightKnobDown, &bound));
    Heard heard;
    GameControllers controllers({bound}, &heard);
    QVERIFY(controllers.isAvailable());
    QTRY_VERIFY(controllers.isReading());

    // Each input is read before the next is set, as a hand gives them.
    for (const QString &input : qAsConst(inputs)) {
        QVERIFY(set(input));
        controllers.rescan();
    }
    QTRY_COMPARE(heard.steps.count(), steps);
    for (const QString &step : qAsConst(heard.steps))
        QCOMPARE(step, QStringLiteral("1 down"));
}

void tst_GameControllers::shouldFollowAControllerPluggedInAfterStartAndAgain()
{
    // Its GUID is known before it is there, as the settings file knows it.
    QVERIFY(plugIn() >= 0);
    const QString guid = guidOf(pluggedIndex);
    unplug();
    GameControllerBinding bound;
    QVERIFY(GameControllerBinding::from(QStringLiteral("button:%1:0").arg(guid), KnobAction::LeftKnobUp, &bound));
    Heard heard;
    GameControllers controllers({bound}, &heard);
    QCoreApplication::processEvents();
    QVERIFY2(!controllers.isReading(), "nothing may be read while no bound controller is plugged in");

    for (int plugging = 1; plugging <= 2; ++plugging) {
        QVERIFY(plugIn() >= 0);
        // What /dev/input's change does for a real one.
        controllers.rescan();
        QVERIFY(controllers.isReading());
        QVERIFY(set(QStringLiteral("b0=1")));
        QTRY_COMPARE(heard.steps.count(), plugging);
        QCOMPARE(heard.steps.last(), QStringLiteral("0 up"));
        QVERIFY(set(QStringLiteral("b0=0")));
        unplug();
        QTRY_VERIFY(!controllers.isReading());
    }
}

void tst_GameControllers::shouldLeaveAControllerThatIsNotBoundAlone()
{
    QVERIFY(plugIn() >= 0);
    GameControllerBinding bound;
    QVERIFY(GameControllerBinding::from(QStringLiteral("button:0300000000000000000000000000beef:0"), KnobAction::LeftKnobUp,
                                    &bound));
    Heard heard;
    GameControllers controllers({bound}, &heard);
    controllers.rescan();
    QVERIFY(controllers.isAvailable());
    QVERIFY(!controllers.isReading());
}

QTEST_GUILESS_MAIN(tst_GameControllers)
#include "tst_gamecontrollers.moc"

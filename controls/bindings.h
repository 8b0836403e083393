#ifndef BINDINGS_H
#define BINDINGS_H

#include "controlssection.h"

#include <QKeySequence>
#include <QList>
#include <QPair>
#include <QStringList>

// The four things hardware can do to the panel: each exactly what a click
// on that knob does.
enum class KnobAction { LeftKnobUp, LeftKnobDown, RightKnobUp, RightKnobDown };
// All four, in the order the file and the dialog list them.
inline constexpr KnobAction knobActions[] = {KnobAction::LeftKnobUp, KnobAction::LeftKnobDown,
                                             KnobAction::RightKnobUp, KnobAction::RightKnobDown};

// The knob an action turns, numbered as the mouse surface numbers them (0
// the left, the whole megahertz; 1 the right, the hundredths), and which way.
inline int knobPart(KnobAction action)
{
    return action == KnobAction::LeftKnobUp || action == KnobAction::LeftKnobDown ? 0 : 1;
}
inline bool turnsUp(KnobAction action)
{
    return action == KnobAction::LeftKnobUp || action == KnobAction::RightKnobUp;
}

// A key combination bound to an action, as the settings file keeps it:
// [Controls] leftKnobUp=key:Ctrl+Shift+F9 (a list; QKeySequence's portable
// text after "key:").
struct KeyBinding {
    KnobAction action;
    QKeySequence keys;
};

// A game controller's input bound to an action. The settings file keeps
// the controller by its SDL GUID (32 hex digits), which stays the same from
// one plugging-in to the next:
//   button:<GUID>:<button>          a button
//   hat:<GUID>:<hat>:<up|down|left|right>   a hat direction
//   axis:<GUID>:<axis>:<+|->        an axis pushed past half way
struct GameControllerBinding {
    enum Kind { Button, Hat, Axis };

    KnobAction action;
    QString guid;
    Kind kind;
    int index;
    // Hat: SDL's direction bit (1 up, 2 right, 4 down, 8 left). Axis: +1 or -1.
    int direction = 0;

    // The settings text, and back; from() gives false for anything else.
    QString toString() const;
    static bool from(const QString &text, KnobAction action, GameControllerBinding *binding);
};

// The bindings of the settings file's [Controls] section. An entry that
// cannot be read is left out, and said in problems (one line each).
struct Bindings {
    QList<KeyBinding> keys;
    QList<GameControllerBinding> controllers;
    QStringList problems;

    static Bindings from(const ControlsSection &section);
};

// The settings key of an action: leftKnobUp, leftKnobDown, …
QString actionKey(KnobAction action);
// What the dialog calls it: "Left knob down (megahertz)", …
QString actionTitle(KnobAction action);

// Why a key combination may not be bound, or nothing. A grabbed key is
// taken from every program, the simulator included: a bare key that people
// type (a letter, Space, Return, Tab, Escape, Backspace, an arrow…), or one
// with Shift alone, would stop working everywhere else. It needs Ctrl, Alt
// or Meta; function keys, keypad keys and media keys may stand alone.
QString bareKeyProblem(const QKeySequence &keys);

#endif // BINDINGS_H

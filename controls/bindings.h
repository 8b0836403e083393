#ifndef BINDINGS_H
#define BINDINGS_H

#include <QKeySequence>
#include <QList>
#include <QStringList>

// The four things hardware can do to the panel: each exactly what a click
// on that knob does.
enum class KnobAction { LeftKnobUp, LeftKnobDown, RightKnobUp, RightKnobDown };

// A key combination bound to an action, as the settings file keeps it:
// [Controls] leftKnobUp=key:Ctrl+Shift+F9 (a list; QKeySequence's portable
// text after "key:").
struct KeyBinding {
    KnobAction action;
    QKeySequence keys;
};

// The bindings of the settings file's [Controls] section. An entry that
// cannot be read is left out, and said in problems (one line each).
struct Bindings {
    QList<KeyBinding> keys;
    QStringList problems;

    static Bindings read(const QString &settingsFile);
};

// The settings key of an action: leftKnobUp, leftKnobDown, …
QString actionKey(KnobAction action);

#endif // BINDINGS_H

#ifndef KNOBSOURCE_H
#define KNOBSOURCE_H

#include "bindings.h"

#include <QObject>

// Hardware that turns the knobs from outside the panel: bound keys, game
// controllers. The window wires every source as it wires the mouse surface.
class KnobSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // One step of the action's knob, the way it turns.
    void turn(KnobAction action);

signals:
    // The knob as knobPart() numbers it.
    void frequencyUp(int part);
    void frequencyDown(int part);
};

#endif // KNOBSOURCE_H

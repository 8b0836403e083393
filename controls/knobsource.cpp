#include "knobsource.h"

void KnobSource::turn(KnobAction action)
{
    if (turnsUp(action))
        emit frequencyUp(knobPart(action));
    else
        emit frequencyDown(knobPart(action));
}

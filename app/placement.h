#ifndef PLACEMENT_H
#define PLACEMENT_H

#include <QList>
#include <QPoint>
#include <QRect>

// Where the panel goes, given its stored place and the screens' available
// areas: the stored place when one screen shows it whole, otherwise as near
// to it as the screen that holds most of it (or the primary one, the first
// area) allows, wholly visible. With no screen at all, the stored place.
QPoint placeOnScreens(const QRect &stored, const QList<QRect> &areas);

#endif // PLACEMENT_H

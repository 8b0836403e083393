#ifndef PLACEMENT_H
#define PLACEMENT_H

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where the panel goes, given its stored place and the screens' available
// areas: the stored place when one screen shows it whole, otherwise as near
// to it as the screen that holds most of it (or the primary one, the first
// area) allows, wholly visible. With no screen at all, the stored place.
// Any stored number will do: the settings file is the user's to edit.
QPoint placeOnScreens(const QPoint &stored, const QSize &size, const QList<QRect> &areas);

// Where a window of the given size (its frame included) goes so that the
// panel, always on top, covers none of it: below the panel, else above it,
// else to its right, else to its left, each within the area; in the
// middle of the area when there is no room beside the panel at all.
QPoint placeBeside(const QRect &panel, const QSize &size, const QRect &area);

#endif // PLACEMENT_H

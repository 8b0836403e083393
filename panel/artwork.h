#ifndef ARTWORK_H
#define ARTWORK_H

#include <QImage>
#include <QString>

// Loads one of the panel's images for the density of the screens: the 1x
// file, or its @2x or @3x twin (drawn for that density) where the screens
// are denser, smoothly reduced where the density lies between two sets. The
// image's device pixel ratio says which, so it shows at its 1x size.
QImage loadArtwork(const QString &path);

#endif // ARTWORK_H

#ifndef ARTWORK_H
#define ARTWORK_H

#include <QImage>
#include <QString>

// Images that belong together (the digits, the LEDs), loaded one by one as
// they are first needed. Each is the 1x file, or its @2x or @3x twin (drawn
// for that density) where the screens are denser, smoothly reduced where the
// density lies between two sets; the image's device pixel ratio says which,
// so it shows at its 1x size. All of a set are for the density of the
// screens when its first was loaded: a denser screen plugged in later must
// not give some digits a sharper set than the others.
class ArtworkSet
{
public:
    QImage load(const QString &path);

private:
    qreal ratio = 0;
};

#endif // ARTWORK_H

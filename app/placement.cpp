#include "placement.h"

#include <QSize>

QPoint placeOnScreens(const QPoint &place, const QSize &size, const QList<QRect> &areas)
{
    if (areas.isEmpty())
        return place;
    // A rectangle's far edge is its corner plus its size: for a corner near
    // the integer limit that overflows, and the panel would land nowhere.
    // Far beyond any screen, but well inside the limit, the answer is the
    // same.
    const int far = 1 << 24;
    const QRect stored(QPoint(qBound(-far, place.x(), far), qBound(-far, place.y(), far)), size);
    QRect best = areas.first();
    qint64 bestOverlap = 0;
    for (const QRect &area : areas) {
        if (area.contains(stored))
            return stored.topLeft();
        const QRect overlap = area.intersected(stored);
        const qint64 size = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        if (size > bestOverlap) {
            best = area;
            bestOverlap = size;
        }
    }
    return QPoint(qBound(best.left(), stored.left(), qMax(best.left(), best.right() - stored.width() + 1)),
                  qBound(best.top(), stored.top(), qMax(best.top(), best.bottom() - stored.height() + 1)));
}

QPoint placeBeside(const QRect &panel, const QSize &size, const QRect &area)
{
    const int gap = 8;
    // Along the side it is placed on, as near the panel's middle as the
    // area allows.
    auto alongX = [&] { return qBound(area.left(), panel.center().x() - size.width() / 2,
                                      qMax(area.left(), area.right() - size.width() + 1)); };
    auto alongY = [&] { return qBound(area.top(), panel.center().y() - size.height() / 2,
                                      qMax(area.top(), area.bottom() - size.height() + 1)); };
    const QPoint candidates[] = {
        {alongX(), panel.bottom() + 1 + gap},
        {alongX(), panel.top() - gap - size.height()},
        {panel.right() + 1 + gap, alongY()},
        {panel.left() - gap - size.width(), alongY()},
    };
    for (const QPoint &place : candidates) {
        if (area.contains(QRect(place, size)))
            return place;
    }
    // Taller or wider than the room on every side: kept on the area, and
    // off the panel where it can be.
    for (const QPoint &place : candidates) {
        const QPoint onArea(qBound(area.left(), place.x(), qMax(area.left(), area.right() - size.width() + 1)),
                            qBound(area.top(), place.y(), qMax(area.top(), area.bottom() - size.height() + 1)));
        if (!QRect(onArea, size).intersects(panel))
            return onArea;
    }
    return area.center() - QPoint(size.width() / 2, size.height() / 2);
}

#include "placement.h"

QPoint placeOnScreens(const QRect &stored, const QList<QRect> &areas)
{
    if (areas.isEmpty())
        return stored.topLeft();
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

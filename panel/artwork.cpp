#include "artwork.h"

#include <QGuiApplication>
#include <QtMath>

QImage loadArtwork(const QString &path)
{
    const qreal ratio = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        ? qApp->devicePixelRatio()
        : 1.0;
    // Only the files that this screen needs are read: at 1x, nothing more
    // than before.
    const int set = qBound(1, qCeil(ratio - 0.01), 3);
    if (set == 1)
        return QImage(path);
    QString densePath = path;
    densePath.insert(path.lastIndexOf(QLatin1Char('.')), QStringLiteral("@%1x").arg(set));
    QImage image(densePath);
    if (image.isNull())
        return QImage(path);
    if (!qFuzzyCompare(ratio, qreal(set))) {
        const QSize logical = image.size() / set;
        image = image.scaled(qRound(logical.width() * ratio), qRound(logical.height() * ratio), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    image.setDevicePixelRatio(ratio);
    return image;
}

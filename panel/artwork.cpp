#include "artwork.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QtMath>

namespace {

// Every image here is a PNG of our own: read as one, without Qt trying each
// image plugin (gif, ico, jpeg, svg…) on it first.
QImage readPng(const QString &path)
{
    QImageReader reader(path, "PNG");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

qreal screensRatio()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? qApp->devicePixelRatio() : 1.0;
}

QImage loadForRatio(const QString &path, qreal ratio)
{
    // Only the files that this screen needs are read: at 1x, nothing more
    // than before.
    const int set = qBound(1, qCeil(ratio - 0.01), 3);
    if (set == 1)
        return readPng(path);
    QString densePath = path;
    densePath.insert(path.lastIndexOf(QLatin1Char('.')), QStringLiteral("@%1x").arg(set));
    QImage image = readPng(densePath);
    if (image.isNull())
        return readPng(path);
    if (!qFuzzyCompare(ratio, qreal(set))) {
        const QSize logical = image.size() / set;
        image = image.scaled(qRound(logical.width() * ratio), qRound(logical.height() * ratio), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace

QImage ArtworkSet::load(const QString &path)
{
    if (ratio <= 0)
        ratio = screensRatio();
    return loadForRatio(path, ratio);
}

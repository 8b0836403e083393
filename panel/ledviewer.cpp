#include "ledviewer.h"

#include "artwork.h"

#include <QImage>

#include <cstdio>

namespace {

QImage colorImages[LedViewer::ColorCount];
const char *const colorNames[LedViewer::ColorCount] = {"redLed", "orangeLed", "blueLed", "greenLed"};

} // namespace

LedViewer::LedViewer(QWidget *parent, int ledId, int x, int y)
    : QLabel(parent)
    , ledId(ledId)
{
    const QImage unlit = loadArtwork(QStringLiteral(":/images/blackLed.png"));
    setPixmap(QPixmap::fromImage(unlit));
    resize(10, 10);
    move(x, y);
    show();
}

void LedViewer::loadLedImages()
{
    for (int color = 0; color < ColorCount; ++color) {
        if (!colorImages[color].isNull())
            continue;
        char path[32];
        std::snprintf(path, sizeof path, ":/images/%s.png", colorNames[color]);
        colorImages[color] = loadArtwork(QString::fromLatin1(path));
    }
}

const QImage &LedViewer::colorImage(int color)
{
    return colorImages[color];
}

void LedViewer::setColor(int ledId, int color)
{
    // Codes outside the colour table leave the LED as it is.
    if (ledId != this->ledId || color < 0 || color >= ColorCount || color == shownColor)
        return;
    if (colorPixmaps[color].isNull())
        colorPixmaps[color] = QPixmap::fromImage(colorImages[color]);
    shownColor = color;
    setPixmap(colorPixmaps[color]);
}

/*
 * Shows one LED as a label, repainting it at most about once per frame however fast its colour
 * changes. setColor() records the wanted colour and shows it at once if the frame timer is idle;
 * otherwise timerEvent() shows the latest one when the frame ends. Decoded images are shared by
 * all LEDs, while each LED keeps its own pixmaps.
 */
#include "ledviewer.h"

#include "artwork.h"

#include <QImage>
#include <QTimerEvent>

#include <cstdio>

namespace {

QImage colorImages[LedViewer::ColorCount];
QImage unlitImage;
ArtworkSet ledArt;
// The position is the colour code: 2 loads ":/images/blueLed.png".
const char *const colorNames[LedViewer::ColorCount] = {"redLed", "orangeLed", "blueLed", "greenLed"};
const int FrameMs = 16;

const QImage &unlit()
{
    if (unlitImage.isNull())
        unlitImage = ledArt.load(QStringLiteral(":/images/blackLed.png"));
    return unlitImage;
}

} // namespace

LedViewer::LedViewer(QWidget *parent, int ledId, int x, int y)
    : QLabel(parent)
    , ledId(ledId)
{
    setPixmap(QPixmap::fromImage(unlit()));
    resize(10, 10);
    move(x, y);
    show();
}

void LedViewer::loadLedImages()
{
    unlit();
    for (int color = 0; color < ColorCount; ++color)
        colorImage(color);
}

const QImage &LedViewer::colorImage(int color)
{
    QImage &image = colorImages[color];
    if (image.isNull()) {
        char path[32];
        std::snprintf(path, sizeof path, ":/images/%s.png", colorNames[color]);
        image = ledArt.load(QString::fromLatin1(path));
    }
    return image;
}

void LedViewer::setColor(int ledId, int color)
{
    // Codes outside the colour table leave the LED as it is.
    if (ledId != this->ledId || color < 0 || color >= ColorCount || color == wantedColor)
        return;
    // Recorded before the timer check, so a change during a frame isn't lost. With 0, 1, 0 in one
    // frame, 0 shows at once and the tick finds nothing to repaint.
    wantedColor = color;
    if (frame.isActive())
        return;
    showWantedColor();
    frame.start(FrameMs, this);
}

void LedViewer::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != frame.timerId()) {
        QLabel::timerEvent(event);
        return;
    }
    // A frame without a change ends the throttling: the next change shows
    // at once, and an LED left alone wakes nothing.
    if (wantedColor == shownColor)
        frame.stop();
    else
        showWantedColor();
}

void LedViewer::showWantedColor()
{
    if (colorPixmaps[wantedColor].isNull())
        colorPixmaps[wantedColor] = QPixmap::fromImage(colorImage(wantedColor));
    shownColor = wantedColor;
    setPixmap(colorPixmaps[wantedColor]);
}

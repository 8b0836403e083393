/*
 * Shows one frequency digit as a label, taking its picture from a table of decoded images that all
 * digits share. An update passes the id and range check in updateFreqDigit() before showDigit()
 * swaps the pixmap.
 */
#include "onefreqdigitviewer.h"

#include "artwork.h"

#include <QImage>
#include <QPixmap>

#include <cstdio>

namespace {

// Indexed by the value shown: 0 to 9, then 10 for the blank.
QImage digitImages[OneFreqDigitViewer::BlankDigit + 1];
ArtworkSet digitArt;

} // namespace

OneFreqDigitViewer::OneFreqDigitViewer(QWidget *parent, int digitId, int x, int y)
    : QLabel(parent)
    , digitId(digitId)
{
    showDigit(BlankDigit);
    resize(8, 14);
    move(x, y);
    show();
}

void OneFreqDigitViewer::loadDigitImages()
{
    for (int i = 0; i <= BlankDigit; ++i)
        digitImage(i);
}

// The value isn't checked here, so callers must keep it within 0 to BlankDigit.
const QImage &OneFreqDigitViewer::digitImage(int value)
{
    QImage &image = digitImages[value];
    if (image.isNull()) {
        char path[32];
        std::snprintf(path, sizeof path, ":/images/%d.png", value);
        image = digitArt.load(QString::fromLatin1(path));
    }
    return image;
}

void OneFreqDigitViewer::updateFreqDigit(int DigitIndex, int value)
{
    // Values outside the image table are not digits; they leave the digit as it is.
    if (DigitIndex == digitId && value >= 0 && value <= BlankDigit)
        showDigit(value);
}

void OneFreqDigitViewer::showDigit(int value)
{
    setPixmap(QPixmap::fromImage(digitImage(value)));
}

#ifndef ONEFREQDIGITVIEWER_H
#define ONEFREQDIGITVIEWER_H

#include <QLabel>

// One of the five frequency digits. Every digit hears every update and shows
// only those that carry its own id.
class OneFreqDigitViewer : public QLabel
{
    Q_OBJECT

public:
    static constexpr int BlankDigit = 10;

    OneFreqDigitViewer(QWidget *parent, int digitId, int x, int y);

    // The shared digit images, each decoded the first time it is asked for
    // (a failed one is tried again the next time); loadDigitImages() asks
    // for all of them at once.
    static void loadDigitImages();
    static const QImage &digitImage(int value);

public slots:
    void updateFreqDigit(int DigitIndex, int value);

private:
    void showDigit(int value);

    int digitId;
};

#endif // ONEFREQDIGITVIEWER_H

#ifndef LEDVIEWER_H
#define LEDVIEWER_H

#include <QLabel>

// One of the three status LEDs. Like the digits, each LED hears every colour
// change and shows only those for its own id.
class LedViewer : public QLabel
{
    Q_OBJECT

public:
    static const int ColorCount = 4;

    LedViewer(QWidget *parent, int ledId, int x, int y);

    // Decodes the shared colour images; entries already decoded are kept.
    static void loadLedImages();
    static const QImage &colorImage(int color);

public slots:
    void setColor(int ledId, int color);

private:
    int ledId;
};

#endif // LEDVIEWER_H

#ifndef LEDVIEWER_H
#define LEDVIEWER_H

#include <QBasicTimer>
#include <QLabel>
#include <QPixmap>

// One of the three status LEDs. Like the digits, each LED hears every colour
// change and shows only those for its own id.
class LedViewer : public QLabel
{
    Q_OBJECT

public:
    static constexpr int ColorCount = 4;

    LedViewer(QWidget *parent, int ledId, int x, int y);

    // The shared colour images, each decoded the first time it is asked for
    // (a failed one is tried again the next time); loadLedImages() asks for
    // all of them, and for the unlit one, at once.
    static void loadLedImages();
    static const QImage &colorImage(int color);

public slots:
    void setColor(int ledId, int color);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void showWantedColor();

    int ledId;
    int wantedColor = -1;
    int shownColor = -1;
    // A script may change an LED thousands of times a second, and each
    // change shown is a paint of the panel and a picture sent to the X
    // server; no screen shows more than about sixty frames a second. A
    // change after a quiet frame shows at once; the changes during a frame
    // are shown together as it ends, the last of them.
    QBasicTimer frame;
    // Each colour is converted to a pixmap the first time this LED shows it,
    // so a script that flips the LEDs many times a second costs no conversions.
    QPixmap colorPixmaps[ColorCount];
};

#endif // LEDVIEWER_H

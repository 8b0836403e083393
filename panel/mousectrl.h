#ifndef MOUSECTRL_H
#define MOUSECTRL_H

#include <QWidget>

class QMouseEvent;
class QWheelEvent;

// Regions of the panel artwork that answer the mouse.
enum PanelRegion {
    NoRegion = 0,
    CloseBox = 1,
    MinimizeBox = 2,
    MhzKnob = 3,
    HundredthsKnob = 4,
    DragStrip = 5,
};

// The invisible surface over the whole panel that turns mouse presses into
// requests: close, minimize, drag, and knob steps. The wheel turns a knob too.
class MouseCtrl : public QWidget
{
    Q_OBJECT

public:
    explicit MouseCtrl(QWidget *window = nullptr);

    static PanelRegion hitTest(double x, double y);

signals:
    void closeWindow();
    void reduceWindow();
    // button carries the frequency part: 0 for the left knob, 1 for the right.
    void frequencyUp(int button);
    void frequencyDown(int button);
    void startMove();
    void stopMove();
    void mouseMovedTo(int xPos, int yPos);

public slots:
    void mouseMoveEvent(QMouseEvent *event) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool moving = false;
    // Wheel travel not yet turned into a step, and the knob it belongs to.
    int wheelTravel = 0;
    PanelRegion wheelKnob = NoRegion;
};

#endif // MOUSECTRL_H

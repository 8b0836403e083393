#ifndef MOUSECTRL_H
#define MOUSECTRL_H

#include <QWidget>

class QMouseEvent;
class QTimer;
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
//
// A finger has no right button and no wheel: a touch on a knob steps it up
// on its right half and down on its left half, again and again while the
// finger stays, over an area larger than the knob, which a fingertip
// covers. Qt says which presses a touch screen made (the mouse events it
// makes of touches); the mouse keeps its own rules.
class MouseCtrl : public QWidget
{
    Q_OBJECT

public:
    explicit MouseCtrl(QWidget *window = nullptr);

    static PanelRegion hitTest(double x, double y);
    // The knob a touch at a local point turns: hitTest's, over a larger area.
    static PanelRegion touchHitTest(double x, double y);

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
    void touchKnob(PanelRegion knob, double x);
    void repeatTouchStep();
    void stepTouchedKnob();

    bool moving = false;
    // Wheel travel not yet turned into a step, and the knob it belongs to.
    int wheelTravel = 0;
    PanelRegion wheelKnob = NoRegion;
    // The step a finger held on a knob repeats, and how often it has.
    QTimer *touchRepeat = nullptr;
    int touchPart = 0;
    bool touchUp = false;
    int touchRepeats = 0;
};

#endif // MOUSECTRL_H

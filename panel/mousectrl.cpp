#include "mousectrl.h"

#include <QMouseEvent>

#include <cmath>

MouseCtrl::MouseCtrl(QWidget *window)
    : QWidget(window)
{
    setMouseTracking(true);
}

PanelRegion MouseCtrl::hitTest(double x, double y)
{
    if (y > 4 && y < 17) {
        if (x > 111 && x < 128)
            return CloseBox;
        if (x > 92 && x < 109)
            return MinimizeBox;
        return DragStrip;
    }
    if (y > 57 && y < 73) {
        if (x > 54 && x < 69)
            return MhzKnob;
        if (x > 104 && x < 121)
            return HundredthsKnob;
    }
    return NoRegion;
}

void MouseCtrl::mousePressEvent(QMouseEvent *event)
{
    const bool left = event->button() == Qt::LeftButton;
    const PanelRegion region = hitTest(event->localPos().x(), event->localPos().y());
    switch (region) {
    case CloseBox:
        if (left)
            emit closeWindow();
        break;
    case MinimizeBox:
        if (left)
            emit reduceWindow();
        break;
    case MhzKnob:
    case HundredthsKnob: {
        const int part = region == MhzKnob ? 0 : 1;
        if (left)
            emit frequencyUp(part);
        else
            emit frequencyDown(part);
        break;
    }
    case DragStrip:
        if (left) {
            moving = true;
            emit startMove();
        }
        break;
    case NoRegion:
        break;
    }
}

void MouseCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && moving) {
        moving = false;
        emit stopMove();
    }
}

// The second press of a double click has already been delivered as a press
// and stepped the knob; handling the double-click event as another press, as
// QWidget does, would step it a third time.
void MouseCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void MouseCtrl::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF global = event->screenPos();
    emit mouseMovedTo(static_cast<int>(std::floor(global.x() + 0.5)),
                      static_cast<int>(std::floor(global.y() + 0.5)));
}

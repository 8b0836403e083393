#include "mousectrl.h"

#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

namespace {

const int WheelNotch = 120;

// A finger held on a knob: the first repeat after half a second, then a
// step every 150 ms, twice as fast after ten of those.
const int TouchRepeatDelayMs = 500;
const int TouchRepeatMs = 150;
const int TouchFastRepeatMs = 75;
const int TouchRepeatsBeforeFast = 10;

// Where each knob's middle is: a touch right of it steps up.
const double MhzKnobMiddle = 61.5;
const double HundredthsKnobMiddle = 112.5;

bool madeOfATouch(const QMouseEvent *event)
{
    return event->source() != Qt::MouseEventNotSynthesized;
}

QPointF localPosition(const QMouseEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return event->position();
#else
    return event->localPos();
#endif
}

// The event's global position in whole pixels, halves rounded up.
QPoint globalPixel(const QMouseEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const QPointF global = event->globalPosition();
#else
    const QPointF global = event->screenPos();
#endif
    return QPoint(static_cast<int>(std::floor(global.x() + 0.5)), static_cast<int>(std::floor(global.y() + 0.5)));
}

} // namespace

MouseCtrl::MouseCtrl(QWidget *window)
    : QWidget(window)
{
    setMouseTracking(true);
}

// About a fingertip's width around each knob, reaching neither the labels
// and LEDs to the left, the display above, nor the panel's edge.
PanelRegion MouseCtrl::touchHitTest(double x, double y)
{
    if (y > 50 && y < 81) {
        if (x > 44 && x < 80)
            return MhzKnob;
        if (x > 94 && x < 130)
            return HundredthsKnob;
    }
    return hitTest(x, y);
}

void MouseCtrl::touchKnob(PanelRegion knob, double x)
{
    touchPart = knob == MhzKnob ? 0 : 1;
    touchUp = x > (knob == MhzKnob ? MhzKnobMiddle : HundredthsKnobMiddle);
    touchRepeats = 0;
    if (!touchRepeat) {
        touchRepeat = new QTimer(this);
        connect(touchRepeat, &QTimer::timeout, this, &MouseCtrl::repeatTouchStep);
    }
    touchRepeat->start(TouchRepeatDelayMs);
    stepTouchedKnob();
}

void MouseCtrl::repeatTouchStep()
{
    ++touchRepeats;
    touchRepeat->start(touchRepeats > TouchRepeatsBeforeFast ? TouchFastRepeatMs : TouchRepeatMs);
    stepTouchedKnob();
}

void MouseCtrl::stepTouchedKnob()
{
    if (touchUp)
        emit frequencyUp(touchPart);
    else
        emit frequencyDown(touchPart);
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
    const QPointF at = localPosition(event);
    if (madeOfATouch(event)) {
        const PanelRegion knob = touchHitTest(at.x(), at.y());
        if (knob == MhzKnob || knob == HundredthsKnob) {
            touchKnob(knob, at.x());
            return;
        }
    }
    const PanelRegion region = hitTest(at.x(), at.y());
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
            // Where the drag starts is where the button went down: by the
            // time a busy panel reads the press, the pointer may be far on.
            const QPoint global = globalPixel(event);
            emit mouseMovedTo(global.x(), global.y());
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
    if (touchRepeat)
        touchRepeat->stop();
    if (event->button() == Qt::LeftButton && moving) {
        moving = false;
        emit stopMove();
    }
}

// One notch is 120 units of angleDelta. High-resolution wheels and touchpads
// send it in smaller pieces, which add up to one step per notch.
void MouseCtrl::wheelEvent(QWheelEvent *event)
{
    const PanelRegion region = hitTest(event->position().x(), event->position().y());
    if (region != MhzKnob && region != HundredthsKnob) {
        wheelTravel = 0;
        wheelKnob = NoRegion;
        return;
    }
    if (region != wheelKnob) {
        wheelTravel = 0;
        wheelKnob = region;
    }
    const int part = region == MhzKnob ? 0 : 1;
    wheelTravel += event->angleDelta().y();
    for (; wheelTravel >= WheelNotch; wheelTravel -= WheelNotch)
        emit frequencyUp(part);
    for (; wheelTravel <= -WheelNotch; wheelTravel += WheelNotch)
        emit frequencyDown(part);
    event->accept();
}

void MouseCtrl::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint global = globalPixel(event);
    emit mouseMovedTo(global.x(), global.y());
}

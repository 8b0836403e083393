#include "fullscreenfollower.h"

#include <QWidget>

// Without X11 the window system alone stacks the panel (Windows keeps a
// topmost window over a full-screen one that is not exclusive; a Wayland
// compositor decides for itself), so there is nothing to follow.
FullScreenFollower::FullScreenFollower(QWidget *panel)
    : QObject(panel)
    , panel(panel)
{
}

FullScreenFollower::~FullScreenFollower() = default;

void FullScreenFollower::setMinimized(bool)
{
}

void FullScreenFollower::restore()
{
    panel->showNormal();
    emit restored(!panel->isMinimized());
}

bool FullScreenFollower::nativeEventFilter(const QByteArray &, void *, NativeEventResult *)
{
    return false;
}

bool FullScreenFollower::eventFilter(QObject *watched, QEvent *event)
{
    return QObject::eventFilter(watched, event);
}

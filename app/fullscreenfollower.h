#ifndef FULLSCREENFOLLOWER_H
#define FULLSCREENFOLLOWER_H

#include <QAbstractNativeEventFilter>
#include <QObject>

class QWidget;

// Keeps the panel over the simulator when the simulator flies full screen.
//
// Window managers stack a focused full-screen window above every window
// that asks to stay on top (openbox's fullscreen layer, KWin's active
// layer), so "stays on top" alone leaves the panel hidden behind it. They
// stack a window's transients in its layer and above it: while a
// full-screen window has the focus, the panel names it in WM_TRANSIENT_FOR,
// and no longer once the focus goes elsewhere or that window leaves full
// screen. Nothing else changes: the panel still takes no focus, is not
// reparented, and keeps its place.
//
// X11 only (XWayland included), through the connection Qt holds; elsewhere
// it does nothing.
class FullScreenFollower : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit FullScreenFollower(QWidget *panel);
    ~FullScreenFollower() override;

    // A window manager minimizes a window's transients with it, and the
    // other way round: the panel belongs to no other window while it is
    // minimized, and must say so before it asks to be.
    void setMinimized(bool minimized);

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
#else
    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;
#endif

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void watch(quint32 window);
    bool isOurs(quint32 window) const;
    quint32 activeWindow() const;
    bool isFullScreen(quint32 window) const;
    void setTransientFor(quint32 window);

    QWidget *panel;
    void *connection = nullptr;
    quint32 root = 0;
    quint32 activeWindowAtom = 0;
    quint32 stateAtom = 0;
    quint32 fullScreenAtom = 0;
    quint32 watched = 0;
    quint32 transientFor = 0;
    bool minimized = false;
};

#endif // FULLSCREENFOLLOWER_H

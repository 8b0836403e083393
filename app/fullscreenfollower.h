#ifndef FULLSCREENFOLLOWER_H
#define FULLSCREENFOLLOWER_H

#include "fullscreenparts.h"
#include "nativeevents.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QVector>

class QTimer;
class QWidget;

// Keeps the panel over the simulator when the simulator flies full screen,
// through a whole flight, and the keyboard with the simulator.
//
// Some window managers (openbox, KWin) stack a focused full-screen window
// above every window that asks to stay on top; others (xfwm4 4.18, Mutter)
// keep such a window over it, and are known by name. Under any other, what
// the manager did is in its stacking list: only while a full-screen window
// has the focus and stands above the panel there does the panel name it in
// WM_TRANSIENT_FOR, which managers stack in the owner's layer and above it. A transient shares its owner's fate, so
// the panel undoes what comes with it: minimized along with the simulator,
// it shows itself again; carried to another desktop, it goes back; it lets
// go before one of its own windows shows, and of a window that goes away.
//
// The panel's own windows (the exit question, the controls dialog) take
// the keyboard when they show; when the last of them goes and the manager
// hands the keyboard to the panel, which takes none, it goes back to the
// window that had it.
//
// X11 only (XWayland included), through the connection Qt holds
// (fullscreenfollower_x11.cpp); elsewhere it does nothing
// (fullscreenfollower_none.cpp), and on X11 too when Qt runs on another
// platform.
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

    // Shows the panel again, minimized or not, without taking the
    // keyboard; restored() says whether the window manager has it on the
    // screen.
    void restore();

signals:
    void restored(bool inView);

public:

    bool nativeEventFilter(const QByteArray &eventType, void *message, NativeEventResult *result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void watch(quint32 window);
    void forget(quint32 window);
    bool ownWindowShown() const;
    bool isBelow(quint32 own, quint32 window) const;
    quint32 topLevelOf(quint32 window) const;
    void mapAgain();
    void setTransientFor(quint32 window);
    void readManager();
    void keepOwnState();
    void clearStaleAttention();
    void leaveOutOfSwitcher();

    QWidget *panel;
    // Qt's X connection, its root window and atoms; not attached on other
    // platforms, where the follower does nothing.
    X11Desktop desktop;
    HomeDesktop home;
    KeyboardReturn keyboard;
    ManagerName manager;
    // The manager has shown the panel's "above", and has dropped it.
    bool aboveSeen = false;
    bool aboveDropped = false;
    // The top-level window that holds the panel (the manager's frame).
    quint32 ownFrame = 0;
    quint32 watched = 0;
    quint32 transientFor = 0;
    quint32 askedAgainFor = 0;
    quint32 mappedAgainFor = 0;
    // Withdrawn, to be mapped again with its hint in place.
    bool remapping = false;
    QVector<quint32> stateBeforeWithdrawal;
    // The window the panel last belonged to: whether the panel was
    // minimized along with it is told by its own state.
    quint32 lastOwner = 0;
    bool minimized = false;
    PanelRestore *panelRestore = nullptr;
    QTimer *lookAgain = nullptr;
    QTimer *remapWait = nullptr;
    QTimer *attentionCheck = nullptr;
};

#endif // FULLSCREENFOLLOWER_H

#ifndef FULLSCREENPARTS_H
#define FULLSCREENPARTS_H

#include "ewmhatoms.h"

#include <QObject>
#include <QString>

#include <array>

class QTimer;
class QWidget;
struct xcb_connection_t;

// The small parts of the full-screen follower (fullscreenfollower.h), each
// one behaviour, X11 only (fullscreenparts_x11.cpp); the follower holds
// them on every platform and uses them only on X11.

// Whether a window is one of this program's own (the panel, a dialog).
bool isOurWindow(quint32 window);

// The X server and its window manager as the follower reads them and asks
// them, through the connection Qt holds.
class X11Desktop
{
public:
    // Nothing is read until a connection is there.
    void attach(xcb_connection_t *connection);
    bool isAttached() const { return connection != nullptr; }

    quint32 activeWindow() const;
    bool isFullScreen(quint32 window) const;
    // The window's ICCCM state, as its manager keeps it; 0 (withdrawn)
    // when there is none.
    quint32 wmState(quint32 window) const;
    bool exists(quint32 window) const;
    bool isViewable(quint32 window) const;
    // The desktop a window is on; for the root window, the one in view;
    // -1 when it says none.
    qint64 desktopOf(quint32 window) const;
    // What the manager calls itself on its check window; empty between
    // two managers.
    QString managerName() const;
    // An EWMH request about a window, through the root window.
    void ask(quint32 window, quint32 type, std::array<quint32, 4> data) const;

    xcb_connection_t *connection = nullptr;
    quint32 root = 0;
    EwmhAtoms atoms;
};

// The desktop the pilot left the panel on. A manager moves a transient
// with its owner to another desktop, before or after the focus leaves it:
// the panel goes back. Moved there by the pilot, that desktop is its home
// from now on.
class HomeDesktop
{
public:
    // The panel has come to belong to a window: it is home where it is
    // (a panel only just mapped has no desktop of its own yet: the one in
    // view).
    void settle(const X11Desktop &desktop, quint32 own);
    // The panel's desktop changed, while it belongs to owner (0: none);
    // lastOwner is the window it last belonged to.
    void changed(const X11Desktop &desktop, quint32 own, quint32 owner, quint32 lastOwner);

private:
    qint64 home = -1;
    // Moved to another desktop while it belonged to a window.
    bool carried = false;
};

// The keyboard while one of the panel's own windows shows: given to the
// dialog the pilot asked for once the manager has it (a manager that
// keeps the keyboard with a focused full-screen window refuses the
// dialog's own request, as fluxbox does), and back to the window that had
// it once the last of them is gone, unless the pilot went elsewhere.
class KeyboardReturn
{
public:
    // A dialog of the panel's is about to show; active had the keyboard.
    void dialogShowing(quint32 dialog, quint32 active);
    // The dialog waits for its manager, whose state for it has changed.
    bool waitsFor(quint32 window) const { return dialog && window == dialog; }
    void dialogManaged(const X11Desktop &desktop);
    // Whether a window is owed the keyboard back.
    bool owed() const { return before != 0; }
    // Asked again at each change of the focus until the window has it.
    void giveBack(const X11Desktop &desktop);

private:
    quint32 before = 0;
    quint32 dialog = 0;
};

// Which window manager runs. Between two managers (one replacing another)
// nobody stacks anything: the follower waits for the new one to say its
// name, and a new manager may name its check window only after it points
// the root window at it.
class ManagerName
{
public:
    // Read again; true when the name is another one than before.
    bool read(const X11Desktop &desktop);
    bool isKnown() const { return !name.isEmpty(); }
    // Whether the manager keeps a window that stays on top over a focused
    // full-screen one by itself (WindowManagers).
    bool keepsAboveOverFullScreen() const { return keepsAbove; }

private:
    QString name;
    bool keepsAbove = false;
};

// Shows the panel again, minimized or not, without taking the keyboard,
// and says whether the window manager has it on the screen. A manager
// that keeps a minimized window mapped (Mutter) never hears the map that
// asks for it back: the panel is withdrawn, and shown anew only once the
// manager has let go of it, as a manager that meets the map first takes
// the withdrawal for the new window's and drops the state Qt sets on it
// as it maps it (staying on top among it).
class PanelRestore : public QObject
{
    Q_OBJECT

public:
    PanelRestore(QWidget *panel, const X11Desktop &desktop);

    void start();
    // The panel's WM_STATE changed.
    void stateChanged();

signals:
    void restored(bool inView);

private:
    void shown();

    QWidget *panel;
    const X11Desktop &desktop;
    // How long a window manager may take to show the panel again.
    QTimer *wait;
    // Withdrawn to be shown anew, once the manager has let go of it.
    bool showAfterWithdrawal = false;
};

#endif // FULLSCREENPARTS_H

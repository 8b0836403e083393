/*
 * Reads window state from the X server and uses it to bring the panel back from a minimize, return
 * it to its desktop and pass the keyboard between its dialogs and another window. X11Desktop is
 * the way in: attach() comes first, as it sets the connection, root window and atoms that the
 * reads and requests go through. The other classes keep a little state between calls and act when
 * their caller reports a change. PanelRestore alone has a timer, so a silent window manager still
 * leads to an answer.
 */
#include "fullscreenparts.h"

#include "ewmh.h"
#include "windowmanagers.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

Q_DECLARE_LOGGING_CATEGORY(lcFullScreen)

using Ewmh::FromPager;
using Ewmh::IconicState;
using Ewmh::NormalState;

namespace {

// A window manager answers a map within a few of its event rounds.
const int RestoreWaitMs = 1500;

} // namespace

bool isOurWindow(quint32 window)
{
    const QWindowList windows = QGuiApplication::allWindows();
    for (const QWindow *ours : windows) {
        // The handle is tested first because winId() would create a native window for a QWindow
        // that has none yet.
        if (ours->handle() && ours->winId() == window)
            return true;
    }
    return false;
}

void X11Desktop::attach(xcb_connection_t *x11)
{
    connection = x11;
    root = xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root;
    atoms = Ewmh::internAtoms(x11);
}

quint32 X11Desktop::activeWindow() const
{
    return Ewmh::values(connection, root, atoms.activeWindow, XCB_ATOM_WINDOW).value(0);
}

bool X11Desktop::isFullScreen(quint32 window) const
{
    return Ewmh::values(connection, window, atoms.state, XCB_ATOM_ATOM).contains(atoms.fullScreen);
}

quint32 X11Desktop::wmState(quint32 window) const
{
    return Ewmh::values(connection, window, atoms.wmState, atoms.wmState).value(0);
}

bool X11Desktop::exists(quint32 window) const
{
    return bool(Ewmh::attributesOf(connection, window));
}

bool X11Desktop::isViewable(quint32 window) const
{
    const auto attributes = Ewmh::attributesOf(connection, window);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

qint64 X11Desktop::desktopOf(quint32 window) const
{
    // The root window carries the desktop in view, any other window its own. The 32-bit value is
    // widened, so 0xFFFFFFFF comes back as 4294967295 and stays distinct from -1, no answer.
    const QVector<quint32> desktop =
        Ewmh::values(connection, window, window == root ? atoms.currentDesktop : atoms.desktop, XCB_ATOM_CARDINAL);
    return desktop.isEmpty() ? -1 : qint64(desktop.first());
}

QString X11Desktop::managerName() const
{
    const quint32 check = Ewmh::values(connection, root, atoms.supportingWmCheck, XCB_ATOM_WINDOW).value(0);
    if (!check)
        return QString();
    const xcb_atom_t utf8 = atoms.utf8String;
    // The length counts 32-bit units: 64 of them read at most 256 bytes of the name.
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, check, atoms.wmName, utf8, 0, 64), nullptr));
    if (!reply || reply->type != utf8 || reply->format != 8)
        return QString();
    return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
}

void X11Desktop::ask(quint32 window, quint32 type, std::array<quint32, 4> data) const
{
    Ewmh::askManager(connection, root, window, type, data);
}

void HomeDesktop::settle(const X11Desktop &desktop, quint32 own)
{
    home = desktop.desktopOf(own);
    if (home < 0)
        home = desktop.desktopOf(desktop.root);
    carried = false;
}

void HomeDesktop::changed(const X11Desktop &desktop, quint32 own, quint32 owner, quint32 lastOwner)
{
    const qint64 now = desktop.desktopOf(own);
    qCDebug(lcFullScreen, "Lantrel: full screen: desktop %lld, home %lld, owner 0x%x on %lld, following 0x%x, carried %d",
            now, home, lastOwner, lastOwner ? desktop.desktopOf(lastOwner) : -2, owner, int(carried));
    if (home < 0 || now < 0 || now == home)
        return;
    // Moved while it belonged to a window, or onto the desktop that window
    // went to: carried along. The manager may tell the two moves in either
    // order.
    if (owner) {
        carried = true;
        return;
    }
    // With home 0 and the panel now on 2: if it was not carried and its last owner is not on 2,
    // the pilot moved it and 2 becomes home. If it was carried, or that owner is on 2, the panel
    // is sent back to 0.
    if (!carried && (!lastOwner || desktop.desktopOf(lastOwner) != now)) {
        home = now;
        return;
    }
    carried = false;
    desktop.ask(own, desktop.atoms.desktop, {quint32(home), FromPager});
}

void KeyboardReturn::dialogShowing(quint32 shown, quint32 active)
{
    // One of our own windows never replaces the remembered one, so a second dialog opened from the
    // first still leads back to the outside window.
    if (active && !isOurWindow(active))
        before = active;
    dialog = shown;
}

void KeyboardReturn::dialogManaged(const X11Desktop &desktop)
{
    // Any other state keeps the dialog waiting, so a later change of its state can try again.
    if (desktop.wmState(dialog) != NormalState)
        return;
    const quint32 managed = dialog;
    dialog = 0;
    if (desktop.activeWindow() != managed)
        desktop.ask(managed, desktop.atoms.activeWindow, {FromPager, XCB_CURRENT_TIME});
}

void KeyboardReturn::giveBack(const X11Desktop &desktop)
{
    const quint32 active = desktop.activeWindow();
    // Either the window has the keyboard again or it is gone; clearing the debt ends the repeated
    // requests.
    if (active == before || !desktop.exists(before)) {
        before = 0;
        return;
    }
    // Another program's window, still there: the pilot went there.
    if (active && !isOurWindow(active) && desktop.exists(active)) {
        before = 0;
        return;
    }
    // The panel, nothing, or the dialog just gone (the manager may not
    // have noticed yet).
    desktop.ask(before, desktop.atoms.activeWindow, {FromPager, XCB_CURRENT_TIME});
}

bool ManagerName::read(const X11Desktop &desktop)
{
    const QString now = desktop.managerName();
    // Losing the name counts as a change too: an empty answer after a known one returns true and
    // makes isKnown() false.
    if (now == name)
        return false;
    name = now;
    keepsAbove = WindowManagers::keepsAboveOverFullScreen(name);
    if (!name.isEmpty())
        qCDebug(lcFullScreen, "Lantrel: full screen: the window manager is \"%s\"", qPrintable(name));
    return true;
}

// The desktop is held by reference and must outlive this object, which the panel owns as its
// parent.
PanelRestore::PanelRestore(QWidget *panel, const X11Desktop &desktop)
    : QObject(panel)
    , panel(panel)
    , desktop(desktop)
    , wait(new QTimer(this))
{
    wait->setSingleShot(true);
    wait->setInterval(RestoreWaitMs);
    connect(wait, &QTimer::timeout, this, [this] {
        if (showAfterWithdrawal) {
            // A manager that never said it let go: shown all the same.
            shown();
            return;
        }
        // The state is read once more at the timeout, so the answer rests on what the manager says
        // now.
        emit restored(!this->desktop.isAttached() || this->desktop.wmState(quint32(this->panel->winId())) == NormalState);
    });
}

void PanelRestore::start()
{
    if (!desktop.isAttached()) {
        panel->showNormal();
        emit restored(!panel->isMinimized());
        return;
    }
    const quint32 own = quint32(panel->winId());
    // Not minimized, so there is no state change to wait for: restored() is emitted before start()
    // returns, and receivers must be connected by then.
    if (desktop.wmState(own) != IconicState) {
        panel->showNormal();
        emit restored(true);
        return;
    }
    if (desktop.isViewable(own)) {
        // The minimized state is cleared before hiding, so that the later show() does not ask for
        // a minimized window again.
        panel->setWindowState(Qt::WindowNoState);
        panel->hide();
        showAfterWithdrawal = true;
    } else {
        panel->showNormal();
    }
    wait->start();
}

void PanelRestore::stateChanged()
{
    if (!wait->isActive())
        return;
    const quint32 state = desktop.wmState(quint32(panel->winId()));
    // Neither normal nor iconic means the manager has let go. The normal state counts as success
    // only when no withdrawal is pending, as it could otherwise be the old window's.
    if (showAfterWithdrawal && state != NormalState && state != IconicState) {
        shown();
    } else if (!showAfterWithdrawal && state == NormalState) {
        wait->stop();
        emit restored(true);
    }
}

void PanelRestore::shown()
{
    // Cleared first, as the timeout and stateChanged() both branch on it. The timer then starts
    // afresh: two full waits of 1500 ms make about 3 seconds at worst before restored() is
    // emitted.
    showAfterWithdrawal = false;
    panel->show();
    wait->start();
}

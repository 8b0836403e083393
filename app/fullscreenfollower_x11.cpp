#include "fullscreenfollower.h"
#include "windowmanagers.h"

#include <QApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QTimer>
#include <QWidget>
#include <QVector>
#include <QWindow>

#include <array>

#include "ewmh.h"
#include "x11connection.h"

#include <xcb/xcb.h>

Q_LOGGING_CATEGORY(lcFullScreen, "lantrel.fullscreen", QtInfoMsg)

namespace {

// A window manager answers a map within a few of its event rounds.
const int RemapWaitMs = 1500;
// How long a manager has to stack the panel anew once its hint is set again.
const int LookAgainMs = 500;

// _NET_WM_STATE's actions.
constexpr quint32 StateRemove = 0;
constexpr quint32 StateAdd = 1;

} // namespace

using Ewmh::FromApplication;
using Ewmh::IconicState;
using Ewmh::NormalState;

FullScreenFollower::FullScreenFollower(QWidget *panel)
    : QObject(panel)
    , panel(panel)
    , panelRestore(new PanelRestore(panel, desktop))
    , lookAgain(new QTimer(this))
    , remapWait(new QTimer(this))
    , attentionCheck(new QTimer(this))
{
    attentionCheck->setSingleShot(true);
    attentionCheck->setInterval(LookAgainMs);
    connect(attentionCheck, &QTimer::timeout, this, &FullScreenFollower::clearStaleAttention);
    lookAgain->setSingleShot(true);
    lookAgain->setInterval(LookAgainMs);
    connect(lookAgain, &QTimer::timeout, this, &FullScreenFollower::follow);
    remapWait->setSingleShot(true);
    remapWait->setInterval(RemapWaitMs);
    connect(remapWait, &QTimer::timeout, this, &FullScreenFollower::mapAgain);
    connect(panelRestore, &PanelRestore::restored, this, &FullScreenFollower::restored);
    auto *x11 = qtX11Connection();
    if (!x11)
        return;
    desktop.attach(x11);
    // The top-level windows' restacking too: a manager may lower the panel
    // without a word in its lists (fluxbox, when it refuses the focus to a
    // window mapped over a focused full-screen one).
    Ewmh::listenTo(x11, desktop.root, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    readManager();
    QCoreApplication::instance()->installNativeEventFilter(this);
    // The panel's own dialogs are seen as they show, before they map.
    QCoreApplication::instance()->installEventFilter(this);
}

FullScreenFollower::~FullScreenFollower()
{
    if (desktop.isAttached())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void FullScreenFollower::setMinimized(bool minimizedNow)
{
    if (minimized == minimizedNow)
        return;
    minimized = minimizedNow;
    follow();
}

bool FullScreenFollower::nativeEventFilter(const QByteArray &eventType, void *message, NativeEventResult *)
{
    switch (xcbEventType(eventType, message)) {
    case XCB_PROPERTY_NOTIFY: {
        const auto *property = static_cast<const xcb_property_notify_event_t *>(message);
        if (property->window == desktop.root && property->atom == desktop.atoms.supportingWmCheck) {
            readManager();
            follow();
        } else if (property->atom == desktop.atoms.desktop && property->window == xcb_window_t(panel->winId())) {
            home.changed(desktop, quint32(panel->winId()), transientFor, lastOwner);
        } else if (property->atom == desktop.atoms.state && property->window == xcb_window_t(panel->winId())) {
            keepOwnState();
        } else if (property->atom == desktop.atoms.wmState && keyboard.waitsFor(property->window)) {
            keyboard.dialogManaged(desktop);
        } else if (remapping && property->atom == desktop.atoms.wmState && property->window == xcb_window_t(panel->winId())) {
            const quint32 state = desktop.wmState(property->window);
            if (state != NormalState && state != IconicState)
                mapAgain();
        } else if (property->atom == desktop.atoms.wmState && property->window == xcb_window_t(panel->winId())) {
            panelRestore->stateChanged();
        } else if ((property->window == desktop.root && (property->atom == desktop.atoms.activeWindow || property->atom == desktop.atoms.clientListStacking))
                   || (property->window == watched && property->atom == desktop.atoms.state)) {
            follow();
        }
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto *configure = static_cast<const xcb_configure_notify_event_t *>(message);
        if (configure->event != desktop.root || transientFor || !watched)
            break;
        // The panel's frame, read again only once the manager has put the
        // panel in another one.
        if (!ownFrame)
            ownFrame = topLevelOf(quint32(panel->winId()));
        if (configure->window == ownFrame)
            follow();
        break;
    }
    case XCB_REPARENT_NOTIFY:
        if (static_cast<const xcb_reparent_notify_event_t *>(message)->window == xcb_window_t(panel->winId()))
            ownFrame = 0;
        break;
    case XCB_DESTROY_NOTIFY:
        forget(static_cast<const xcb_destroy_notify_event_t *>(message)->window);
        break;
    case XCB_UNMAP_NOTIFY:
        // Withdrawn, minimized or on another desktop: a window that comes
        // back, even under the same id, is a window the manager meets anew.
        forget(static_cast<const xcb_unmap_notify_event_t *>(message)->window);
        break;
    default:
        break;
    }
    return false;
}

bool FullScreenFollower::eventFilter(QObject *object, QEvent *event)
{
    if (!desktop.isAttached() || (event->type() != QEvent::Show && event->type() != QEvent::Hide
                        && event->type() != QEvent::WindowStateChange))
        return QObject::eventFilter(object, event);
    if (object == panel) {
        if (event->type() == QEvent::Show) {
            // Before Qt maps it, which keeps the states it finds.
            leaveOutOfSwitcher();
            // Qt clears WM_TRANSIENT_FOR as it maps a window of its own
            // that has no transient parent: set again once it is mapped.
            transientFor = 0;
            QTimer::singleShot(0, this, &FullScreenFollower::follow);
        } else if (event->type() == QEvent::WindowStateChange) {
            if (!panel->isMinimized()) {
                setMinimized(false);
            } else if (!minimized && lastOwner && desktop.wmState(lastOwner) == IconicState) {
                // Minimized along with the window it belonged to, not by
                // the pilot: the panel stays where the pilot sees it.
                setTransientFor(0);
                QTimer::singleShot(0, this, &FullScreenFollower::restore);
            }
        }
    } else if (object->isWidgetType() && static_cast<QWidget *>(object)->windowType() == Qt::Dialog) {
        if (event->type() == QEvent::Show) {
            // Let go before the dialog maps: a manager that stacks it with
            // the panel would put it in the simulator's layer, below it.
            keyboard.dialogShowing(quint32(static_cast<QWidget *>(object)->winId()), desktop.activeWindow());
            setTransientFor(0);
        } else if (event->type() == QEvent::Hide) {
            QTimer::singleShot(0, this, &FullScreenFollower::follow);
        }
    }
    return QObject::eventFilter(object, event);
}

// Which window has the focus, whether it flies full screen above the
// panel, and so which window the panel belongs to now.
void FullScreenFollower::follow()
{
    if (!desktop.isAttached() || !panel->windowHandle())
        return;
    if (!manager.isKnown())
        readManager();
    const quint32 active = desktop.activeWindow();
    if (active != watched)
        watch(active);
    const bool dialogShown = ownWindowShown();
    if (keyboard.owed() && !dialogShown)
        keyboard.giveBack(desktop);
    quint32 owner = 0;
    bool unheeded = false;
    if (!manager.keepsAboveOverFullScreen() && !minimized && !dialogShown && active && !isOurWindow(active)
        && desktop.isFullScreen(active)) {
        const quint32 own = quint32(panel->winId());
        const bool below = isBelow(own, active);
        if (transientFor == active || below)
            owner = active;
        unheeded = transientFor == active && below;
    }
    // A manager that reads the hint but restacks nothing until the next
    // raise (fluxbox) says nothing more: the panel looks again itself.
    if (owner && owner != transientFor)
        lookAgain->start();
    setTransientFor(owner);
    if (!unheeded)
        return;
    // Named the owner and still below it: a window manager that met the
    // panel before its owner (one that has just replaced another) reads
    // the hint again when it is set again. If it still keeps the panel
    // below, the panel is withdrawn and mapped again with the hint in
    // place, which every manager reads as it manages a new window. Each
    // once each time the panel comes to belong to a window (fluxbox reads
    // a hint set on a mapped window but restacks nothing for it, every
    // time), so a manager that will not stack it so is not asked for ever;
    // the manager may say nothing more, so the panel looks again a little
    // later itself.
    xcb_connection_t *x11 = desktop.connection;
    const xcb_window_t own = xcb_window_t(panel->winId());
    if (askedAgainFor != owner) {
        askedAgainFor = owner;
        qCDebug(lcFullScreen, "Lantrel: full screen: still below window 0x%x; its hint set again", owner);
        Ewmh::setValues(x11, own, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, {owner});
        xcb_flush(x11);
        lookAgain->start();
    } else if (mappedAgainFor != owner && !lookAgain->isActive() && !remapping) {
        mappedAgainFor = owner;
        remapping = true;
        // The manager deletes the state of a window it lets go of; staying
        // on top is asked for again as the panel maps.
        stateBeforeWithdrawal = Ewmh::values(x11, own, desktop.atoms.state, XCB_ATOM_ATOM);
        qCDebug(lcFullScreen, "Lantrel: full screen: still below window 0x%x; withdrawn to be mapped again", owner);
        xcb_unmap_window(x11, own);
        // ICCCM's withdrawal: the manager lets go even of a window it
        // keeps unmapped.
        xcb_unmap_notify_event_t withdrawal = {};
        withdrawal.response_type = XCB_UNMAP_NOTIFY;
        withdrawal.event = desktop.root;
        withdrawal.window = own;
        xcb_send_event(x11, 0, desktop.root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&withdrawal));
        xcb_flush(x11);
        remapWait->start();
    }
}

void FullScreenFollower::watch(quint32 window)
{
    watched = window;
    if (window && !isOurWindow(window))
        Ewmh::listenTo(desktop.connection, window,
                 XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
}

void FullScreenFollower::forget(quint32 window)
{
    if (window != watched && window != transientFor)
        return;
    if (window == watched)
        watched = 0;
    if (window == transientFor)
        setTransientFor(0);
    follow();
}

bool FullScreenFollower::ownWindowShown() const
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows) {
        if (window != panel && window->windowType() == Qt::Dialog && window->isVisible())
            return true;
    }
    return false;
}

void FullScreenFollower::restore()
{
    panelRestore->start();
}

// Mapped again, once the manager has let go of it (or has had time to),
// with WM_TRANSIENT_FOR in place and, as ever, without the keyboard.
void FullScreenFollower::mapAgain()
{
    if (!remapping)
        return;
    remapping = false;
    remapWait->stop();
    qCDebug(lcFullScreen, "Lantrel: full screen: mapped again");
    xcb_connection_t *x11 = desktop.connection;
    const xcb_window_t own = xcb_window_t(panel->winId());
    Ewmh::setValues(x11, own, desktop.atoms.state, XCB_ATOM_ATOM, stateBeforeWithdrawal);
    xcb_map_window(x11, own);
    xcb_flush(x11);
}

// Whether the panel is below the window on the screen. The X server's own
// order of the top-level windows (the managers' frames) is the truth: a
// manager's _NET_CLIENT_LIST_STACKING can be wrong, or late, while it
// restacks.
bool FullScreenFollower::isBelow(quint32 own, quint32 window) const
{
    xcb_connection_t *x11 = desktop.connection;
    const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x11, xcb_query_tree(x11, desktop.root), nullptr));
    if (!tree)
        return false;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const QVector<quint32> order(children, children + xcb_query_tree_children_length(tree.get()));
    const int panelAt = order.indexOf(topLevelOf(own));
    const int windowAt = order.indexOf(topLevelOf(window));
    return panelAt >= 0 && windowAt >= 0 && panelAt < windowAt;
}

// The child of the desktop.root window that holds a window: the manager's frame
// around it, or the window itself; 0 when it is gone.
quint32 FullScreenFollower::topLevelOf(quint32 window) const
{
    xcb_connection_t *x11 = desktop.connection;
    // A frame in a frame at most, in every manager; the bound keeps a
    // tree that changes under the walk from holding the panel up.
    for (int depth = 0; depth < 8 && window; ++depth) {
        xcb_generic_error_t *gone = nullptr;
        const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x11, xcb_query_tree(x11, window), &gone));
        XcbReply<xcb_generic_error_t> error(gone);
        if (!tree)
            return 0;
        if (tree->parent == desktop.root)
            return window;
        window = tree->parent;
    }
    return 0;
}

void FullScreenFollower::setTransientFor(quint32 window)
{
    if (window == transientFor)
        return;
    xcb_connection_t *x11 = desktop.connection;
    const xcb_window_t own = xcb_window_t(panel->winId());
    askedAgainFor = 0;
    mappedAgainFor = 0;
    qCDebug(lcFullScreen, "Lantrel: full screen: the panel belongs to window 0x%x", window);
    if (window) {
        if (!transientFor)
            home.settle(desktop, own);
        lastOwner = window;
        Ewmh::setValues(x11, own, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, {window});
    } else {
        xcb_delete_property(x11, own, XCB_ATOM_WM_TRANSIENT_FOR);
        home.changed(desktop, own, 0, lastOwner);
    }
    transientFor = window;
    xcb_flush(x11);
    if (!transientFor && aboveDropped)
        keepOwnState();
}

// Which window manager runs (WindowManagers says which keep the panel over
// a full-screen window by themselves: their stacking list, read while they
// restack, would now and then show the panel below for a moment, and an
// owner would then carry the panel with it for nothing). A new manager is
// asked anew for what the old one would not do.
void FullScreenFollower::readManager()
{
    manager.read(desktop);
    askedAgainFor = 0;
    mappedAgainFor = 0;
}

// The panel's own state as the manager keeps it. A manager that moves a
// transient with its owner out of the owner's layer (fluxbox, as the focus
// leaves a full-screen window) drops the panel's own "above" with it: asked
// for again once the panel belongs to no window, as moving it while it
// belongs to one would move the owner too. A manager that refused the
// panel the keyboard it never asked for (KWin and fluxbox mark a window
// mapped without the focus so) is told it needs no attention.
void FullScreenFollower::keepOwnState()
{
    xcb_connection_t *x11 = desktop.connection;
    const xcb_window_t own = xcb_window_t(panel->winId());
    const QVector<quint32> state = Ewmh::values(x11, own, desktop.atoms.state, XCB_ATOM_ATOM);
    if (state.contains(desktop.atoms.demandsAttention) && !attentionCheck->isActive()) {
        Ewmh::askManager(x11, desktop.root, own, desktop.atoms.state, {StateRemove, desktop.atoms.demandsAttention, 0, FromApplication});
        attentionCheck->start();
    }
    if (state.contains(desktop.atoms.above)) {
        aboveSeen = true;
        aboveDropped = false;
        return;
    }
    // Only a drop the manager made on a panel it shows; a withdrawn or
    // minimized panel has its state set anew as it maps.
    if (!aboveSeen || remapping || minimized || !(panel->windowFlags() & Qt::WindowStaysOnTopHint)
        || desktop.wmState(own) != NormalState)
        return;
    aboveDropped = true;
    if (transientFor)
        return;
    aboveSeen = false;
    aboveDropped = false;
    qCDebug(lcFullScreen, "Lantrel: full screen: the manager dropped the panel's \"above\"; asked for again");
    Ewmh::askManager(x11, desktop.root, own, desktop.atoms.state, {StateAdd, desktop.atoms.above, 0, FromApplication});
}

// fluxbox (1.3.5 to 1.3.7) takes the attention away when asked but never
// writes the state again: AttentionNoticeHandler::removeWindow calls
// updateWindow(win, true), which skips the property as for a window that
// died. The property then says what the manager no longer holds, and any
// taskbar reading it keeps the panel highlighted: written as the manager
// now has it.
void FullScreenFollower::clearStaleAttention()
{
    xcb_connection_t *x11 = desktop.connection;
    const xcb_window_t own = xcb_window_t(panel->winId());
    QVector<quint32> state = Ewmh::values(x11, own, desktop.atoms.state, XCB_ATOM_ATOM);
    if (!state.removeAll(desktop.atoms.demandsAttention))
        return;
    qCDebug(lcFullScreen, "Lantrel: full screen: the manager took the attention away without saying so");
    Ewmh::setValues(x11, own, desktop.atoms.state, XCB_ATOM_ATOM, state);
    xcb_flush(x11);
}

// The panel never takes the keyboard, so a window switcher that offers it
// (KWin's Alt+Tab, where it sits in the focus chain) goes nowhere when the
// pilot picks it, and Alt+Tab back to the simulator stops at the panel.
// KWin reads this state as it manages the window; the others ignore it.
// The taskbar entry stays: the pilot restores a minimized panel there.
void FullScreenFollower::leaveOutOfSwitcher()
{
    xcb_connection_t *x11 = desktop.connection;
    const xcb_window_t own = xcb_window_t(panel->winId());
    QVector<quint32> state = Ewmh::values(x11, own, desktop.atoms.state, XCB_ATOM_ATOM);
    if (state.contains(desktop.atoms.skipSwitcher))
        return;
    state.append(desktop.atoms.skipSwitcher);
    Ewmh::setValues(x11, own, desktop.atoms.state, XCB_ATOM_ATOM, state);
    xcb_flush(x11);
}

#ifndef GLOBALKEYS_H
#define GLOBALKEYS_H

#include "bindings.h"
#include "knobsource.h"

#include "nativeevents.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QStringList>

struct xcb_connection_t;

// Key combinations that turn the knobs while another program (the
// simulator) has the keyboard, so the panel never needs the focus. One step
// a press; a held key repeats as the keyboard repeats. Caps Lock and Num
// Lock do not matter.
//
// On X11 (XWayland included) the keys are grabbed on the X server's root
// window, through the connection Qt holds, so they are on the server the
// panel is on and the presses come through Qt's event loop; Qt knows no
// window of ours in the root window's key events, and leaves them to this
// filter. On Windows they are the thread's hot keys (RegisterHotKey), whose
// WM_HOTKEY messages Qt's event dispatcher shows this filter. Native Wayland
// lets no program take keys it does not have the focus for.
//
// Every panel in the process shares the platform's one grab of a
// combination (a second grab of it is an error on Windows, and one ungrab
// ends both on X11): each is counted, and let go when its last holder lets
// go.
class GlobalKeys : public KnobSource, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit GlobalKeys(QObject *parent = nullptr);
    ~GlobalKeys() override;

    // Whether keys can be grabbed here at all.
    bool isAvailable() const;
    // Grabs the given keys, letting go of any grabbed before. Returns one
    // line per binding that could not be grabbed: taken by another program,
    // or a key this keyboard does not have.
    QStringList bind(const QList<KeyBinding> &bindings);

    bool nativeEventFilter(const QByteArray &eventType, void *message, NativeEventResult *result) override;

private:
    // The platform's part (globalkeys_x11.cpp, globalkeys_win.cpp).
    // For each binding, in order, the combinations that stand for its keys:
    // on X11 one for each mix of Caps Lock and Num Lock. None for a key this
    // keyboard does not have. The keyboard's layout is read once for all.
    QList<QList<quint32>> combinationsOf(const QList<KeyBinding> &bindings) const;
    // Takes a combination from the system, or false when another program
    // has it; gives it back.
    bool grabKey(quint32 id);
    void ungrabKey(quint32 id);
    // Sends what is asked of the platform, where it waits to be sent.
    void flush();

    // The process's count of holders of a combination: the first takes it
    // from the system, the last gives it back.
    bool hold(quint32 id);
    void letGo(quint32 id);

    // The platform's modifier mask for Qt's modifiers.
    template <typename Mask>
    static Mask maskOf(Qt::KeyboardModifiers modifiers, Mask shift, Mask control, Mask alt, Mask meta)
    {
        Mask mask = 0;
        if (modifiers & Qt::ShiftModifier)
            mask |= shift;
        if (modifiers & Qt::ControlModifier)
            mask |= control;
        if (modifiers & Qt::AltModifier)
            mask |= alt;
        if (modifiers & Qt::MetaModifier)
            mask |= meta;
        return mask;
    }

    // A binding's one key, and the modifiers held with it.
    static int keyOf(const QKeySequence &keys) { return keys[0] & ~int(Qt::KeyboardModifierMask); }
    static Qt::KeyboardModifiers modifiersWith(const QKeySequence &keys)
    {
        return Qt::KeyboardModifiers(keys[0] & int(Qt::KeyboardModifierMask));
    }

    void releaseAll();
    // A press of a grabbed combination: one step, or nothing for another.
    bool step(quint32 id);

#ifndef Q_OS_WIN
    xcb_connection_t *connection = nullptr;
    unsigned root = 0;
#endif
    // The platform's combination -> action. X11: keycode << 16 | modifier
    // mask; Windows: modifiers << 16 | virtual key, as WM_HOTKEY gives them.
    QHash<quint32, KnobAction> grabbed;
};

#endif // GLOBALKEYS_H

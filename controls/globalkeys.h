#ifndef GLOBALKEYS_H
#define GLOBALKEYS_H

#include "bindings.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QObject>
#include <QStringList>

struct xcb_connection_t;

// Key combinations that turn the knobs while another program (the
// simulator) has the keyboard: grabbed on the X server's root window, so
// the panel never needs the focus. One step a press; a held key repeats as
// the keyboard repeats. X11 only (XWayland included): native Wayland lets no
// program take keys it does not have the focus for.
//
// The grabs are made on the X connection Qt holds, so they are on the
// server the panel is on, and the presses come through Qt's event loop. Qt
// knows no window of ours in the root window's key events, and leaves them
// to this filter.
class GlobalKeys : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit GlobalKeys(QObject *parent = nullptr);
    ~GlobalKeys() override;

    // Whether keys can be grabbed here at all.
    bool isAvailable() const { return connection != nullptr; }
    // Grabs the given keys, letting go of any grabbed before. Returns one
    // line per binding that could not be grabbed: taken by another program,
    // or a key this keyboard does not have.
    QStringList bind(const QList<KeyBinding> &bindings);

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
#else
    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;
#endif

signals:
    // As the mouse surface says it: part 0 is the left knob (the whole
    // megahertz), part 1 the right one (the hundredths).
    void frequencyUp(int part);
    void frequencyDown(int part);

private:
    void releaseAll();
    bool grab(quint32 id);
    void release(quint32 id);

    xcb_connection_t *connection = nullptr;
    unsigned root = 0;
    // (keycode << 16 | modifiers) -> action
    QHash<quint32, KnobAction> grabbed;
};

#endif // GLOBALKEYS_H

#ifndef GLOBALKEYS_H
#define GLOBALKEYS_H

#include "bindings.h"

#include <QHash>
#include <QObject>
#include <QStringList>

class QSocketNotifier;
struct xcb_connection_t;

// Key combinations that turn the knobs while another program (the
// simulator) has the keyboard: grabbed on the X server's root window, so
// the panel never needs the focus. One step a press; a held key repeats as
// the keyboard repeats. X11 only (XWayland included): native Wayland lets no
// program take keys it does not have the focus for.
class GlobalKeys : public QObject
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

signals:
    // As the mouse surface says it: part 0 is the left knob (the whole
    // megahertz), part 1 the right one (the hundredths).
    void frequencyUp(int part);
    void frequencyDown(int part);

private:
    void readEvents();
    void releaseAll();

    // A connection of our own to the X server: the grabbed keys' events come
    // to it, and its descriptor wakes the event loop only when one does.
    xcb_connection_t *connection = nullptr;
    unsigned root = 0;
    QSocketNotifier *notifier = nullptr;
    // (keycode << 16 | modifiers) -> action
    QHash<quint32, KnobAction> grabbed;
};

#endif // GLOBALKEYS_H

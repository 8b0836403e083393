#include "globalkeys.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#ifdef LANTREL_HAVE_XCB
#include <xcb/xcb.h>
#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

#include <cstdlib>
#include <memory>
#endif

namespace {

#ifdef LANTREL_HAVE_XCB
// Caps Lock and Num Lock must not stop a binding: each is grabbed with every
// mix of the two.
const quint16 lockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// The X keysym of a Qt key, for the keys a button box or an encoder board
// sends; 0 for one that cannot be bound.
quint32 keysymOf(int key, bool keypad)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return XK_F1 + quint32(key - Qt::Key_F1);
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9)
        return XK_KP_0 + quint32(key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + quint32(key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return XK_0 + quint32(key - Qt::Key_0);
    struct Pair {
        int key;
        quint32 keysym;
    };
    static const Pair table[] = {
        {Qt::Key_Space, XK_space},       {Qt::Key_Escape, XK_Escape},    {Qt::Key_Tab, XK_Tab},
        {Qt::Key_Backspace, XK_BackSpace}, {Qt::Key_Return, XK_Return},  {Qt::Key_Enter, XK_KP_Enter},
        {Qt::Key_Insert, XK_Insert},     {Qt::Key_Delete, XK_Delete},    {Qt::Key_Pause, XK_Pause},
        {Qt::Key_Print, XK_Print},       {Qt::Key_Home, XK_Home},        {Qt::Key_End, XK_End},
        {Qt::Key_Left, XK_Left},         {Qt::Key_Up, XK_Up},            {Qt::Key_Right, XK_Right},
        {Qt::Key_Down, XK_Down},         {Qt::Key_PageUp, XK_Prior},     {Qt::Key_PageDown, XK_Next},
        {Qt::Key_Plus, keypad ? quint32(XK_KP_Add) : quint32(XK_plus)},
        {Qt::Key_Minus, keypad ? quint32(XK_KP_Subtract) : quint32(XK_minus)},
        {Qt::Key_Comma, XK_comma},       {Qt::Key_Period, XK_period},    {Qt::Key_Slash, XK_slash},
        {Qt::Key_Semicolon, XK_semicolon}, {Qt::Key_BracketLeft, XK_bracketleft},
        {Qt::Key_BracketRight, XK_bracketright},
    };
    for (const Pair &pair : table) {
        if (pair.key == key)
            return pair.keysym;
    }
    return 0;
}

quint16 modifiersOf(Qt::KeyboardModifiers modifiers)
{
    quint16 mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}
#endif

} // namespace

GlobalKeys::GlobalKeys(QObject *parent)
    : QObject(parent)
{
#ifdef LANTREL_HAVE_XCB
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    xcb_connection_t *opened = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(opened)) {
        xcb_disconnect(opened);
        return;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(opened)).data;
    if (!screen) {
        xcb_disconnect(opened);
        return;
    }
    connection = opened;
    root = screen->root;
    notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &GlobalKeys::readEvents);
#endif
}

GlobalKeys::~GlobalKeys()
{
#ifdef LANTREL_HAVE_XCB
    if (connection)
        xcb_disconnect(connection);
#endif
}

void GlobalKeys::releaseAll()
{
#ifdef LANTREL_HAVE_XCB
    for (auto it = grabbed.cbegin(); it != grabbed.cend(); ++it)
        xcb_ungrab_key(connection, xcb_keycode_t(it.key() >> 16), root, quint16(it.key() & 0xffff));
    grabbed.clear();
    xcb_flush(connection);
#endif
}

QStringList GlobalKeys::bind(const QList<KeyBinding> &bindings)
{
    QStringList problems;
#ifdef LANTREL_HAVE_XCB
    if (!connection)
        return problems;
    releaseAll();
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, void (*)(void *)> mapping(
        xcb_get_keyboard_mapping_reply(connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, quint8(count)),
                                       nullptr),
        std::free);
    if (!mapping)
        return problems;
    const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perKeycode = mapping->keysyms_per_keycode;

    for (const KeyBinding &binding : bindings) {
        const int combination = binding.keys[0];
        const int key = combination & ~int(Qt::KeyboardModifierMask);
        const auto modifiers = Qt::KeyboardModifiers(combination & int(Qt::KeyboardModifierMask));
        const QString text = binding.keys.toString(QKeySequence::PortableText);
        const quint32 keysym = keysymOf(key, modifiers & Qt::KeypadModifier);
        int keycode = 0;
        for (int column = 0; column < perKeycode && !keycode; ++column) {
            for (int i = 0; i < count; ++i) {
                if (keysyms[i * perKeycode + column] == keysym) {
                    keycode = setup->min_keycode + i;
                    break;
                }
            }
        }
        if (!keysym || !keycode) {
            problems << QStringLiteral("%1: this keyboard has no such key").arg(text);
            continue;
        }
        const quint16 mask = modifiersOf(modifiers);
        bool taken = false;
        for (const quint16 lock : lockVariants) {
            const xcb_void_cookie_t cookie = xcb_grab_key_checked(connection, 1, root, mask | lock, xcb_keycode_t(keycode),
                                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
                taken = true;
                std::free(error);
                continue;
            }
            grabbed.insert(quint32(keycode) << 16 | (mask | lock), binding.action);
        }
        if (taken)
            problems << QStringLiteral("%1: taken by another program").arg(text);
    }
    xcb_flush(connection);
    // Whatever came while grabbing is waiting in xcb's queue already.
    readEvents();
#else
    Q_UNUSED(bindings);
#endif
    return problems;
}

void GlobalKeys::readEvents()
{
#ifdef LANTREL_HAVE_XCB
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
            const quint32 id = quint32(press->detail) << 16 | (press->state & 0xff);
            const auto it = grabbed.constFind(id);
            if (it != grabbed.cend()) {
                if (turnsUp(*it))
                    emit frequencyUp(knobPart(*it));
                else
                    emit frequencyDown(knobPart(*it));
            }
        }
        std::free(event);
    }
#endif
}

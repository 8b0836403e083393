#include "globalkeys.h"

#include "x11connection.h"

#include <QCoreApplication>

#ifdef LANTREL_HAVE_XCB
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>
#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>
#endif

namespace {

#ifdef LANTREL_HAVE_XCB
// Caps Lock and Num Lock must not stop a binding: each is grabbed with every
// mix of the two.
const quint16 lockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// The X keysym of a Qt key; 0 for one that cannot be bound. A character
// key's is the keymap library's keysym for that character (Qt names such a
// key by its character, in upper case); the keypad's and the other keys'
// come from the table of X's names below.
quint32 keysymOf(int key, bool keypad)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return XK_F1 + quint32(key - Qt::Key_F1);
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9)
        return XK_KP_0 + quint32(key - Qt::Key_0);
    if (keypad) {
        static const struct {
            int key;
            const char *name;
        } keypadKeys[] = {{Qt::Key_Asterisk, "KP_Multiply"}, {Qt::Key_Plus, "KP_Add"},
                          {Qt::Key_Minus, "KP_Subtract"},    {Qt::Key_Slash, "KP_Divide"},
                          {Qt::Key_Period, "KP_Decimal"},    {Qt::Key_Comma, "KP_Separator"},
                          {Qt::Key_Equal, "KP_Equal"},       {Qt::Key_Enter, "KP_Enter"}};
        for (const auto &keypadKey : keypadKeys) {
            if (keypadKey.key == key)
                return xkb_keysym_from_name(keypadKey.name, XKB_KEYSYM_NO_FLAGS);
        }
    }
    if (key > 0 && key < 0x01000000 && key != Qt::Key_Space)
        return xkb_utf32_to_keysym(QChar::toLower(uint(key)));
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

#endif

} // namespace

GlobalKeys::GlobalKeys(QObject *parent)
    : KnobSource(parent)
{
#ifdef LANTREL_HAVE_XCB
    connection = qtX11Connection();
    if (!connection)
        return;
    root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    QCoreApplication::instance()->installNativeEventFilter(this);
#endif
}

bool GlobalKeys::isAvailable() const
{
    return connection != nullptr;
}

GlobalKeys::~GlobalKeys()
{
#ifdef LANTREL_HAVE_XCB
    if (connection) {
        releaseAll();
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
#endif
}

bool GlobalKeys::grabKey(quint32 id)
{
#ifdef LANTREL_HAVE_XCB
    const xcb_void_cookie_t cookie = xcb_grab_key_checked(connection, 1, root, quint16(id & 0xffff),
                                                          xcb_keycode_t(id >> 16), XCB_GRAB_MODE_ASYNC,
                                                          XCB_GRAB_MODE_ASYNC);
    return !XcbReply<xcb_generic_error_t>(xcb_request_check(connection, cookie));
#else
    Q_UNUSED(id);
    return false;
#endif
}

void GlobalKeys::ungrabKey(quint32 id)
{
#ifdef LANTREL_HAVE_XCB
    xcb_ungrab_key(connection, xcb_keycode_t(id >> 16), root, quint16(id & 0xffff));
#else
    Q_UNUSED(id);
#endif
}

void GlobalKeys::flush()
{
#ifdef LANTREL_HAVE_XCB
    xcb_flush(connection);
#endif
}

QList<QList<quint32>> GlobalKeys::combinationsOf(const QList<KeyBinding> &bindings) const
{
    QList<QList<quint32>> combinations;
    for (int i = 0; i < bindings.size(); ++i)
        combinations.append(QList<quint32>());
#ifdef LANTREL_HAVE_XCB
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const XcbReply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, quint8(count)), nullptr));
    if (!mapping)
        return combinations;
    const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perKeycode = mapping->keysyms_per_keycode;
    for (int b = 0; b < bindings.size(); ++b) {
        const Qt::KeyboardModifiers modifiers = modifiersWith(bindings[b].keys);
        const quint32 keysym = keysymOf(keyOf(bindings[b].keys), modifiers & Qt::KeypadModifier);
        int keycode = 0;
        for (int column = 0; keysym && column < perKeycode && !keycode; ++column) {
            for (int i = 0; i < count; ++i) {
                if (keysyms[i * perKeycode + column] == keysym) {
                    keycode = setup->min_keycode + i;
                    break;
                }
            }
        }
        if (!keycode)
            continue;
        const quint16 mask = maskOf<quint16>(modifiers, XCB_MOD_MASK_SHIFT, XCB_MOD_MASK_CONTROL, XCB_MOD_MASK_1,
                                             XCB_MOD_MASK_4);
        for (const quint16 lock : lockVariants)
            combinations[b] << (quint32(keycode) << 16 | (mask | lock));
    }
#endif
    return combinations;
}

bool GlobalKeys::nativeEventFilter(const QByteArray &eventType, void *message, NativeEventResult *)
{
#ifdef LANTREL_HAVE_XCB
    if (xcbEventType(eventType, message) != XCB_KEY_PRESS)
        return false;
    const auto *press = static_cast<const xcb_key_press_event_t *>(message);
    if (press->event != root)
        return false;
    return step(quint32(press->detail) << 16 | (press->state & 0xff));
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
    return false;
#endif
}

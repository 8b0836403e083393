#include "globalkeys.h"

#include <QCoreApplication>

#include <qt_windows.h>

namespace {

// A combination's hot key id, derived from it: its modifiers (four bits)
// and its virtual key (eight) fit in the ids 0x0001 to 0xBFFF that are the
// program's own to choose.
int hotKeyId(quint32 id)
{
    return int((id >> 16) << 8 | (id & 0xff)) + 1;
}

// The virtual key of a Qt key; 0 for one that cannot be bound. A character
// key's is the one the keyboard layout types that character with (Qt names
// such a key by its character, in upper case).
UINT virtualKeyOf(int key, bool keypad)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + UINT(key - Qt::Key_F1);
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9)
        return VK_NUMPAD0 + UINT(key - Qt::Key_0);
    struct Pair {
        int key;
        UINT virtualKey;
    };
    if (keypad) {
        static const Pair keypadKeys[] = {
            {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_ADD},     {Qt::Key_Minus, VK_SUBTRACT},
            {Qt::Key_Slash, VK_DIVIDE},      {Qt::Key_Period, VK_DECIMAL}, {Qt::Key_Comma, VK_SEPARATOR},
            {Qt::Key_Enter, VK_RETURN},
        };
        for (const Pair &pair : keypadKeys) {
            if (pair.key == key)
                return pair.virtualKey;
        }
    }
    static const Pair table[] = {
        {Qt::Key_Space, VK_SPACE},    {Qt::Key_Escape, VK_ESCAPE},  {Qt::Key_Tab, VK_TAB},
        {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Return, VK_RETURN},  {Qt::Key_Enter, VK_RETURN},
        {Qt::Key_Insert, VK_INSERT},  {Qt::Key_Delete, VK_DELETE},  {Qt::Key_Pause, VK_PAUSE},
        {Qt::Key_Print, VK_SNAPSHOT}, {Qt::Key_Home, VK_HOME},      {Qt::Key_End, VK_END},
        {Qt::Key_Left, VK_LEFT},      {Qt::Key_Up, VK_UP},          {Qt::Key_Right, VK_RIGHT},
        {Qt::Key_Down, VK_DOWN},      {Qt::Key_PageUp, VK_PRIOR},   {Qt::Key_PageDown, VK_NEXT},
    };
    for (const Pair &pair : table) {
        if (pair.key == key)
            return pair.virtualKey;
    }
    if (key > 0 && key <= 0xffff) {
        const SHORT typed = ::VkKeyScanW(WCHAR(QChar::toLower(uint(key))));
        if (typed != -1)
            return UINT(LOBYTE(typed));
    }
    return 0;
}

} // namespace

GlobalKeys::GlobalKeys(QObject *parent)
    : KnobSource(parent)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

GlobalKeys::~GlobalKeys()
{
    releaseAll();
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool GlobalKeys::isAvailable() const
{
    return true;
}

bool GlobalKeys::grabKey(quint32 id)
{
    // Without MOD_NOREPEAT: a held key repeats.
    return ::RegisterHotKey(nullptr, hotKeyId(id), id >> 16, id & 0xffff);
}

void GlobalKeys::ungrabKey(quint32 id)
{
    ::UnregisterHotKey(nullptr, hotKeyId(id));
}

void GlobalKeys::flush()
{
}

QList<QList<quint32>> GlobalKeys::combinationsOf(const QList<KeyBinding> &bindings) const
{
    QList<QList<quint32>> combinations;
    for (const KeyBinding &binding : bindings) {
        const Qt::KeyboardModifiers modifiers = modifiersWith(binding.keys);
        const UINT virtualKey = virtualKeyOf(keyOf(binding.keys), modifiers & Qt::KeypadModifier);
        combinations.append(QList<quint32>());
        if (virtualKey)
            combinations.last() << (maskOf<quint32>(modifiers, MOD_SHIFT, MOD_CONTROL, MOD_ALT, MOD_WIN) << 16
                                    | virtualKey);
    }
    return combinations;
}

bool GlobalKeys::nativeEventFilter(const QByteArray &eventType, void *message, NativeEventResult *)
{
    // A thread's hot key comes as a message to no window, which the event
    // dispatcher shows as it takes it from the queue.
    if (eventType != "windows_generic_MSG")
        return false;
    const auto *msg = static_cast<const MSG *>(message);
    if (msg->message != WM_HOTKEY || msg->hwnd)
        return false;
    // lParam: the modifiers in the low word, the virtual key in the high.
    const quint32 modifiers = LOWORD(msg->lParam) & (MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN);
    return step(modifiers << 16 | HIWORD(msg->lParam));
}

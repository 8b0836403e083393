/*
 * Turns the text lists of the [Controls] section into key and game controller bindings, and
 * controller bindings back into text. Bindings::from() goes through knobActions in order and tries
 * an entry first as a key, then as a controller input; an entry it refuses becomes a line in
 * problems and reading goes on. Both kinds share one table of inputs, compared by their normal
 * text, so an input stays with the first action that lists it.
 */
#include "bindings.h"

#include <QHash>

#include <iterator>

namespace {

// Each action's settings key and the name the dialog and the log give it,
// in the order of knobActions.
const struct {
    const char *key;
    const char *title;
} actionNames[] = {{"leftKnobUp", "Left knob up (megahertz)"},
                   {"leftKnobDown", "Left knob down (megahertz)"},
                   {"rightKnobUp", "Right knob up (hundredths)"},
                   {"rightKnobDown", "Right knob down (hundredths)"}};
// Only the number of rows is compared. Their order has to be kept by hand, since actionKey() and
// actionTitle() use the enum's value as the row.
static_assert(std::size(actionNames) == std::size(knobActions), "a name for each action");

// More than any pilot binds to one knob; a longer list is cut, not read.
const int MostBindingsPerAction = 32;

// More buttons, hats or axes than any controller has.
const int MostInputs = 1024;

const struct {
    const char *name;
    int bit;
} hatDirections[] = {{"up", 1}, {"right", 2}, {"down", 4}, {"left", 8}};

// Capital hex digits are refused, so a GUID has a single spelling and equal inputs give equal
// text.
bool isGuid(const QString &text)
{
    if (text.size() != 32)
        return false;
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

int inputIndex(const QString &text)
{
    bool ok = false;
    const int index = text.toInt(&ok);
    // toInt() also takes "04" or "+4"; comparing with the number written back leaves "4" as the
    // only spelling. "1023" is the highest accepted, "1024" gives -1.
    return ok && index >= 0 && index < MostInputs && text == QString::number(index) ? index : -1;
}

} // namespace

QString actionKey(KnobAction action)
{
    return QLatin1String(actionNames[int(action)].key);
}

QString actionTitle(KnobAction action)
{
    return QLatin1String(actionNames[int(action)].title);
}

QString bareKeyProblem(const QKeySequence &keys)
{
    if (keys.isEmpty())
        return QString();
    const int combination = keys[0];
    // Key and modifiers share one int: Ctrl+Shift+F9 splits into F9 and Ctrl with Shift, and
    // passes at the Ctrl test.
    const int key = combination & ~int(Qt::KeyboardModifierMask);
    const auto modifiers = Qt::KeyboardModifiers(combination & int(Qt::KeyboardModifierMask));
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return QString();
    // Keys no one types with.
    const bool special = (key >= Qt::Key_F1 && key <= Qt::Key_F35) || key >= Qt::Key_Back || key == Qt::Key_Pause
        || key == Qt::Key_Print || key == Qt::Key_ScrollLock;
    // The keypad's 5 has the same key code as the ordinary 5, and only KeypadModifier tells them
    // apart, so it is tested before the key can count as printing.
    if (special || (modifiers & Qt::KeypadModifier))
        return QString();
    const bool printing = key < 0x01000000;
    const bool typed = printing || key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab
        || key == Qt::Key_Backspace || key == Qt::Key_Return || key == Qt::Key_Enter;
    if ((modifiers & Qt::ShiftModifier) && !typed)
        return QString();
    return QStringLiteral("it would be taken from every program, the simulator included: add Ctrl, Alt or Meta, or "
                          "use a function, keypad or media key");
}

Bindings Bindings::from(const ControlsSection &section)
{
    Bindings bindings;
    // The first action an input is bound to, by its text in the file.
    QHash<QString, KnobAction> boundTo;
    // Looks up and claims in one step, so it is called last, once an entry has passed its other
    // checks: a refused entry claims nothing. A repeat under the same action is reported too.
    auto alreadyBound = [&](const QString &key, const QString &input, KnobAction action) {
        const auto earlier = boundTo.constFind(input);
        if (earlier == boundTo.cend()) {
            boundTo.insert(input, action);
            return false;
        }
        bindings.problems << QStringLiteral("%1: \"%2\" is bound to %3 already; ignored here")
                                 .arg(key, input, actionTitle(*earlier));
        return true;
    };
    for (const KnobAction action : knobActions) {
        const QString key = QStringLiteral("Controls/") + actionKey(action);
        QStringList entries;
        for (const auto &entry : section) {
            // If the section holds the key twice, the later list replaces the earlier one.
            if (entry.first == actionKey(action).toUtf8())
                entries = entry.second;
        }
        if (entries.size() > MostBindingsPerAction) {
            bindings.problems << QStringLiteral("%1 lists %2 bindings; only the first %3 are used")
                                     .arg(key)
                                     .arg(entries.size())
                                     .arg(MostBindingsPerAction);
        }
        for (const QString &entry : entries.mid(0, MostBindingsPerAction)) {
            if (entry.startsWith(QLatin1String("key:"))) {
                const QKeySequence keys = QKeySequence::fromString(entry.mid(4), QKeySequence::PortableText);
                // A sequence of several combinations, such as "Ctrl+A, Ctrl+B", is refused. So is
                // one without portable text, as duplicates are found by that text.
                if (keys.count() == 1 && !keys.toString(QKeySequence::PortableText).isEmpty()) {
                    const QString problem = bareKeyProblem(keys);
                    if (!problem.isEmpty()) {
                        bindings.problems << QStringLiteral("%1: \"%2\" is not bound: %3").arg(key, entry, problem);
                    } else if (!alreadyBound(key, QStringLiteral("key:") + keys.toString(QKeySequence::PortableText),
                                             action)) {
                        bindings.keys.append({action, keys});
                    }
                    // The entry was readable as a key, bound or not, and any problem is already
                    // noted. One that was not falls through, is refused as a controller input and
                    // gets the general message below.
                    continue;
                }
            }
            GameControllerBinding controller;
            if (GameControllerBinding::from(entry, action, &controller)) {
                if (!alreadyBound(key, controller.toString(), action))
                    bindings.controllers.append(controller);
                continue;
            }
            bindings.problems << QStringLiteral("%1: \"%2\" is not a binding this panel can read; ignored")
                                     .arg(key, entry.left(80));
        }
    }
    return bindings;
}

QString GameControllerBinding::toString() const
{
    switch (kind) {
    case Button:
        return QStringLiteral("button:%1:%2").arg(guid).arg(index);
    case Hat:
        for (const auto &hat : hatDirections) {
            if (hat.bit == direction)
                return QStringLiteral("hat:%1:%2:%3").arg(guid).arg(index).arg(QLatin1String(hat.name));
        }
        break;
    case Axis:
        return QStringLiteral("axis:%1:%2:%3").arg(guid).arg(index).arg(direction > 0 ? QLatin1Char('+')
                                                                                         : QLatin1Char('-'));
    }
    // A hat direction without a name in the table, such as 3 for up and right together, ends here
    // as empty text.
    return QString();
}

bool GameControllerBinding::from(const QString &text, KnobAction action, GameControllerBinding *binding)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 3 || !isGuid(parts.at(1)))
        return false;
    const int index = inputIndex(parts.at(2));
    if (index < 0)
        return false;
    GameControllerBinding result{action, parts.at(1), Button, index, 0};
    if (parts.at(0) == QLatin1String("button") && parts.size() == 3) {
        *binding = result;
        return true;
    }
    if (parts.size() != 4)
        return false;
    if (parts.at(0) == QLatin1String("hat")) {
        result.kind = Hat;
        for (const auto &hat : hatDirections) {
            if (parts.at(3) == QLatin1String(hat.name))
                result.direction = hat.bit;
        }
    } else if (parts.at(0) == QLatin1String("axis")) {
        result.kind = Axis;
        if (parts.at(3) == QLatin1String("+"))
            result.direction = 1;
        else if (parts.at(3) == QLatin1String("-"))
            result.direction = -1;
    }
    // Direction 0 means nothing matched: an unknown kind, a direction such as "upleft", or a
    // button with a fourth part. The caller's binding is written only on success.
    if (result.direction == 0)
        return false;
    *binding = result;
    return true;
}

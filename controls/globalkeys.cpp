#include "globalkeys.h"

// What the platforms share: which combination turns which knob, how many
// holders each has in the process, and what a binding that cannot be
// grabbed is told.

namespace {

QHash<quint32, int> &holders()
{
    static QHash<quint32, int> counts;
    return counts;
}

} // namespace

bool GlobalKeys::hold(quint32 id)
{
    int &count = holders()[id];
    if (count == 0 && !grabKey(id)) {
        holders().remove(id);
        return false;
    }
    ++count;
    return true;
}

void GlobalKeys::letGo(quint32 id)
{
    const auto it = holders().find(id);
    if (it == holders().end())
        return;
    if (--*it == 0) {
        holders().erase(it);
        ungrabKey(id);
    }
}

void GlobalKeys::releaseAll()
{
    for (auto it = grabbed.cbegin(); it != grabbed.cend(); ++it)
        letGo(it.key());
    grabbed.clear();
    flush();
}

QStringList GlobalKeys::bind(const QList<KeyBinding> &bindings)
{
    QStringList problems;
    if (!isAvailable())
        return problems;
    releaseAll();
    const QList<QList<quint32>> combinationsOfEach = combinationsOf(bindings);
    for (int i = 0; i < bindings.size(); ++i) {
        const KeyBinding &binding = bindings[i];
        const QString text = binding.keys.toString(QKeySequence::PortableText);
        const QList<quint32> &combinations = combinationsOfEach[i];
        if (combinations.isEmpty()) {
            problems << QStringLiteral("%1: this keyboard has no such key").arg(text);
            continue;
        }
        QList<quint32> ours;
        bool taken = false;
        for (const quint32 id : combinations) {
            if (grabbed.contains(id))
                continue;
            if (!hold(id)) {
                taken = true;
                break;
            }
            ours << id;
        }
        // Grabbed in part, a combination would work with Caps Lock on and
        // not without: let go of it whole.
        if (taken) {
            for (const quint32 id : std::as_const(ours))
                letGo(id);
            problems << QStringLiteral("%1: taken by another program").arg(text);
            continue;
        }
        for (const quint32 id : std::as_const(ours))
            grabbed.insert(id, binding.action);
    }
    flush();
    return problems;
}

bool GlobalKeys::step(quint32 id)
{
    const auto it = grabbed.constFind(id);
    if (it == grabbed.cend())
        return false;
    turn(*it);
    return true;
}

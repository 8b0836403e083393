#include "bindings.h"

#include <QSettings>

namespace {

const KnobAction allActions[] = {KnobAction::LeftKnobUp, KnobAction::LeftKnobDown, KnobAction::RightKnobUp,
                                 KnobAction::RightKnobDown};

// More than any pilot binds to one knob; a longer list is cut, not read.
const int MostBindingsPerAction = 32;

} // namespace

QString actionKey(KnobAction action)
{
    switch (action) {
    case KnobAction::LeftKnobUp:
        return QStringLiteral("leftKnobUp");
    case KnobAction::LeftKnobDown:
        return QStringLiteral("leftKnobDown");
    case KnobAction::RightKnobUp:
        return QStringLiteral("rightKnobUp");
    case KnobAction::RightKnobDown:
        return QStringLiteral("rightKnobDown");
    }
    return QString();
}

Bindings Bindings::read(const QString &settingsFile)
{
    Bindings bindings;
    const QSettings settings(settingsFile, QSettings::IniFormat);
    for (const KnobAction action : allActions) {
        const QString key = QStringLiteral("Controls/") + actionKey(action);
        const QStringList entries = settings.value(key).toStringList();
        if (entries.size() > MostBindingsPerAction) {
            bindings.problems << QStringLiteral("%1 lists %2 bindings; only the first %3 are used")
                                     .arg(key)
                                     .arg(entries.size())
                                     .arg(MostBindingsPerAction);
        }
        for (const QString &entry : entries.mid(0, MostBindingsPerAction)) {
            if (entry.startsWith(QLatin1String("key:"))) {
                const QKeySequence keys = QKeySequence::fromString(entry.mid(4), QKeySequence::PortableText);
                if (keys.count() == 1 && !keys.toString(QKeySequence::PortableText).isEmpty()) {
                    bindings.keys.append({action, keys});
                    continue;
                }
            }
            bindings.problems << QStringLiteral("%1: \"%2\" is not a binding this panel can read; ignored")
                                     .arg(key, entry.left(80));
        }
    }
    return bindings;
}

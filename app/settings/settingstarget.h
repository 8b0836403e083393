#ifndef SETTINGSTARGET_H
#define SETTINGSTARGET_H

#include "settingskeys.h"
#include "settingsstore.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QPair>
#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

Q_DECLARE_LOGGING_CATEGORY(lcSettings)

// Where the settings live: on Windows where QSettings keeps them natively,
// the registry (settingstarget_win.cpp); elsewhere the settings file,
// Lantrel.conf, replaced whole at each write (settingstarget_unix.cpp).
// Chosen once, as the store is made.
class SettingsTarget
{
public:
    static std::unique_ptr<SettingsTarget> make();
    virtual ~SettingsTarget() = default;

    // What the log names: the file, or the registry's key.
    virtual QString name() const = 0;
    // A reader of the settings, or none when they cannot be read.
    virtual std::unique_ptr<QSettings> openForReading() const = 0;
    // Empty when the change is stored, otherwise what went wrong.
    virtual QString write(const SettingsChange &change) = 0;
};

namespace SettingsText {

// A change as the keys it sets, each with its value, in the table's order.
QList<QPair<SettingsKeys::Key, QVariant>> valuesOf(const SettingsChange &change);
// A value as the settings file spells it, by its key's type.
QByteArray textOf(const SettingsKeys::Key &key, const QVariant &value);

} // namespace SettingsText

#endif // SETTINGSTARGET_H

/*
 * Translates between stored keys and the panel's settings structs. A read asks the target for a
 * new QSettings reader and passes it to a helper for each section wanted; without a reader the
 * caller gets default values. Writes end in write(SettingsChange), which hands the change to the
 * target and uses lastProblem to log a failure or a recovery once. The targets take a change's
 * keys and values from valuesOf().
 */
#include "settingsstore.h"

#include "initext.h"
#include "settingskeys.h"
#include "settingstarget.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSettings>

#include <memory>

// Outside the anonymous namespace, because settingstarget.h declares this category for the targets
// too.
Q_LOGGING_CATEGORY(lcSettings, "lantrel.settings")

bool PanelSettings::operator==(const PanelSettings &other) const
{
    // SettingsWriter skips a save equal to the last one written, so a new field must be compared
    // here or a change to it alone would not be stored.
    return position == other.position
        && frequencyIndexes[0] == other.frequencyIndexes[0] && frequencyIndexes[1] == other.frequencyIndexes[1];
}

// Defaulted here because the header only declares SettingsTarget, and unique_ptr needs the full
// type to delete it.
SettingsStore::~SettingsStore() = default;

std::unique_ptr<QSettings> SettingsStore::openForReading() const
{
    return target->openForReading();
}

std::optional<bool> settingsBoolean(const QVariant &value)
{
    // " Yes " becomes "yes" and gives true, the number 0 becomes "0" and gives false; "maybe" is
    // in neither list and gives nothing.
    const QString text = value.toString().trimmed().toLower();
    for (const char *yes : {"true", "yes", "on", "1"}) {
        if (text == QLatin1String(yes))
            return true;
    }
    for (const char *no : {"false", "no", "off", "0"}) {
        if (text == QLatin1String(no))
            return false;
    }
    return std::nullopt;
}

namespace {

PanelSettings panelFrom(const QSettings &settings)
{
    PanelSettings stored;
    // A value that is absent or not a number reads as 0.
    stored.position = QPoint(settings.value(SettingsKeys::WindowX.path()).toInt(),
                             settings.value(SettingsKeys::WindowY.path()).toInt());
    stored.frequencyIndexes[1] = settings.value(SettingsKeys::FrequencyPart2.path()).toInt();
    stored.frequencyIndexes[0] = settings.value(SettingsKeys::FrequencyPart1.path()).toInt();
    return stored;
}

ControlsSection controlsFrom(QSettings &settings)
{
    ControlsSection controls;
    settings.beginGroup(QLatin1String(SettingsKeys::ControlsSection));
    const QStringList keys = settings.childKeys();
    for (const QString &key : keys) {
        const QVariant value = settings.value(key);
        QStringList entries = value.toStringList();
        // One text holding the whole list: a REG_SZ in the registry (where
        // a list is a REG_MULTI_SZ), or a list typed in quotes. Cut where
        // the next binding begins, not at every comma: "key:Ctrl+," holds
        // one of its own.
        if (value.userType() == QMetaType::QString) {
            // The lookahead keeps the next prefix, so only the comma and the spaces after it are
            // cut. "key:Ctrl+,, button:2" gives "key:Ctrl+," and "button:2": the first comma is
            // followed by another comma, not by a prefix.
            static const QRegularExpression nextBinding(QStringLiteral(",\\s*(?=(key|button|hat|axis):)"));
            entries = value.toString().split(nextBinding);
            for (QString &entry : entries)
                entry = entry.trimmed();
        }
        controls << qMakePair(key.toUtf8(), entries);
    }
    // readAll() passes this reader on to windowFrom() and linkFrom(), whose full paths would be
    // looked up inside [Controls] if the group stayed open.
    settings.endGroup();
    return controls;
}

// QVariant's own toBool() takes every text but "", "0" and "false" as
// true, so "no" and "off" would lock the panel.
WindowSettings windowFrom(const QSettings &settings)
{
    WindowSettings window;
    // An absent key leaves the panel unlocked without a warning; only a value that is present but
    // not understood reaches the message below.
    const QVariant value = settings.value(SettingsKeys::Locked.path());
    if (!value.isValid())
        return window;
    const std::optional<bool> locked = settingsBoolean(value);
    if (locked) {
        window.locked = *locked;
        return window;
    }
    // Once for each value written: the file is read again whenever it
    // changes, at every knob step's write too.
    static QString said;
    const QString saying = QStringLiteral("Lantrel: the settings file %1 : [Window] locked=%2 is not one of "
                                          "true/false, yes/no, on/off, 1/0; read as false")
                               .arg(settings.fileName(), value.toString());
    if (saying != said)
        qCWarning(lcSettings).noquote() << saying;
    said = saying;
    return window;
}

LinkSettings linkFrom(QSettings &settings)
{
    LinkSettings link;
    // QSettings splits an unquoted value at its commas, and toString() on a list of several items
    // gives an empty text, which would pass for a key that is not set.
    link.listen = settings.value(SettingsKeys::Listen.path()).toStringList().join(QStringLiteral(", "));
    link.allow = settings.value(SettingsKeys::Allow.path()).toStringList();
    link.simulator = settings.value(SettingsKeys::Simulator.path()).toStringList().join(QStringLiteral(", "));
    link.simulatorAddress = settings.value(SettingsKeys::SimulatorAddress.path()).toStringList().join(QStringLiteral(", "));
    settings.beginGroup(QLatin1String(SettingsKeys::Listen.section));
    const QStringList keys = settings.childKeys();
    const QLatin1String listen(SettingsKeys::Listen.name);
    const QLatin1String allow(SettingsKeys::Allow.name);
    for (const QString &key : keys) {
        // "Listen" differs from "listen" only in case and is reported; "listen" itself and
        // unrelated keys are not.
        if (key != listen && key != allow
            && (key.compare(listen, Qt::CaseInsensitive) == 0 || key.compare(allow, Qt::CaseInsensitive) == 0))
            link.problems << QStringLiteral("[Link] %1= is not read: the keys are listen and allow, in lower case")
                                 .arg(key);
    }
    settings.endGroup();
    return link;
}

} // namespace

StoredSettings SettingsStore::readAll() const
{
    StoredSettings stored;
    const std::unique_ptr<QSettings> reader = openForReading();
    if (!reader)
        return stored;
    stored.panel = panelFrom(*reader);
    stored.controls = controlsFrom(*reader);
    stored.window = windowFrom(*reader);
    stored.link = linkFrom(*reader);
    return stored;
}

PanelSettings SettingsStore::read() const
{
    // Two single-section reads may see the file before and after a write, since each opens its own
    // reader; readAll() uses one for all sections.
    const std::unique_ptr<QSettings> reader = openForReading();
    if (!reader)
        return PanelSettings();
    return panelFrom(*reader);
}

ControlsSection SettingsStore::readControls() const
{
    const std::unique_ptr<QSettings> reader = openForReading();
    return reader ? controlsFrom(*reader) : ControlsSection();
}

LinkSettings SettingsStore::readLink() const
{
    const std::unique_ptr<QSettings> reader = openForReading();
    return reader ? linkFrom(*reader) : LinkSettings();
}

WindowSettings SettingsStore::readWindow() const
{
    const std::unique_ptr<QSettings> reader = openForReading();
    return reader ? windowFrom(*reader) : WindowSettings();
}

// Sections are replaced whole, not merged key by key: newer controls drop every older binding,
// while a panel that newer lacks stays. SettingsWriter relies on this to lay fresh changes over
// ones that failed.
void SettingsChange::update(const SettingsChange &newer)
{
    if (newer.panel)
        panel = newer.panel;
    if (newer.controls)
        controls = newer.controls;
    if (newer.window)
        window = newer.window;
}

bool SettingsStore::write(const PanelSettings &settings)
{
    SettingsChange change;
    change.panel = settings;
    return write(change);
}

bool SettingsStore::writeControls(const ControlsSection &controls)
{
    SettingsChange change;
    // Even an empty section sets the optional, so the target still processes [Controls] instead of
    // leaving it alone.
    change.controls = controls;
    return write(change);
}

// A change as the keys it sets, each with its value, in the table's order.
QList<QPair<SettingsKeys::Key, QVariant>> SettingsText::valuesOf(const SettingsChange &change)
{
    // Controls are not included, as their key names come from the change itself; each target
    // writes them separately.
    QList<QPair<SettingsKeys::Key, QVariant>> values;
    if (change.panel) {
        values << qMakePair(SettingsKeys::FrequencyPart1, QVariant(change.panel->frequencyIndexes[0]))
               << qMakePair(SettingsKeys::FrequencyPart2, QVariant(change.panel->frequencyIndexes[1]))
               << qMakePair(SettingsKeys::WindowX, QVariant(change.panel->position.x()))
               << qMakePair(SettingsKeys::WindowY, QVariant(change.panel->position.y()));
    }
    if (change.window)
        values << qMakePair(SettingsKeys::Locked, QVariant(change.window->locked));
    return values;
}

// A value as the settings file spells it, by its key's type.
QByteArray SettingsText::textOf(const SettingsKeys::Key &key, const QVariant &value)
{
    switch (key.type) {
    case SettingsKeys::Type::Number:
        return QByteArray::number(value.toInt());
    case SettingsKeys::Type::YesNo:
        return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case SettingsKeys::Type::List:
        break;
    }
    return IniText::list(value.toStringList());
}

SettingsStore::SettingsStore()
    : target(SettingsTarget::make())
{
    // Set in the body because file is declared before target: in the initialiser list it would be
    // set while target is still unconstructed.
    file = target->name();
}

bool SettingsStore::write(const SettingsChange &change)
{
    // lastProblem has no lock, so writes must not run on two threads at once.
    const QString problem = target->write(change);
    if (!problem.isEmpty()) {
        report(problem);
        return false;
    }
    if (!lastProblem.isEmpty())
        qCWarning(lcSettings).noquote() << "Lantrel: the settings were written to" << file << "again";
    // Once cleared, the same problem is logged again if it returns after a good write.
    lastProblem.clear();
    return true;
}

void SettingsStore::report(const QString &problem)
{
    // A lasting problem (a read-only disk) would otherwise be logged at
    // every change.
    if (problem == lastProblem)
        return;
    lastProblem = problem;
    qCWarning(lcSettings).noquote() << "Lantrel: the settings could not be written to" << file << "-" << problem;
}

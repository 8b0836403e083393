#include "settingsstore.h"

#include "initext.h"
#include "settingskeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>

#include <cerrno>
#include <memory>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

Q_LOGGING_CATEGORY(lcSettings, "lantrel.settings")

// Long enough for another writer of the same file to finish, short enough
// that an exit never waits on a lock that nobody will release.
const int LockWaitMs = 1000;

} // namespace

namespace {

// Empty when the file's data is on the disk, otherwise what went wrong.
QString syncToDisk(QSaveFile &saved)
{
#ifdef Q_OS_UNIX
    if (::fsync(saved.handle()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
#else
    Q_UNUSED(saved);
#endif
    return QString();
}

} // namespace

bool PanelSettings::operator==(const PanelSettings &other) const
{
    return hasPosition == other.hasPosition && position == other.position
        && frequencyIndexes[0] == other.frequencyIndexes[0] && frequencyIndexes[1] == other.frequencyIndexes[1];
}

namespace {

// On Windows the settings live where QSettings keeps them natively, in the
// registry (HKEY_CURRENT_USER\Software\Brimwick\Lantrel). Elsewhere the
// store writes the INI format: on Linux and the other Unix systems that is
// QSettings' native format, in Lantrel.conf, the file pilots' settings are
// in; QSettings' IniFormat would name it Lantrel.ini there. On macOS the
// native format is a property list, which this store does not write.
//
// QSettings reads its files as it is constructed, so the file's name is
// taken from an organization that has no file: the same folder (the user's,
// or the one a test sets with QSettings::setPath), without opening ours.
#ifndef Q_OS_WIN
QString settingsFileName()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    const QSettings::Format format = QSettings::NativeFormat;
#else
    const QSettings::Format format = QSettings::IniFormat;
#endif
    const QFileInfo folder(
        QSettings(format, QSettings::UserScope, QStringLiteral("Lantrel folder of the settings")).fileName());
    return folder.absolutePath() + QStringLiteral("/Brimwick/Lantrel.") + folder.suffix();
}
#endif

// Empty when the file can be read and replaced: absent, or a regular file
// (through a link or not). Anything else in its place (a FIFO, which would
// block the start for ever, a device, a folder) is what this says.
QString notAFile(const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists() || info.isFile())
        return QString();
    return info.isDir() ? QStringLiteral("it is a folder") : QStringLiteral("it is not a regular file");
}

#ifdef Q_OS_WIN
std::unique_ptr<QSettings> registrySettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brimwick"),
                                       QStringLiteral("Lantrel"));
}
#endif

// Said once, however often the file is read while it lasts.
[[maybe_unused]] void sayUnreadable(const QString &file, const QString &problem)
{
    static QString said;
    if (said == file + problem)
        return;
    said = file + problem;
    qCWarning(lcSettings).noquote() << "Lantrel: the settings file" << file << "is not read:" << problem
                                    << "- the panel starts with its defaults";
}

} // namespace

SettingsStore::~SettingsStore() = default;

std::unique_ptr<QSettings> SettingsStore::openForReading() const
{
#ifdef Q_OS_WIN
    return registrySettings();
#else
    const QString problem = notAFile(file);
    if (!problem.isEmpty()) {
        sayUnreadable(file, problem);
        return nullptr;
    }
    auto settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // The file is UTF-8, as the writer and a pilot's editor write it; Qt 5
    // reads an INI file without a codec as Latin-1 ("Ü" would come back as
    // "Ã\u009c" and the binding be dropped). Qt's own escapes (\xdc) read
    // the same either way, and Qt 6 reads UTF-8 by itself.
    settings->setIniCodec("UTF-8");
#endif
    return settings;
#endif
}

std::optional<bool> settingsBoolean(const QVariant &value)
{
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
    stored.hasPosition = true;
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
            static const QRegularExpression nextBinding(QStringLiteral(",\\s*(?=(key|button|hat|axis):)"));
            entries = value.toString().split(nextBinding);
            for (QString &entry : entries)
                entry = entry.trimmed();
        }
        controls << qMakePair(key.toUtf8(), entries);
    }
    settings.endGroup();
    return controls;
}

// QVariant's own toBool() takes every text but "", "0" and "false" as
// true, so "no" and "off" would lock the panel.
WindowSettings windowFrom(const QSettings &settings)
{
    WindowSettings window;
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
    link.listen = settings.value(SettingsKeys::Listen.path()).toStringList().join(QStringLiteral(", "));
    link.allow = settings.value(SettingsKeys::Allow.path()).toStringList();
    link.simulator = settings.value(SettingsKeys::Simulator.path()).toStringList().join(QStringLiteral(", "));
    link.simulatorAddress = settings.value(SettingsKeys::SimulatorAddress.path()).toStringList().join(QStringLiteral(", "));
    settings.beginGroup(QLatin1String(SettingsKeys::Listen.section));
    const QStringList keys = settings.childKeys();
    const QLatin1String listen(SettingsKeys::Listen.name);
    const QLatin1String allow(SettingsKeys::Allow.name);
    for (const QString &key : keys) {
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
    stored.panel.hasPosition = true;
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
    const std::unique_ptr<QSettings> reader = openForReading();
    if (!reader) {
        PanelSettings defaults;
        defaults.hasPosition = true;
        return defaults;
    }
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
    change.controls = controls;
    return write(change);
}

namespace {

// A change as the keys it sets, each with its value, in the table's order.
QList<QPair<SettingsKeys::Key, QVariant>> valuesOf(const SettingsChange &change)
{
    QList<QPair<SettingsKeys::Key, QVariant>> values;
    if (change.panel) {
        values << qMakePair(SettingsKeys::FrequencyPart1, QVariant(change.panel->frequencyIndexes[0]))
               << qMakePair(SettingsKeys::FrequencyPart2, QVariant(change.panel->frequencyIndexes[1]));
        if (change.panel->hasPosition) {
            values << qMakePair(SettingsKeys::WindowX, QVariant(change.panel->position.x()))
                   << qMakePair(SettingsKeys::WindowY, QVariant(change.panel->position.y()));
        }
    }
    if (change.window)
        values << qMakePair(SettingsKeys::Locked, QVariant(change.window->locked));
    return values;
}

// A value as the settings file spells it, by its key's type.
QByteArray textOf(const SettingsKeys::Key &key, const QVariant &value)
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

} // namespace

// Where the settings go: the registry on Windows, the settings file
// elsewhere. Chosen once, as the store is made.
class SettingsTarget
{
public:
    virtual ~SettingsTarget() = default;
    // Empty when the change is stored, otherwise what went wrong.
    virtual QString write(const SettingsChange &change) = 0;
};

namespace {

#ifdef Q_OS_WIN
// The registry changes key by key, each whole: no file to merge, cut or
// sync.
class RegistryTarget : public SettingsTarget
{
public:
    QString write(const SettingsChange &change) override
    {
        const std::unique_ptr<QSettings> registry = registrySettings();
        for (const auto &value : valuesOf(change))
            registry->setValue(value.first.path(), value.second);
        if (change.controls) {
            const QString section = QLatin1String(SettingsKeys::ControlsSection);
            registry->remove(section);
            for (const auto &control : *change.controls) {
                if (!control.second.isEmpty())
                    registry->setValue(section + QLatin1Char('/') + QString::fromUtf8(control.first), control.second);
            }
        }
        registry->sync();
        return registry->status() == QSettings::NoError ? QString() : QStringLiteral("the registry refused them");
    }
};
#endif

} // namespace

// The settings file, replaced whole with the change merged into its text.
class IniFileTarget : public SettingsTarget
{
public:
    explicit IniFileTarget(const QString &file)
        : file(file)
    {
    }

    QString write(const SettingsChange &change) override
    {
        QList<QPair<QByteArray, QByteArray>> general;
        QMap<QByteArray, QList<QByteArray>> sections;
        for (const auto &value : valuesOf(change)) {
            const QByteArray line = QByteArray(value.first.name) + '=' + textOf(value.first, value.second);
            if (*value.first.section)
                sections[value.first.section] << line;
            else
                general << qMakePair(QByteArray(value.first.name), textOf(value.first, value.second));
        }
        if (change.controls) {
            QList<QByteArray> &lines = sections[SettingsKeys::ControlsSection];
            for (const auto &control : *change.controls) {
                if (!control.second.isEmpty())
                    lines << control.first + '=' + IniText::list(control.second);
            }
        }
        // The panel owns each section it writes ([Window], [Controls])
        // whole; a hand edit of one was read before this write.
        return replaceFile([&](const QByteArray &old) {
            QByteArray merged = general.isEmpty() ? old : IniText::withGeneralValues(old, general);
            for (auto section = sections.cbegin(); section != sections.cend(); ++section)
                merged = IniText::withSection(merged, section.key(), section.value());
            return merged;
        });
    }

private:
    // The file replaced in one step with the merged text: empty when it is
    // on the disk, otherwise what went wrong.
    QString replaceFile(const std::function<QByteArray(const QByteArray &)> &merge)
    {
        const QString folder = QFileInfo(file).absolutePath();
        if (!QDir().mkpath(folder))
            return QStringLiteral("the folder %1 cannot be created").arg(folder);

        // The same lock QSettings takes, so no other writer of this file is
        // cut off halfway. A lock that cannot be had in time (a folder in its
        // place, one left by another machine) does not stop the write: the
        // file is replaced in one step either way.
        const QString lockName = file + QStringLiteral(".lock");
        QLockFile lock(lockName);
        if (!lock.tryLock(LockWaitMs)) {
            // Once for as long as it lasts, not at every save.
            if (!lockProblem) {
                static const char *const reasons[] = {"", "it is held by another program",
                                                      "of a permission problem", "of an unknown error"};
                qCWarning(lcSettings).noquote() << "Lantrel: could not lock" << lockName << "because"
                                                << reasons[qBound(0, int(lock.error()), 3)]
                                                << "- writing the settings without it";
            }
            lockProblem = true;
        } else {
            lockProblem = false;
        }
        // Replaced, a FIFO or a device would be gone for whoever put it there,
        // and reading it could block: what is in the file's place stays.
        const QString notWritable = notAFile(file);
        if (!notWritable.isEmpty())
            return notWritable;
        QByteArray old;
        QFile current(file);
        if (current.exists()) {
            if (!current.open(QIODevice::ReadOnly))
                return current.errorString();
            old = current.readAll();
            current.close();
        }

        const QByteArray text = merge(old);

        // QSaveFile writes a temporary file beside the real one and renames it
        // over the old file. Its commit() does not notice a failure to flush its
        // buffer (a full disk) nor to sync, and would rename a cut file into
        // place: both are checked here first.
        QSaveFile saved(file);
        if (!saved.open(QIODevice::WriteOnly))
            return saved.errorString();
        QString problem;
        if (saved.write(text) != text.size() || !saved.flush())
            problem = saved.errorString();
        else
            problem = syncToDisk(saved);
        if (!problem.isEmpty()) {
            saved.cancelWriting();
            return problem;
        }
        if (!saved.commit())
            return saved.errorString();
        return QString();
    }

    QString file;
    bool lockProblem = false;
};

SettingsStore::SettingsStore()
{
#ifdef Q_OS_WIN
    file = registrySettings()->fileName();
    target = std::make_unique<RegistryTarget>();
#else
    file = settingsFileName();
    target = std::make_unique<IniFileTarget>(file);
#endif
}

bool SettingsStore::write(const SettingsChange &change)
{
    const QString problem = target->write(change);
    if (!problem.isEmpty()) {
        report(problem);
        return false;
    }
    if (!lastProblem.isEmpty())
        qCWarning(lcSettings).noquote() << "Lantrel: the settings were written to" << file << "again";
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

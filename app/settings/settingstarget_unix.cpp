#include "initext.h"
#include "settingstarget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>

#include <cerrno>
#include <cstring>
#include <functional>
#include <unistd.h>

namespace {

// Long enough for another writer of the same file to finish, short enough
// that an exit never waits on a lock that nobody will release.
const int LockWaitMs = 1000;

// Empty when the file's data is on the disk, otherwise what went wrong.
QString syncToDisk(QSaveFile &saved)
{
    if (::fsync(saved.handle()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}

// The store writes the INI format: on Linux and the other Unix systems that is
// QSettings' native format, in Lantrel.conf, the file pilots' settings are
// in; QSettings' IniFormat would name it Lantrel.ini there. On macOS the
// native format is a property list, which this store does not write.
//
// QSettings reads its files as it is constructed, so the file's name is
// taken from an organization that has no file: the same folder (the user's,
// or the one a test sets with QSettings::setPath), without opening ours.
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

// Said once, however often the file is read while it lasts.
void sayUnreadable(const QString &file, const QString &problem)
{
    static QString said;
    if (said == file + problem)
        return;
    said = file + problem;
    qCWarning(lcSettings).noquote() << "Lantrel: the settings file" << file << "is not read:" << problem
                                    << "- the panel starts with its defaults";
}

} // namespace

// The settings file, replaced whole with the change merged into its text.
class IniFileTarget : public SettingsTarget
{
public:
    explicit IniFileTarget(const QString &file)
        : file(file)
    {
    }

    QString name() const override { return file; }

    std::unique_ptr<QSettings> openForReading() const override
    {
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
    }

    QString write(const SettingsChange &change) override
    {
        QList<QPair<QByteArray, QByteArray>> general;
        QMap<QByteArray, QList<QByteArray>> sections;
        for (const auto &value : SettingsText::valuesOf(change)) {
            const QByteArray name(value.first.name);
            const QByteArray text = SettingsText::textOf(value.first, value.second);
            if (*value.first.section)
                sections[value.first.section] << name + '=' + text;
            else
                general << qMakePair(name, text);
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

std::unique_ptr<SettingsTarget> SettingsTarget::make()
{
    return std::make_unique<IniFileTarget>(settingsFileName());
}

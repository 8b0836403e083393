#ifndef SETTINGSWRITER_H
#define SETTINGSWRITER_H

#include "settingsstore.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <optional>

// Writes the settings on a thread of its own. A write syncs the file to the
// disk, which on a network home folder or a disk spinning up can take
// seconds: the knobs must not wait for it. The newest settings win, a write
// under way is never cut, and the destructor waits for the last one.
class SettingsWriter
{
public:
    explicit SettingsWriter(SettingsStore &store);
    ~SettingsWriter();
    SettingsWriter(const SettingsWriter &) = delete;
    SettingsWriter &operator=(const SettingsWriter &) = delete;

    // Returns at once; the settings are written soon after, unless they are
    // what was last written.
    void save(const PanelSettings &settings);

private:
    void run();

    SettingsStore &store;
    QThread *thread;
    QMutex mutex;
    QWaitCondition wake;
    std::optional<PanelSettings> pending;
    std::optional<PanelSettings> written;
    bool stopping = false;
};

#endif // SETTINGSWRITER_H

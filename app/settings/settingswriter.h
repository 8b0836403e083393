#ifndef SETTINGSWRITER_H
#define SETTINGSWRITER_H

#include "settingsstore.h"

#include <QMutex>
#include <QWaitCondition>

#include <optional>
#include <thread>

// Writes the settings on a thread of its own, and is the panel's only
// writer of the file: two writers would each merge into the file as they
// found it, and the last to replace it would undo the other's change. A
// write syncs the file to the disk, which on a network home folder or a
// disk spinning up can take seconds: the knobs must not wait for it. The
// newest settings of each kind win, changes that wait are written together,
// a write under way is never cut, and the destructor waits for the last one.
//
// A plain thread rather than a QThread: a QThread sets up an event loop's
// dispatcher as it starts, which this loop never uses, and with GLib that
// takes a descriptor. A panel that has run out of descriptors aborts there.
class SettingsWriter
{
public:
    explicit SettingsWriter(SettingsStore &store);
    ~SettingsWriter();
    SettingsWriter(const SettingsWriter &) = delete;
    SettingsWriter &operator=(const SettingsWriter &) = delete;

    // Each returns at once; the settings are written soon after, unless they
    // are what was last written.
    void save(const PanelSettings &settings);
    // The [Controls] and [Window] sections. One that could not be written is
    // written with the next change.
    void saveControls(const ControlsSection &controls);
    void saveWindow(const WindowSettings &window);
    // Blocks until everything handed over has been written (or found
    // unwritable): for an end that does not wait for the destructor, as
    // the end of a Windows session.
    void waitUntilWritten();
    // Whether a change handed over is still to be written, or being
    // written: until then the file holds what was there before it.
    bool isBusy();

private:
    void run();

    SettingsStore &store;
    QMutex mutex;
    QWaitCondition wake;
    QWaitCondition idle;
    bool writing = false;
    SettingsChange pending;
    SettingsChange unwritten;
    std::optional<PanelSettings> written;
    bool stopping = false;
    // Last, so that it starts once everything it reads is set up.
    std::thread thread;
};

#endif // SETTINGSWRITER_H

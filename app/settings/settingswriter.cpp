/*
 * Hands settings from the callers to one thread that writes them through the store. The save
 * methods put the newest values in pending under the mutex and wake run(), which takes them all as
 * one change. The idle condition tells waitUntilWritten() that nothing is pending or being
 * written.
 */
#include "settingswriter.h"

SettingsWriter::SettingsWriter(SettingsStore &store)
    : store(store)
    , thread([this] { run(); })
{
}

SettingsWriter::~SettingsWriter()
{
    {
        // Setting the flag under the mutex keeps run() from missing the wake between its check and
        // its wait.
        QMutexLocker lock(&mutex);
        stopping = true;
        wake.wakeOne();
    }
    thread.join();
}

void SettingsWriter::save(const PanelSettings &settings)
{
    QMutexLocker lock(&mutex);
    pending.panel = settings;
    wake.wakeOne();
}

void SettingsWriter::saveControls(const ControlsSection &controls)
{
    QMutexLocker lock(&mutex);
    pending.controls = controls;
    wake.wakeOne();
}

void SettingsWriter::saveWindow(const WindowSettings &window)
{
    QMutexLocker lock(&mutex);
    pending.window = window;
    wake.wakeOne();
}

bool SettingsWriter::isBusy()
{
    QMutexLocker lock(&mutex);
    return !pending.isEmpty() || writing;
}

void SettingsWriter::waitUntilWritten()
{
    QMutexLocker lock(&mutex);
    while (!pending.isEmpty() || writing)
        idle.wait(&mutex);
}

void SettingsWriter::run()
{
    QMutexLocker lock(&mutex);
    for (;;) {
        if (pending.isEmpty())
            idle.wakeAll();
        while (pending.isEmpty() && !stopping)
            wake.wait(&mutex);
        // Stopping ends the loop only once pending is empty, so a last save is still attempted.
        if (pending.isEmpty())
            return;
        // Failed sections go in first, so that newer values replace them.
        SettingsChange next = unwritten;
        next.update(pending);
        pending = SettingsChange();
        unwritten = SettingsChange();
        if (next.panel && written && *written == *next.panel)
            next.panel.reset();
        if (next.isEmpty())
            continue;
        writing = true;
        // Unlocked so that saves need not wait for the disk; they collect in pending for the next
        // round.
        lock.unlock();
        const bool done = store.write(next);
        lock.relock();
        writing = false;
        if (done) {
            if (next.panel)
                written = next.panel;
            continue;
        }
        // Written with the next change rather than at once: a full disk
        // would otherwise keep this thread writing. The position and the
        // frequency come with every change and at the exit anyway.
        next.panel.reset();
        unwritten = next;
    }
}

#include "settingswriter.h"

SettingsWriter::SettingsWriter(SettingsStore &store)
    : store(store)
    , thread([this] { run(); })
{
}

SettingsWriter::~SettingsWriter()
{
    {
        QMutexLocker lock(&mutex);
        stopping = true;
        wake.wakeOne();
    }
    thread.join();
}

void SettingsWriter::save(const PanelSettings &settings)
{
    QMutexLocker lock(&mutex);
    pending = settings;
    wake.wakeOne();
}

void SettingsWriter::saveControls(const ControlsSection &controls)
{
    QMutexLocker lock(&mutex);
    pendingControls = controls;
    wake.wakeOne();
}

void SettingsWriter::run()
{
    QMutexLocker lock(&mutex);
    for (;;) {
        while (!pending && !pendingControls && !stopping)
            wake.wait(&mutex);
        if (!pending && !pendingControls)
            return;
        std::optional<PanelSettings> settings;
        if (pending && (!written || *written != *pending))
            settings = pending;
        pending.reset();
        std::optional<ControlsSection> controls = pendingControls ? pendingControls : unwrittenControls;
        pendingControls.reset();
        unwrittenControls.reset();
        if (!settings && !controls)
            continue;
        lock.unlock();
        const bool done = store.write(settings, controls);
        lock.relock();
        if (done && settings)
            written = settings;
        // Tried again with the next change rather than at once: a full disk
        // would otherwise keep this thread writing.
        if (!done && controls && !pendingControls)
            unwrittenControls = controls;
    }
}

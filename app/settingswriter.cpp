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

void SettingsWriter::run()
{
    QMutexLocker lock(&mutex);
    for (;;) {
        while (!pending && !stopping)
            wake.wait(&mutex);
        if (!pending)
            return;
        const PanelSettings next = *pending;
        pending.reset();
        if (written && *written == next)
            continue;
        lock.unlock();
        const bool done = store.write(next);
        lock.relock();
        if (done)
            written = next;
    }
}

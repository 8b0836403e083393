#include "clicksound.h"

#include "clickplugin.h"
#include "logoutput.h"
#include "programmodule.h"

#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Lives on the audio thread and hands the clicks to the player of the sound
// module (lantrel-click). The module is loaded and its player created there,
// with the first click, so that neither loading the sound libraries nor
// connecting to the sound server ever delays the panel. A module that could
// not be loaded (no descriptor was left, say) is tried again at each click.
class ClickLoader : public QObject
{
    Q_OBJECT

public:
    explicit ClickLoader(const QString &resource)
        : resource(resource)
    {
    }

    void play()
    {
        if (!player)
            open();
        if (player)
            player->play();
    }

private:
    void open()
    {
        QString problem;
        if (auto *module = programModule<ClickPlugin>(LANTREL_CLICK_MODULE_NAME, &problem)) {
            player.reset(module->createPlayer(resource));
            if (problemSaid)
                qWarning("Lantrel: the click sound module is loaded now");
            return;
        }
        if (!problemSaid) {
            qWarning("Lantrel: the click sound module could not be loaded (%s); the knobs stay silent until a "
                     "click finds it",
                     qPrintable(problem));
        }
        problemSaid = true;
    }

    QString resource;
    std::unique_ptr<ClickPlayer> player;
    bool problemSaid = false;
};

bool descriptorFree()
{
#ifdef Q_OS_UNIX
    const int descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    ::close(descriptor);
#endif
    return true;
}

} // namespace

ClickSound::ClickSound(const QString &resource, QObject *parent)
    : QObject(parent)
{
    auto *clickLoader = new ClickLoader(resource);
    loader = clickLoader;
    clickLoader->moveToThread(&audioThread);
    connect(this, &ClickSound::playRequested, clickLoader, &ClickLoader::play, Qt::QueuedConnection);
    audioThread.setObjectName(QStringLiteral("click sound"));
    // Qt 5's PulseAudio back-end says this twice on every run of a machine
    // without a sound server; the pilot needs to hear of it once, in words.
    LogOutput::sayOnceInstead(
        QStringLiteral("PulseAudioService: pa_context_connect() failed"),
        QStringLiteral("Lantrel: no sound server answers (PulseAudio or PipeWire); the knobs stay silent"));
}

ClickSound::~ClickSound()
{
    if (audioThread.isRunning()) {
        // The player belongs to the audio thread and is deleted there.
        QMetaObject::invokeMethod(loader, [this] {
            delete loader;
            QThread::currentThread()->quit();
        });
        audioThread.wait();
    } else {
        delete loader;
    }
}

void ClickSound::play()
{
    if (!audioThread.isRunning()) {
        // The thread's event loop needs a descriptor for its wake-ups, and
        // GLib ends the process when it cannot have one: with none free
        // (a flood of connections), this click stays silent.
        if (!descriptorFree()) {
            if (!noDescriptorSaid)
                qWarning("Lantrel: no descriptor is free for the click sound; the knobs stay silent until one is");
            noDescriptorSaid = true;
            return;
        }
        audioThread.start(QThread::LowPriority);
    }
    emit playRequested();
}

#include "clicksound.moc"

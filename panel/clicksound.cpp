#include "clicksound.h"

#include "programmodule.h"

namespace {

// Lives on the audio thread and hands the clicks to the player of the sound
// module (lantrel-click). The module is loaded and the effect created there,
// with the first click, so that neither loading the sound libraries nor
// connecting to the sound server ever delays the panel.
class ClickLoader : public QObject
{
    Q_OBJECT

public:
    explicit ClickLoader(const QString &resource)
        : source(resource.toUtf8())
    {
    }

    void open()
    {
        using Create = QObject *(*)(const char *);
        if (auto create = reinterpret_cast<Create>(
                resolveProgramModule(LANTREL_CLICK_MODULE_NAME, "lantrelCreateClickPlayer"))) {
            effect = create(source.constData());
            effect->setParent(this);
            return;
        }
        qWarning("Lantrel: the click sound module was not found; the knobs stay silent");
    }

    void play()
    {
        if (effect)
            QMetaObject::invokeMethod(effect, "play");
    }

private:
    QByteArray source;
    QObject *effect = nullptr;
};

} // namespace

ClickSound::ClickSound(const QString &resource, QObject *parent)
    : QObject(parent)
{
    auto *loader = new ClickLoader(resource);
    player = loader;
    loader->moveToThread(&audioThread);
    connect(&audioThread, &QThread::started, loader, &ClickLoader::open);
    connect(this, &ClickSound::playRequested, loader, &ClickLoader::play, Qt::QueuedConnection);
    audioThread.setObjectName(QStringLiteral("click sound"));
}

ClickSound::~ClickSound()
{
    if (audioThread.isRunning()) {
        // The effect belongs to the audio thread and is deleted there.
        QMetaObject::invokeMethod(player, [this] {
            delete player;
            QThread::currentThread()->quit();
        });
        audioThread.wait();
    } else {
        delete player;
    }
}

void ClickSound::play()
{
    if (!audioThread.isRunning())
        audioThread.start(QThread::LowPriority);
    emit playRequested();
}

#include "clicksound.moc"

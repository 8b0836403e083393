#include "clicksound.h"

#include <QSoundEffect>
#include <QUrl>

namespace {

// Lives on the audio thread; the effect is created there, after start-up,
// so that connecting to the sound server never delays the panel.
class ClickPlayer : public QObject
{
    Q_OBJECT

public:
    explicit ClickPlayer(const QString &resource)
        : source(QUrl(QStringLiteral("qrc") + resource))
    {
    }

    void open()
    {
        effect = new QSoundEffect(this);
        effect->setSource(source);
    }

    void play()
    {
        if (effect)
            effect->play();
    }

private:
    QUrl source;
    QSoundEffect *effect = nullptr;
};

} // namespace

ClickSound::ClickSound(const QString &resource, QObject *parent)
    : QObject(parent)
{
    auto *clickPlayer = new ClickPlayer(resource);
    player = clickPlayer;
    clickPlayer->moveToThread(&audioThread);
    connect(&audioThread, &QThread::started, clickPlayer, &ClickPlayer::open);
    connect(this, &ClickSound::playRequested, clickPlayer, &ClickPlayer::play, Qt::QueuedConnection);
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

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
    auto *player = new ClickPlayer(resource);
    player->moveToThread(&audioThread);
    connect(&audioThread, &QThread::started, player, &ClickPlayer::open);
    connect(&audioThread, &QThread::finished, player, &QObject::deleteLater);
    connect(this, &ClickSound::playRequested, player, &ClickPlayer::play, Qt::QueuedConnection);
    audioThread.setObjectName(QStringLiteral("click sound"));
    audioThread.start(QThread::LowPriority);
}

ClickSound::~ClickSound()
{
    audioThread.quit();
    audioThread.wait();
}

void ClickSound::play()
{
    emit playRequested();
}

#include "clicksound.moc"

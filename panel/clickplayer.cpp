// The part of the click that needs QtMultimedia, built as a module of its own
// and loaded with the first click. Linking QtMultimedia and the sound
// libraries it pulls in into the program itself would cost every start-up
// their loading and a few MiB of memory, for a sound that may never play.

#include <QObject>
#include <QSoundEffect>
#include <QUrl>

namespace {

class ClickPlayer : public QObject
{
    Q_OBJECT

public:
    explicit ClickPlayer(const QUrl &source)
        : effect(new QSoundEffect(this))
    {
        effect->setSource(source);
    }

    Q_INVOKABLE void play() { effect->play(); }

private:
    QSoundEffect *effect;
};

} // namespace

// Creates the player in the calling thread; the caller owns it.
extern "C" Q_DECL_EXPORT QObject *lantrelCreateClickPlayer(const char *sourceUrl)
{
    return new ClickPlayer(QUrl(QString::fromUtf8(sourceUrl)));
}

#include "clickplayer.moc"

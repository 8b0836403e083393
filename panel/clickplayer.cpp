// The part of the click that needs QtMultimedia, built as a module of its own
// and loaded with the first click. Linking QtMultimedia and the sound
// libraries it pulls in into the program itself would cost every start-up
// their loading and a few MiB of memory, for a sound that may never play.
//
// The player is created, used and deleted on the click's audio thread.

#include "clickplugin.h"

#include <QFile>
#include <QObject>
#include <QtGlobal>

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)

#include <QSoundEffect>
#include <QUrl>

namespace {

// Qt 5's QSoundEffect decodes the file on the calling thread and plays it
// through a stream that stays open until the effect goes, so it is sound as
// it is.
class EffectPlayer : public ClickPlayer
{
public:
    explicit EffectPlayer(const QString &resource)
    {
        effect.setSource(QUrl(QStringLiteral("qrc") + resource));
    }

    void play() override { effect.play(); }

private:
    QSoundEffect effect;
};

using Player = EffectPlayer;

} // namespace

#else

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QTimer>

#include "wavefile.h"

#include <vector>

namespace {

struct Wave
{
    QAudioFormat format;
    QByteArray samples;
};

Wave readWave(const QString &resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const WaveFile read = WaveFile::read(file.readAll());
    if (!read.isValid())
        return {};
    Wave wave;
    wave.format.setSampleFormat(QAudioFormat::Int16);
    wave.format.setChannelCount(read.channels);
    wave.format.setSampleRate(read.sampleRate);
    wave.samples = read.samples;
    return wave;
}

// Plays the click from memory, each through a QAudioSink of its own. A sink
// is kept open after it has handed over its last sample, for as long as any
// sink may still be playing it: PulseAudio's sinks (a Bluetooth headset, a
// busy PipeWire) can hold a few hundred milliseconds, and closing the stream
// earlier silences the click there. Clicks in quick succession overlap, as
// real ones do, up to a few at once.
class SinkPlayer : public QObject, public ClickPlayer
{
    Q_OBJECT

public:
    explicit SinkPlayer(const QString &resource)
        : wave(readWave(resource))
    {
        if (wave.samples.isEmpty())
            qWarning("Lantrel: the click sound could not be read; the knobs stay silent");
    }

    ~SinkPlayer() override
    {
        // On the audio thread, before the application object goes: nothing
        // of the sinks is left to global destructors.
        for (Voice &voice : voices) {
            voice.sink->stop();
            delete voice.sink;
            delete voice.source;
        }
    }

    void play() override
    {
        if (wave.samples.isEmpty())
            return;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            if (!warnedNoOutput)
                qWarning("Lantrel: there is no sound output; the knobs stay silent");
            warnedNoOutput = true;
            return;
        }
        Voice &voice = freeVoice();
        voice.source->seek(0);
        voice.finished = 0;
        voice.sink->start(voice.source);
        if (voice.sink->error() != QAudio::NoError && !warnedNoOutput) {
            warnedNoOutput = true;
            qWarning("Lantrel: the sound output could not be opened; the knobs stay silent");
        }
    }

private:
    struct Voice
    {
        QAudioSink *sink = nullptr;
        QBuffer *source = nullptr;
        quint64 finished = 0; // the order in which voices finished; 0 while playing
    };

    // The longest a sink may still be playing after its stream took the last
    // sample, and so how long a finished voice is kept open.
    static constexpr int PlayOutMs = 1500;
    static constexpr int MostVoices = 4;

    Voice &freeVoice()
    {
        for (Voice &voice : voices) {
            if (voice.sink->state() == QAudio::StoppedState)
                return voice;
        }
        if (int(voices.size()) < MostVoices) {
            Voice voice;
            voice.sink = new QAudioSink(wave.format, this);
            voice.source = new QBuffer(&wave.samples, this);
            voice.source->open(QIODevice::ReadOnly);
            QAudioSink *sink = voice.sink;
            connect(sink, &QAudioSink::stateChanged, this, [this, sink](QAudio::State state) {
                if (state == QAudio::IdleState)
                    holdThenStop(sink);
            });
            voices.push_back(voice);
            return voices.back();
        }
        // Every voice busy: the one that finished first makes room.
        Voice *oldest = &voices.front();
        for (Voice &voice : voices) {
            if (voice.finished != 0 && (oldest->finished == 0 || voice.finished < oldest->finished))
                oldest = &voice;
        }
        oldest->sink->stop();
        return *oldest;
    }

    void holdThenStop(QAudioSink *sink)
    {
        for (Voice &voice : voices) {
            if (voice.sink != sink)
                continue;
            voice.finished = ++finishedCount;
            const quint64 finished = voice.finished;
            QTimer::singleShot(PlayOutMs, this, [this, sink, finished] {
                for (Voice &held : voices) {
                    if (held.sink == sink && held.finished == finished)
                        sink->stop();
                }
            });
        }
    }

    Wave wave;
    std::vector<Voice> voices;
    quint64 finishedCount = 0;
    bool warnedNoOutput = false;
};

using Player = SinkPlayer;

} // namespace

#endif

class ClickModule : public QObject, public ClickPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ClickPlugin_iid)
    Q_INTERFACES(ClickPlugin)

public:
    ClickPlayer *createPlayer(const QString &resource) override { return new Player(resource); }
};

#include "clickplayer.moc"

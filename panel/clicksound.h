#ifndef CLICKSOUND_H
#define CLICKSOUND_H

#include <QObject>
#include <QThread>

// The knob click. Opening the audio output and starting a sample can wait on
// the sound server, so both happen on a thread of their own, started with the
// first click so that start-up does not pay for audio: play() only posts a
// request and returns at once. Without an audio device the panel simply stays
// silent.
class ClickSound : public QObject
{
    Q_OBJECT

public:
    ClickSound(const QString &resource, QObject *parent = nullptr);
    ~ClickSound() override;

    void play();

signals:
    void playRequested();

private:
    QThread audioThread;
    // The module's loader and, once loaded, its player: lives on the audio
    // thread.
    QObject *loader;
    bool noDescriptorSaid = false;
};

#endif // CLICKSOUND_H

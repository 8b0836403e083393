#ifndef WAVEFILE_H
#define WAVEFILE_H

#include <QByteArray>
#include <QtEndian>

// A 16-bit PCM RIFF file, as tools/artgen writes the click: its format and
// its samples, or nothing (isValid() false) for any other file, a cut-off
// one included. Qt 6's decoders all decode through a global sample cache
// and loader threads that outlive the application object; this file needs
// no decoder, only its header read. Inline, for the click's module, which
// links none of the panel's libraries.
struct WaveFile {
    int channels = 0;
    int sampleRate = 0;
    QByteArray samples;

    bool isValid() const { return channels > 0 && sampleRate > 0; }

    static WaveFile read(const QByteArray &bytes)
    {
        if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
            return {};
        WaveFile wave;
        for (qint64 at = 12; at + 8 <= bytes.size();) {
            const QByteArray id = bytes.mid(int(at), 4);
            const qint64 length = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
            const qint64 body = at + 8;
            if (length > bytes.size() - body)
                return {};
            if (id == "fmt " && length >= 16) {
                const char *fmt = bytes.constData() + body;
                if (qFromLittleEndian<quint16>(fmt) != 1 || qFromLittleEndian<quint16>(fmt + 14) != 16)
                    return {};
                wave.channels = qFromLittleEndian<quint16>(fmt + 2);
                wave.sampleRate = int(qFromLittleEndian<quint32>(fmt + 4));
            } else if (id == "data") {
                wave.samples = bytes.mid(int(body), int(length));
            }
            // Chunks are padded to an even length.
            at = body + length + (length & 1);
        }
        if (!wave.isValid())
            return {};
        return wave;
    }
};

#endif // WAVEFILE_H

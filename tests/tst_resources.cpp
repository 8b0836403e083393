#include "wavefile.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtEndian>
#include <QtTest>

class tst_Resources : public QObject
{
    Q_OBJECT

private slots:
    void shouldResolveEveryImageWithItsSizeAndFormat_data();
    void shouldResolveEveryImageWithItsSizeAndFormat();
    void shouldHaveEntirelyBlackBlankDigitAndUnlitLed_data();
    void shouldHaveEntirelyBlackBlankDigitAndUnlitLed();
    void shouldDrawLitLedsWithBrightRimAndDarkerCentre_data();
    void shouldDrawLitLedsWithBrightRimAndDarkerCentre();
    void shouldDrawVisibleDigitsThatDifferFromEachOther();
    void shouldCarryTheClickAsSixteenBitStereoPcm();
    void shouldReadOnlyWholeSixteenBitPcmWaves_data();
    void shouldReadOnlyWholeSixteenBitPcmWaves();
    void shouldCarryTheGaugeIcons_data();
    void shouldCarryTheGaugeIcons();
};

void tst_Resources::shouldResolveEveryImageWithItsSizeAndFormat_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("alpha");

    QTest::newRow("panel face") << ":/images/panel.png" << QSize(130, 80) << true;
    for (int digit = 0; digit <= 10; ++digit) {
        const QString path = QStringLiteral(":/images/%1.png").arg(digit);
        QTest::newRow(qPrintable(path)) << path << QSize(8, 14) << false;
    }
    for (const char *name : {"blackLed", "redLed", "orangeLed", "blueLed", "greenLed"}) {
        const QString path = QStringLiteral(":/images/%1.png").arg(QLatin1String(name));
        QTest::newRow(name) << path << QSize(10, 10) << true;
    }
}

void tst_Resources::shouldResolveEveryImageWithItsSizeAndFormat()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QFETCH(bool, alpha);

    QVERIFY2(QFile::exists(path), qPrintable(path));
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), size);
    QCOMPARE(image.hasAlphaChannel(), alpha);

    // The header says 8 bits per channel, RGB (2) or RGBA (6).
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(26);
    QCOMPARE(header.mid(12, 4), QByteArray("IHDR"));
    QCOMPARE(int(header.at(24)), 8);
    QCOMPARE(int(header.at(25)), alpha ? 6 : 2);
}

void tst_Resources::shouldHaveEntirelyBlackBlankDigitAndUnlitLed_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("blank digit") << ":/images/10.png";
    QTest::newRow("unlit LED") << ":/images/blackLed.png";
}

void tst_Resources::shouldHaveEntirelyBlackBlankDigitAndUnlitLed()
{
    QFETCH(QString, path);
    const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!image.isNull());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(image.pixel(x, y), qRgba(0, 0, 0, 255));
    }
}

void tst_Resources::shouldDrawLitLedsWithBrightRimAndDarkerCentre_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("hue");
    QTest::newRow("red") << ":/images/redLed.png" << 0;
    QTest::newRow("orange") << ":/images/orangeLed.png" << 35;
    QTest::newRow("blue") << ":/images/blueLed.png" << 213;
    QTest::newRow("green") << ":/images/greenLed.png" << 125;
}

void tst_Resources::shouldDrawLitLedsWithBrightRimAndDarkerCentre()
{
    QFETCH(QString, path);
    QFETCH(int, hue);
    const QImage image(path);
    QVERIFY(!image.isNull());
    // Round: the corners are transparent, the middle opaque.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(9, 9)), 0);
    const QColor centre = image.pixelColor(5, 5);
    const QColor rim = image.pixelColor(9, 5);
    QCOMPARE(centre.alpha(), 255);
    QVERIFY2(rim.value() > centre.value(), "the rim must be brighter than the centre");
    QVERIFY2(qAbs(centre.hue() - hue) <= 15, qPrintable(QString::number(centre.hue())));
}

void tst_Resources::shouldDrawVisibleDigitsThatDifferFromEachOther()
{
    QList<QImage> digits;
    for (int digit = 0; digit <= 9; ++digit) {
        const QImage image(QStringLiteral(":/images/%1.png").arg(digit));
        int lit = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.value() > 150)
                    ++lit;
                else
                    QCOMPARE(pixel, QColor(Qt::black));
            }
        }
        QVERIFY2(lit >= 12, "a digit must be legible");
        for (const QImage &other : qAsConst(digits))
            QVERIFY(other != image);
        digits.append(image);
    }
}

void tst_Resources::shouldCarryTheClickAsSixteenBitStereoPcm()
{
    QFile file(QStringLiteral(":/sounds/TouchSound.wav"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const WaveFile wave = WaveFile::read(file.readAll());
    QVERIFY(wave.isValid());
    QCOMPARE(wave.channels, 2);
    QCOMPARE(wave.sampleRate, 44100);
    QCOMPARE(wave.samples.size() / 4, 7008);
    // Not silence: the click reaches a clearly audible peak.
    qint16 peak = 0;
    for (int offset = 0; offset + 1 < wave.samples.size(); offset += 2)
        peak = qMax<qint16>(peak, qAbs(qFromLittleEndian<qint16>(wave.samples.constData() + offset)));
    QVERIFY(peak > 8000);
}

namespace {

QByteArray chunk(const QByteArray &id, const QByteArray &body)
{
    QByteArray bytes = id;
    char length[4];
    qToLittleEndian<quint32>(quint32(body.size()), length);
    bytes.append(length, 4).append(body);
    if (body.size() & 1)
        bytes.append('\0');
    return bytes;
}

QByteArray format(quint16 encoding, quint16 channels, quint32 rate, quint16 bits)
{
    QByteArray body(16, '\0');
    qToLittleEndian<quint16>(encoding, body.data());
    qToLittleEndian<quint16>(channels, body.data() + 2);
    qToLittleEndian<quint32>(rate, body.data() + 4);
    qToLittleEndian<quint16>(bits, body.data() + 14);
    return chunk("fmt ", body);
}

QByteArray riff(const QByteArray &chunks)
{
    char length[4];
    qToLittleEndian<quint32>(quint32(chunks.size() + 4), length);
    return QByteArray("RIFF") + QByteArray(length, 4) + "WAVE" + chunks;
}

} // namespace

void tst_Resources::shouldReadOnlyWholeSixteenBitPcmWaves_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QByteArray>("samples");

    const QByteArray pcm = format(1, 2, 44100, 16);
    QTest::newRow("stereo") << riff(pcm + chunk("data", "abcd")) << 2 << QByteArray("abcd");
    QTest::newRow("an odd chunk's padding skipped")
        << riff(chunk("LIST", "odd") + format(1, 1, 22050, 16) + chunk("data", "ab")) << 1 << QByteArray("ab");
    QTest::newRow("not RIFF") << QByteArray("RIFX") + riff(pcm).mid(4) << 0 << QByteArray();
    QTest::newRow("8-bit") << riff(format(1, 2, 44100, 8) + chunk("data", "ab")) << 0 << QByteArray();
    QTest::newRow("floating point") << riff(format(3, 2, 44100, 16) + chunk("data", "ab")) << 0 << QByteArray();
    QTest::newRow("no format") << riff(chunk("data", "abcd")) << 0 << QByteArray();
    QTest::newRow("cut off in the samples") << riff(pcm + chunk("data", "abcd")).chopped(2) << 0 << QByteArray();
    QTest::newRow("a length past the end") << riff(pcm + QByteArray("data\xff\xff\xff\xff", 8)) << 0 << QByteArray();
    QTest::newRow("empty") << QByteArray() << 0 << QByteArray();
}

void tst_Resources::shouldReadOnlyWholeSixteenBitPcmWaves()
{
    QFETCH(QByteArray, file);
    QFETCH(int, channels);
    QFETCH(QByteArray, samples);

    const WaveFile wave = WaveFile::read(file);
    QCOMPARE(wave.isValid(), channels > 0);
    QCOMPARE(wave.channels, channels);
    QCOMPARE(wave.samples, samples);
}

void tst_Resources::shouldCarryTheGaugeIcons_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("size");
    QTest::newRow("small") << ":/images/ILS_gauge-small.ico" << 100;
    QTest::newRow("medium") << ":/images/ILS_gauge-medium.ico" << 200;
}

void tst_Resources::shouldCarryTheGaugeIcons()
{
    QFETCH(QString, path);
    QFETCH(int, size);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray icon = file.readAll();
    const auto *bytes = reinterpret_cast<const uchar *>(icon.constData());
    QVERIFY(icon.size() > 22);
    QCOMPARE(qFromLittleEndian<quint16>(bytes + 2), quint16(1)); // icon, not cursor
    QCOMPARE(qFromLittleEndian<quint16>(bytes + 4), quint16(1)); // one image
    QCOMPARE(int(bytes[6]), size);
    QCOMPARE(int(bytes[7]), size);
    QCOMPARE(qFromLittleEndian<quint16>(bytes + 12), quint16(32));
}

QTEST_GUILESS_MAIN(tst_Resources)
#include "tst_resources.moc"

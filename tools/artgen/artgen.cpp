// Draws every image of the panel and synthesises the knob click.
//
//   artgen <resources directory>
//
// writes images/*.png, images/*.ico, icons/<size>/*.png and
// sounds/TouchSound.wav below the given directory. The output is deterministic, so running it again on an unchanged
// generator leaves the committed files as they are.

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtEndian>
#include <QtMath>

#include <cstdio>

#include <png.h>

namespace {

const QColor faceColor(0x34, 0x37, 0x3b);
const QColor lightColor(0xb9, 0xbe, 0xc4);
const QColor markColor(0xe8, 0xea, 0xe6);
const QColor digitColor(0xd9, 0xdb, 0xd6);

// 5 x 7 capitals for the panel labels.
const char *const letterL[7] = {"#....", "#....", "#....", "#....", "#....", "#....", "#####"};
const char *const letterU[7] = {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
const char *const letterA[7] = {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"};
const char *const letterI[7] = {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"};
const char *const letterS[7] = {".####", "#....", "#....", ".###.", "....#", "....#", "####."};

// 6 x 12 display digits with two-pixel strokes, drawn at (1, 1) of the 8 x 14 cell.
const char *const digitGlyphs[10][12] = {
    {".####.", "##..##", "##..##", "##..##", "##..##", "##..##",
     "##..##", "##..##", "##..##", "##..##", "##..##", ".####."},
    {"..##..", ".###..", "####..", "..##..", "..##..", "..##..",
     "..##..", "..##..", "..##..", "..##..", "..##..", ".####."},
    {".####.", "##..##", "....##", "....##", "....##", "...##.",
     "..##..", ".##...", "##....", "##....", "##....", "######"},
    {".####.", "##..##", "....##", "....##", "....##", "..###.",
     "....##", "....##", "....##", "....##", "##..##", ".####."},
    {"...##.", "..###.", ".####.", "##.##.", "##.##.", "##.##.",
     "######", "...##.", "...##.", "...##.", "...##.", "...##."},
    {"######", "##....", "##....", "##....", "#####.", "....##",
     "....##", "....##", "....##", "....##", "##..##", ".####."},
    {".####.", "##..##", "##....", "##....", "##....", "#####.",
     "##..##", "##..##", "##..##", "##..##", "##..##", ".####."},
    {"######", "....##", "....##", "...##.", "...##.", "..##..",
     "..##..", "..##..", ".##...", ".##...", ".##...", ".##..."},
    {".####.", "##..##", "##..##", "##..##", "##..##", ".####.",
     "##..##", "##..##", "##..##", "##..##", "##..##", ".####."},
    {".####.", "##..##", "##..##", "##..##", "##..##", "##..##",
     ".#####", "....##", "....##", "....##", "##..##", ".####."},
};

// One pixel of the 1x design: a scale x scale block at higher densities.
void dot(QImage &image, int x, int y, const QColor &color, int scale)
{
    for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx)
            image.setPixelColor(x * scale + dx, y * scale + dy, color);
    }
}

template<int Rows>
void drawBitmap(QImage &image, const char *const (&rows)[Rows], int x, int y, const QColor &color, int scale)
{
    for (int row = 0; row < Rows; ++row) {
        for (int column = 0; rows[row][column]; ++column) {
            if (rows[row][column] == '#')
                dot(image, x + column, y + row, color, scale);
        }
    }
}

// The panel decodes its PNGs at every start, so they are written for that:
// every row unfiltered and the data compressed as hard as zlib can. Undoing
// the per-row filters that Qt's writer picks was most of the decoding (the
// panel face: 246 us against 106 us), and the files come out smaller too.
// Qt's writer chooses no filter on request, hence libpng itself.
//
// libpng reports errors by longjmp, back to here.
bool writePng(png_structp png, png_infop info, FILE *file, const QImage &pixels, bool alpha)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(pixels.width()), png_uint_32(pixels.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < pixels.height(); ++y)
        png_write_row(png, pixels.constScanLine(y));
    png_write_end(png, info);
    return true;
}

bool savePng(const QImage &image, const QString &path)
{
    const bool alpha = image.hasAlphaChannel();
    const QImage pixels = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file) {
        std::fprintf(stderr, "artgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = info && writePng(png, info, file, pixels, alpha);
    png_destroy_write_struct(&png, &info);
    ok = std::fclose(file) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "artgen: cannot write %s\n", qPrintable(path));
    return ok;
}

bool save(const QImage &image, const QString &path, const char *format)
{
    if (qstrcmp(format, "png") == 0)
        return savePng(image, path);
    QImageWriter writer(path, format);
    if (!writer.write(image)) {
        std::fprintf(stderr, "artgen: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

void drawKnob(QPainter &painter, const QPointF &centre, qreal radius)
{
    // Shadow, knurled skirt, then a brushed cap with a white index mark.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 120));
    painter.drawEllipse(centre + QPointF(0.8, 1.0), radius, radius);

    QRadialGradient skirt(centre, radius);
    skirt.setColorAt(0.0, QColor(0x6a, 0x6e, 0x73));
    skirt.setColorAt(1.0, QColor(0x1c, 0x1d, 0x1f));
    painter.setBrush(skirt);
    painter.drawEllipse(centre, radius, radius);

    painter.setPen(QPen(QColor(0x0e, 0x0f, 0x10), 0.6));
    for (int i = 0; i < 16; ++i) {
        const qreal angle = i * M_PI / 8;
        const QPointF direction(qCos(angle), qSin(angle));
        painter.drawLine(centre + direction * (radius - 1.6), centre + direction * (radius - 0.2));
    }

    QRadialGradient cap(centre - QPointF(1.5, 1.5), radius * 1.1);
    cap.setColorAt(0.0, QColor(0xc8, 0xcb, 0xcf));
    cap.setColorAt(0.6, QColor(0x80, 0x84, 0x89));
    cap.setColorAt(1.0, QColor(0x3c, 0x3f, 0x43));
    painter.setPen(Qt::NoPen);
    painter.setBrush(cap);
    painter.drawEllipse(centre, radius - 1.8, radius - 1.8);

    painter.setPen(QPen(Qt::white, 1.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre - QPointF(0, radius - 2.2), centre - QPointF(0, radius - 4.4));
}

// Every image is drawn for a pixel density (scale 1, 2 or 3) at that size:
// shapes, gradients and text are painted anew, not enlarged from 1x.
QImage panelFace(int scale)
{
    QImage image(130 * scale, 80 * scale, QImage::Format_ARGB32);

    {
        QPainter painter(&image);
        painter.scale(scale, scale);
        QLinearGradient face(0, 0, 0, 80);
        face.setColorAt(0.0, faceColor.lighter(112));
        face.setColorAt(1.0, faceColor.darker(112));
        painter.fillRect(image.rect(), face);

        // Fine horizontal brushing so the face does not look flat.
        for (int y = 2; y < 79; y += 2)
            painter.fillRect(2, y, 128, 1, QColor(255, 255, 255, 6));

        // Mounting screws in the bottom corners and on the right edge.
        for (const QPointF &screw : {QPointF(6.5, 72.5), QPointF(124.5, 74.5), QPointF(124.5, 48.5)}) {
            QRadialGradient head(screw - QPointF(0.8, 0.8), 2.6);
            head.setColorAt(0.0, QColor(0xa6, 0xa9, 0xad));
            head.setColorAt(1.0, QColor(0x2a, 0x2c, 0x2f));
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(head);
            painter.drawEllipse(screw, 2.2, 2.2);
            painter.setPen(QPen(QColor(0x18, 0x19, 0x1b), 0.7));
            painter.drawLine(screw + QPointF(-1.4, 1.4), screw + QPointF(1.4, -1.4));
            painter.setRenderHint(QPainter::Antialiasing, false);
        }

        // Display window with its bevel: dark inner shadow, light lip below and right.
        painter.fillRect(QRect(54, 20, 68, 23), Qt::black);
        painter.fillRect(QRect(53, 19, 70, 1), QColor(0x15, 0x16, 0x17));
        painter.fillRect(QRect(53, 19, 1, 25), QColor(0x15, 0x16, 0x17));
        painter.fillRect(QRect(54, 43, 69, 1), QColor(0x8c, 0x90, 0x95));
        painter.fillRect(QRect(122, 20, 1, 24), QColor(0x8c, 0x90, 0x95));
        painter.fillRect(QRect(55, 44, 68, 1), QColor(0x4e, 0x52, 0x56));
        painter.fillRect(QRect(86, 37, 3, 3), digitColor);

        // Window buttons: minimize (a bar) and close (an X) in raised squares.
        const QRect minimizeBox(95, 4, 14, 13);
        const QRect closeBox(113, 4, 15, 13);
        for (const QRect &box : {minimizeBox, closeBox}) {
            painter.fillRect(box, QColor(0x26, 0x28, 0x2b));
            painter.fillRect(QRect(box.left(), box.top(), box.width(), 1), lightColor);
            painter.fillRect(QRect(box.left(), box.top(), 1, box.height()), lightColor);
            painter.fillRect(QRect(box.left(), box.bottom(), box.width(), 1), QColor(0x12, 0x13, 0x14));
            painter.fillRect(QRect(box.right(), box.top(), 1, box.height()), QColor(0x12, 0x13, 0x14));
        }
        painter.fillRect(QRect(98, 12, 8, 2), markColor);
        painter.setPen(QPen(markColor, 1.6, Qt::SolidLine, Qt::FlatCap));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawLine(QPointF(116.5, 7.5), QPointF(124.5, 13.5));
        painter.drawLine(QPointF(124.5, 7.5), QPointF(116.5, 13.5));

        // Leader lines from each knob to the digits it sets.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(lightColor, 1));
        painter.drawLine(60, 48, 85, 48);
        painter.drawLine(61, 48, 61, 56);
        painter.drawLine(93, 48, 108, 48);
        painter.drawLine(108, 48, 111, 48);
        painter.drawLine(111, 48, 111, 56);
        painter.drawLine(60, 46, 60, 48);
        painter.drawLine(85, 46, 85, 48);
        painter.drawLine(93, 46, 93, 48);
        painter.drawLine(108, 46, 108, 48);

        painter.setRenderHint(QPainter::Antialiasing);
        drawKnob(painter, QPointF(61.5, 64.5), 6.5);
        drawKnob(painter, QPointF(111.5, 64.5), 6.5);

        // LED bezels, so an unlit LED sits in a socket rather than on bare paint.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x16, 0x17, 0x18), 1.2));
        painter.setBrush(Qt::NoBrush);
        for (int y : {9, 25, 41})
            painter.drawEllipse(QPointF(13.0, y + 5.0), 6.0, 6.0);
    }

    // Edge trim: light border on top and left, light bottom row.
    for (int x = 0; x < 130; ++x) {
        dot(image, x, 0, lightColor, scale);
        dot(image, x, 1, lightColor.darker(118), scale);
        dot(image, x, 79, lightColor.darker(110), scale);
    }
    for (int y = 0; y < 80; ++y) {
        dot(image, 0, y, lightColor, scale);
        dot(image, 1, y, lightColor.darker(118), scale);
    }

    drawBitmap(image, letterL, 23, 11, markColor, scale);
    drawBitmap(image, letterU, 30, 11, markColor, scale);
    drawBitmap(image, letterA, 37, 11, markColor, scale);
    for (int x = 23; x <= 48; ++x)
        dot(image, x, 31, markColor, scale);
    drawBitmap(image, letterI, 24, 44, markColor, scale);
    drawBitmap(image, letterL, 30, 44, markColor, scale);
    drawBitmap(image, letterS, 36, 44, markColor, scale);
    return image;
}

QImage digit(int value, int scale)
{
    QImage image(8 * scale, 14 * scale, QImage::Format_RGB888);
    image.fill(Qt::black);
    if (value < 10)
        drawBitmap(image, digitGlyphs[value], 1, 1, digitColor, scale);
    return image;
}

QImage led(const QColor &color, int scale)
{
    QImage image(10 * scale, 10 * scale, QImage::Format_ARGB32);
    if (!color.isValid()) {
        image.fill(Qt::black);
        return image;
    }
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Darker centre, bright rim, and a small highlight up and left.
    QRadialGradient glow(QPointF(5, 5), 5);
    glow.setColorAt(0.0, color.darker(170));
    glow.setColorAt(0.55, color.darker(115));
    glow.setColorAt(0.85, color.lighter(135));
    glow.setColorAt(1.0, color.lighter(120));
    painter.setBrush(glow);
    painter.drawEllipse(QPointF(5, 5), 4.9, 4.9);
    painter.setBrush(QColor(255, 255, 255, 150));
    painter.drawEllipse(QPointF(3.6, 3.4), 1.1, 0.9);
    return image;
}

QImage gauge(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 200.0, size / 200.0);
    const QPointF centre(100, 100);

    QRadialGradient bezel(centre, 98);
    bezel.setColorAt(0.85, QColor(0x5a, 0x5e, 0x63));
    bezel.setColorAt(1.0, QColor(0x1a, 0x1b, 0x1d));
    painter.setPen(Qt::NoPen);
    painter.setBrush(bezel);
    painter.drawEllipse(centre, 98, 98);
    painter.setBrush(QColor(0x10, 0x11, 0x13));
    painter.drawEllipse(centre, 84, 84);

    // Deviation dots on both axes and the centre ring.
    painter.setPen(QPen(Qt::white, 4));
    painter.setBrush(Qt::NoBrush);
    for (int step = -2; step <= 2; ++step) {
        if (step == 0)
            continue;
        painter.drawEllipse(centre + QPointF(step * 28, 0), 5, 5);
        painter.drawEllipse(centre + QPointF(0, step * 28), 5, 5);
    }
    painter.drawEllipse(centre, 12, 12);

    // Localizer (vertical) and glide slope (horizontal) needles, slightly off centre.
    painter.setPen(QPen(QColor(0xff, 0xc8, 0x2a), 8, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(112, 34), QPointF(112, 166));
    painter.drawLine(QPointF(34, 92), QPointF(166, 92));

    painter.setPen(QPen(QColor(0x3a, 0xd0, 0x4a), 1));
    painter.setBrush(QColor(0x3a, 0xd0, 0x4a));
    painter.drawRoundedRect(QRectF(76, 146, 48, 18), 4, 4);
    return image;
}

// A short mechanical click: a sharp noise transient over a damped low resonance,
// slightly different on each channel so it does not sound like a beep.
QByteArray clickWave()
{
    const int sampleRate = 44100;
    const int frames = 7008;
    const int channels = 2;
    QByteArray pcm;
    pcm.reserve(frames * channels * 2);
    quint32 seed = 0x2545F491u;
    auto noise = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return (int((seed >> 9) & 0xffff) - 32768) / 32768.0;
    };
    for (int frame = 0; frame < frames; ++frame) {
        const double t = double(frame) / sampleRate;
        const double transient = std::exp(-t * 900.0);
        const double body = std::exp(-t * 60.0) * std::sin(2 * M_PI * 180.0 * t);
        const double ring = std::exp(-t * 140.0) * std::sin(2 * M_PI * 2300.0 * t);
        const double fadeOut = frame > frames - 400 ? (frames - frame) / 400.0 : 1.0;
        for (int channel = 0; channel < channels; ++channel) {
            const double value = (0.55 * transient * noise() + 0.35 * body
                                  + (channel ? 0.12 : 0.10) * ring) * fadeOut;
            const qint16 sample = qint16(qBound(-32767.0, value * 32767.0, 32767.0));
            char bytes[2];
            qToLittleEndian(sample, bytes);
            pcm.append(bytes, 2);
        }
    }

    QByteArray wave;
    auto put32 = [&wave](quint32 value) { char b[4]; qToLittleEndian(value, b); wave.append(b, 4); };
    auto put16 = [&wave](quint16 value) { char b[2]; qToLittleEndian(value, b); wave.append(b, 2); };
    wave.append("RIFF", 4);
    put32(36 + pcm.size());
    wave.append("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(channels);
    put32(sampleRate);
    put32(sampleRate * channels * 2);
    put16(channels * 2);
    put16(16);
    wave.append("data", 4);
    put32(pcm.size());
    wave.append(pcm);
    return wave;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: artgen <resources directory>\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    if (!root.mkpath(QStringLiteral("images")) || !root.mkpath(QStringLiteral("sounds"))) {
        std::fprintf(stderr, "artgen: cannot create the output folders\n");
        return 1;
    }
    auto path = [&root](const QString &name) { return root.filePath(name); };

    bool ok = true;
    // 1x, then Qt's @2x and @3x sets for denser screens.
    for (int scale = 1; scale <= 3; ++scale) {
        const QString suffix = scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale);
        auto image = [&path, &suffix](const char *name) {
            return path(QStringLiteral("images/%1%2.png").arg(QLatin1String(name), suffix));
        };
        ok = save(panelFace(scale), image("panel"), "png") && ok;
        for (int value = 0; value <= 10; ++value)
            ok = save(digit(value, scale), image(QByteArray::number(value).constData()), "png") && ok;
        ok = save(led(QColor(), scale), image("blackLed"), "png") && ok;
        ok = save(led(QColor(0xff, 0x2a, 0x1e), scale), image("redLed"), "png") && ok;
        ok = save(led(QColor(0xff, 0x9a, 0x10), scale), image("orangeLed"), "png") && ok;
        ok = save(led(QColor(0x2c, 0x8c, 0xff), scale), image("blueLed"), "png") && ok;
        ok = save(led(QColor(0x2e, 0xe6, 0x3c), scale), image("greenLed"), "png") && ok;
    }
    ok = save(gauge(100), path(QStringLiteral("images/ILS_gauge-small.ico")), "ico") && ok;
    ok = save(gauge(200), path(QStringLiteral("images/ILS_gauge-medium.ico")), "ico") && ok;
    // The desktop's icons, each drawn at its own size.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("icons/%1").arg(size);
        ok = root.mkpath(folder) && save(gauge(size), path(folder + QStringLiteral("/org.brimwick.Lantrel.png")), "png")
            && ok;
    }

    QFile wave(path(QStringLiteral("sounds/TouchSound.wav")));
    const QByteArray samples = clickWave();
    if (!wave.open(QIODevice::WriteOnly) || wave.write(samples) != samples.size()) {
        std::fprintf(stderr, "artgen: cannot write %s\n", qPrintable(wave.fileName()));
        ok = false;
    }
    return ok ? 0 : 1;
}

#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

// Where a test finds the program, the checkout's files and the tools it
// runs: told at run time by CTest (tests/CMakeLists.txt, each test's
// ENVIRONMENT), so that no test's code names the checkout's folder and a
// fresh clone's build finds the tests compiled already (the compiler
// cache, tools/setup.sh). Run a test through ctest, which tells it.
inline QString testSetting(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        qFatal("%s is not set: run the tests through ctest, which sets it", name);
    return value;
}
// The program under test.
inline QString lantrelBinary()
{
    return testSetting("LANTREL_BINARY");
}
// A file or folder of the checkout, by its path there ("/lua/fakesim.lua").
inline QString sourcePath(const QString &path)
{
    return testSetting("LANTREL_SOURCE_DIR") + path;
}

// Skips a test that cannot run for want of a tool or a privilege. Under the
// test command (LANTREL_STRICT_TESTS set), which installs every tool and
// runs as root in CI, such a skip is a failure: it would hide exactly what a
// fresh machine gets wrong. A skip for a limit of the platform uses QSKIP.
#define LANTREL_SKIP_MISSING(reason) \
    do { \
        if (qEnvironmentVariableIsSet("LANTREL_STRICT_TESTS")) \
            QFAIL(reason); \
        QSKIP(reason); \
    } while (false)

// Points the panel's settings store at a fresh throw-away folder, so no test
// ever reads or writes the user's real settings. Call before any QSettings use.
class ThrowAwaySettings
{
public:
    ThrowAwaySettings()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    }

    void clear()
    {
        QSettings settings(QStringLiteral("Brimwick"), QStringLiteral("Lantrel"));
        settings.clear();
    }

    void write(const QString &key, const QVariant &value)
    {
        QSettings settings(QStringLiteral("Brimwick"), QStringLiteral("Lantrel"));
        settings.setValue(key, value);
    }

    QVariant read(const QString &key) const
    {
        QSettings settings(QStringLiteral("Brimwick"), QStringLiteral("Lantrel"));
        return settings.value(key);
    }

    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
};

// The port the panel under test links on: each test has its own (set by
// CMake), so tests that run the real program can run side by side.
inline quint16 testPort()
{
    const int port = qEnvironmentVariableIntValue("LANTREL_TEST_PORT");
    return port > 0 && port < 65536 ? quint16(port) : quint16(10300);
}

// The environment the real program runs in under test: its home, settings
// and runtime folder (and so its single-instance lock) inside the given
// throw-away folder, never the user's nor another test's, and no sound
// server. The platform is the caller's to choose.
inline QProcessEnvironment panelEnvironment(const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QLatin1String("/config"));
    // Qt uses a runtime folder only if it is private to its user.
    const QString runtime = home + QLatin1String("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent"));
    return environment;
}

// Compares two images pixel by pixel. Premultiplied, because that is how a
// pixmap keeps an image with alpha.
inline bool sameImage(const QImage &a, const QImage &b)
{
    return !a.isNull() && a.size() == b.size()
        && a.convertToFormat(QImage::Format_ARGB32_Premultiplied) == b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// True when the area of a screen or window grab at topLeft shows image: every
// opaque pixel of the image must be there unchanged. Transparent corners of an
// LED let the panel show through, so they are not compared.
inline bool showsImage(const QImage &grab, const QPoint &topLeft, const QImage &image)
{
    if (image.isNull())
        return false;
    const QImage shown = grab.convertToFormat(QImage::Format_RGB32);
    const QImage wanted = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < wanted.height(); ++y) {
        for (int x = 0; x < wanted.width(); ++x) {
            const QRgb pixel = wanted.pixel(x, y);
            if (qAlpha(pixel) != 255)
                continue;
            const QPoint at = topLeft + QPoint(x, y);
            if (!shown.rect().contains(at) || (shown.pixel(at) & 0xffffff) != (pixel & 0xffffff))
                return false;
        }
    }
    return true;
}

#endif // TESTSUPPORT_H

#include "platformchoice.h"

#include <QtTest>

using Environment = QHash<QByteArray, QByteArray>;
Q_DECLARE_METATYPE(Environment)

namespace {

Environment with(Environment environment, const QByteArray &name, const QByteArray &value)
{
    environment.insert(name, value);
    return environment;
}

} // namespace

class tst_PlatformChoice : public QObject
{
    Q_OBJECT

private slots:
    void shouldPreferXWaylandUnlessTheUserChose_data();
    void shouldPreferXWaylandUnlessTheUserChose();
};

void tst_PlatformChoice::shouldPreferXWaylandUnlessTheUserChose_data()
{
    QTest::addColumn<Environment>("environment");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("platform");

    const Environment gnome{{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}};
    QTest::newRow("a Wayland session with XWayland runs on xcb") << gnome << QStringList() << QByteArray("xcb");
    QTest::newRow("a Wayland display alone marks the session too")
        << Environment{{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":1"}} << QStringList() << QByteArray("xcb");
    QTest::newRow("the session type alone marks it too")
        << Environment{{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}} << QStringList() << QByteArray("xcb");
    QTest::newRow("without XWayland Qt decides")
        << Environment{{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}} << QStringList()
        << QByteArray();
    QTest::newRow("an X11 session is left alone")
        << Environment{{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}} << QStringList() << QByteArray();
    QTest::newRow("the user's QT_QPA_PLATFORM wins")
        << with(gnome, "QT_QPA_PLATFORM", "wayland") << QStringList() << QByteArray();
    QTest::newRow("the user's -platform wins")
        << gnome << QStringList{"-platform", "wayland"} << QByteArray();
    QTest::newRow("the user's --platform wins")
        << gnome << QStringList{"--port", "10301", "--platform", "wayland"} << QByteArray();
    QTest::newRow("an empty QT_QPA_PLATFORM is no choice")
        << with(gnome, "QT_QPA_PLATFORM", "") << QStringList() << QByteArray("xcb");
    QTest::newRow("no display at all") << Environment() << QStringList() << QByteArray();
}

void tst_PlatformChoice::shouldPreferXWaylandUnlessTheUserChose()
{
    QFETCH(Environment, environment);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, platform);

    const PlatformChoice choice = choosePlatform(environment, arguments);
    QCOMPARE(choice.platform, platform);
    QCOMPARE(choice.reason.isEmpty(), platform.isEmpty());
}

QTEST_GUILESS_MAIN(tst_PlatformChoice)
#include "tst_platformchoice.moc"

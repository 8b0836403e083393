#include "windowmanagers.h"

#include <QtTest>

// Under a manager that keeps an "above" window over a focused full-screen
// one, a panel that named an owner would only be carried along with it;
// under any other, a panel that named none would be hidden by the
// simulator.
class tst_WindowManagers : public QObject
{
    Q_OBJECT

private slots:
    void shouldKnowWhichManagersKeepThePanelOverFullScreen_data();
    void shouldKnowWhichManagersKeepThePanelOverFullScreen();
};

void tst_WindowManagers::shouldKnowWhichManagersKeepThePanelOverFullScreen_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("keepsAbove");
    QTest::newRow("xfwm4 4.18") << QStringLiteral("Xfwm4") << true;
    QTest::newRow("Mutter") << QStringLiteral("Mutter") << true;
    QTest::newRow("GNOME Shell, which is Mutter") << QStringLiteral("GNOME Shell") << true;
    QTest::newRow("no manager named yet, between two") << QString() << true;
    QTest::newRow("openbox") << QStringLiteral("Openbox") << false;
    QTest::newRow("KWin") << QStringLiteral("KWin") << false;
    QTest::newRow("fluxbox") << QStringLiteral("Fluxbox") << false;
    QTest::newRow("IceWM, named with its version") << QStringLiteral("IceWM 3.3.1 (Linux/x86_64)") << false;
    QTest::newRow("a manager not read") << QStringLiteral("awesome") << false;
    QTest::newRow("a name that only begins like a known one") << QStringLiteral("Mutter (Certified)") << false;
}

void tst_WindowManagers::shouldKnowWhichManagersKeepThePanelOverFullScreen()
{
    QFETCH(QString, name);
    QFETCH(bool, keepsAbove);
    QCOMPARE(WindowManagers::keepsAboveOverFullScreen(name), keepsAbove);
}

QTEST_APPLESS_MAIN(tst_WindowManagers)
#include "tst_windowmanagers.moc"

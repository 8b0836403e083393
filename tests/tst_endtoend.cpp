#include "panelprocess.h"

#include <QFileInfo>

// The real panel and the real simulator-side Lua client, each in its own
// process, talking over 127.0.0.1 on the test's port. The client is the fake simulator we
// ship, which uses the same module as the simulator.
class tst_EndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shouldReceiveTheFrequencyAtOnceAndShowTheScriptsState();
    void shouldSendKnobStepsToTheScript();
    void shouldTurnLedsRedWhenTheScriptDiesMidLine();
    void shouldFindEachOtherAgainAfterThePanelRestarts();

private:
    QProcess *startScript(const QStringList &arguments);
    bool waitForOutput(QProcess *script, const QByteArray &text);
    bool showsLeds(int led0, int led1, int led2);

    PanelProcess *panel = nullptr;
    QList<QProcess *> scripts;
    QHash<QProcess *, QByteArray> output;
};

void tst_EndToEnd::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        LANTREL_SKIP_MISSING("needs a real X server (the test runs under xvfb-run)");
    if (!QFileInfo(testSetting("LUA_INTERPRETER")).isExecutable())
        LANTREL_SKIP_MISSING("no Lua interpreter; the README's test command installs lua5.4 and lua-socket");
    LedViewer::loadLedImages();
}

void tst_EndToEnd::init()
{
    panel = new PanelProcess;
    panel->seed(QPoint(100, 100), 0, 0);
    QVERIFY(panel->runUntilShown());
}

void tst_EndToEnd::cleanup()
{
    for (QProcess *script : qAsConst(scripts)) {
        script->kill();
        script->waitForFinished(5000);
        delete script;
    }
    scripts.clear();
    output.clear();
    delete panel;
}

QProcess *tst_EndToEnd::startScript(const QStringList &arguments)
{
    auto *script = new QProcess;
    script->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script->start(testSetting("LUA_INTERPRETER"),
                  QStringList{sourcePath(QStringLiteral("/lua/fakesim.lua")), QStringLiteral("--raw"),
                              QStringLiteral("--port"), QString::number(testPort())}
                      + arguments);
    scripts.append(script);
    return script;
}

bool tst_EndToEnd::waitForOutput(QProcess *script, const QByteArray &text)
{
    return ::waitForOutput(script, output[script], text);
}

bool tst_EndToEnd::showsLeds(int led0, int led1, int led2)
{
    return QTest::qWaitFor(
        [&] { return panel->showsLed(0, led0) && panel->showsLed(1, led1) && panel->showsLed(2, led2); }, 10000);
}

void tst_EndToEnd::shouldReceiveTheFrequencyAtOnceAndShowTheScriptsState()
{
    QProcess *script = startScript({QStringLiteral("--id"), QStringLiteral("VX2T"), QStringLiteral("--nav"),
                                    QStringLiteral("1"), QStringLiteral("--second"), QStringLiteral("2")});
    QVERIFY(waitForOutput(script, "connected\nline 0|108.10\\r\\n\nfrequency 108.10\n"));
    QVERIFY(showsLeds(LedOrange, LedGreen, LedBlue));
}

void tst_EndToEnd::shouldSendKnobStepsToTheScript()
{
    QProcess *script = startScript({});
    QVERIFY(waitForOutput(script, "frequency 108.10\n"));
    panel->click(QPoint(112, 65), 1);
    QVERIFY(waitForOutput(script, "line 0|108.15\\r\\n\nfrequency 108.15\n"));
    panel->click(QPoint(60, 65), 3);
    QVERIFY(waitForOutput(script, "frequency 111.15\n"));
    panel->click(QPoint(112, 65), 2);
    QVERIFY(waitForOutput(script, "frequency 111.10\n"));
}

void tst_EndToEnd::shouldTurnLedsRedWhenTheScriptDiesMidLine()
{
    QProcess *script = startScript({QStringLiteral("--id"), QStringLiteral("VX2T"), QStringLiteral("--nav"),
                                    QStringLiteral("2"), QStringLiteral("--second"), QStringLiteral("1")});
    QVERIFY(waitForOutput(script, "frequency 108.10\n"));
    QVERIFY(showsLeds(LedOrange, LedOrange, LedOrange));

    // Dies once the half line has left it, without closing the link.
    tell(script, "send 1|");
    tell(script, "die");
    QVERIFY(script->waitForFinished(5000));
    QVERIFY(showsLeds(LedRed, LedRed, LedRed));

    // The panel goes on: a new script is heard, and nothing of the dead one's
    // half line is joined to its first line.
    QProcess *next = startScript({QStringLiteral("--nav"), QStringLiteral("3")});
    QVERIFY(waitForOutput(next, "frequency 108.10\n"));
    QVERIFY(showsLeds(LedBlue, LedRed, LedGreen));
    panel->click(QPoint(112, 65), 1);
    QVERIFY(waitForOutput(next, "frequency 108.15\n"));
}

void tst_EndToEnd::shouldFindEachOtherAgainAfterThePanelRestarts()
{
    QProcess *script = startScript({QStringLiteral("--id"), QStringLiteral("A320"), QStringLiteral("--nav"),
                                    QStringLiteral("3"), QStringLiteral("--second"), QStringLiteral("1")});
    QVERIFY(waitForOutput(script, "frequency 108.10\n"));
    panel->click(QPoint(112, 65), 1);
    QVERIFY(waitForOutput(script, "frequency 108.15\n"));
    QVERIFY(showsLeds(LedGreen, LedOrange, LedGreen));

    QVERIFY(panel->stop());
    QVERIFY(waitForOutput(script, "disconnected\n"));

    // Started again, the panel has its stored frequency and, once the script
    // has found it by itself, the script's whole state.
    QVERIFY(panel->runUntilShown());
    QVERIFY(waitForOutput(script, "connected\nline 0|108.15\\r\\n\nfrequency 108.15\n"));
    QVERIFY(showsLeds(LedGreen, LedOrange, LedGreen));
}

QTEST_MAIN(tst_EndToEnd)
#include "tst_endtoend.moc"

#include "bindings.h"
#include "initext.h"
#include "settingskeys.h"
#include "settingsstore.h"
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QtTest>

#include <sys/stat.h>

// The settings file as people and other programs leave it: whatever it
// holds, a write must change what QSettings reads back, and keep the rest.
class tst_SettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void shouldWriteWhatTheReaderReads_data();
    void shouldWriteWhatTheReaderReads();
    void shouldKeepALinkAndUpdateItsTarget();
    void shouldMergeATenMegabyteFile();
    void shouldReplaceTheControlsAndKeepTheRest_data();
    void shouldReplaceTheControlsAndKeepTheRest();
    void shouldSayWhatOfTheLinkSectionItCannotRead();
    void shouldReadAListWrittenAsOneText_data();
    void shouldReadAListWrittenAsOneText();
    void shouldReadAYesOrNoAsAPersonWritesIt_data();
    void shouldReadAYesOrNoAsAPersonWritesIt();
    void shouldRunOnDefaultsWhenTheFileIsNoFile_data();
    void shouldRunOnDefaultsWhenTheFileIsNoFile();
    void shouldChangeOnlyWhatTheTextMergeIsFor_data();
    void shouldChangeOnlyWhatTheTextMergeIsFor();
    void shouldKeepTheKeyNamesStoredSettingsRelyOn();

private:
    QByteArray fileText() const;
    void setFileText(const QByteArray &text);

    QScopedPointer<ThrowAwaySettings> settings;
    QString file;
};

namespace {

PanelSettings newSettings()
{
    PanelSettings settings;
    settings.position = QPoint(321, 123);
    settings.frequencyIndexes[0] = 2;
    settings.frequencyIndexes[1] = 7;
    return settings;
}

} // namespace

void tst_SettingsStore::init()
{
    settings.reset(new ThrowAwaySettings);
    file = SettingsStore().fileName();
    QVERIFY(file.startsWith(settings->path()));
    QVERIFY(file.endsWith(QLatin1String("/Brimwick/Lantrel.conf")));
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
}

QByteArray tst_SettingsStore::fileText() const
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

void tst_SettingsStore::setFileText(const QByteArray &text)
{
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(text), qint64(text.size()));
}

void tst_SettingsStore::shouldWriteWhatTheReaderReads_data()
{
    QTest::addColumn<QByteArray>("before");
    // Other keys, as "group/key=value", that must read the same afterwards.
    QTest::addColumn<QStringList>("kept");

    QTest::newRow("no file yet") << QByteArray() << QStringList();
    QTest::newRow("our keys only") << QByteArray("[General]\nfrequencyIndexPartId1=1\nfrequencyIndexPartId2=1\n"
                                                 "xWindowPos=10\nyWindowPos=20\n")
                                   << QStringList();
    QTest::newRow("two [General] sections, as hand-edited")
        << QByteArray("[General]\nxWindowPos=10\nfrequencyIndexPartId2=1\n\n[Link]\nlisten=10.0.0.2\n\n"
                      "[General]\nxWindowPos=30\nfrequencyIndexPartId2=3\ntheme=dark\n")
        << QStringList{"Link/listen=10.0.0.2", "theme=dark"};
    QTest::newRow("a byte order mark before the first section")
        << QByteArray("\xEF\xBB\xBF[General]\nfrequencyIndexPartId2=4\nxWindowPos=10\n") << QStringList();
    QTest::newRow("CRLF line endings")
        << QByteArray("[General]\r\nfrequencyIndexPartId2=4\r\nnote=kept\r\n\r\n[Other]\r\nkey=1\r\n")
        << QStringList{"note=kept", "Other/key=1"};
    QTest::newRow("our keys in another case")
        << QByteArray("[General]\nXWINDOWPOS=10\nFrequencyIndexPartId2=4\n") << QStringList();
    QTest::newRow("keys before any section")
        << QByteArray("xWindowPos=10\nfrequencyIndexPartId2=4\n\n[Other]\nkey=1\n") << QStringList{"Other/key=1"};
    QTest::newRow("other sections first, no [General]")
        << QByteArray("[Controls]\nleftKnobUp=key:F9\n\n[Link]\nallow=10.0.0.0/8\n")
        << QStringList{"Controls/leftKnobUp=key:F9", "Link/allow=10.0.0.0/8"};
    QTest::newRow("a [general] section, which QSettings reads as General")
        << QByteArray("[Other]\nkey=1\n\n[general]\nxWindowPos=10\n") << QStringList{"Other/key=1"};
}

void tst_SettingsStore::shouldWriteWhatTheReaderReads()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, kept);
    if (!before.isEmpty())
        setFileText(before);

    SettingsStore store;
    QVERIFY(store.write(newSettings()));

    {
        QSettings reader(file, QSettings::IniFormat);
        QCOMPARE(reader.status(), QSettings::NoError);
        QCOMPARE(reader.value(QStringLiteral("xWindowPos")).toInt(), 321);
        QCOMPARE(reader.value(QStringLiteral("yWindowPos")).toInt(), 123);
        QCOMPARE(reader.value(QStringLiteral("frequencyIndexPartId1")).toInt(), 2);
        QCOMPARE(reader.value(QStringLiteral("frequencyIndexPartId2")).toInt(), 7);
        for (const QString &entry : kept) {
            const QString key = entry.section(QLatin1Char('='), 0, 0);
            QCOMPARE(reader.value(key).toString(), entry.section(QLatin1Char('='), 1));
        }
    }
    QCOMPARE(store.read(), newSettings());

    const QByteArray after = fileText();
    QCOMPARE(after.startsWith("\xEF\xBB\xBF"), before.startsWith("\xEF\xBB\xBF"));
    if (before.contains("\r\n"))
        QCOMPARE(after.count('\n'), after.count("\r\n"));
    else
        QVERIFY(!after.contains('\r'));
    // Written once, in one place.
    QCOMPARE(after.toLower().count("xwindowpos="), 1);
    QVERIFY(after.contains("xWindowPos=321"));

    // A second write over the first changes nothing else.
    QVERIFY(store.write(newSettings()));
    QCOMPARE(fileText(), after);
}

void tst_SettingsStore::shouldKeepALinkAndUpdateItsTarget()
{
    const QString target = settings->path() + QStringLiteral("/dotfiles/Lantrel.conf");
    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    {
        QFile out(target);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("[General]\nxWindowPos=10\n\n[Other]\nkey=1\n");
    }
    QVERIFY(QFile::link(target, file));

    SettingsStore store;
    QVERIFY(store.write(newSettings()));
    QVERIFY(QFileInfo(file).isSymLink());
    QCOMPARE(QFileInfo(file).symLinkTarget(), target);
    QCOMPARE(SettingsStore().read(), newSettings());
    QSettings reader(target, QSettings::IniFormat);
    QCOMPARE(reader.value(QStringLiteral("Other/key")).toInt(), 1);
}

void tst_SettingsStore::shouldMergeATenMegabyteFile()
{
    QByteArray big("[General]\nxWindowPos=10\n\n[Notes]\n");
    for (int i = 0; big.size() < 10 * 1024 * 1024; ++i)
        big += "note" + QByteArray::number(i) + '=' + QByteArray(100, 'n') + '\n';
    setFileText(big);

    SettingsStore store;
    QVERIFY(store.write(newSettings()));
    const QByteArray after = fileText();
    QCOMPARE(after.size(), big.size() - int(qstrlen("xWindowPos=10\n"))
                               + int(qstrlen("frequencyIndexPartId1=2\nfrequencyIndexPartId2=7\nxWindowPos=321\n"
                                             "yWindowPos=123\n")));
    QVERIFY(after.endsWith(big.mid(big.indexOf("[Notes]"))));
    QCOMPARE(store.read(), newSettings());
}

void tst_SettingsStore::shouldReplaceTheControlsAndKeepTheRest_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("leftKnobUp");

    const QByteArray others("[General]\nxWindowPos=40\n\n[Controls]\nleftKnobUp=key:F1\nrightKnobDown=key:F2\n\n"
                            "[Link]\nlisten=127.0.0.1\n");
    QTest::newRow("no file yet") << QByteArray() << QStringList{"key:Ctrl+Shift+F9"};
    QTest::newRow("old bindings between other sections")
        << others << QStringList{"key:Ctrl+Shift+F9", "button:03000000de2800000000000000000000:4"};
    QTest::newRow("a key that is a comma, and one that is a quote")
        << others << QStringList{"key:Ctrl+,", "key:Ctrl+Shift+\"", "key:Ctrl+\\"};
    QTest::newRow("every binding removed") << others << QStringList();
    QTest::newRow("keys of a German, French, Danish and Russian keyboard")
        << others << QStringList{QStringLiteral("key:Ctrl+Ü"), QStringLiteral("key:Ctrl+É"), QStringLiteral("key:Ctrl+Ø"),
                                 QStringLiteral("key:Ctrl+Ж")};
    QTest::newRow("written by Windows, with a byte order mark")
        << QByteArray("\xEF\xBB\xBF[General]\r\nxWindowPos=40\r\n[controls]\r\nleftKnobUp=key:F1\r\n")
        << QStringList{"key:F3"};
}

void tst_SettingsStore::shouldReplaceTheControlsAndKeepTheRest()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, leftKnobUp);
    if (!before.isEmpty())
        setFileText(before);

    SettingsStore store;
    QVERIFY(store.writeControls({{"leftKnobUp", leftKnobUp}, {"leftKnobDown", {}}}));
    const Bindings bindings = Bindings::from(store.readControls());
    QStringList read;
    for (const KeyBinding &binding : bindings.keys)
        read << QStringLiteral("key:") + binding.keys.toString(QKeySequence::PortableText);
    for (const GameControllerBinding &binding : bindings.controllers)
        read << binding.toString();
    QCOMPARE(read, leftKnobUp);
    QVERIFY2(bindings.problems.isEmpty(), qPrintable(bindings.problems.join(QLatin1Char('\n'))));

    const QSettings reader(file, QSettings::IniFormat);
    QCOMPARE(reader.value(QStringLiteral("Controls/rightKnobDown")).toString(), QString());
    if (!before.isEmpty())
        QCOMPARE(reader.value(QStringLiteral("xWindowPos")).toInt(), 40);
    if (before.contains("[Link]"))
        QCOMPARE(reader.value(QStringLiteral("Link/listen")).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(fileText().contains("[Controls]"), !leftKnobUp.isEmpty());
    QCOMPARE(fileText().startsWith("\xEF\xBB\xBF"), before.startsWith("\xEF\xBB\xBF"));
}

// The [Link] section as a pilot may write it by hand: a key in another case
// is said, not silently passed over; a list where one address belongs comes
// whole, to be refused whole.
void tst_SettingsStore::shouldSayWhatOfTheLinkSectionItCannotRead()
{
    setFileText("[Link]\nListen=10.88.0.1\nallow=10.88.0.2, 10.88.0.3\nALLOW=10.88.0.9\n");
    LinkSettings link = SettingsStore().readLink();
    QCOMPARE(link.listen, QString());
    QCOMPARE(link.allow, (QStringList{"10.88.0.2", "10.88.0.3"}));
    QCOMPARE(link.problems, (QStringList{"[Link] ALLOW= is not read: the keys are listen and allow, in lower case",
                                         "[Link] Listen= is not read: the keys are listen and allow, in lower case"}));

    setFileText("[Link]\nlisten=10.88.0.1, 10.88.0.9\n");
    link = SettingsStore().readLink();
    QCOMPARE(link.listen, QStringLiteral("10.88.0.1, 10.88.0.9"));
    QVERIFY(link.problems.isEmpty());
}

// A list as one text: what a REG_SZ holds on Windows (where Qt writes a
// REG_MULTI_SZ), or a list typed in quotes in the file.
void tst_SettingsStore::shouldReadAListWrittenAsOneText_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QStringList>("bound");

    QTest::newRow("a list, as the file writes it") << QByteArray("\"key:F1\", \"key:F2\"")
                                                  << QStringList{"key:F1", "key:F2"};
    QTest::newRow("one text holding two keys") << QByteArray("\"key:Ctrl+F9, key:Ctrl+F10\"")
                                               << QStringList{"key:Ctrl+F9", "key:Ctrl+F10"};
    QTest::newRow("a key with a comma of its own, then another")
        << QByteArray("\"key:Ctrl+,, key:F2\"") << QStringList{"key:Ctrl+,", "key:F2"};
    QTest::newRow("controller inputs in one text")
        << QByteArray("\"button:03000000de280000ff11000001000000:3,hat:03000000de280000ff11000001000000:0:up\"")
        << QStringList{"button:03000000de280000ff11000001000000:3", "hat:03000000de280000ff11000001000000:0:up"};
    QTest::newRow("one binding") << QByteArray("key:F1") << QStringList{"key:F1"};
    QTest::newRow("keys typed in a UTF-8 editor") << QByteArray("\"key:Ctrl+\xC3\x9C\", \"key:Ctrl+\xD0\x96\"")
                                                 << QStringList{QStringLiteral("key:Ctrl+Ü"), QStringLiteral("key:Ctrl+Ж")};
    QTest::newRow("keys as Qt's own writer escapes them") << QByteArray("\"key:Ctrl+\\xdc\", \"key:Ctrl+\\x416\"")
                                                         << QStringList{QStringLiteral("key:Ctrl+Ü"), QStringLiteral("key:Ctrl+Ж")};
}

void tst_SettingsStore::shouldReadAListWrittenAsOneText()
{
    QFETCH(QByteArray, written);
    QFETCH(QStringList, bound);
    setFileText("[Controls]\nrightKnobUp=" + written + "\n");
    const ControlsSection controls = SettingsStore().readControls();
    QCOMPARE(controls.size(), 1);
    QCOMPARE(controls.at(0).second, bound);
}

void tst_SettingsStore::shouldReadAYesOrNoAsAPersonWritesIt_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("said");

    QTest::newRow("true") << QByteArray("true") << true << false;
    QTest::newRow("yes") << QByteArray("yes") << true << false;
    QTest::newRow("on, in capitals") << QByteArray("ON") << true << false;
    QTest::newRow("1") << QByteArray("1") << true << false;
    QTest::newRow("Yes with a space after it") << QByteArray("Yes ") << true << false;
    QTest::newRow("false") << QByteArray("false") << false << false;
    QTest::newRow("no") << QByteArray("no") << false << false;
    QTest::newRow("off") << QByteArray("off") << false << false;
    QTest::newRow("Off") << QByteArray("Off") << false << false;
    QTest::newRow("0") << QByteArray("0") << false << false;
    QTest::newRow("absent") << QByteArray() << false << false;
    QTest::newRow("a word that is neither") << QByteArray("maybe") << false << true;
    QTest::newRow("a number that is neither") << QByteArray("2") << false << true;
    QTest::newRow("empty") << QByteArray("\"\"") << false << true;
}

void tst_SettingsStore::shouldReadAYesOrNoAsAPersonWritesIt()
{
    QFETCH(QByteArray, written);
    QFETCH(bool, locked);
    QFETCH(bool, said);
    setFileText(written.isNull() ? QByteArray("[Window]\n") : "[Window]\nlocked=" + written + "\n");
    if (said) {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Lantrel: the settings file .*Lantrel.conf : "
                                                               "\\[Window\\] locked=.* is not one of true/false, "
                                                               "yes/no, on/off, 1/0; read as false$")));
    }
    QCOMPARE(SettingsStore().readWindow().locked, locked);
    QCOMPARE(SettingsStore().readAll().window.locked, locked);
}

// Something other than a file where the settings file should be: reading a
// FIFO would wait for a writer for ever (the panel would never show), a
// device could be read without end. The panel starts on its defaults, says
// so once, and leaves the thing alone.
void tst_SettingsStore::shouldRunOnDefaultsWhenTheFileIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a device, through a link") << "device";
}

void tst_SettingsStore::shouldRunOnDefaultsWhenTheFileIsNoFile()
{
    QFETCH(QString, kind);
    const QByteArray path = QFile::encodeName(file);
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(file));
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Lantrel: the settings file .*Lantrel.conf "
                                                                         "is not read: .* the panel starts with its "
                                                                         "defaults$")));
    SettingsStore store;
    QCOMPARE(store.read(), PanelSettings());
    QVERIFY(store.readControls().isEmpty());
    QVERIFY(store.readLink().listen.isEmpty());

    // Said as a failed write is said, once; what is there stays.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Lantrel: the settings could not be "
                                                                         "written to .*Lantrel.conf - it is ")));
    QVERIFY(!store.write(newSettings()));
    QVERIFY(!store.writeControls({{"leftKnobUp", {QStringLiteral("key:F9")}}}));
    const QFileInfo after(file);
    QVERIFY(after.exists() && !after.isFile());
    QCOMPARE(after.isDir(), kind == QLatin1String("folder"));
    QCOMPARE(after.isSymLink(), kind == QLatin1String("device"));
}

// The settings file's text, merged exactly: what the panel does not set
// stays byte for byte where it was.
void tst_SettingsStore::shouldChangeOnlyWhatTheTextMergeIsFor_data()
{
    QTest::addColumn<QByteArray>("before");
    // "general", or a section's name whose lines are replaced.
    QTest::addColumn<QByteArray>("part");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QByteArray>("after");

    const QList<QByteArray> position{"xWindowPos=5"};
    QTest::newRow("no file yet") << QByteArray() << QByteArray("general") << position
                                 << QByteArray("[General]\nxWindowPos=5\n");
    QTest::newRow("a key set where the others end, before the blank line")
        << QByteArray("[General]\nxWindowPos=1\nnote=kept\n\n[Other]\nkey=1\n") << QByteArray("general")
        << position << QByteArray("[General]\nnote=kept\nxWindowPos=5\n\n[Other]\nkey=1\n");
    QTest::newRow("a key before any header, in another case")
        << QByteArray("XWINDOWPOS=1\n[Other]\nkey=1\n") << QByteArray("general") << position
        << QByteArray("[General]\nxWindowPos=5\n\n[Other]\nkey=1\n");
    QTest::newRow("a byte order mark and CRLF kept")
        << QByteArray("\xEF\xBB\xBF[General]\r\nxWindowPos=1\r\n") << QByteArray("general") << position
        << QByteArray("\xEF\xBB\xBF[General]\r\nxWindowPos=5\r\n");
    QTest::newRow("a comment kept") << QByteArray("; mine\n[General]\nxWindowPos=1\n") << QByteArray("general")
                                    << position << QByteArray("; mine\n[General]\nxWindowPos=5\n");
    QTest::newRow("a section replaced whole, at the end")
        << QByteArray("[General]\nx=1\n\n[Window]\nlocked=false\nold=1\n\n[Other]\nk=1\n") << QByteArray("Window")
        << QList<QByteArray>{"locked=true"} << QByteArray("[General]\nx=1\n\n[Other]\nk=1\n\n[Window]\nlocked=true\n");
    QTest::newRow("a section left out when it has no lines")
        << QByteArray("[Controls]\na=1\n\n[General]\nx=1\n") << QByteArray("Controls") << QList<QByteArray>()
        << QByteArray("[General]\nx=1\n");
    QTest::newRow("a section's header in another case") << QByteArray("[window]\nlocked=1\n") << QByteArray("Window")
                                                       << QList<QByteArray>{"locked=true"}
                                                       << QByteArray("[Window]\nlocked=true\n");
}

void tst_SettingsStore::shouldChangeOnlyWhatTheTextMergeIsFor()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, part);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, after);
    if (part == "general") {
        QList<QPair<QByteArray, QByteArray>> values;
        for (const QByteArray &line : lines)
            values << qMakePair(line.left(line.indexOf('=')), line.mid(line.indexOf('=') + 1));
        QCOMPARE(IniText::withGeneralValues(before, values), after);
    } else {
        QCOMPARE(IniText::withSection(before, part, lines), after);
    }
    // A list is quoted entry by entry, as QSettings reads one back.
    QCOMPARE(IniText::list({QStringLiteral("key:Ctrl+,"), QStringLiteral("say \"hi\""), QStringLiteral("a\\b")}),
             QByteArray("\"key:Ctrl+,\", \"say \\\"hi\\\"\", \"a\\\\b\""));
}

// The names every version has stored: a renamed key would lose a pilot's
// settings.
// A settings file as the panel of the last release wrote it, with every
// key a pilot may have: each reads back, whatever the code calls its keys.
void tst_SettingsStore::shouldKeepTheKeyNamesStoredSettingsRelyOn()
{
    QFile fixture(sourcePath(QStringLiteral("/tests/fixtures/lantrel-1.0.4.0.conf")));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    setFileText(fixture.readAll());

    const StoredSettings stored = SettingsStore().readAll();
    QCOMPARE(stored.panel.position, QPoint(321, -40));
    QCOMPARE(stored.panel.frequencyIndexes[0], 2);
    QCOMPARE(stored.panel.frequencyIndexes[1], 7);
    QCOMPARE(stored.controls,
             (ControlsSection{{"leftKnobUp", {QStringLiteral("key:Ctrl+F1")}},
                              {"rightKnobDown", {QStringLiteral("key:Ctrl+Shift+F9"), QStringLiteral("button:0:a")}}}));
    QCOMPARE(stored.link.listen, QStringLiteral("192.168.1.10"));
    QCOMPARE(stored.link.allow, QStringList{QStringLiteral("192.168.1.20")});
    QCOMPARE(stored.link.simulator, QStringLiteral("xplane"));
    QCOMPARE(stored.link.simulatorAddress, QStringLiteral("flightpc"));
    QVERIFY(stored.window.locked);
}

QTEST_GUILESS_MAIN(tst_SettingsStore)
#include "tst_settingsstore.moc"

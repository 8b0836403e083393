/*
 * Writes a settings file with a given [Controls] section, reads it back through SettingsStore and
 * Bindings::from, and compares the outcome with a table. Each row holds the raw section text, the
 * bindings expected from it in order, and how many problems must be reported. A row therefore
 * checks both halves of the contract: good entries survive beside bad ones, and refused entries
 * are counted. Keyboard and controller bindings come back in separate lists, which the test joins
 * into one, keys first.
 */
#include "bindings.h"
#include "settingsstore.h"
#include "testsupport.h"

#include <QtTest>

// The [Controls] section as pilots and other programs leave it: what can be
// read is bound, the rest is said once a line and left alone.
class tst_Bindings : public QObject
{
    Q_OBJECT

private slots:
    void shouldReadWhatItCanAndSayWhatItCannot_data();
    void shouldReadWhatItCanAndSayWhatItCannot();
};

void tst_Bindings::shouldReadWhatItCanAndSayWhatItCannot_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QStringList>("bound"); // "action key", in order
    QTest::addColumn<int>("problems");

    QTest::newRow("nothing bound") << QByteArray() << QStringList() << 0;
    QTest::newRow("one key a knob")
        << QByteArray("leftKnobUp=key:Ctrl+Shift+F9\nleftKnobDown=key:Ctrl+Shift+F10\nrightKnobUp=key:F11\n"
                      "rightKnobDown=key:Alt+Down\n")
        << QStringList{"leftKnobUp Ctrl+Shift+F9", "leftKnobDown Ctrl+Shift+F10", "rightKnobUp F11",
                       "rightKnobDown Alt+Down"}
        << 0;
    // A comma separates entries, so one line can give an action several bindings, kept in the
    // order written.
    QTest::newRow("a list of keys for one knob")
        << QByteArray("rightKnobUp=key:F5, key:Num+8\n") << QStringList{"rightKnobUp F5", "rightKnobUp Num+8"} << 0;
    // Each bad entry is one problem: a word with no kind, a kind with no key, and a combination
    // with an unknown name. The F9 before them stays bound.
    QTest::newRow("garbage beside a good one")
        << QByteArray("leftKnobUp=key:F9, banana, key:, key:Ctrl+Nonsense+Q\n") << QStringList{"leftKnobUp F9"} << 3;
    QTest::newRow("a kind this panel does not know")
        << QByteArray("leftKnobUp=wheel:03000000de2800000000000000000000:4\n") << QStringList() << 1;
    // A hat needs a direction and an axis a sign after its number; a button ends at its number.
    // The expected strings equal the input, so toString must write the form that is read.
    QTest::newRow("a controller's button, hat and axis")
        << QByteArray("leftKnobUp=button:03000000de2800000000000000000000:4\n"
                      "leftKnobDown=hat:03000000de2800000000000000000000:0:down\n"
                      "rightKnobUp=axis:03000000de2800000000000000000000:2:+\n"
                      "rightKnobDown=axis:03000000de2800000000000000000000:2:-\n")
        << QStringList{"leftKnobUp button:03000000de2800000000000000000000:4",
                       "leftKnobDown hat:03000000de2800000000000000000000:0:down",
                       "rightKnobUp axis:03000000de2800000000000000000000:2:+",
                       "rightKnobDown axis:03000000de2800000000000000000000:2:-"}
        << 0;
    // Eight entries, eight problems: upper-case id, short id, negative button, button number too
    // large, unknown direction, missing sign, wrong sign, and a field too many.
    QTest::newRow("controller bindings that cannot be read")
        << QByteArray("leftKnobUp=button:03000000DE2800000000000000000000:4, button:0300:4, "
                      "button:03000000de2800000000000000000000:-1, button:03000000de2800000000000000000000:99999, "
                      "hat:03000000de2800000000000000000000:0:sideways, axis:03000000de2800000000000000000000:1, "
                      "axis:03000000de2800000000000000000000:1:*, button:03000000de2800000000000000000000:1:extra\n")
        << QStringList() << 8;
    // The quotes keep the comma inside one entry. Split there, Ctrl+A would be bound by itself.
    QTest::newRow("a combination of two keys in a row is no binding")
        << QByteArray("leftKnobUp=\"key:Ctrl+A, Ctrl+B\"\n") << QStringList() << 1;
    QByteArray huge("rightKnobDown=");
    // The remainder runs through F1 to F35, so the first 32 entries differ from each other and
    // none is refused as a duplicate before the cut.
    for (int i = 0; i < 5000; ++i)
        huge += "key:Ctrl+F" + QByteArray::number(i % 35 + 1) + ',';
    huge += "key:F2\n";
    QStringList first32;
    for (int i = 0; i < 32; ++i)
        first32 << QStringLiteral("rightKnobDown Ctrl+F%1").arg(i + 1);
    // 5001 entries go in and 32 are kept; the other 4969 share a single problem instead of one
    // each.
    QTest::newRow("a huge list is cut at 32") << huge << first32 << 1;
    // Grabbed, a key is taken from every program: one people type needs a
    // modifier that typing does not use.
    QTest::newRow("bare keys people type are not bound")
        << QByteArray("leftKnobUp=key:A, key:Space, key:Return, key:Tab, key:Esc, key:Backspace, key:Shift+A, "
                      "key:Up, key:7\n")
        << QStringList() << 9;
    QTest::newRow("keys no one types with, or with a modifier, are bound")
        << QByteArray("leftKnobUp=key:F13, key:Num+8, key:Num+*, key:Volume Up, key:Ctrl+A, key:Alt+Space, "
                      "key:Meta+Return, key:Shift+F9, key:Shift+PgUp\n")
        << QStringList{"leftKnobUp F13", "leftKnobUp Num+8", "leftKnobUp Num+*", "leftKnobUp Volume Up",
                       "leftKnobUp Ctrl+A", "leftKnobUp Alt+Space", "leftKnobUp Meta+Return", "leftKnobUp Shift+F9",
                       "leftKnobUp Shift+PgUp"}
        << 0;
    // The later two lines are both refused, hence two problems; the first action keeps the key.
    QTest::newRow("one key bound to two actions turns the first")
        << QByteArray("leftKnobUp=key:Ctrl+Shift+F9\nrightKnobUp=key:Ctrl+Shift+F9\nrightKnobDown=key:Ctrl+Shift+F9\n")
        << QStringList{"leftKnobUp Ctrl+Shift+F9"} << 2;
    QTest::newRow("one button bound twice to one action counts once")
        << QByteArray("leftKnobUp=button:03000000de2800000000000000000000:4, button:03000000de2800000000000000000000:4\n")
        << QStringList{"leftKnobUp button:03000000de2800000000000000000000:4"} << 1;
}

void tst_Bindings::shouldReadWhatItCanAndSayWhatItCannot()
{
    QFETCH(QByteArray, section);
    QFETCH(QStringList, bound);
    QFETCH(int, problems);

    ThrowAwaySettings settings;
    const SettingsStore store;
    // Opening a file for writing creates the file but not its directory.
    QVERIFY(QDir().mkpath(QFileInfo(store.fileName()).absolutePath()));
    QFile out(store.fileName());
    QVERIFY(out.open(QIODevice::WriteOnly));
    // Sections on both sides show that reading stops at the borders of [Controls]. The line break
    // before [Link] keeps its header on a line of its own.
    out.write("[General]\nxWindowPos=10\n\n[Controls]\n" + section + "\n[Link]\nlisten=127.0.0.1\n");
    // Closing flushes the buffered text, which the store must find on disk when it reads.
    out.close();

    const Bindings bindings = Bindings::from(store.readControls());
    QStringList read;
    // PortableText gives the same key names in every locale, so the table can hold plain strings.
    for (const KeyBinding &binding : bindings.keys)
        read << actionKey(binding.action) + QLatin1Char(' ') + binding.keys.toString(QKeySequence::PortableText);
    for (const GameControllerBinding &binding : bindings.controllers)
        read << actionKey(binding.action) + QLatin1Char(' ') + binding.toString();
    QCOMPARE(read, bound);
    // On failure the problems themselves are printed, since the count alone would not tell which
    // entry was misjudged.
    QVERIFY2(bindings.problems.size() == problems, qPrintable(bindings.problems.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(tst_Bindings)
#include "tst_bindings.moc"

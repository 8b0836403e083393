#include "controlsdialog.h"
#include "hookup.h"
#include "mainwindow.h"
#include "settingsstore.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QScopeGuard>
#include <QProcess>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#ifdef LANTREL_HAVE_SDL2
#include <SDL.h>
#endif

#ifdef LANTREL_HAVE_SDL2
// A game controller plugged in for one test: SDL's virtual one, with 4
// axes, 8 buttons and a hat, known by its GUID as the settings know it.
struct VirtualController {
    VirtualController()
    {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
            return;
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 4, 8, 1);
        if (index < 0)
            return;
        joystick = SDL_JoystickOpen(index);
        char text[33];
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), text, sizeof text);
        guid = QString::fromLatin1(text);
    }
    ~VirtualController()
    {
        if (joystick)
            SDL_JoystickClose(joystick);
        if (index >= 0)
            SDL_JoystickDetachVirtual(index);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    Q_DISABLE_COPY(VirtualController)

    int index = -1;
    SDL_Joystick *joystick = nullptr;
    QString guid;
};
#endif

// The hardware controls' dialog, driven as a pilot does: pick a knob's
// action, "Add…", press what should turn it; "Remove"; save.
Q_DECLARE_METATYPE(Bindings)

class tst_ControlsDialog : public QObject
{
    Q_OBJECT

private slots:
    void shouldCaptureTheNextKeyCombination_data();
    void shouldCaptureTheNextKeyCombination();
    void shouldMoveAnInputBoundElsewhere();
    void shouldRemoveTheSelectedBinding();
    void shouldSayWhatABindingDoesInThePilotsWords_data();
    void shouldSayWhatABindingDoesInThePilotsWords();
    void shouldKeepAddWhereItIsWhenAMessageWraps();
    void shouldCaptureAControllerInput();
    void shouldApplyWhatTheRunningPanelsDialogSaves();
    void shouldKeepWhatIsTypedIntoTheFileWhileThePanelRuns();
    void shouldOpenANewDialogRightAfterOneClosed();
    void shouldKeepTheBindingsAndTheKnobOnASlowDisk();
    void shouldKeepItsOwnChangeWhileTheDiskWritesIt();
    void shouldTurnTheKnobWithABoundControllerButton();
    void shouldHookUpTheSimulatorsItFinds();

private:
    static void pick(ControlsDialog &dialog, const QString &actionKey, const QString &binding = QString());
    static QStringList boundTo(const ControlsDialog &dialog, const QByteArray &actionKey);
    static void clickButton(ControlsDialog &dialog, const QString &text);
    // Runs the test function again in a process of its own whose every
    // sync takes 2 s (strace), and checks that it passed there.
    static void runOnASlowDisk();
};

void tst_ControlsDialog::pick(ControlsDialog &dialog, const QString &actionKey, const QString &binding)
{
    auto *tree = dialog.findChild<QTreeWidget *>();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *action = tree->topLevelItem(i);
        if (action->data(0, Qt::UserRole).toString() != actionKey)
            continue;
        tree->setCurrentItem(action);
        for (int j = 0; j < action->childCount(); ++j) {
            if (action->child(j)->data(0, Qt::UserRole).toString() == binding)
                tree->setCurrentItem(action->child(j));
        }
    }
}

QStringList tst_ControlsDialog::boundTo(const ControlsDialog &dialog, const QByteArray &actionKey)
{
    const auto controls = dialog.controls();
    for (const auto &control : controls) {
        if (control.first == actionKey)
            return control.second;
    }
    return {QStringLiteral("no such action")};
}

void tst_ControlsDialog::clickButton(ControlsDialog &dialog, const QString &text)
{
    const auto buttons = dialog.findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->text() == text)
            QTest::mouseClick(button, Qt::LeftButton);
    }
}

void tst_ControlsDialog::shouldCaptureTheNextKeyCombination_data()
{
    QTest::addColumn<QList<int>>("keys");        // pressed in turn, each with the modifiers
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("bound");

    QTest::newRow("Ctrl+Shift+F9") << QList<int>{Qt::Key_Shift, Qt::Key_F9} << int(Qt::ControlModifier | Qt::ShiftModifier)
                                   << QStringList{"key:Ctrl+Shift+F9"};
    QTest::newRow("a key of the numeric keypad") << QList<int>{Qt::Key_8} << int(Qt::KeypadModifier)
                                                 << QStringList{"key:Num+8"};
    QTest::newRow("Escape adds nothing") << QList<int>{Qt::Key_Escape} << int(Qt::NoModifier) << QStringList();
    QTest::newRow("only the first combination is taken")
        << QList<int>{Qt::Key_F5, Qt::Key_F6} << int(Qt::NoModifier) << QStringList{"key:F5"};
    QTest::newRow("a bare letter is refused") << QList<int>{Qt::Key_A} << int(Qt::NoModifier) << QStringList();
    QTest::newRow("Space is refused") << QList<int>{Qt::Key_Space} << int(Qt::NoModifier) << QStringList();
    QTest::newRow("Shift and a letter is refused") << QList<int>{Qt::Key_A} << int(Qt::ShiftModifier) << QStringList();
    QTest::newRow("Ctrl and a letter is bound") << QList<int>{Qt::Key_A} << int(Qt::ControlModifier)
                                                << QStringList{"key:Ctrl+A"};
}

void tst_ControlsDialog::shouldCaptureTheNextKeyCombination()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, modifiers);
    QFETCH(QStringList, bound);

    ControlsDialog dialog(Bindings{});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    pick(dialog, QStringLiteral("rightKnobUp"));
    clickButton(dialog, QStringLiteral("Add…"));
    for (const int key : keys)
        QTest::keyClick(&dialog, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(boundTo(dialog, "rightKnobUp"), bound);
    QCOMPARE(boundTo(dialog, "leftKnobUp"), QStringList());
    // The dialog is still open: Escape during a capture does not close it.
    QVERIFY(dialog.isVisible());
}

// One input turns one knob one way: bound again elsewhere, it moves there,
// and the dialog says where from.
void tst_ControlsDialog::shouldMoveAnInputBoundElsewhere()
{
    Bindings bindings;
    bindings.keys << KeyBinding{KnobAction::LeftKnobDown, QKeySequence(QStringLiteral("Ctrl+F10"))};
    ControlsDialog dialog(bindings);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    pick(dialog, QStringLiteral("rightKnobUp"));
    clickButton(dialog, QStringLiteral("Add…"));
    QTest::keyClick(&dialog, Qt::Key_F10, Qt::ControlModifier);
    QCOMPARE(boundTo(dialog, "rightKnobUp"), QStringList{"key:Ctrl+F10"});
    QCOMPARE(boundTo(dialog, "leftKnobDown"), QStringList());
    bool said = false;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        said = said
            || label->text() == QLatin1String("Ctrl+F10 turned the left knob down (megahertz); now it turns the "
                                              "right knob up (hundredths).");
    QVERIFY(said);
}

void tst_ControlsDialog::shouldSayWhatABindingDoesInThePilotsWords_data()
{
    QTest::addColumn<Bindings>("bound");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("listed");

    QTest::newRow("a new key") << Bindings() << int(Qt::Key_F9) << int(Qt::ControlModifier | Qt::ShiftModifier)
                               << "Ctrl+Shift+F9 now turns the right knob up (hundredths)."
                               << "    Ctrl+Shift+F9";
    Bindings same;
    same.keys << KeyBinding{KnobAction::RightKnobUp, QKeySequence(QStringLiteral("Ctrl+F10"))};
    QTest::newRow("a key already bound to the same action ends the capture and says so")
        << same << int(Qt::Key_F10) << int(Qt::ControlModifier)
        << "Ctrl+F10 already turns the right knob up (hundredths)." << "    Ctrl+F10";
    QTest::newRow("a bare letter") << Bindings() << int(Qt::Key_A) << int(Qt::NoModifier)
                                   << "A is not bound" << QString();
}

void tst_ControlsDialog::shouldSayWhatABindingDoesInThePilotsWords()
{
    QFETCH(Bindings, bound);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, said);
    QFETCH(QString, listed);
    ControlsDialog dialog(bound);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    pick(dialog, QStringLiteral("rightKnobUp"));
    clickButton(dialog, QStringLiteral("Add…"));
    QTest::keyClick(&dialog, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    auto *prompt = dialog.findChild<QLabel *>(QStringLiteral("prompt"));
    QVERIFY2(prompt->text().startsWith(said), qPrintable(prompt->text()));
    QVERIFY(!prompt->text().contains(QLatin1String("key:")));
    // The capture is over: "Add…" takes the next one.
    const auto buttons = dialog.findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->text() == QStringLiteral("Add…"))
            QVERIFY(button->isEnabled());
    }
    auto *tree = dialog.findChild<QTreeWidget *>();
    QTreeWidgetItem *action = tree->topLevelItem(2);
    QCOMPARE(action->childCount(), listed.isEmpty() ? 0 : 1);
    if (!listed.isEmpty())
        QCOMPARE(action->child(0)->text(0), listed);
}

// The pointer stays on "Add…" from one capture to the next, whatever the
// message below it says.
void tst_ControlsDialog::shouldKeepAddWhereItIsWhenAMessageWraps()
{
    ControlsDialog dialog{Bindings()};
    dialog.resize(320, dialog.height());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QPushButton *add = nullptr;
    for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("Add…"))
            add = button;
    }
    QVERIFY(add);
    pick(dialog, QStringLiteral("leftKnobDown"));
    const QPoint before = add->mapTo(&dialog, QPoint());
    add->click();
    QCoreApplication::processEvents();
    QTest::keyClick(&dialog, Qt::Key_Space);
    QCoreApplication::processEvents();
    auto *prompt = dialog.findChild<QLabel *>(QStringLiteral("prompt"));
    QVERIFY2(prompt->heightForWidth(prompt->width()) > prompt->fontMetrics().lineSpacing(),
             "the message does wrap");
    QCOMPARE(add->mapTo(&dialog, QPoint()), before);
}

void tst_ControlsDialog::shouldRemoveTheSelectedBinding()
{
    Bindings bindings;
    bindings.keys << KeyBinding{KnobAction::LeftKnobDown, QKeySequence(QStringLiteral("F1"))}
                  << KeyBinding{KnobAction::LeftKnobDown, QKeySequence(QStringLiteral("F2"))};
    ControlsDialog dialog(bindings);
    QCOMPARE(boundTo(dialog, "leftKnobDown"), (QStringList{"key:F1", "key:F2"}));
    pick(dialog, QStringLiteral("leftKnobDown"), QStringLiteral("key:F1"));
    clickButton(dialog, QStringLiteral("Remove"));
    QCOMPARE(boundTo(dialog, "leftKnobDown"), QStringList{"key:F2"});
    // With an action itself selected, Remove takes nothing.
    pick(dialog, QStringLiteral("leftKnobDown"));
    clickButton(dialog, QStringLiteral("Remove"));
    QCOMPARE(boundTo(dialog, "leftKnobDown"), QStringList{"key:F2"});
}

void tst_ControlsDialog::shouldCaptureAControllerInput()
{
#ifdef LANTREL_HAVE_SDL2
    VirtualController controller;
    QVERIFY2(controller.joystick, SDL_GetError());
    ControlsDialog dialog(Bindings{});
    dialog.show();
    pick(dialog, QStringLiteral("leftKnobUp"));
    clickButton(dialog, QStringLiteral("Add…"));
    // The module opens the controllers on the event loop's next turn; a hat
    // already held then would be its state, not a press.
    QTest::qWait(0);
    SDL_JoystickSetVirtualHat(controller.joystick, 0, SDL_HAT_LEFT);
    QTRY_COMPARE(boundTo(dialog, "leftKnobUp"), QStringList{QStringLiteral("hat:%1:0:left").arg(controller.guid)});
    // The capture is over: another press binds nothing more. The module
    // shares this joystick, and handles what it reads as it reads it, so
    // once the joystick's state shows the press, the press was handled.
    SDL_JoystickSetVirtualButton(controller.joystick, 3, 1);
    QTRY_COMPARE(SDL_JoystickGetButton(controller.joystick, 3), Uint8(1));
    QCOMPARE(boundTo(dialog, "leftKnobUp").size(), 1);
#else
    LANTREL_SKIP_MISSING("built without SDL 2");
#endif
}

void tst_ControlsDialog::shouldApplyWhatTheRunningPanelsDialogSaves()
{
    ThrowAwaySettings settings;
    settings.write(QStringLiteral("xWindowPos"), 40);
    MainWindow window(nullptr, testPort());
    window.openControlsDialog();
    auto *dialog = window.findChild<ControlsDialog *>();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // Beside the panel, which stays on top: none of the dialog under it.
    QVERIFY2(!dialog->frameGeometry().intersects(window.frameGeometry()),
             qPrintable(QStringLiteral("dialog at %1,%2").arg(dialog->x()).arg(dialog->y())));
    // A second request brings the same dialog forward, not another one.
    window.openControlsDialog();
    QCOMPARE(window.findChildren<ControlsDialog *>().size(), 1);

    pick(*dialog, QStringLiteral("leftKnobDown"));
    clickButton(*dialog, QStringLiteral("Add…"));
    QTest::keyClick(dialog, Qt::Key_F10, Qt::ControlModifier);
    auto *keepPlace = dialog->findChild<QCheckBox *>(QStringLiteral("keepPlace"));
    QVERIFY(keepPlace && !keepPlace->isChecked());
    keepPlace->click();
    QTest::ignoreMessage(QtInfoMsg, "Lantrel: hardware controls: the new bindings are saved and apply now");
    dialog->accept();

    // Kept in place at once: the top strip drags nothing.
    window.startMove();
    window.mouseMovedTo(300, 300);
    window.stopMove();
    QCOMPARE(window.pos(), QPoint(40, 0));
    // Written by the panel's settings writer, soon after.
    QTRY_VERIFY(SettingsStore().readWindow().locked);
    QTRY_VERIFY(!SettingsStore().readControls().isEmpty());
    const Bindings saved = Bindings::from(SettingsStore().readControls());
    QCOMPARE(saved.keys.size(), 1);
    QCOMPARE(saved.keys.at(0).action, KnobAction::LeftKnobDown);
    QCOMPARE(saved.keys.at(0).keys, QKeySequence(QStringLiteral("Ctrl+F10")));
    const QSettings file(SettingsStore().fileName(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("xWindowPos")).toInt(), 40);
}

// The pilot edits the settings file by hand while the panel runs: a key
// bound there, the panel kept in place. The panel takes both up at once,
// the dialog opens on them, and a save of the dialog (here: the lock taken
// off) and a knob step's write keep the rest of the hand edit, [Link]
// included.
// A dialog closed is deleted only later in the event loop: asked for
// again before then (a second launch's --controls), the pilot still gets one.
void tst_ControlsDialog::shouldOpenANewDialogRightAfterOneClosed()
{
    ThrowAwaySettings settings;
    MainWindow window(nullptr, testPort());
    window.openControlsDialog();
    auto *first = window.findChild<ControlsDialog *>();
    QVERIFY(first);
    first->reject();
    window.openControlsDialog();
    int shown = 0;
    for (const ControlsDialog *open : window.findChildren<ControlsDialog *>())
        shown += open->isVisible() ? 1 : 0;
    QCOMPARE(shown, 1);
}

void tst_ControlsDialog::shouldKeepWhatIsTypedIntoTheFileWhileThePanelRuns()
{
    ThrowAwaySettings settings;
    settings.write(QStringLiteral("xWindowPos"), 40);
    MainWindow window(nullptr, testPort());
    const QString file = SettingsStore().fileName();
    QFile edited(file);
    QVERIFY(edited.open(QIODevice::Append));
    edited.write("\n[Controls]\nrightKnobUp=\"key:Ctrl+Shift+F9\"\n\n[Window]\nlocked=yes\n\n[Link]\nlisten=10.88.0.1\n");
    edited.close();

    // The panel says when it has read the edit.
    static bool read;
    static QtMessageHandler testsHandler;
    read = false;
    testsHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        read = read || text.contains(QLatin1String("was changed by hand"));
        testsHandler(type, context, text);
    });
    const auto restore = qScopeGuard([] { qInstallMessageHandler(testsHandler); });
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("was changed by hand")));
    QTRY_VERIFY(read);
    // Kept in place: the top strip drags nothing.
    window.startMove();
    window.mouseMovedTo(300, 300);
    window.stopMove();
    QCOMPARE(window.pos(), QPoint(40, 0));
    window.openControlsDialog();
    auto *dialog = window.findChild<ControlsDialog *>();
    QVERIFY(dialog);
    QCOMPARE(boundTo(*dialog, "rightKnobUp"), QStringList{QStringLiteral("key:Ctrl+Shift+F9")});
    auto *keepPlace = dialog->findChild<QCheckBox *>(QStringLiteral("keepPlace"));
    QVERIFY(keepPlace->isChecked());
    keepPlace->click();
    QTest::ignoreMessage(QtInfoMsg, "Lantrel: hardware controls: the new bindings are saved and apply now");
    dialog->accept();

    QTRY_VERIFY(!SettingsStore().readWindow().locked);
    const QSettings written(file, QSettings::IniFormat);
    QCOMPARE(written.value(QStringLiteral("Controls/rightKnobUp")).toStringList(),
             QStringList{QStringLiteral("key:Ctrl+Shift+F9")});
    QCOMPARE(written.value(QStringLiteral("Link/listen")).toString(), QStringLiteral("10.88.0.1"));
    QCOMPARE(written.value(QStringLiteral("xWindowPos")).toInt(), 40);

    // A hand edit while the dialog is open: the dialog writes only what the
    // pilot changed in it (the lock), so the edit of [Controls] stays. Asked
    // for again at once, while the one just closed is still to be deleted,
    // it is a new dialog that shows.
    window.openControlsDialog();
    dialog = nullptr;
    for (ControlsDialog *open : window.findChildren<ControlsDialog *>()) {
        if (open->isVisible())
            dialog = open;
    }
    QVERIFY(dialog);
    QTRY_VERIFY(!SettingsStore().readControls().isEmpty());
    QSettings byHand(file, QSettings::IniFormat);
    byHand.setValue(QStringLiteral("Controls/leftKnobUp"), QStringList{QStringLiteral("key:Ctrl+Shift+F7")});
    byHand.sync();
    read = false;
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("was changed by hand")));
    QTRY_VERIFY(read);
    dialog->findChild<QCheckBox *>(QStringLiteral("keepPlace"))->click();
    QTest::ignoreMessage(QtInfoMsg, "Lantrel: hardware controls: the new bindings are saved and apply now");
    dialog->accept();
    QTRY_VERIFY(SettingsStore().readWindow().locked);
    const QSettings after(file, QSettings::IniFormat);
    QCOMPARE(after.value(QStringLiteral("Controls/leftKnobUp")).toStringList(),
             QStringList{QStringLiteral("key:Ctrl+Shift+F7")});
}

// A save in the dialog while the knob's write is under way, on a disk that
// takes 2 s a sync (a network home folder, a disk spinning up): both must
// reach the file, and the save must not hold the knobs. The test runs
// itself again under strace, which makes each sync that slow.
void tst_ControlsDialog::runOnASlowDisk()
{
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        LANTREL_SKIP_MISSING("strace is needed; the README's test command installs it");
    QProcess slow;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANTREL_SLOW_DISK"), QStringLiteral("1"));
    slow.setProcessEnvironment(environment);
    slow.setProcessChannelMode(QProcess::MergedChannels);
    slow.start(QStringLiteral("strace"),
               {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                QStringLiteral("-e"), QStringLiteral("trace=fsync,fdatasync"), QStringLiteral("-e"),
                QStringLiteral("inject=fsync,fdatasync:delay_enter=2000000"), QCoreApplication::applicationFilePath(),
                QString::fromLatin1(QTest::currentTestFunction())});
    QVERIFY(slow.waitForFinished(60000));
    // Its failures, without its log, which Qt would cut.
    const QByteArray output = slow.readAll();
    QByteArray failures;
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith("FAIL!") || line.trimmed().startsWith("Actual") || line.trimmed().startsWith("Expected"))
            failures += line + '\n';
    }
    QVERIFY2(slow.exitCode() == 0 && failures.isEmpty(), failures.constData());
    QVERIFY(output.contains("Totals: 3 passed, 0 failed"));
}

void tst_ControlsDialog::shouldKeepTheBindingsAndTheKnobOnASlowDisk()
{
    if (!qEnvironmentVariableIsSet("LANTREL_SLOW_DISK")) {
        runOnASlowDisk();
        return;
    }

    ThrowAwaySettings settings;
    {
        MainWindow window(nullptr, testPort());
        auto *surface = window.findChild<QWidget *>(QStringLiteral("surface"));
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(112, 65));
        // The knob's write has begun once it holds the file's lock.
        QTRY_VERIFY(QFile::exists(SettingsStore().fileName() + QStringLiteral(".lock")));

        window.openControlsDialog();
        auto *dialog = window.findChild<ControlsDialog *>();
        QVERIFY(dialog);
        pick(*dialog, QStringLiteral("leftKnobDown"));
        clickButton(*dialog, QStringLiteral("Add…"));
        QTest::keyClick(dialog, Qt::Key_F10, Qt::ControlModifier);
        QTest::ignoreMessage(QtInfoMsg, "Lantrel: hardware controls: the new bindings are saved and apply now");
        QElapsedTimer save;
        save.start();
        dialog->accept();
        QVERIFY2(save.elapsed() < 400, qPrintable(QStringLiteral("the save held the panel %1 ms").arg(save.elapsed())));
    }
    // The window has waited for its writer: what the file holds now is what
    // the next start reads.
    SettingsStore store;
    QCOMPARE(store.read().frequencyIndexes[1], 1);
    const Bindings bindings = Bindings::from(store.readControls());
    QCOMPARE(bindings.keys.size(), 1);
    QCOMPARE(bindings.keys.at(0).keys, QKeySequence(QStringLiteral("Ctrl+F10")));
}

// A change made in the dialog, on a disk that takes 2 s a sync: while the
// writer has it in hand the file still holds what was there before, which
// is no hand edit. The panel keeps what the pilot chose and says nothing;
// a real hand edit after the write is read as ever.
void tst_ControlsDialog::shouldKeepItsOwnChangeWhileTheDiskWritesIt()
{
    if (!qEnvironmentVariableIsSet("LANTREL_SLOW_DISK")) {
        runOnASlowDisk();
        return;
    }

    ThrowAwaySettings settings;
    settings.write(QStringLiteral("xWindowPos"), 40);
    MainWindow window(nullptr, testPort());
    const QString file = SettingsStore().fileName();
    static int handEdits;
    static QtMessageHandler testsHandler;
    handEdits = 0;
    testsHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (text.contains(QLatin1String("was changed by hand")))
            ++handEdits;
        testsHandler(type, context, text);
    });
    const auto restore = qScopeGuard([] { qInstallMessageHandler(testsHandler); });

    window.openControlsDialog();
    auto *dialog = window.findChild<ControlsDialog *>();
    QVERIFY(dialog);
    dialog->findChild<QCheckBox *>(QStringLiteral("keepPlace"))->click();
    QTest::ignoreMessage(QtInfoMsg, "Lantrel: hardware controls: the new bindings are saved and apply now");
    dialog->accept();
    QTRY_VERIFY_WITH_TIMEOUT(SettingsStore().readWindow().locked, 10000);
    QCOMPARE(handEdits, 0);

    QSettings byHand(file, QSettings::IniFormat);
    byHand.setValue(QStringLiteral("Controls/leftKnobUp"), QStringList{QStringLiteral("key:Ctrl+Shift+F7")});
    byHand.sync();
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("was changed by hand")));
    QTRY_COMPARE_WITH_TIMEOUT(handEdits, 1, 10000);
    window.openControlsDialog();
    dialog = nullptr;
    for (ControlsDialog *open : window.findChildren<ControlsDialog *>()) {
        if (open->isVisible())
            dialog = open;
    }
    QVERIFY(dialog);
    QVERIFY(dialog->findChild<QCheckBox *>(QStringLiteral("keepPlace"))->isChecked());
    QCOMPARE(boundTo(*dialog, "leftKnobUp"), QStringList{QStringLiteral("key:Ctrl+Shift+F7")});
}

// The whole way from the settings file through the controller module to
// the knob and back to the file, with a controller that is SDL's virtual one.
void tst_ControlsDialog::shouldTurnTheKnobWithABoundControllerButton()
{
#ifdef LANTREL_HAVE_SDL2
    VirtualController controller;
    QVERIFY2(controller.joystick, SDL_GetError());
    ThrowAwaySettings settings;
    settings.write(QStringLiteral("Controls/rightKnobUp"), QStringLiteral("button:%1:2").arg(controller.guid));
    MainWindow window(nullptr, testPort());
    for (int press = 1; press <= 2; ++press) {
        // Once the module has opened the controller (on the event loop's
        // first turn), each press steps the hundredths once.
        QTest::qWait(0);
        SDL_JoystickSetVirtualButton(controller.joystick, 2, 1);
        QTRY_COMPARE(QSettings(SettingsStore().fileName(), QSettings::IniFormat)
                         .value(QStringLiteral("frequencyIndexPartId2"))
                         .toInt(),
                     press);
        SDL_JoystickSetVirtualButton(controller.joystick, 2, 0);
        // A virtual controller only has a state: pressed again before the
        // module has read the release, it would show no second press. The
        // module shares this joystick, so its state shows the release read.
        QTRY_COMPARE(SDL_JoystickGetButton(controller.joystick, 2), Uint8(0));
    }
#else
    LANTREL_SKIP_MISSING("built without SDL 2");
#endif
}

// The "Simulators" part lists what it finds under the home folder (the
// test's own) and installs or removes at once, with the panel's port.
void tst_ControlsDialog::shouldHookUpTheSimulatorsItFinds()
{
    const QString dcs = QDir::homePath() + QStringLiteral("/Saved Games/DCS.openbeta");
    QVERIFY(QDir().mkpath(dcs));
    const auto cleanup = qScopeGuard([] { QDir(QDir::homePath() + QStringLiteral("/Saved Games")).removeRecursively(); });
    ControlsDialog dialog(Bindings(), nullptr, 10345);
    auto *simulators = dialog.findChild<QGroupBox *>(QStringLiteral("simulators"));
    QVERIFY(simulators);
    auto *button = simulators->findChild<QPushButton *>(dcs);
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Install"));
    button->click();
    QVERIFY(HookUp(Simulator::Dcs, dcs).isInstalled());
    QFile script(dcs + QStringLiteral("/Scripts/Lantrel/lantrel-dcs.lua"));
    QVERIFY(script.open(QIODevice::ReadOnly));
    QVERIFY(script.readAll().contains("local PORT = 10345 "));
    auto *outcome = simulators->findChild<QLabel *>(QStringLiteral("simulatorsOutcome"));
    QVERIFY2(outcome->text().contains(QLatin1String("hook-up is in")), qPrintable(outcome->text()));

    button = simulators->findChild<QPushButton *>(dcs);
    QCOMPARE(button->text(), QStringLiteral("Remove"));
    button->click();
    QVERIFY(!HookUp(Simulator::Dcs, dcs).isInstalled());
    QCOMPARE(QDir(dcs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(simulators->findChild<QPushButton *>(dcs)->text(), QStringLiteral("Install"));
}

QTEST_MAIN(tst_ControlsDialog)
#include "tst_controlsdialog.moc"

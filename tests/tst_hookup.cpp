#include "foldersnapshot.h"
#include "hookup.h"
#include "realpanel.h"
#include "testsupport.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The simulators' hook-ups put into and taken out of their folders: exactly
// what was added goes again, a second install changes nothing, and what
// cannot be done is said with nothing half-written.
class tst_HookUp : public QObject
{
    Q_OBJECT

private slots:
    void shouldRemoveExactlyWhatItAdded_data();
    void shouldRemoveExactlyWhatItAdded();
    void shouldWriteThePanelsPort();
    void shouldNameAFolderWithAPercentSignAsItIs();
    void shouldRefuseAndChangeNothing_data();
    void shouldRefuseAndChangeNothing();
    void shouldFindTheInstallationsInTheirUsualPlaces();
    void shouldFindDcsInsideProtonAndWinePrefixes();
    void shouldHookUpEveryInstallationFoundFromTheCommandLine();
    void shouldChangeNothingInAReadOnlyFolder();
    void shouldSayWhatAFailedRollBackLeft();
    void shouldUnhookItsLineWhateverTheEditorDid_data();
    void shouldUnhookItsLineWhateverTheEditorDid();
    void shouldLeaveALineItCannotRecogniseToThePilot();
    void shouldKeepTheModeOfExportLua();
};

Q_DECLARE_METATYPE(Simulator)

static QDateTime modified(const QString &folder)
{
    QDateTime newest;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        newest = qMax(newest, it.fileInfo().lastModified());
    }
    return newest;
}

// What DCS World writes into its Saved Games folder at its first start.
static const std::pair<QString, QByteArray> dcsOptions{QStringLiteral("Config/options.lua"), "options = {}\n"};

static const Files xplaneWithFlyWithLua{
    {QStringLiteral("Resources/plugins/FlyWithLua/Scripts/another.lua"), "do_every_frame(\"x = 1\")\n"},
    {QStringLiteral("Resources/plugins/FlyWithLua/Modules/socket.lua"), "return require('socket.core')\n"},
};

// The line --hook-up dcs writes, as the pilot's editor may leave it.
static QByteArray editedLine(const QByteArray &line, int how)
{
    switch (how) {
    case 0: // re-indented
        return "    " + line;
    case 1: // spaces squeezed and trailing space trimmed by an editor
        return QByteArray(line).replace("function() local", "function()  local").replace(" -- Lantrel", "   -- Lantrel");
    default: // tabs
        return "\t" + QByteArray(line).replace(' ', '\t');
    }
}

void tst_HookUp::shouldRemoveExactlyWhatItAdded_data()
{
    QTest::addColumn<Simulator>("simulator");
    QTest::addColumn<Files>("before");

    QTest::newRow("X-Plane with FlyWithLua NG and another script") << Simulator::XPlane << xplaneWithFlyWithLua;
    QTest::newRow("DCS World with another tool's Export.lua, CRLF, its last line unended")
        << Simulator::Dcs
        << Files{{QStringLiteral("Scripts/Export.lua"), "-- tool\r\ndofile('x.lua')"},
                 {QStringLiteral("Scripts/Tool/x.lua"), "x = 1\n"}, dcsOptions};
    QTest::newRow("DCS World with an Export.lua ending in a line feed")
        << Simulator::Dcs << Files{{QStringLiteral("Scripts/Export.lua"), "-- tool\ndofile('x.lua')\n"}, dcsOptions};
    QTest::newRow("DCS World with an empty Export.lua")
        << Simulator::Dcs << Files{{QStringLiteral("Scripts/Export.lua"), ""}, dcsOptions};
    QTest::newRow("DCS World with Scripts but no Export.lua")
        << Simulator::Dcs << Files{{QStringLiteral("Scripts/"), ""}, {QStringLiteral("Config/options.lua"), "x"}};
    QTest::newRow("DCS World with no Scripts folder")
        << Simulator::Dcs << Files{{QStringLiteral("Config/options.lua"), "options = {}\n"}};
}

void tst_HookUp::shouldRemoveExactlyWhatItAdded()
{
    QFETCH(Simulator, simulator);
    QFETCH(Files, before);
    QTemporaryDir folder;
    lay(folder.path(), before);
    const Files original = snapshot(folder.path());

    HookUp hookUp(simulator, folder.path());
    QVERIFY(!hookUp.isInstalled());
    QVERIFY2(hookUp.install(10300), qPrintable(hookUp.said().join(QLatin1Char('\n'))));
    QVERIFY(hookUp.isInstalled());
    const Files installed = snapshot(folder.path());
    QVERIFY(installed != original);
    for (auto it = original.cbegin(); it != original.cend(); ++it) {
        if (!it.key().endsWith(QLatin1String("Export.lua")))
            QCOMPARE(installed.value(it.key()), it.value());
        else
            QVERIFY(installed.value(it.key()).startsWith(it.value()));
    }

    // A second install finds it all in place and writes nothing.
    const QDateTime lastWrite = modified(folder.path());
    QVERIFY(hookUp.install(10300));
    QVERIFY2(hookUp.said().join(QLatin1Char(' ')).contains(QLatin1String("nothing changed")),
             qPrintable(hookUp.said().join(QLatin1Char('\n'))));
    QCOMPARE(snapshot(folder.path()), installed);
    QCOMPARE(modified(folder.path()), lastWrite);

    QVERIFY2(hookUp.remove(), qPrintable(hookUp.said().join(QLatin1Char('\n'))));
    QVERIFY(!hookUp.isInstalled());
    QCOMPARE(snapshot(folder.path()), original);
    QVERIFY(hookUp.remove());
    QCOMPARE(snapshot(folder.path()), original);
}

void tst_HookUp::shouldWriteThePanelsPort()
{
    QTemporaryDir folder;
    lay(folder.path(), Files{dcsOptions});
    HookUp hookUp(Simulator::Dcs, folder.path());
    QVERIFY(hookUp.install(10301));
    const QString script = folder.filePath(QStringLiteral("Scripts/Lantrel/lantrel-dcs.lua"));
    QVERIFY(snapshot(folder.path()).value(QStringLiteral("Scripts/Lantrel/lantrel-dcs.lua")).contains("local PORT = 10301 "));
    QVERIFY(hookUp.install(10302));
    QVERIFY(snapshot(folder.path()).value(QStringLiteral("Scripts/Lantrel/lantrel-dcs.lua")).contains("local PORT = 10302 "));
    QVERIFY(QFileInfo::exists(script));
}

// What is said names the folder as it is, a % sign and all, with the port.
void tst_HookUp::shouldNameAFolderWithAPercentSignAsItIs()
{
    QTemporaryDir parent;
    const QString folder = parent.filePath(QStringLiteral("Saved Games %2 %3/DCS"));
    lay(folder, Files{dcsOptions});
    HookUp hookUp(Simulator::Dcs, folder);
    QVERIFY(hookUp.install(10301));
    const QString native = QDir::toNativeSeparators(folder);
    QVERIFY2(hookUp.said().join(QLatin1Char('\n')).startsWith(QStringLiteral("DCS World's hook-up is in %1 (port 10301): ").arg(native)),
             qPrintable(hookUp.said().join(QLatin1Char('\n'))));
    QVERIFY(hookUp.install(10301));
    QCOMPARE(hookUp.said(), QStringList{QStringLiteral("DCS World's hook-up is already in %1 (port 10301); nothing changed.")
                                            .arg(native)});
}

void tst_HookUp::shouldRefuseAndChangeNothing_data()
{
    QTest::addColumn<Simulator>("simulator");
    QTest::addColumn<QString>("subfolder");
    QTest::addColumn<Files>("before");
    QTest::addColumn<QString>("message");

    QTest::newRow("no such folder") << Simulator::Dcs << QStringLiteral("missing") << Files() << "No such folder";
    QTest::newRow("an X-Plane without FlyWithLua")
        << Simulator::XPlane << QString() << Files{{QStringLiteral("Resources/plugins/"), ""}}
        << "has no FlyWithLua NG";
    QTest::newRow("a FlyWithLua without its Modules folder")
        << Simulator::XPlane << QString()
        << Files{{QStringLiteral("Resources/plugins/FlyWithLua/Scripts/a.lua"), "a = 1\n"}} << "has no Modules folder";
    QTest::newRow("a module of that name that is not ours")
        << Simulator::XPlane << QString()
        << Files{{QStringLiteral("Resources/plugins/FlyWithLua/Scripts/"), ""},
                 {QStringLiteral("Resources/plugins/FlyWithLua/Modules/socket.lua"), "return {}\n"},
                 {QStringLiteral("Resources/plugins/FlyWithLua/Modules/lantrel.lua"), "return {}\n"}}
        << "is not Lantrel's module";
    QTest::newRow("a FlyWithLua without its LuaSocket")
        << Simulator::XPlane << QString()
        << Files{{QStringLiteral("Resources/plugins/FlyWithLua/Scripts/"), ""},
                 {QStringLiteral("Resources/plugins/FlyWithLua/Modules/"), ""}}
        << "Modules has no socket.lua, FlyWithLua NG's LuaSocket, which the hook-up needs; nothing was changed: "
           "install FlyWithLua NG again";
    QTest::newRow("DCS's Saved Games folder named one level too high")
        << Simulator::Dcs << QString()
        << Files{{QStringLiteral("DCS/Config/options.lua"), "x"}, {QStringLiteral("DCS.openbeta/Logs/dcs.log"), "x"}}
        << "holds DCS World's Saved Games folders; nothing was changed: name one of them: ";
    QTest::newRow("an X-Plane folder") << Simulator::Dcs << QString()
                                       << Files{{QStringLiteral("Resources/plugins/FlyWithLua/Scripts/"), ""}}
                                       << "is an X-Plane folder; nothing was changed: lantrel --hook-up xplane";
    QTest::newRow("DCS World's own installation, with DCS's Export.lua")
        << Simulator::Dcs << QString()
        << Files{{QStringLiteral("bin/DCS.exe"), "MZ"}, {QStringLiteral("Scripts/Export.lua"), "-- Data export script\n"}}
        << "is DCS World's own installation, whose Scripts/Export.lua is DCS's; nothing was changed";
    QTest::newRow("a folder DCS never made")
        << Simulator::Dcs << QString() << Files{{QStringLiteral("notes.txt"), "x"}}
        << "is not DCS World's Saved Games folder (DCS or DCS.openbeta, with the Config and Logs folders DCS makes "
           "there); nothing was changed";
    QTest::newRow("an Export.lua that is not text")
        << Simulator::Dcs << QString()
        << Files{{QStringLiteral("Scripts/Export.lua"), QByteArray("MZ\x90\x00\x03\x00\x00\x00", 8)}, dcsOptions}
        << "is not text";
    // The second file cannot be written: the first one written goes again.
    QTest::newRow("a folder where the hook-up's script goes")
        << Simulator::Dcs << QString()
        << Files{{QStringLiteral("Scripts/Export.lua"), "-- tool\n"},
                 {QStringLiteral("Scripts/Lantrel/lantrel-dcs.lua/"), ""}, dcsOptions}
        << "Scripts/Lantrel/lantrel-dcs.lua: Filename refers to a directory; nothing was changed";
    QTest::newRow("a folder where X-Plane's script goes")
        << Simulator::XPlane << QString()
        << Files{{QStringLiteral("Resources/plugins/FlyWithLua/Modules/socket.lua"), "return {}\n"},
                 {QStringLiteral("Resources/plugins/FlyWithLua/Scripts/lantrel-xplane.lua/"), ""}}
        << "nothing was changed";
}

void tst_HookUp::shouldRefuseAndChangeNothing()
{
    QFETCH(Simulator, simulator);
    QFETCH(QString, subfolder);
    QFETCH(Files, before);
    QFETCH(QString, message);
    QTemporaryDir folder;
    lay(folder.path(), before);
    const Files original = snapshot(folder.path());

    HookUp hookUp(simulator, folder.path() + QLatin1Char('/') + subfolder);
    QVERIFY(!hookUp.install(10300));
    const QString said = hookUp.said().join(QLatin1Char('\n'));
    QVERIFY2(said.contains(message), qPrintable(said));
    QCOMPARE(snapshot(folder.path()), original);
}

void tst_HookUp::shouldFindTheInstallationsInTheirUsualPlaces()
{
    QTemporaryDir home;
    lay(home.path(),
        Files{{QStringLiteral("X-Plane 12/"), ""},
              {QStringLiteral("X-Plane 11/"), ""},
              {QStringLiteral("Saved Games/DCS/"), ""},
              {QStringLiteral("Saved Games/DCS.openbeta/"), ""},
              {QStringLiteral("Saved Games/DCS notes.txt"), "not a folder"},
              {QStringLiteral("Saved Games/Other/"), ""}});
    const QString xp12 = home.filePath(QStringLiteral("X-Plane 12")), xp11 = home.filePath(QStringLiteral("X-Plane 11"));
    // X-Plane's own records: one folder a line, with a trailing separator;
    // a folder since removed; the same one twice.
    lay(home.path(), Files{{QStringLiteral(".x-plane/x-plane_install_12.txt"),
                            (xp12 + QStringLiteral("/\n") + home.filePath(QStringLiteral("gone/")) + QStringLiteral("\n"))
                                .toUtf8()},
                           {QStringLiteral(".x-plane/x-plane_install_11.txt"),
                            (xp11 + QStringLiteral("/\r\n") + xp12 + QStringLiteral("/\r\n")).toUtf8()}});

    QCOMPARE(HookUp::usualFolders(Simulator::XPlane, home.path(), QString()), (QStringList{xp12, xp11}));
    QCOMPARE(HookUp::usualFolders(Simulator::Dcs, home.path(), QString()),
             (QStringList{home.filePath(QStringLiteral("Saved Games/DCS")),
                          home.filePath(QStringLiteral("Saved Games/DCS.openbeta"))}));
    QTemporaryDir empty;
    QVERIFY(HookUp::usualFolders(Simulator::XPlane, empty.path(), QString()).isEmpty());
}

static std::unique_ptr<RealPanel> lantrel(const QStringList &arguments, const QString &home);

// DCS on Linux, under Steam's Proton (in the default library and in one
// libraryfolders.vdf lists) or Wine: Saved Games is inside the prefix.
void tst_HookUp::shouldFindDcsInsideProtonAndWinePrefixes()
{
#ifdef Q_OS_WIN
    QSKIP("Proton and Wine prefixes are where DCS runs on Linux");
#endif
    QTemporaryDir home;
    QTemporaryDir library;
    const QString proton = QStringLiteral("steamapps/compatdata/223750/pfx/drive_c/users/steamuser/Saved Games/");
    lay(home.path(), Files{{QStringLiteral(".steam/steam/") + proton + QStringLiteral("DCS/"), ""},
                           {QStringLiteral(".steam/steam/steamapps/libraryfolders.vdf"),
                            "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + library.path().toUtf8()
                                + "\"\n\t}\n}\n"},
                           {QStringLiteral(".wine/drive_c/users/pilot/Saved Games/DCS.openbeta/"), ""}});
    lay(library.path(), Files{{proton + QStringLiteral("DCS.openbeta/"), ""}});
    QCOMPARE(HookUp::usualFolders(Simulator::Dcs, home.path(), QString()),
             (QStringList{home.filePath(QStringLiteral(".steam/steam/") + proton + QStringLiteral("DCS")),
                          library.filePath(proton + QStringLiteral("DCS.openbeta")),
                          home.filePath(QStringLiteral(".wine/drive_c/users/pilot/Saved Games/DCS.openbeta"))}));
    // Nothing found: every place looked in is named.
    QTemporaryDir nobody;
    const auto none(lantrel({QStringLiteral("--hook-up"), QStringLiteral("dcs")}, nobody.path()));
    const QByteArray said = none->readAllStandardError();
    QCOMPARE(none->exitCode(), 1);
    QVERIFY2(said.contains("Saved Games, ") && said.contains("/.steam/steam/steamapps/compatdata/223750/pfx/drive_c/"
                                                            "users/steamuser/Saved Games")
                 && said.contains("/.wine/drive_c/users/USER/Saved Games"),
             said.constData());
}

// The program with exactly these arguments, its HOME there, run through the
// one helper of the tests that run it, to its end; output and errors apart.
static std::unique_ptr<RealPanel> lantrel(const QStringList &arguments, const QString &home)
{
    auto process = std::make_unique<RealPanel>();
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setEnvironment(QStringLiteral("HOME"), home);
    process->runWith(arguments);
    process->waitForFinished(15000);
    return process;
}

void tst_HookUp::shouldHookUpEveryInstallationFoundFromTheCommandLine()
{
    QTemporaryDir home;
    const auto none(lantrel({QStringLiteral("--hook-up"), QStringLiteral("dcs")}, home.path()));
    QCOMPARE(none->exitCode(), 1);
    QVERIFY(none->readAllStandardError().contains("No DCS World installation was found"));

    lay(home.path(), Files{{QStringLiteral("Saved Games/DCS/"), ""}, {QStringLiteral("Saved Games/DCS.openbeta/"), ""}});
    const auto found(lantrel({QStringLiteral("--hook-up"), QStringLiteral("dcs"), QStringLiteral("--port"), QStringLiteral("10333")},
                home.path()));
    const QByteArray said = found->readAllStandardOutput();
    QCOMPARE(found->exitCode(), 0);
    QVERIFY2(said.startsWith("Found DCS World in: "), said.constData());
    for (const char *name : {"DCS", "DCS.openbeta"}) {
        QVERIFY(HookUp(Simulator::Dcs, home.filePath(QStringLiteral("Saved Games/") + QLatin1String(name))).isInstalled());
        QVERIFY(snapshot(home.filePath(QStringLiteral("Saved Games/") + QLatin1String(name)))
                    .value(QStringLiteral("Scripts/Lantrel/lantrel-dcs.lua"))
                    .contains("local PORT = 10333 "));
    }
    const auto removed(lantrel({QStringLiteral("--unhook"), QStringLiteral("dcs")}, home.path()));
    QCOMPARE(removed->exitCode(), 0);
    QCOMPARE(snapshot(home.filePath(QStringLiteral("Saved Games"))),
             (Files{{QStringLiteral("DCS"), "<folder>"}, {QStringLiteral("DCS.openbeta"), "<folder>"}}));
}

// A folder the pilot cannot write to (a read-only mount, here in a mount
// namespace of the program's own): a message, exit 1, nothing changed.
void tst_HookUp::shouldChangeNothingInAReadOnlyFolder()
{
    QTemporaryDir folder;
    lay(folder.path(), Files{{QStringLiteral("Scripts/Export.lua"), "-- tool\n"}});
    const Files original = snapshot(folder.path());
    RealPanel run;
    run.setProcessChannelMode(QProcess::SeparateChannels);
    run.wrapper = QStringList{QStringLiteral("unshare"), QStringLiteral("--mount"), QStringLiteral("--propagation"),
                              QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                              QStringLiteral("mount --bind \"$3\" \"$3\" && mount -o remount,bind,ro \"$3\" || exit 77; "
                                             "exec \"$0\" \"$@\"")};
    run.runWith({QStringLiteral("--hook-up"), QStringLiteral("dcs"), folder.path()});
    QVERIFY(run.waitForFinished(15000));
    if (run.exitCode() == 77)
        LANTREL_SKIP_MISSING("cannot make a read-only mount here (needs root and unshare)");
    QCOMPARE(run.exitCode(), 1);
    const QByteArray said = run.readAllStandardError();
    QVERIFY2(said.contains("nothing was changed"), said.constData());
    QCOMPARE(snapshot(folder.path()), original);
}

// A change that fails, and whose roll-back cannot put back all it did,
// says what is left and where, and fails: never "nothing was changed".
// Here the module is written, the script's place is a folder, and the
// module cannot be removed again.
void tst_HookUp::shouldSayWhatAFailedRollBackLeft()
{
    QTemporaryDir folder;
    lay(folder.path(), Files{{QStringLiteral("Scripts/Export.lua"), "-- tool\n"},
                             {QStringLiteral("Scripts/Lantrel/lantrel-dcs.lua/"), ""}, dcsOptions});
    RealPanel run;
    run.setProcessChannelMode(QProcess::SeparateChannels);
    run.setEnvironment(QStringLiteral("LD_PRELOAD"), testSetting("LANTREL_UNREMOVABLE"));
    run.setEnvironment(QStringLiteral("LANTREL_TEST_UNREMOVABLE"), QStringLiteral("/Scripts/Lantrel/lantrel.lua"));
    // The sanitizer's runtime comes before the preloaded library then.
    run.setEnvironment(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:verify_asan_link_order=0"));
    run.runWith({QStringLiteral("--hook-up"), QStringLiteral("dcs"), folder.path()});
    QVERIFY(run.waitForFinished(15000));
    const QByteArray said = run.readAllStandardError();
    QCOMPARE(run.exitCode(), 1);
    const QString left = QDir::toNativeSeparators(folder.filePath(QStringLiteral("Scripts/Lantrel/lantrel.lua")));
    QVERIFY2(said.contains("could not all be put back: " + left.toUtf8() + " is as this left it, not as before"),
             said.constData());
    QVERIFY2(!said.contains("nothing was changed"), said.constData());
    QVERIFY(QFileInfo::exists(left));
    QCOMPARE(snapshot(folder.path()).value(QStringLiteral("Scripts/Export.lua")), QByteArray("-- tool\n"));
}

void tst_HookUp::shouldUnhookItsLineWhateverTheEditorDid_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("crlf");
    QTest::newRow("re-indented") << 0 << false;
    QTest::newRow("spaces changed") << 1 << false;
    QTest::newRow("spaces turned to tabs, CRLF endings") << 2 << true;
}

void tst_HookUp::shouldUnhookItsLineWhateverTheEditorDid()
{
    QFETCH(int, how);
    QFETCH(bool, crlf);
    QTemporaryDir folder;
    const QByteArray ending = crlf ? "\r\n" : "\n";
    const QByteArray tool = "-- tool" + ending + "dofile('x.lua')" + ending;
    lay(folder.path(), Files{{QStringLiteral("Scripts/Export.lua"), tool}, dcsOptions});
    const Files original = snapshot(folder.path());
    HookUp hookUp(Simulator::Dcs, folder.path());
    QVERIFY(hookUp.install(10300));
    // The pilot's editor rewrites the line.
    const QString exportFile = folder.filePath(QStringLiteral("Scripts/Export.lua"));
    QByteArray text = snapshot(folder.path()).value(QStringLiteral("Scripts/Export.lua"));
    const int at = text.indexOf("pcall(");
    const int end = text.indexOf('\n', at);
    const QByteArray line = text.mid(at, end - at - (crlf ? 1 : 0));
    text.replace(at, line.size(), editedLine(line, how));
    lay(folder.path(), Files{{QStringLiteral("Scripts/Export.lua"), text}});
    QVERIFY(hookUp.isInstalled());
    // A second install finds it there.
    QVERIFY(hookUp.install(10300));
    QCOMPARE(snapshot(folder.path()).value(QStringLiteral("Scripts/Export.lua")), text);

    QVERIFY2(hookUp.remove(), qPrintable(hookUp.said().join(QLatin1Char('\n'))));
    QCOMPARE(snapshot(folder.path()), original);
    QVERIFY(QFileInfo::exists(exportFile));
}

// A line that runs Lantrel's script but is no longer the line it wrote (an
// editor wrapped it in two): removing the script would leave Export.lua
// calling a file that is gone. The pilot is told which line, and nothing
// changes.
void tst_HookUp::shouldLeaveALineItCannotRecogniseToThePilot()
{
    QTemporaryDir folder;
    lay(folder.path(), Files{{QStringLiteral("Scripts/Export.lua"), "-- tool\n"}, dcsOptions});
    HookUp hookUp(Simulator::Dcs, folder.path());
    QVERIFY(hookUp.install(10300));
    QByteArray text = snapshot(folder.path()).value(QStringLiteral("Scripts/Export.lua"));
    text.replace("end) -- Lantrel", "end)\n-- Lantrel");
    lay(folder.path(), Files{{QStringLiteral("Scripts/Export.lua"), text}});
    const Files edited = snapshot(folder.path());

    const auto run(lantrel({QStringLiteral("--unhook"), QStringLiteral("dcs"), folder.path()},
                                         folder.path()));
    QCOMPARE(run->exitCode(), 1);
    const QByteArray said = run->readAllStandardError();
    QVERIFY2(said.contains("Lines 2, 3 of " + QDir::toNativeSeparators(folder.filePath(QStringLiteral("Scripts/Export.lua"))).toUtf8()
                           + " run Lantrel's hook-up but are not the line --hook-up writes; nothing was changed: remove "
                             "them by hand, then run lantrel --unhook dcs again"),
             said.constData());
    QVERIFY(!run->readAllStandardOutput().contains("is gone"));
    QCOMPARE(snapshot(folder.path()), edited);
}

// A read-only Export.lua is refused whoever runs the hook-up (root would
// write it all the same); a writable one keeps its mode.
void tst_HookUp::shouldKeepTheModeOfExportLua()
{
    for (const QFileDevice::Permissions mode :
         {QFileDevice::Permissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther),
          QFileDevice::Permissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)}) {
        QTemporaryDir folder;
        lay(folder.path(), Files{{QStringLiteral("Scripts/Export.lua"), "-- tool\n"}, dcsOptions});
        const QString exportFile = folder.filePath(QStringLiteral("Scripts/Export.lua"));
        QVERIFY(QFile::setPermissions(exportFile, mode));
        const Files original = snapshot(folder.path());
        HookUp hookUp(Simulator::Dcs, folder.path());
        const bool writable = mode & QFileDevice::WriteOwner;
        QCOMPARE(hookUp.install(10300), writable);
        if (!writable) {
            QVERIFY2(hookUp.said().join(QLatin1Char(' ')).contains(QLatin1String("is read-only: make it writable first")),
                     qPrintable(hookUp.said().join(QLatin1Char(' '))));
            QCOMPARE(snapshot(folder.path()), original);
        }
        // Owner, group and others, as the file system keeps them.
        const int bits = 0x7077;
        QCOMPARE(int(QFile::permissions(exportFile)) & bits, int(mode) & bits);
    }
}

QTEST_MAIN(tst_HookUp)
#include "tst_hookup.moc"

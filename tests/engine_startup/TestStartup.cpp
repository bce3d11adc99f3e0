/*
 * Exercises the engine's startup command-line handling: switch recognition, start modes, the order
 * in which processCommandLine reaches entry points, the exit code it reports, and how `/restoreto`
 * picks its files and folder. Two recording fakes stand in for EngineActions and the EngineUi
 * singleton. Both append one short line per call to the same log, so each test compares that log
 * with an expected sequence. The StartupEnv callbacks write tray, program-start and end-action
 * calls into that log too. A temporary folder holds empty files of each kind plus "copies" and
 * "bin" subfolders. Data rows mark files with a leading '@', which each test replaces with the
 * temporary folder path before parsing.
 */
#include "engine/core/CommandLine.h"
#include "engine/core/EngineActions.h"
#include "engine/core/EngineUi.h"
#include "engine/core/Startup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace sv::engine;

namespace {

// Records every entry point reached, in order, as one short line each.
class RecordingActions : public EngineActions
{
public:
    // Shared with RecordingUi through its pointer, so entry points and UI calls appear interleaved
    // in one list.
    QStringList log;
    // Returned as is by jobRestoreCheck and cleared before each test, so it is empty unless a test
    // sets it.
    QString listingVerdict;

    // The exit code each run reports, by file name; 0 when not listed.
    QHash<QString, int> codes;

    // Only the file name is logged, so expected rows do not depend on where the temporary folder
    // lives; an unlisted name returns QHash's default of 0.
    int runJob(const QString &f, const QString &) override
    {
        log << QStringLiteral("run ") + QFileInfo(f).fileName();
        return codes.value(QFileInfo(f).fileName());
    }
    int runGroup(const QString &f, bool masked) override
    {
        // The flag is formatted as a number, so a masked run logs as "group g.sg4 1".
        log << QStringLiteral("group %1 %2").arg(QFileInfo(f).fileName()).arg(masked);
        return codes.value(QFileInfo(f).fileName());
    }
    int restoreTo(const QString &f, const QString &folder, bool overwrite,
                  const QString &passwordFile) override
    {
        // Fields are name, folder, overwrite as 0 or 1, then the password file; an empty password
        // file leaves a trailing space, which the expected rows include.
        log << QStringLiteral("restoreto %1 %2 %3 %4")
                   .arg(QFileInfo(f).fileName(), folder)
                   .arg(overwrite)
                   .arg(passwordFile);
        return codes.value(QFileInfo(f).fileName());
    }
    // Not logged; the verdict only steers which restore entry processCommandLine reaches next.
    QString jobRestoreCheck(const QString &) override { return listingVerdict; }
    void restoreWizard(const QString &f) override
    {
        log << QStringLiteral("wizard ") + QFileInfo(f).fileName();
    }
    void cantRestoreWindow(const QString &f) override
    {
        log << QStringLiteral("cantrestore ") + QFileInfo(f).fileName();
    }
    void reinitJob(const QString &f, int a) override
    {
        log << QStringLiteral("reinit %1 %2").arg(QFileInfo(f).fileName()).arg(a);
    }
    // Logs the argument unchanged rather than its file name, since the preferences target is a
    // plain word such as "out.reg", not a file in the temporary folder.
    void exportPrefs(const QString &f) override { log << QStringLiteral("export ") + f; }
    void runShutdownWindow() override { log << QStringLiteral("runshutdown"); }
    void aboutWindow() override { log << QStringLiteral("about"); }
    void decryptWindow() override { log << QStringLiteral("decrypt"); }
    void excludeListWindow() override { log << QStringLiteral("excludelist"); }
    void relinkDialog(const QString &f) override
    {
        log << QStringLiteral("relink ") + QFileInfo(f).fileName();
    }
    void openLink(const QString &f) override { log << QStringLiteral("link ") + QFileInfo(f).fileName(); }
};

// Fake for EngineUi. Its log pointer must be set before any call, because every method
// dereferences it; initTestCase points it at the action log. messageBox logs only the text and
// answers Ok, and openFileDialog logs the title and returns an empty string whatever it is asked.
class RecordingUi : public EngineUi
{
public:
    QStringList *log = nullptr;
    // Returned by chooseRestoreFile whatever names it is offered. It is not reset between tests.
    QString restoreChoice;
    MsgAnswer messageBox(const QString &, const QString &text, MsgIcon, MsgButtons) override
    {
        *log << QStringLiteral("box ") + text;
        return MsgAnswer::Ok;
    }
    void endWindow(const EndWindowCall &call) override { *log << QStringLiteral("end ") + call.text; }
    QString chooseRestoreFile(const QStringList &names) override
    {
        *log << QStringLiteral("choose ") + names.join(QLatin1Char(','));
        return restoreChoice;
    }
    QString openFileDialog(const QString &title, const QString &, const QString &) override
    {
        *log << QStringLiteral("dialog ") + title;
        return {};
    }
};

} // namespace

// The helpers and fakes are built once for the whole case. init resets only the log, the listing
// verdict and the critical group path between tests, so any test that fills the exit-code table
// clears it itself.
class TestStartup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    RecordingActions m_actions;
    RecordingUi m_ui;
    StartupEnv m_env;
    // Read by the criticalGroupPath callback each time it is called, so a test can change it
    // between two runs.
    QString m_critical;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Creates an empty file. A failed open returns from this helper only, and the calling test
    // carries on.
    void touch(const QString &name)
    {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).mkpath(QStringLiteral("copies"));
        QDir(m_dir.path()).mkpath(QStringLiteral("bin"));
        // One file per extension the engine tells apart, plus a job inside "copies" for the tilde
        // row.
        for (const char *name :
             {"a.sv4", "b.sv4", "x.sv4", "g.sg4", "l.sl4", "r.rg4", "list.rl4", "copies/c.sv4"})
            touch(QString::fromLatin1(name));
        m_ui.log = &m_actions.log;
        // Cleared again in cleanupTestCase, so the singleton never outlives m_ui.
        EngineUi::setInstance(&m_ui);
        // Ends in a slash, as the per-row program folder built later does too.
        m_env.programDir = path(QStringLiteral("bin/"));
        const QString copies = path(QStringLiteral("copies"));
        // Maps "~/c.sv4" or "~\c.sv4" to "<temp>/copies/c.sv4" and leaves every other path
        // unchanged.
        m_env.resolveCopyPath = [copies](const QString &p) {
            if (p.startsWith(QLatin1String("~/")) || p.startsWith(QLatin1String("~\\")))
                return copies + QLatin1Char('/') + p.mid(2);
            return p;
        };
        m_env.trayMessage = [this](int kind, const QString &text, bool onlyIfRunning) {
            // Only the first 12 characters of the text are kept, so rows match "La barre de "
            // without the full message.
            m_actions.log << QStringLiteral("tray %1 %2 %3").arg(kind).arg(onlyIfRunning).arg(text.left(12));
        };
        m_env.unloadTray = [this] {
            m_actions.log << QStringLiteral("unloadtray");
            // Returning true lets the `/update` row go on to start the program.
            return true;
        };
        m_env.startProgram = [this](const QString &p) { m_actions.log << QStringLiteral("start ") + p; };
        m_env.executeEndAction = [this](int n) { m_actions.log << QStringLiteral("endaction %1").arg(n); };
        m_env.criticalGroupPath = [this] { return m_critical; };
    }
    void cleanupTestCase() { EngineUi::setInstance(nullptr); }
    void init()
    {
        // The codes table is not cleared here; tests that fill it clear it themselves.
        m_actions.log.clear();
        m_actions.listingVerdict.clear();
        m_critical.clear();
    }

    void switchRecognition_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("present");
        QTest::newRow("slash") << QStringList{QStringLiteral("/about")} << QStringLiteral("about") << true;
        // Switches may start with '-' as well as '/', and matching ignores case.
        QTest::newRow("dash any case")
            << QStringList{QStringLiteral("-ABOUT")} << QStringLiteral("about") << true;
        // A switch must match the whole word, so "/initialize" does not count as "init".
        QTest::newRow("whole word only")
            << QStringList{QStringLiteral("/initialize")} << QStringLiteral("init") << false;
        // An argument containing a dot or a further slash is taken as a file path, not a switch,
        // even when it starts with '/'.
        QTest::newRow("absolute path is a file")
            << QStringList{QStringLiteral("/init.sv4")} << QStringLiteral("init.sv4") << false;
        QTest::newRow("nested path is a file")
            << QStringList{QStringLiteral("/home/about")} << QStringLiteral("home/about") << false;
    }
    void switchRecognition()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, name);
        QFETCH(bool, present);
        QCOMPARE(CommandLine(args).has(name), present);
    }

    // Each row: the command line (files named relative to the temporary folder) and the
    // entry points reached, in order.
    void order_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("expected");
        // True when processCommandLine should return StayResident instead of ending.
        QTest::addColumn<bool>("resident");
        // Jobs run in command-line order, and the post action comes after all of them.
        QTest::newRow("two jobs then shutdown")
            << QStringList{QStringLiteral("@a.sv4"), QStringLiteral("@b.sv4"), QStringLiteral("/postaction1")}
            << QStringList{QStringLiteral("run a.sv4"), QStringLiteral("run b.sv4"),
                           QStringLiteral("endaction 1")}
            << false;
        QTest::newRow("restore switch opens the restore entry")
            << QStringList{QStringLiteral("@x.sv4"), QStringLiteral("/restore")}
            << QStringList{QStringLiteral("wizard x.sv4")} << false;
        // The 7 is whatever processCommandLine passes for `/init`; the fake only records it.
        QTest::newRow("init reinitialises") << QStringList{QStringLiteral("@x.sv4"), QStringLiteral("/init")}
                                            << QStringList{QStringLiteral("reinit x.sv4 7")} << false;
        // `/RunShutdown` ends processing at once, so `/postaction1` never reaches
        // executeEndAction.
        QTest::newRow("run shutdown skips the closing step")
            << QStringList{QStringLiteral("/RunShutdown"), QStringLiteral("/postaction1")}
            << QStringList{QStringLiteral("runshutdown")} << false;
        // Only the first matching exclusive switch acts; the later `/reinit` and file are ignored.
        QTest::newRow("first exclusive match wins")
            << QStringList{QStringLiteral("/about"), QStringLiteral("/reinit"), QStringLiteral("@x.sv4")}
            << QStringList{QStringLiteral("about")} << false;
        QTest::newRow("reinit reads the first argument")
            << QStringList{QStringLiteral("@x.sv4"), QStringLiteral("/reinit")}
            << QStringList{QStringLiteral("reinit x.sv4 7")} << false;
        // The link file is handled first although it stands between a switch and a group, and
        // `/maskname` makes the group run masked.
        QTest::newRow("link file wherever it stands")
            << QStringList{QStringLiteral("/maskname"), QStringLiteral("@l.sl4"), QStringLiteral("@g.sg4")}
            << QStringList{QStringLiteral("link l.sl4"), QStringLiteral("group g.sg4 1")} << false;
        // A missing job reports through the end window and does not stop the remaining files.
        QTest::newRow("missing job shows the end window and goes on")
            << QStringList{QStringLiteral("@missing.sv4"), QStringLiteral("@a.sv4")}
            << QStringList{QStringLiteral("end Le fichier source est introuvable !"),
                           QStringLiteral("run a.sv4")}
            << false;
        // No '@' here: the tilde path is passed as written and reaches resolveCopyPath.
        QTest::newRow("tilde path into the copies folder")
            << QStringList{QStringLiteral("~/c.sv4")} << QStringList{QStringLiteral("run c.sv4")} << false;
        QTest::newRow("rg4 goes to restore")
            << QStringList{QStringLiteral("@r.rg4")} << QStringList{QStringLiteral("wizard r.rg4")} << false;
        // A listing with `/restore` gets a message box instead of the wizard.
        QTest::newRow("listing cannot be restored")
            << QStringList{QStringLiteral("@list.rl4"), QStringLiteral("/restore")}
            << QStringList{QStringLiteral(
                   "box Le fichier sélectionné est un listing de copie. Il ne peut être "
                   "\r\nrestauré tel quel.\r\nSélectionnez soit un fichier .SV4, soit un "
                   "fichier .RG4")}
            << false;
        // Tray kind 2 with the flag 0, after which the file loop still runs a.sv4.
        QTest::newRow("traydemo continues to the file loop")
            << QStringList{QStringLiteral("/traydemo"), QStringLiteral("@a.sv4")}
            << QStringList{QStringLiteral("tray 2 0 La barre de "), QStringLiteral("run a.sv4")} << false;
        // The argument after `/update` is the program handed to startProgram, after the tray is
        // unloaded.
        QTest::newRow("update unloads the tray and starts the program")
            << QStringList{QStringLiteral("/update"), QStringLiteral("prog")}
            << QStringList{QStringLiteral("unloadtray"), QStringLiteral("start prog")} << false;
        QTest::newRow("persistent stays resident")
            << QStringList{QStringLiteral("/persistent")} << QStringList{} << true;
        // Post actions run in ascending number, not in the order given.
        QTest::newRow("post actions in number order")
            << QStringList{QStringLiteral("/postaction3"), QStringLiteral("/postaction2")}
            << QStringList{QStringLiteral("endaction 2"), QStringLiteral("endaction 3")} << false;
        QTest::newRow("export prefs ends without closing step")
            << QStringList{QStringLiteral("out.reg"), QStringLiteral("/ExportPrefs"),
                           QStringLiteral("/postaction1")}
            << QStringList{QStringLiteral("export out.reg")} << false;
    }
    void order()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, expected);
        QFETCH(bool, resident);
        // Only '@' rows are rewritten; tilde paths and plain words such as "out.reg" pass through
        // unchanged.
        for (QString &a : args) {
            if (a.startsWith(QLatin1Char('@')))
                a = path(a.mid(1));
        }
        const StartupResult result = processCommandLine(CommandLine(args), m_actions, m_env);
        QCOMPARE(m_actions.log, expected);
        QCOMPARE(result == StartupResult::StayResident, resident);
    }

    void emptyListingShowsCantRestore()
    {
        // With this verdict a job plus `/restore` reaches cantRestoreWindow instead of the wizard.
        m_actions.listingVerdict = QStringLiteral("#");
        processCommandLine(CommandLine({path(QStringLiteral("x.sv4")), QStringLiteral("/restore")}),
                           m_actions, m_env);
        QCOMPARE(m_actions.log, QStringList{QStringLiteral("cantrestore x.sv4")});
    }

    void noArgumentsListsRestoreFilesBesideTheProgram()
    {
        // With no arguments and nothing beside the program, no entry point is reached and nothing
        // is logged.
        processCommandLine(CommandLine(), m_actions, m_env);
        QCOMPARE(m_actions.log, QStringList{}); // nothing beside the program: ends at once
        touch(QStringLiteral("bin/Job.RG4"));
        // The fake's choice must name an offered file for the wizard to open it.
        m_ui.restoreChoice = QStringLiteral("Job.RG4");
        processCommandLine(CommandLine(), m_actions, m_env);
        QCOMPARE(m_actions.log,
                 (QStringList{QStringLiteral("choose Job.RG4"), QStringLiteral("wizard Job.RG4")}));
        // Removed so that "bin" is empty again for any test that runs later.
        QFile::remove(path(QStringLiteral("bin/Job.RG4")));
    }

    void initializeCreatesTheUserFolders()
    {
        const QString root = path(QStringLiteral("init-root"));
        QVERIFY(QDir().mkpath(root));
        // The folder after `/initialize` is the root under which "usr/Copies" and "usr/Rapports"
        // are created.
        processCommandLine(CommandLine({QStringLiteral("/initialize"), root}), m_actions, m_env);
        QVERIFY(QFileInfo(root + QStringLiteral("/usr/Copies")).isDir());
        QVERIFY(QFileInfo(root + QStringLiteral("/usr/Rapports")).isDir());
        QCOMPARE(m_actions.log, QStringList{QStringLiteral("tray 2 1 La barre de ")});
    }

    void criticalRun()
    {
        processCommandLine(CommandLine({QStringLiteral("/criticalRun")}), m_actions, m_env);
        // Without a critical group path, two lines are logged; only the second, a message box, is
        // checked.
        QCOMPARE(m_actions.log.size(), 2);
        QVERIFY(
            m_actions.log.at(1).startsWith(QStringLiteral("box Le groupe de sauvegarde critique ne peut")));
        m_actions.log.clear();
        m_critical = path(QStringLiteral("g.sg4"));
        processCommandLine(CommandLine({QStringLiteral("/criticalRun"), QStringLiteral("/postaction4")}),
                           m_actions, m_env);
        // mid(1) skips the first logged line. With a path set, the group runs masked and
        // `/postaction4` still follows.
        QCOMPARE(m_actions.log.mid(1),
                 (QStringList{QStringLiteral("group g.sg4 1"), QStringLiteral("endaction 4")}));
    }

    void startModes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("mode");
        // A plain file argument gives mode 0, and any case or prefix of the three switches gives 1
        // to 3.
        QTest::newRow("none") << QStringList{QStringLiteral("a.sv4")} << 0;
        QTest::newRow("automation") << QStringList{QStringLiteral("-Automation")} << 1;
        QTest::newRow("register") << QStringList{QStringLiteral("/regserver")} << 2;
        QTest::newRow("unregister") << QStringList{QStringLiteral("/UNREGSERVER")} << 3;
    }
    void startModes()
    {
        QFETCH(QStringList, args);
        QFETCH(int, mode);
        QCOMPARE(static_cast<int>(startModeOf(CommandLine(args))), mode);
    }

    // The process's exit code is the worst outcome of what the command line ran: a stop over
    // file errors over a cancellation over a job already running elsewhere.
    void exitCodeIsTheWorstOutcome_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("codes"); // "file=code"
        QTest::addColumn<int>("exitCode");
        QTest::newRow("nothing run") << QStringList{QStringLiteral("/traydemo")} << QStringList{} << 0;
        QTest::newRow("success") << QStringList{QStringLiteral("@a.sv4")} << QStringList{} << 0;
        // In these rows 1 is file errors, 2 a stop, 3 a cancellation and 4 a job already running
        // elsewhere, so 2 outranks 1, 1 outranks 3, and 3 outranks 4.
        QTest::newRow("file errors over success")
            << QStringList{QStringLiteral("@a.sv4"), QStringLiteral("@b.sv4")}
            << QStringList{QStringLiteral("a.sv4=1")} << 1;
        QTest::newRow("stop over file errors, whatever the order")
            << QStringList{QStringLiteral("@a.sv4"), QStringLiteral("@b.sv4")}
            << QStringList{QStringLiteral("a.sv4=2"), QStringLiteral("b.sv4=1")} << 2;
        QTest::newRow("file errors over cancelled")
            << QStringList{QStringLiteral("@a.sv4"), QStringLiteral("@b.sv4")}
            << QStringList{QStringLiteral("a.sv4=3"), QStringLiteral("b.sv4=1")} << 1;
        QTest::newRow("cancelled over already running")
            << QStringList{QStringLiteral("@a.sv4"), QStringLiteral("@b.sv4")}
            << QStringList{QStringLiteral("a.sv4=4"), QStringLiteral("b.sv4=3")} << 3;
        QTest::newRow("already running alone")
            << QStringList{QStringLiteral("@a.sv4")} << QStringList{QStringLiteral("a.sv4=4")} << 4;
        QTest::newRow("group code") << QStringList{QStringLiteral("@g.sg4")}
                                    << QStringList{QStringLiteral("g.sg4=1")} << 1;
        // A missing file counts as a stop (2), even though a.sv4 then succeeds with 0.
        QTest::newRow("missing file is a stop")
            << QStringList{QStringLiteral("@missing.sv4"), QStringLiteral("@a.sv4")} << QStringList{} << 2;
        QTest::newRow("job dialog cancelled")
            << QStringList{QStringLiteral("/SelectFile")} << QStringList{} << 3;
        QTest::newRow("critical group missing")
            << QStringList{QStringLiteral("/criticalRun")} << QStringList{} << 2;
        // The fake wizard only logs, yet the row expects a stop (2) from processCommandLine.
        QTest::newRow("restore wizard without a screen")
            << QStringList{QStringLiteral("@r.rg4")} << QStringList{} << 2;
        QTest::newRow("resident engine")
            << QStringList{QStringLiteral("@a.sv4"), QStringLiteral("/persistent")} << QStringList{} << 0;
    }
    void exitCodeIsTheWorstOutcome()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, codes);
        QFETCH(int, exitCode);
        for (QString &a : args) {
            if (a.startsWith(QLatin1Char('@')))
                a = path(a.mid(1));
        }
        m_actions.codes.clear();
        // "a.sv4=2" splits at the first '=' into the key "a.sv4" and the value 2.
        for (const QString &pair : std::as_const(codes))
            m_actions.codes.insert(pair.section(QLatin1Char('='), 0, 0),
                                   pair.section(QLatin1Char('='), 1).toInt());
        // Starting at -1 means a code that processCommandLine never writes fails every row.
        int code = -1;
        const StartupResult result = processCommandLine(CommandLine(args), m_actions, m_env, &code);
        // A resident engine reports its runs through the bus, never through its exit code.
        QCOMPARE(result == StartupResult::StayResident ? 0 : code, exitCode);
        // Cleared so that later tests see every run return 0.
        m_actions.codes.clear();
    }

    // `/restoreto` takes the next argument as its folder whatever it looks like: a one-word
    // folder such as "/about" is neither a switch nor a file, and the files are restored, not run.
    void restoreToTakesTheFolderAfterIt_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("job file") << QStringList{QStringLiteral("@x.sv4"), QStringLiteral("/restoreto"),
                                                 QStringLiteral("/srv/restored")}
                                  << QStringList{QStringLiteral("restoreto x.sv4 /srv/restored 0 ")} << 0;
        QTest::newRow("folder named like a switch")
            << QStringList{QStringLiteral("@r.rg4"), QStringLiteral("/restoreto"), QStringLiteral("/about")}
            << QStringList{QStringLiteral("restoreto r.rg4 /about 0 ")} << 0;
        // `/passwordfile` also consumes the next argument, so "/pw" is its file, and the flags may
        // come in any order around the job file.
        QTest::newRow("overwrite and password file, any order")
            << QStringList{QStringLiteral("/passwordfile"), QStringLiteral("/pw"),
                           QStringLiteral("/RESTORETO"),    QStringLiteral("out"),
                           QStringLiteral("/overwrite"),    QStringLiteral("@r.rg4")}
            << QStringList{QStringLiteral("restoreto r.rg4 out 1 /pw")} << 0;
        // b.sv4 returns 1 from the table filled in the test method, so the worst of 0 and 1 gives
        // 1.
        QTest::newRow("worst code of several files")
            << QStringList{QStringLiteral("@a.sv4"), QStringLiteral("@b.sv4"), QStringLiteral("/restoreto"),
                           QStringLiteral("out")}
            << QStringList{QStringLiteral("restoreto a.sv4 out 0 "), QStringLiteral("restoreto b.sv4 out 0 ")}
            << 1;
        // Without a folder nothing is restored: a usage box, then a stop code.
        QTest::newRow("no folder") << QStringList{QStringLiteral("@r.rg4"), QStringLiteral("/restoreto")}
                                   << QStringList{QStringLiteral(
                                          "box Usage : svkernel FICHIER.SV4|FICHIER.RG4 /restoreto DOSSIER "
                                          "[/overwrite] [/passwordfile FICHIER]")}
                                   << 2;
        QTest::newRow("missing file") << QStringList{QStringLiteral("@nothere.rg4"),
                                                     QStringLiteral("/restoreto"), QStringLiteral("out")}
                                      << QStringList{QStringLiteral("box Fichier non trouvé : \"%1\"")
                                                         .arg(path(QStringLiteral("nothere.rg4")))}
                                      << 2;
    }
    void restoreToTakesTheFolderAfterIt()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, expected);
        QFETCH(int, exitCode);
        for (QString &a : args) {
            if (a.startsWith(QLatin1Char('@')))
                a = path(a.mid(1));
        }
        // Set for every row but only affects the row that restores b.sv4.
        m_actions.codes.insert(QStringLiteral("b.sv4"), 1);
        int code = -1;
        processCommandLine(CommandLine(args), m_actions, m_env, &code);
        m_actions.codes.clear();
        QCOMPARE(m_actions.log, expected);
        QCOMPARE(code, exitCode);
    }

    // The engine copy beside a backup restores that backup: without a file, `/restoreto` takes
    // the one restore settings file beside the program (several are a question only the user can
    // answer), and a bare name is also looked for there.
    void restoreToTakesTheCopyBesideTheProgram_data()
    {
        QTest::addColumn<QStringList>("beside");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected"); // the start of the one line logged
        QTest::addColumn<int>("exitCode");
        // The ".RL4" listing beside the program is not a candidate, so "Docs.RG4" is the one copy.
        QTest::newRow("one copy") << QStringList{QStringLiteral("Docs.RG4"), QStringLiteral("Docs.RL4")}
                                  << QStringList{QStringLiteral("/restoreto"), QStringLiteral("out")}
                                  << QStringLiteral("restoreto Docs.RG4 out 0 ") << 0;
        // Extensions match in any case, so "B.rg4" makes two candidates and the choice ends in a
        // stop.
        QTest::newRow("several copies") << QStringList{QStringLiteral("A.RG4"), QStringLiteral("B.rg4")}
                                        << QStringList{QStringLiteral("/restoreto"), QStringLiteral("out")}
                                        << QStringLiteral("box Plusieurs copies sont rangées dans") << 2;
        QTest::newRow("no copy") << QStringList{QStringLiteral("Docs.RL4")}
                                 << QStringList{QStringLiteral("/restoreto"), QStringLiteral("out")}
                                 << QStringLiteral("box Usage : svkernel") << 2;
        // A bare name is looked up beside the program rather than in the working folder.
        QTest::newRow("bare name of a copy beside")
            << QStringList{QStringLiteral("A.RG4"), QStringLiteral("B.RG4")}
            << QStringList{QStringLiteral("B.RG4"), QStringLiteral("/restoreto"), QStringLiteral("out")}
            << QStringLiteral("restoreto B.RG4 out 0 ") << 0;
    }
    void restoreToTakesTheCopyBesideTheProgram()
    {
        QFETCH(QStringList, beside);
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        QFETCH(int, exitCode);
        // A fresh program folder for each row, removed when it goes out of scope.
        QTemporaryDir program;
        QVERIFY(program.isValid());
        for (const QString &name : beside) {
            QFile file(program.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // A copy, so m_env keeps pointing at "bin" for the other tests.
        StartupEnv env = m_env;
        env.programDir = program.path() + QLatin1Char('/');
        int code = -1;
        processCommandLine(CommandLine(args), m_actions, env, &code);
        // Each row logs exactly one line, either the restore or the message box.
        QCOMPARE(m_actions.log.size(), 1);
        QVERIFY2(m_actions.log.first().startsWith(expected), qPrintable(m_actions.log.first()));
        QCOMPARE(code, exitCode);
    }

    void notYetAvailableIsNeverASilentSuccess()
    {
        // A base EngineActions without overrides. Its default reaches the message box through the
        // EngineUi singleton, and that box appears in m_actions.log only because m_ui logs there.
        EngineActions plain;
        plain.decryptWindow();
        QCOMPARE(m_actions.log,
                 QStringList{QStringLiteral("box Cette fonction n'est pas encore disponible.")});
    }
};

// Runs the test object without a GUI application.
QTEST_GUILESS_MAIN(TestStartup)
#include "TestStartup.moc"

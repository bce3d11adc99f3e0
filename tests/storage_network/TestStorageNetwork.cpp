/*
 * Tests the engine's network-drive and WebDrive storage code by pointing it at shell scripts
 * installed in a temporary folder. The areas covered are share address conversion, mounting a
 * share and mapping a drive letter to its folder, matching gvfs mount folders, unmounting, the
 * manual connection retry loop, WebDrive command lines and temporary sites, restore-time offers, a
 * full job run on a network letter, and the connection form. initTestCase stores the script paths
 * in the mount, unmount and WebDrive settings and exports SV_NET_LOG and SV_WD_LOG; tests then
 * compare the lines in those logs with the calls they expect. init clears the logs, the mounts
 * folder, four letters, SV_WD_CODE and the manual connection hook before each test, so results
 * don't depend on test order. AnsweringUi and TypedConnection play the user from queues and record
 * what the engine showed.
 */
#include "TestFiles.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "engine/core/JobRun.h"
#include "engine/core/StoragePhases.h"
#include "engine/storage/NetDrives.h"
#include "engine/storage/StorageInstall.h"
#include "engine/storage/WebDriveOps.h"
#include "engine/storage/forms/NetConnectForm.h"
#include "platform/DriveLetters.h"
#include "platform/Registry.h"
#include "shared/FastReg.h"
#include "shared/Scrambler.h"
#include "shared/WebDrive.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sqlite3.h>

using namespace sv::engine;
using sv::platform::DriveLetters;
using sv::platform::Registry;
using sv::platform::RegRoot;
using sv::platform::RegValue;

namespace {

// Message boxes answered from a list (No when it runs out), their texts kept.
class AnsweringUi : public EngineUi
{
public:
    // Consumed front to back, one per messageBox call; once empty every further question gets
    // MsgAnswer::No, so a test that queues one Yes sees No for a second question.
    QList<MsgAnswer> answers;
    // Question texts in call order; tests compare them with the engine's message constants to
    // prove which questions were asked and how many times.
    QStringList questions;
    // Wait windows requested, in order; tests expect NetConnect around a mount and NetDisconnect
    // around an unmount.
    QList<WaitKind> waits;
    MsgAnswer messageBox(const QString &, const QString &text, MsgIcon, MsgButtons) override
    {
        questions << text;
        return answers.isEmpty() ? MsgAnswer::No : answers.takeFirst();
    }
    // The remaining overrides do nothing or return empty strings; none of these tests reaches a
    // file dialog or the end window.
    void endWindow(const EndWindowCall &) override {}
    QString chooseRestoreFile(const QStringList &) override { return {}; }
    QString openFileDialog(const QString &, const QString &, const QString &) override { return {}; }
    void showWait(WaitKind kind) override { waits << kind; }
};

// The manual connection window, answered from a list (cancelled when it runs out).
class TypedConnection : public NetManualConnection
{
public:
    // Returned one per ask call, in order; a default-constructed mapping is returned once the list
    // is used up.
    QList<NetManualMapping> typed;
    // The mapping the engine offered each time the window opened, so a test can check that a retry
    // offers what was typed in the previous attempt.
    QList<NetManualMapping> shown;
    NetManualMapping ask(const NetManualMapping &current) override
    {
        shown << current;
        return typed.isEmpty() ? NetManualMapping() : typed.takeFirst();
    }
};

// Stand-ins for the desktop's mount and unmount commands and for WebDrive: fake-*.sh beside this
// test.
using sv::test::installScript;

// Returns an empty list when the file can't be opened, so a log that was never written reads as
// "no calls made"; init deletes both logs for that reason.
QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The mount folder for \\srv\data, named in gvfs's smb-share:server=...,share=... form; tests
// create it to make the share look mounted, and compare mapped letters against it.
QString mountedShare()
{
    return NetMountsFolder() + QStringLiteral("/smb-share:server=srv,share=data");
}

// Builds one side's network options with use set; ask enables the manual connection offer after a
// failed mount, and unmount marks the share for release by NetUnmountAll.
TNetDriveOptions side(QChar letter, const QString &path, const QString &password, bool ask = false,
                      bool unmount = false)
{
    TNetDriveOptions d;
    d.use = true;
    d.askManualConnection = ask;
    d.unmountAtEnd = unmount;
    d.letter = letter;
    d.path = path;
    d.password = password;
    return d;
}

// Fixed job GUID: both the WebDrive temporary site name and the stored password encoding are
// derived from it, so every test that compares either must use this same value.
const QString kGuid = QStringLiteral("{0F3E6B43-6C0B-4C1F-9D7E-5A1B2C3D4E5F}");

} // namespace

// Registers MsgAnswer so it can be a QTest data column in manualConnectionRefused_data.
Q_DECLARE_METATYPE(sv::engine::MsgAnswer)

class TestStorageNetwork : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path exported as SV_NET_LOG; the mount and unmount scripts append their lines here.
    QString m_netLog;
    // Path exported as SV_WD_LOG, read back to check the webdrive command lines.
    QString m_wdLog;

    QStringList netLog() const { return readLines(m_netLog); }

private slots:
    // Runs once; the environment variables are set before any script can run, and the settings
    // written here persist for every test.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_netLog = m_dir.filePath(QStringLiteral("net.log"));
        m_wdLog = m_dir.filePath(QStringLiteral("wd.log"));
        qputenv("SV_NET_LOG", m_netLog.toUtf8());
        qputenv("SV_WD_LOG", m_wdLog.toUtf8());
        // The space in this file name checks that the quoted program path in the mount setting is
        // kept as one argument.
        const QString mount = m_dir.filePath(QStringLiteral("fake mount.sh"));
        const QString unmount = m_dir.filePath(QStringLiteral("fake-unmount.sh"));
        const QString webdrive = m_dir.filePath(QStringLiteral("webdrive"));
        QVERIFY(installScript(QStringLiteral("fake-mount.sh"), mount));
        QVERIFY(installScript(QStringLiteral("fake-unmount.sh"), unmount));
        QVERIFY(installScript(QStringLiteral("fake-webdrive.sh"), webdrive));
        // The setting is a command line of its own: a quoted program path and its arguments.
        QVERIFY(sv::shared::writeSetting(NetSetting::MountCmd, QStringLiteral("\"%1\"").arg(mount)));
        // The unmount script runs through /bin/sh with a fixed -u argument, which is why every
        // expected unmount log starts with "unmount:-u" before the share address.
        QVERIFY(
            sv::shared::writeSetting(NetSetting::UnmountCmd, QStringLiteral("/bin/sh %1 -u").arg(unmount)));
        // webDriveUnknownDoesNothing clears this setting and writes this same path back
        // afterwards.
        QVERIFY(sv::shared::writeSetting(sv::shared::Setting::WebDriveAppPath, webdrive));
    }

    void init()
    {
        QFile::remove(m_netLog);
        QFile::remove(m_wdLog);
        // With the mounts folder gone every share looks unmounted; a test that needs a share
        // present creates its folder itself.
        QDir(NetMountsFolder()).removeRecursively();
        DriveLetters drives;
        // Results are ignored because a letter may not be mapped; N and U are not in this list, so
        // the tests that use them remove them themselves.
        for (char c : {'S', 'T', 'W', 'Y'})
            (void)drives.removeLetter(QLatin1Char(c));
        // Only webDriveCommandLines sets the webdrive script's exit code; clearing it keeps one
        // row's code from reaching later tests.
        qunsetenv("SV_WD_CODE");
        // With a null hook NetMountAll has no manual window to open unless a test installs one.
        setNetManualConnection(nullptr);
    }

    void shareAddresses_data()
    {
        QTest::addColumn<QString>("share");
        QTest::addColumn<QString>("url");
        QTest::newRow("unc") << QStringLiteral("\\\\srv\\data") << QStringLiteral("smb://srv/data");
        QTest::newRow("forward slashes") << QStringLiteral("//srv/data/") << QStringLiteral("smb://srv/data");
        QTest::newRow("space in the share")
            << QStringLiteral("\\\\srv\\mes docs") << QStringLiteral("smb://srv/mes%20docs");
        QTest::newRow("folder below the share")
            << QStringLiteral("\\\\srv\\data\\sub") << QStringLiteral("smb://srv/data");
        QTest::newRow("address kept")
            << QStringLiteral("sftp://host/home") << QStringLiteral("sftp://host/home");
        QTest::newRow("no server") << QStringLiteral("\\\\srv") << QString();
        // Text starting like an option must not reach the mount command, so it yields no address
        // at all.
        QTest::newRow("option-like text") << QStringLiteral("-u /") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void shareAddresses()
    {
        QFETCH(QString, share);
        QFETCH(QString, url);
        QCOMPARE(NetShareUrl(share), url);
    }

    // The log shows the share's address as the only argument and the session user name and
    // password answered on the script's input.
    void mountMapsTheLetterAndFeedsThePasswordOnInput()
    {
        AnsweringUi ui;
        QVERIFY(NetMount(QStringLiteral("S:"), QStringLiteral("\\\\SRV\\Data"), QStringLiteral("s3cret"),
                         true, &ui));
        // Mapped folders are stored with a trailing slash.
        QCOMPARE(DriveLetters().folderForLetter(QLatin1Char('S')), mountedShare() + QLatin1Char('/'));
        // The share's address is the only argument; the session's user name and the password
        // went through the prompts (the domain keeps its default).
        QCOMPARE(netLog(),
                 (QStringList{QStringLiteral("arg:smb://srv/Data"),
                              QStringLiteral("answers:%1||s3cret").arg(sv::platform::currentUserName())}));
        // This call passes true and the ui, and exactly one NetConnect wait window is shown.
        QCOMPARE(ui.waits, QList<WaitKind>{WaitKind::NetConnect});
    }

    void shareAlreadyMountedCountsAsDone()
    {
        // Created before the mount so the share counts as present although the script rejects
        // "faux".
        QVERIFY(QDir().mkpath(mountedShare()));
        // The command fails (wrong password), but the share is there: the letter maps to it.
        QVERIFY(
            NetMount(QStringLiteral("T"), QStringLiteral("\\\\srv\\data"), QStringLiteral("faux"), false));
        QCOMPARE(DriveLetters().folderForLetter(QLatin1Char('T')), mountedShare() + QLatin1Char('/'));
    }

    // gvfs shows its mounts in its runtime folder, and in its cache folder when its environment
    // has none: a share mounted there is found, mapped, and unmounted.
    void findsTheShareWithoutARuntimeFolder_data()
    {
        QTest::addColumn<bool>("runtime");
        QTest::addColumn<bool>("cacheHome");
        QTest::addColumn<QString>("gvfs"); // relative to HOME when it starts with "~"
        QTest::newRow("runtime folder") << true << true << "$XDG_RUNTIME_DIR/gvfs";
        QTest::newRow("cache folder") << false << true << "$XDG_CACHE_HOME/gvfs";
        QTest::newRow("cache in the home") << false << false << "~/.cache/gvfs";
    }

    void findsTheShareWithoutARuntimeFolder()
    {
        QFETCH(bool, runtime);
        QFETCH(bool, cacheHome);
        QFETCH(QString, gvfs);
        // The XDG values are saved first; mounting, unmounting and restoring all happen before any
        // assertion, so a failing check can't leave these variables unset for later tests.
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
        // Placeholders are expanded from the saved values before unsetting; for example
        // "~/.cache/gvfs" becomes the home path followed by "/.cache/gvfs".
        gvfs.replace(QStringLiteral("$XDG_RUNTIME_DIR"), QString::fromUtf8(savedRuntime));
        gvfs.replace(QStringLiteral("$XDG_CACHE_HOME"), QString::fromUtf8(savedCache));
        gvfs.replace(QStringLiteral("~"), QDir::homePath());
        if (!runtime)
            qunsetenv("XDG_RUNTIME_DIR");
        if (!cacheHome)
            qunsetenv("XDG_CACHE_HOME");
        const bool mounted =
            NetMount(QStringLiteral("S:"), QStringLiteral("\\\\srv\\data"), QStringLiteral("s3cret"), false);
        const QString folder = DriveLetters().folderForLetter(QLatin1Char('S'));
        // Cleared so only the unmount's lines are compared below.
        QFile::remove(m_netLog);
        NetUnmount(QStringLiteral("S"));
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("XDG_CACHE_HOME", savedCache);
        // Checked after the environment is restored; false shows the unmount removed the mount
        // folder.
        const bool shareLeft = QFileInfo::exists(gvfs + QStringLiteral("/smb-share:server=srv,share=data"));
        // Removed here because init only clears the mounts folder of the environment it runs in.
        QDir(gvfs).removeRecursively();

        QVERIFY(mounted);
        QCOMPARE(folder, gvfs + QStringLiteral("/smb-share:server=srv,share=data/"));
        // Unmounted by its address, and the letter is gone.
        QCOMPARE(netLog(),
                 (QStringList{QStringLiteral("unmount:-u"), QStringLiteral("unmount:smb://srv/data")}));
        QVERIFY(!shareLeft);
        QVERIFY(DriveLetters().folderForLetter(QLatin1Char('S')).isEmpty());
    }

    // A share is only the mount of the same server and share, on the same port, for the same user
    // when the address names one; the unmount names that same mount.
    void matchesTheMountOfTheShare_data()
    {
        // The mount folder name as gvfs would show it.
        QTest::addColumn<QString>("mount"); // the folder gvfs shows
        QTest::addColumn<QString>("share");
        // The address the unmount command must receive; an empty value means NetMountedFolder must
        // return an empty string.
        QTest::addColumn<QString>("unmount"); // empty: not the share's mount
        // The unmount address comes from the mount folder's lowercase names, not from the typed
        // share.
        QTest::newRow("same share, names in another case") << "smb-share:server=srv,share=data"
                                                           << "\\\\SRV\\Data"
                                                           << "smb://srv/data";
        // A port in the folder name matches only an address giving the same port.
        QTest::newRow("port in the address") << "smb-share:port=4455,server=127.0.0.1,share=partage"
                                             << "smb://127.0.0.1:4455/partage"
                                             << "smb://127.0.0.1:4455/partage";
        // An address without a port does not match a mount made on another port.
        QTest::newRow("mount on another port") << "smb-share:port=4455,server=srv,share=data"
                                               << "\\\\srv\\data"
                                               << "";
        // A user named in the address must match the folder's user= part, and that user appears in
        // the unmount address.
        QTest::newRow("user in the address") << "smb-share:server=srv,share=data,user=bob"
                                             << "smb://bob@srv/data"
                                             << "smb://bob@srv/data";
        QTest::newRow("another user's mount") << "smb-share:server=srv,share=data,user=alice"
                                              << "smb://bob@srv/data"
                                              << "";
        QTest::newRow("another share") << "smb-share:server=srv,share=photos"
                                       << "\\\\srv\\data"
                                       << "";
        // A folder "below" the share that climbs out of it leads nowhere.
        QTest::newRow("folder out of the share") << "smb-share:server=srv,share=data"
                                                 << "\\\\srv\\data\\..\\..\\etc"
                                                 << "";
    }

    void matchesTheMountOfTheShare()
    {
        QFETCH(QString, mount);
        QFETCH(QString, share);
        QFETCH(QString, unmount);
        // Built from NetMountsFolder so it lies where NetMountedFolder looks.
        const QString folder = NetMountsFolder() + QLatin1Char('/') + mount;
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(NetMountedFolder(share), unmount.isEmpty() ? QString() : folder);
        if (unmount.isEmpty())
            return;
        // Mapped by hand so NetUnmount finds the mount through the letter.
        QVERIFY(DriveLetters().setLetter(QLatin1Char('S'), folder));
        NetUnmount(QStringLiteral("S:"));
        QCOMPARE(netLog(), (QStringList{QStringLiteral("unmount:-u"), QStringLiteral("unmount:") + unmount}));
        // The letter is removed along with the share.
        QVERIFY(!DriveLetters().driveExists(QLatin1Char('S')));
    }

    // A share path with a folder below the share maps the letter to that folder, as the drive
    // would show it: a job's "S:\X" lands in \\srv\data\Sauvegardes\X, not in \\srv\data\X.
    void folderBelowTheShareIsTheDrive()
    {
        // The subfolder must exist, because the letter maps to it rather than to the share's root.
        QVERIFY(QDir().mkpath(mountedShare() + QStringLiteral("/Sauvegardes")));
        QVERIFY(NetMount(QStringLiteral("S:"), QStringLiteral("\\\\srv\\data\\Sauvegardes"),
                         QStringLiteral("s3cret"), false));
        QCOMPARE(DriveLetters().folderForLetter(QLatin1Char('S')),
                 mountedShare() + QStringLiteral("/Sauvegardes/"));
        // The mount command still gets only the share's address; the subfolder only changes the
        // mapped folder.
        QCOMPARE(netLog().first(), QStringLiteral("arg:smb://srv/data"));
    }

    // A missing letter, a rejected password with no share folder present, and an unreachable
    // server each make NetMount return false.
    void mountFailures()
    {
        QVERIFY(!NetMount(QString(), QStringLiteral("\\\\srv\\data"), QStringLiteral("s3cret"), false));
        QVERIFY(
            !NetMount(QStringLiteral("S:"), QStringLiteral("\\\\srv\\data"), QStringLiteral("faux"), false));
        // A failed mount leaves no mapping behind.
        QVERIFY(!DriveLetters().driveExists(QLatin1Char('S')));
        QVERIFY(!NetMount(QStringLiteral("S:"), QStringLiteral("\\\\ailleurs\\x"), QStringLiteral("s3cret"),
                          false));
    }

    // The share is mounted but its letter cannot be written into the drive table: the letter
    // still leads to the folder it mapped before, so the mount must not count as done.
    void letterThatCannotBeMappedFails()
    {
        // The share's folder exists, so the mount succeeds despite the rejected password; only the
        // letter write can fail.
        QVERIFY(QDir().mkpath(mountedShare()));
        const QString before = m_dir.filePath(QStringLiteral("ancien"));
        QVERIFY(QDir().mkpath(before));
        // The earlier mapping that must survive the failed write.
        QVERIFY(DriveLetters().setLetter(QLatin1Char('U'), before));
        {
            // The hive refuses every change of a value from now on, as a damaged store would.
            sqlite3 *db = nullptr;
            // The settings hive is opened directly with SQLite so triggers can be added that abort
            // every insert and update on its vals table.
            QCOMPARE(sqlite3_open(QFile::encodeName(Registry::defaultHivePath()).constData(), &db),
                     SQLITE_OK);
            const char *refuse = "CREATE TRIGGER refuse_insert BEFORE INSERT ON vals "
                                 "BEGIN SELECT RAISE(ABORT, 'refusé'); END;"
                                 "CREATE TRIGGER refuse_update BEFORE UPDATE ON vals "
                                 "BEGIN SELECT RAISE(ABORT, 'refusé'); END;";
            QCOMPARE(sqlite3_exec(db, refuse, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        // Run while the triggers are in place; the triggers are dropped in the next block, before
        // any assertion can return early.
        const bool mounted =
            NetMount(QStringLiteral("U"), QStringLiteral("\\\\srv\\data"), QStringLiteral("faux"), false);
        {
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(Registry::defaultHivePath()).constData(), &db),
                     SQLITE_OK);
            QCOMPARE(sqlite3_exec(db, "DROP TRIGGER refuse_insert; DROP TRIGGER refuse_update;", nullptr,
                                  nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_close(db);
        }
        QVERIFY(!mounted);
        // The mapping made before the failed write is unchanged.
        QCOMPARE(DriveLetters().folderForLetter(QLatin1Char('U')), before + QLatin1Char('/'));
        // U is not among the letters init clears, so the test removes it itself.
        QVERIFY(DriveLetters().removeLetter(QLatin1Char('U')));
    }

    void refusedPasswordIsGivenOnce()
    {
        const QString again = m_dir.filePath(QStringLiteral("asks-again.sh"));
        QVERIFY(installScript(QStringLiteral("fake-mount-asks-again.sh"), again));
        // The previous mount command is saved so it can be written back after the mount.
        const QString previous = sv::shared::readSetting(NetSetting::MountCmd);
        QVERIFY(sv::shared::writeSetting(NetSetting::MountCmd, again));
        // The command would ask for ever: its input ends after the one password it was given.
        QVERIFY(
            !NetMount(QStringLiteral("S:"), QStringLiteral("\\\\srv\\data"), QStringLiteral("faux"), false));
        QVERIFY(sv::shared::writeSetting(NetSetting::MountCmd, previous));
        // A single tried line shows the password was written once and the script's input then
        // ended.
        QCOMPARE(netLog(), QStringList{QStringLiteral("tried:faux")});
    }

    // A failing source stops after one mount call; a good source followed by a failing destination
    // takes two.
    void unreachableShareWithoutManualOptionStops_data()
    {
        QTest::addColumn<bool>("sourceFails");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("mountCalls");
        QTest::newRow("source") << true << kNetSourceNotMounted << 1;
        QTest::newRow("destination") << false << kNetTargetNotMounted << 2;
    }
    void unreachableShareWithoutManualOptionStops()
    {
        QFETCH(bool, sourceFails);
        QFETCH(QString, error);
        QFETCH(int, mountCalls);
        TDuvarelRec rec;
        const QString bad = QStringLiteral("\\\\ailleurs\\partage");
        const QString good = QStringLiteral("\\\\srv\\data");
        // With ask left false no question is asked even when a mount fails.
        rec.options.net.source = side(QLatin1Char('S'), sourceFails ? bad : good, QStringLiteral("s3cret"));
        rec.options.net.target = side(QLatin1Char('T'), bad, QStringLiteral("s3cret"));
        AnsweringUi ui;
        QCOMPARE(NetMountAll(rec, &ui), error);
        QVERIFY(ui.questions.isEmpty());
        // After a failed source, the destination is not tried.
        QCOMPARE(netLog().filter(QStringLiteral("arg:")).size(), mountCalls);
    }

    // The first typed mapping carries a wrong password, so the question and window come back; the
    // second succeeds, and the record's target takes the typed letter and password so later phases
    // use them.
    void manualConnectionRetriesWithTheTypedValues()
    {
        TDuvarelRec rec;
        rec.options.net.target =
            side(QLatin1Char('T'), QStringLiteral("\\\\srv\\data"), QStringLiteral("faux"), true);
        AnsweringUi ui;
        // One Yes per question; a third question would get No.
        ui.answers = {MsgAnswer::Yes, MsgAnswer::Yes};
        TypedConnection window;
        // A wrong password first: the question comes back, then the right one.
        window.typed = {
            {QLatin1Char('W'), QStringLiteral("\\\\srv\\data"), QStringLiteral("encore faux"), false},
            {QLatin1Char('Y'), QStringLiteral("\\\\srv\\data"), QStringLiteral("s3cret"), false}};
        setNetManualConnection(&window);
        QCOMPARE(NetMountAll(rec, &ui), QString());
        QCOMPARE(ui.questions, QStringList(2, kNetTargetAskManual));
        QCOMPARE(window.shown.size(), 2);
        QCOMPARE(window.shown.at(0).letter, QLatin1Char('T'));
        // The second window opens with the letter typed the first time, not the record's original
        // T.
        QCOMPARE(window.shown.at(1).letter, QLatin1Char('W'));
        QCOMPARE(rec.options.net.target.letter, QLatin1Char('Y'));
        QCOMPARE(rec.options.net.target.password, QStringLiteral("s3cret"));
        // The typed letter Y is the one mapped.
        QVERIFY(DriveLetters().driveExists(QLatin1Char('Y')));
    }

    void manualConnectionRefused_data()
    {
        QTest::addColumn<MsgAnswer>("answer");
        QTest::addColumn<bool>("windowCancelled");
        QTest::newRow("no to the question") << MsgAnswer::No << false;
        QTest::newRow("window cancelled") << MsgAnswer::Yes << true;
    }
    // Either No is answered and the window never opens, or Yes is answered and the window returns
    // no mapping; both end with the source error after a single question.
    void manualConnectionRefused()
    {
        QFETCH(MsgAnswer, answer);
        QFETCH(bool, windowCancelled);
        TDuvarelRec rec;
        rec.options.net.source = side(QLatin1Char('S'), QStringLiteral("\\\\ailleurs\\x"), QString(), true);
        AnsweringUi ui;
        ui.answers = {answer};
        TypedConnection window;
        // In the No row a valid mapping is queued but never asked for, showing that No stops
        // before the window opens.
        if (!windowCancelled)
            window.typed = {
                {QLatin1Char('S'), QStringLiteral("\\\\srv\\data"), QStringLiteral("s3cret"), false}};
        setNetManualConnection(&window);
        QCOMPARE(NetMountAll(rec, &ui), kNetSourceNotMounted);
        QCOMPARE(ui.questions, QStringList{kNetSourceAskManual});
        QCOMPARE(window.shown.size(), answer == MsgAnswer::Yes ? 1 : 0);
    }

    // Both sides use the same share, but only the source has the unmount flag set.
    void unmountAllFollowsTheUnmountFlags()
    {
        TDuvarelRec rec;
        rec.options.net.source =
            side(QLatin1Char('S'), QStringLiteral("\\\\srv\\data"), QStringLiteral("s3cret"), false, true);
        rec.options.net.target =
            side(QLatin1Char('T'), QStringLiteral("\\\\srv\\data"), QStringLiteral("s3cret"));
        // Called without a ui; the mounts need no question here.
        QCOMPARE(NetMountAll(rec), QString());
        QVERIFY(DriveLetters().driveExists(QLatin1Char('T')));
        QFile::remove(m_netLog);
        AnsweringUi ui;
        // With the wait window option set, the unmount shows a NetDisconnect wait through the ui.
        rec.options.internal.display.waitWindow = true;
        NetUnmountAll(rec, &ui);
        // One unmount of the shared address, made for S alone.
        QCOMPARE(netLog(),
                 (QStringList{QStringLiteral("unmount:-u"), QStringLiteral("unmount:smb://srv/data")}));
        QCOMPARE(DriveLetters().folderForLetter(QLatin1Char('S')), QString());
        QCOMPARE(ui.waits, QList<WaitKind>{WaitKind::NetDisconnect});
        // T keeps its letter (no unmount asked), though its folder went with the share.
        QVERIFY(!DriveLetters().folderForLetter(QLatin1Char('T')).isEmpty());
    }

    void unmountLeavesLocalLettersAlone()
    {
        // C: maps to "/", not to a mount, so no unmount command runs and the mapping stays.
        NetUnmount(QStringLiteral("C:"));
        QCOMPARE(DriveLetters().folderForLetter(QLatin1Char('C')), QStringLiteral("/"));
        QVERIFY(netLog().isEmpty());
    }

    // ---- WebDrive

    void webDriveCommandLines_data()
    {
        QTest::addColumn<bool>("existingSite");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("calls");
        // The temporary site's name is derived from kGuid, as is the registry key checked in the
        // test.
        const QString temp = sv::shared::WebDriveTempSiteName(kGuid);
        // Each logged line holds the script's arguments, each preceded by '|', so a space or quote
        // within one argument shows it was passed as a single argument.
        const QString tempMount =
            QStringLiteral("|/s:%1|/u:bob|/p:mot de \"passe\"|/pr:0|/url:ftp://ftp.example.org/"
                           "|/d:Y|/nosaveuserinfo")
                .arg(temp);
        // An existing site is mounted by its name and drive only, and unmounted by its letter with
        // /d.
        QTest::newRow("existing site")
            << true << 0 << QString()
            << QStringList{QStringLiteral("|/s:Mon site|/d:W"), QStringLiteral("|W:|/d")};
        // Exit codes 0 and 2 count as success; only code 1 is returned as kWebDriveMountError.
        QTest::newRow("existing site, other codes succeed")
            << true << 2 << QString()
            << QStringList{QStringLiteral("|/s:Mon site|/d:W"), QStringLiteral("|W:|/d")};
        QTest::newRow("existing site fails")
            << true << 1 << kWebDriveMountError
            << QStringList{QStringLiteral("|/s:Mon site|/d:W"), QStringLiteral("|W:|/d")};
        QTest::newRow("temporary site")
            << false << 0 << QString() << QStringList{tempMount, QStringLiteral("|Y:|/d")};
        // The unmount line is still logged when the mount fails, and phase.unmount is not called
        // in that case, so the mount itself releases the drive.
        QTest::newRow("temporary site fails")
            << false << 1 << kWebDriveMountError << QStringList{tempMount, QStringLiteral("|Y:|/d")};
    }
    void webDriveCommandLines()
    {
        QFETCH(bool, existingSite);
        QFETCH(int, code);
        QFETCH(QString, error);
        QFETCH(QStringList, calls);
        Registry reg;
        const QString siteKey = sv::shared::kWebDriveConnectionsKey + QStringLiteral("\\Mon site");
        // The existing site's drive value W: is what GetWebDriveLetter reads below; the 'X' passed
        // there is not used, since the log shows /d:W.
        QVERIFY(reg.writeValue(RegRoot::CurrentUser, siteKey,
                               RegValue::string(sv::shared::kWebDriveDriveNameValue, QStringLiteral("W:"))));
        const QString tempKey =
            sv::shared::kWebDriveConnectionsKey + QLatin1Char('\\') + sv::shared::WebDriveTempSiteName(kGuid);
        // WebDrive keeps the temporary site among its connections once it has mounted it.
        QVERIFY(reg.writeValue(RegRoot::CurrentUser, tempKey,
                               RegValue::string(sv::shared::kWebDriveDriveNameValue, QStringLiteral("Y"))));

        TDuvarelRec rec;
        rec.options.info.guid = kGuid;
        rec.options.internal.display.waitWindow = true;
        // Not created beforehand; a successful mount must leave it as a folder.
        rec.destination = m_dir.filePath(QStringLiteral("ftp/cible"));
        TWebDriveOptions &w = rec.options.webDrive;
        w.use = true;
        w.useCreated = existingSite;
        if (existingSite) {
            w.connectionName = QStringLiteral("Mon site");
            w.letter = sv::shared::GetWebDriveLetter(w.connectionName, QLatin1Char('X'));
        } else {
            w.server = QStringLiteral("ftp://ftp.example.org/");
            w.user = QStringLiteral("bob");
            w.password = QStringLiteral("mot de \"passe\"");
            w.letter = QLatin1Char('Y');
        }
        // Read by the webdrive script as its exit code.
        qputenv("SV_WD_CODE", QByteArray::number(code));

        AnsweringUi ui;
        WebDriveMountPhase phase(&ui);
        QCOMPARE(phase.mount(rec), error);
        if (error.isEmpty()) {
            QVERIFY(QFileInfo(rec.destination).isDir());
            phase.unmount(rec);
        }
        QCOMPARE(readLines(m_wdLog), calls);
        // Both waits appear in the failing rows too, since the mount's own cleanup shows the
        // disconnect wait.
        QCOMPARE(ui.waits, (QList<WaitKind>{WaitKind::NetConnect, WaitKind::NetDisconnect}));
        // The temporary site is gone, after an error too; an existing site stays.
        QCOMPARE(reg.keyExists(RegRoot::CurrentUser, tempKey), existingSite);
        QVERIFY(reg.keyExists(RegRoot::CurrentUser, siteKey));
        (void)reg.deleteKey(RegRoot::CurrentUser, sv::shared::kWebDriveConnectionsKey);
    }

    // With no application path set, mount returns no error and neither mount nor unmount runs the
    // script; the path is written back for later tests.
    void webDriveUnknownDoesNothing()
    {
        QVERIFY(sv::shared::writeSetting(sv::shared::Setting::WebDriveAppPath, QString()));
        TDuvarelRec rec;
        rec.options.webDrive.use = true;
        rec.options.webDrive.useCreated = true;
        rec.options.webDrive.letter = QLatin1Char('W');
        QCOMPARE(WebDriveMount(rec), QString());
        WebDriveUnmount(rec);
        QVERIFY(readLines(m_wdLog).isEmpty());
        QVERIFY(sv::shared::writeSetting(sv::shared::Setting::WebDriveAppPath,
                                         m_dir.filePath(QStringLiteral("webdrive"))));
    }

    // ---- restore offers

    void restoreMountOfferAsksForMissingDrives()
    {
        // The second argument enables questions: with true the missing drive is offered and No
        // leaves S unmapped, with false it is mounted at once.
        TDuvarelRec rec;
        rec.options.net.source =
            side(QLatin1Char('S'), QStringLiteral("\\\\srv\\data"), QStringLiteral("s3cret"));
        AnsweringUi ui;
        ui.answers = {MsgAnswer::No};
        RestoreMountOffer(rec, true, &ui);
        QCOMPARE(ui.questions, QStringList{kRestoreAskNetMount});
        QVERIFY(!DriveLetters().driveExists(QLatin1Char('S')));

        ui.questions.clear();
        RestoreMountOffer(rec, false, &ui); // without questions: mounted at once
        QVERIFY(ui.questions.isEmpty());
        QVERIFY(DriveLetters().driveExists(QLatin1Char('S')));
        // With S already present there is nothing to offer, so no question is asked.
        RestoreMountOffer(rec, true, &ui); // nothing missing: no question
        QVERIFY(ui.questions.isEmpty());
    }

    // The source share is marked for unmount and W is mapped to a local folder to act as the
    // WebDrive letter.
    void restoreUnmountOfferNoToFtpKeepsEverything()
    {
        TDuvarelRec rec;
        rec.options.net.source =
            side(QLatin1Char('S'), QStringLiteral("\\\\srv\\data"), QStringLiteral("s3cret"), false, true);
        QCOMPARE(NetMountAll(rec), QString());
        QVERIFY(DriveLetters().setLetter(QLatin1Char('W'), m_dir.path()));
        rec.options.webDrive.use = true;
        rec.options.webDrive.useCreated = true;
        rec.options.webDrive.letter = QLatin1Char('W');
        AnsweringUi ui;
        ui.answers = {MsgAnswer::No};
        RestoreUnmountOffer(rec, true, &ui);
        // No to the FTP question ends the offer: the network question never comes and S stays
        // mapped.
        QCOMPARE(ui.questions, QStringList{kRestoreAskFtpUnmount});
        QVERIFY(DriveLetters().driveExists(QLatin1Char('S')));

        ui.questions.clear();
        ui.answers = {MsgAnswer::Yes, MsgAnswer::Yes};
        RestoreUnmountOffer(rec, true, &ui);
        // With Yes twice, the FTP question comes first and the network question second; S is
        // unmounted and the webdrive unmount is logged.
        QCOMPARE(ui.questions, (QStringList{kRestoreAskFtpUnmount, kRestoreAskNetUnmount}));
        QVERIFY(!DriveLetters().driveExists(QLatin1Char('S')));
        QVERIFY(readLines(m_wdLog).contains(QStringLiteral("|W:|/d")));
    }

    // ---- the manual connection window

    // A job on a network drive's letter: the letter is mapped only when the run connects the
    // drive, and the backup lands on the mounted share, not in a folder named "N:\..." beside the
    // folder the engine was started in.
    void runOnNetworkDriveLetterWritesOnTheShare()
    {
        const QString source = m_dir.filePath(QStringLiteral("travail/Docs"));
        sv::test::writeFile(source + QStringLiteral("/lettre.txt"), "bonjour");
        (void)DriveLetters().removeLetter(QLatin1Char('N'));
        const QString job = m_dir.filePath(QStringLiteral("reseau.sv4"));
        // The destination uses the letter N, which only the network mount of \\srv\data gives a
        // folder; the password is stored encoded with the job's GUID, as the engine reads it.
        sv::test::writeJob(job, {{QStringLiteral("Infos/GUID"), kGuid},
                                 {QStringLiteral("Copy/Source"), source},
                                 {QStringLiteral("Copy/Destination"), QStringLiteral("N:\\Sauvegardes")},
                                 {QStringLiteral("Copy/Recursive"), QStringLiteral("2")},
                                 {QStringLiteral("Copy/NetworkDstOpt"), QStringLiteral("1")},
                                 {QStringLiteral("Copy/NetworkDstDrive"), QStringLiteral("N")},
                                 {QStringLiteral("Copy/NetworkDstPath"), QStringLiteral("\\\\srv\\data")},
                                 {QStringLiteral("Copy/NetworkDstPwd"),
                                  sv::shared::encodeStoredPassword(QStringLiteral("s3cret"), kGuid)},
                                 {QStringLiteral("RstOpt/Use"), QStringLiteral("0")}});
        // The run starts in an empty temporary folder, which must still be empty afterwards,
        // proving "N:\Sauvegardes" was not treated as a relative path.
        QTemporaryDir cwd;
        QVERIFY(cwd.isValid());
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(cwd.path()));
        AnsweringUi ui;
        StoragePhases phases;
        // installStoragePhases fills phases, and env.phases is how runJob reaches them.
        installStoragePhases(phases);
        JobRunEnv env;
        env.ui = &ui;
        env.phases = &phases;
        // Tray callbacks are no-ops; the test checks only files and the outcome.
        env.trayMessage = [](int, const QString &) {};
        env.trayActiveDir = [](const QString &) {};
        const bool outcome = runJob(job, false, QString(), env);
        // The current folder is put back before any assertion, so a failure can't leave it inside
        // cwd.
        QDir::setCurrent(previous);
        QVERIFY(outcome);
        // The source folder's name Docs is kept under the destination on the mounted share.
        QCOMPARE(sv::test::readFile(mountedShare() + QStringLiteral("/Sauvegardes/Docs/lettre.txt")),
                 QByteArray("bonjour"));
        QCOMPARE(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        (void)DriveLetters().removeLetter(QLatin1Char('N'));
    }

    void manualWindowShowsAndReturnsTheMapping()
    {
        // A lowercase letter is accepted and shown as "T:\" in the drive list.
        forms::TNetConnectForm form(
            {QLatin1Char('t'), QStringLiteral("\\\\srv\\data"), QStringLiteral("x"), false});
        QCOMPARE(form.windowTitle(), QStringLiteral("Connecter disque réseau"));
        auto *drive = form.findChild<QComboBox *>(QStringLiteral("cmbDrive"));
        auto *share = form.findChild<QLineEdit *>(QStringLiteral("lbeShare"));
        auto *password = form.findChild<QLineEdit *>(QStringLiteral("lbePassword"));
        QVERIFY(drive && share && password);
        // One entry per letter from A to Z, so index 25 is Z.
        QCOMPARE(drive->count(), 26);
        QCOMPARE(drive->itemText(0), QStringLiteral("A:\\"));
        QCOMPARE(drive->currentText(), QStringLiteral("T:\\"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        drive->setCurrentIndex(25);
        share->setText(QStringLiteral("\\\\autre\\partage"));
        password->setText(QStringLiteral("neuf"));
        // Posted with a zero delay, so the accept runs once exec's event loop starts and exec
        // returns without user input.
        QTimer::singleShot(0, &form, &QDialog::accept);
        form.exec();
        const NetManualMapping m = form.mapping();
        QVERIFY(!m.cancelled);
        QCOMPARE(m.letter, QLatin1Char('Z'));
        QCOMPARE(m.path, QStringLiteral("\\\\autre\\partage"));
        QCOMPARE(m.password, QStringLiteral("neuf"));

        // With no letter the drive list starts on its first entry.
        forms::TNetConnectForm none({QChar(), QString(), QString(), false});
        QCOMPARE(none.findChild<QComboBox *>(QStringLiteral("cmbDrive"))->currentIndex(), 0);
        QTimer::singleShot(0, &none, &QDialog::reject);
        none.exec();
        // Rejecting the window marks the returned mapping as cancelled.
        QVERIFY(none.mapping().cancelled);
    }
};

QTEST_MAIN(TestStorageNetwork)
#include "TestStorageNetwork.moc"

/*
 * Tests the platform layer: folders, temporary files, process launching, end actions, drive
 * letters and mounts, special folders, sound and D-Bus helpers. initTestCase points every end
 * action at a recorder script in the temporary folder, and cleanup puts the global hooks back
 * after each test: the fake mount source, the sound recorder, the recorder log and the end-action
 * variable. The registry-backed tests share one SQLite hive inside m_dir, which lives as long as
 * the test object. The D-Bus tests skip without a session bus, and dbusWithoutBus reruns this
 * executable with a broken bus address to run dbusWithoutBusBody alone.
 */
#include "TestFiles.h"
#include "platform/DBusHelpers.h"
#include "platform/DriveLetters.h"
#include "platform/EndAction.h"
#include "platform/Folders.h"
#include "platform/KnownFolders.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Sound.h"
#include "platform/TempFiles.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <unistd.h>

using namespace sv::platform;

namespace {

using sv::test::readFile;

// Creates missing parent folders first; returns false when opening fails or when fewer bytes than
// given were written.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Restores an environment variable when the scope ends, whatever the outcome of the test.
class EnvGuard
{
public:
    // Keeps both whether the variable existed and its value, because an unset variable and an
    // empty one are restored differently.
    explicit EnvGuard(const char *name)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name))
    {}
    // Puts the saved value back, or removes the variable when it did not exist at construction.
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    // Not copied, so the pointed-to name must outlive the guard.
    const char *m_name;
    bool m_had;
    QByteArray m_value;
};

// Serves the message object and an echo method on a second connection of this process, playing
// another program of the suite.
class Receiver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "Sarvio.IMessage")

public:
    // Returns a copy under the mutex, because Message may run in the receiver's thread while the
    // test thread polls.
    QList<QPair<int, int>> messages() const
    {
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }

public slots:
    // Exported on the bus; records each (p1, p2) pair in arrival order, which dbusMessagesAndCalls
    // checks.
    void Message(int p1, int p2)
    {
        QMutexLocker lock(&m_mutex);
        m_messages.append({p1, p2});
    }
    // The returned text becomes the D-Bus reply, e.g. "bonjour" gives "bonjour !".
    QString Echo(const QString &text) { return text + QStringLiteral(" !"); }

private:
    // mutable so the const messages() can lock it.
    mutable QMutex m_mutex;
    QList<QPair<int, int>> m_messages;
};

} // namespace

// Each private slot is one QTest test function; a slot ending in _data supplies the rows for the
// slot of the same name without it.
class TestPlatformServices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void folders();

    void tempFilesAreUniqueAndDeleted();

    void runAndWaitExitCodes_data();
    void runAndWaitExitCodes();
    void runAndWaitWorkingDirAndEvents();
    void runAndWaitFailures();
    void runShellCommand();

    void endActionThroughRecorder_data();
    void endActionThroughRecorder();
    void endActionCommandFromSetting();
    void endActionFailures();

    void resolveDrivePath_data();
    void resolveDrivePath();
    void driveTable();
    void parseMountInfo();
    void volumeSerial_data();
    void volumeSerial();
    void volumeNameAndSerialOfLetter();
    void removableDiscoveryKeepsLettersByUuid();

    void specialFolders_data();
    void specialFolders();

    void soundRequests();

    void dbusOwnNames();
    void dbusMessagesAndCalls();
    void dbusWithoutBus();
    // Not meant to run directly: it skips unless started as the child process of dbusWithoutBus.
    void dbusWithoutBusBody();
    void activationFile();

private:
    // One hive file shared by the end-action and drive tests; it stays across test functions
    // because m_dir lives as long as the object.
    QString hivePath() const { return m_dir.filePath(QStringLiteral("hive.sqlite")); }
    // The file the recorder script appends to; cleanup deletes it so each test starts with no log.
    QString recorderLog() const { return m_recorderDir + QStringLiteral("/actions.log"); }
    // The script path is quoted because its folder name has a space; %action% and %force% are
    // filled in by the end-action code, giving log lines such as "shutdown 1".
    QString recorderCommand() const
    {
        return QStringLiteral("\"%1/record end.sh\" %action% %force%").arg(m_recorderDir);
    }

    // Removed with all its content when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_recorderDir;
};

void TestPlatformServices::initTestCase()
{
    // Before anything else: every end action of this executable goes to a recorder script, so
    // no test can ever switch the machine off, even one that goes wrong.
    QVERIFY(m_dir.isValid());
    // The space in the folder name means the end-action command must keep the quoted script path
    // as one argument.
    m_recorderDir = m_dir.filePath(QStringLiteral("recorder dir"));
    const QString script = m_recorderDir + QStringLiteral("/record end.sh");
    // The script appends its two arguments, the action word and the force flag, to actions.log in
    // its own folder.
    QVERIFY(writeFile(script,
                      "#!/bin/sh\nprintf '%s %s\\n' \"$1\" \"$2\" >> \"$(dirname \"$0\")/actions.log\"\n"));
    // Owner execute permission lets the command run the script directly through its shebang line.
    QVERIFY(QFile::setPermissions(script,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    qputenv(kEndActionEnvVar, recorderCommand().toUtf8());

    // The folders below must be the temporary ones of tests/with-temp-home, never the real ones.
    if (qEnvironmentVariable("XDG_CONFIG_HOME").isEmpty() || qEnvironmentVariable("XDG_DATA_HOME").isEmpty())
        QFAIL("Run this test through tests/with-temp-home.");
}

// Runs after every test function, so a test that fails midway still leaves no fake mount source,
// no sound recorder, no log and the recorder command in the variable; endActionFailures replaces
// that variable.
void TestPlatformServices::cleanup()
{
    setMountSource({});
    setSoundRecorder({});
    QFile::remove(recorderLog());
    qputenv(kEndActionEnvVar, recorderCommand().toUtf8());
}

// The bin and help folders derive from the executable's folder, the user folder from XDG_DATA_HOME
// set by the temp-home wrapper; each ends with a slash.
void TestPlatformServices::folders()
{
    QCOMPARE(defaultBinDir(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    QCOMPARE(defaultUserDir(),
             QDir::cleanPath(qEnvironmentVariable("XDG_DATA_HOME")) + QStringLiteral("/Sarvio/"));
    // cleanPath resolves the "..", so a binary in /usr/bin expects /usr/share/doc/sarvio/.
    QCOMPARE(defaultHelpDir(), QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                               QStringLiteral("/../share/doc/sarvio")) +
                                   QLatin1Char('/'));
}

// Twenty default names must be distinct, exist as empty files directly in tempDir and start with
// SV.
void TestPlatformServices::tempFilesAreUniqueAndDeleted()
{
    const QString dir = tempDir();
    QVERIFY(dir.endsWith(QLatin1Char('/')));
    QVERIFY(QFileInfo(dir).isDir());

    QStringList made;
    for (int i = 0; i < 20; ++i) {
        const QString path = makeTempFileName();
        QVERIFY(!path.isEmpty());
        QVERIFY2(!made.contains(path), qPrintable(path));
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(QFileInfo(path).size(), 0);
        QCOMPARE(QFileInfo(path).absolutePath() + QLatin1Char('/'), dir);
        QVERIFY(QFileInfo(path).fileName().startsWith(QLatin1String("SV")));
        made.append(path);
    }
    const QString group = makeTempFileName(QStringLiteral("SV"), QStringLiteral(".SG4"));
    QVERIFY(group.endsWith(QLatin1String(".SG4")));
    QVERIFY(QFileInfo(group).isFile());
    // A prefix holding a path part is refused with an empty name instead of creating a file
    // outside tempDir.
    QVERIFY(makeTempFileName(QStringLiteral("../SV")).isEmpty());
    made.append(group);

    for (const QString &path : std::as_const(made))
        registerTempFile(path);
    registerTempFile(made.first()); // twice: one entry
    QFile::remove(made.last());     // already gone: no failure
    // made holds 21 paths: 20 default names plus the .SG4 one, so the duplicate registration added
    // nothing.
    QCOMPARE(registeredTempFiles().size(), made.size());

    // The file already removed by hand must not count as a failure.
    QVERIFY(deleteRegisteredTempFiles().isEmpty());
    for (const QString &path : std::as_const(made))
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    QVERIFY(registeredTempFiles().isEmpty());
}

// Each row pairs a shell script with the exit code runAndWait must report.
void TestPlatformServices::runAndWaitExitCodes_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("expected");
    QTest::newRow("success") << "exit 0" << 0;
    QTest::newRow("code 3") << "exit 3" << 3;
    QTest::newRow("code 255") << "exit 255" << 255;
    // The shell kills itself with signal 9, and the expected code is 128 + 9 = 137, as a shell
    // reports a signal death.
    QTest::newRow("killed") << "kill -9 $$" << 137;
}

void TestPlatformServices::runAndWaitExitCodes()
{
    QFETCH(QString, script);
    QFETCH(int, expected);
    // A sentinel, so a call that never writes the code fails the comparison.
    int code = -12345;
    QString error;
    // The error text is printed when the call fails.
    QVERIFY2(
        runAndWait(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, QString(), 20, &code, &error),
        qPrintable(error));
    QCOMPARE(code, expected);
    QVERIFY(error.isEmpty());
}

void TestPlatformServices::runAndWaitWorkingDirAndEvents()
{
    const QString work = m_dir.filePath(QStringLiteral("work dir"));
    QVERIFY(QDir().mkpath(work));
    // The timer can only fire while the wait lets the application handle its events.
    bool timerFired = false;
    // 50 ms is well inside the child's one-second sleep.
    QTimer::singleShot(50, this, [&timerFired] { timerFired = true; });
    int code = -1;
    // The script writes pwd into a file in the work folder, which shows the working folder took
    // effect.
    QVERIFY(runAndWait(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"), QStringLiteral("sleep 1; pwd > here.txt")}, work, 50, &code));
    QCOMPARE(code, 0);
    QVERIFY(timerFired);
    // Compared with the canonical path because the temporary folder may be reached through a
    // symbolic link.
    QCOMPARE(readFile(work + QStringLiteral("/here.txt")).trimmed(),
             QFileInfo(work).canonicalFilePath().toUtf8());

    // Arguments reach the program as they are, blanks and quotes included.
    const QString out = m_dir.filePath(QStringLiteral("args.txt"));
    // With sh -c, the word after the script becomes $0, here the output file, and the rest become
    // $@, each printed followed by |.
    QVERIFY(runAndWait(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"), QStringLiteral("printf '%s|' \"$@\" > \"$0\""), out,
                        QStringLiteral("a b"), QStringLiteral("\"q\""), QStringLiteral("$HOME;x")},
                       QString(), 20, &code));
    QCOMPARE(readFile(out), QByteArray("a b|\"q\"|$HOME;x|"));
}

void TestPlatformServices::runAndWaitFailures()
{
    // 77 must survive: a program that cannot start leaves the exit code untouched.
    int code = 77;
    QString error;
    QVERIFY(!runAndWait(m_dir.filePath(QStringLiteral("no-such-program")), {}, QString(), 20, &code, &error));
    QCOMPARE(code, 77);
    QVERIFY(!error.isEmpty());

    error.clear();
    // The program exists but the working folder does not; the error must name the folder.
    QVERIFY(!runAndWait(QStringLiteral("/bin/true"), {}, m_dir.filePath(QStringLiteral("no-such-dir")), 20,
                        &code, &error));
    QVERIFY(error.contains(QLatin1String("no-such-dir")));

    error.clear();
    // The fourth argument may be null; the failure must still fill the error.
    QVERIFY(
        !startDetached(m_dir.filePath(QStringLiteral("no-such-program")), {}, QString(), nullptr, &error));
    QVERIFY(!error.isEmpty());
}

void TestPlatformServices::runShellCommand()
{
    const QString work = m_dir.filePath(QStringLiteral("shell"));
    QVERIFY(QDir().mkpath(work));
    int code = -1;
    // true waits for the command; the pipe, the redirection and exit 4 show it runs through a
    // shell that reports its own exit code.
    QVERIFY(sv::platform::runShellCommand(QStringLiteral("echo bonjour | tr a-z A-Z > out.txt; exit 4"), true,
                                          &code, work));
    QCOMPARE(code, 4);
    QCOMPARE(readFile(work + QStringLiteral("/out.txt")), QByteArray("BONJOUR\n"));

    // 127 is the shell's code for a command not found; runShellCommand still succeeds because the
    // shell itself ran.
    QVERIFY(sv::platform::runShellCommand(QStringLiteral("no_such_command_for_sure_h2"), true, &code));
    QCOMPARE(code, 127);

    // false does not wait, so no code is asked for and the file is polled until it appears.
    QVERIFY(sv::platform::runShellCommand(QStringLiteral("echo detached > later.txt"), false, nullptr, work));
    QTRY_COMPARE(readFile(work + QStringLiteral("/later.txt")), QByteArray("detached\n"));
}

// number is the end action's numeric code; recorded is the line the recorder must append, empty
// when nothing should run.
void TestPlatformServices::endActionThroughRecorder_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QByteArray>("recorded");
    QTest::newRow("shutdown") << 1 << true << QByteArray("shutdown 1\n");
    QTest::newRow("reboot") << 2 << true << QByteArray("reboot 1\n");
    QTest::newRow("log off") << 3 << false << QByteArray("logoff 0\n");
    QTest::newRow("standby") << 4 << true << QByteArray("standby 1\n");
    QTest::newRow("hibernate") << 5 << true << QByteArray("hibernate 1\n");
    // 0 and an unknown 6 both map to no action: no error and no log line.
    QTest::newRow("none") << 0 << true << QByteArray();
    QTest::newRow("unknown number") << 6 << true << QByteArray();
}

void TestPlatformServices::endActionThroughRecorder()
{
    QFETCH(int, number);
    QFETCH(bool, force);
    QFETCH(QByteArray, recorded);
    // Confirms first that the variable set in initTestCase is the command in effect, so nothing
    // real can run.
    QCOMPARE(endActionCommand(hivePath()), recorderCommand());
    // An empty string means the action succeeded.
    QCOMPARE(executeEndAction(endActionFromNumber(number), force, hivePath()), QString());
    QCOMPARE(readFile(recorderLog()), recorded);
}

void TestPlatformServices::endActionCommandFromSetting()
{
    // Writes the command setting into the test hive under the key and value name the end-action
    // code reads.
    Registry registry(hivePath());
    QVERIFY2(registry.writeValue(
                 RegRoot::CurrentUser, endActionSettingKey(),
                 RegValue::string(QLatin1String(kEndActionValueName), QStringLiteral("setting %action%"))),
             qPrintable(registry.errorString()));
    {
        // Only read here: nothing is executed while the variable is away.
        EnvGuard guard(kEndActionEnvVar);
        qunsetenv(kEndActionEnvVar);
        QCOMPARE(endActionCommand(hivePath()), QStringLiteral("setting %action%"));
    }
    // The variable wins over the setting.
    QCOMPARE(endActionCommand(hivePath()), recorderCommand());
}

void TestPlatformServices::endActionFailures()
{
    const QString failing = m_recorderDir + QStringLiteral("/fail.sh");
    QVERIFY(writeFile(failing, "#!/bin/sh\nexit 3\n"));
    // The script exits with 3, so the error must name the action, in French, and the exit code.
    QVERIFY(QFile::setPermissions(failing, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    qputenv(kEndActionEnvVar, QStringLiteral("\"%1\" %action%").arg(failing).toUtf8());
    QString error = executeEndAction(EndAction::Reboot, true, hivePath());
    QVERIFY(error.contains(QStringLiteral("redémarrer")));
    QVERIFY(error.contains(QLatin1String("3")));

    // An unquoted path to a program that does not exist: the start itself fails.
    qputenv(kEndActionEnvVar, m_dir.filePath(QStringLiteral("missing-program %action%")).toUtf8());
    error = executeEndAction(EndAction::Shutdown, true, hivePath());
    QVERIFY(error.startsWith(QStringLiteral("Impossible d'éteindre l'ordinateur")));
}

// C defaults to the root and E is mapped to "drive e" by the test; any other form comes back
// unchanged with the flag false.
void TestPlatformServices::resolveDrivePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("resolved");
    // Ends with a slash because a mapped letter's folder is given back with one.
    const QString e = m_dir.filePath(QStringLiteral("drive e")) + QLatin1Char('/');
    QTest::newRow("C default") << "C:\\Users\\moi\\a.txt"
                               << "/Users/moi/a.txt" << true;
    QTest::newRow("lower case letter, slashes") << "c:/etc/x"
                                                << "/etc/x" << true;
    QTest::newRow("mapped letter") << "E:\\Sauvegardes\\Lundi\\" << e + "Sauvegardes/Lundi/" << true;
    QTest::newRow("root of the letter") << "e:\\" << e << true;
    QTest::newRow("letter alone") << "E:" << e << true;
    // A letter followed by no separator is taken from the letter's root: E:Docs\x gives drive
    // e/Docs/x.
    QTest::newRow("drive-relative") << "E:Docs\\x" << e + "Docs/x" << true;
    QTest::newRow("unmapped letter") << "Q:\\x\\y"
                                     << "Q:\\x\\y" << false;
    QTest::newRow("network path") << "\\\\serveur\\partage\\x"
                                  << "\\\\serveur\\partage\\x" << false;
    QTest::newRow("native path") << "/home/moi/x"
                                 << "/home/moi/x" << false;
    QTest::newRow("relative") << "dossier\\x"
                              << "dossier\\x" << false;
    // A digit before the colon is no drive letter.
    QTest::newRow("digit") << "1:\\x"
                           << "1:\\x" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
}

void TestPlatformServices::resolveDrivePath()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QFETCH(bool, resolved);
    DriveLetters drives(hivePath());
    // Lower-case e is accepted; the mapping is written to the shared hive.
    QVERIFY2(drives.setLetter(QLatin1Char('e'), m_dir.filePath(QStringLiteral("drive e"))),
             qPrintable(drives.errorString()));
    // Starts as the opposite of the expected value, so a call that never writes the flag fails the
    // check.
    bool wasResolved = !resolved;
    QCOMPARE(drives.resolveDrivePath(path, &wasResolved), expected);
    QCOMPARE(wasResolved, resolved);
}

void TestPlatformServices::driveTable()
{
    const QString hive = m_dir.filePath(QStringLiteral("table.sqlite"));
    DriveLetters drives(hive);
    // A fresh hive holds only C, mapped to the root.
    QCOMPARE(drives.letters(), QList<QChar>{QLatin1Char('C')});
    QCOMPARE(drives.folderForLetter(QLatin1Char('c')), QStringLiteral("/"));
    QVERIFY(drives.driveExists(QLatin1Char('C')));
    QVERIFY(!drives.driveExists(QLatin1Char('F')));
    QCOMPARE(drives.folderForLetter(QLatin1Char('F')), QString());

    const QString existing = m_dir.filePath(QStringLiteral("existing"));
    QVERIFY(QDir().mkpath(existing));
    // The extra trailing slashes are reduced to one, as the check on F shows.
    QVERIFY(drives.setLetter(QLatin1Char('f'), existing + QStringLiteral("//")));
    // A folder that does not exist may be mapped, but driveExists is then false.
    QVERIFY(drives.setLetter(QLatin1Char('G'), m_dir.filePath(QStringLiteral("missing"))));
    // A relative folder and a non-letter are refused.
    QVERIFY(!drives.setLetter(QLatin1Char('H'), QStringLiteral("relative/folder")));
    QVERIFY(!drives.setLetter(QLatin1Char('1'), existing));
    QCOMPARE(drives.folderForLetter(QLatin1Char('F')), existing + QLatin1Char('/'));
    QVERIFY(drives.driveExists(QLatin1Char('f')));
    QVERIFY(!drives.driveExists(QLatin1Char('G')));

    // Another process (another object over the same hive) sees the same table.
    DriveLetters other(hive);
    QCOMPARE(other.letters(), (QList<QChar>{QLatin1Char('C'), QLatin1Char('F'), QLatin1Char('G')}));
    // Each mapping is stored as a string value named after the upper-case letter under
    // drivesKey().
    const auto stored =
        Registry(hive).readValue(RegRoot::CurrentUser, DriveLetters::drivesKey(), QStringLiteral("F"));
    QVERIFY(stored.has_value());
    QCOMPARE(stored->type, RegType::Sz);

    QVERIFY(other.removeLetter(QLatin1Char('g')));
    QVERIFY(other.removeLetter(QLatin1Char('g'))); // absent: nothing to do
    // drives is never refreshed by hand, yet it must see the removal made through other.
    QCOMPARE(drives.letters(), (QList<QChar>{QLatin1Char('C'), QLatin1Char('F')}));
    // C can be moved elsewhere and comes back to "/" when removed.
    QVERIFY(drives.setLetter(QLatin1Char('C'), existing));
    QCOMPARE(drives.folderForLetter(QLatin1Char('C')), existing + QLatin1Char('/'));
    QVERIFY(drives.removeLetter(QLatin1Char('C')));
    QCOMPARE(drives.folderForLetter(QLatin1Char('C')), QStringLiteral("/"));
}

void TestPlatformServices::parseMountInfo()
{
    // Fields follow the mountinfo format: the fifth field is the mount point, and after the " - "
    // separator come the filesystem type and the source; \040 and \134 are the octal escapes for a
    // space and a backslash.
    const QString text = QStringLiteral("22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                        "30 22 0:25 / /tmp rw shared:2 master:1 - tmpfs tmpfs rw\n"
                                        "40 22 8:17 / /media/moi/MA\\040CLE rw,nosuid - vfat /dev/sdb1 rw\n"
                                        "garbage line\n"
                                        "41 30 0:26 / /tmp rw - tmpfs other rw\n"
                                        "42 22 8:33 /sub /mnt/back\\134slash rw - ext4 /dev/sdc1 rw\n");
    const QList<MountedVolume> volumes = sv::platform::parseMountInfo(text);
    // Six lines give four volumes: the garbage line is dropped and the second /tmp mount replaces
    // the first.
    QCOMPARE(volumes.size(), 4);
    QCOMPARE(volumes.at(0).mountPoint, QStringLiteral("/"));
    QCOMPARE(volumes.at(0).device, QStringLiteral("/dev/sda1"));
    QCOMPARE(volumes.at(0).fsType, QStringLiteral("ext4"));
    // The later mount on /tmp hides the first one.
    QCOMPARE(volumes.at(1).mountPoint, QStringLiteral("/tmp"));
    QCOMPARE(volumes.at(1).device, QStringLiteral("other"));
    QCOMPARE(volumes.at(2).mountPoint, QStringLiteral("/media/moi/MA CLE"));
    QCOMPARE(volumes.at(2).fsType, QStringLiteral("vfat"));
    QCOMPARE(volumes.at(3).mountPoint, QStringLiteral("/mnt/back\\slash"));

    // The system's own list parses and holds the root.
    bool hasRoot = false;
    // The real system table must parse and hold the root mount.
    for (const MountedVolume &volume : mountedVolumes())
        hasRoot = hasRoot || volume.mountPoint == QLatin1String("/");
    QVERIFY(hasRoot);
}

void TestPlatformServices::volumeSerial_data()
{
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("fsType");
    QTest::addColumn<quint32>("expected");
    // A FAT id of the form xxxx-xxxx is read as 32-bit hex without the dash.
    QTest::newRow("FAT serial") << "1234-ABCD"
                                << "vfat" << quint32(0x1234ABCD);
    // A UUID gives its first eight hex digits, here 0xF3A1B2C4, above 2^31, so the result must
    // stay unsigned.
    QTest::newRow("ext4 uuid, above 2^31") << "f3a1b2c4-0d1e-4f5a-9b8c-7d6e5f4a3b2c"
                                           << "ext4" << quint32(0xF3A1B2C4);
    // On NTFS (ntfs3 or fuseblk) a 16-digit serial keeps its low eight digits, 89ABCDEF; on other
    // types the high eight, 01234567.
    QTest::newRow("NTFS serial") << "0123456789ABCDEF"
                                 << "ntfs3" << quint32(0x89ABCDEF);
    QTest::newRow("NTFS through fuse") << "0123456789abcdef"
                                       << "fuseblk" << quint32(0x89ABCDEF);
    QTest::newRow("16 digits elsewhere") << "0123456789abcdef"
                                         << "ext4" << quint32(0x01234567);
    // Fewer than eight digits are read as they are: 7F gives 0x7F.
    QTest::newRow("short") << "7F"
                           << "iso9660" << quint32(0x7F);
    // No id, or no hex digit at all, gives 0.
    QTest::newRow("none") << ""
                          << "ext4" << quint32(0);
    QTest::newRow("no digit") << "zz-zz"
                              << "ext4" << quint32(0);
}

void TestPlatformServices::volumeSerial()
{
    QFETCH(QString, uuid);
    QFETCH(QString, fsType);
    QFETCH(quint32, expected);
    QCOMPARE(volumeSerialFromUuid(uuid, fsType), expected);
}

void TestPlatformServices::volumeNameAndSerialOfLetter()
{
    // Canonical so the mapped folders and the mount point are compared in the same form.
    const QString mount = QFileInfo(m_dir.path()).canonicalFilePath() + QStringLiteral("/volume");
    QVERIFY(QDir().mkpath(mount + QStringLiteral("/inside")));
    // The fake source parses a two-line table and adds the label and id that mountinfo does not
    // carry; a space in the temporary path is escaped as \040, as in the real table.
    setMountSource([mount] {
        QList<MountedVolume> volumes = sv::platform::parseMountInfo(
            QStringLiteral("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                           "40 22 8:17 / %1 rw - vfat /dev/sdb1 rw\n")
                .arg(QString(mount).replace(QLatin1Char(' '), QStringLiteral("\\040"))));
        volumes[0].label = QStringLiteral("SYSTEME");
        volumes[0].uuid = QStringLiteral("aaaaaaaa-0000-0000-0000-000000000000");
        volumes[1].label = QStringLiteral("Sauvegarde");
        volumes[1].uuid = QStringLiteral("9A3B-C4D5");
        return volumes;
    });
    DriveLetters drives(hivePath());
    QVERIFY(drives.setLetter(QLatin1Char('K'), mount + QStringLiteral("/inside")));
    // K's folder lies inside the fake vfat mount, so its label and FAT id apply: 9A3B-C4D5 gives
    // 0x9A3BC4D5.
    QCOMPARE(drives.volumeName(QLatin1Char('K')), QStringLiteral("Sauvegarde"));
    QCOMPARE(drives.volumeSerial(QLatin1Char('k')), quint32(0x9A3BC4D5));
    // A folder outside the mount belongs to the root filesystem.
    QVERIFY(drives.setLetter(QLatin1Char('L'), m_dir.path()));
    QCOMPARE(drives.volumeName(QLatin1Char('L')), QStringLiteral("SYSTEME"));
    // The root's UUID starts with aaaaaaaa, hence 0xAAAAAAAA.
    QCOMPARE(drives.volumeSerial(QLatin1Char('L')), quint32(0xAAAAAAAA));
    // No medium: a missing folder or an unmapped letter.
    QVERIFY(drives.setLetter(QLatin1Char('M'), mount + QStringLiteral("/gone")));
    QCOMPARE(drives.volumeName(QLatin1Char('M')), QString());
    QCOMPARE(drives.volumeSerial(QLatin1Char('M')), quint32(0));
    // A letter never mapped has no medium either.
    QCOMPARE(drives.volumeSerial(QLatin1Char('N')), quint32(0));
}

void TestPlatformServices::removableDiscoveryKeepsLettersByUuid()
{
    const QString hive = m_dir.filePath(QStringLiteral("removable.sqlite"));
    // Mounts as the fake mountinfo describes them, with the UUIDs a disk lookup would give.
    QString mountInfo;
    // Captures mountInfo by reference, so each later assignment changes what the next discovery
    // sees.
    setMountSource([&mountInfo] {
        QList<MountedVolume> volumes = sv::platform::parseMountInfo(mountInfo);
        for (MountedVolume &volume : volumes) {
            if (volume.device == QLatin1String("/dev/sdb1"))
                volume.uuid = QStringLiteral("AAAA-1111");
            else if (volume.device == QLatin1String("/dev/sdc1"))
                volume.uuid = QStringLiteral("bbbbbbbb-2222-3333-4444-555555555555");
            else if (volume.device == QLatin1String("/dev/sdd1"))
                volume.uuid = QStringLiteral("CCCC-3333");
        }
        return volumes;
    });
    // Only mounts under /media/testeur and /run/media/testeur count as this user's removable
    // volumes; other users' media, /mnt and the tmpfs over the media folder itself are left out.
    const QString root = QStringLiteral("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    const QString stick = QStringLiteral("40 22 8:17 / /media/testeur/STICK rw - vfat /dev/sdb1 rw\n");
    const QString disk =
        QStringLiteral("41 22 8:33 / /run/media/testeur/Disque\\040USB rw - ext4 /dev/sdc1 rw\n");
    const QString other = QStringLiteral("42 22 8:49 / /media/autre/X rw - vfat /dev/sde1 rw\n"
                                         "43 22 8:50 / /mnt/data rw - ext4 /dev/sdf1 rw\n"
                                         "44 22 8:51 / /media/testeur rw - tmpfs tmpfs rw\n");
    const QString fresh = QStringLiteral("45 22 8:65 / /media/testeur/NEW rw - vfat /dev/sdd1 rw\n");

    DriveLetters drives(hive);
    QVERIFY(drives.setLetter(QLatin1Char('E'), QStringLiteral("/srv/partage"))); // taken by the user

    mountInfo = root + stick + disk + other;
    // C is taken and D is free, so the stick gets D; E is the user's, so the disk gets F.
    QList<DriveAssignment> found = drives.discoverRemovableVolumes(QStringLiteral("testeur"));
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.at(0).letter, QLatin1Char('D'));
    QCOMPARE(found.at(0).folder, QStringLiteral("/media/testeur/STICK/"));
    QCOMPARE(found.at(1).letter, QLatin1Char('F'));
    QCOMPARE(found.at(1).folder, QStringLiteral("/run/media/testeur/Disque USB/"));
    QCOMPARE(drives.folderForLetter(QLatin1Char('D')), QStringLiteral("/media/testeur/STICK/"));
    QCOMPARE(drives.folderForLetter(QLatin1Char('E')), QStringLiteral("/srv/partage/"));
    // Backslashes become slashes under the mapped folder.
    QCOMPARE(drives.resolveDrivePath(QStringLiteral("F:\\Copies\\a.zip")),
             QStringLiteral("/run/media/testeur/Disque USB/Copies/a.zip"));

    // Running it again changes nothing.
    found = drives.discoverRemovableVolumes(QStringLiteral("testeur"));
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.at(0).letter, QLatin1Char('D'));
    QCOMPARE(found.at(1).letter, QLatin1Char('F'));

    // The stick leaves and a new one comes: D stays the stick's, the new one gets G.
    mountInfo = root + disk + fresh;
    found = drives.discoverRemovableVolumes(QStringLiteral("testeur"));
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.at(0).letter, QLatin1Char('F'));
    // D stays reserved for the absent stick's id, so the new volume skips D, E and F and gets G.
    QCOMPARE(found.at(1).letter, QLatin1Char('G'));
    // While its volume is away, D maps to no folder.
    QCOMPARE(drives.folderForLetter(QLatin1Char('D')), QString());
    QCOMPARE(drives.folderForLetter(QLatin1Char('G')), QStringLiteral("/media/testeur/NEW/"));

    // The stick comes back under another folder name, in a new process: its letter again.
    mountInfo = root + fresh + QString(stick).replace(QStringLiteral("STICK"), QStringLiteral("STICK1"));
    // A new object reads everything from the hive, so the link from volume id to letter must be
    // stored there.
    DriveLetters later(hive);
    found = later.discoverRemovableVolumes(QStringLiteral("testeur"));
    QCOMPARE(found.size(), 2);
    // Results follow the mount table order: the new volume comes before the stick.
    QCOMPARE(found.at(0).letter, QLatin1Char('G'));
    QCOMPARE(found.at(1).letter, QLatin1Char('D'));
    QCOMPARE(later.folderForLetter(QLatin1Char('D')), QStringLiteral("/media/testeur/STICK1/"));
    // The disk is not mounted, so F is freed, while the user's E stays.
    QCOMPARE(later.folderForLetter(QLatin1Char('F')), QString());
    QCOMPARE(later.folderForLetter(QLatin1Char('E')), QStringLiteral("/srv/partage/"));
}

void TestPlatformServices::specialFolders_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("expected"); // $HOME, $CONFIG, $DATA, $CACHE replaced
    QTest::newRow("Personal, from user-dirs") << csidl::Personal << "$HOME/Mes documents";
    // The create flag bit must not change the folder found.
    QTest::newRow("Personal with create flag") << (csidl::Personal | 0x8000) << "$HOME/Mes documents";
    // The music entry is absolute and lies outside $HOME, as written by specialFolders.
    QTest::newRow("Music, absolute entry") << csidl::MyMusic << "$HOME/../musique";
    QTest::newRow("Desktop") << csidl::Desktop << "$HOME/Bureau";
    QTest::newRow("Desktop directory") << csidl::DesktopDirectory << "$HOME/Bureau";
    // Pictures is missing from user-dirs.dirs and Video's line is commented out, so both fall back
    // to an English default under $HOME.
    QTest::newRow("Pictures, not listed") << csidl::MyPictures << "$HOME/Pictures";
    QTest::newRow("Video, commented out") << csidl::MyVideo << "$HOME/Videos";
    QTest::newRow("Templates") << csidl::Templates << "$HOME/Modèles";
    QTest::newRow("Profile") << csidl::Profile << "$HOME";
    QTest::newRow("AppData") << csidl::AppData << "$CONFIG";
    QTest::newRow("LocalAppData") << csidl::LocalAppData << "$DATA";
    QTest::newRow("Startup") << csidl::Startup << "$CONFIG/autostart";
    QTest::newRow("Programs") << csidl::Programs << "$DATA/applications";
    QTest::newRow("Internet cache") << csidl::InternetCache << "$CACHE";
    QTest::newRow("Favorites") << csidl::Favorites << "$DATA/Favorites";
    QTest::newRow("Windows") << csidl::Windows << "/usr";
    // Ids with no folder on this platform, and unknown ids, give an empty string.
    QTest::newRow("common desktop") << csidl::CommonDesktopDirectory << "";
    QTest::newRow("unknown") << 0x99 << "";
}

void TestPlatformServices::specialFolders()
{
    QFETCH(int, id);
    QFETCH(QString, expected);
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString config = QDir::cleanPath(qEnvironmentVariable("XDG_CONFIG_HOME"));
    // Writes a user-dirs.dirs file into the temporary config folder before each row.
    QVERIFY(writeFile(config + QStringLiteral("/user-dirs.dirs"),
                      QStringLiteral("# written by xdg-user-dirs-update\n"
                                     "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
                                     "XDG_DOCUMENTS_DIR=\"$HOME/Mes documents\"\n"
                                     "XDG_MUSIC_DIR=\"%1\"\n"
                                     "#XDG_VIDEOS_DIR=\"$HOME/Vidéos\"\n"
                                     "XDG_TEMPLATES_DIR=\"$HOME/Modèles\"\n")
                          .arg(QDir::cleanPath(home + QStringLiteral("/../musique")))
                          .toUtf8()));
    // The placeholders are filled here, so the data table holds no path of the test machine.
    expected.replace(QStringLiteral("$HOME"), home);
    expected.replace(QStringLiteral("$CONFIG"), config);
    expected.replace(QStringLiteral("$DATA"), QDir::cleanPath(qEnvironmentVariable("XDG_DATA_HOME")));
    expected.replace(QStringLiteral("$CACHE"), QDir::cleanPath(qEnvironmentVariable("XDG_CACHE_HOME")));
    // Both sides are cleaned, so $HOME/../musique is compared in its resolved form.
    QCOMPARE(specialFolder(id), QDir::cleanPath(expected));
    // For Personal, myDocuments must agree with specialFolder.
    if (id == csidl::Personal)
        QCOMPARE(myDocuments(), specialFolder(id));
}

void TestPlatformServices::soundRequests()
{
    QStringList played;
    // The recorder takes the place of real playback and collects each path that would be played.
    setSoundRecorder([&played](const QString &path) { played.append(path); });
    const QString wav = m_dir.filePath(QStringLiteral("fin.wav"));
    QVERIFY(writeFile(wav, QByteArray("RIFF")));
    playSoundAsync(wav);
    playSoundAsync(m_dir.filePath(QStringLiteral("absent.wav")));
    playSoundAsync(QString());
    playSoundAsync(m_dir.path()); // a folder is no sound
    // Only the existing file is played; the missing file, the empty path and the folder are
    // dropped without error.
    QCOMPARE(played, QStringList{wav});
}

void TestPlatformServices::dbusOwnNames()
{
    if (!sessionBusAvailable())
        QSKIP("No session bus (run under dbus-run-session).");
    const QString mine = QStringLiteral("Sarvio.Test.H2Single");
    QVERIFY(!isNameOwned(mine));
    QCOMPARE(ownerPid(mine), quint32(0));
    QVERIFY(ownName(mine));
    QVERIFY(isNameOwned(mine));
    // ownerPid reports this process for a name it holds.
    QCOMPARE(ownerPid(mine), quint32(getpid()));
    QVERIFY(ownName(mine)); // owning it already counts

    // Another program (a second connection) cannot take it, and we cannot take its names.
    QDBusConnection second =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("h2-second"));
    QVERIFY(second.isConnected());
    // registerService fails on a name already held by the other connection.
    QVERIFY(!second.registerService(mine));
    const QString theirs = QStringLiteral("Sarvio.Test.H2Other");
    QVERIFY(second.registerService(theirs));
    QVERIFY(isNameOwned(theirs));
    QVERIFY(!ownName(theirs));
    // Once the other connection lets the name go, ownName succeeds.
    QVERIFY(second.unregisterService(theirs));
    QVERIFY(ownName(theirs));

    QVERIFY(releaseName(mine));
    QVERIFY(releaseName(theirs));
    QVERIFY(!isNameOwned(mine));
    QDBusConnection::disconnectFromBus(QStringLiteral("h2-second"));

    // The old mutex names are not bus names and are refused instead of failing on the bus.
    QVERIFY(!ownName(QStringLiteral("Sarvio4CopyMngr")));
    // The console instance name is accepted as a bus name.
    QVERIFY(ownName(QLatin1String(kConsoleInstanceName)));
    QVERIFY(releaseName(QLatin1String(kConsoleInstanceName)));
}

void TestPlatformServices::dbusMessagesAndCalls()
{
    if (!sessionBusAvailable())
        QSKIP("No session bus (run under dbus-run-session).");
    const QString service = QStringLiteral("Sarvio.Test.H2Receiver");
    const QString path = QStringLiteral("/Receiver");
    const QString iface = QLatin1String(kMessageInterface);

    // Nobody owns the name: dropped at once, nothing started.
    QVERIFY(!sendMessage(service, path, iface, 10, 0));
    QVariant result;
    QString error;
    QVERIFY(!callMethod(service, path, iface, QStringLiteral("Echo"), {QStringLiteral("x")}, 2000, &result,
                        &error));
    QVERIFY(!error.isEmpty());

    // The receiver lives in a thread of its own, as it would in another program: a blocking call
    // from this thread must not wait on this thread's event loop.
    QThread thread;
    thread.start();
    Receiver receiver;
    // Moved before registration, so bus calls reach it in its own thread while this thread blocks.
    receiver.moveToThread(&thread);
    QDBusConnection second =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("h2-recv"));
    // ExportAllSlots puts Message and Echo on the bus under path.
    QVERIFY(second.registerObject(path, &receiver, QDBusConnection::ExportAllSlots));
    QVERIFY(second.registerService(service));

    QVERIFY(sendMessage(service, path, iface, 11, 14));
    QVERIFY(sendMessage(service, path, iface, 10, 0));
    // Delivery happens in the receiver's thread, so the count is polled until it reaches 2.
    QTRY_COMPARE(receiver.messages().size(), 2);
    // Messages arrive in the order they were sent.
    QCOMPARE(receiver.messages().at(0), qMakePair(11, 14));
    QCOMPARE(receiver.messages().at(1), qMakePair(10, 0));

    error.clear();
    QVERIFY2(callMethod(service, path, iface, QStringLiteral("Echo"), {QStringLiteral("bonjour")}, 5000,
                        &result, &error),
             qPrintable(error));
    QCOMPARE(result.toString(), QStringLiteral("bonjour !"));
    QVERIFY(error.isEmpty());

    // The object leaves the bus before its thread stops.
    second.unregisterService(service);
    second.unregisterObject(path);
    QDBusConnection::disconnectFromBus(QStringLiteral("h2-recv"));
    thread.quit();
    thread.wait();
}

void TestPlatformServices::dbusWithoutBus()
{
    // The same checks in a child process that has no session bus at all.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child sees SV_TEST_NO_BUS and runs the body; the bus address points at a socket path
    // that does not exist.
    env.insert(QStringLiteral("SV_TEST_NO_BUS"), QStringLiteral("1"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/h2-bus"));
    env.remove(QStringLiteral("DISPLAY"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Runs this same executable with a single test function named on its command line.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("dbusWithoutBusBody")});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    // A zero exit alone is not enough, because a skipped body also exits with 0, so the PASS line
    // is required.
    QVERIFY2(output.contains("PASS   : TestPlatformServices::dbusWithoutBusBody()"), output.constData());
}

void TestPlatformServices::dbusWithoutBusBody()
{
    // In a normal run, where a bus may be present, the body only skips.
    if (qEnvironmentVariable("SV_TEST_NO_BUS") != QLatin1String("1"))
        QSKIP("Runs in the child process of dbusWithoutBus.");
    // With no bus, each helper must fail without hanging: no owner, pid 0, no name taken or
    // released, no message and no call.
    QVERIFY(!sessionBusAvailable());
    QVERIFY(!isNameOwned(QLatin1String(kTrayService)));
    QCOMPARE(ownerPid(QLatin1String(kTrayService)), quint32(0));
    QVERIFY(!ownName(QLatin1String(kTrayInstanceName)));
    QVERIFY(!releaseName(QLatin1String(kTrayInstanceName)));
    QVERIFY(!sendMessage(QLatin1String(kTrayService), QLatin1String(kTrayPath), QLatin1String(kTrayInterface),
                         9, 0));
    QString error;
    // The result pointer may be null; the error text must still be filled.
    QVERIFY(!callMethod(QLatin1String(kEngineService), QLatin1String(kEnginePath),
                        QLatin1String(kEngineInterface), QStringLiteral("About"), {}, 1000, nullptr, &error));
    QVERIFY(!error.isEmpty());
}

void TestPlatformServices::activationFile()
{
    const QString expectedPath = QDir::cleanPath(qEnvironmentVariable("XDG_DATA_HOME")) +
                                 QStringLiteral("/dbus-1/services/Sarvio.SV4.service");
    // Activation files go in dbus-1/services under XDG_DATA_HOME, named after the service followed
    // by .service.
    QCOMPARE(activationFilePath(QLatin1String(kEngineService)), expectedPath);

    // Paths with blanks and arguments with quotes are double-quoted, inner quotes escaped with a
    // backslash: a"b becomes "a\"b".
    const QString exec = activationExecLine(QStringLiteral("/opt/mes programmes/svkernel"),
                                            {QStringLiteral("-automation"), QStringLiteral("a\"b")});
    QCOMPARE(exec, QStringLiteral("\"/opt/mes programmes/svkernel\" -automation \"a\\\"b\""));
    QString error;
    QVERIFY2(writeActivationFile(QLatin1String(kEngineService), exec, &error), qPrintable(error));
    // The file holds one [D-BUS Service] section with Name and Exec lines.
    QCOMPARE(readFile(expectedPath),
             QByteArray("[D-BUS Service]\nName=Sarvio.SV4\nExec=\"/opt/mes programmes/svkernel\" -automation "
                        "\"a\\\"b\"\n"));

    // A name with a path part and an Exec holding a newline are both refused, and no file is left
    // behind.
    QVERIFY(!writeActivationFile(QStringLiteral("../../evil.name"), exec, &error));
    QVERIFY(!writeActivationFile(QStringLiteral("Sarvio.Bad"), QStringLiteral("prog\nExec=other"), &error));
    QVERIFY(!QFileInfo::exists(activationFilePath(QStringLiteral("Sarvio.Bad"))));

    QVERIFY(removeActivationFile(QLatin1String(kEngineService), &error));
    QVERIFY(!QFileInfo::exists(expectedPath));
    QVERIFY(removeActivationFile(QLatin1String(kEngineService), &error)); // already gone
}

// Creates a QCoreApplication and runs every slot; the .moc include provides the meta-objects of
// the two Q_OBJECT classes in this file.
QTEST_GUILESS_MAIN(TestPlatformServices)
#include "TestPlatformServices.moc"

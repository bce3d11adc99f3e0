/*
 * Drives the svkernel automation engine over a private D-Bus session bus. initTestCase starts a
 * dbus-daemon, points DBUS_SESSION_BUS_ADDRESS at it, installs an end-action recorder script
 * through the environment and launches one engine by hand. The slots reach that engine through
 * callEngine. Each slot calls one interface method, by a blocking QDBusMessage, by gdbus or
 * busctl, or through the shared client, then checks the reply and the files left on disk. Slots
 * run in declaration order, and some depend on it: getCopyByGuid reuses the files written by
 * getCopyByName. activation stops the hand-started engine, and the two slots after it expect no
 * registration and no engine owning the name. m_engineErrors gathers the engine's standard error
 * so a slot can wait for one message.
 */
#include "SvkernelProcess.h"
#include "TestFiles.h"
#include "engine/automation/CopySearch.h"
#include "platform/DBusHelpers.h"
#include "shared/AutomationClient.h"
#include "shared/FastReg.h"
#include "shared/JobFile.h"
#include "shared/LinkFile.h"
#include "shared/SharedProcs.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace sv::engine;
namespace shared = sv::shared;
namespace platform = sv::platform;

namespace {

using namespace sv::test;

// Converted once from the platform constant; every call, name check, activation lookup and owner
// query uses it, so all of them target the same bus name.
const QString kService = QString::fromLatin1(platform::kEngineService);

// Builds the message without sending it, so longCallsRunOneAtATime can send it asynchronously.
// With autoStart false the bus answers with an error instead of launching the engine when nobody
// owns the name; only activation passes true.
QDBusMessage engineCall(const QString &method, const QVariantList &args, bool autoStart = false)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, QString::fromLatin1(platform::kEnginePath),
                                       QString::fromLatin1(platform::kEngineInterface), method);
    call.setArguments(args);
    call.setAutoStartService(autoStart);
    return call;
}

QDBusMessage callEngine(const QString &method, const QVariantList &args = {}, bool autoStart = false)
{
    // Blocks for up to 120000 ms, so copies and reinitialisations finish before the reply is
    // checked. A timeout or a bus failure comes back as an error message, which the callers'
    // checks on the reply type catch.
    return QDBusConnection::sessionBus().call(engineCall(method, args, autoStart), QDBus::Block, 120000);
}

bool nameOwned()
{
    return platform::isNameOwned(kService);
}

// Asks the bus daemon to reread its configuration, so an activation file written by /regserver or
// removed by /unregserver takes effect before the next auto-started call. Only a plain reply
// counts as success.
bool reloadBusConfig()
{
    const QDBusMessage reload = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig"));
    return QDBusConnection::sessionBus().call(reload).type() == QDBusMessage::ReplyMessage;
}

// Nobody answers windows here: the engine shows them on standard error. Its end actions go to
// the recorder this test puts in its own environment.
QMap<QString, QString> engineExtraEnv()
{
    // SV_END_ACTION_COMMAND is read from this process at each call, so this only carries the
    // recorder once initTestCase has set it with qputenv; before that it yields an empty value.
    return {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")},
            {QStringLiteral("SV_END_ACTION_COMMAND"), qEnvironmentVariable("SV_END_ACTION_COMMAND")}};
}

QProcessEnvironment engineEnvironment()
{
    // Used for engines this test starts itself; runSvkernel hands the same extra variables to its
    // own helper.
    return headlessEnvironment(engineExtraEnv());
}

} // namespace

// The fields hold what all slots share: the temporary folder that every test file lives under, the
// bus and engine processes, and the paths set up once in initTestCase.
class TestAutomation : public QObject
{
    Q_OBJECT

private:
    // QTemporaryDir removes its folder when the test object is destroyed, so files made through
    // path() need no cleanup. Files in the copies and reports folders do need it.
    QTemporaryDir m_dir;
    QProcess m_bus;    // a private session bus: no other test contends for the engine's name
    QProcess m_engine; // svkernel -Automation, started by hand
    // Appended to by the readyReadStandardError handler. Slots clear it before a call and then
    // poll it, so they only match text produced by their own call.
    QString m_engineErrors;
    // The Documents folder holding notes.txt and Lettres/courses.txt. baseJob uses it as the
    // source of every job.
    QString m_source;
    QString m_recorder;
    // Log that the recorder appends to. init deletes it before every row, so changeState only sees
    // what its own call recorded.
    QString m_endActions;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Keys of a job copying m_source to target. Slots append option keys to them before writeJob.
    Keys baseJob(const QString &target) const { return copyJob(m_source, target); }

    void startEngine()
    {
        m_engineErrors.clear();
        QProcessEnvironment env = engineEnvironment();
        // The hand-started engine outlives the whole test; only activated ones end early.
        env.insert(QStringLiteral("SV_AUTOMATION_IDLE_MS"), QStringLiteral("600000"));
        m_engine.setProcessEnvironment(env);
        // SV_BIN_DIR is a build-time string macro; adjacent literal concatenation joins it with
        // the program name.
        m_engine.start(QStringLiteral(SV_BIN_DIR "/svkernel"), {QStringLiteral("-Automation")});
        QVERIFY(m_engine.waitForStarted());
        // waitForStarted only proves the process exists. Waiting up to 15 s for the name ensures
        // the engine listens before the first call, which does not auto-start.
        QTRY_VERIFY_WITH_TIMEOUT(nameOwned(), 15000);
    }

    void stopEngine()
    {
        // Returns at once when the engine is already stopped, so both activation and
        // cleanupTestCase can call it.
        if (m_engine.state() == QProcess::NotRunning)
            return;
        // Tries a normal termination first and kills only if the engine is still running after 10
        // s.
        m_engine.terminate();
        if (!m_engine.waitForFinished(10000)) {
            m_engine.kill();
            m_engine.waitForFinished();
        }
        // The bus releases the name when the engine's connection closes. Waiting for that keeps
        // the next call from reaching a dying engine.
        QTRY_VERIFY_WITH_TIMEOUT(!nameOwned(), 10000);
    }

    int runSvkernel(const QStringList &args)
    {
        // Runs svkernel as a separate process with the same extra environment, waits at most 30 s,
        // and keeps only the exit code.
        return sv::test::runSvkernel(args, engineExtraEnv(), 30000).exitCode;
    }

private slots:
    void initTestCase()
    {
        // Fixes this process's default locale, so locale-dependent output does not follow the
        // machine's settings.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        QVERIFY(m_dir.isValid());
        m_source = path(QStringLiteral("Documents"));
        writeFile(m_source + QStringLiteral("/notes.txt"), "notes");
        // The nested file lets openCopyFile3RunsIntoGivenFolder check that subfolders are copied
        // as well.
        writeFile(m_source + QStringLiteral("/Lettres/courses.txt"), "pain, lait");

        // Everything started from here inherits the end-action recorder, so no test can ever
        // switch the machine off; activated engines end soon after their last call.
        m_endActions = path(QStringLiteral("end-actions.log"));
        m_recorder = path(QStringLiteral("record-end-action.sh"));
        // The script appends its arguments as one line. With the template set below, a forced
        // shutdown is logged as "shutdown 1", the text changeState expects.
        writeFile(m_recorder, QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(m_endActions).toUtf8());
        // Owner read, write and execute: the engine must be able to run the file as a command.
        QFile(m_recorder)
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // %action% and %force% are left for the engine to fill in, one per recorded argument.
        qputenv("SV_END_ACTION_COMMAND", (m_recorder + QStringLiteral(" %action% %force%")).toUtf8());
        // A 1500 ms idle limit for engines started by activation or by the client; startEngine
        // raises it for the hand-started one.
        qputenv("SV_AUTOMATION_IDLE_MS", "1500");
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Together with the offscreen platform, this keeps every process started from here away
        // from a real display.
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        // The client starts svkernel from BinDir when the engine is not registered.
        QVERIFY(shared::RegWriteString(shared::kSetupKey, QStringLiteral("BinDir"),
                                       QStringLiteral(SV_BIN_DIR "/")));

        // The private bus reads the activation files of this test's fresh XDG_DATA_HOME.
        m_bus.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        // --nofork keeps the daemon a child of this test, so terminate stops it. --print-address=1
        // writes its address on standard output, which is read below.
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1")});
        QVERIFY2(m_bus.waitForStarted(), "dbus-daemon is needed");
        // The address is the first line printed; readLine only returns it once the whole line has
        // arrived.
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
        const QByteArray address = m_bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        // Must be set before the first sessionBus() call: Qt connects the session bus once and
        // keeps that connection, so a later change would not be seen.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QVERIFY(QDBusConnection::sessionBus().isConnected());

        // Connected before startEngine, so no output from the engine's start is lost.
        connect(&m_engine, &QProcess::readyReadStandardError, this,
                [this] { m_engineErrors += QString::fromUtf8(m_engine.readAllStandardError()); });
        startEngine();
    }

    void cleanupTestCase()
    {
        stopEngine();
        // Engines started by activation or by the client end on their own once idle.
        QTRY_VERIFY_WITH_TIMEOUT(!nameOwned(), 15000);
        // The bus goes last, after every engine has given its name back.
        m_bus.terminate();
        m_bus.waitForFinished();
    }

    // QtTest runs init before every test function and before every data row.
    void init() { QFile::remove(m_endActions); }

    // The interface describes itself with plain types, so the methods can be called by hand.
    void introspection()
    {
        // Uses the literal object path /SV4 and interface name Sarvio.ISV4, the names an outside
        // caller such as gdbus would type.
        const QDBusMessage answer = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            kService, QStringLiteral("/SV4"), QStringLiteral("org.freedesktop.DBus.Introspectable"),
            QStringLiteral("Introspect")));
        QCOMPARE(answer.type(), QDBusMessage::ReplyMessage);
        const QString xml = answer.arguments().value(0).toString();
        QVERIFY(xml.contains(QStringLiteral("<interface name=\"Sarvio.ISV4\">")));
        const QStringList methods{QStringLiteral("OpenCopyFile"),   QStringLiteral("About"),
                                  QStringLiteral("About2"),         QStringLiteral("OpenGroupFile"),
                                  QStringLiteral("OpenGroupFile2"), QStringLiteral("RestoreWiz"),
                                  QStringLiteral("CanRestore"),     QStringLiteral("ExpandEnv"),
                                  QStringLiteral("ChangeState"),    QStringLiteral("OpenCopyFile2"),
                                  QStringLiteral("ExportConfig"),   QStringLiteral("OpenCopyFile3"),
                                  QStringLiteral("GetCopyByName"),  QStringLiteral("GetCopyByGUID"),
                                  QStringLiteral("ReinitCopy"),     QStringLiteral("ShowExcludeList")};
        for (const QString &method : methods)
            QVERIFY2(xml.contains(QStringLiteral("<method name=\"%1\"").arg(method)), qPrintable(method));
        // Compared as exact text, attribute order and spacing included, so any change in how the
        // XML is written fails here.
        QVERIFY(xml.contains(QStringLiteral("<arg name=\"AResult\" type=\"b\" direction=\"out\"/>")));
        QVERIFY(xml.contains(QStringLiteral("<arg name=\"BDeleteShortcuts\" type=\"b\" direction=\"in\"/>")));
    }

    void callsByHand()
    {
        QProcess gdbus;
        // gdbus sends the one argument as a string and prints the reply as a GVariant tuple: the
        // quoted result followed by a comma, in parentheses.
        gdbus.start(QStringLiteral("gdbus"),
                    {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), kService,
                     QStringLiteral("--object-path"), QStringLiteral("/SV4"), QStringLiteral("--method"),
                     QStringLiteral("Sarvio.ISV4.ExpandEnv"), QStringLiteral("%SV_YEAR%")});
        // A missing tool makes waitForStarted fail. QSKIP ends the whole slot as skipped, so the
        // busctl part is skipped as well.
        if (!gdbus.waitForStarted())
            QSKIP("gdbus is not installed");
        QVERIFY(gdbus.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed(),
                 QStringLiteral("('%1',)").arg(QDate::currentDate().year()));

        const QString other = path(QStringLiteral("notes.dat"));
        writeFile(other, "x");
        QProcess busctl;
        // The "s" signature makes busctl send the path as a string. The .dat extension is the
        // "unknown extension" case of canRestore_data, hence the expected true.
        busctl.start(QStringLiteral("busctl"), {QStringLiteral("--user"), QStringLiteral("call"), kService,
                                                QStringLiteral("/SV4"), QStringLiteral("Sarvio.ISV4"),
                                                QStringLiteral("CanRestore"), QStringLiteral("s"), other});
        if (!busctl.waitForStarted())
            QSKIP("busctl is not installed");
        QVERIFY(busctl.waitForFinished(30000));
        // busctl prints a boolean reply as its signature letter followed by the value.
        QCOMPARE(QString::fromUtf8(busctl.readAllStandardOutput()).trimmed(), QStringLiteral("b true"));
    }

    void expandEnv()
    {
        const QDBusMessage answer = callEngine(QStringLiteral("ExpandEnv"), {QStringLiteral("%SV_YEAR%")});
        QCOMPARE(answer.type(), QDBusMessage::ReplyMessage);
        // The expected year is computed in this process, and the engine must give the same text.
        QCOMPARE(answer.arguments().value(0).toString(), QString::number(QDate::currentDate().year()));
    }

    void canRestore_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("expected");

        // A job with restore options and a %SV_DATE% destination but no CopyList entries. The
        // engine is expected to report nothing to restore.
        const QByteArray dynamicJob =
            "[Infos]\nGUID={0A1B2C3D-0000-4000-8000-000000000001}\n[Copy]\nSource=" + m_source.toUtf8() +
            "\nDestination=" + path(QStringLiteral("Dyn")).toUtf8() + "/%SV_DATE%\n[RstOpt]\nUse=1\n";
        // Only the extension and presence are varied: an unknown extension and .RG4 give true;
        // .RL4 gives false in either case.
        QTest::newRow("unknown extension") << QStringLiteral("liste.dat") << QByteArray("x") << true;
        QTest::newRow("restore settings")
            << QStringLiteral("Docs.RG4") << QByteArray("[SvRestore]\n") << true;
        QTest::newRow("copy listing") << QStringLiteral("Docs.RL4") << QByteArray("a|b->c\r\n") << false;
        QTest::newRow("copy listing, lower case")
            << QStringLiteral("Docs.rl4") << QByteArray("a|b->c\r\n") << false;
        QTest::newRow("dynamic job, empty CopyList") << QStringLiteral("Dyn.sv4") << dynamicJob << false;
        // Empty content means canRestore writes no file, so the path does not exist.
        QTest::newRow("missing file") << QStringLiteral("absent.dat") << QByteArray() << false;
    }

    void canRestore()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(bool, expected);
        // Every row's file goes under restore/ in the temporary folder, away from the other slots'
        // files.
        const QString full = path(QStringLiteral("restore/") + file);
        if (!content.isEmpty())
            writeFile(full, content);
        const QDBusMessage answer = callEngine(QStringLiteral("CanRestore"), {full});
        QCOMPARE(answer.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(answer.arguments().value(0).toBool(), expected);
    }

    void wildcards_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("expected");
        // The rows show case-insensitive matching (Docs.SV4 against *.sv4). "?" needs exactly one
        // character, brackets are plain characters, and an empty pattern matches nothing.
        QTest::newRow("star") << "*.sv4"
                              << "Docs.SV4" << true;
        QTest::newRow("star, other extension") << "*.sv4"
                                               << "Docs.sg4" << false;
        QTest::newRow("question mark") << "d?cs.sv4"
                                       << "Docs.sv4" << true;
        QTest::newRow("question mark needs a character") << "docs?.sv4"
                                                         << "Docs.sv4" << false;
        // The name has two b's. One match is * = "xx", a, * = "xx", b, * = "xb", then ".sv4". The
        // last star must take what follows the first b.
        QTest::newRow("stars backtrack") << "*a*b*.sv4"
                                         << "xxaxxbxb.sv4" << true;
        QTest::newRow("brackets are plain") << "[a].sv4"
                                            << "[A].SV4" << true;
        QTest::newRow("empty pattern") << ""
                                       << "a" << false;
    }

    void wildcards()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(bool, expected);
        // wildcardMatch runs inside this process; no bus call is involved.
        QCOMPARE(wildcardMatch(pattern, name), expected);
    }

    // The walk takes a folder's entries by name, files and folders together, and searches each
    // folder when it comes.
    void getCopyByName_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected"); // relative to the copies folder

        // These results hold only if entries are ordered without regard to case: a.sg4, B dossier,
        // c.sv4. With "*.sv4", a.sg4 fails, the folder is searched when reached, and inner.sv4 is
        // found before c.sv4. With "*", a.sg4 comes first.
        QTest::newRow("folder before a later file") << "*.sv4"
                                                    << "B dossier/inner.sv4";
        QTest::newRow("file before a later folder") << "*"
                                                    << "a.sg4";
        QTest::newRow("any case") << "C.SV4"
                                  << "c.sv4";
        QTest::newRow("deeper") << "in*r.sv4"
                                << "B dossier/inner.sv4";
        QTest::newRow("none") << "*.zzz" << QString();
    }

    void getCopyByName()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        const QString copies = shared::GetCopiesDir();
        // Written again for each row and never removed. getCopyByGuid, which writes no files,
        // relies on them.
        writeFile(copies + QStringLiteral("/c.sv4"),
                  "[Infos]\nGUID={C0000000-0000-4000-8000-000000000000}\n");
        writeFile(copies + QStringLiteral("/a.sg4"), "[Group]\n");
        writeFile(copies + QStringLiteral("/B dossier/inner.sv4"),
                  "[Infos]\nGUID={1DE1A48E-BC87-43E8-8C6D-3CA9831E63FF}\n");

        const QDBusMessage answer = callEngine(QStringLiteral("GetCopyByName"), {pattern});
        QCOMPARE(answer.type(), QDBusMessage::ReplyMessage);
        // cleanPath normalises the joined path so it can be compared to the engine's answer. An
        // empty expected value means the engine returns an empty string.
        QCOMPARE(answer.arguments().value(0).toString(),
                 expected.isEmpty() ? QString() : QDir::cleanPath(copies + QLatin1Char('/') + expected));
    }

    // Files without a GUID (the group file that comes first) are passed over.
    void getCopyByGuid_data()
    {
        QTest::addColumn<QString>("guid");
        QTest::addColumn<QString>("expected");
        // The lower case row shows GUIDs are compared ignoring case. The empty row shows an empty
        // GUID finds nothing, even though a.sg4 has no GUID.
        QTest::newRow("lower case") << "{1de1a48e-bc87-43e8-8c6d-3ca9831e63ff}"
                                    << "B dossier/inner.sv4";
        QTest::newRow("as stored") << "{C0000000-0000-4000-8000-000000000000}"
                                   << "c.sv4";
        QTest::newRow("unknown") << "{00000000-0000-4000-8000-000000000000}" << QString();
        QTest::newRow("empty") << "" << QString();
    }

    void getCopyByGuid()
    {
        QFETCH(QString, guid);
        QFETCH(QString, expected);
        // Depends on getCopyByName having run first and left c.sv4, a.sg4 and B dossier/inner.sv4
        // in the copies folder.
        const QString copies = shared::GetCopiesDir();
        const QDBusMessage answer = callEngine(QStringLiteral("GetCopyByGUID"), {guid});
        QCOMPARE(answer.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(answer.arguments().value(0).toString(),
                 expected.isEmpty() ? QString() : QDir::cleanPath(copies + QLatin1Char('/') + expected));
    }

    void changeState_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("recorded");
        // Values 0 and 6 are expected to call no end action. The other rows give the exact line
        // the recorder must write.
        QTest::newRow("0 does nothing") << 0 << QString();
        QTest::newRow("6 does nothing") << 6 << QString();
        QTest::newRow("1 shuts down, forced") << 1 << "shutdown 1";
        QTest::newRow("5 hibernates, forced") << 5 << "hibernate 1";
    }

    void changeState()
    {
        QFETCH(int, number);
        QFETCH(QString, recorded);
        const QDBusMessage answer = callEngine(QStringLiteral("ChangeState"), {number});
        QCOMPARE(answer.type(), QDBusMessage::ReplyMessage);
        // The log is read only after the reply, so the recorder must have finished by the time the
        // engine answers. A row expecting nothing compares against an empty text.
        QCOMPARE(QString::fromUtf8(readFile(m_endActions)).trimmed(), recorded);
    }

    void exportConfig()
    {
        // Stores a value through the shared registry, so the export has a known line to look for.
        QVERIFY(shared::RegWriteString(shared::kConfigKey, QStringLiteral("AutomationTest"),
                                       QStringLiteral("oui")));
        const QString target = path(QStringLiteral("export/config.reg"));
        // The test creates the folder itself, so the engine only has to write the file.
        QDir().mkpath(QFileInfo(target).absolutePath());
        QCOMPARE(callEngine(QStringLiteral("ExportConfig"), {target}).type(), QDBusMessage::ReplyMessage);
        const QByteArray text = readFile(target);
        QVERIFY2(text.startsWith("REGEDIT4"), text.constData());
        QVERIFY2(text.contains("\"AutomationTest\"=\"oui\""), text.constData());

        // A file that cannot be written is an error of the call, in French.
        const QDBusMessage failed =
            callEngine(QStringLiteral("ExportConfig"), {QStringLiteral("/proc/sarvio/config.reg")});
        QCOMPARE(failed.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(failed.errorName(), QStringLiteral("Sarvio.ISV4.Error"));
        QVERIFY2(failed.errorMessage().startsWith(QStringLiteral("Impossible d'exporter la configuration")),
                 qPrintable(failed.errorMessage()));
    }

    // Each flag deletes what it names and nothing else.
    void reinitCopy_data()
    {
        // The three flags are passed to ReinitCopy in this order, after the job path.
        QTest::addColumn<bool>("dest");
        QTest::addColumn<bool>("report");
        QTest::addColumn<bool>("links");
        QTest::newRow("nothing") << false << false << false;
        QTest::newRow("backup") << true << false << false;
        QTest::newRow("report") << false << true << false;
        QTest::newRow("links") << false << false << true;
        QTest::newRow("all") << true << true << true;
    }

    void reinitCopy()
    {
        QFETCH(bool, dest);
        QFETCH(bool, report);
        QFETCH(bool, links);

        const QString copies = shared::GetCopiesDir();
        const QString reports = shared::GetReportsDir();
        const QString target = path(QStringLiteral("reinit"));
        // Clears what the previous row left, so each row starts from the same files.
        QDir(target).removeRecursively();
        const QString job = copies + QStringLiteral("/Reinit/Job.sv4");
        const QString other = copies + QStringLiteral("/Reinit/Autre.sv4");
        // Both jobs share the target folder and the Reinit reports folder. Autre's files are the
        // control set that must survive every row.
        writeJob(job, baseJob(target));
        writeJob(other, baseJob(target));
        writeFile(target + QStringLiteral("/Documents/notes.txt"), "notes");
        writeFile(target + QStringLiteral("/Job.RG4"), "[SvRestore]\n");
        writeFile(target + QStringLiteral("/Job.RL4"), "x\r\n");
        writeFile(target + QStringLiteral("/Autre.RG4"), "[SvRestore]\n");
        writeFile(target + QStringLiteral("/Divers/garde.txt"), "garde");
        writeFile(reports + QStringLiteral("/Reinit/Job.RP4"), "rapport");
        writeFile(reports + QStringLiteral("/Reinit/Autre.RP4"), "rapport");
        // One link in the copies root and one in a subfolder with an upper-case extension. The
        // third points at the other job and must stay.
        QVERIFY(shared::WriteLinkTarget(job, copies + QStringLiteral("/lien.sl4")));
        QVERIFY(shared::WriteLinkTarget(job, copies + QStringLiteral("/Liens/lien2.SL4")));
        QVERIFY(shared::WriteLinkTarget(other, copies + QStringLiteral("/autre.sl4")));

        const QDBusMessage answer = callEngine(QStringLiteral("ReinitCopy"),
                                               {QStringLiteral("~/Reinit/Job.sv4"), dest, report, links});
        QVERIFY2(answer.type() == QDBusMessage::ReplyMessage, qPrintable(answer.errorMessage()));

        // Each group of files exists afterwards exactly when its flag was false.
        QCOMPARE(QFileInfo::exists(target + QStringLiteral("/Documents")), !dest);
        QCOMPARE(QFileInfo::exists(target + QStringLiteral("/Job.RG4")), !dest);
        QCOMPARE(QFileInfo::exists(target + QStringLiteral("/Job.RL4")), !dest);
        QCOMPARE(QFileInfo::exists(reports + QStringLiteral("/Reinit/Job.RP4")), !report);
        QCOMPARE(QFileInfo::exists(copies + QStringLiteral("/lien.sl4")), !links);
        QCOMPARE(QFileInfo::exists(copies + QStringLiteral("/Liens/lien2.SL4")), !links);
        // Never touched.
        QVERIFY(QFileInfo::exists(job));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/Autre.RG4")));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/Divers/garde.txt")));
        QVERIFY(QFileInfo::exists(reports + QStringLiteral("/Reinit/Autre.RP4")));
        QVERIFY(QFileInfo::exists(copies + QStringLiteral("/autre.sl4")));
        // Removes what this row put in the shared copies folder, so the next row and later slots
        // start without it.
        QDir(copies + QStringLiteral("/Reinit")).removeRecursively();
        QDir(copies + QStringLiteral("/Liens")).removeRecursively();
        QFile::remove(copies + QStringLiteral("/lien.sl4"));
        QFile::remove(copies + QStringLiteral("/autre.sl4"));
    }

    // A dynamic target: every folder of CopyList loses the job's restore information and its
    // archive, and goes when nothing else is left in it; the CopyList stays.
    void reinitDynamicArchive()
    {
        const QString job = path(QStringLiteral("Dyn/Zip.sv4"));
        // The %SV_DATE% destination makes the target dynamic, so the run folders are those listed
        // in CopyList.
        Keys keys = baseJob(path(QStringLiteral("Dyn")) + QStringLiteral("/%SV_DATE%"));
        keys << qMakePair(QStringLiteral("ZipOpt/Use"), QStringLiteral("1"))
             << qMakePair(QStringLiteral("ZipOpt/ZFileName"), QStringLiteral("Sauvegarde.zip"));
        writeJob(job, keys);
        const QString first = path(QStringLiteral("Dyn/v1"));
        const QString second = path(QStringLiteral("Dyn/v2"));
        // Both dated folders get the job's restore file and its archive.
        for (const QString &folder : {first, second}) {
            writeFile(folder + QStringLiteral("/Zip.RG4"), "[SvRestore]\n");
            writeFile(folder + QStringLiteral("/Sauvegarde.zip"), "PK");
        }
        // The extra file is what must keep the second folder from being removed.
        writeFile(second + QStringLiteral("/autre.txt"), "garde");
        // Fixed dates give the two CopyList entries a known order, independent of when the test
        // runs.
        QVERIFY(shared::JobFile::addCopyListEntry(job, QDateTime(QDate(2024, 1, 2), QTime(10, 0)), first));
        QVERIFY(shared::JobFile::addCopyListEntry(job, QDateTime(QDate(2024, 1, 3), QTime(10, 0)), second));

        const QDBusMessage answer = callEngine(QStringLiteral("ReinitCopy"), {job, true, false, false});
        QVERIFY2(answer.type() == QDBusMessage::ReplyMessage, qPrintable(answer.errorMessage()));
        // The first folder held only the job's files, so it goes entirely. The second loses them
        // but stays because of autre.txt.
        QVERIFY(!QFileInfo::exists(first));
        QVERIFY(!QFileInfo::exists(second + QStringLiteral("/Sauvegarde.zip")));
        QVERIFY(!QFileInfo::exists(second + QStringLiteral("/Zip.RG4")));
        QVERIFY(QFileInfo::exists(second + QStringLiteral("/autre.txt")));
        QCOMPARE(shared::JobFile::readCopyList(job).size(), 2);
    }

    void openCopyFile3RunsIntoGivenFolder()
    {
        const QString stored = path(QStringLiteral("stored"));
        const QString given = path(QStringLiteral("given"));
        const QString job = path(QStringLiteral("Run.sv4"));
        writeJob(job, baseJob(stored));
        // The second argument is the folder to copy into, which replaces the stored target.
        const QDBusMessage answer = callEngine(QStringLiteral("OpenCopyFile3"), {job, given});
        QCOMPARE(answer.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(readFile(given + QStringLiteral("/Documents/notes.txt")), QByteArray("notes"));
        QCOMPARE(readFile(given + QStringLiteral("/Documents/Lettres/courses.txt")),
                 QByteArray("pain, lait"));
        // The stored target is never created, so the given folder fully replaced it.
        QVERIFY(!QFileInfo::exists(stored));
    }

    // OpenCopyFile2 asks for the target; nobody answers here, so the run is cancelled.
    void openCopyFile2AsksForTarget()
    {
        const QString stored = path(QStringLiteral("asked"));
        const QString job = path(QStringLiteral("Ask.sv4"));
        writeJob(job, baseJob(stored));
        // Cleared before the call, so a message from an earlier slot cannot satisfy the wait.
        m_engineErrors.clear();
        QCOMPARE(callEngine(QStringLiteral("OpenCopyFile2"), {job}).type(), QDBusMessage::ReplyMessage);
        // Polled because the message can reach standard error after the reply; QTRY waits up to
        // its default timeout.
        QTRY_VERIFY2(m_engineErrors.contains(QStringLiteral("La copie a été annulée.")),
                     qPrintable(m_engineErrors));
        QVERIFY(!QFileInfo::exists(stored));
    }

    void missingFileShowsEndWindow_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("OpenCopyFile") << "OpenCopyFile";
        QTest::newRow("OpenCopyFile2") << "OpenCopyFile2";
        QTest::newRow("OpenGroupFile") << "OpenGroupFile";
        QTest::newRow("OpenGroupFile2") << "OpenGroupFile2";
        QTest::newRow("RestoreWiz") << "RestoreWiz";
    }

    void missingFileShowsEndWindow()
    {
        QFETCH(QString, method);
        m_engineErrors.clear();
        // "~" leads to the copies folder, where no absent.sv4 is ever written.
        const QDBusMessage answer = callEngine(method, {QStringLiteral("~/absent.sv4")});
        QCOMPARE(answer.type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY2(m_engineErrors.contains(QStringLiteral("Le fichier source est introuvable !")),
                     qPrintable(m_engineErrors));
    }

    // A call that comes while a run goes on waits for it; a query is answered at once.
    void longCallsRunOneAtATime()
    {
        const QString target = path(QStringLiteral("queue"));
        QDir(target).removeRecursively();
        const QString job = path(QStringLiteral("Slow.sv4"));
        // With RunMode 2 and the program set to sleep, the run stays busy for about two seconds.
        Keys keys = baseJob(target);
        // The program before the copy keeps the run busy, waiting with its event loop running.
        keys << qMakePair(QStringLiteral("LinkBefore/Use"), QStringLiteral("1"))
             << qMakePair(QStringLiteral("LinkBefore/Path"), QStringLiteral("/bin/sh"))
             << qMakePair(QStringLiteral("LinkBefore/Parameters"), QStringLiteral("-c 'sleep 2'"))
             << qMakePair(QStringLiteral("LinkBefore/RunMode"), QStringLiteral("2"))
             << qMakePair(QStringLiteral("LinkBefore/UseCodeOpt"), QStringLiteral("0"));
        writeJob(job, keys);

        QDBusConnection bus = QDBusConnection::sessionBus();
        QStringList finished;
        // Sends without blocking and records the name when the reply or error arrives. An error
        // keeps its message, so the final comparison shows what went wrong.
        auto watch = [&](const QString &name, const QDBusMessage &call) {
            auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 120000), this);
            connect(watcher, &QDBusPendingCallWatcher::finished, this,
                    [&finished, name](QDBusPendingCallWatcher *w) {
                        finished << (w->isError() ? name + QStringLiteral(" error: ") + w->error().message()
                                                  : name);
                        w->deleteLater();
                    });
        };
        watch(QStringLiteral("run"), engineCall(QStringLiteral("OpenCopyFile"), {job}));
        // The 500 ms pause lets the run start its program before the reinitialisation arrives; the
        // query follows 200 ms later.
        QTest::qWait(500);
        watch(QStringLiteral("reinit"), engineCall(QStringLiteral("ReinitCopy"), {job, true, false, false}));
        QTest::qWait(200);
        watch(QStringLiteral("query"), engineCall(QStringLiteral("ExpandEnv"), {QStringLiteral("x")}));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 3, 60000);
        // The query, sent last, must answer first. The reinitialisation, sent during the run, must
        // come after it.
        QCOMPARE(finished,
                 (QStringList{QStringLiteral("query"), QStringLiteral("run"), QStringLiteral("reinit")}));
        // The reinitialisation came after the copy, so nothing of the copy is left.
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/Documents")));
    }

    // Registered, the engine is started by the bus for a call by name alone, and ends when idle;
    // unregistered, it is not.
    void activation()
    {
        // Frees the name, so only activation can bring an engine back.
        stopEngine();
        const QString serviceFile = platform::activationFilePath(kService);
        // /regserver must write an activation file that starts svkernel with -Automation; the bus
        // only uses it after the reload below.
        QCOMPARE(runSvkernel({QStringLiteral("/regserver")}), 0);
        QVERIFY2(readFile(serviceFile).contains("-Automation"), qPrintable(serviceFile));
        QVERIFY(reloadBusConfig());

        const QDBusMessage answer =
            callEngine(QStringLiteral("ExpandEnv"), {QStringLiteral("%SV_YEAR%")}, true);
        QVERIFY2(answer.type() == QDBusMessage::ReplyMessage, qPrintable(answer.errorMessage()));
        QCOMPARE(answer.arguments().value(0).toString(), QString::number(QDate::currentDate().year()));
        const quint32 pid = platform::ownerPid(kService);
        QVERIFY(pid != 0);
        // Reads the process's command line from Linux /proc to confirm the bus started svkernel in
        // automation mode.
        QVERIFY(readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains("-Automation"));
        // The bus gave it SV_AUTOMATION_IDLE_MS=1500: it gives its name back soon.
        QTRY_VERIFY_WITH_TIMEOUT(!nameOwned(), 15000);
        // The process must also exit, not just release the name.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)), 15000);

        // The client goes through activation too.
        QString error;
        // The shared client call has to succeed with no engine running, and the engine it causes
        // to start must end again before unregistering.
        QCOMPARE(shared::ExpandPathVariables(QStringLiteral("%SV_YEAR%"), &error),
                 QString::number(QDate::currentDate().year()));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(!nameOwned(), 15000);

        QCOMPARE(runSvkernel({QStringLiteral("/unregserver")}), 0);
        // /unregserver must remove the activation file it wrote.
        QVERIFY(!QFileInfo::exists(serviceFile));
        QVERIFY(reloadBusConfig());
        const QDBusMessage refused =
            callEngine(QStringLiteral("ExpandEnv"), {QStringLiteral("%SV_YEAR%")}, true);
        QCOMPARE(refused.type(), QDBusMessage::ErrorMessage);
        // With no activation file left, an auto-started call fails with the bus's unknown-service
        // error and no engine appears.
        QCOMPARE(refused.errorName(), QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"));
        QVERIFY(!nameOwned());
    }

    // Without registration the client starts svkernel from BinDir itself.
    void clientStartsUnregisteredEngine()
    {
        // Relies on activation having just unregistered the engine and let it end.
        QVERIFY(!QFileInfo::exists(platform::activationFilePath(kService)));
        QVERIFY(!nameOwned());
        QString error;
        // The client has to start svkernel itself, from the BinDir value written in initTestCase.
        QCOMPARE(shared::ExpandPathVariables(QStringLiteral("an %SV_YEAR%"), &error),
                 QStringLiteral("an %1").arg(QDate::currentDate().year()));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // 0 is the value changeState shows to record nothing, so this checks the generic call path
        // without an end action.
        QVERIFY(shared::CallEngine(QStringLiteral("ChangeState"), {0}, nullptr, &error));
        QVERIFY(!shared::CallEngine(QStringLiteral("Absent"), {}, nullptr, &error));
        // An unknown method fails, and the error text names the method.
        QVERIFY2(error.startsWith(QStringLiteral("L'appel de Absent au moteur Sarvio a échoué")),
                 qPrintable(error));
    }

    // svkernel /persistent serves the object and stays, however long it is idle.
    void persistentStartServes()
    {
        // Waits for the engine the previous slot's client started to reach its idle limit and end.
        QTRY_VERIFY_WITH_TIMEOUT(!nameOwned(), 15000);
        QProcess resident;
        // The environment carries the 1500 ms idle limit, yet this engine must not end.
        resident.setProcessEnvironment(engineEnvironment()); // with SV_AUTOMATION_IDLE_MS=1500
        resident.start(QStringLiteral(SV_BIN_DIR "/svkernel"), {QStringLiteral("/persistent")});
        QVERIFY(resident.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(nameOwned(), 15000);
        QCOMPARE(callEngine(QStringLiteral("ExpandEnv"), {QStringLiteral("%SV_YEAR%")})
                     .arguments()
                     .value(0)
                     .toString(),
                 QString::number(QDate::currentDate().year()));
        // 2500 ms is longer than the 1500 ms idle limit, so an engine that ends when idle would be
        // gone by now.
        QTest::qWait(2500);
        QVERIFY(nameOwned());
        QCOMPARE(resident.state(), QProcess::Running);
        resident.terminate();
        QVERIFY(resident.waitForFinished(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!nameOwned(), 10000);
    }
};

// Builds a main with QCoreApplication, so this process needs no display; only the engines use the
// offscreen platform.
QTEST_GUILESS_MAIN(TestAutomation)
#include "TestAutomation.moc"

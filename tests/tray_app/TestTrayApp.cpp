// The tray program: its command line, its automation object called over the session bus, the
// balloons through the desktop's notification service, message 1201, the menu built from the
// copies folder, the quit dialog, the splash window and the session end.

#include "TestFiles.h"
#include "platform/Clock.h"
#include "platform/DBusHelpers.h"
#include "shared/FastReg.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"
#include "tray/Balloons.h"
#include "tray/SessionEndWatcher.h"
#include "tray/TrayApp.h"
#include "tray/TrayArguments.h"
#include "tray/TrayLauncher.h"
#include "tray/TrayMenu.h"
#include "tray/forms/SplashStartForm.h"
#include "tray/forms/UnloadForm.h"
#include "tray/schedule/LaunchLog.h"
#include "tray/schedule/ScheduleFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace sv;
using namespace sv::tray;

namespace {

const QString kClientBus = QStringLiteral("test-client");
const QString kServiceBus = QStringLiteral("test-services");

// Launcher that starts nothing and records each request in calls. Requests that take a file or
// folder add its path after a prefix, so a test can compare the exact path each menu entry passed,
// for example "run:" followed by the job's full path.
class RecordingLauncher : public TrayLauncher
{
public:
    QStringList calls;
    void startConsole() override { calls << QStringLiteral("console"); }
    void newJob() override { calls << QStringLiteral("newJob"); }
    void newGroup() override { calls << QStringLiteral("newGroup"); }
    void runAndShutDown() override { calls << QStringLiteral("runShutdown"); }
    void openUserFolder() override { calls << QStringLiteral("userFolder"); }
    void openWebSite() override { calls << QStringLiteral("website"); }
    void about() override { calls << QStringLiteral("about"); }
    void runCopy(const QString &file) override { calls << QStringLiteral("run:") + file; }
    void restore(const QString &file) override { calls << QStringLiteral("restore:") + file; }
    void openFolder(const QString &folder) override { calls << QStringLiteral("open:") + folder; }
};

// Scheduling hooks that only log each call in order. loadAll hands back loadError, which stays
// unset in every test except schedulerLoadErrorIsShown; that test fills it to see the tray's error
// box.
class RecordingScheduling : public TrayScheduling
{
public:
    QStringList calls;
    QString loadError;
    QString loadAll() override
    {
        calls << QStringLiteral("loadAll");
        return loadError;
    }
    void saveAndStop() override { calls << QStringLiteral("saveAndStop"); }
    void runSessionTrigger(bool atClose) override
    {
        // Logs "close" or "start", so a test can see which session trigger ran and in what order.
        calls << (atClose ? QStringLiteral("close") : QStringLiteral("start"));
    }
    void showScheduler(bool modal) override
    {
        // The two log entries tell a modal scheduler (from the menu) apart from a shown, non-modal
        // one (from message 11/15).
        calls << (modal ? QStringLiteral("scheduler:modal") : QStringLiteral("scheduler:shown"));
    }
};

// A stand-in for the desktop's notification service, on a connection of its own.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // One entry per Notify call, holding the fields the tests compare.
    struct Note
    {
        QString app, icon, summary, body;
        int timeout;
        uint replaces;
    };
    QList<Note> notes;

public Q_SLOTS:
    // The argument order follows the freedesktop Notify method: app name, id to replace, icon,
    // summary, body, actions, hints, timeout. Actions and hints are ignored. The returned id is
    // the list size after appending, so ids count up from 1.
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary,
                const QString &body, const QStringList &, const QVariantMap &, int timeout)
    {
        notes << Note{app, icon, summary, body, timeout, replaces};
        return uint(notes.size());
    }
};

// A stand-in for logind: hands out a delay inhibitor (one end of a pipe) and announces the shutdown.
class FakeLogind : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    // Read end of the most recent pipe, whose write end was handed out as the inhibitor. It is -1
    // until the first Inhibit call.
    int readEnd = -1;
    QStringList inhibitArgs;
    ~FakeLogind() override
    {
        if (readEnd >= 0)
            ::close(readEnd);
    }

public Q_SLOTS:
    // Each call makes a new pipe, keeps the read end and closes any earlier one. It returns the
    // write end wrapped in QDBusUnixFileDescriptor, which duplicates the descriptor, so the local
    // copy can be closed right away. After that, only the copy sent in the reply keeps the pipe
    // open.
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why,
                                    const QString &mode)
    {
        inhibitArgs = {what, who, why, mode};
        int fds[2];
        // If no pipe can be made, the reply carries an empty descriptor.
        if (::pipe(fds) != 0)
            return {};
        if (readEnd >= 0)
            ::close(readEnd);
        readEnd = fds[0];
        QDBusUnixFileDescriptor handed(fds[1]);
        ::close(fds[1]);
        return handed;
    }

public:
    // True once every copy of the inhibitor's write end is closed.
    bool inhibitorReleased() const
    {
        ::fcntl(readEnd, F_SETFL, O_NONBLOCK);
        char byte;
        // With the read end non-blocking, read returns 0 (end of file) only once no write end is
        // open anywhere. While the watcher still holds its copy, the read fails at once with -1,
        // so the answer is false.
        return ::read(readEnd, &byte, 1) == 0;
    }
};

// connectToBus returns the existing connection when the name is already known, so every caller
// shares one client connection, separate from the tray's own.
QDBusConnection clientBus()
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, kClientBus);
}

// Calls a method of the tray's object from another connection and waits for the answer while
// the events flow (the object answers from this same thread).
QDBusMessage callTray(const QString &method, const QVariantList &args = {})
{
    // Addressed by the platform's service name, path and interface. It reaches whichever process
    // owns the name: the TrayApp made in this test, or a real svtray.
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(platform::kTrayService),
                                                       QString::fromLatin1(platform::kTrayPath),
                                                       QString::fromLatin1(platform::kTrayInterface), method);
    call.setArguments(args);
    // The call is asynchronous and the loop keeps events flowing. A blocking call could never be
    // answered when the TrayApp serving it runs on this same thread.
    QDBusPendingCall pending = clientBus().asyncCall(call, 30000);
    // The answer comes from this thread's own event loop (or from a real tray).
    for (int waited = 0; !pending.isFinished() && waited < 30000; waited += 10)
        QTest::qWait(10);
    // After the 30 s limit the reply is an error message, so callers that check for ReplyMessage
    // fail instead of hanging.
    return pending.reply();
}

void postMessage(int wParam, int lParam)
{
    // The message carries two integers and goes to the single-instance name, not to the automation
    // service.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(platform::kTrayInstanceName), QString::fromLatin1(platform::kTrayInstancePath),
        QString::fromLatin1(platform::kMessageInterface), QString::fromLatin1(platform::kMessageMethod));
    call << wParam << lParam;
    // send only queues the message and waits for no answer, so callers must let events run before
    // checking its effect.
    QVERIFY(clientBus().send(call));
}

QStringList actionTexts(const QMenu *menu)
{
    QStringList texts;
    // Separators become "-" so a whole menu can be compared as one list, in menu order.
    for (const QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

QAction *findAction(const QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        // The match is exact, mnemonic ampersands included, so "R&&D" matches the caption of the
        // folder named R&D. The function returns nullptr when nothing matches.
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

QString programPath(const char *name)
{
    // The built programs are looked for in the folder that the SV_BIN_DIR environment variable
    // names.
    return QString::fromLocal8Bit(qgetenv("SV_BIN_DIR")) + QLatin1Char('/') + QLatin1String(name);
}

// The real svtray, in this test's temporary home (the environment is inherited).
std::unique_ptr<QProcess> startTray(const QStringList &args = {})
{
    // The function returns an empty pointer if the program has not started within 10 s, which is
    // why callers QVERIFY the result.
    auto process = std::make_unique<QProcess>();
    process->setProgram(programPath("svtray"));
    process->setArguments(args);
    process->start();
    if (!process->waitForStarted(10000))
        return {};
    return process;
}

// Waits (with the events flowing, so that this process's services answer) until the tray of
// this process id owns the single-instance name.
bool waitForTray(const QProcess &process)
{
    // Polls every 50 ms for up to 15 s. Both the single-instance name and the automation service
    // must belong to this pid. Checking the pid also rules out an earlier tray that still holds
    // either name, as in secondStartReplacesTheFirst.
    for (int waited = 0; waited < 15000; waited += 50) {
        if (platform::ownerPid(QString::fromLatin1(platform::kTrayInstanceName)) ==
                quint32(process.processId()) &&
            platform::ownerPid(QString::fromLatin1(platform::kTrayService)) == quint32(process.processId()))
            return true;
        QTest::qWait(50);
    }
    return false;
}

bool waitForEnd(QProcess &process, int ms = 15000)
{
    // Polls with events flowing, so this process's fake services keep answering while the tray
    // shuts down.
    for (int waited = 0; waited < ms && process.state() != QProcess::NotRunning; waited += 50)
        QTest::qWait(50);
    return process.state() == QProcess::NotRunning;
}

bool waitForFile(const QString &path, int ms = 60000)
{
    // The 60 s default leaves room for a backup engine started by the tray to write its files.
    for (int waited = 0; waited < ms && !QFileInfo::exists(path); waited += 100)
        QTest::qWait(100);
    return QFileInfo::exists(path);
}

QStringList tempGroupFiles()
{
    // Temporary group files the tray writes to the system temporary folder, matched by the SV*.SG4
    // pattern.
    return QDir(QDir::tempPath()).entryList({QStringLiteral("SV*.SG4")}, QDir::Files);
}

} // namespace

class TestTrayApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void arguments_data();
    void arguments();

    void automationMethods();
    void balloonKinds_data();
    void balloonKinds();
    void balloonsOffShowNothing();
    void planActivatedDefaultsToFalse();
    void shiftClickOpensActiveFolder();
    void messages_data();
    void messages();

    void menuEntries();
    void menuRunsAndRestoresCopies();
    void menuNamesWithAmpersandsAndStars();
    void menuMissingFileIsRefused();
    void restoreDisabledWithOnlySyncJob();

    void quitAsksUnlessTurnedOff();
    void unloadBoxWritesSetting();
    void sessionEndSavesOnce();
    void logindShutdownWaitsForTheSave();
    void startSequence();
    void schedulerLoadErrorIsShown();

    void realTrayAnswersGdbus();
    void secondStartReplacesTheFirst();
    void activatedTrayEndsWithItsLastClient();
    void registration();
    void planifyOnCloseAnswersOnceTheJobsHaveRun();
    void scheduledBackupEndToEnd_data();
    void scheduledBackupEndToEnd();

private:
    // A single fake notification service for the whole run, registered in initTestCase. init
    // clears its notes before each test.
    std::unique_ptr<FakeNotifications> m_notes;
    // Path of the copies folder. init deletes and recreates it before each test, so menus see only
    // the files a test writes.
    QString m_copies;
};

void TestTrayApp::initTestCase()
{
    // Every fake service and tray name in these tests lives on the session bus.
    QVERIFY2(platform::sessionBusAvailable(), "the tests run under dbus-run-session");
    // French locale: the captions and texts compared below are the French ones.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    m_notes = std::make_unique<FakeNotifications>();
    // The fake service runs on a connection of its own, so the notifications the tray sends cross
    // the bus like those to a real desktop.
    QDBusConnection services = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kServiceBus);
    QVERIFY(services.registerObject(QStringLiteral("/org/freedesktop/Notifications"), m_notes.get(),
                                    QDBusConnection::ExportAllSlots));
    // This fails if another process already owns the notification name on this bus.
    QVERIFY(services.registerService(QStringLiteral("org.freedesktop.Notifications")));
    m_copies = shared::GetCopiesDir();
}

void TestTrayApp::init()
{
    // Resets shared state so each test starts from defaults: recorded notes, message boxes shown
    // and queued answers, the copies folder and three settings.
    m_notes->notes.clear();
    shared::MessageBox::clearShown();
    shared::MessageBox::clearNextAnswers();
    QDir(m_copies).removeRecursively();
    QDir().mkpath(m_copies);
    shared::RegDeleteValue(shared::kConfigKey, QStringLiteral("ClassicBalloons"));
    shared::RegDeleteValue(shared::kConfigKey, QStringLiteral("ShowCloseDialog"));
    shared::RegDeleteValue(shared::kConfigKey, QStringLiteral("SchActive"));
}

void TestTrayApp::cleanup()
{
    // Every answer a test queued must have been used by a message box, so a box that was expected
    // but never shown makes the test fail.
    QCOMPARE(shared::MessageBox::pendingAnswers(), 0);
}

void TestTrayApp::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    // Each flag becomes one digit in this order. For example, {"/Install"} gives 0,1,0,0,0, that
    // is "01000".
    QTest::addColumn<QString>("expected"); // start install automation reg unreg as 0/1

    QTest::newRow("none") << QStringList() << "00000";
    QTest::newRow("/start") << QStringList{"/start"} << "10000";
    QTest::newRow("-START any case") << QStringList{"-START"} << "10000";
    QTest::newRow("/Install") << QStringList{"/Install"} << "01000";
    QTest::newRow("activation") << QStringList{"-Automation"} << "00100";
    QTest::newRow("/regserver") << QStringList{"/regserver"} << "00010";
    QTest::newRow("-unregserver") << QStringList{"-unregserver"} << "00001";
    // A switch needs a leading / or -, so bare words set nothing.
    QTest::newRow("bare word is no switch") << QStringList{"start", "install"} << "00000";
    // Only the whole word counts: "/starting" is not "/start", and "/" alone names nothing.
    QTest::newRow("whole word only") << QStringList{"/starting", "/"} << "00000";
}

void TestTrayApp::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    const TrayArguments a = parseTrayArguments(args);
    const QString got = QString::number(a.start) + QString::number(a.install) +
                        QString::number(a.automation) + QString::number(a.regServer) +
                        QString::number(a.unregServer);
    QCOMPARE(got, expected);
}

void TestTrayApp::automationMethods()
{
    RecordingLauncher launcher;
    RecordingScheduling scheduling;
    // Default arguments (no /start) and a recording launcher. start() is what exports the object
    // and claims the names.
    TrayApp tray(TrayArguments{}, launcher);
    tray.setScheduling(&scheduling);
    QVERIFY(tray.start());
    QSignalSpy quitting(&tray, &TrayApp::quitting);

    // The interface as introspection shows it: the ten methods, with their argument names.
    QDBusMessage intro = QDBusMessage::createMethodCall(
        QString::fromLatin1(platform::kTrayService), QString::fromLatin1(platform::kTrayPath),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    // The introspection call is asynchronous so this thread can serve it. The watcher's isFinished
    // turns true once the reply has been processed.
    QDBusPendingCall pending = clientBus().asyncCall(intro, 5000);
    QDBusPendingCallWatcher watcher(pending);
    QTRY_VERIFY(watcher.isFinished());
    const QString xml = pending.reply().arguments().value(0).toString();
    // Each of the ten names must appear as a method element in the introspection XML.
    for (const char *method :
         {"DisplayCriticalMessage", "DisplayWarningMessage", "DisplayInfoMessage", "SetActiveDir", "Unload",
          "PlanifyOnStart", "PlanifyOnClose", "PlanActivated", "NextSdData", "ShowScheduler"})
        QVERIFY2(xml.contains(QStringLiteral("<method name=\"%1\"").arg(QLatin1String(method))), method);
    // The argument names Msg (the message methods) and aDir (SetActiveDir) are part of the
    // published interface.
    QVERIFY(xml.contains(QStringLiteral("name=\"Msg\"")));
    QVERIFY(xml.contains(QStringLiteral("name=\"aDir\"")));

    QCOMPARE(callTray(QStringLiteral("SetActiveDir"), {QStringLiteral("/srv/sauvegardes")}).type(),
             QDBusMessage::ReplyMessage);
    // The folder is kept by the balloons object, which later opens it on a shift-click (see
    // shiftClickOpensActiveFolder).
    QCOMPARE(tray.balloons().activeDir(), QStringLiteral("/srv/sauvegardes"));

    QDBusMessage reply = callTray(QStringLiteral("NextSdData"));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // NextSdData answers an empty string.
    QCOMPARE(reply.arguments().value(0).toString(), QString());

    QCOMPARE(callTray(QStringLiteral("ShowScheduler")).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(callTray(QStringLiteral("PlanifyOnStart")).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(callTray(QStringLiteral("PlanifyOnClose")).type(), QDBusMessage::ReplyMessage);
    // ShowScheduler changes nothing; the session triggers reach the schedules.
    QCOMPARE(scheduling.calls, (QStringList{"loadAll", "start", "close"}));
    QVERIFY(quitting.isEmpty());

    // Unload: the caller has its answer, then the tray goes with exit code 1, nothing saved.
    QCOMPARE(callTray(QStringLiteral("Unload")).type(), QDBusMessage::ReplyMessage);
    // quitting is emitted after the reply has gone, so it is waited for here.
    QTRY_COMPARE(quitting.size(), 1);
    // The signal's first argument is the exit code: 1 for Unload, 0 for a normal quit.
    QCOMPARE(quitting.first().first().toInt(), 1);
    QVERIFY(!scheduling.calls.contains(QStringLiteral("saveAndStop")));
}

void TestTrayApp::balloonKinds_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("icon");
    // Each message method maps to one freedesktop icon name.
    QTest::newRow("critical") << "DisplayCriticalMessage"
                              << "dialog-error";
    QTest::newRow("warning") << "DisplayWarningMessage"
                             << "dialog-warning";
    QTest::newRow("information") << "DisplayInfoMessage"
                                 << "dialog-information";
}

void TestTrayApp::balloonKinds()
{
    QFETCH(QString, method);
    QFETCH(QString, icon);
    RecordingLauncher launcher;
    TrayApp tray(TrayArguments{}, launcher);
    QVERIFY(tray.start());
    // No notification area under the offscreen platform: the desktop's service shows them.
    QVERIFY(!tray.hasIcon());

    // The text carries markup characters and a CR LF line break, to show how both are passed on.
    const QString text = QStringLiteral("Copie <Nuit> & co terminée\r\navec 2 erreurs.");
    QCOMPARE(callTray(method, {text}).type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(m_notes->notes.size(), 1);
    const FakeNotifications::Note note = m_notes->notes.first();
    // The summary is always the program's title, whatever the method.
    QCOMPARE(note.summary, QStringLiteral("Oskane Sarvio 4"));
    QCOMPARE(note.icon, icon);
    // The balloon asks to be shown for 5000 ms.
    QCOMPARE(note.timeout, 5000);
    // A new balloon never replaces the one shown; the text is shown as it is, not as markup.
    QCOMPARE(note.replaces, 0u);
    // Worked example: "<Nuit> & co" becomes "&lt;Nuit&gt; &amp; co", and "\r\n" becomes a single
    // "\n".
    QCOMPARE(note.body, QStringLiteral("Copie &lt;Nuit&gt; &amp; co terminée\navec 2 erreurs."));
}

void TestTrayApp::balloonsOffShowNothing()
{
    RecordingLauncher launcher;
    TrayApp tray(TrayArguments{}, launcher);
    QVERIFY(tray.start());
    // The setting is written after start(), so the tray reads it again at each balloon rather than
    // once at start.
    shared::RegWriteBool(shared::kConfigKey, QStringLiteral("ClassicBalloons"), false);
    QCOMPARE(callTray(QStringLiteral("DisplayInfoMessage"), {QStringLiteral("rien")}).type(),
             QDBusMessage::ReplyMessage);
    // A later balloon with the setting back on is the only one that arrives.
    shared::RegWriteBool(shared::kConfigKey, QStringLiteral("ClassicBalloons"), true);
    QCOMPARE(callTray(QStringLiteral("DisplayWarningMessage"), {QStringLiteral("visible")}).type(),
             QDBusMessage::ReplyMessage);
    QTRY_COMPARE(m_notes->notes.size(), 1);
    // A late first balloon would arrive during this extra 100 ms and make the count 2.
    QTest::qWait(100);
    QCOMPARE(m_notes->notes.size(), 1);
    QCOMPARE(m_notes->notes.first().body, QStringLiteral("visible"));
}

void TestTrayApp::planActivatedDefaultsToFalse()
{
    RecordingLauncher launcher;
    TrayApp tray(TrayArguments{}, launcher);
    QVERIFY(tray.start());
    // init deleted the value, so this call sees it missing.
    QVERIFY(!shared::RegValueExists(shared::kConfigKey, QStringLiteral("SchActive")));
    QDBusMessage reply = callTray(QStringLiteral("PlanActivated"));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(reply.arguments().value(0).toBool(), false);
    // Read with false as its default, and that default written.
    QVERIFY(shared::RegValueExists(shared::kConfigKey, QStringLiteral("SchActive")));
    // The default 7 is neither 0 nor 1, so reading 0 proves that false was actually written.
    QCOMPARE(shared::RegReadInteger(shared::kConfigKey, QStringLiteral("SchActive"), 7), 0);

    // Once true is stored, the call reports it as it is.
    shared::RegWriteBool(shared::kConfigKey, QStringLiteral("SchActive"), true);
    QCOMPARE(callTray(QStringLiteral("PlanActivated")).arguments().value(0).toBool(), true);
}

void TestTrayApp::shiftClickOpensActiveFolder()
{
    // A bare tray icon is enough: Balloons only listens to its messageClicked signal.
    QSystemTrayIcon icon;
    Balloons balloons(&icon);
    QSignalSpy opened(&balloons, &Balloons::openActiveDirRequested);
    bool shift = true;
    // The probe takes the place of the real shift-key check with the local flag. It is reset at
    // the end so later tests use the real one.
    shared::setShiftKeyProbe([&shift] { return shift; });
    // Without an active folder a click opens nothing.
    Q_EMIT icon.messageClicked();
    balloons.setActiveDir(QStringLiteral("/srv/cible"));
    shift = false;
    // The active folder is now set, but without shift the click still opens nothing.
    Q_EMIT icon.messageClicked();
    QCOMPARE(opened.size(), 0);
    shift = true;
    // With both conditions met, exactly one request goes out, carrying the folder.
    Q_EMIT icon.messageClicked();
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().first().toString(), QStringLiteral("/srv/cible"));
    shared::setShiftKeyProbe({});
}

void TestTrayApp::messages_data()
{
    QTest::addColumn<int>("wParam");
    QTest::addColumn<int>("lParam");
    // quitCode -1 means the message must not end the tray.
    QTest::addColumn<int>("quitCode"); // -1: no quit
    QTest::addColumn<QStringList>("scheduling");

    // Message 9 ends the tray with code 0 without calling saveAndStop, so only the loadAll from
    // start() is logged.
    QTest::newRow("9 quits at idle, nothing saved") << 9 << 0 << 0 << QStringList{"loadAll"};
    QTest::newRow("11 comes to the front") << 11 << 0 << -1 << QStringList{"loadAll"};
    // Only lParam 15 together with wParam 11 opens the scheduler, in its non-modal form.
    QTest::newRow("11/15 shows the scheduler") << 11 << 15 << -1 << QStringList{"loadAll", "scheduler:shown"};
    QTest::newRow("other messages do nothing") << 10 << 15 << -1 << QStringList{"loadAll"};
}

void TestTrayApp::messages()
{
    QFETCH(int, wParam);
    QFETCH(int, lParam);
    QFETCH(int, quitCode);
    QFETCH(QStringList, scheduling);

    RecordingLauncher launcher;
    RecordingScheduling schedules;
    TrayApp tray(TrayArguments{}, launcher);
    tray.setScheduling(&schedules);
    QVERIFY(tray.start());
    // The handle other programs post to is this process.
    QCOMPARE(shared::readSetting(shared::Setting::TrayAppHandle), int(::getpid()));
    QCOMPARE(platform::ownerPid(QString::fromLatin1(platform::kTrayInstanceName)), quint32(::getpid()));

    QSignalSpy quitting(&tray, &TrayApp::quitting);
    // The message is sent to the single-instance name that this process owns (checked just above).
    postMessage(wParam, lParam);
    if (quitCode >= 0) {
        QTRY_COMPARE(quitting.size(), 1);
        QCOMPARE(quitting.first().first().toInt(), quitCode);
        QVERIFY(tray.quitFlag());
    } else {
        // The wait lets the message arrive. The extra 50 ms gives a late quitting signal the
        // chance to show up.
        QTRY_COMPARE(schedules.calls, scheduling);
        QTest::qWait(50);
        QVERIFY(quitting.isEmpty());
    }
    // In both branches the scheduling log must match. For message 9 it stays at loadAll, proving
    // no save took place.
    QCOMPARE(schedules.calls, scheduling);
}

void TestTrayApp::menuEntries()
{
    RecordingLauncher launcher;
    RecordingScheduling schedules;
    TrayApp tray(TrayArguments{}, launcher);
    tray.setScheduling(&schedules);
    // The menu is built without start(); the entries and their order do not depend on it.
    QMenu *menu = tray.menu().menu();
    QCOMPARE(
        actionTexts(menu),
        (QStringList{"&Gestionnaire de copies", "&Planificateur", "Paramétrer une s&auvegarde...",
                     "Créer un nouveau &groupe...", "Sauvegarder et &éteindre", "-", "Dossier &Sarvio", "-",
                     "&Sauvegarder", "Res&taurer", "-", "Site &web", "A &propos...", "-", "&Quitter"}));
    // The first entry, the console, is the menu's default action.
    QCOMPARE(menu->defaultAction()->text(), QStringLiteral("&Gestionnaire de copies"));

    const QList<QPair<QString, QString>> entries{{"&Gestionnaire de copies", "console"},
                                                 {"Paramétrer une s&auvegarde...", "newJob"},
                                                 {"Créer un nouveau &groupe...", "newGroup"},
                                                 {"Sauvegarder et &éteindre", "runShutdown"},
                                                 {"Dossier &Sarvio", "userFolder"},
                                                 {"Site &web", "website"},
                                                 {"A &propos...", "about"}};
    QStringList expected;
    // Each entry is triggered in list order, so the launcher must log its calls in the same order.
    for (const auto &[text, call] : entries) {
        findAction(menu, text)->trigger();
        expected << call;
    }
    QCOMPARE(launcher.calls, expected);
    // The scheduler entry goes to the scheduling hooks in modal form, not to the launcher.
    findAction(menu, QStringLiteral("&Planificateur"))->trigger();
    QCOMPARE(schedules.calls, QStringList{"scheduler:modal"});
}

void TestTrayApp::menuRunsAndRestoresCopies()
{
    // The folder holds jobs with both .sv4 and .SV4 endings, a group file, a text file, a
    // subfolder holding a job and an empty subfolder.
    test::writeJob(m_copies + "/Documents.sv4", test::copyJob("/tmp/a", "/tmp/b"));
    test::writeJob(m_copies + "/Miroir.SV4",
                   test::with(test::copyJob("/tmp/a", "/tmp/b"), {{"Copy/Method", "2"}}));
    test::writeFile(m_copies + "/Soir.sg4", "[GroupFiles]\n");
    test::writeFile(m_copies + "/notes.txt", "rien");
    test::writeJob(m_copies + "/R&D/Plans.sv4", test::copyJob("/tmp/a", "/tmp/b"));
    QDir().mkpath(m_copies + "/Vide");

    RecordingLauncher launcher;
    TrayMenu menu(launcher);
    // The submenus follow the copies folder each time the menu opens.
    Q_EMIT menu.menu()->aboutToShow();

    QMenu *backup = menu.backupMenu();
    QVERIFY(backup->menuAction()->isEnabled());
    // Folders come first, then files. The text file is left out, while the empty folder is still
    // listed. A real "&" in a name is doubled in its caption so it shows as text.
    QCOMPARE(actionTexts(backup), (QStringList{"R&&D", "Vide", "Documents.sv4", "Miroir.SV4", "Soir.sg4"}));
    // R&D shows its ampersand, with no underlined letter, and its job starts with its real path.
    QMenu *rd = findAction(backup, QStringLiteral("R&&D"))->menu();
    QVERIFY(rd);
    QCOMPARE(actionTexts(rd), QStringList{"Plans.sv4"});
    // Triggering the subfolder's job passes its real path, with the folder's single ampersand.
    rd->actions().first()->trigger();
    findAction(backup, QStringLiteral("Soir.sg4"))->trigger();

    QMenu *restore = menu.restoreMenu();
    // A synchronisation job has nothing to restore.
    QCOMPARE(actionTexts(restore), (QStringList{"R&&D", "Vide", "Documents.sv4"}));
    findAction(restore, QStringLiteral("Documents.sv4"))->trigger();
    // Every path is absolute under the copies folder, in the order the entries were triggered.
    QCOMPARE(launcher.calls,
             (QStringList{"run:" + m_copies + "/R&D/Plans.sv4", "run:" + m_copies + "/Soir.sg4",
                          "restore:" + m_copies + "/Documents.sv4"}));

    // A job saved after the first opening is there at the next.
    test::writeJob(m_copies + "/Nouveau.sv4", test::copyJob("/tmp/a", "/tmp/b"));
    // Showing the menu again rebuilds both submenus from the folder.
    Q_EMIT menu.menu()->aboutToShow();
    QVERIFY(findAction(menu.backupMenu(), QStringLiteral("Nouveau.sv4")));
}

void TestTrayApp::menuNamesWithAmpersandsAndStars()
{
    // Names that the caption escaping cannot give back: each entry keeps its own path.
    const QStringList names{"a&&b.sv4", "étoile*.sv4", "x & y.sv4"};
    for (const QString &name : names)
        test::writeJob(m_copies + "/" + name, test::copyJob("/tmp/a", "/tmp/b"));
    RecordingLauncher launcher;
    TrayMenu menu(launcher);
    Q_EMIT menu.menu()->aboutToShow();
    const QList<QAction *> actions = menu.backupMenu()->actions();
    // All three files get an entry of their own.
    QCOMPARE(actions.size(), 3);
    for (QAction *action : actions)
        action->trigger();
    // Read back from the captions, "étoile*" would have become "étoile&" and "a&&b" "a&b".
    QCOMPARE(shared::MessageBox::shown().size(), 0);
    QStringList started = launcher.calls;
    // The order of the entries is not part of the check, so both lists are sorted before
    // comparing.
    started.sort();
    QStringList wanted;
    for (const QString &name : names)
        wanted << "run:" + m_copies + "/" + name;
    wanted.sort();
    QCOMPARE(started, wanted);
}

void TestTrayApp::menuMissingFileIsRefused()
{
    test::writeJob(m_copies + "/Parti.sv4", test::copyJob("/tmp/a", "/tmp/b"));
    RecordingLauncher launcher;
    TrayMenu menu(launcher);
    Q_EMIT menu.menu()->aboutToShow();
    // The file goes after the menu was built, so its entry still exists but points at nothing.
    QFile::remove(m_copies + "/Parti.sv4");
    // The queued answer closes the expected error box without a user; cleanup checks that it was
    // used.
    shared::MessageBox::setNextAnswer(QMessageBox::Ok);
    findAction(menu.backupMenu(), QStringLiteral("Parti.sv4"))->trigger();
    QVERIFY(launcher.calls.isEmpty());
    QCOMPARE(shared::MessageBox::shown().size(), 1);
    QCOMPARE(shared::MessageBox::shown().first().kind, shared::MessageBox::Kind::Error);
    QCOMPARE(shared::MessageBox::shown().first().text, QStringLiteral("Impossible de lancer le fichier."));
}

void TestTrayApp::restoreDisabledWithOnlySyncJob()
{
    test::writeJob(m_copies + "/Sync.sv4",
                   test::with(test::copyJob("/tmp/a", "/tmp/b"), {{"Copy/Method", "2"}}));
    RecordingLauncher launcher;
    TrayMenu menu(launcher);
    Q_EMIT menu.menu()->aboutToShow();
    // Only the synchronisation job exists: backup stays enabled, while restore is disabled and has
    // no entries.
    QVERIFY(menu.backupMenu()->menuAction()->isEnabled());
    QVERIFY(!menu.restoreMenu()->menuAction()->isEnabled());
    QVERIFY(menu.restoreMenu()->actions().isEmpty());

    // An empty copies folder leaves both disabled.
    QFile::remove(m_copies + "/Sync.sv4");
    Q_EMIT menu.menu()->aboutToShow();
    // With no file at all, the backup submenu is disabled as well.
    QVERIFY(!menu.backupMenu()->menuAction()->isEnabled());
}

void TestTrayApp::quitAsksUnlessTurnedOff()
{
    RecordingLauncher launcher;
    RecordingScheduling schedules;
    TrayApp tray(TrayArguments{}, launcher);
    tray.setScheduling(&schedules);
    // This tray is never started; quitFromMenu works on it all the same.
    QSignalSpy quitting(&tray, &TrayApp::quitting);

    // "&Non" keeps the tray.
    QTimer::singleShot(0, this, [&tray] {
        QVERIFY(tray.unloadForm());
        QCOMPARE(tray.unloadForm()->windowTitle(), QStringLiteral("Décharger ?"));
        tray.unloadForm()->noButton()->click();
    });
    tray.quitFromMenu();
    QVERIFY(quitting.isEmpty());
    // Refusing saves nothing and emits nothing.
    QVERIFY(schedules.calls.isEmpty());

    // "&Oui" saves the schedules and ends normally.
    QTimer::singleShot(0, this, [&tray] { tray.unloadForm()->yesButton()->click(); });
    tray.quitFromMenu();
    // Accepting calls saveAndStop once, then quitting with code 0.
    QCOMPARE(schedules.calls, QStringList{"saveAndStop"});
    QCOMPARE(quitting.size(), 1);
    QCOMPARE(quitting.first().first().toInt(), 0);

    // Without the question, straight to the end.
    RecordingScheduling again;
    TrayApp second(TrayArguments{}, launcher);
    second.setScheduling(&again);
    QSignalSpy secondQuit(&second, &TrayApp::quitting);
    // With ShowCloseDialog off, no dialog opens, so no timer is needed to answer one.
    shared::writeSetting(shared::Setting::ShowCloseDialog, false);
    second.quitFromMenu();
    QCOMPARE(again.calls, QStringList{"saveAndStop"});
    QCOMPARE(secondQuit.size(), 1);
}

void TestTrayApp::unloadBoxWritesSetting()
{
    forms::UnloadForm form;
    // The label is found by its object name, lblText.
    QVERIFY(form.findChild<QLabel *>(QStringLiteral("lblText"))
                ->text()
                .contains(QStringLiteral("<b>Continuer ? </b>")));
    QCOMPARE(form.dontShowBox()->text(), QStringLiteral("Ne plus afficher ce message"));
    QVERIFY(!form.dontShowBox()->isChecked());
    form.show();
    // Each click writes the setting at once, as the reverse of the box: checked stores false,
    // unchecked stores true.
    QTest::mouseClick(form.dontShowBox(), Qt::LeftButton);
    QCOMPARE(shared::readSetting(shared::Setting::ShowCloseDialog), false);
    QTest::mouseClick(form.dontShowBox(), Qt::LeftButton);
    QCOMPARE(shared::readSetting(shared::Setting::ShowCloseDialog), true);
    QCOMPARE(form.yesButton()->text(), QStringLiteral("&Oui"));
    QCOMPARE(form.noButton()->text(), QStringLiteral("&Non"));
}

void TestTrayApp::sessionEndSavesOnce()
{
    RecordingLauncher launcher;
    RecordingScheduling schedules;
    TrayApp tray(TrayArguments{}, launcher);
    tray.setScheduling(&schedules);
    QVERIFY(tray.start());
    QSignalSpy quitting(&tray, &TrayApp::quitting);
    // Two announcements in a row, as when two sources report the same session end.
    tray.onSessionEnd();
    // The session manager and logind may both announce it: saved once, then gone.
    tray.onSessionEnd();
    // loadAll comes from start(); the two ends add just one saveAndStop.
    QCOMPARE(schedules.calls, (QStringList{"loadAll", "saveAndStop"}));
    QCOMPARE(quitting.size(), 1);
    QCOMPARE(quitting.first().first().toInt(), 0);
}

void TestTrayApp::logindShutdownWaitsForTheSave()
{
    // logind stands in on the session bus, answering from a thread of its own since the watcher
    // waits for the inhibitor; the watcher talks to it as to the system bus's.
    QThread thread;
    thread.start();
    FakeLogind logind;
    // Once moved, the fake's slots run on the helper thread, so Inhibit can answer while the main
    // thread is blocked inside watcher.start().
    logind.moveToThread(&thread);
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-system"));
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.login1")));
    // PrepareForShutdown carries true when a shutdown begins and false when it is cancelled.
    auto announce = [&bus](bool starting) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForShutdown"));
        signal << starting;
        QVERIFY(bus.send(signal));
    };

    SessionEndWatcher watcher(QDBusConnection::sessionBus());
    // The flag starts out true, so the check below passes only if the handler ran and saw the
    // inhibitor still held.
    bool releasedDuringSave = true;
    connect(&watcher, &SessionEndWatcher::sessionEnding, this,
            [&] { releasedDuringSave = logind.inhibitorReleased(); });
    QVERIFY(watcher.start());
    QVERIFY(watcher.holdsInhibitor());
    // A delay inhibitor for shutdown: the first and fourth arguments of the Inhibit call.
    QCOMPARE(logind.inhibitArgs.value(0), QStringLiteral("shutdown"));
    QCOMPARE(logind.inhibitArgs.value(3), QStringLiteral("delay"));
    // Right after start() the watcher holds the write end, so the pipe is not at end of file.
    QVERIFY(!logind.inhibitorReleased());

    QSignalSpy ending(&watcher, &SessionEndWatcher::sessionEnding);
    announce(true);
    QTRY_COMPARE(ending.size(), 1);
    // Held while the schedules were saved, let go afterwards.
    QVERIFY(!releasedDuringSave);
    QVERIFY(!watcher.holdsInhibitor());
    // Once the handlers returned, the watcher let go of its descriptor, and the pipe now reads end
    // of file.
    QVERIFY(logind.inhibitorReleased());

    // A cancelled shutdown: the next one is waited for again.
    announce(false);
    // After the cancellation the watcher takes a new inhibitor, which Inhibit hands out from a
    // fresh pipe.
    QTRY_VERIFY(watcher.holdsInhibitor());
    bus.unregisterService(QStringLiteral("org.freedesktop.login1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-system"));
    // The thread stops before the locals are destroyed, so no slot of the fake is still running
    // when it goes.
    thread.quit();
    thread.wait();
}

void TestTrayApp::startSequence()
{
    // The platform clock runs at 2 % of its intervals during the splash sequence. It is set back
    // to 100 once the splash is hidden.
    platform::Clock::setIntervalPercent(2);
    RecordingLauncher launcher;
    RecordingScheduling schedules;
    TrayArguments args;
    // start shows the splash and runs the start trigger. install adds the greeting balloon and the
    // start with the session.
    args.start = true;
    args.install = true;
    TrayApp tray(args, launcher);
    tray.setScheduling(&schedules);
    QVERIFY(tray.start());
    forms::SplashStartForm *splash = tray.splash();
    QVERIFY(splash->isVisible());
    // The splash has a fixed size of 500 by 334.
    QCOMPARE(splash->size(), QSize(500, 334));
    QCOMPARE(splash->status(), QStringLiteral("Finalisation..."));
    // The start triggers run once the schedules are loaded.
    QTRY_COMPARE(schedules.calls, (QStringList{"loadAll", "start"}));
    QTRY_VERIFY(!splash->isVisible());
    platform::Clock::setIntervalPercent(100);

    // install: the greeting and the start with the session.
    QTRY_COMPARE(m_notes->notes.size(), 1);
    QCOMPARE(
        m_notes->notes.first().body,
        QStringLiteral("La barre de lancement rapide Sarvio est active.\nEffectuez un clic-droit sur cette "
                       "icône pour plus d'options."));
    QVERIFY(shared::IsTrayRegisteredAtLogon());
    QVERIFY(QFileInfo::exists(shared::TrayAutostartFilePath()));
    // Undoes the start with the session so it does not outlive this test.
    shared::RegisterTrayAtLogon(false);
}

void TestTrayApp::schedulerLoadErrorIsShown()
{
    RecordingLauncher launcher;
    RecordingScheduling schedules;
    schedules.loadError = QStringLiteral("Invalid schedule settings found.");
    TrayApp tray(TrayArguments{}, launcher);
    tray.setScheduling(&schedules);
    // The answer is queued before start() because start() itself shows the error box.
    shared::MessageBox::setNextAnswer(QMessageBox::Ok);
    QVERIFY(tray.start());
    QCOMPARE(shared::MessageBox::shown().size(), 1);
    QCOMPARE(shared::MessageBox::shown().first().kind, shared::MessageBox::Kind::Error);
    // The message wraps the text returned by loadAll between a fixed introduction and a closing
    // request.
    QCOMPARE(shared::MessageBox::shown().first().text,
             QStringLiteral("Une erreur est survenue pendant l'initialisation du planificateur \nSarvio :\n"
                            "Invalid schedule settings found.\nMerci de signaler ce problème à Oskane."));
    // The splash is not shown without /start.
    QVERIFY(!tray.splash()->isVisible());
}

void TestTrayApp::realTrayAnswersGdbus()
{
    auto tray = startTray();
    QVERIFY(tray);
    QVERIFY(waitForTray(*tray));
    // By hand, as a user or a script would.
    QProcess gdbus;
    // gdbus is given the literal service, path and interface names, so this checks that the
    // platform constants equal them.
    gdbus.start(QStringLiteral("gdbus"),
                {"call", "--session", "--dest", "SVTrayMngr.TrayManager4", "--object-path", "/TrayManager4",
                 "--method", "SVTrayMngr.ITrayManager4.PlanActivated"});
    QVERIFY(gdbus.waitForFinished(10000));
    // gdbus prints the reply as a tuple: one boolean false.
    QCOMPARE(gdbus.readAllStandardOutput().trimmed(), QByteArray("(false,)"));
    gdbus.start(QStringLiteral("gdbus"),
                {"call", "--session", "--dest", "SVTrayMngr.TrayManager4", "--object-path", "/TrayManager4",
                 "--method", "SVTrayMngr.ITrayManager4.DisplayWarningMessage", "Disque presque plein"});
    QVERIFY(gdbus.waitForFinished(10000));
    QCOMPARE(gdbus.exitCode(), 0);
    QTRY_COMPARE(m_notes->notes.size(), 1);
    QCOMPARE(m_notes->notes.first().body, QStringLiteral("Disque presque plein"));
    QCOMPARE(m_notes->notes.first().icon, QStringLiteral("dialog-warning"));

    // No notification area here: said once on standard error, and the object works all the same.
    QCOMPARE(callTray(QStringLiteral("Unload")).type(), QDBusMessage::ReplyMessage);
    QVERIFY(waitForEnd(*tray));
    // Unload ends the real process with exit code 1, as it ends the TrayApp in automationMethods.
    QCOMPARE(tray->exitCode(), 1);
    const QString errors = QString::fromUtf8(tray->readAllStandardError());
    // The no-notification-area text appears exactly once in the tray's standard error.
    QCOMPARE(errors.count(TrayApp::noTrayText()), 1);
    // A tray that has gone leaves no handle to post to.
    QCOMPARE(shared::readSetting(shared::Setting::TrayAppHandle), 0);
}

void TestTrayApp::secondStartReplacesTheFirst()
{
    auto first = startTray();
    QVERIFY(first);
    QVERIFY(waitForTray(*first));
    // The handle setting holds the first tray's pid while it runs.
    QCOMPARE(shared::readSetting(shared::Setting::TrayAppHandle), int(first->processId()));

    auto second = startTray();
    QVERIFY(second);
    // waitForTray requires the second tray's own pid to own both names, so it has taken them over.
    QVERIFY(waitForTray(*second));
    // The first ends at its next idle moment, normally; the second runs on and holds the handle.
    QVERIFY(waitForEnd(*first));
    QCOMPARE(first->exitStatus(), QProcess::NormalExit);
    QCOMPARE(first->exitCode(), 0);
    QCOMPARE(second->state(), QProcess::Running);
    QCOMPARE(shared::readSetting(shared::Setting::TrayAppHandle), int(second->processId()));
    // The service still answers, now from the second tray.
    QCOMPARE(callTray(QStringLiteral("NextSdData")).type(), QDBusMessage::ReplyMessage);

    ::kill(pid_t(second->processId()), SIGTERM);
    QVERIFY(waitForEnd(*second));
    QCOMPARE(second->exitCode(), 0);
}

void TestTrayApp::activatedTrayEndsWithItsLastClient()
{
    // Started as the bus would start it for activation, with the automation switch.
    auto tray = startTray({QStringLiteral("-Automation")});
    QVERIFY(tray);
    QVERIFY(waitForTray(*tray));
    // A client of its own, which leaves the bus after its call.
    const QString name = QStringLiteral("short-client");
    {
        // A connection of its own, so its leaving the bus is seen apart from the shared client
        // connection.
        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(platform::kTrayService), QString::fromLatin1(platform::kTrayPath),
            QString::fromLatin1(platform::kTrayInterface), QStringLiteral("PlanActivated"));
        // Generous for builds with sanitizers, where a tray takes seconds to come up.
        QDBusPendingCall pending = client.asyncCall(call, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), 30000);
        QCOMPARE(pending.reply().type(), QDBusMessage::ReplyMessage);
        // After 200 ms the tray is still running, because its client is still on the bus.
        QTest::qWait(200);
        QCOMPARE(tray->state(), QProcess::Running);
    }
    // Closing the connection removes the client from the bus; the tray must then end by itself
    // with code 0.
    QDBusConnection::disconnectFromBus(name);
    QVERIFY(waitForEnd(*tray));
    QCOMPARE(tray->exitCode(), 0);
}

void TestTrayApp::registration()
{
    // The activation file for the tray service name, written by /regserver.
    const QString file = platform::activationFilePath(QString::fromLatin1(platform::kTrayService));
    QProcess reg;
    reg.start(programPath("svtray"), {QStringLiteral("/regserver")});
    QVERIFY(reg.waitForFinished(10000));
    QCOMPARE(reg.exitCode(), 0);
    const QString text = QString::fromUtf8(test::readFile(file));
    QVERIFY2(text.contains(QStringLiteral("Name=SVTrayMngr.TrayManager4")), qPrintable(text));
    // The file names the service and starts svtray with the automation switch.
    QVERIFY2(text.contains(QStringLiteral("svtray -Automation")), qPrintable(text));
    // Registering starts no tray.
    QVERIFY(!platform::isNameOwned(QString::fromLatin1(platform::kTrayService)));
    // The switch is given in capitals; as in the arguments test, case does not matter.
    reg.start(programPath("svtray"), {QStringLiteral("-UNREGSERVER")});
    QVERIFY(reg.waitForFinished(10000));
    // Unregistering deletes the activation file.
    QVERIFY(!QFileInfo::exists(file));
}

void TestTrayApp::planifyOnCloseAnswersOnceTheJobsHaveRun()
{
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("source"));
    const QString target = work.filePath(QStringLiteral("cible"));
    // 4 << 20 is 4 194 304 bytes, large enough that the copy takes measurable time before the
    // reply.
    test::writeFile(source + QStringLiteral("/fermeture.txt"), QByteArray(4 << 20, 'x'));
    test::writeJob(m_copies + QStringLiteral("/Fermeture.sv4"),
                   test::with(test::copyJob(source, target), {{"StaticSchdl/OnClose", "1"}}));
    // The job's static schedule must read back as 2 before the tray starts.
    QCOMPARE(shared::ReadStaticSchedule(m_copies + QStringLiteral("/Fermeture.sv4")), 2);

    auto tray = startTray();
    QVERIFY(tray);
    QVERIFY(waitForTray(*tray));
    // svkernel's run-and-shut-down switches the machine off once this call has its answer: the
    // jobs of the closing must have run by then.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(platform::kTrayService), QString::fromLatin1(platform::kTrayPath),
        QString::fromLatin1(platform::kTrayInterface), QStringLiteral("PlanifyOnClose"));
    // A 120 s limit: the call answers only after the closing jobs are done.
    QDBusPendingCall pending = clientBus().asyncCall(call, 120000);
    QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), 120000);
    QCOMPARE(pending.reply().type(), QDBusMessage::ReplyMessage);
    // The whole file is already in place under target/source when the reply arrives.
    QCOMPARE(QFileInfo(target + QStringLiteral("/source/fermeture.txt")).size(), qint64(4 << 20));
    // While the jobs ran, the tray showed the closing-backup balloon.
    QVERIFY(std::any_of(m_notes->notes.begin(), m_notes->notes.end(), [](const FakeNotifications::Note &n) {
        return n.body == QStringLiteral("La sauvegarde des éléments à la fermeture est en cours...");
    }));

    ::kill(pid_t(tray->processId()), SIGTERM);
    QVERIFY(waitForEnd(*tray));
    // The engine started for the call goes by itself once idle; it is not waited for here.
    QFile::remove(m_copies + QStringLiteral("/Fermeture.sv4"));
}

void TestTrayApp::scheduledBackupEndToEnd_data()
{
    QTest::addColumn<int>("jobs");
    QTest::newRow("one job, started alone") << 1;
    QTest::newRow("two jobs, through a temporary group file") << 2;
}

void TestTrayApp::scheduledBackupEndToEnd()
{
    QFETCH(int, jobs);
    QTemporaryDir work;
    QStringList attached;
    QStringList targets;
    // Each job copies its own source folder, holding one small letter file, to its own target
    // folder.
    for (int i = 1; i <= jobs; ++i) {
        const QString source = work.filePath(QStringLiteral("source%1").arg(i));
        const QString target = work.filePath(QStringLiteral("cible%1").arg(i));
        test::writeFile(source + QStringLiteral("/lettre%1.txt").arg(i), "bonjour");
        const QString job = QStringLiteral("Travail%1.sv4").arg(i);
        test::writeJob(m_copies + QLatin1Char('/') + job, test::copyJob(source, target));
        attached << job;
        // The backup keeps the source folder's name under the target.
        targets << target + QStringLiteral("/source%1/lettre%1.txt").arg(i);
    }
    // The schedule table, the attached copies and the launch log are removed, so the run sees only
    // this schedule and the log only this run.
    QFile::remove(scheduleTablePath());
    QFile::remove(scheduleCopiesPath());
    QFile::remove(LaunchLog::defaultPath());
    // Makes sure no group file is left over from an earlier run, because the count is checked
    // below.
    QVERIFY(tempGroupFiles().isEmpty());

    // A one-shot schedule a few seconds ahead.
    ScheduleRule rule;
    // Three seconds ahead, cut to whole seconds. For example, 12:00:05.730 plus 3 s gives
    // 12:00:08.
    const QDateTime start = QDateTime::currentDateTime().addSecs(3);
    rule.setStartDate(
        QDateTime(start.date(), QTime(start.time().hour(), start.time().minute(), start.time().second())));
    // A single schedule named Midi, with the rule above.
    QVERIFY(saveScheduleTable(scheduleTablePath(), {LoadedSchedule{QStringLiteral("Midi"), rule, true}}));
    // The job file names are attached to Midi, in loop order.
    QVERIFY(writeAttachedCopies(scheduleCopiesPath(), QStringLiteral("Midi"), attached));
    // SchActive on lets the tray run its schedules.
    shared::writeSetting(shared::Setting::SchActive, true);

    auto tray = startTray();
    QVERIFY(tray);
    QVERIFY(waitForTray(*tray));
    // The real engine backs the jobs up.
    for (const QString &target : targets)
        QVERIFY2(waitForFile(target), qPrintable(target));
    QCOMPARE(test::readFile(targets.first()), QByteArray("bonjour"));
    // The engine's end-of-run messages reach the tray, which shows them.
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(m_notes->notes.begin(), m_notes->notes.end(),
                                         [](const FakeNotifications::Note &n) {
                                             return n.body.contains(QStringLiteral("avec succès"));
                                         }),
                             30000);
    // While the tray still runs, two jobs leave one temporary group file; a single job is started
    // alone and leaves none.
    QCOMPARE(tempGroupFiles().size(), jobs > 1 ? 1 : 0);

    // The session ends: the message list is saved, the temporary group file goes.
    ::kill(pid_t(tray->processId()), SIGTERM);
    QVERIFY(waitForEnd(*tray));
    // SIGTERM ends the tray as a session end: exit code 0.
    QCOMPARE(tray->exitCode(), 0);
    QVERIFY(tempGroupFiles().isEmpty());
    LaunchLog log;
    QVERIFY(log.load(LaunchLog::defaultPath()));
    // One row per schedule run. With two jobs the message reads "Planification <Midi> :
    // Travail1.sv4,Travail2.sv4.".
    QCOMPARE(log.count(), 1);
    QCOMPARE(log.rows().first().message,
             QStringLiteral("Planification <Midi> : %1.").arg(attached.join(QLatin1Char(','))));
    // The job files go so they do not stay in the copies folder.
    for (const QString &job : attached)
        QFile::remove(m_copies + QLatin1Char('/') + job);
}

// QTEST_MAIN creates the application object and runs each private slot in declaration order, with
// init and cleanup around every test function and every data row.
QTEST_MAIN(TestTrayApp)
#include "TestTrayApp.moc"

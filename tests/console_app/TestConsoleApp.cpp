// The console program: its command line, its single instance and the hand-over of a second
// start (with the real jobconsole), the frame's view switching, drops, messages, idle step and
// close, the start panel and the picture button.

#include "TestFiles.h"
#include "console/ConsoleApp.h"
#include "console/ConsoleState.h"
#include "console/forms/ConfigForm.h"
#include "console/forms/ConsoleSplashForm.h"
#include "console/forms/MainForm.h"
#include "console/forms/PlanifyForm.h"
#include "console/forms/ReportForm.h"
#include "console/forms/SaveRestoreForm.h"
#include "console/forms/StartForm.h"
#include "platform/DBusHelpers.h"
#include "platform/FileNames.h"
#include "platform/TempFiles.h"
#include "shared/FastReg.h"
#include "shared/LinkFile.h"
#include "shared/ListFiles.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"
#include "shared/widgets/StxPngButton.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace sv;
using console::ConsoleApp;
using console::ConsoleArguments;
using console::ConsoleLauncher;
using console::ConsoleState;
using console::forms::TMainForm;
using console::forms::TSaveRestore;
using console::forms::TStartForm;
using shared::MessageBox;
using shared::TStxPngButton;

namespace {

// Takes the place of the editor and help launchers that ConsoleApp calls. It records each request
// instead of starting anything, so a test can check that the app asked for a new job, and in which
// folder, or asked for help.
class RecordingLauncher : public ConsoleLauncher
{
public:
    // The folders passed to newJob, in call order. init empties the list before each test.
    QStringList newJobs;
    // The number of showHelp calls. init sets it back to zero.
    int helps = 0;
    // Reports success on every call, so the app carries on as if the editor had started.
    bool newJob(const QString &folder) override
    {
        newJobs << folder;
        return true;
    }
    // The parent widget is ignored; only the count matters to the tests.
    void showHelp(QWidget *) override { ++helps; }
};

// Builds the path at run time from the SV_BIN_DIR environment variable. The test headers use the
// SV_BIN_DIR macro instead. With SV_BIN_DIR=/b and name "jobconsole" the result is
// "/b/jobconsole". When the variable is unset, the result is "/jobconsole".
QString programPath(const char *name)
{
    return QString::fromLocal8Bit(qgetenv("SV_BIN_DIR")) + QLatin1Char('/') + QLatin1String(name);
}

// The real jobconsole, offscreen, in this test's home and on this test's bus.
std::unique_ptr<QProcess> startConsoleProcess(const QStringList &args = {})
{
    // Returned on the heap so that a caller can replace it with `second =
    // startConsoleProcess(...)`. The earlier process object is then destroyed in that assignment.
    auto process = std::make_unique<QProcess>();
    // Inherits the test's whole environment (home, session bus, settings location), so the child
    // reads and writes the same settings as this process. Only the platform is overridden.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(env);
    process->setProgram(programPath("jobconsole"));
    process->setArguments(args);
    // No working directory is set, so the child runs in the test's current one.
    process->start();
    // A process that has not started within 10 seconds yields a null pointer. Every caller
    // QVERIFYs the result.
    if (!process->waitForStarted(10000))
        return {};
    return process;
}

// Events keep flowing meanwhile, so that a console in this process answers its messages.
bool waitForEnd(QProcess &process, int ms = 20000)
{
    // Polls every 50 ms up to `ms`. QTest::qWait runs the event loop on each step, so the
    // in-process console can answer the child's messages meanwhile. A child still running at the
    // end is not killed here; the false result reports it.
    for (int waited = 0; waited < ms && process.state() != QProcess::NotRunning; waited += 50)
        QTest::qWait(50);
    // True only when the child has ended, whatever its exit code.
    return process.state() == QProcess::NotRunning;
}

// Until the process owns the console's name and has published its handle.
bool waitForConsole(const QProcess &process)
{
    // The pid is compared both with the owner of the bus name and with the handle setting, which
    // stores it as an int.
    const quint32 pid = quint32(process.processId());
    for (int waited = 0; waited < 20000; waited += 50) {
        // Both conditions must hold together. Owning the name alone is not enough, because a
        // second start reads MainWinHandle to decide whether to hand over. Waits up to 20 seconds
        // in 50 ms steps.
        if (platform::ownerPid(QString::fromLatin1(platform::kConsoleInstanceName)) == pid &&
            shared::readSetting(shared::Setting::MainWinHandle) == int(pid))
            return true;
        QTest::qWait(50);
    }
    return false;
}

// The report files the reports explorer lists, by file name.
QStringList listedReports(const TMainForm &main)
{
    // Starts empty, so a missing tree widget yields an empty list and fails a comparison instead
    // of crashing.
    QStringList names;
    // Looked up by object name among the reports view's children.
    const auto *list = main.reportsView()->findChild<QTreeWidget *>(QStringLiteral("tvReports"));
    // Reads only top-level items, column 0: the file names as the explorer shows them, in its own
    // order.
    for (int i = 0; list && i < list->topLevelItemCount(); ++i)
        names << list->topLevelItem(i)->text(0);
    // Callers wrap this in QTRY_COMPARE, because the list fills after the view is shown or
    // invalidated.
    return names;
}

QByteArray uriFor(const QString &path)
{
    return "file://" + platform::encodeFileName(path).toPercentEncoding("/");
}

void dropOn(QWidget *target, const QList<QString> &paths)
{
    // Each URI ends in CRLF, as text/uri-list asks. pathsFromUriList must accept that ending (see
    // the "two files, CRLF" row).
    QByteArray list;
    for (const QString &path : paths)
        list += uriFor(path) + "\r\n";
    // The MIME data lives on the stack and outlives both events, which are sent synchronously.
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), list);
    // Both events aim at the centre of the target, so that the form's own drop area is hit.
    const QPoint at(target->width() / 2, target->height() / 2);
    // The enter event goes first. A widget that does not accept it would not get a real drop, so
    // the helper checks that it was accepted before sending the drop.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    // Sent straight to the widget with sendEvent. No real drag takes place, so the drop is handled
    // before dropOn returns, and the checks that follow need no wait.
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// The view action that is checked; nullptr when none or several are.
QAction *checkedView(const TMainForm &main)
{
    // The five view actions are scanned in the same order as the bar buttons.
    QAction *found = nullptr;
    for (QAction *a :
         {main.acSave(), main.acRestore(), main.acReports(), main.acPlanify(), main.acConfig()}) {
        if (a->isChecked()) {
            // A second checked action returns nullptr at once. A comparison with a single action
            // therefore also proves that the actions exclude each other.
            if (found)
                return nullptr;
            found = a;
        }
    }
    // nullptr when no view action is checked.
    return found;
}

} // namespace

// Drives one in-process ConsoleApp per test, and for the single-instance cases real jobconsole
// processes on the same bus. State is shared through the settings store and the ConsoleState
// singleton, and init resets both before each test function.
class TestConsoleApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void commandLine_data();
    void commandLine();
    void uriListPaths_data();
    void uriListPaths();

    void startShowsSplashStepsThenSaveViewAndStartPanel();
    void startWithLoadReportOpensReports();
    void configSwitchesShowTheirDialogsAndCloseKeepingTheGroupedList();
    void configStartBesideARunningConsoleLeavesItsHandle();
    void secondStartBringsTheFirstForwardAndEnds();
    void secondStartHandsReportsToTheFirst();
    void reportsMessageFillsPendingList();
    void rebuildMessageRebuildsVisibleCopies();

    void viewKeysWhileBusyChangeNothing_data();
    void viewKeysWhileBusyChangeNothing();
    void viewKeysSwitchViews();
    void leftBarButtonsFollowTheirActions();
    void statusPanelsFollowTheViews();

    void dropFolderAndTextFileWarnsAndAsksForAJob();
    void dropJobsReportsAndOddFolderNames();
    void idleStepRebuildsWhatIsMarked();
    void closeKeepsStateAndRemovesTemporaryFiles();

    void startPanelBoxWritesShowStartPoints_data();
    void startPanelBoxWritesShowStartPoints();
    void startPanelButtons();

    void pictureButtonKeysAndDescription();

    void screenshots();

private:
    // Builds and starts an app on the shared launcher. It returns null when start() fails, so each
    // caller QVERIFYs the pointer.
    std::unique_ptr<ConsoleApp> startInProcess(const ConsoleArguments &args = {});

    // Holds every file the tests write outside the copies and reports folders. It is removed with
    // the test object.
    QTemporaryDir m_dir;
    // Passed by reference to each ConsoleApp, so it must outlive every app. As a member it lives
    // as long as the test object.
    RecordingLauncher m_launcher;
};

void TestConsoleApp::initTestCase()
{
    // Everything below writes under m_dir, so a folder that could not be made stops the whole run.
    QVERIFY(m_dir.isValid());
    QVERIFY2(platform::sessionBusAvailable(), "the tests run on a session bus of their own");
    // Set before any app is built, so every app starts with a French default QLocale. The expected
    // captions, hints and messages below are the French ones.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
}

void TestConsoleApp::init()
{
    // Reset by assigning a fresh object through the reference. Fields such as temporaryFiles,
    // pendingReports and closeAfterDialogs then start empty or false in every test.
    ConsoleState &state = ConsoleState::instance();
    state = ConsoleState();
    // Drops queued answers and recorded boxes, so MessageBox::shown() reflects only the current
    // test.
    MessageBox::clearNextAnswers();
    MessageBox::clearShown();
    m_launcher.newJobs.clear();
    m_launcher.helps = 0;
    // Handle 0 means that no console has published itself. The second-start checks depend on this.
    shared::writeSetting(shared::Setting::MainWinHandle, 0);
    // The start panel shows and the frame opens maximised unless a test writes otherwise after
    // init.
    shared::writeSetting(shared::Setting::ShowStartPoints, true);
    shared::writeSetting(shared::Setting::MaximizeOnStartup, true);
    // Both exchange settings start empty, so a value read later was written by the code under
    // test.
    shared::writeSetting(shared::Setting::SwapRptZone, QString());
    shared::writeSetting(shared::Setting::SwapData, QString());
    // Removes the grouped list, so each test starts without one from an earlier test.
    QFile::remove(shared::GroupListPath());
}

void TestConsoleApp::cleanup()
{
    // Every answer queued with setNextAnswer must have been used by a box. A leftover means an
    // expected box never appeared.
    QCOMPARE(MessageBox::pendingAnswers(), 0);
    MessageBox::clearNextAnswers();
}

std::unique_ptr<ConsoleApp> TestConsoleApp::startInProcess(const ConsoleArguments &args)
{
    // The launcher goes in by reference; see m_launcher.
    auto app = std::make_unique<ConsoleApp>(args, m_launcher);
    if (!app->start())
        return {};
    return app;
}

// --- command line ------------------------------------------------------------------------------

void TestConsoleApp::commandLine_data()
{
    // configWd, configCritical and loadReport are the three switches the parser recognises. files
    // is the list it keeps.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("configWd");
    QTest::addColumn<bool>("configCritical");
    QTest::addColumn<bool>("loadReport");
    QTest::addColumn<QStringList>("files");

    // "@" stands for this test's folder, which holds a.rp4, b.rp4, a folder "dir" and a file
    // whose name is not UTF-8.
    QTest::newRow("none") << QStringList() << false << false << false << QStringList();
    // A switch may start with '/' or '-'.
    QTest::newRow("slash ConfigWd") << QStringList{"/ConfigWd"} << true << false << false << QStringList();
    // Switch names compare without regard to case.
    QTest::newRow("dash any case") << QStringList{"-cOnFiGwD"} << true << false << false << QStringList();
    // Both config switches may appear on one command line, in any order.
    QTest::newRow("both config switches")
        << QStringList{"/CONFIGCRITICAL", "-configwd"} << true << true << false << QStringList();
    // With LoadReport, only paths naming existing files are kept, in their command-line order. The
    // missing report and the folder are dropped.
    QTest::newRow("LoadReport keeps existing files only")
        << QStringList{"/LoadReport", "@/a.rp4", "@/missing.rp4", "@/dir", "@/b.rp4"} << false << false
        << true << QStringList{"@/a.rp4", "@/b.rp4"};
    // Files are collected wherever they stand relative to the switch.
    QTest::newRow("files before the switch")
        << QStringList{"@/b.rp4", "-loadreport"} << false << false << true << QStringList{"@/b.rp4"};
    // The name in this row is given in readable bytes. expand maps it onto the path made from the
    // raw byte 0xE9, so the parser sees the name as it is on disc.
    QTest::newRow("a name in bytes") << QStringList{"-LoadReport", "@/r\xEF\xBF\xBD.rp4"} << false << false
                                     << true << QStringList{"@/r\xEF\xBF\xBD.rp4"};
    // "/Verbose" sets nothing, and "LoadReport" without a leading sign is not a switch. With no
    // LoadReport no files are kept.
    QTest::newRow("unknown switch and bare word")
        << QStringList{"/Verbose", "LoadReport"} << false << false << false << QStringList();
    // A sign with no name after it is not a switch.
    QTest::newRow("a lone dash or slash")
        << QStringList{"-", "/"} << false << false << false << QStringList();
}

void TestConsoleApp::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(bool, configWd);
    QFETCH(bool, configCritical);
    QFETCH(bool, loadReport);
    QFETCH(QStringList, files);

    // The files go in a sub-folder of m_dir, so the rows do not disturb other tests' files.
    const QString root = m_dir.path() + "/cmd";
    // Minimal report content. The parser only checks that the file exists.
    test::writeFile(root + "/a.rp4", "@1|0|1|x\n");
    test::writeFile(root + "/b.rp4", "@1|0|1|x\n");
    // A folder among the arguments, to check that only files are kept.
    QVERIFY(QDir().mkpath(root + "/dir"));
    // A name that is not UTF-8 (0xE9, "é" in cp1252): it must be found as it is on the disc.
    const QString odd = platform::decodeFileName(platform::encodeFileName(root) + "/r\xE9.rp4");
    const QByteArray oddNative = platform::encodeFileName(odd);
    // Created with ::open on the native bytes, so the name on disc holds the raw byte. O_CREAT
    // without O_EXCL lets each data row reuse a file an earlier row left behind.
    const int fd = ::open(oddNative.constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);

    // Takes the list by value and returns the changed copy. It is applied to both the arguments
    // and the expected files, so the two compare as the same strings.
    auto expand = [&](QStringList list) {
        for (QString &s : list) {
            s.replace("@", root);
            if (s.endsWith(QString::fromUtf8("r\xEF\xBF\xBD.rp4")))
                s = odd;
        }
        return list;
    };
    // Parsing alone, with no app started. The function only reads the list it is given.
    const ConsoleArguments parsed = console::parseConsoleArguments(expand(args));
    QCOMPARE(parsed.configWd, configWd);
    QCOMPARE(parsed.configCritical, configCritical);
    QCOMPARE(parsed.loadReport, loadReport);
    // Order matters: the expected list keeps the argument order.
    QCOMPARE(parsed.files, expand(files));
    ::unlink(oddNative.constData());
}

void TestConsoleApp::uriListPaths_data()
{
    // Raw text/uri-list bytes, and the paths pathsFromUriList must return for them.
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QStringList>("paths");
    // "%20" becomes a space, and the CRLF endings leave no stray '\r' in the paths.
    QTest::newRow("two files, CRLF") << QByteArray("file:///tmp/a%20b.sv4\r\nfile:///tmp/c.rp4\r\n")
                                     << QStringList{"/tmp/a b.sv4", "/tmp/c.rp4"};
    // A line starting with '#' and an empty line give no path.
    QTest::newRow("comments and blank lines")
        << QByteArray("# from a file manager\n\nfile:///x\n") << QStringList{"/x"};
    // A "localhost" host counts as local, and the host is dropped from the path.
    QTest::newRow("localhost") << QByteArray("file://localhost/srv/d\n") << QStringList{"/srv/d"};
    // Not local files: kept as they came, so that they count among the files not handled.
    QTest::newRow("other host and scheme") << QByteArray("file://far/srv/d\nhttps://example.org/a.sv4\n")
                                           << QStringList{"file://far/srv/d", "https://example.org/a.sv4"};
    // "%E9" decodes to the raw byte 0xE9, then through decodeFileName, so the result matches a
    // path created on disc with that byte.
    QTest::newRow("a byte that is not UTF-8")
        << QByteArray("file:///tmp/caf%E9\n")
        << QStringList{platform::decodeFileName(QByteArray("/tmp/caf\xE9"))};
}

void TestConsoleApp::uriListPaths()
{
    QFETCH(QByteArray, list);
    QFETCH(QStringList, paths);
    // pathsFromUriList is static, so no frame is needed.
    QCOMPARE(TMainForm::pathsFromUriList(list), paths);
}

// --- start ---------------------------------------------------------------------------------------

void TestConsoleApp::startShowsSplashStepsThenSaveViewAndStartPanel()
{
    // start() runs the whole start sequence: it claims the instance, publishes the handle, plays
    // the splash steps and shows the frame.
    auto app = startInProcess();
    QVERIFY(app);
    QVERIFY(app->ownsInstance());
    // The console's bus name is owned by this test process.
    QCOMPARE(platform::ownerPid(QString::fromLatin1(platform::kConsoleInstanceName)), quint32(::getpid()));
    // The published handle is the process id, stored as an int.
    QCOMPARE(shared::readSetting(shared::Setting::MainWinHandle), int(::getpid()));

    // The splash object outlives the start sequence, so its recorded steps can still be read.
    QVERIFY(app->splash());
    QCOMPARE(app->splash()->steps(),
             QStringList({"Chargement de WebDrive", "Chargement des options de configuration",
                          "Chargement de ressources externes", "Chargement des rapports",
                          "Chargement de la vue principale", "Chargement des points de départ",
                          "Chargement des options avancés", "Chargement de la vue de planification",
                          "Chargement de la vue de réinitialisation",
                          "Chargement du groupe de copie critique", "Finalisation"}));
    // Hidden again once start() has returned.
    QVERIFY(!app->splash()->isVisible());

    TMainForm *main = app->mainForm();
    QCOMPARE(main->windowTitle(), QString("Sarvio - Gestionnaire de copies"));
    QVERIFY(main->isVisible());
    // Maximised because init wrote MaximizeOnStartup as true.
    QVERIFY(main->windowState().testFlag(Qt::WindowMaximized));
    // The frame opens on the copies view in its Save flavour, with the Save action alone checked.
    QCOMPARE(main->currentView(), main->copiesView());
    QCOMPARE(main->copiesView()->flavour(), int(TSaveRestore::Save));
    QCOMPARE(checkedView(*main), main->acSave());
    // The start panel shows, because init wrote ShowStartPoints as true.
    QVERIFY(main->startForm()->isVisible());
    QCOMPARE(main->startForm()->windowTitle(), QString("Sarvio 4 - Points de départ"));

    // Quitting emits finished synchronously. The count is checked at once, with no QTRY.
    QSignalSpy finished(app.get(), &ConsoleApp::finished);
    main->acQuit()->trigger();
    QCOMPARE(finished.size(), 1);
    QVERIFY(!main->isVisible());
    QVERIFY(!main->startForm()->isVisible());
    // Closing clears the published handle back to 0.
    QCOMPARE(shared::readSetting(shared::Setting::MainWinHandle), 0);

    // Without the start panel and without maximising.
    app.reset();
    // Called by hand between two starts within one test function, to reset state and settings as
    // QTest does before each test.
    init();
    // Both preferences are written before the second start, which reads them.
    shared::writeSetting(shared::Setting::ShowStartPoints, false);
    shared::writeSetting(shared::Setting::MaximizeOnStartup, false);
    app = startInProcess();
    QVERIFY(app);
    QVERIFY(app->mainForm()->isVisible());
    QVERIFY(!app->mainForm()->windowState().testFlag(Qt::WindowMaximized));
    QVERIFY(!app->mainForm()->startForm()->isVisible());
}

void TestConsoleApp::startWithLoadReportOpensReports()
{
    // The report sits outside the reports folder, so listing it proves the command-line file is
    // used.
    const QString report = m_dir.path() + "/load/one.rp4";
    test::writeFile(report, "@1|0|1|x\n");
    ConsoleArguments args;
    args.loadReport = true;
    args.files = {report};
    // With loadReport set, the start opens the reports view instead of the start panel.
    auto app = startInProcess(args);
    QVERIFY(app);
    TMainForm *main = app->mainForm();
    QCOMPARE(main->currentView(), main->reportsView());
    QCOMPARE(checkedView(*main), main->acReports());
    QVERIFY(!main->startForm()->isVisible());
    // The list fills after the view shows, hence QTRY. It holds only the report given on the
    // command line.
    QTRY_COMPARE(listedReports(*main), QStringList{"one.rp4"});
}

void TestConsoleApp::configSwitchesShowTheirDialogsAndCloseKeepingTheGroupedList()
{
    // A grouped list from an earlier session: the window never shows, so it is never loaded, and
    // must not be replaced by an empty one when the program closes.
    const QString job = m_dir.path() + "/grouped/a.sv4";
    // The job file's content does not matter here; only its path is stored in the list.
    test::writeFile(job, "[Copy]\n");
    QVERIFY(shared::SaveGroupList(shared::GroupListPath(), {job}));
    // The exact bytes are kept, so that any rewrite, even an equal one, would be noticed at the
    // end.
    const QByteArray before = test::readFile(shared::GroupListPath());

    ConsoleArguments args;
    args.configWd = true;
    args.configCritical = true;
    // Built directly instead of through startInProcess, so the dialog hook is in place before
    // start() runs.
    auto app = std::make_unique<ConsoleApp>(args, m_launcher);
    // Both dialogs, in this order, then the end.
    QStringList shown;
    // Records the class name of each dialog handed to the hook, in the order received.
    app->setDialogHook([&shown](QDialog *dialog) { shown << dialog->metaObject()->className(); });
    QSignalSpy finished(app.get(), &ConsoleApp::finished);
    QVERIFY(app->start());
    // The working-directory dialog comes before the critical-group dialog.
    QCOMPARE(shown, QStringList({"sv::console::forms::TWebDriveConfForm",
                                 "sv::console::forms::TCriticalConfigForm"}));
    QVERIFY(MessageBox::shown().isEmpty());
    // closeAfterDialogs makes the app finish after the dialogs, without a frame session.
    QVERIFY(ConsoleState::instance().closeAfterDialogs);
    // finished comes after start() has returned, hence QTRY.
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(!app->mainForm()->isVisible());
    QCOMPARE(shared::readSetting(shared::Setting::MainWinHandle), 0);
    // The grouped list on disc is unchanged byte for byte.
    QCOMPARE(test::readFile(shared::GroupListPath()), before);
}

void TestConsoleApp::configStartBesideARunningConsoleLeavesItsHandle()
{
    // A real console in its own process, so that the in-process app finds the instance already
    // taken.
    auto first = startConsoleProcess();
    QVERIFY(first);
    QVERIFY(waitForConsole(*first));
    // The handle the first console published: its pid, as waitForConsole checked.
    const int handle = int(first->processId());

    ConsoleArguments args;
    args.configWd = true;
    auto app = std::make_unique<ConsoleApp>(args, m_launcher);
    // An empty hook, so the config dialog needs no user.
    app->setDialogHook([](QDialog *) {});
    QSignalSpy finished(app.get(), &ConsoleApp::finished);
    QVERIFY(app->start());
    // The config start runs beside the running console without claiming the instance.
    QVERIFY(!app->ownsInstance());
    QTRY_COMPARE(finished.size(), 1);
    app.reset();
    // The running console still gets the editor's messages.
    QCOMPARE(shared::readSetting(shared::Setting::MainWinHandle), handle);
    QCOMPARE(first->state(), QProcess::Running);

    ::kill(pid_t(first->processId()), SIGTERM);
    // The console ends by itself on SIGTERM, with exit code 0, and clears the handle it published.
    QVERIFY(waitForEnd(*first));
    QCOMPARE(first->exitCode(), 0);
    QCOMPARE(shared::readSetting(shared::Setting::MainWinHandle), 0);
}

void TestConsoleApp::secondStartBringsTheFirstForwardAndEnds()
{
    // The first real console, which owns the instance and has published its handle.
    auto first = startConsoleProcess();
    QVERIFY(first);
    QVERIFY(waitForConsole(*first));

    auto second = startConsoleProcess();
    QVERIFY(second);
    // A second start with no arguments hands over and ends within 10 seconds with a normal exit
    // and code 0. The first keeps running.
    QVERIFY(waitForEnd(*second, 10000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(first->state(), QProcess::Running);

    const QString a = m_dir.path() + "/second/a.rp4";
    const QString b = m_dir.path() + "/second/b b.rp4";
    test::writeFile(a, "@1|0|1|x\n");
    test::writeFile(b, "@1|0|1|x\n");
    // The missing report is dropped and the name with a space is kept as it is.
    second = startConsoleProcess({"/LoadReport", a, m_dir.path() + "/second/missing.rp4", b});
    QVERIFY(second);
    QVERIFY(waitForEnd(*second, 10000));
    QCOMPARE(second->exitCode(), 0);
    // The handed list is each existing file followed by '|'. For files a and b it reads "a|b b|",
    // with the second name's space kept.
    QCOMPARE(shared::readSetting(shared::Setting::SwapRptZone), a + "|" + b + "|");
    QCOMPARE(first->state(), QProcess::Running);
    // The bus name stays with the first console after the hand-over.
    QCOMPARE(platform::ownerPid(QString::fromLatin1(platform::kConsoleInstanceName)),
             quint32(first->processId()));

    // A first console that has not published its handle yet: the second does nothing at all.
    shared::writeSetting(shared::Setting::SwapRptZone, QString());
    // Handle 0 looks like a console that has not published yet, even though the first one still
    // owns the name.
    shared::writeSetting(shared::Setting::MainWinHandle, 0);
    second = startConsoleProcess({"-loadreport", a});
    QVERIFY(second);
    QVERIFY(waitForEnd(*second, 10000));
    QCOMPARE(second->exitCode(), 0);
    // With no handle to send to, the second start writes nothing to the exchange setting.
    QCOMPARE(shared::readSetting(shared::Setting::SwapRptZone), QString());

    ::kill(pid_t(first->processId()), SIGTERM);
    QVERIFY(waitForEnd(*first));
    QCOMPARE(first->exitCode(), 0);
}

void TestConsoleApp::secondStartHandsReportsToTheFirst()
{
    // No start panel, so the frame is the window that comes forward.
    shared::writeSetting(shared::Setting::ShowStartPoints, false);
    auto app = startInProcess();
    QVERIFY(app);
    TMainForm *main = app->mainForm();
    // Minimised, so that the later check shows the hand-over restores it.
    main->showMinimized();
    QCOMPARE(main->currentView(), main->copiesView());

    // A report in the reports folder that must not appear in the list.
    test::writeFile(shared::GetReportsDir() + "/autre.rp4", "@1|0|1|x\n");
    const QString a = m_dir.path() + "/handed/a.rp4";
    const QString b = m_dir.path() + "/handed/b.rp4";
    test::writeFile(a, "@1|0|1|x\n");
    test::writeFile(b, "@1|0|1|x\n");
    // A real second process hands the two reports to this in-process console over the bus. Events
    // keep running while waitForEnd waits, so this console can take the message.
    auto second = startConsoleProcess({"/LOADREPORT", a, b});
    QVERIFY(second);
    QVERIFY(waitForEnd(*second, 10000));
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(shared::readSetting(shared::Setting::SwapRptZone), a + "|" + b + "|");
    // The frame switches to the reports view and is no longer minimised.
    QTRY_COMPARE(main->currentView(), main->reportsView());
    QCOMPARE(checkedView(*main), main->acReports());
    QVERIFY(!main->isMinimized());
    // Those two reports, not the reports folder (which holds another).
    QTRY_COMPARE(listedReports(*main), QStringList({"a.rp4", "b.rp4"}));
    // Removed so that later tests see the reports folder as before.
    QFile::remove(shared::GetReportsDir() + "/autre.rp4");
}

void TestConsoleApp::reportsMessageFillsPendingList()
{
    shared::writeSetting(shared::Setting::ShowStartPoints, false);
    auto app = startInProcess();
    QVERIFY(app);
    TMainForm *main = app->mainForm();
    // The exchange value as a sender might leave it, with spaces around an entry and a trailing
    // separator.
    shared::writeSetting(shared::Setting::SwapRptZone, QString(" /r/a.rp4 |/r/b.rp4|"));
    {
        // While a list is being rebuilt the view stays, but the reports wait for the next showing.
        console::BusyMark busy;
        // BusyMark lives only for this block and stands for a list rebuild in progress.
        main->handleMessage(TMainForm::kMsgToFront, TMainForm::kMsgShowReports);
        // Entries are trimmed and empty ones dropped: " /r/a.rp4 " becomes "/r/a.rp4", and the
        // part after the last '|' gives nothing.
        QCOMPARE(ConsoleState::instance().pendingReports, QStringList({"/r/a.rp4", "/r/b.rp4"}));
        QVERIFY(ConsoleState::instance().reportListMode);
        QVERIFY(main->reportsView()->isInvalidated());
        // The message does not change the view while a rebuild is running.
        QCOMPARE(main->currentView(), main->copiesView());
    }
    // Bringing forward alone leaves the lists alone.
    ConsoleState::instance().pendingReports.clear();
    // A second value of 0 asks only to come forward, so the pending reports stay empty.
    main->handleMessage(TMainForm::kMsgToFront, 0);
    QVERIFY(ConsoleState::instance().pendingReports.isEmpty());
    QCOMPARE(main->currentView(), main->copiesView());
}

void TestConsoleApp::rebuildMessageRebuildsVisibleCopies()
{
    shared::writeSetting(shared::Setting::ShowStartPoints, false);
    auto app = startInProcess();
    QVERIFY(app);
    TMainForm *main = app->mainForm();
    // The first idle step builds the initial list, so `before` counts panels after that build.
    main->idleWork();
    // The panel count is the number of jobs shown in the copies folder.
    const int before = main->copiesView()->panels().size();
    // What the editor does: a job saved, then the message.
    test::writeJob(shared::GetCopiesDir() + "/Nouvelle.sv4",
                   test::copyJob(m_dir.path() + "/src", m_dir.path() + "/dst"));
    // The copies view is visible and nothing is rebuilding, so the rebuild happens inside
    // handleMessage.
    main->handleMessage(TMainForm::kMsgRebuildCopies, 0);
    QCOMPARE(main->copiesView()->panels().size(), before + 1);

    // During another rebuild the list is only marked, and the idle step rebuilds it afterwards.
    test::writeJob(shared::GetCopiesDir() + "/Pendant.sv4",
                   test::copyJob(m_dir.path() + "/src", m_dir.path() + "/dst"));
    {
        console::BusyMark busy;
        // While busy, the message only marks the list: the count stays and refreshWanted turns
        // true.
        main->handleMessage(TMainForm::kMsgRebuildCopies, 0);
        QCOMPARE(main->copiesView()->panels().size(), before + 1);
        QVERIFY(main->copiesView()->refreshWanted());
    }
    // Once the mark is gone, the idle step runs through the event loop, which QTRY keeps spinning,
    // and the new job appears.
    QTRY_COMPARE(main->copiesView()->panels().size(), before + 2);
    QFile::remove(shared::GetCopiesDir() + "/Pendant.sv4");
    // After the file is removed, a rebuild brings the count back down.
    main->handleMessage(TMainForm::kMsgRebuildCopies, 0);
    QCOMPARE(main->copiesView()->panels().size(), before + 1);

    // Not visible: nothing is rebuilt until it shows again.
    main->acPlanify()->trigger();
    // Written while the planning view is shown, so the copies view is hidden.
    test::writeJob(shared::GetCopiesDir() + "/Autre.sv4",
                   test::copyJob(m_dir.path() + "/src", m_dir.path() + "/dst"));
    main->handleMessage(TMainForm::kMsgRebuildCopies, 0);
    // A hidden copies view is not rebuilt, and the new job is not counted yet.
    QCOMPARE(main->copiesView()->panels().size(), before + 1);
    // Both jobs are removed from the shared copies folder for the tests that follow.
    QFile::remove(shared::GetCopiesDir() + "/Nouvelle.sv4");
    QFile::remove(shared::GetCopiesDir() + "/Autre.sv4");
}

// --- views -----------------------------------------------------------------------------------

void TestConsoleApp::viewKeysWhileBusyChangeNothing_data()
{
    // F5 to F9 each open one view. The row names give the French captions.
    QTest::addColumn<int>("key");
    QTest::newRow("F5 Sauvegarder") << int(Qt::Key_F5);
    QTest::newRow("F6 Restaurer") << int(Qt::Key_F6);
    QTest::newRow("F7 Rapports") << int(Qt::Key_F7);
    QTest::newRow("F8 Planifier") << int(Qt::Key_F8);
    QTest::newRow("F9 Configuration") << int(Qt::Key_F9);
}

void TestConsoleApp::viewKeysWhileBusyChangeNothing()
{
    QFETCH(int, key);
    // No start panel, so the key reaches the frame itself.
    shared::writeSetting(shared::Setting::ShowStartPoints, false);
    auto app = startInProcess();
    QVERIFY(app);
    TMainForm *main = app->mainForm();
    // Key clicks need the frame to be the active window.
    QVERIFY(QTest::qWaitForWindowActive(main));
    // Panel texts that the busy key must leave untouched.
    main->setStatusPanelText(1, "1 : 1");
    main->setStatusPanelText(2, "3 lignes.");
    {
        console::BusyMark busy;
        // While busy, a view key does nothing: the view, the flavour, the checked action and the
        // status texts all stay as they were.
        QTest::keyClick(main, Qt::Key(key));
        QCOMPARE(main->currentView(), main->copiesView());
        QCOMPARE(main->copiesView()->flavour(), int(TSaveRestore::Save));
        QCOMPARE(checkedView(*main), main->acSave());
        QCOMPARE(main->statusPanelText(1), QString("1 : 1"));
        QCOMPARE(main->statusPanelText(2), QString("3 lignes."));
    }
    // The same key once the list is built does its work (the key reaches the frame).
    QTest::keyClick(main, Qt::Key(key));
    // F5 would reopen the Save view already shown, so only the other keys are checked for a
    // change.
    if (key != Qt::Key_F5) {
        QVERIFY(checkedView(*main) != main->acSave());
        // A switch clears the last status panel.
        QCOMPARE(main->statusPanelText(2), QString());
    }
}

void TestConsoleApp::viewKeysSwitchViews()
{
    shared::writeSetting(shared::Setting::ShowStartPoints, false);
    auto app = startInProcess();
    QVERIFY(app);
    TMainForm *main = app->mainForm();
    QVERIFY(QTest::qWaitForWindowActive(main));

    // One key per step, with the view and action it must select. A flavour of -1 marks a view
    // other than the copies view, for which no flavour is checked.
    const struct
    {
        Qt::Key key;
        QAction *action;
        QWidget *view;
        int flavour;
    } steps[] = {
        {Qt::Key_F6, main->acRestore(), main->copiesView(), TSaveRestore::Restore},
        {Qt::Key_F7, main->acReports(), main->reportsView(), -1},
        {Qt::Key_F8, main->acPlanify(), static_cast<QWidget *>(main->planningView()), -1},
        {Qt::Key_F9, main->acConfig(), static_cast<QWidget *>(main->configView()), -1},
        {Qt::Key_F5, main->acSave(), main->copiesView(), TSaveRestore::Save},
        {Qt::Key_F6, main->acRestore(), main->copiesView(), TSaveRestore::Restore},
        // Again: the view stays, and its button stays down.
        {Qt::Key_F6, main->acRestore(), main->copiesView(), TSaveRestore::Restore},
    };
    // Steps run in order, each from the state the previous one left.
    for (const auto &step : steps) {
        QTest::keyClick(main, step.key);
        QCOMPARE(main->currentView(), step.view);
        // The view selected is also the one shown.
        QVERIFY(step.view->isVisible());
        QCOMPARE(checkedView(*main), step.action);
        if (step.flavour >= 0)
            QCOMPARE(main->copiesView()->flavour(), step.flavour);
    }
}

void TestConsoleApp::leftBarButtonsFollowTheirActions()
{
    shared::writeSetting(shared::Setting::ShowStartPoints, false);
    auto app = startInProcess();
    QVERIFY(app);
    TMainForm *main = app->mainForm();
    // The left bar holds six buttons, in the same order as the view actions, with Quit last.
    const QList<TStxPngButton *> buttons = main->barButtons();
    QCOMPARE(buttons.size(), 6);
    const QStringList captions{"Sauvegarder", "Restaurer",     "Rapports",
                               "Planifier",   "Configuration", "Quitter"};
    const QStringList shortHints{"Sauvegarder", "Restaurer",     "Rapports",
                                 "Planifier",   "Configuration", "Quitter"};
    const QStringList longHints{"Affiche l'écran des sauvegardes",
                                "Affiche l'écran des restaurations",
                                "Permet de consulter les rapports de copie",
                                "Affiche l'écran de planification",
                                "Permet de paramètrer certaines options d'Sarvio",
                                "Quitte Sarvio"};
    // Each button takes its caption, tooltip and status tip from its action, and has a fixed 173
    // by 88 size.
    for (int i = 0; i < buttons.size(); ++i) {
        QCOMPARE(buttons[i]->text(), captions[i]);
        QCOMPARE(buttons[i]->toolTip(), shortHints[i]);
        QCOMPARE(buttons[i]->statusTip(), longHints[i]);
        QCOMPARE(buttons[i]->size(), QSize(173, 88));
    }
    // The current view's button is drawn Down and the others Cold.
    QCOMPARE(buttons[0]->face(), TStxPngButton::Face::Down);
    QCOMPARE(buttons[1]->face(), TStxPngButton::Face::Cold);
    // A click on a button triggers its action: the Reports click opens the reports view, and the
    // Down face moves over to that button.
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    QCOMPARE(main->currentView(), main->reportsView());
    QCOMPARE(buttons[0]->face(), TStxPngButton::Face::Cold);
    QCOMPARE(buttons[2]->face(), TStxPngButton::Face::Down);
    // View actions have function-key shortcuts; Quit has none.
    QCOMPARE(main->acSave()->shortcut(), QKeySequence(Qt::Key_F5));
    QVERIFY(main->acQuit()->shortcut().isEmpty());
}

void TestConsoleApp::statusPanelsFollowTheViews()
{
    shared::writeSetting(shared::Setting::ShowStartPoints, false);
    // The frame is not maximised, so the resize below takes effect.
    shared::writeSetting(shared::Setting::MaximizeOnStartup, false);
    auto app = startInProcess();
    QVERIFY(app);
    TMainForm *main = app->mainForm();
    // At 900 pixels wide the first status panel measures 700.
    main->resize(900, 600);
    // Views report status through their statusText signal, which the frame copies into panel
    // number 0, 1 or 2.
    Q_EMIT main->reportsView()->statusText(0, "/r/a.rp4");
    Q_EMIT main->reportsView()->statusText(2, "12 lignes.");
    QCOMPARE(main->statusPanelText(0), QString("/r/a.rp4"));
    QCOMPARE(main->statusPanelText(2), QString("12 lignes."));
    // The panel label is found by its object name.
    QCOMPARE(main->findChild<QLabel *>("statusPanel0")->width(), 700);
    // The first panel is the view's own; the two others are cleared by every switch.
    main->acRestore()->trigger();
    // Switching views clears panel 2.
    QCOMPARE(main->statusPanelText(2), QString());
}

// --- drops -------------------------------------------------------------------------------------

void TestConsoleApp::dropFolderAndTextFileWarnsAndAsksForAJob()
{
    // No start panel, so the drop lands on the frame.
    shared::writeSetting(shared::Setting::ShowStartPoints, false);
    auto app = startInProcess();
    QVERIFY(app);
    TMainForm *main = app->mainForm();
    // A folder name with a space, which must arrive intact in SwapData.
    const QString folder = m_dir.path() + "/dropped/Mes documents";
    QVERIFY(QDir().mkpath(folder));
    // A text file is not a kind the console handles, so the drop warns about it.
    const QString text = m_dir.path() + "/dropped/notes.txt";
    test::writeFile(text, "x");

    // Answer for the single warning box. cleanup checks that it was used.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    // The folder and the file are dropped together in one drop.
    dropOn(main, {folder, text});
    QCOMPARE(MessageBox::shown().size(), 1);
    // Exactly one warning, with its text compared character for character, line break included.
    QCOMPARE(MessageBox::shown().first().kind, MessageBox::Kind::Warning);
    QCOMPARE(MessageBox::shown().first().text,
             QString("Avertissement : certains fichiers n'ont pu être traités car ils ne \nsont pas "
                     "reconnus par Sarvio."));
    // The dropped folder is handed through SwapData.
    QCOMPARE(shared::readSetting(shared::Setting::SwapData), folder);
    // newJob is asked once, with the folder the copies view currently shows, and that folder is
    // not empty.
    QCOMPARE(m_launcher.newJobs, QStringList{main->copiesView()->currentFolder()});
    QVERIFY(!main->copiesView()->currentFolder().isEmpty());
}

void TestConsoleApp::dropJobsReportsAndOddFolderNames()
{
    shared::writeSetting(shared::Setting::ShowStartPoints, false);
    auto app = startInProcess();
    QVERIFY(app);
    TMainForm *main = app->mainForm();
    const QString root = m_dir.path() + "/dropped2";
    // The job's extension is in upper case, so kinds are recognised without regard to case.
    const QString job = root + "/Travail.SV4";
    const QString group = root + "/Soir.sg4";
    const QString report = root + "/Travail.rp4";
    // A job written the way the editor writes one, through writeJob.
    test::writeJob(job, test::copyJob(root + "/src", root + "/dst"));
    test::writeFile(group, "[Group]\n");
    test::writeFile(report, "@1|0|1|x\n");
    const QString one = root + "/a";
    // A folder name with two raw bytes, made from native bytes as in the command-line test.
    const QString odd = platform::decodeFileName(platform::encodeFileName(root) + "/b\xE9\xFF");
    QVERIFY(QDir().mkpath(one));
    // Made with ::mkdir on the native bytes, so the name on disc is exactly those bytes.
    QVERIFY(::mkdir(platform::encodeFileName(odd).constData(), 0755) == 0);
    // Folders whose name holds the list separator, or bytes that are not UTF-8, cannot travel in
    // SwapData: they are among the files not handled, and the others still go.
    const QString barred = root + "/c|d";
    QVERIFY(QDir().mkpath(barred));

    MessageBox::setNextAnswer(QMessageBox::Ok);
    // Three files that become links and three folders in one drop. Only "a" can travel.
    dropOn(main, {job, one, report, odd, group, barred});
    // One warning, for the folders left out.
    QCOMPARE(MessageBox::shown().size(), 1);
    // SwapData holds only the plain folder, without a separator.
    QCOMPARE(shared::readSetting(shared::Setting::SwapData), one);
    // One editor request for the drop, not one per folder.
    QCOMPARE(m_launcher.newJobs.size(), 1);

    // Jobs and groups are linked into the folder the copies view shows.
    const QString copies = main->copiesView()->currentFolder();
    QCOMPARE(shared::ReadLinkTarget(shared::LinkPathFor(job, copies)), job);
    QCOMPARE(shared::ReadLinkTarget(shared::LinkPathFor(group, copies)), group);
    // Reports are linked into the reports view's folder, or into the reports folder when the view
    // has none yet.
    QString reports = main->reportsView()->currentFolder();
    if (reports.isEmpty())
        reports = shared::GetReportsDir();
    QCOMPARE(shared::ReadLinkTarget(shared::LinkPathFor(report, reports)), report);
    // Adding a report link invalidates the reports view, which rebuilds later.
    QVERIFY(main->reportsView()->isInvalidated());
    // The links go away, so the next drop can create them again.
    QFile::remove(shared::LinkPathFor(job, copies));
    QFile::remove(shared::LinkPathFor(group, copies));
    QFile::remove(shared::LinkPathFor(report, reports));

    // Links only: no box, no editor.
    MessageBox::clearShown();
    m_launcher.newJobs.clear();
    // A drop made only of a job creates its link without any box or editor request.
    dropOn(main, {job});
    QVERIFY(MessageBox::shown().isEmpty());
    QVERIFY(m_launcher.newJobs.isEmpty());
    QVERIFY(QFile::exists(shared::LinkPathFor(job, copies)));
    // The odd folder is removed, while m_dir removes the rest.
    QFile::remove(shared::LinkPathFor(job, copies));
    ::rmdir(platform::encodeFileName(odd).constData());
}

// --- idle step and close ------------------------------------------------------------------------

void TestConsoleApp::idleStepRebuildsWhatIsMarked()
{
    shared::writeSetting(shared::Setting::ShowStartPoints, false);
    auto app = startInProcess();
    QVERIFY(app);
    TMainForm *main = app->mainForm();
    // Marked by hand, as a busy message would mark it.
    main->copiesView()->markForRefresh();
    QVERIFY(main->copiesView()->refreshWanted());
    // Never inside a rebuild.
    {
        console::BusyMark busy;
        // While busy, the idle step leaves the mark in place.
        main->idleWork();
        QVERIFY(main->copiesView()->refreshWanted());
    }
    // After the block, the idle step, driven by the event loop under QTRY, rebuilds and clears the
    // mark.
    QTRY_VERIFY(!main->copiesView()->refreshWanted());

    main->acReports()->trigger();
    // The reports view is visible here, so its invalidation is rebuilt.
    main->reportsView()->invalidateView();
    QTRY_VERIFY(!main->reportsView()->isInvalidated());
    // A hidden view is left for later.
    main->acSave()->trigger();
    // With the Save view shown, the reports view is hidden, and an idle step leaves it invalid.
    main->reportsView()->invalidateView();
    main->idleWork();
    QVERIFY(main->reportsView()->isInvalidated());
}

void TestConsoleApp::closeKeepsStateAndRemovesTemporaryFiles()
{
    shared::writeSetting(shared::Setting::ShowStartPoints, false);
    auto app = startInProcess();
    QVERIFY(app);
    TMainForm *main = app->mainForm();
    // The handle is this process's pid, which the close must clear.
    QCOMPARE(shared::readSetting(shared::Setting::MainWinHandle), int(::getpid()));

    // A temporary name with a prefix and suffix. An empty result would mean none could be made.
    const QString group = platform::makeTempFileName(QStringLiteral("SV"), QStringLiteral(".SG4"));
    QVERIFY(!group.isEmpty());
    // Listed in ConsoleState, which the close empties after removing each listed file.
    ConsoleState::instance().temporaryFiles << group;
    const QString registered = platform::makeTempFileName();
    // Known through the platform's own register rather than ConsoleState. The close removes it
    // too.
    platform::registerTempFile(registered);
    // A file named in bytes that are not UTF-8.
    const QString odd = platform::decodeFileName(platform::encodeFileName(m_dir.path()) + "/SV\xE9.SG4");
    // Created on the native bytes, like the odd names above, to check that removal works on such a
    // name.
    const int fd = ::open(platform::encodeFileName(odd).constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    ConsoleState::instance().temporaryFiles << odd;

    const QString job = m_dir.path() + "/close/a.sv4";
    test::writeJob(job, test::copyJob(m_dir.path() + "/src", m_dir.path() + "/dst"));
    // One job in the grouped list, which the close must save.
    main->copiesView()->addToGroupList(job);
    // The after-run choice 2 is expected in LastGroupExecState after the close.
    main->copiesView()->setAfterRunChoice(2);
    // A preference changed in the configuration view and not applied: the close applies it.
    QVERIFY(shared::readSetting(shared::Setting::UseSound));
    auto *sound = main->configView()->findChild<QCheckBox *>("cbUseSound");
    QVERIFY(sound && sound->isChecked());
    // Changed in the view only, without applying it.
    sound->setChecked(false);

    QSignalSpy finished(app.get(), &ConsoleApp::finished);
    // close returns true: the frame accepts being closed.
    QVERIFY(main->close());
    QVERIFY(!shared::readSetting(shared::Setting::UseSound));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(shared::readSetting(shared::Setting::MainWinHandle), 0);
    QVERIFY(!QFile::exists(group));
    QVERIFY(!QFile::exists(registered));
    // Checked with access on the native bytes, since a QString check could encode the name
    // differently.
    QVERIFY(::access(platform::encodeFileName(odd).constData(), F_OK) != 0);
    QVERIFY(ConsoleState::instance().temporaryFiles.isEmpty());
    QCOMPARE(shared::LoadGroupList(shared::GroupListPath()), QStringList{job});
    QCOMPARE(shared::readSetting(shared::Setting::LastGroupExecState), 2);
    // The report font height and the group list height are saved from the views' current values.
    QCOMPARE(shared::readSetting(shared::Setting::ReportFontHeight), main->reportsView()->reportFontHeight());
    QCOMPARE(shared::readSetting(shared::Setting::GroupListHeight), main->copiesView()->groupListHeight());

    // A handle that another console has written since is left alone.
    app.reset();
    app = startInProcess();
    QVERIFY(app);
    // The value another console would have written.
    shared::writeSetting(shared::Setting::MainWinHandle, 4242);
    app->mainForm()->close();
    // The close left the other console's handle alone.
    QCOMPARE(shared::readSetting(shared::Setting::MainWinHandle), 4242);
}

// --- start panel -------------------------------------------------------------------------------

void TestConsoleApp::startPanelBoxWritesShowStartPoints_data()
{
    // The box state is paired with each way of closing the panel.
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("how");
    QTest::newRow("checked, Escape") << true << "escape";
    QTest::newRow("checked, link") << true << "link";
    QTest::newRow("checked, a button") << true << "button";
    QTest::newRow("unchecked, Escape") << false << "escape";
    QTest::newRow("unchecked, link") << false << "link";
}

void TestConsoleApp::startPanelBoxWritesShowStartPoints()
{
    QFETCH(bool, checked);
    QFETCH(QString, how);
    auto app = startInProcess();
    QVERIFY(app);
    TStartForm *panel = app->mainForm()->startForm();
    QVERIFY(panel->isVisible());
    // The panel stays above the frame.
    QVERIFY(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The click lands near the box's left edge, halfway down, to tick it. Without the click the
    // box stays unticked.
    if (checked)
        QTest::mouseClick(panel->dontShowAgainBox(), Qt::LeftButton, {},
                          QPoint(8, panel->dontShowAgainBox()->height() / 2));
    QCOMPARE(panel->dontShowAgainBox()->isChecked(), checked);
    // "escape" presses Escape, "link" emits the close link's signal, and any other value clicks
    // the restore button.
    if (how == "escape")
        QTest::keyClick(panel, Qt::Key_Escape);
    else if (how == "link")
        Q_EMIT panel->closeLink()->linkActivated("close");
    else
        panel->restoreButton()->click();
    QVERIFY(!panel->isVisible());
    // Every way of closing writes ShowStartPoints as the opposite of the box.
    QCOMPARE(shared::readSetting(shared::Setting::ShowStartPoints), !checked);
}

void TestConsoleApp::startPanelButtons()
{
    auto app = startInProcess();
    QVERIFY(app);
    TMainForm *main = app->mainForm();
    TStartForm *panel = main->startForm();
    // The panel's four buttons carry their French captions.
    QCOMPARE(panel->newJobButton()->text(), QString("Créer une nouvelle sauvegarde"));
    QCOMPARE(panel->showSavesButton()->text(), QString("Voir les sauvegardes disponibles"));
    QCOMPARE(panel->restoreButton()->text(), QString("Restaurer une sauvegarde"));
    QCOMPARE(panel->helpButton()->text(), QString("Afficher l'aide"));

    // Restore closes the panel and opens the copies view in its Restore flavour.
    QTest::mouseClick(panel->restoreButton(), Qt::LeftButton);
    QVERIFY(!panel->isVisible());
    QCOMPARE(checkedView(*main), main->acRestore());
    QCOMPARE(main->copiesView()->flavour(), int(TSaveRestore::Restore));

    // The same panel object is shown again for the next button.
    main->showStartForm();
    QTest::mouseClick(panel->showSavesButton(), Qt::LeftButton);
    QVERIFY(!panel->isVisible());
    QCOMPARE(checkedView(*main), main->acSave());
    QCOMPARE(main->copiesView()->flavour(), int(TSaveRestore::Save));

    main->showStartForm();
    // Help closes the panel and goes through the launcher once.
    QTest::mouseClick(panel->helpButton(), Qt::LeftButton);
    QVERIFY(!panel->isVisible());
    QCOMPARE(m_launcher.helps, 1);
    // The box was never checked.
    QCOMPARE(shared::readSetting(shared::Setting::ShowStartPoints), true);
}

// --- picture button ----------------------------------------------------------------------------

void TestConsoleApp::pictureButtonKeysAndDescription()
{
    QWidget window;
    auto *description = new QLabel("Choisissez une action", &window);
    auto *ok = new TStxPngButton(&window);
    // The '&' marks the access key. The description shows the caption without it.
    ok->setText("&Valider");
    ok->setGeometry(0, 30, 100, 40);
    // The default button answers Return and Enter wherever the focus is in the window.
    ok->setDefault(true);
    // The label shows the caption while the mouse is over the button.
    ok->setDescriptionControl(description);
    auto *cancel = new TStxPngButton(&window);
    cancel->setText("Annuler");
    cancel->setGeometry(110, 30, 100, 40);
    // The cancel button answers Escape.
    cancel->setCancel(true);
    // The focus sits on a line edit, so the keys reach the buttons only through their default and
    // cancel roles.
    auto *edit = new QLineEdit(&window);
    edit->setGeometry(0, 80, 100, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    QSignalSpy okClicks(ok, &QAbstractButton::clicked);
    QSignalSpy cancelClicks(cancel, &QAbstractButton::clicked);

    // One Return and one Escape give one click on each button.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(okClicks.size(), 1);
    QCOMPARE(cancelClicks.size(), 1);
    // A button that is disabled, or cannot take the focus, does not answer its key.
    ok->setEnabled(false);
    // Without focus, the cancel button ignores Escape. The disabled OK button ignores Enter.
    cancel->setFocusPolicy(Qt::NoFocus);
    QTest::keyClick(edit, Qt::Key_Enter);
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(okClicks.size(), 1);
    QCOMPARE(cancelClicks.size(), 1);

    // The description control shows the caption while the mouse is over the button.
    ok->setEnabled(true);
    // Local, window and screen positions: the point is 5,5 in the button, which stands at y 30, so
    // 5,35 in the window.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 35), QPointF(5, 35));
    QApplication::sendEvent(ok, &enter);
    QCOMPARE(description->text(), QString("Valider"));
    QCOMPARE(ok->face(), TStxPngButton::Face::Hot);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(ok, &leave);
    // Leaving restores the label's earlier text, and the face returns to Cold.
    QCOMPARE(description->text(), QString("Choisissez une action"));
    QCOMPARE(ok->face(), TStxPngButton::Face::Cold);
    // A button kept down shows the Down face even with the mouse away.
    ok->setStayDown(true);
    QCOMPARE(ok->face(), TStxPngButton::Face::Down);

    // Bound to an action: state and trigger follow it.
    QAction action("Rapports");
    // The action is checkable, so the bound button stays Down after a click.
    action.setCheckable(true);
    action.setToolTip("Rapports");
    action.setStatusTip("Permet de consulter les rapports de copie");
    QSignalSpy triggered(&action, &QAction::triggered);
    // Binding takes the action's text as the caption.
    cancel->setAction(&action);
    QCOMPARE(cancel->text(), QString("Rapports"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(triggered.size(), 1);
    QCOMPARE(cancel->face(), TStxPngButton::Face::Down);
    // Disabling the action disables the button.
    action.setEnabled(false);
    QVERIFY(!cancel->isEnabled());
}

// --- screenshots -------------------------------------------------------------------------------

void TestConsoleApp::screenshots()
{
    // The frame with the start panel over real job files; written when SV_SCREENSHOT_DIR is set.
    const QString copies = shared::GetCopiesDir();
    // A job with a description, built by replacing a key of copyJob through test::with.
    test::writeJob(copies + "/Documents.sv4",
                   test::with(test::copyJob(m_dir.path() + "/src", m_dir.path() + "/dst"),
                              {{"Infos/Description", "Mes documents vers le disque externe"}}));
    test::writeJob(copies + "/Photos.sv4", test::copyJob(m_dir.path() + "/photos", m_dir.path() + "/dst2"));
    // A sub-folder of the copies folder whose name holds '&'.
    QVERIFY(QDir().mkpath(copies + "/R&D"));
    shared::writeSetting(shared::Setting::MaximizeOnStartup, false);
    auto app = startInProcess();
    QVERIFY(app);
    TMainForm *main = app->mainForm();
    // A fixed window size, since the frame is not maximised.
    main->resize(1000, 680);
    // The wait lets layout and painting settle before the grab.
    QTest::qWait(300);
    // The idle step builds the lists, so the images show the jobs.
    main->idleWork();
    const QString dir = QString::fromLocal8Bit(qgetenv("SV_SCREENSHOT_DIR"));
    const QImage frame = main->grab().toImage();
    const QImage panel = main->startForm()->grab().toImage();
    // The grabs are checked even without a target folder, so the drawing itself is always
    // exercised.
    QVERIFY(!frame.isNull() && !panel.isNull());
    if (!dir.isEmpty()) {
        // The panel is drawn over the frame where the desktop would centre it.
        QImage both = frame;
        QPainter painter(&both);
        // The panel is centred on the frame: a 1000 by 680 frame and a 400 by 300 panel give the
        // corner (300, 190).
        painter.drawImage((both.width() - panel.width()) / 2, (both.height() - panel.height()) / 2, panel);
        painter.end();
        QVERIFY(both.save(dir + "/console-start.png"));
        // The splash is hidden by now, but grab still draws it.
        QVERIFY(app->splash()->grab().save(dir + "/console-splash.png"));
        main->startForm()->close();
        main->acRestore()->trigger();
        QTest::qWait(100);
        QVERIFY(main->grab().save(dir + "/console-restore.png"));
        main->acPlanify()->trigger();
        QVERIFY(main->grab().save(dir + "/console-planning.png"));
        // A report with two runs, for the reports picture. It is removed after the grab.
        test::writeFile(
            shared::GetReportsDir() + "/Documents.rp4",
            "@12|0|12|13/12/2026|10:02:11|/home/moi/Documents|/media/disque/Sauvegarde||Documents\n"
            "[Début de la copie le 13/12/2026 à 10:02:11]\nCopie de rapport.odt\n"
            "[Fin de la copie le 13/12/2026 à 10:02:14]\n"
            "@10|2|12|14/12/2026|10:05:40|/home/moi/Documents|/media/disque/Sauvegarde||Documents\n"
            "[Début de la copie le 14/12/2026 à 10:05:40]\nErreur : photo.jpg\n"
            "[Fin de la copie le 14/12/2026 à 10:05:43]\n");
        main->acReports()->trigger();
        // The grab waits until the report is listed.
        QTRY_COMPARE(listedReports(*main), QStringList{"Documents.rp4"});
        QVERIFY(main->grab().save(dir + "/console-reports.png"));
        QFile::remove(shared::GetReportsDir() + "/Documents.rp4");
    }
    // The jobs are removed whether or not pictures were written, so the copies folder is left as
    // before.
    QFile::remove(copies + "/Documents.sv4");
    QFile::remove(copies + "/Photos.sv4");
}

// Builds the application object the widgets need, then runs the private slots in declaration
// order, with init before and cleanup after each test.
QTEST_MAIN(TestConsoleApp)
#include "TestConsoleApp.moc"

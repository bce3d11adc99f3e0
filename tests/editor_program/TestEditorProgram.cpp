/*
 * Tests the job editor's start-up from the command line to the first window. The command line is
 * parsed into an EditorCommandLine, a typed name becomes a job file, and runEditor takes the
 * source folders the console left in the SwapData setting, then steps through the splash, builds
 * the window and prepares it. RecordingWindows stands in for the real windows, so each test can
 * compare the ordered list of calls that runEditor makes on it. ProgramWindows and a spawned
 * jobeditor process check the same paths against the real windows and the real exit code. init
 * rebuilds the fixtures and resets SwapData, the default owner and the MessageBox queues before
 * every test, and cleanup checks that no queued answer was left unused.
 */
#include "TestFiles.h"
#include "editor/EditorApp.h"
#include "editor/EditorCall.h"
#include "editor/ProgramWindows.h"
#include "editor/forms/GroupCreatorForm.h"
#include "editor/forms/JobWizardForm.h"
#include "editor/forms/SplashForm.h"
#include "editor/forms/StandardEditorDialogs.h"
#include "platform/DBusHelpers.h"
#include "platform/FileNames.h"
#include "shared/FastReg.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMutex>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <memory>
#include <unistd.h>

using namespace sv::editor;
using sv::shared::kConfigKey;
using sv::shared::MessageBox;
namespace Setting = sv::shared::Setting;

namespace {

// The console as the editor sees it: the owner of the console's instance name, receiving the
// message that replaces the window message.
class FakeConsole : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "Sarvio.IMessage")

public:
    // Returns a copy taken under the mutex, because Message runs on the console's own thread while
    // the test reads from the main thread.
    QList<QPair<int, int>> messages() const
    {
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }

public slots:
    // Exported over D-Bus through ExportAllSlots; each call appends its two arguments as one pair,
    // in the order the calls arrive.
    void Message(int p1, int p2)
    {
        QMutexLocker lock(&m_mutex);
        m_messages.append({p1, p2});
    }

private:
    // Mutable so that the const reader messages() can lock it.
    mutable QMutex m_mutex;
    QList<QPair<int, int>> m_messages;
};

// Returns the status of the first visible TSplashForm among the top-level widgets. The "<no
// splash>" marker keeps a hidden or absent splash apart from one that shows the blank step text.
QString splashStatus()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // A splash that is hidden but still alive counts as absent.
        if (auto *splash = qobject_cast<forms::TSplashForm *>(widget); splash && splash->isVisible())
            return splash->status();
    }
    return QStringLiteral("<no splash>");
}

// Stand-ins for the wizard and the group creator that write down what the start asks of them.
// Their window records being shown, whether the splash was still up then, and closes at once.
class RecordingWindows final : public EditorWindows
{
public:
    // Ordered log of every call runEditor makes on these windows; startSteps compares it whole.
    QStringList events;
    // The call passed to the last makeJobWizard, kept for checks on mode and folder.
    TJobEditorCall jobCall;
    TGroupMakerCall groupCall;
    // The path passed to the last loadJob.
    QString loadedFile;
    QString owner;
    QStringList sources;
    // When false, loadJob fails with a fixed error text, which unreadableJobEndsWithItsError
    // expects to reach showError.
    bool loadSucceeds = true;

    // Logs the request and returns a dialog that accepts itself once shown, so the start never
    // waits on a person.
    QDialog *makeJobWizard(const TJobEditorCall &call) override
    {
        events << QStringLiteral("make wizard");
        jobCall = call;
        return makeWindow();
    }
    bool loadJob(const QString &file, QString *error) override
    {
        events << QStringLiteral("load");
        loadedFile = file;
        if (!loadSucceeds)
            *error = QStringLiteral("Le fichier ne peut pas être lu.");
        return loadSucceeds;
    }
    // Logs the call and keeps the owner and source list, so tests can check what a job made from
    // nothing was given.
    void startNewJob(const QString &newOwner, const QStringList &newSources) override
    {
        events << QStringLiteral("new job");
        owner = newOwner;
        sources = newSources;
    }
    QDialog *makeGroupCreator(const TGroupMakerCall &call) override
    {
        events << QStringLiteral("make group creator");
        groupCall = call;
        return makeWindow();
    }
    // These two only log their call; startSteps expects both after the preparation and before the
    // show.
    void fillDriveLists() override { events << QStringLiteral("drives"); }
    void listWebDriveConnections() override { events << QStringLiteral("webdrive"); }

private:
    // Each call replaces, and so destroys, the previous dialog and reuses the single ShowWatch. On
    // show it logs the splash state at that moment, which is how startSteps proves the splash is
    // gone before the window appears.
    QDialog *makeWindow()
    {
        m_window = std::make_unique<QDialog>();
        m_window->installEventFilter(&m_showWatch);
        m_showWatch.onShow = [this] {
            events << QStringLiteral("shown, splash: ") + splashStatus();
            // A zero-delay timer lets the show finish before the accept. With the dialog as
            // context, the timer is dropped if the dialog is destroyed first.
            QTimer::singleShot(0, m_window.get(), &QDialog::accept);
        };
        return m_window.get();
    }

    // Runs onShow on each Show event and returns false, so the dialog still handles the event
    // itself.
    struct ShowWatch : QObject
    {
        std::function<void()> onShow;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Show && onShow)
                onShow();
            return false;
        }
    };
    ShowWatch m_showWatch;
    // Declared after m_showWatch, so it is destroyed first and no dialog outlives the filter it
    // points at.
    std::unique_ptr<QDialog> m_window;
};

// Expected splash text of each start step, in StartStep order. The wizard is built at index 3 and
// the group creator at index 11, and the blank entry at index 7 is a step that shows an empty
// status. splashShowsEveryStepWhole checks that startStepText matches every entry.
const QStringList kStepTexts = {
    "Chargement de la vue de configuration FTP",
    "Chargement des options de répertoires dynamiques",
    "Chargement des options réseau",
    "Chargement de la vue principale d'édition",
    "Chargement des options avancées",
    "Chargement du gestionnaire de copie",
    "Chargement du gestionnaire de filtres",
    "",
    "Chargement des options mail",
    "Chargement des programmes pre-copie",
    "Chargement des options post-copie",
    "Chargement du créateur de groupe",
    "Finalisation...",
};

} // namespace

// Qt Test runs each private slot as a test, fed row by row by its _data slot, with init before
// each row and cleanup after it.
class TestEditorProgram : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commandLine_data();
    void commandLine();
    void fileNamesWithOddBytes();
    void jobFileInFolder_data();
    void jobFileInFolder();
    void handedOverSources_data();
    void handedOverSources();

    void startSteps_data();
    void startSteps();
    void newJobTakesOwnerAndSwapData();
    void missingFileEndsWithTheBox_data();
    void missingFileEndsWithTheBox();
    void unreadableJobEndsWithItsError();
    void withoutScreenNothingIsTaken();

    void everyOpenerIsFilled();
    void realWindows_data();
    void realWindows();

    void consoleHearsOfTheSave();
    void programEndsWithOneForMissingFile_data();
    void programEndsWithOneForMissingFile();
    void splashShowsEveryStepWhole();

private:
    // "$T" the test folder, "$C" the copies folder.
    QString expand(const QString &text) const;
    // Created once with the test object and removed with it; init writes its files again before
    // each row.
    QTemporaryDir m_dir;
    // Folder from GetCopiesDir. The "~/" shorthand resolves into it, and it is the default folder
    // of CreateCopy and CreateGroup.
    QString m_copies;
    // Working folder at init, restored by cleanup because several tests change it.
    QString m_startFolder;
};

// Rebuilds the fixtures before each row: a "dossier" folder, "job.sv4" and "groupe.sg4" in the
// test folder, and "sub/range.sv4" under the copies folder for the shorthand rows.
void TestEditorProgram::init()
{
    QVERIFY(m_dir.isValid());
    m_copies = sv::shared::GetCopiesDir();
    m_startFolder = QDir::currentPath();
    QVERIFY(QDir().mkpath(m_dir.filePath("dossier")));
    QVERIFY(QDir().mkpath(m_copies + "/sub"));
    sv::test::writeJob(m_dir.filePath("job.sv4"), sv::test::copyJob("/src", "/dst"));
    sv::test::writeJob(m_copies + "/sub/range.sv4", sv::test::copyJob("/src", "/dst"));
    sv::test::writeFile(m_dir.filePath("groupe.sg4"), "[GroupFiles]\n");
    (void)sv::shared::RegDeleteValue(kConfigKey, QString::fromLatin1(Setting::SwapData.name));
    QVERIFY(sv::shared::writeSetting(Setting::DefaultOnwer, QString()));
    // Empties the answer queue and the record of shown boxes, so the counts in
    // missingFileEndsWithTheBox start at zero.
    MessageBox::clearNextAnswers();
    MessageBox::clearShown();
}

void TestEditorProgram::cleanup()
{
    QDir::setCurrent(m_startFolder);
    // An answer still queued means a box the test expected was never shown. Failing here also
    // keeps it from answering a box in the next test.
    QCOMPARE(MessageBox::pendingAnswers(), 0);
}

// Rows are written before init has set m_copies, so they use "$T" and "$C", which are replaced
// here in both arguments and expectations.
QString TestEditorProgram::expand(const QString &text) const
{
    QString result = text;
    result.replace("$T", m_dir.path());
    result.replace("$C", m_copies);
    return result;
}

// Columns: group tells a group call from a job call, mode is the job call's mode (0 and unchecked
// for group rows), and folder and file belong to the job or the group. templateFile is the
// CreateFrom source, fromNothing says whether the job starts empty, and missing is the absent file
// as the user typed it.
void TestEditorProgram::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("group");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("folder"); // job folder, or group folder
    QTest::addColumn<QString>("file");   // edited job or group
    QTest::addColumn<QString>("templateFile");
    QTest::addColumn<bool>("fromNothing");
    QTest::addColumn<QString>("missing");

    const int ask = TJobEditorCall::AskFileName;
    const int create = TJobEditorCall::CreateInFolder;
    const int edit = TJobEditorCall::EditFile;
    // With no switch the editor asks for a name and starts from nothing.
    QTest::newRow("no parameter") << QStringList{} << false << ask << ""
                                  << ""
                                  << "" << true << "";
    QTest::newRow("CreateCopy") << QStringList{"/CreateCopy"} << false << create << "$C"
                                << ""
                                << "" << true << "";
    // A switch may start with "/" or "-" and matches in any case.
    QTest::newRow("CreateCopy folder, hyphen, any case")
        << QStringList{"-cREATEcOPY", "$T/dossier"} << false << create << "$T/dossier"
        << ""
        << "" << true << "";
    // A CreateCopy folder that does not exist, or that names a file, falls back to asking the name
    // instead of failing.
    QTest::newRow("CreateCopy missing folder asks the name")
        << QStringList{"/CreateCopy", "$T/absent"} << false << ask << ""
        << ""
        << "" << true << "";
    QTest::newRow("CreateCopy on a file asks the name")
        << QStringList{"/CreateCopy", "$T/job.sv4"} << false << ask << ""
        << ""
        << "" << true << "";
    QTest::newRow("EditCopy") << QStringList{"$T/job.sv4", "/EditCopy"} << false << edit << ""
                              << "$T/job.sv4"
                              << "" << false << "";
    QTest::newRow("EditCopy, hyphen, lower case")
        << QStringList{"$T/job.sv4", "-editcopy"} << false << edit << ""
        << "$T/job.sv4"
        << "" << false << "";
    // "~/" and "~\" both mean the copies folder and backslashes become slashes, so
    // "~\sub\range.sv4" gives "$C/sub/range.sv4".
    QTest::newRow("EditCopy ~/ shorthand")
        << QStringList{"~/sub/range.sv4", "/EditCopy"} << false << edit << ""
        << "$C/sub/range.sv4"
        << "" << false << "";
    QTest::newRow("EditCopy ~\\ shorthand of older files")
        << QStringList{"~\\sub\\range.sv4", "/EditCopy"} << false << edit << ""
        << "$C/sub/range.sv4"
        << "" << false << "";
    // Relative names resolve against the current folder, which commandLine sets to the test
    // folder.
    QTest::newRow("EditCopy relative to the start folder")
        << QStringList{"job.sv4", "/EditCopy"} << false << edit << ""
        << "$T/job.sv4"
        << "" << false << "";
    // CreateFrom creates in the template's own folder: "$T/job.sv4" gives folder "$T", the same
    // path as template, an empty file and fromNothing false.
    QTest::newRow("CreateFrom takes the template's folder")
        << QStringList{"$T/job.sv4", "/CreateFrom"} << false << create << "$T"
        << ""
        << "$T/job.sv4" << false << "";
    QTest::newRow("CreateFrom relative template")
        << QStringList{"job.sv4", "-CREATEFROM"} << false << create << "$T"
        << ""
        << "$T/job.sv4" << false << "";
    QTest::newRow("CreateFrom ~/ template")
        << QStringList{"~/sub/range.sv4", "/CreateFrom"} << false << create << "$C/sub"
        << ""
        << "$C/sub/range.sv4" << false << "";
    // For groups an empty file means a new group, so group.edit is false; EditGroup takes the
    // file's folder as the group folder.
    QTest::newRow("CreateGroup") << QStringList{"/CreateGroup"} << true << 0 << "$C"
                                 << ""
                                 << "" << false << "";
    QTest::newRow("CreateGroup folder")
        << QStringList{"-creategroup", "$T/dossier"} << true << 0 << "$T/dossier"
        << ""
        << "" << false << "";
    QTest::newRow("EditGroup") << QStringList{"$T/groupe.sg4", "/EditGroup"} << true << 0 << "$T"
                               << "$T/groupe.sg4"
                               << "" << false << "";
    // A bare "EditCopy" is no switch, so the line falls back to asking the name and the job path
    // given before it is not kept.
    QTest::newRow("switch without its slash is no switch")
        << QStringList{"$T/job.sv4", "EditCopy"} << false << ask << ""
        << ""
        << "" << true << "";
    // A missing file keeps the mode and file it would have had, and also names itself in
    // missingFile.
    QTest::newRow("missing EditCopy") << QStringList{"$T/absent.sv4", "/EditCopy"} << false << edit << ""
                                      << "$T/absent.sv4"
                                      << "" << false << "$T/absent.sv4";
    // The file is expanded to the copies folder, while missingFile keeps "~/absent.sv4" as typed,
    // which is the form the error box shows.
    QTest::newRow("missing EditCopy shorthand names it as given")
        << QStringList{"~/absent.sv4", "/EditCopy"} << false << edit << ""
        << "$C/absent.sv4"
        << "" << false << "~/absent.sv4";
    // A folder given to EditCopy counts as a missing file.
    QTest::newRow("EditCopy on a folder") << QStringList{"$T/dossier", "/EditCopy"} << false << edit << ""
                                          << "$T/dossier"
                                          << "" << false << "$T/dossier";
    // A missing template still yields its folder, "$T".
    QTest::newRow("missing CreateFrom")
        << QStringList{"$T/absent.sv4", "/CreateFrom"} << false << create << "$T"
        << ""
        << "$T/absent.sv4" << false << "$T/absent.sv4";
    QTest::newRow("missing EditGroup") << QStringList{"$T/absent.sg4", "/EditGroup"} << true << 0 << "$T"
                                       << "$T/absent.sg4"
                                       << "" << false << "$T/absent.sg4";
}

// Moves to the test folder so relative arguments resolve there, then checks either the group half
// or the job half of the result, depending on the row.
void TestEditorProgram::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, group);
    QFETCH(int, mode);
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QFETCH(QString, templateFile);
    QFETCH(bool, fromNothing);
    QFETCH(QString, missing);

    QVERIFY(QDir::setCurrent(m_dir.path()));
    for (QString &argument : arguments)
        argument = expand(argument);
    const EditorCommandLine line = parseEditorCommandLine(arguments);

    QCOMPARE(line.kind == EditorCommandLine::Group, group);
    QCOMPARE(line.fromNothing, fromNothing);
    QCOMPARE(line.missingFile, expand(missing));
    QCOMPARE(line.templateFile, expand(templateFile));
    if (group) {
        QCOMPARE(line.group.folder, expand(folder));
        QCOMPARE(line.group.file, expand(file));
        // The edit flag must match whether the row names a group file.
        QCOMPARE(line.group.edit, !file.isEmpty());
    } else {
        QCOMPARE(line.job.mode, mode);
        QCOMPARE(line.job.folder, expand(folder));
        QCOMPARE(line.job.file, expand(file));
    }
}

// The file is made with POSIX calls on raw bytes, because a QString path would be re-encoded. The
// arguments come from a C argv through argumentsOf, and each check encodes the parsed path back to
// see it give the exact original bytes.
void TestEditorProgram::fileNamesWithOddBytes()
{
    // A job whose name was written on an older system: "é" as the single Latin-1 byte.
    const QByteArray folder = QFile::encodeName(m_dir.path());
    const QByteArray job = folder + "/caf\xe9.sv4";
    const int fd = ::open(job.constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    // Qt's own removal of the test folder cannot name this file.
    const auto removeJob = qScopeGuard([&job] { ::unlink(job.constData()); });
    QCOMPARE(::write(fd, "[Copy]\n", 7), ssize_t(7));
    ::close(fd);

    const QByteArray editSwitch = "/EditCopy";
    const char *argv[] = {"jobeditor", job.constData(), editSwitch.constData()};
    const EditorCommandLine line = parseEditorCommandLine(argumentsOf(3, argv));
    // An empty missingFile shows the odd-byte name was found on disk.
    QCOMPARE(line.missingFile, QString());
    QCOMPARE(line.job.mode, int(TJobEditorCall::EditFile));
    QCOMPARE(sv::platform::encodeFileName(line.job.file), job);

    const QByteArray fromSwitch = "-CreateFrom";
    const char *argvFrom[] = {"jobeditor", job.constData(), fromSwitch.constData()};
    const EditorCommandLine from = parseEditorCommandLine(argumentsOf(3, argvFrom));
    QCOMPARE(from.missingFile, QString());
    QCOMPARE(from.job.mode, int(TJobEditorCall::CreateInFolder));
    // For CreateFrom the folder, not the file, must round-trip to the test folder's bytes.
    QCOMPARE(sv::platform::encodeFileName(from.job.folder), folder);
}

// Expected file in folder "/c" for each typed name; an empty string means the name is refused.
void TestEditorProgram::jobFileInFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file"); // in folder "/c"; empty: refused
    // A missing or other extension becomes an upper-case ".SV4", and only the last one is
    // replaced: "copie.v1.doc" gives "copie.v1.SV4".
    QTest::newRow("no extension") << "Ma copie"
                                  << "/c/Ma copie.SV4";
    QTest::newRow("other extension replaced") << "Ma copie.txt"
                                              << "/c/Ma copie.SV4";
    QTest::newRow("last extension only") << "copie.v1.doc"
                                         << "/c/copie.v1.SV4";
    // An existing sv4 extension is kept in whatever case it was typed.
    QTest::newRow("sv4 kept as typed") << "copie.sv4"
                                       << "/c/copie.sv4";
    QTest::newRow("Sv4 kept as typed") << "copie.Sv4"
                                       << "/c/copie.Sv4";
    QTest::newRow("blanks around dropped") << "  copie  "
                                           << "/c/copie.SV4";
    // After trimming, a blank name is empty and is refused.
    QTest::newRow("blank") << "   "
                           << "";
    QTest::newRow("empty") << ""
                           << "";
    // A name with a slash, or one that is "." or "..", would point outside the folder or at it,
    // and is refused.
    QTest::newRow("slash would leave the folder") << "../copie"
                                                  << "";
    QTest::newRow("parent folder") << ".."
                                   << "";
    QTest::newRow("current folder") << "."
                                    << "";
}

// Run with and without a trailing slash on the folder; both must give the same single-separator
// path.
void TestEditorProgram::jobFileInFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, file);
    QCOMPARE(sv::editor::jobFileInFolder("/c", name), file);
    QCOMPARE(sv::editor::jobFileInFolder("/c/", name), file);
}

// "absent" leaves SwapData unset, while "empty" makes the value exist with no text.
void TestEditorProgram::handedOverSources_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("sources");
    QTest::newRow("absent") << false << "" << QStringList{};
    QTest::newRow("empty") << true << "" << QStringList{};
    QTest::newRow("one") << true << "/home/u/Documents" << QStringList{"/home/u/Documents"};
    // The value is split on "|", each piece trimmed and empty pieces dropped; " /a | /b c ||/d|"
    // gives "/a", "/b c" and "/d", keeping the inner blank of "/b c".
    QTest::newRow("several, blanks and empty pieces")
        << true << " /a | /b c ||/d|" << QStringList{"/a", "/b c", "/d"};
}

// takeHandedOverSources must return the split list and delete SwapData in every case, including
// the empty one.
void TestEditorProgram::handedOverSources()
{
    QFETCH(bool, present);
    QFETCH(QString, value);
    QFETCH(QStringList, sources);
    const QString name = QString::fromLatin1(Setting::SwapData.name);
    if (present)
        QVERIFY(sv::shared::writeSetting(Setting::SwapData, value) || value.isEmpty());
    if (present && value.isEmpty())
        QVERIFY(sv::shared::RegWriteString(kConfigKey, name, value));
    QCOMPARE(sv::shared::RegValueExists(kConfigKey, name), present);

    QCOMPARE(takeHandedOverSources(), sources);
    QVERIFY(!sv::shared::RegValueExists(kConfigKey, name));
    // Taken once: the next editor gets nothing.
    QCOMPARE(takeHandedOverSources(), QStringList{});
}

// window is the RecordingWindows event logged when the window is built. prepare is the event
// logged after all steps, empty for groups, which get no such call.
void TestEditorProgram::startSteps_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("window");  // the event of the window made
    QTest::addColumn<QString>("prepare"); // what the start does to it after the steps

    QTest::newRow("new job") << QStringList{"/CreateCopy"} << "make wizard"
                             << "new job";
    QTest::newRow("edited job") << QStringList{"$T/job.sv4", "/EditCopy"} << "make wizard"
                                << "load";
    QTest::newRow("job from a template") << QStringList{"$T/job.sv4", "/CreateFrom"} << "make wizard"
                                         << "load";
    QTest::newRow("new group") << QStringList{"/CreateGroup"} << "make group creator"
                               << "";
    QTest::newRow("edited group") << QStringList{"$T/groupe.sg4", "/EditGroup"} << "make group creator"
                                  << "";
}

// The splash is on, as by default, and onStep logs each step beside the splash's current status.
// The expected log has every step with matching text, the window event right after its own step,
// then the preparation, the two drive lists, and the show with the splash already gone.
void TestEditorProgram::startSteps()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, window);
    QFETCH(QString, prepare);
    for (QString &argument : arguments)
        argument = expand(argument);

    RecordingWindows windows;
    EditorStartOptions options;
    options.showError = [](const QString &text) { QFAIL(qPrintable(text)); };
    // Each step is on the splash when the start reports it.
    options.onStep = [&windows](StartStep step) {
        windows.events << QStringLiteral("step: ") + startStepText(step) + QStringLiteral(" / ") +
                              splashStatus();
    };
    QCOMPARE(runEditor(arguments, windows, options), 0);

    QStringList expected;
    // Each step's text must equal the splash status at the moment it is reported, so both halves
    // of the logged line are the same text.
    for (const QString &text : kStepTexts) {
        expected << QStringLiteral("step: ") + text + QStringLiteral(" / ") + text;
        // The window is built at its own step, once the splash tells of it.
        if ((window == "make wizard" && text == kStepTexts.at(3)) ||
            (window == "make group creator" && text == kStepTexts.at(11)))
            expected << window;
    }
    if (!prepare.isEmpty())
        expected << prepare;
    expected << "drives"
             << "webdrive"
             << "shown, splash: <no splash>";
    QCOMPARE(windows.events, expected);
    // EditCopy and CreateFrom both load the job file itself, which for CreateFrom is the template.
    if (prepare == "load")
        QCOMPARE(windows.loadedFile, m_dir.filePath("job.sv4"));
}

// A CreateCopy passes the default owner and the split SwapData folders to startNewJob and uses
// SwapData up. Editing a job makes no startNewJob call and leaves SwapData for later.
void TestEditorProgram::newJobTakesOwnerAndSwapData()
{
    QVERIFY(sv::shared::writeSetting(Setting::DefaultOnwer, QStringLiteral("Service informatique")));
    QVERIFY(sv::shared::writeSetting(Setting::SwapData, QStringLiteral("/srv/a|/srv/b")));
    RecordingWindows windows;
    EditorStartOptions options;
    // Without the splash, the window events are the only ones logged.
    options.showSplash = false;
    QCOMPARE(runEditor({"/CreateCopy", m_dir.filePath("dossier")}, windows, options), 0);
    QCOMPARE(windows.jobCall.mode, int(TJobEditorCall::CreateInFolder));
    QCOMPARE(windows.jobCall.folder, m_dir.filePath("dossier"));
    QCOMPARE(windows.owner, QStringLiteral("Service informatique"));
    QCOMPARE(windows.sources, (QStringList{"/srv/a", "/srv/b"}));
    QVERIFY(!sv::shared::RegValueExists(kConfigKey, QString::fromLatin1(Setting::SwapData.name)));

    // Editing a job leaves the folders to the new job they were meant for.
    QVERIFY(sv::shared::writeSetting(Setting::SwapData, QStringLiteral("/srv/c")));
    RecordingWindows editing;
    QCOMPARE(runEditor({m_dir.filePath("job.sv4"), "/EditCopy"}, editing, options), 0);
    QVERIFY(!editing.events.contains("new job"));
    QCOMPARE(sv::shared::readSetting(Setting::SwapData), QStringLiteral("/srv/c"));
}

// named is the file as the user typed it, which is how the error box names it.
void TestEditorProgram::missingFileEndsWithTheBox_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    QTest::newRow("EditCopy") << QStringList{"$T/absent.sv4", "/EditCopy"} << "$T/absent.sv4";
    QTest::newRow("EditCopy shorthand") << QStringList{"~\\absent.sv4", "/EditCopy"} << "~\\absent.sv4";
    QTest::newRow("CreateFrom") << QStringList{"$T/absent.sv4", "-createfrom"} << "$T/absent.sv4";
    QTest::newRow("EditGroup") << QStringList{"$T/absent.sg4", "/EDITGROUP"} << "$T/absent.sg4";
}

// Each missing file makes runEditor return 1 after one error box reading "Fichier introuvable :
// \n" and the name. No window call is made and SwapData is left for a later editor.
void TestEditorProgram::missingFileEndsWithTheBox()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    for (QString &argument : arguments)
        argument = expand(argument);
    QVERIFY(sv::shared::writeSetting(Setting::SwapData, QStringLiteral("/srv/a")));

    // The program's own error box, answered by the test.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    RecordingWindows windows;
    // Default options set no showError, and the test expects the error to go through MessageBox
    // instead.
    QCOMPARE(runEditor(arguments, windows, EditorStartOptions{}), 1);
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().constFirst().kind, MessageBox::Kind::Error);
    QCOMPARE(MessageBox::shown().constFirst().text,
             QStringLiteral("Fichier introuvable : \n") + expand(named));
    QCOMPARE(windows.events, QStringList{});
    QCOMPARE(sv::shared::readSetting(Setting::SwapData), QStringLiteral("/srv/a"));
}

void TestEditorProgram::unreadableJobEndsWithItsError()
{
    // A wizard left empty after a failed load would overwrite the job with blanks at its save.
    RecordingWindows windows;
    windows.loadSucceeds = false;
    QStringList errors;
    EditorStartOptions options;
    options.showSplash = false;
    options.showError = [&errors](const QString &text) { errors << text; };
    // The load is reached and fails. runEditor returns 1 with loadJob's own text and never shows
    // the wizard.
    QCOMPARE(runEditor({m_dir.filePath("job.sv4"), "/EditCopy"}, windows, options), 1);
    QCOMPARE(errors, QStringList{"Le fichier ne peut pas être lu."});
    QVERIFY(windows.events.contains("load"));
    QVERIFY(!windows.events.join('\n').contains("shown"));
}

// With windowsVisible false, runEditor returns 1 with one error before any window call, so
// SwapData is not taken.
void TestEditorProgram::withoutScreenNothingIsTaken()
{
    QVERIFY(sv::shared::writeSetting(Setting::SwapData, QStringLiteral("/srv/a")));
    RecordingWindows windows;
    QStringList errors;
    EditorStartOptions options;
    options.windowsVisible = false;
    options.showError = [&errors](const QString &text) { errors << text; };
    QCOMPARE(runEditor({"/CreateCopy"}, windows, options), 1);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(windows.events, QStringList{});
    // The folders stay for an editor that can show them.
    QCOMPARE(sv::shared::readSetting(Setting::SwapData), QStringLiteral("/srv/a"));
}

// Each dialog opener that standardEditorDialogs returns must be set.
void TestEditorProgram::everyOpenerIsFilled()
{
    const forms::EditorDialogs dialogs = forms::standardEditorDialogs();
    QVERIFY(dialogs.ftp);
    QVERIFY(dialogs.checkFtp);
    QVERIFY(dialogs.lan);
    QVERIFY(dialogs.mail);
    QVERIFY(dialogs.programBefore);
    QVERIFY(dialogs.programAfter);
    QVERIFY(dialogs.versions);
    QVERIFY(dialogs.filters);
    QVERIFY(dialogs.serial);
}

// window is the shown dialog's objectName. A new job must hold the SwapData folders and the
// default owner, and an edited or templated job the source "/src" from its file with an empty
// owner; group rows expect neither.
void TestEditorProgram::realWindows_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("owner");
    QTest::newRow("new job") << QStringList{"/CreateCopy"} << "JobWizardForm"
                             << QStringList{"/srv/a", "/srv/b c"} << "Service informatique";
    QTest::newRow("edited job") << QStringList{"$T/job.sv4", "/EditCopy"} << "JobWizardForm"
                                << QStringList{"/src"} << "";
    QTest::newRow("job from a template")
        << QStringList{"$T/job.sv4", "/CreateFrom"} << "JobWizardForm" << QStringList{"/src"} << "";
    QTest::newRow("new group") << QStringList{"/CreateGroup"} << "TGroupCreatorForm" << QStringList{} << "";
    QTest::newRow("edited group") << QStringList{"$T/groupe.sg4", "/EditGroup"} << "TGroupCreatorForm"
                                  << QStringList{} << "";
}

// The start with the program's own windows: the one the call asks for is shown, alone, already
// holding the job.
void TestEditorProgram::realWindows()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, window);
    QFETCH(QStringList, sources);
    QFETCH(QString, owner);
    for (QString &argument : arguments)
        argument = expand(argument);
    QVERIFY(sv::shared::writeSetting(Setting::DefaultOnwer, QStringLiteral("Service informatique")));
    QVERIFY(sv::shared::writeSetting(Setting::SwapData, QStringLiteral("/srv/a|/srv/b c")));

    ProgramWindows windows;
    QString shownName;
    QString splashThen;
    QStringList shownSources;
    QString shownOwner;
    // A 10 ms timer polls for the active modal dialog. The first visible one is inspected and
    // closed, and the timer stops so it is read only once.
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, this, [&] {
        auto *shown = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!shown || !shown->isVisible())
            return;
        watch.stop();
        shownName = shown->objectName();
        splashThen = splashStatus();
        if (auto *wizard = qobject_cast<forms::TJobWizardForm *>(shown)) {
            shownSources = wizard->sourceList();
            shownOwner = wizard->job().infos.Owner;
        }
        // Closed without the closing question: what is checked here is the start.
        shown->done(QDialog::Rejected);
    });
    watch.start();
    EditorStartOptions options;
    options.showError = [](const QString &text) { QFAIL(qPrintable(text)); };
    // The start must finish with 0 once the dialog is rejected, and no error may reach showError.
    QCOMPARE(runEditor(arguments, windows, options), 0);

    QCOMPARE(shownName, window);
    QCOMPARE(splashThen, QStringLiteral("<no splash>"));
    QCOMPARE(shownSources, sources);
    QCOMPARE(shownOwner, owner);
    // Only the window the call asks for may exist.
    QCOMPARE(windows.wizard() != nullptr, window == "JobWizardForm");
    QCOMPARE(windows.groupCreator() != nullptr, window == "TGroupCreatorForm");
    // Only a job made from nothing takes the folders the console handed over.
    QCOMPARE(sv::shared::RegValueExists(kConfigKey, QString::fromLatin1(Setting::SwapData.name)),
             arguments.value(0) != "/CreateCopy");
}

// Checks the save notice over D-Bus. A stale non-zero handle with no console listening must return
// quickly, a handle of 0 must send nothing, and a live console must get exactly one message.
void TestEditorProgram::consoleHearsOfTheSave()
{
    if (!sv::platform::sessionBusAvailable())
        QSKIP("No session bus (run under dbus-run-session).");
    // A handle left behind by a console that died: the message is dropped, and at once.
    QVERIFY(sv::shared::writeSetting(Setting::MainWinHandle, 4242));
    QElapsedTimer clock;
    clock.start();
    notifyConsoleOfSave();
    // Under two seconds shows that no long wait is made for a console that is gone.
    QVERIFY(clock.elapsed() < 2000);

    // The console runs in a thread of its own over its own connection, as another program would.
    QThread thread;
    thread.start();
    FakeConsole console;
    // The console lives in its own thread, so its slot runs there while the main thread waits.
    console.moveToThread(&thread);
    // A separate named connection makes the calls cross the bus rather than stay inside this
    // process's default connection.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-console");
    QVERIFY(bus.registerObject(QString::fromLatin1(sv::platform::kConsoleInstancePath), &console,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QString::fromLatin1(sv::platform::kConsoleInstanceName)));

    // The console's handle is 0: it is not running as far as the editor knows, and hears nothing.
    QVERIFY(sv::shared::writeSetting(Setting::MainWinHandle, 0));
    notifyConsoleOfSave();
    QVERIFY(sv::shared::writeSetting(Setting::MainWinHandle, 4242));
    notifyConsoleOfSave();
    // Messages from one connection arrive in order: had the first been sent, it would be here.
    QTRY_COMPARE(console.messages().size(), 1);
    // A further 100 ms gives any extra message time to arrive before the exact comparison.
    QTest::qWait(100);
    QCOMPARE(console.messages(), (QList<QPair<int, int>>{{10, 0}}));

    // Leaves the bus before stopping the thread; the thread is waited for before console, declared
    // after it, is destroyed.
    bus.unregisterService(QString::fromLatin1(sv::platform::kConsoleInstanceName));
    QDBusConnection::disconnectFromBus("fake-console");
    thread.quit();
    thread.wait();
    // Resets the handle so later tests see no running console.
    QVERIFY(sv::shared::writeSetting(Setting::MainWinHandle, 0));
}

// said is the text expected in the program's error output, as the box would have shown it.
void TestEditorProgram::programEndsWithOneForMissingFile_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");
    QTest::newRow("missing job") << QStringList{"$T/absent.sv4", "/EditCopy"}
                                 << "Fichier introuvable : \n$T/absent.sv4";
    QTest::newRow("missing group") << QStringList{"$T/absent.sg4", "-EditGroup"}
                                   << "Fichier introuvable : \n$T/absent.sg4";
    QTest::newRow("no screen") << QStringList{"/CreateCopy"} << "besoin d'un écran";
}

// Runs the built jobeditor program to check its real exit code and message, and is skipped where
// the binary is absent.
void TestEditorProgram::programEndsWithOneForMissingFile()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    const QString program = QStringLiteral(SV_BIN_DIR "/jobeditor");
    if (!QFileInfo(program).isExecutable())
        QSKIP("jobeditor is not built here.");
    for (QString &argument : arguments)
        argument = expand(argument);
    QVERIFY(sv::shared::writeSetting(Setting::SwapData, QStringLiteral("/srv/a")));

    // On the offscreen platform nobody could answer the box: its text goes to the error output.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    QVERIFY(process.waitForStarted());
    // A 30 second limit; a hung process is killed so it does not outlive the test.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        QFAIL("jobeditor did not end");
    }
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(QString::fromUtf8(process.readAllStandardError()).contains(expand(said)), qPrintable(said));
    // In every row, including the screenless one, SwapData is left as it was.
    QCOMPARE(sv::shared::readSetting(Setting::SwapData), QStringLiteral("/srv/a"));
}

// For every step, the text must match kStepTexts, be read back by status(), fit the "status"
// label's content width, and keep the label inside the splash.
void TestEditorProgram::splashShowsEveryStepWhole()
{
    forms::TSplashForm splash;
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    auto *status = splash.findChild<QLabel *>("status");
    QVERIFY(status);
    for (int i = 0; i < kStartStepCount; ++i) {
        const QString text = startStepText(static_cast<StartStep>(i));
        QCOMPARE(text, kStepTexts.at(i));
        splash.setStatus(text);
        QCOMPARE(splash.status(), text);
        QVERIFY2(status->contentsRect().width() >= status->fontMetrics().horizontalAdvance(text),
                 qPrintable(text));
        // The label's geometry is relative to its parent, so it is shifted by the parent's
        // position before testing it against the splash rectangle.
        QVERIFY(splash.rect().contains(status->geometry().translated(status->parentWidget()->pos())));
    }

    // With SV_SCREENSHOT_DIR set, a picture of the splash on its longest step for a person to judge.
    const QString folder = qEnvironmentVariable("SV_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        splash.setStatus(kStepTexts.at(1));
        QVERIFY(splash.grab().save(folder + "/editor-splash.png"));
        // Also grabs the final step's text for the same visual check.
        splash.setStatus(kStepTexts.at(12));
        QVERIFY(splash.grab().save(folder + "/editor-splash-end.png"));
    }
}

// QTEST_MAIN creates the application the widgets need and runs every test slot. The moc include
// supplies the Q_OBJECT code for the classes in this file.
QTEST_MAIN(TestEditorProgram)
#include "TestEditorProgram.moc"

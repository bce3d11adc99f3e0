/*
 * Runs group files through GroupRunner and checks the order of jobs, pauses and end actions,
 * without copying any file or acting on the session. Each test writes a group file into the shared
 * temporary folder and runs it with hooks that log "job:<name>" or "pause" instead of working.
 * RecordingUi collects message boxes and end windows, and a shell script appends each end action
 * to a log. ClickingWindows drives the real confirmation form, and WidgetGroupWindows shows the
 * real splash. init clears every recorder, the log and the running copy before each test, so tests
 * do not depend on their order. One test starts svkernel as a separate process on two real jobs,
 * and the last two cover the run-and-shut-down window.
 */
#include "SvkernelProcess.h"
#include "TestFiles.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "engine/core/GroupRun.h"
#include "engine/core/RunAndShutDown.h"
#include "engine/core/forms/ConfirmCopyGroup.h"
#include "engine/core/forms/FormMessageBox.h"
#include "engine/core/forms/RunAndShutDownForm.h"
#include "engine/core/forms/SplashGroupForm.h"
#include "engine/core/forms/WidgetGroupWindows.h"
#include "shared/GroupFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace sv::engine;
using namespace sv::engine::forms;
namespace shared = sv::shared;

namespace {

using sv::test::readFile;

// Records every message-box text and end-window call in order; every message box answers No and
// both file choosers return an empty string, so no run stops to wait for input.
class RecordingUi : public EngineUi
{
public:
    // Every end-window call, in order; tests read its count, its success flag and its text.
    QList<EndWindowCall> endWindows;
    QStringList boxes;

    MsgAnswer messageBox(const QString &, const QString &text, MsgIcon, MsgButtons) override
    {
        boxes << text;
        // No is the only answer, so any question the runner asks through this UI is refused.
        return MsgAnswer::No;
    }
    void endWindow(const EndWindowCall &call) override { endWindows << call; }
    QString chooseRestoreFile(const QStringList &) override { return {}; }
    QString openFileDialog(const QString &, const QString &, const QString &) override { return {}; }
};

// The confirmation window as a person would use it: the rows given in `untick` are unticked,
// "always show" is set as given, then "&OK" (or "&Annuler") is clicked.
class ClickingWindows : public WidgetGroupWindows
{
public:
    // Row indices into the form's list, unticked only after the opening states have been recorded
    // in shownStates.
    QList<int> untick;
    bool alwaysShow = true;
    bool cancel = false;
    QList<QList<bool>> shownStates; // the check states each window opened with

    // Builds the real form from the group file and records how each row was ticked when it opened.
    // It then applies `untick` and `alwaysShow` and clicks the button found by its object name.
    // The return value is whether the dialog ended Accepted.
    bool confirmGroup(const QString &groupFile) override
    {
        TConfirmCopyGroup form(groupFile);
        QList<bool> states;
        // The states are taken before any row is unticked, so the test can see what the saved file
        // held when the window opened, as in the second run of confirmationWindow.
        for (int i = 0; i < form.list()->topLevelItemCount(); ++i)
            states << (form.list()->topLevelItem(i)->checkState(0) == Qt::Checked);
        shownStates << states;
        for (int row : std::as_const(untick))
            form.list()->topLevelItem(row)->setCheckState(0, Qt::Unchecked);
        form.alwaysShow()->setChecked(alwaysShow);
        auto *button =
            form.findChild<QPushButton *>(cancel ? QStringLiteral("btnCancel") : QStringLiteral("btnOk"));
        QTest::mouseClick(button, Qt::LeftButton);
        // The form is never exec'd; result() holds whatever accept or reject the clicked button
        // triggered.
        return form.result() == QDialog::Accepted;
    }
};

// Returns the first visible splash among the top-level widgets, or null when none is shown;
// cancelFromSplash also uses the null result to check that the splash closed after the run.
TSplashGroupForm *findSplash()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *splash = qobject_cast<TSplashGroupForm *>(w); splash && splash->isVisible())
            return splash;
    }
    return nullptr;
}

} // namespace

// Each slot below is one test: initTestCase routes end actions to the recorder once, and init
// resets the shared recorders before every test.
class TestGroupRun : public QObject
{
    Q_OBJECT

private:
    // One folder for the whole test case, holding the group files, the end-action script and its
    // log. Job paths point into it, but only svkernelRunsGroup creates real job files.
    QTemporaryDir m_dir;
    // Path of the log the recorder script appends to; init deletes it, so each test starts with no
    // recorded end action.
    QString m_endActions;
    // Filled by the default hooks in call order, and compared whole by most tests.
    QStringList m_events; // "job:<name>", "pause"
    RecordingUi m_ui;

    // Only builds a path; the file is not created, and the default runJob hook only looks at its
    // name.
    QString job(const QString &name) const { return m_dir.filePath(name); }

    // Writes the group with the given window flag and end action, the other two flags fixed. A
    // write failure is only reported as a warning, so the test goes on and fails on its later
    // comparisons.
    QString writeGroup(const QString &name, const QList<shared::GroupEntry> &entries, bool showWin,
                       int actionAfter)
    {
        const QString path = m_dir.filePath(name);
        QString error;
        if (!shared::WriteGroupFile(path, entries, showWin, false, true, actionAfter, &error))
            qWarning("%s", qUtf8Printable(error));
        return path;
    }

    GroupRunHooks hooks(GroupWindows *windows)
    {
        GroupRunHooks h;
        h.runJob = [this](const QString &path) {
            m_events << QStringLiteral("job:") + QFileInfo(path).fileName();
            return true;
        };
        h.pause = [this] { m_events << QStringLiteral("pause"); };
        h.windows = windows;
        h.ui = &m_ui;
        return h;
    }

    // Whole log without its trailing newline; tests compare it with an empty QString when no end
    // action may have run.
    QString endActions() const { return QString::fromUtf8(readFile(m_endActions)).trimmed(); }

private slots:
    void initTestCase()
    {
        // The expected window texts and end messages are the French ones.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        QVERIFY(m_dir.isValid());
        // Every end action of these tests goes to a recorder, never to the session manager.
        m_endActions = m_dir.filePath(QStringLiteral("end-actions.log"));
        const QString recorder = m_dir.filePath(QStringLiteral("record-end-action.sh"));
        QFile script(recorder);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script only appends its arguments to the log, as one line per end action.
        script.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(m_endActions).toUtf8());
        script.close();
        // Without the owner execute bit the engine could not start the script.
        QVERIFY(
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // The engine fills %action% and %force% in this command. A group whose end action is 2
        // therefore logs "reboot 1", where 1 is the value given for %force%.
        qputenv("SV_END_ACTION_COMMAND", (recorder + QStringLiteral(" %action% %force%")).toUtf8());
    }

    void init()
    {
        m_events.clear();
        m_ui.endWindows.clear();
        m_ui.boxes.clear();
        QFile::remove(m_endActions);
        // cancelFromSplash registers a TCopyRun that lives on its own stack; clearing it here
        // means no later test can reach that object.
        setRunningCopy(nullptr);
    }

    // Without the confirmation window every entry runs, "0" or not, with a pause after each but
    // the last; then the group's end action is carried out.
    void withoutConfirmationRunsEverything()
    {
        // b is unselected and has an upper-case extension, yet it still runs, because selection
        // only matters through the confirmation window, which this group does not show.
        const QString group = writeGroup(QStringLiteral("trois.sg4"),
                                         {{job(QStringLiteral("a.sv4")), true},
                                          {job(QStringLiteral("b.SV4")), false},
                                          {job(QStringLiteral("c.sv4")), true}},
                                         false, 2);
        GroupWindows windows;
        // The second argument false keeps the group name visible on the splash; maskedGroupName
        // passes true.
        GroupRunner(hooks(&windows)).run(group, false);
        QCOMPARE(m_events, (QStringList{QStringLiteral("job:a.sv4"), QStringLiteral("pause"),
                                        QStringLiteral("job:b.SV4"), QStringLiteral("pause"),
                                        QStringLiteral("job:c.sv4")}));
        // End action 2 is recorded as "reboot 1".
        QCOMPARE(endActions(), QStringLiteral("reboot 1"));
        QVERIFY(m_ui.endWindows.isEmpty());
    }

    // Unticking an entry in the confirmation window skips it and the file keeps it unticked for
    // the next run, with the group's end action and schedule flags unchanged; unticking "always
    // show" makes the next run start without the window, running every entry.
    void confirmationWindow()
    {
        // Four entries, the last of which is neither a job nor a group. The window shows all four
        // rows, and the runner only ever calls runJob for the three jobs.
        const QString group = writeGroup(QStringLiteral("confirme.sg4"),
                                         {{job(QStringLiteral("a.sv4")), true},
                                          {job(QStringLiteral("b.sv4")), true},
                                          {job(QStringLiteral("c.sv4")), true},
                                          {m_dir.filePath(QStringLiteral("notes.txt")), true}},
                                         true, 3);
        ClickingWindows windows;
        // Row 1 is b, so b is skipped in this run.
        windows.untick = {1};
        GroupRunner(hooks(&windows)).run(group, false);
        // A pause follows c because c is not the last entry: notes.txt still comes after it,
        // although it never runs.
        QCOMPARE(m_events, (QStringList{QStringLiteral("job:a.sv4"), QStringLiteral("pause"),
                                        QStringLiteral("job:c.sv4"), QStringLiteral("pause")}));
        // End action 3 is recorded as "logoff 1".
        QCOMPARE(endActions(), QStringLiteral("logoff 1"));

        shared::GroupFile saved;
        // The file is loaded again to check what the run wrote back: b unticked, and the other
        // flags as writeGroup set them.
        QVERIFY(saved.load(group, shared::Defaults::Engine));
        QCOMPARE(saved.entries.size(), 4);
        QCOMPARE(saved.entries.at(0).path, job(QStringLiteral("a.sv4")));
        QVERIFY(!saved.entries.at(1).selected);
        QVERIFY(saved.entries.at(2).selected);
        QVERIFY(saved.ShowWin);
        QCOMPARE(saved.ActionAfter, 3);
        QVERIFY(saved.OnClose);

        // Next run: the window opens with b unticked; "always show" is unticked this time.
        m_events.clear();
        windows.untick.clear();
        windows.alwaysShow = false;
        GroupRunner(hooks(&windows)).run(group, false);
        // The second window opened with b unticked, as the first run saved it: true, false, true,
        // true.
        QCOMPARE(windows.shownStates.last(), (QList<bool>{true, false, true, true}));
        QCOMPARE(m_events, (QStringList{QStringLiteral("job:a.sv4"), QStringLiteral("pause"),
                                        QStringLiteral("job:c.sv4"), QStringLiteral("pause")}));

        // And the one after runs without the window, every entry.
        m_events.clear();
        // An unchanged count of shown windows after the next run proves that the window did not
        // open.
        const int windowsShown = windows.shownStates.size();
        GroupRunner(hooks(&windows)).run(group, false);
        QCOMPARE(windows.shownStates.size(), windowsShown);
        // With no window, b runs again even though the file still holds it unticked.
        QCOMPARE(m_events, (QStringList{QStringLiteral("job:a.sv4"), QStringLiteral("pause"),
                                        QStringLiteral("job:b.sv4"), QStringLiteral("pause"),
                                        QStringLiteral("job:c.sv4"), QStringLiteral("pause")}));
    }

    // The group's exit code is the worst of its entries, nested groups included: a stop over
    // file errors over a cancellation over a job already running elsewhere.
    void exitCodeIsTheWorstEntry_data()
    {
        // `codes` gives the result of jobs a, b and c in that order, and c runs inside a nested
        // group. The ranking is stop (2), then file errors (1), then cancelled (3), then already
        // running (4), then success (0).
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<int>("expected");
        QTest::newRow("all succeed") << QList<int>{0, 0, 0} << 0;
        QTest::newRow("file errors") << QList<int>{0, 1, 0} << 1;
        QTest::newRow("stop, then file errors") << QList<int>{2, 1, 0} << 2;
        // {3, 0, 1} gives 1, because file errors rank above a cancellation even though the
        // cancellation came first.
        QTest::newRow("cancelled, then file errors") << QList<int>{3, 0, 1} << 1;
        QTest::newRow("already running, then cancelled") << QList<int>{4, 3, 0} << 3;
        QTest::newRow("already running only") << QList<int>{0, 4, 0} << 4;
        QTest::newRow("stop in the nested group") << QList<int>{0, 0, 2} << 2;
    }
    void exitCodeIsTheWorstEntry()
    {
        QFETCH(QList<int>, codes);
        QFETCH(int, expected);
        // The third job sits in a group of its own, inside the first.
        const QString inner =
            writeGroup(QStringLiteral("interne.sg4"), {{job(QStringLiteral("c.sv4")), true}}, false, 0);
        const QString group = writeGroup(
            QStringLiteral("codes.sg4"),
            {{job(QStringLiteral("a.sv4")), true}, {job(QStringLiteral("b.sv4")), true}, {inner, true}},
            false, 0);
        GroupWindows windows;
        GroupRunHooks h = hooks(&windows);
        // Maps a job to its code by the first letter of its file name: a.sv4 gives index 0, b.sv4
        // gives 1, c.sv4 gives 2.
        h.runJob = [&codes](const QString &path) {
            return codes.at(QFileInfo(path).fileName().at(0).toLatin1() - 'a');
        };
        QCOMPARE(GroupRunner(h).run(group, false), expected);
        // A group file that does not exist returns 2, the same code as a stop.
        QCOMPARE(GroupRunner(h).run(m_dir.filePath(QStringLiteral("absent.sg4")), false), 2);
    }

    // Cancelling the confirmation returns 3, runs no job and reports one failed end window with
    // the cancel text. It carries out no end action and leaves ShowWin set in the file.
    void cancelledConfirmation()
    {
        const QString group =
            writeGroup(QStringLiteral("annule.sg4"), {{job(QStringLiteral("a.sv4")), true}}, true, 1);
        ClickingWindows windows;
        windows.cancel = true;
        QCOMPARE(GroupRunner(hooks(&windows)).run(group, false), 3); // cancelled
        QVERIFY(m_events.isEmpty());
        QCOMPARE(m_ui.endWindows.size(), 1);
        QVERIFY(!m_ui.endWindows.first().success);
        QCOMPARE(m_ui.endWindows.first().text, QStringLiteral("La copie a été annulée."));
        QCOMPARE(endActions(), QString());
        // The file is as it was.
        shared::GroupFile saved;
        QVERIFY(saved.load(group, shared::Defaults::Engine));
        QVERIFY(saved.ShowWin);
    }

    // The splash window's Cancel, answered yes, stops the running copy and the group: no later
    // entry, no pause, no end action.
    void cancelFromSplash()
    {
        const QString group = writeGroup(
            QStringLiteral("stop.sg4"),
            {{job(QStringLiteral("a.sv4")), true}, {job(QStringLiteral("b.sv4")), true}}, false, 1);
        // The real windows are used here so the splash is actually on screen while runJob runs.
        WidgetGroupWindows windows;
        GroupRunHooks h = hooks(&windows);
        TCopyRun copy;
        QString groupLine;
        h.runJob = [this, &copy, &groupLine](const QString &path) {
            m_events << QStringLiteral("job:") + QFileInfo(path).fileName();
            // The copy is registered only while the click happens, so the splash's cancel can
            // reach it; it is unregistered before returning.
            setRunningCopy(&copy);
            TSplashGroupForm *splash = findSplash();
            // Returning false makes the job fail, and the later comparisons then fail with it.
            if (!splash)
                return false;
            groupLine = splash->groupLabel()->text();
            // Answers Yes to the question that the cancel button raises; lastText() then gives
            // that question's text.
            setNextAnswer(MsgAnswer::Yes);
            QTest::mouseClick(splash->cancelButton(), Qt::LeftButton);
            setRunningCopy(nullptr);
            return true;
        };
        GroupRunner(h).run(group, false);
        QCOMPARE(groupLine, QStringLiteral("Groupe : stop.sg4"));
        QCOMPARE(lastText(),
                 QStringLiteral("Toutes les copies en traitement vont être arrêtées.\r\nContinuer ?"));
        // Both the copy and the whole group were asked to stop, so b never runs, no pause follows
        // a, and the end action of 1 is not carried out.
        QVERIFY(copy.cancelRequested);
        QVERIFY(groupStopRequested());
        QCOMPARE(m_events, QStringList{QStringLiteral("job:a.sv4")});
        QCOMPARE(endActions(), QString());
        // The splash is gone once the run has returned.
        QVERIFY(!findSplash());
    }

    // A group inside a group runs completely, with its own end action, before the next entry.
    void nestedGroup()
    {
        // The inner group has end action 4 and the outer group none, so the only line logged is
        // the inner group's "standby 1".
        const QString inner = writeGroup(
            QStringLiteral("interne.sg4"),
            {{job(QStringLiteral("b.sv4")), true}, {job(QStringLiteral("c.sv4")), true}}, false, 4);
        const QString outer = writeGroup(
            QStringLiteral("externe.sg4"),
            {{job(QStringLiteral("a.sv4")), true}, {inner, true}, {job(QStringLiteral("d.sv4")), true}},
            false, 0);
        GroupWindows windows;
        GroupRunner(hooks(&windows)).run(outer, false);
        // A pause follows c even though c ends the inner group, because the inner group is not the
        // outer group's last entry; d, the last entry, gets none.
        QCOMPARE(m_events, (QStringList{QStringLiteral("job:a.sv4"), QStringLiteral("pause"),
                                        QStringLiteral("job:b.sv4"), QStringLiteral("pause"),
                                        QStringLiteral("job:c.sv4"), QStringLiteral("pause"),
                                        QStringLiteral("job:d.sv4")}));
        QCOMPARE(endActions(), QStringLiteral("standby 1"));
    }

    // A group that lists itself runs once instead of recursing until the stack gives out.
    void groupListingItself()
    {
        // The group's second entry is its own path.
        const QString path = m_dir.filePath(QStringLiteral("boucle.sg4"));
        writeGroup(QStringLiteral("boucle.sg4"), {{job(QStringLiteral("a.sv4")), true}, {path, true}}, false,
                   0);
        GroupWindows windows;
        GroupRunner(hooks(&windows)).run(path, false);
        // a runs once, followed by a pause because the self-entry comes after it; the group is not
        // entered a second time.
        QCOMPARE(m_events, (QStringList{QStringLiteral("job:a.sv4"), QStringLiteral("pause")}));
        // The skipped self-entry produces one end-window call.
        QCOMPARE(m_ui.endWindows.size(), 1);
    }

    // Running with the second argument true must hide the group label on the splash while the jobs
    // run.
    void maskedGroupName()
    {
        const QString group =
            writeGroup(QStringLiteral("critique.sg4"), {{job(QStringLiteral("a.sv4")), true}}, false, 0);
        WidgetGroupWindows windows;
        GroupRunHooks h = hooks(&windows);
        bool labelShown = true;
        h.runJob = [&labelShown](const QString &) {
            TSplashGroupForm *splash = findSplash();
            // If no splash is found, labelShown stays true and the test fails, so the check needs
            // the splash to be on screen.
            labelShown = !splash || splash->groupLabel()->isVisible();
            return true;
        };
        GroupRunner(h).run(group, true);
        QVERIFY(!labelShown);
    }

    // A missing group file gives one end window with the "source not found" text and carries out
    // no end action.
    void missingGroup()
    {
        GroupWindows windows;
        GroupRunner(hooks(&windows)).run(m_dir.filePath(QStringLiteral("absent.sg4")), false);
        QCOMPARE(m_ui.endWindows.size(), 1);
        QCOMPARE(m_ui.endWindows.first().text, QStringLiteral("Le fichier source est introuvable !"));
        QCOMPARE(endActions(), QString());
    }

    // svkernel given a group file runs its real jobs in order, then the group's end action; the
    // entry that is neither a job nor a group is passed over.
    void svkernelRunsGroup()
    {
        // Builds two real jobs, each copying a folder that holds one small file; "deux" is
        // unselected but still runs, since this group does not show the window.
        QList<shared::GroupEntry> entries;
        for (const QString &name : {QStringLiteral("un"), QStringLiteral("deux")}) {
            const QString source = m_dir.filePath(QStringLiteral("src-") + name);
            QDir().mkpath(source);
            QFile file(source + QStringLiteral("/fichier.txt"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name.toUtf8());
            file.close();
            const QString jobFile = m_dir.filePath(name + QStringLiteral(".sv4"));
            QFile jobText(jobFile);
            QVERIFY(jobText.open(QIODevice::WriteOnly));
            // Recursive=2 copies the tree including empty folders. The destination ends up with
            // the source folder's name inside it, as the paths checked further down show.
            jobText.write(QStringLiteral("[Copy]\nMethod=0\nMode=1\nRecursive=2\nSource=%1\nDestination=%2\n"
                                         "[RstOpt]\nUse=0\n")
                              .arg(source, m_dir.filePath(QStringLiteral("dst-") + name))
                              .toUtf8());
            jobText.close();
            entries << shared::GroupEntry{jobFile, name == QStringLiteral("un")};
        }
        // A text file is put second, between the two jobs, and must be passed over.
        entries.insert(1, shared::GroupEntry{m_dir.filePath(QStringLiteral("lisezmoi.txt")), true});
        const QString group = writeGroup(QStringLiteral("reel.sg4"), entries, false, 1);

        // The end actions go to the recorder this test put in its environment.
        const sv::test::SvkernelRun run = sv::test::runSvkernel(
            {group},
            {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")},
             {QStringLiteral("SV_END_ACTION_COMMAND"), qEnvironmentVariable("SV_END_ACTION_COMMAND")}},
            120000);
        QVERIFY2(run.finished, qPrintable(run.stderrText));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(readFile(m_dir.filePath(QStringLiteral("dst-un/src-un/fichier.txt"))), QByteArray("un"));
        QCOMPARE(readFile(m_dir.filePath(QStringLiteral("dst-deux/src-deux/fichier.txt"))),
                 QByteArray("deux"));
        // End action 1 is recorded as "shutdown 1".
        QCOMPARE(endActions(), QStringLiteral("shutdown 1"));
    }

    // --- run and shut down -------------------------------------------------------------------

    void runAndShutDownWindow_data()
    {
        // A row of -1 keeps the window's first choice. launch false clicks Cancel, which must
        // neither call planifyOnClose nor carry out an end action.
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("launch");
        QTest::addColumn<QString>("recorded");
        QTest::newRow("shut down, the first choice") << -1 << true << "shutdown 1";
        QTest::newRow("restart") << 1 << true << "reboot 1";
        QTest::newRow("hibernate") << 4 << true << "hibernate 1";
        QTest::newRow("cancelled") << 2 << false << "";
    }

    void runAndShutDownWindow()
    {
        QFETCH(int, row);
        QFETCH(bool, launch);

        class Windows : public GroupWindows
        {
        public:
            int row = -1;
            bool launch = true;
            int shownIndex = -1;
            // Shows the real form, notes the row it opened on, picks `row` when it is 0 or more,
            // clicks Run or Cancel, and returns the form's choice.
            int runAndShutDownChoice() override
            {
                TRunAndShutDownForm form;
                form.show();
                shownIndex = form.doAfter()->currentIndex();
                if (row >= 0)
                    form.doAfter()->setCurrentIndex(row);
                QTest::mouseClick(form.findChild<QPushButton *>(launch ? QStringLiteral("btnRun")
                                                                       : QStringLiteral("btnCancel")),
                                  Qt::LeftButton);
                return form.choice();
            }
        } windows;
        windows.row = row;
        windows.launch = launch;
        int planified = 0;
        RunAndShutDownHooks h;
        // Counts calls so the test can check there is exactly one on launch and none on cancel.
        h.planifyOnClose = [&planified] { ++planified; };
        runAndShutDown(windows, h);
        // Whatever row is picked, the form must have opened on its first row.
        QCOMPARE(windows.shownIndex, 0);
        QCOMPARE(planified, launch ? 1 : 0);
        // QTEST compares with the "recorded" column of the current data row.
        QTEST(endActions(), "recorded");
    }

    // Checks the window's fixed texts: its title, its five choices with the third one's wording,
    // and the label.
    void runAndShutDownTexts()
    {
        TRunAndShutDownForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Sarvio"));
        QCOMPARE(form.doAfter()->count(), 5);
        QCOMPARE(form.doAfter()->itemText(2), QStringLiteral("Déconnecter l'utilisateur activé"));
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("lblText"))->text(),
                 QStringLiteral("Lancer les éléments planifiés à l'extinction et éteindre"));
    }
};

QTEST_MAIN(TestGroupRun)
#include "TestGroupRun.moc"

// The console's copy reinitialisation dialog and its planning view, with a real svkernel and a
// real svtray on this test's own session bus.

#include "SvkernelProcess.h"
#include "TestFiles.h"
#include "console/forms/InitForm.h"
#include "console/forms/PlanifyForm.h"
#include "platform/DBusHelpers.h"
#include "platform/Process.h"
#include "shared/FastReg.h"
#include "shared/JobFile.h"
#include "shared/LinkFile.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using namespace sv;
using console::forms::TInitForm;
using console::forms::TPlanifyForm;

namespace {

using Boxes = QMap<QString, bool>;

// Acts on the reinitialisation dialog once it is up: records its boxes, unchecks some, and
// clicks "&OK" or "&Annuler".
void answerInitForm(Boxes *defaults, const QStringList &uncheck, bool cancel)
{
    // The poll must be armed before the call that puts the dialog up, because that call returns
    // only once the dialog is answered; the 20 ms ticks are served by the event loop that runs
    // while the dialog is up. The lambda keeps its own copy of the names to uncheck and of the
    // cancel flag, and writes through the caller's map pointer.
    auto *poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        // Scans every top-level widget and keeps the last visible TInitForm found; hidden or
        // already closed dialogs are skipped.
        TInitForm *form = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *f = qobject_cast<TInitForm *>(w); f && f->isVisible())
                form = f;
        }
        // Not up yet: the timer keeps ticking, and it never stops by itself, so it runs for as
        // long as no dialog shows.
        if (!form)
            return;
        // Stopped before the click, so a later tick cannot answer the same dialog a second time
        // while it is still closing. deleteLater rather than delete, since the timer is inside its
        // own timeout signal here.
        poll->stop();
        poll->deleteLater();
        // The boxes are recorded before any is unchecked, so the map holds the state the dialog
        // opened with, keyed by object name, for example "cbDeleteDest" → true.
        for (QCheckBox *box : form->findChildren<QCheckBox *>())
            defaults->insert(box->objectName(), box->isChecked());
        // Names are the checkboxes' object names, as in the data rows ("cbDeleteReports",
        // "cbDeleteShortcuts").
        for (const QString &name : uncheck)
            form->findChild<QCheckBox *>(name)->setChecked(false);
        // With cancel the dialog is left through "btnCancel", otherwise through "btnOk"; both are
        // looked up by object name.
        form->findChild<QPushButton *>(cancel ? QStringLiteral("btnCancel") : QStringLiteral("btnOk"))
            ->click();
    });
    poll->start();
}

// 0 picks the start list "lvOnLaunch"; any other value picks the close list "lvOnClose".
QTreeWidget *listOf(TPlanifyForm &form, int which)
{
    return form.findChild<QTreeWidget *>(which == 0 ? QStringLiteral("lvOnLaunch")
                                                    : QStringLiteral("lvOnClose"));
}

// Only top-level rows are read, top to bottom; in these lists column 0 holds the file name and
// column 1 the full path, as the checks below rely on.
QStringList column(QTreeWidget *list, int col)
{
    QStringList texts;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        texts << list->topLevelItem(row)->text(col);
    return texts;
}

// The old selection is cleared first, so the call selects exactly the rows whose column 0 is among
// the names; names not in the list are ignored.
void selectRows(QTreeWidget *list, const QStringList &names)
{
    list->clearSelection();
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        if (names.contains(list->topLevelItem(row)->text(0)))
            list->topLevelItem(row)->setSelected(true);
    }
}

// Drops what a drag of `from`'s selected rows carries onto `to`, over `row` (-1: below the rows).
void dropRows(QTreeWidget *from, QTreeWidget *to, int row)
{
    // What a drag of the selection carries, asked of the model as a drag starting asks it.
    QModelIndexList indexes;
    // Column-0 indexes of the selected rows, in selection order, so the payload is the one the
    // list's own model builds.
    for (QTreeWidgetItem *item : from->selectedItems())
        indexes << from->model()->index(from->indexOfTopLevelItem(item), 0);
    // The model hands back a new QMimeData that the caller owns, hence the delete at the end.
    QMimeData *data = from->model()->mimeData(indexes);
    QVERIFY(data);
    // For -1 the point is at x 5, two pixels above the viewport's bottom edge: below the last row
    // as long as the rows do not fill the viewport, which holds for the few rows these tests load
    // into a 600-pixel-high form. Otherwise the centre of the target row, so the drop lands on
    // that row.
    const QPoint at = row < 0 ? QPoint(5, to->viewport()->height() - 2)
                              : to->visualItemRect(to->topLevelItem(row)).center();
    // The enter event is sent first and must be accepted, as a real drag does; both events offer
    // copy and move, so the widget's own choice is what the check below sees.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(to->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(to->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    // The source list never loses the rows: the drop is a copy.
    QCOMPARE(drop.dropAction(), Qt::CopyAction);
    delete data;
}

QString binPath(const char *name)
{
    // SV_BIN_DIR comes from the build; binPath("svtray") gives SV_BIN_DIR followed by "/svtray".
    return QStringLiteral(SV_BIN_DIR "/") + QLatin1String(name);
}

// Checks every 50 ms whether the name's ownership matches `owned`; with the default 30000 ms that
// is at most 600 checks. True at once when the state already matches, false when time runs out.
// qWait keeps the event loop turning meanwhile.
bool waitForName(const char *name, bool owned, int ms = 30000)
{
    for (int waited = 0; waited < ms; waited += 50) {
        if (platform::isNameOwned(QString::fromLatin1(name)) == owned)
            return true;
        QTest::qWait(50);
    }
    return false;
}

QDBusMessage callTray(const QString &method)
{
    // Addressed by the tray's service name, object path and interface constants.
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(platform::kTrayService),
                                                       QString::fromLatin1(platform::kTrayPath),
                                                       QString::fromLatin1(platform::kTrayInterface), method);
    // Auto-start is off, so the call reaches a tray that is already running and never makes the
    // bus start one.
    call.setAutoStartService(false);
    // Blocks for up to 30 s; the reply, error replies included, is returned, and unloadTray
    // ignores it.
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 30000);
}

// Ends a tray however it was started, and waits for its names to go.
void unloadTray()
{
    // "Unload" goes only to a tray holding the service name; then both the service name and the
    // instance name must be released, each within the 30 s default, or the calling test fails.
    if (platform::isNameOwned(QString::fromLatin1(platform::kTrayService)))
        callTray(QStringLiteral("Unload"));
    QVERIFY(waitForName(platform::kTrayService, false));
    QVERIFY(waitForName(platform::kTrayInstanceName, false));
}

} // namespace

// Qt Test runs initTestCase once, then each test slot in the order declared here, with init before
// and cleanup after each one, data rows included.
class TestConsolePlan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void deleteGoesOnWhenTheEngineCannotBeReached();
    void reinitialiseRealBackup_data();
    void reinitialiseRealBackup();

    void listsShowFlaggedFiles();
    void dragBetweenListsAddsTheFlag();
    void reorderAndSortWithinAList();
    void statusWithoutTray();
    void statusFromRealTray_data();
    void statusFromRealTray();
    void runListThroughRealTray();
    void runAndShutDownGoesThroughTheEngine();
    void showSchedulerStartsTheTrayAndWaitsForIt();
    void screenshots();

private:
    // A job of the copies folder backed up once by svkernel, with its report and a link to it.
    void makeBackedUpJob();

    // Read once from the settings at start; init empties and recreates both folders before each
    // test.
    QString m_copies;
    QString m_reports;
    // Replaced in init, so the previous test's temporary folder goes when the old object is
    // released.
    std::unique_ptr<QTemporaryDir> m_work;
    // The four paths below are set only by makeBackedUpJob and are meaningful only in tests that
    // call it.
    QString m_job;
    QString m_backup;
    QString m_report;
    QString m_link;
};

void TestConsolePlan::initTestCase()
{
    // Every test uses the session bus, so without one the whole run stops here.
    QVERIFY2(platform::sessionBusAvailable(), "the tests run under dbus-run-session");
    // The texts compared below are French, so the default locale is set to French first.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // The console starts svkernel and svtray from the installation folder.
    QVERIFY(shared::RegWriteString(shared::kSetupKey, shared::SetupValue::BinDir,
                                   QStringLiteral(SV_BIN_DIR "/")));
    // Both folders are looked up after BinDir is written and kept for the whole run.
    m_copies = shared::GetCopiesDir();
    m_reports = shared::GetReportsDir();
}

void TestConsolePlan::init()
{
    // The recorded boxes and any queued answers are reset, so each test counts only its own
    // message boxes.
    shared::MessageBox::clearShown();
    shared::MessageBox::clearNextAnswers();
    // Jobs, reports and links left by the previous test are removed before the folders are made
    // again.
    QDir(m_copies).removeRecursively();
    QDir(m_reports).removeRecursively();
    QDir().mkpath(m_copies);
    QDir().mkpath(m_reports);
    m_work = std::make_unique<QTemporaryDir>();
    // An empty starter puts back the ordinary way of starting programs, so a fake starter never
    // leaks into the next test.
    TPlanifyForm::setProgramStarter({});
}

void TestConsolePlan::cleanup()
{
    // Every answer a test queued must have been used by a box; a queued answer for a box that
    // never opened fails the test here.
    QCOMPARE(shared::MessageBox::pendingAnswers(), 0);
    TPlanifyForm::setProgramStarter({});
    // Any tray a test left running is stopped, so the next test starts with neither tray name
    // owned.
    unloadTray();
}

void TestConsolePlan::makeBackedUpJob()
{
    const QString source = m_work->filePath(QStringLiteral("Documents"));
    m_backup = m_work->filePath(QStringLiteral("cible"));
    test::writeFile(source + QStringLiteral("/lettre.txt"), "Bonjour");
    // A 70000-byte file in a subfolder, so the backup holds a nested folder as well as a small
    // file.
    test::writeFile(source + QStringLiteral("/sous/facture.txt"), QByteArray(70000, 'f'));
    m_job = m_copies + QStringLiteral("/Docs.sv4");
    // A report named "Docs.RP4" is asked for, neither shown at the end nor asked about, so
    // svkernel runs without waiting on anyone.
    test::writeJob(m_job, test::with(test::copyJob(source, m_backup), {{"ReportOpt/Use", "1"},
                                                                       {"ReportOpt/FileName", "Docs.RP4"},
                                                                       {"ReportOpt/ShowAtEnd", "0"},
                                                                       {"ReportOpt/AskBeforeShowing", "0"},
                                                                       {"ReportOpt/RptAutoValidForm", "1"}}));
    // svkernel runs once on the job and is waited for; its error output is shown if it did not
    // finish.
    const test::SvkernelRun run = test::runSvkernel({m_job});
    QVERIFY2(run.finished, qPrintable(run.stderrText));
    // The source folder is placed under the target by its own name: cible/Documents/lettre.txt.
    QCOMPARE(test::readFile(m_backup + QStringLiteral("/Documents/lettre.txt")), QByteArray("Bonjour"));
    m_report = m_reports + QStringLiteral("/Docs.RP4");
    // On failure the message lists what the reports folder does hold.
    QVERIFY2(QFileInfo::exists(m_report), qPrintable(QDir(m_reports).entryList().join(',')));
    QString error;
    // The link goes into the copies folder's "Liens" subfolder; an empty path means failure, with
    // the reason in `error`.
    m_link = shared::CreateLink(m_job, m_copies + QStringLiteral("/Liens"), &error);
    QVERIFY2(!m_link.isEmpty(), qPrintable(error));
}

void TestConsolePlan::deleteGoesOnWhenTheEngineCannotBeReached()
{
    // Nobody serves the engine's name yet, and the installation folder has no svkernel.
    QVERIFY(!platform::isNameOwned(QString::fromLatin1(platform::kEngineService)));
    // BinDir is pointed at the empty temporary folder, so no svkernel can be started from it.
    QVERIFY(shared::RegWriteString(shared::kSetupKey, shared::SetupValue::BinDir, m_work->path() + '/'));
    const QString job = m_copies + QStringLiteral("/Perdu.sv4");
    // Neither the source nor the target of this job exists.
    test::writeJob(job, test::copyJob(m_work->filePath("src"), m_work->filePath("dst")));

    Boxes boxes;
    // The dialog is confirmed with its defaults; two answers are queued, one for the "Terminé."
    // box and one for the error box.
    answerInitForm(&boxes, {}, false);
    shared::MessageBox::setNextAnswer(QMessageBox::Ok);
    shared::MessageBox::setNextAnswer(QMessageBox::Ok);
    // Opened in delete mode.
    const bool done = TInitForm::run(nullptr, job, true);
    // BinDir is put back before any check can return, so a failure here cannot leave it pointing
    // at the empty folder for later tests.
    QVERIFY(shared::RegWriteString(shared::kSetupKey, shared::SetupValue::BinDir,
                                   QStringLiteral(SV_BIN_DIR "/")));
    QVERIFY(done);
    // Asked for, so deleted although the engine could not be reached; "Terminé." comes first,
    // then the reason of the failure.
    QVERIFY(!QFileInfo::exists(job));
    const auto shown = shared::MessageBox::shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].kind, shared::MessageBox::Kind::Information);
    QCOMPARE(shown[0].text, QStringLiteral("Terminé."));
    QCOMPARE(shown[1].kind, shared::MessageBox::Kind::Error);
    QVERIFY2(shown[1].text.contains(QStringLiteral("svkernel")), qPrintable(shown[1].text));

    // The delete command on a job file that has gone does nothing at all.
    shared::MessageBox::clearShown();
    // The job file is gone, so run returns false without opening the dialog or any box.
    QVERIFY(!TInitForm::run(nullptr, job, true));
    QVERIFY(shared::MessageBox::shown().isEmpty());
}

void TestConsolePlan::reinitialiseRealBackup_data()
{
    QTest::addColumn<bool>("deleteMode");
    QTest::addColumn<QStringList>("uncheck");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("jobKept");
    QTest::addColumn<bool>("backupKept");
    QTest::addColumn<bool>("reportKept");
    QTest::addColumn<bool>("linkKept");

    // Default reinitialisation: the job stays, and its backup, report and link go.
    QTest::newRow("reinitialise with the defaults") << false << QStringList() << false //
                                                    << true << false << false << false;
    // cbDeleteReports unchecked: everything goes except the report.
    QTest::newRow("delete, reports kept") << true << QStringList{"cbDeleteReports"} << false //
                                          << false << false << true << false;
    // cbDeleteDest and cbDeleteShortcuts unchecked: the backup and the link stay, the job and the
    // report go.
    QTest::newRow("delete, backups and links kept")
        << true << QStringList{"cbDeleteDest", "cbDeleteShortcuts"} << false << false << true << false
        << true;
    // Cancelling leaves everything in place and shows no box.
    QTest::newRow("delete cancelled") << true << QStringList() << true //
                                      << true << true << true << true;
}

void TestConsolePlan::reinitialiseRealBackup()
{
    QFETCH(bool, deleteMode);
    QFETCH(QStringList, uncheck);
    QFETCH(bool, cancel);
    QFETCH(bool, jobKept);
    QFETCH(bool, backupKept);
    QFETCH(bool, reportKept);
    QFETCH(bool, linkKept);

    makeBackedUpJob();
    // A failed check inside makeBackedUpJob returns only from that helper, so the test stops here
    // itself.
    if (QTest::currentTestFailed())
        return;
    // Kept so that a job meant to stay can be checked unchanged byte for byte.
    const QByteArray jobBytes = test::readFile(m_job);

    Boxes boxes;
    answerInitForm(&boxes, uncheck, cancel);
    // The single answer is for the "done" box; a cancelled dialog shows none, and an unused answer
    // would fail cleanup.
    if (!cancel)
        shared::MessageBox::setNextAnswer(QMessageBox::Ok);
    QCOMPARE(TInitForm::run(nullptr, m_job, deleteMode), !cancel);

    // The three deletion boxes open checked in both modes; cbDeleteCopy opens checked only in
    // delete mode.
    const Boxes expectedDefaults{{"cbDeleteDest", true},
                                 {"cbDeleteReports", true},
                                 {"cbDeleteShortcuts", true},
                                 {"cbDeleteCopy", deleteMode}};
    QCOMPARE(boxes, expectedDefaults);
    const auto shown = shared::MessageBox::shown();
    if (cancel) {
        QVERIFY(shown.isEmpty());
    } else {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, TInitForm::doneText());
    }
    QCOMPARE(QFileInfo::exists(m_job), jobKept);
    if (jobKept)
        QCOMPARE(test::readFile(m_job), jobBytes);
    // Both the nested file and the folder holding it are checked, so a backup only partly removed
    // is caught.
    QCOMPARE(QFileInfo::exists(m_backup + QStringLiteral("/Documents/sous/facture.txt")), backupKept);
    QCOMPARE(QFileInfo::exists(m_backup + QStringLiteral("/Documents")), backupKept);
    QCOMPARE(QFileInfo::exists(m_report), reportKept);
    QCOMPARE(QFileInfo::exists(m_link), linkKept);
    // The sources are never touched.
    QCOMPARE(test::readFile(m_work->filePath(QStringLiteral("Documents/lettre.txt"))), QByteArray("Bonjour"));
}

void TestConsolePlan::listsShowFlaggedFiles()
{
    // Zeta is flagged for both lists, Alpha (in a subfolder) for the start, Rien for neither, and
    // the group Soir for the close.
    test::writeJob(m_copies + QStringLiteral("/Zeta.sv4"), {{"Copy/Method", "0"},
                                                            {"Infos/Description", "Photos de famille"},
                                                            {"Infos/Owner", "Claire"},
                                                            {"StaticSchdl/OnLaunch", "1"},
                                                            {"StaticSchdl/OnClose", "1"}});
    test::writeJob(m_copies + QStringLiteral("/Bureau/Alpha.sv4"),
                   {{"Copy/Method", "0"}, {"StaticSchdl/OnLaunch", "1"}});
    test::writeJob(m_copies + QStringLiteral("/Rien.sv4"), {{"Copy/Method", "0"}});
    test::writeJob(m_copies + QStringLiteral("/Soir.sg4"),
                   {{"GroupFiles/0", m_copies + "/Rien.sv4"}, {"StaticSchdl/OnClose", "1"}});
    // A job outside the copies folder, reached through a link, and a link whose job has gone.
    const QString outside = m_work->filePath(QStringLiteral("ailleurs/Externe.sv4"));
    test::writeJob(outside, {{"Copy/Method", "0"}, {"StaticSchdl/OnLaunch", "1"}});
    // A link to a job outside the copies folder; its target should appear in the start list.
    QVERIFY(!shared::CreateLink(outside, m_copies).isEmpty());
    // A link whose job is removed just after, so the link points at nothing and must not show.
    const QString gone = m_work->filePath(QStringLiteral("Parti.sv4"));
    test::writeJob(gone, {{"StaticSchdl/OnLaunch", "1"}});
    QVERIFY(!shared::CreateLink(gone, m_copies).isEmpty());
    QVERIFY(QFile::remove(gone));

    TPlanifyForm form;
    form.resize(1000, 600);
    // Loaded without being shown; after a reload the form no longer counts as stale.
    form.reload();
    QVERIFY(!form.isStale());
    QTreeWidget *start = listOf(form, 0);
    QTreeWidget *close = listOf(form, 1);
    QCOMPARE(start->headerItem()->text(0), QStringLiteral("Nom de copie :"));
    QCOMPARE(start->headerItem()->text(3), QStringLiteral("Propriétaire :"));
    // Sorted by path: the copies folder's own files and the target of the link.
    QStringList expectedStart{m_copies + "/Bureau/Alpha.sv4", m_copies + "/Zeta.sv4", outside};
    // The outside job's path depends on the temporary folder, so its place in the case-insensitive
    // path order is computed rather than written out.
    std::sort(expectedStart.begin(), expectedStart.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QCOMPARE(column(start, 1), expectedStart);
    // Both close entries sit directly in the copies folder, so path order is name order here.
    QCOMPARE(column(close, 0), (QStringList{"Soir.sg4", "Zeta.sv4"}));
    const int zeta = column(start, 0).indexOf(QStringLiteral("Zeta.sv4"));
    QCOMPARE(start->topLevelItem(zeta)->text(2), QStringLiteral("Photos de famille"));
    QCOMPARE(start->topLevelItem(zeta)->text(3), QStringLiteral("Claire"));

    // The Delete key takes the flag of its own list away in the file, and only that one.
    selectRows(start, {"Zeta.sv4", "Externe.sv4"});
    start->setFocus();
    // Removes the selected rows from the start list and clears only their start flag in the files.
    QTest::keyClick(start, Qt::Key_Delete);
    QCOMPARE(column(start, 0), QStringList{"Alpha.sv4"});
    // Flags read as a number: start alone gives 1, close alone 2, both 3. Zeta had 3 and loses the
    // start flag, leaving 2; the outside job had 1 and is left with 0.
    QCOMPARE(shared::ReadStaticSchedule(m_copies + "/Zeta.sv4"), 2);
    QCOMPARE(shared::ReadStaticSchedule(outside), 0);
    // Reloading from the files shows the change was written to disk, not only to the view.
    form.reload();
    QCOMPARE(column(start, 0), QStringList{"Alpha.sv4"});
    QCOMPARE(column(close, 0), (QStringList{"Soir.sg4", "Zeta.sv4"}));
    QVERIFY(shared::MessageBox::shown().isEmpty());
}

void TestConsolePlan::dragBetweenListsAddsTheFlag()
{
    test::writeJob(m_copies + QStringLiteral("/Soir.sv4"),
                   {{"Copy/Method", "0"}, {"StaticSchdl/OnClose", "1"}});
    test::writeJob(m_copies + QStringLiteral("/Matin.sv4"),
                   {{"Copy/Method", "0"}, {"StaticSchdl/OnLaunch", "1"}});
    TPlanifyForm form;
    form.resize(1000, 600);
    // Shown before any reload, so the form counts as stale.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.isStale());
    form.reload();
    QTreeWidget *start = listOf(form, 0);
    QTreeWidget *close = listOf(form, 1);

    selectRows(close, {"Soir.sv4"});
    // Dropped below the rows of the start list.
    dropRows(close, start, -1);
    // Flagged for the start as well, still flagged for the close; the lists follow at the reload.
    QCOMPARE(shared::ReadStaticSchedule(m_copies + "/Soir.sv4"), 3);
    QCOMPARE(column(close, 0), QStringList{"Soir.sv4"});
    // The drop writes the file but leaves the lists as they were until the next reload, hence
    // stale.
    QVERIFY(form.isStale());
    form.reload();
    QCOMPARE(column(start, 0), (QStringList{"Matin.sv4", "Soir.sv4"}));
    QCOMPARE(column(close, 0), QStringList{"Soir.sv4"});

    // And the other way.
    selectRows(start, {"Matin.sv4"});
    // Dropped onto the first row of the close list; Matin goes from 1 to 1 + 2 = 3.
    dropRows(start, close, 0);
    QCOMPARE(shared::ReadStaticSchedule(m_copies + "/Matin.sv4"), 3);

    // Rows offered by another program in the same format name files the lists do not hold: no
    // flag is written into them.
    const QString victim = m_work->filePath(QStringLiteral("notes.ini"));
    test::writeFile(victim, "[Notes]\nA=1\n");
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << 1 << QList<int>{0} << QStringList{victim};
    QMimeData forged;
    forged.setData(QStringLiteral("application/x-sarvio-plan-rows"), bytes);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &forged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(start->viewport(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &forged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(start->viewport(), &drop);
    // The drop is accepted, yet the file must keep the exact bytes it was written with.
    QVERIFY(drop.isAccepted());
    QCOMPARE(test::readFile(victim), QByteArray("[Notes]\nA=1\n"));
}

void TestConsolePlan::reorderAndSortWithinAList()
{
    for (const char *name : {"alpha", "Beta", "gamma"})
        test::writeJob(m_copies + '/' + name + ".sv4", {{"Copy/Method", "0"}, {"StaticSchdl/OnLaunch", "1"}});
    TPlanifyForm form;
    form.resize(1000, 600);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.reload();
    QTreeWidget *start = listOf(form, 0);
    // Case-insensitive order: "Beta" between "alpha" and "gamma".
    QCOMPARE(column(start, 0), (QStringList{"alpha.sv4", "Beta.sv4", "gamma.sv4"}));

    // Within a list the rows only move, before the row under the cursor or to the end.
    selectRows(start, {"gamma.sv4"});
    // gamma dropped on row 0 goes before alpha: gamma, alpha, Beta.
    dropRows(start, start, 0);
    QCOMPARE(column(start, 0), (QStringList{"gamma.sv4", "alpha.sv4", "Beta.sv4"}));
    selectRows(start, {"gamma.sv4", "alpha.sv4"});
    // gamma and alpha, selected in that list order, move to the end in the same order: Beta,
    // gamma, alpha.
    dropRows(start, start, -1);
    QCOMPARE(column(start, 0), (QStringList{"Beta.sv4", "gamma.sv4", "alpha.sv4"}));
    // Moving within a list writes nothing: the form is not stale and each flag is still 1.
    QVERIFY(!form.isStale());
    for (const char *name : {"alpha", "Beta", "gamma"})
        QCOMPARE(shared::ReadStaticSchedule(m_copies + '/' + name + ".sv4"), 1);

    // A header click sorts without regard to case (a plain comparison puts "Beta" first).
    start->header()->sectionClicked(0);
    QCOMPARE(column(start, 0), (QStringList{"alpha.sv4", "Beta.sv4", "gamma.sv4"}));

    // The columns share the list's width: a tenth, a quarter, a third, a quarter.
    const int width = start->viewport()->width();
    QCOMPARE(start->columnWidth(0), width / 10);
    QCOMPARE(start->columnWidth(2), width / 3);
    // The two lists share the height.
    const QList<int> sizes = form.findChild<QSplitter *>(QStringLiteral("splitter"))->sizes();
    QVERIFY2(qAbs(sizes[0] - sizes[1]) <= 1,
             qPrintable(QString::number(sizes[0]) + ' ' + QString::number(sizes[1])));
}

void TestConsolePlan::statusWithoutTray()
{
    QVERIFY(!platform::isNameOwned(QString::fromLatin1(platform::kTrayService)));
    TPlanifyForm form;
    form.reload();
    // No tray holds its name: the status says so at once, and still does after 500 ms, so no late
    // answer replaces it.
    QCOMPARE(form.statusLine(), TPlanifyForm::unreachableText());
    QTest::qWait(500);
    QCOMPARE(form.statusLine(), TPlanifyForm::unreachableText());
    // No tray was started for the question.
    QVERIFY(!platform::isNameOwned(QString::fromLatin1(platform::kTrayInstanceName)));

    // Running a list says why it could not.
    QSignalSpy finished(&form, &TPlanifyForm::listRunFinished);
    // One answer for the error box the failed run shows.
    shared::MessageBox::setNextAnswer(QMessageBox::Ok);
    form.findChild<QPushButton *>(QStringLiteral("btnRunOnClose"))->click();
    // wait returns false when the signal already came before it began waiting, so a count of one
    // is accepted too.
    QVERIFY(finished.wait(30000) || finished.size() == 1);
    // The arguments are 1 for the close list (the start list reports 0) and false for failure.
    QCOMPARE(finished.first(), (QVariantList{1, false}));
    const auto shown = shared::MessageBox::shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, shared::MessageBox::Kind::Error);
    QCOMPARE(shown[0].text, QStringLiteral("L'appel de PlanifyOnClose au planificateur Sarvio a échoué : le "
                                           "planificateur (svtray) n'est pas lancé et n'a pu être démarré."));
}

void TestConsolePlan::statusFromRealTray_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("byActivation");
    QTest::newRow("SchActive 1") << true << false;
    QTest::newRow("SchActive 0") << false << false;
    QTest::newRow("SchActive 1, tray started by the bus") << true << true;
}

void TestConsolePlan::statusFromRealTray()
{
    QFETCH(bool, active);
    // The active flag is written before svtray is started.
    QVERIFY(shared::RegWriteBool(shared::kConfigKey, QStringLiteral("SchActive"), active));
    QVERIFY(platform::startDetached(binPath("svtray"), {}));
    // The form asks only once the tray holds its service name.
    QVERIFY(waitForName(platform::kTrayService, true));
    TPlanifyForm form;
    form.reload();
    // The status comes in asynchronously, so the line is polled for up to 30 s.
    QTRY_COMPARE_WITH_TIMEOUT(form.statusLine(),
                              active ? TPlanifyForm::activeText() : TPlanifyForm::inactiveText(), 30000);
}

void TestConsolePlan::runListThroughRealTray()
{
    QStringList targets;
    // Two jobs, "Un" and "Deux", each copying its own folder to its own target and flagged for the
    // start.
    for (const QString &name : {QStringLiteral("Un"), QStringLiteral("Deux")}) {
        const QString source = m_work->filePath(name);
        test::writeFile(source + QStringLiteral("/fichier.txt"), name.toUtf8());
        targets << m_work->filePath(QStringLiteral("cible") + name);
        test::writeJob(m_copies + '/' + name + ".sv4",
                       test::with(test::copyJob(source, targets.last()), {{"StaticSchdl/OnLaunch", "1"}}));
    }
    // Flagged for the close only: not part of the start list.
    test::writeJob(m_copies + QStringLiteral("/Soir.sv4"),
                   test::with(test::copyJob(m_work->filePath("Un"), m_work->filePath("cibleSoir")),
                              {{"StaticSchdl/OnClose", "1"}}));
    // A tray is started and must hold its name before the form is built.
    QVERIFY(platform::startDetached(binPath("svtray"), {}));
    QVERIFY(waitForName(platform::kTrayService, true));

    TPlanifyForm form;
    form.reload();
    QSignalSpy finished(&form, &TPlanifyForm::listRunFinished);
    auto *run = form.findChild<QPushButton *>(QStringLiteral("btnRunOnLaunch"));
    // While the list runs the button stays disabled; it is enabled again once listRunFinished
    // comes.
    run->click();
    QVERIFY(!run->isEnabled());
    QVERIFY(finished.wait(180000) || finished.size() == 1);
    // 0 for the start list, true for success.
    QCOMPARE(finished.first().at(0).toInt(), 0);
    QVERIFY(finished.first().at(1).toBool());
    QVERIFY(run->isEnabled());
    for (int i = 0; i < 2; ++i) {
        const QString copied =
            targets[i] + (i == 0 ? QStringLiteral("/Un/fichier.txt") : QStringLiteral("/Deux/fichier.txt"));
        // Each copied file is polled for up to 60 s; the target holds the source folder by name,
        // as in cibleUn/Un/fichier.txt.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(copied), 60000);
    }
    // The job flagged only for the close must not have run.
    QVERIFY(!QFileInfo::exists(m_work->filePath("cibleSoir")));
    QVERIFY(shared::MessageBox::shown().isEmpty());
}

void TestConsolePlan::runAndShutDownGoesThroughTheEngine()
{
    QStringList started;
    // The fake starter records program and arguments joined by spaces and reports success, so
    // nothing is really started.
    TPlanifyForm::setProgramStarter([&](const QString &program, const QStringList &args) {
        started << program + ' ' + args.join(' ');
        return true;
    });
    TPlanifyForm form;
    auto *button = form.findChild<QPushButton *>(QStringLiteral("btnRunShutdown"));
    // "&&" in a button's text stands for one literal ampersand.
    QCOMPARE(button->text(), QStringLiteral("Exécuter && éteindre"));
    button->click();
    // The button only starts svkernel with /RunShutdown; the form does nothing else here.
    QCOMPARE(started, QStringList{"svkernel /RunShutdown"});
}

void TestConsolePlan::showSchedulerStartsTheTrayAndWaitsForIt()
{
    // No tray runs: the button starts one from the installation folder, then sends its message
    // once the tray holds its name and has published its handle.
    QVERIFY(!platform::isNameOwned(QString::fromLatin1(platform::kTrayInstanceName)));
    // Set to 0 first, so the check below proves that the started tray wrote its own process id.
    QVERIFY(shared::RegWriteInteger(shared::kConfigKey, QStringLiteral("TrayAppHandle"), 0));
    TPlanifyForm form;
    QSignalSpy sent(&form, &TPlanifyForm::schedulerMessageSent);
    form.findChild<QPushButton *>(QStringLiteral("btnShowScheduler"))->click();
    // The form's own wait for the tray, plus five seconds of margin.
    QVERIFY(sent.wait(TPlanifyForm::kTrayWaitMs + 5000) || sent.size() == 1);
    // The process owning the tray's instance name must be the one whose id was published in
    // TrayAppHandle.
    const quint32 owner = platform::ownerPid(QString::fromLatin1(platform::kTrayInstanceName));
    QVERIFY(owner != 0);
    QCOMPARE(quint32(shared::readSetting(shared::Setting::TrayAppHandle)), owner);

    // With the tray running, no second tray is started and the message goes at once.
    QStringList started;
    // Installed only now, so it catches any start attempted by the second click.
    TPlanifyForm::setProgramStarter([&](const QString &program, const QStringList &) {
        started << program;
        return true;
    });
    form.findChild<QPushButton *>(QStringLiteral("btnShowScheduler"))->click();
    // With the tray already up, the second signal is emitted during the click itself, so the count
    // is checked without waiting.
    QCOMPARE(sent.size(), 2);
    QVERIFY(started.isEmpty());
}

void TestConsolePlan::screenshots()
{
    // Looked at by hand when SV_SCREENSHOT_DIR names a folder.
    const QString folder = qEnvironmentVariable("SV_SCREENSHOT_DIR");
    test::writeJob(m_copies + QStringLiteral("/Documents.sv4"), {{"Copy/Method", "0"},
                                                                 {"Infos/Description", "Mes documents"},
                                                                 {"Infos/Owner", "Claire"},
                                                                 {"StaticSchdl/OnLaunch", "1"},
                                                                 {"StaticSchdl/OnClose", "1"}});
    test::writeJob(
        m_copies + QStringLiteral("/Photos.sv4"),
        {{"Copy/Method", "0"}, {"Infos/Description", "Photos de vacances"}, {"StaticSchdl/OnClose", "1"}});
    TPlanifyForm form;
    form.resize(1000, 650);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.reload();
    // A short pause so the reloaded lists are laid out and painted before the grab.
    QTest::qWait(200);
    const QImage plan = form.grab().toImage();
    QVERIFY(!plan.isNull());
    // The dialog is grabbed once in reinitialise mode and once in delete mode, each saved under
    // its own name.
    for (bool deleteMode : {false, true}) {
        TInitForm dialog(m_copies + QStringLiteral("/Documents.sv4"), deleteMode);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QImage image = dialog.grab().toImage();
        QVERIFY(!image.isNull());
        if (!folder.isEmpty())
            image.save(folder + (deleteMode ? QStringLiteral("/init-delete.png")
                                            : QStringLiteral("/init-reinit.png")));
    }
    if (!folder.isEmpty())
        plan.save(folder + QStringLiteral("/planify.png"));
}

// QTEST_MAIN supplies main, creates the application object the widgets need and runs the test
// slots; the moc include is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestConsolePlan)
#include "TestConsolePlan.moc"

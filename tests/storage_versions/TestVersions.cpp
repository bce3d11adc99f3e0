/*
 * Tests the job's version manager: a run is imitated by calling VersionsDelete before and after a
 * copy, with VersionRecord in between, against a job file whose CopyList lists the versions, while
 * a TestClock moves time forward. Each test function, and each data row, gets a fresh temporary
 * folder holding a job file with only a GUID; it is made in init and destroyed in cleanup. The
 * TestUi member records the wait windows the deletions ask for. The cases cover keeping by number
 * and by age, pruning of folders deleted by hand, refusal of folders that are not versions of the
 * job, links, and whole runs through runJob with an AutoDeletePhase.
 */
#include "TestUi.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "engine/core/JobRun.h"
#include "engine/core/StoragePhases.h"
#include "engine/storage/AutoDelete.h"
#include "platform/Clock.h"
#include "shared/JobFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace sv::engine;
using sv::shared::CopyListEntry;
using sv::shared::JobFile;

namespace {

// Every TestClock starts here, and the tests that date entries by hand measure their ages from
// this same instant.
const QDateTime kStart(QDate(2024, 3, 10), QTime(9, 0));

// Makes the parent folders, then a one-byte file. QVERIFY in a helper returns only from the
// helper, so a failed open is recorded while the calling test carries on.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Records what the wait window was asked to show.
class TestUi : public ConsoleEngineUi
{
public:
    // Each WaitKind in the order showWait received it; hides counts the hideWait calls. The object
    // outlives single tests, so init resets both.
    QList<WaitKind> waits;
    int hides = 0;
    void showWait(WaitKind kind) override { waits << kind; }
    void hideWait() override { ++hides; }
};

using sv::test::RunUi;

// Keeps the entries' order, so comparisons check both which versions are listed and their order in
// CopyList.
QStringList folders(const QList<CopyListEntry> &entries)
{
    QStringList out;
    for (const CopyListEntry &e : entries)
        out << e.folder;
    return out;
}

} // namespace

class TestVersions : public QObject
{
    Q_OBJECT

private:
    // A pointer so that init can build a new folder and cleanup can delete it for every test
    // function and data row. Deleting it removes everything the test wrote.
    QTemporaryDir *m_tmp = nullptr;
    QString m_job;
    QString m_backup; // the folder that holds the versions
    TestUi m_ui;

    QString path(const QString &name) const { return m_tmp->filePath(name); }
    // The folder a run would write into. The tests set rec.destination to it directly instead of
    // expanding %SV_TIME%.
    QString version(int n) const { return m_backup + QStringLiteral("/run%1").arg(n); }

    // A job whose target is "<tmp>/backup/%SV_TIME%", keeping `param` versions by number (mode 0)
    // or by age in hours, before or after the run.
    TDuvarelRec makeRec(int mode, int param, bool beforeCopy) const
    {
        TDuvarelRec rec;
        // Under a TestClock, Clock::now() is the test's time, not the wall clock.
        initialiseForRun(rec, Clock::now());
        rec.source = path(QStringLiteral("src/Data"));
        rec.options.internal.rawDestination = m_backup + QStringLiteral("/%SV_TIME%");
        rec.options.internal.jobFilePath = m_job;
        // The first field turns the version manager on; nothingWithoutUse switches it off through
        // autoDelete.use.
        rec.options.autoDelete = TAutoDeleteOptions{true, beforeCopy, mode, param};
        return rec;
    }

    // One run of the job into version n at the clock's time, as the run calls the versions:
    // deletion before, the copy, the record, deletion after.
    void run(TDuvarelRec rec, int n)
    {
        // rec is a copy, so each call restamps its start time with the current clock.
        // twoRunsIntoOneFolderGiveOneEntry sets this same field before VersionRecord, which is
        // where a version's date is taken from.
        rec.options.internal.startTime = Clock::now();
        rec.destination = version(n);
        // Both phases are always called. The options decide which one acts: with beforeCopy false
        // the BeforeRun call deletes nothing (see byAge).
        VersionsDelete(m_job, VersionPhase::BeforeRun, rec, &m_ui);
        // The version must exist on disk before it is recorded, like a finished copy.
        touch(version(n) + QStringLiteral("/Data/file.txt"));
        VersionRecord(rec, m_job, rec.destination);
        VersionsDelete(m_job, VersionPhase::AfterRun, rec, &m_ui);
    }

    // Writes straight into CopyList with a chosen date. Pass create = false when the folder must
    // not be made (a link, a path through "..", a folder that already exists). `added` must come
    // back true, so a duplicate entry fails the test.
    void addEntry(const QDateTime &when, const QString &folder, bool create = true)
    {
        if (create)
            touch(folder + QStringLiteral("/Data/file.txt"));
        bool added = false;
        QVERIFY(JobFile::addCopyListEntry(m_job, when, folder, &added));
        QVERIFY(added);
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    void init()
    {
        m_tmp = new QTemporaryDir;
        QVERIFY(m_tmp->isValid());
        m_job = path(QStringLiteral("Job.sv4"));
        QFile f(m_job);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Only the GUID section: CopyList and AutoDelete sections appear only when the code under
        // test, or runKeepFiveVersions, writes them.
        f.write("[Infos]\r\nGUID={6F9619FF-8B86-D011-B42D-00C04FC964FF}\r\n");
        f.close();
        m_backup = path(QStringLiteral("backup"));
        QDir().mkpath(path(QStringLiteral("src/Data")));
        m_ui.waits.clear();
        m_ui.hides = 0;
    }
    void cleanup()
    {
        delete m_tmp;
        m_tmp = nullptr;
    }

    void keepFiveByNumber_data()
    {
        QTest::addColumn<bool>("beforeCopy");
        QTest::newRow("after the run") << false;
        QTest::newRow("before the run") << true;
    }
    // Five runs an hour apart fill the list without a deletion or a wait window. Both rows end the
    // sixth run with versions 2 to 6: before the copy the oldest goes so the coming version fits,
    // after it the sixth entry pushes the count over five.
    void keepFiveByNumber()
    {
        QFETCH(bool, beforeCopy);
        TestClock clock(kStart);
        const TDuvarelRec rec = makeRec(0, 5, beforeCopy);
        for (int n = 1; n <= 5; ++n) {
            run(rec, n);
            clock.advanceMs(3600 * 1000);
        }
        QCOMPARE(JobFile::readCopyList(m_job).size(), 5);
        QVERIFY(m_ui.waits.isEmpty());

        run(rec, 6);
        QVERIFY(!QFileInfo::exists(version(1)));
        QCOMPARE(folders(JobFile::readCopyList(m_job)),
                 (QStringList{version(2), version(3), version(4), version(5), version(6)}));
        for (int n = 2; n <= 6; ++n)
            QVERIFY(QFileInfo::exists(version(n) + QStringLiteral("/Data/file.txt")));
        // One deletion shows exactly one DeletingFiles wait and hides it once.
        QCOMPARE(m_ui.waits, QList<WaitKind>{WaitKind::DeletingFiles});
        QCOMPARE(m_ui.hides, 1);

        clock.advanceMs(3600 * 1000);
        run(rec, 7);
        QVERIFY(!QFileInfo::exists(version(2)));
        QCOMPARE(JobFile::readCopyList(m_job).size(), 5);
        // Deleting versions leaves their parent folder in place.
        QVERIFY(QFileInfo::exists(m_backup));
    }

    // 72 hours: 72 h 40 min stays, 73 h goes, and every version older than 72 whole hours goes
    // in one run.
    void byAge()
    {
        TestClock clock(kStart);
        const QDateTime now = kStart;
        // Ages at kStart are 100 h, 73 h, 72 h 40 min and 1 h against a limit of 72. Only the
        // first two are past 72 whole hours.
        addEntry(now.addSecs(-(100 * 3600)), version(1));
        addEntry(now.addSecs(-(73 * 3600)), version(2));
        addEntry(now.addSecs(-(72 * 3600 + 40 * 60)), version(3));
        addEntry(now.addSecs(-3600), version(4));

        const TDuvarelRec rec = makeRec(1, 72, false);
        QCOMPARE(VersionsDelete(m_job, VersionPhase::BeforeRun, rec, &m_ui), 0); // not its moment
        QStringList deleted;
        QCOMPARE(VersionsDelete(m_job, VersionPhase::AfterRun, rec, &m_ui, &deleted), 2);
        // Deleted folders are reported in CopyList order, oldest first.
        QCOMPARE(deleted, (QStringList{version(1), version(2)}));
        QVERIFY(!QFileInfo::exists(version(1)));
        QVERIFY(!QFileInfo::exists(version(2)));
        QVERIFY(QFileInfo::exists(version(3)));
        QVERIFY(QFileInfo::exists(version(4)));
        QCOMPARE(folders(JobFile::readCopyList(m_job)), (QStringList{version(3), version(4)}));

        // Twenty minutes later the 72 h 40 version is 73 hours old.
        clock.advanceMs(20 * 60 * 1000);
        // The count returned covers only this call; the two earlier deletions are not counted
        // again.
        QCOMPARE(VersionsDelete(m_job, VersionPhase::AfterRun, rec, &m_ui), 1);
        QVERIFY(!QFileInfo::exists(version(3)));
        QCOMPARE(folders(JobFile::readCopyList(m_job)), QStringList{version(4)});
    }

    void oldest()
    {
        const QDateTime now = kStart;
        // An entry with an invalid date and one dated in the future are passed over, so c, three
        // days old, is the oldest. d has the same date but comes later in the list.
        QList<CopyListEntry> entries{
            {QStringLiteral("a"), now.addDays(-1), QStringLiteral("/v/a")},
            {QStringLiteral("unreadable"), QDateTime(), QStringLiteral("/v/b")},
            {QStringLiteral("c"), now.addDays(-3), QStringLiteral("/v/c")},
            {QStringLiteral("d"), now.addDays(-3), QStringLiteral("/v/d")}, // same date: the first stays
            {QStringLiteral("future"), now.addDays(2), QStringLiteral("/v/e")},
        };
        CopyListEntry o = VersionOldest(entries, now);
        QCOMPARE(o.key, QStringLiteral("c"));
        QCOMPARE(o.folder, QStringLiteral("/v/c"));
        QCOMPARE(o.when, now.addDays(-3));
        entries = {{QStringLiteral("future"), now.addDays(2), QStringLiteral("/v/e")},
                   {QStringLiteral("x"), QDateTime(), QStringLiteral("/v/x")}};
        // When no entry has a usable past date, the result is an empty entry, which callers can
        // recognise by its empty folder.
        QVERIFY(VersionOldest(entries, now).folder.isEmpty());
    }

    void folderDeletedByHandIsDropped()
    {
        TestClock clock(kStart);
        const TDuvarelRec rec = makeRec(0, 5, false);
        run(rec, 1);
        clock.advanceMs(60 * 1000);
        run(rec, 2);
        QCOMPARE(JobFile::readCopyList(m_job).size(), 2);
        // Removed by hand: the next run drops its entry without counting it as a deletion, leaving
        // versions 2 and 3 under the limit of five.
        QVERIFY(QDir(version(1)).removeRecursively());
        clock.advanceMs(60 * 1000);
        run(rec, 3);
        QCOMPARE(folders(JobFile::readCopyList(m_job)), (QStringList{version(2), version(3)}));
        // The prune on its own, too.
        QVERIFY(QDir(version(2)).removeRecursively());
        // VersionsPrune returns the entries that remain and writes the same list back to the job.
        QCOMPARE(folders(VersionsPrune(m_job)), QStringList{version(3)});
        QCOMPARE(folders(JobFile::readCopyList(m_job)), QStringList{version(3)});
    }

    void twoRunsIntoOneFolderGiveOneEntry()
    {
        TestClock clock(kStart);
        const TDuvarelRec rec = makeRec(0, 5, false);
        run(rec, 1);
        const QList<CopyListEntry> first = JobFile::readCopyList(m_job);
        clock.advanceMs(3600 * 1000);
        // The second run writes into the same folder an hour later and adds no second entry.
        run(rec, 1);
        TDuvarelRec again = rec;
        again.options.internal.startTime = Clock::now();
        // An upper-cased spelling of that folder, with a newer start time, is not recorded anew
        // either.
        QVERIFY(!VersionRecord(again, m_job, version(1).toUpper()));
        const QList<CopyListEntry> entries = JobFile::readCopyList(m_job);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().key, first.first().key); // the first run's date stays
    }

    // A target without variables is not a version set: nothing is recorded, and the job file gains
    // no CopyList section at all.
    void fixedDestinationNeverWritesNorDeletes()
    {
        TestClock clock(kStart);
        TDuvarelRec rec = makeRec(0, 1, false);
        rec.options.internal.rawDestination = version(1);
        rec.destination = version(1);
        QVERIFY(!IsDynamicTarget(rec));
        touch(version(1) + QStringLiteral("/Data/file.txt"));
        QVERIFY(!VersionRecord(rec, m_job, rec.destination));
        QVERIFY(JobFile::readCopyList(m_job).isEmpty());
        QFile job(m_job);
        QVERIFY(job.open(QIODevice::ReadOnly));
        QVERIFY(!job.readAll().contains("CopyList"));

        // Entries written by hand into such a job are never deleted, however many or old.
        addEntry(kStart.addDays(-30), version(2));
        addEntry(kStart.addDays(-20), version(3));
        addEntry(kStart.addDays(-10), version(4));
        QCOMPARE(VersionsDelete(m_job, VersionPhase::AfterRun, rec, &m_ui), 0);
        rec.options.autoDelete.mode = 1;
        // Neither mode 0 nor mode 1 deletes anything for a fixed target, even with entries 10 to
        // 30 days old.
        QCOMPARE(VersionsDelete(m_job, VersionPhase::AfterRun, rec, &m_ui), 0);
        for (int n = 1; n <= 4; ++n)
            QVERIFY(QFileInfo::exists(version(n)));
    }

    void dynamicByArchiveNameOrChoice()
    {
        // The raw destination still holds %SV_TIME% here; the next line replaces it with a fixed
        // folder.
        TDuvarelRec rec = makeRec(0, 5, false);
        rec.options.internal.rawDestination = path(QStringLiteral("fixed"));
        QVERIFY(!IsDynamicTarget(rec));
        // A variable in the archive name makes the target dynamic even when the folder is fixed.
        rec.options.zip.archiveName = QStringLiteral("Sauvegarde_%sv_date%.zip");
        QVERIFY(IsDynamicTarget(rec));
        rec.options.zip.archiveName.clear();
        // So does a destination chosen during the run.
        rec.options.internal.destChosenInteractively = true;
        QVERIFY(IsDynamicTarget(rec));
        rec.options.internal.destChosenInteractively = false;
        // A destination of spaces alone counts as blank, and a blank target is dynamic.
        rec.options.internal.rawDestination = QStringLiteral("  ");
        QVERIFY(IsDynamicTarget(rec));
    }

    // "Ne pas considérer cette copie comme valide pour le gestionnaire de versions".
    void notAVersion()
    {
        TestClock clock(kStart);
        TDuvarelRec rec = makeRec(0, 1, false);
        run(rec, 1);
        clock.advanceMs(3600 * 1000);
        // Run 2 is not recorded, so the list keeps one entry, equal to the limit of one, and
        // version 1 stays on disk.
        rec.options.internal.cancelNoVersionStamp = true;
        run(rec, 2);
        QCOMPARE(folders(JobFile::readCopyList(m_job)), QStringList{version(1)});
        QVERIFY(QFileInfo::exists(version(1)));
        QVERIFY(QFileInfo::exists(version(2)));
    }

    void nothingWithoutUse()
    {
        TestClock clock(kStart);
        TDuvarelRec rec = makeRec(0, 1, false);
        // No deletion happens, but every run is still recorded.
        rec.options.autoDelete.use = false;
        for (int n = 1; n <= 3; ++n) {
            run(rec, n);
            clock.advanceMs(3600 * 1000);
        }
        // Versions are still recorded for the restore wizard.
        QCOMPARE(JobFile::readCopyList(m_job).size(), 3);
        for (int n = 1; n <= 3; ++n)
            QVERIFY(QFileInfo::exists(version(n)));
    }

    // Folders recorded in CopyList that are not versions of this job are never deleted, even when
    // they are the oldest entry and the rule asks for a deletion.
    void onlyVersionsOfTheJobAreDeleted_data()
    {
        // Each row records a folder 10 days old, the oldest entry, under a rule keeping one hour
        // of versions, so a deletion is due. survivor is a path that must still exist afterwards.
        QTest::addColumn<QString>("folder"); // relative to the temporary folder
        QTest::addColumn<QString>("survivor");
        QTest::newRow("the parent of the versions")
            << QStringLiteral("backup") << QStringLiteral("backup/keep.txt");
        QTest::newRow("an unrelated folder") << QStringLiteral("other/run1") << QStringLiteral("other/run1");
        QTest::newRow("a way out through ..")
            << QStringLiteral("backup/../other") << QStringLiteral("other/Data/file.txt");
        QTest::newRow("a source of the job") << QStringLiteral("src") << QStringLiteral("src/Data");
        QTest::newRow("the folder of the job file") << QStringLiteral("") << QStringLiteral("Job.sv4");
        // "backup/run9/.." resolves to the folder that holds run9 and run10.
        QTest::newRow("a version holding another")
            << QStringLiteral("backup/run9/..") << QStringLiteral("backup");
    }
    void onlyVersionsOfTheJobAreDeleted()
    {
        QFETCH(QString, folder);
        QFETCH(QString, survivor);
        TestClock clock(kStart);
        TDuvarelRec rec = makeRec(1, 1, false);
        // An empty row stands for the temporary folder itself, which holds the job file.
        const QString victim = folder.isEmpty() ? m_tmp->path() : path(folder);
        touch(path(QStringLiteral("other/Data/file.txt")));
        touch(path(QStringLiteral("backup/keep.txt")));
        // Only plain paths are created. The others resolve to folders that already exist: the
        // temporary root, backup, or other, made on the line above.
        addEntry(kStart.addDays(-10), victim, !folder.isEmpty() && !folder.contains(QStringLiteral("..")));
        // A real version, also older than the limit, so the rule has something it may delete.
        addEntry(kStart.addDays(-9), version(9));
        // The current target exists on disk and must survive the call.
        rec.destination = version(10);
        touch(version(10) + QStringLiteral("/Data/file.txt"));
        // The source lies inside the pattern's reach for the "source" row.
        if (folder == QStringLiteral("src"))
            rec.options.internal.rawDestination = m_tmp->path() + QStringLiteral("/%SV_TIME%");

        QStringList deleted;
        // The count is ignored; only the deleted list is checked.
        VersionsDelete(m_job, VersionPhase::AfterRun, rec, &m_ui, &deleted);
        QVERIFY2(!deleted.contains(victim), qPrintable(deleted.join(QLatin1Char(','))));
        QVERIFY2(QFileInfo::exists(path(survivor)), qPrintable(survivor));
        QVERIFY(QFileInfo::exists(m_job));
        QVERIFY(QFileInfo::exists(version(10)));
        // The refused entry keeps its place.
        QVERIFY(folders(JobFile::readCopyList(m_job)).contains(victim));
    }

    // A version that is a link loses the link, never what it points to.
    void linkedVersionKeepsItsTarget()
    {
        TestClock clock(kStart);
        const TDuvarelRec rec = makeRec(1, 1, false);
        touch(path(QStringLiteral("precious/file.txt")));
        QDir().mkpath(m_backup);
        // version(1) is a link to a folder outside the backup. addEntry is told not to create it,
        // which would write through the link.
        QVERIFY(QFile::link(path(QStringLiteral("precious")), version(1)));
        addEntry(kStart.addDays(-10), version(1), false);
        QStringList deleted;
        // The link counts as one deletion; afterwards it is gone while precious/file.txt remains.
        QCOMPARE(VersionsDelete(m_job, VersionPhase::AfterRun, rec, &m_ui, &deleted), 1);
        QVERIFY(!QFileInfo(version(1)).isSymLink());
        QVERIFY(QFileInfo::exists(path(QStringLiteral("precious/file.txt"))));
    }

    // The folder this run writes into is never one of the versions deleted, even when its entry
    // is the oldest (an expanded target that did not change since the first run).
    void currentTargetIsKept()
    {
        TestClock clock(kStart);
        const TDuvarelRec rec = makeRec(1, 72, false);
        // Two runs into the same folder, 100 hours apart, against a 72-hour limit. The single
        // entry is older than the limit, but it is this run's destination.
        run(rec, 1);
        clock.advanceMs(qint64(100) * 3600 * 1000);
        run(rec, 1);
        QVERIFY(QFileInfo::exists(version(1) + QStringLiteral("/Data/file.txt")));
        QCOMPARE(JobFile::readCopyList(m_job).size(), 1);
    }

    // Whole runs of a job whose target holds the time: the run calls the phase before and after,
    // and records each version.
    void runsKeepFiveVersions_data()
    {
        QTest::addColumn<bool>("beforeCopy");
        QTest::newRow("after the run") << false;
        QTest::newRow("before the run") << true;
    }
    void runsKeepFiveVersions()
    {
        QFETCH(bool, beforeCopy);
        touch(path(QStringLiteral("src/Data/a.txt")));
        QFile job(m_job);
        QVERIFY(job.open(QIODevice::Append));
        // Appends a copy of src/Data into a %SV_TIME% folder, with the restore options off and
        // keeping five versions by number, before or after the copy per row.
        job.write(
            QStringLiteral("[Copy]\nMethod=0\nMode=0\nRecursive=2\nSource=%1\nDestination=%2/%SV_TIME%\n"
                           "[RstOpt]\nUse=0\n[AutoDelete]\nUse=1\nMode=0\nParam=5\nBeforeCopy=%3\n")
                .arg(path(QStringLiteral("src/Data")), m_backup,
                     beforeCopy ? QStringLiteral("1") : QStringLiteral("0"))
                .toUtf8());
        job.close();

        TestClock clock(kStart);
        RunUi ui;
        StoragePhases phases;
        // runJob calls this phase for the version steps; RunUi takes the user interface calls.
        phases.versions = std::make_shared<AutoDeletePhase>(&ui);
        JobRunEnv env;
        env.ui = &ui;
        env.phases = &phases;
        // The tray callbacks are set to do nothing, so runJob has a callable to invoke.
        env.trayMessage = [](int, const QString &) {};
        env.trayActiveDir = [](const QString &) {};
        QStringList targets;
        for (int n = 1; n <= 6; ++n) {
            QVERIFY(runJob(m_job, false, QString(), env));
            // Folder names come from %SV_TIME%, so they are found by listing backup after each run
            // and kept in first-seen order. Each run is an hour after the last.
            const QStringList made = QDir(m_backup).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            for (const QString &name : made) {
                if (!targets.contains(m_backup + QLatin1Char('/') + name))
                    targets << m_backup + QLatin1Char('/') + name;
            }
            clock.advanceMs(3600 * 1000);
        }
        // Six distinct targets, one per run. The first is gone, and CopyList holds the other five
        // in run order with their files.
        QCOMPARE(targets.size(), 6);
        QVERIFY(!QFileInfo::exists(targets.first()));
        QCOMPARE(folders(JobFile::readCopyList(m_job)), targets.mid(1));
        for (const QString &t : targets.mid(1))
            QVERIFY(QFileInfo::exists(t + QStringLiteral("/Data/a.txt")));
    }

    void deletableChecks_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("deletable");
        // A folder is deletable when it is absolute, lies under the pattern's fixed part and fits
        // its shape, has no "..", and is neither the root, the home folder, a folder above home,
        // nor the pattern's parent. A blank pattern accepts any absolute folder but the root.
        QTest::newRow("a version") << QStringLiteral("/mnt/save/%SV_DATE%")
                                   << QStringLiteral("/mnt/save/2024-03-10") << true;
        QTest::newRow("a version with a trailing slash")
            << QStringLiteral("/mnt/save/%SV_DATE%/") << QStringLiteral("/mnt/save/2024-03-10/") << true;
        QTest::newRow("variables in the middle") << QStringLiteral("/mnt/%SV_USERNAME%/save_%SV_DATE%")
                                                 << QStringLiteral("/mnt/bob/save_10-03") << true;
        QTest::newRow("the root") << QStringLiteral("/%SV_DATE%") << QStringLiteral("/") << false;
        QTest::newRow("the root, any pattern") << QStringLiteral("%SV_DATE%") << QStringLiteral("/") << false;
        QTest::newRow("the home folder") << QStringLiteral("%SV_USERDIR%") << QDir::homePath() << false;
        QTest::newRow("above the home folder")
            << QStringLiteral("%SV_X%") << QFileInfo(QDir::homePath()).path() << false;
        QTest::newRow("the parent") << QStringLiteral("/mnt/save/%SV_DATE%") << QStringLiteral("/mnt/save")
                                    << false;
        QTest::newRow("beside the pattern")
            << QStringLiteral("/mnt/save/%SV_DATE%") << QStringLiteral("/mnt/saveX/2024") << false;
        QTest::newRow("relative") << QStringLiteral("%SV_DATE%") << QStringLiteral("2024-03-10") << false;
        QTest::newRow("dot-dot") << QStringLiteral("/mnt/save/%SV_DATE%")
                                 << QStringLiteral("/mnt/save/a/../b") << false;
        // A target without variables never yields a deletable version.
        QTest::newRow("fixed target") << QStringLiteral("/mnt/save") << QStringLiteral("/mnt/save") << false;
        QTest::newRow("blank target, a chosen folder")
            << QString() << QStringLiteral("/mnt/chosen/a") << true;
        QTest::newRow("blank target, the root") << QString() << QStringLiteral("/") << false;
        QTest::newRow("empty") << QStringLiteral("/mnt/%SV_DATE%") << QString() << false;
    }
    void deletableChecks()
    {
        QFETCH(QString, raw);
        QFETCH(QString, folder);
        QFETCH(bool, deletable);
        TDuvarelRec rec;
        initialiseForRun(rec, kStart);
        rec.source = QStringLiteral("/data/docs");
        // Differs from every folder in the rows, so the current-target rule plays no part.
        rec.destination = QStringLiteral("/mnt/current");
        rec.options.internal.rawDestination = raw;
        // The list holds only the folder being checked, dated kStart.
        const QList<CopyListEntry> entries{{QStringLiteral("k"), kStart, folder}};
        QString reason;
        QCOMPARE(IsDeletableVersion(folder, rec, entries, &reason), deletable);
        // A reason is given exactly when the folder is refused.
        QCOMPARE(reason.isEmpty(), deletable);
    }
};

QTEST_GUILESS_MAIN(TestVersions)
#include "TestVersions.moc"

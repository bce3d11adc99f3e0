/*
 * Tests the tray's scheduling stack: rules parsed from schedule-table text are stepped through the
 * recurrence engine, the table, attached-copies and state files are written and read back, the
 * launch log is encoded, cut, damaged and decoded, and a Scheduler driven by a TestClock fires,
 * pauses, renames, catches up and raises balloons. Each test gets a fresh temporary directory from
 * init(), process starts are captured by a hook instead of run, and scheduling is on while
 * catch-up and stale alerts are off unless a test writes those settings itself. initTestCase()
 * fixes the time zone to Europe/Paris and the locale to French, and the expected offsets and month
 * names in the data rows depend on both.
 */
#include "TestFiles.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/Process.h"
#include "shared/FastReg.h"
#include "shared/GroupFile.h"
#include "shared/SharedProcs.h"
#include "tray/schedule/LaunchLog.h"
#include "tray/schedule/Recurrence.h"
#include "tray/schedule/ScheduleFiles.h"
#include "tray/schedule/Scheduler.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <ctime>

using namespace sv::tray;
using sv::platform::TestClock;
using sv::test::readFile;
using sv::test::writeFile;

namespace {

// A local moment of the test's time zone (Europe/Paris).
QDateTime at(const QString &iso)
{
    // Strings without an offset are parsed as local time. Only '+' and 'Z' are taken as an offset,
    // because '-' already appears in every date. A string such as "2025-10-26T02:10:00+01:00"
    // names one exact instant, here the second passage of a repeated hour, and is then turned into
    // local time so it compares with the scheduler's values.
    const QDateTime dt = QDateTime::fromString(iso, Qt::ISODate);
    return iso.contains(QLatin1Char('+')) || iso.endsWith(QLatin1Char('Z')) ? dt.toLocalTime() : dt;
}

// An instant with its offset, so that the two passages of a repeated hour read differently.
QString withOffset(const QDateTime &dt)
{
    // Converting to a fixed offset equal to the moment's own keeps the instant but makes the ISO
    // text end with it, so 02:30 on 26 October 2025 reads "+02:00" at its first passage and
    // "+01:00" at its second.
    return dt.toOffsetFromUtc(dt.offsetFromUtc()).toString(Qt::ISODate);
}

// A rule as the schedule table stores it: "Key=Value" pairs separated by ";".
ScheduleRule ruleFrom(const QString &keys, QString *error = nullptr)
{
    // The temporary directory and the file in it are deleted when the function returns, so the
    // section is read while `dir` is still in scope. Only the filled rule is handed back.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rule.sch"));
    QString text = QStringLiteral("[S]\n");
    // Empty pieces are skipped, so a doubled or trailing ';' left by joining key strings adds no
    // blank line to the section.
    for (const QString &pair : keys.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        text += pair.trimmed() + QLatin1Char('\n');
    writeFile(path, text.toUtf8());
    const sv::platform::IniFile ini(path);
    ScheduleRule rule;
    QString e;
    // On failure the rule is still returned. With an error pointer the caller checks the message;
    // without one the text is only logged, and the caller carries on with whatever rule came back.
    if (!readScheduleSection(ini, QStringLiteral("S"), &rule, nullptr, &e)) {
        if (error)
            *error = e;
        else
            qWarning("%s", qPrintable(e));
    }
    return rule;
}

// The successive firings of a rule from `after`, each one recorded as the scheduler does;
// "none" once the schedule has ended.
QStringList firings(const ScheduleRule &rule, QDateTime after, int count)
{
    // A fresh RunCounts for each call, so rules that end after a number of firings or days count
    // from zero, as a newly started schedule does.
    RunCounts counts;
    QStringList out;
    for (int i = 0; i < count; ++i) {
        // Each query starts from the previous firing. The data rows expect strictly later
        // instants, so one result equal to `after` would repeat the same instant until `count` was
        // reached.
        const std::optional<QDateTime> next = nextOccurrence(rule, counts, after);
        if (!next) {
            out << QStringLiteral("none");
            break;
        }
        out << withOffset(*next);
        // Only the local date of the firing is recorded. For example, "end after 2 days, twice a
        // day" records 3 and 4 March twice each, and the fifth query returns "none".
        counts.record(LocalMoment::fromDateTime(*next).date);
        after = *next;
    }
    return out;
}

// One detached start as the hook in init() captures it. The working directory the hook also
// receives is not kept.
struct Started
{
    QString program;
    QStringList args;
};

} // namespace

// QtTest fixture for the recurrence engine, the schedule files, the launch log and the Scheduler.
// Private slots run as test functions, each `_data` slot feeding the slot of the same name row by
// row, and init() and cleanup() bracket every test function.
class TestTraySchedule : public QObject
{
    Q_OBJECT

private:
    // Created in init() and deleted in cleanup(), so the path helpers below are valid only while a
    // test function runs.
    QTemporaryDir *m_dir = nullptr;
    // Filled by the start hook installed in init(). Tests read it to see which program a firing
    // started and with which arguments.
    QList<Started> m_started;

    // Job files are written under this folder, and relative names in attached-copies lists resolve
    // against it. firingStartsTheEngine expects copiesDir() + "/" + the entry as the started path.
    QString copiesDir() const { return m_dir->filePath(QStringLiteral("Copies")); }
    QString tablePath() const { return m_dir->filePath(QStringLiteral("Config/processes.sch")); }
    QString assocsPath() const { return m_dir->filePath(QStringLiteral("Config/assocs2.sch")); }
    QString logPath() const { return m_dir->filePath(QStringLiteral("state/launchh.cache")); }
    QString statePath() const { return m_dir->filePath(QStringLiteral("state/schedules.state")); }

    // Each Scheduler here is configured right after it is built, so its table, attached copies,
    // log and state are all read and written inside the temporary directory.
    void configure(Scheduler &s) const
    {
        s.setPaths(tablePath(), assocsPath(), copiesDir(), logPath(), statePath());
    }

    // Writes a minimal job file whose source and destination do not exist. A LastRun value is
    // added only when given, which the stale-job alert reads. The OnLaunch and OnClose flags are
    // written as 0 or 1 only when at least one is set, which the session triggers read. Returns
    // the absolute path.
    QString writeJobFile(const QString &relative, const QString &lastRun = QString(), bool onLaunch = false,
                         bool onClose = false)
    {
        const QString path = copiesDir() + QLatin1Char('/') + relative;
        QString text = QStringLiteral("[Copy]\nMethod=0\nSource=/nowhere\nDestination=/nowhere2\n");
        if (!lastRun.isEmpty())
            text += QStringLiteral("[Infos]\nLastRun=%1\n").arg(lastRun);
        if (onLaunch || onClose)
            text += QStringLiteral("[StaticSchdl]\nOnLaunch=%1\nOnClose=%2\n")
                        .arg(int(onLaunch))
                        .arg(int(onClose));
        writeFile(path, text.toUtf8());
        return path;
    }

    // A daily schedule at `time` (ms) starting on the given day, written in the table.
    static ScheduleRule dailyAt(const QDateTime &start, int timeMs)
    {
        // Equal start and end times give one firing a day at `timeMs`. For example, 8 * 3600000 is
        // 08:00. The setters return false on a refused value, and the assert catches that in debug
        // builds.
        ScheduleRule r;
        r.setStartDate(start);
        r.setRecurringType(RecurringType::Daily);
        r.setEveryWeekDay(false);
        bool ok = r.setDailyInterval(1) && r.setDayStartTime(timeMs) && r.setDayEndTime(timeMs);
        Q_ASSERT(ok);
        // Q_ASSERT compiles to nothing in release builds, so `ok` would otherwise be an unused
        // variable.
        Q_UNUSED(ok);
        return r;
    }

    // Adds the schedule and starts it at once. The index comes from addSchedule, and the result of
    // startSchedule is not checked here.
    static int addStarted(Scheduler &s, const QString &name, const ScheduleRule &rule)
    {
        Schedule schedule;
        schedule.name = name;
        schedule.rule = rule;
        const int index = s.addSchedule(schedule);
        s.startSchedule(index);
        return index;
    }

private slots:
    void initTestCase()
    {
        // Setting TZ and then calling tzset() makes the C library and Qt's local time follow
        // Paris, with its changes on 30 March and 26 October 2025.
        qputenv("TZ", "Europe/Paris");
        tzset();
        // The French default locale gives launch-log dates such as " 14 mars 2025".
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    }

    void init()
    {
        // A new temporary directory for each test function, with the three folders that the
        // scheduler's paths point into.
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        QDir().mkpath(copiesDir());
        QDir().mkpath(m_dir->filePath(QStringLiteral("Config")));
        QDir().mkpath(m_dir->filePath(QStringLiteral("state")));
        m_started.clear();
        // The hook records each start and reports success, so firings look successful to the
        // scheduler while no process actually runs.
        sv::platform::setStartDetachedHook(
            [this](const QString &program, const QStringList &args, const QString &) {
                m_started.append({program, args});
                return true;
            });
        // These settings are written before each test function, so a test that changes them does
        // not carry its values into the next one.
        QVERIFY(sv::shared::writeSetting(sv::shared::Setting::SchActive, true));
        QVERIFY(sv::shared::writeSetting(TraySetting::SchCatchUp, false));
        QVERIFY(sv::shared::writeSetting(TraySetting::StaleAlertDays, 0));
    }

    void cleanup()
    {
        // The hook is cleared before the directory goes. Deleting the QTemporaryDir removes
        // everything the test wrote.
        sv::platform::setStartDetachedHook({});
        delete m_dir;
        m_dir = nullptr;
    }

    // --- the recurrence engine ---------------------------------------------------------------

    void occurrences_data()
    {
        // Each row gives rule keys, the moment to search from, and the expected firings with their
        // offsets. "none" ends the list once the schedule has no further occurrence.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("expected");

        // 28800000 ms is 08:00. Equal start and end times with interval 1 give a single firing at
        // 08:00 each day.
        const QString once8 = QStringLiteral(";fStartTime=28800000;fEndTime=28800000;fInterval=1");

        // 08:00 on 5 March is already behind 10:00, so the first firing is on 6 March. Both dates
        // are before the spring change, hence +01:00.
        QTest::newRow("daily at 08:00 loaded at 10:00 fires the next day")
            << QStringLiteral("StartDate=2025-03-03T09:00:00;RecurringType=1;EveryWeekDay=0;Interval=1") +
                   once8
            << "2025-03-05T10:00:00" << QStringList{"2025-03-06T08:00:00+01:00", "2025-03-07T08:00:00+01:00"};
        // 7 March 2025 is a Friday. After its 09:00 the next working day is Monday 10 March.
        QTest::newRow("daily on working days passes over the weekend")
            << QStringLiteral("StartDate=2025-03-03T09:00:00;RecurringType=1;EveryWeekDay=1") + once8
            << "2025-03-07T09:00:00" << QStringList{"2025-03-10T08:00:00+01:00", "2025-03-11T08:00:00+01:00"};
        // Days are counted from the start day, 3 March, giving 3, 6 and 9 March. Searching from 4
        // March, the first firing is on the 6th.
        QTest::newRow("daily every 3 days counted from the start day")
            << QStringLiteral("StartDate=2025-03-03T09:00:00;RecurringType=1;EveryWeekDay=0;Interval=3") +
                   once8
            << "2025-03-04T00:00:00" << QStringList{"2025-03-06T08:00:00+01:00", "2025-03-09T08:00:00+01:00"};
        // The search starts before the start day, and 08:00 on 10 March comes before the 10:00
        // start, so the first firing is on the 11th.
        QTest::newRow("nothing before the start: the day of the start after its time")
            << QStringLiteral("StartDate=2025-03-10T10:00:00;RecurringType=1;EveryWeekDay=0;Interval=1") +
                   once8
            << "2025-03-01T12:00:00" << QStringList{"2025-03-11T08:00:00+01:00"};
        // Unlike the previous row, the search starts on the start day itself, and 08:00 is
        // returned although it precedes the 10:00 start time.
        QTest::newRow("on the start day the firing times are compared with the moment only")
            << QStringLiteral("StartDate=2025-03-10T10:00:00;RecurringType=1;EveryWeekDay=0;Interval=1") +
                   once8
            << "2025-03-10T07:00:00" << QStringList{"2025-03-10T08:00:00+01:00"};
        // From Wednesday 5 March: Friday the 7th, Monday the 10th and Friday the 14th.
        QTest::newRow("weekly on Monday and Friday (mask 17)")
            << QStringLiteral("StartDate=2025-03-05T09:00:00;RecurringType=2;DaysOfWeek=17;Interval=1") +
                   once8
            << "2025-03-05T09:00:00"
            << QStringList{"2025-03-07T08:00:00+01:00", "2025-03-10T08:00:00+01:00",
                           "2025-03-14T08:00:00+01:00"};
        // 2025-03-05 is a Wednesday: weeks are blocks of seven days from it.
        QTest::newRow("weekly on Mondays every 2 weeks from a Wednesday")
            << QStringLiteral("StartDate=2025-03-05T09:00:00;RecurringType=2;DaysOfWeek=1;Interval=2") + once8
            << "2025-03-05T09:00:00"
            << QStringList{"2025-03-10T08:00:00+01:00", "2025-03-24T08:00:00+01:00",
                           "2025-04-07T08:00:00+02:00"};
        // Day 31 is clamped to each month's last day, giving 29 February in leap year 2024. 31
        // March 2024 is already in summer time at 08:00, hence +02:00.
        QTest::newRow("monthly on day 31 falls on the last day of shorter months")
            << QStringLiteral("StartDate=2024-01-01T00:00:00;RecurringType=3;Interval=1;IndexKind=0;Day=31") +
                   once8
            << "2024-01-01T00:00:00"
            << QStringList{"2024-01-31T08:00:00+01:00", "2024-02-29T08:00:00+01:00",
                           "2024-03-31T08:00:00+02:00", "2024-04-30T08:00:00+02:00"};
        // In a common year the clamp lands on 28 February.
        QTest::newRow("monthly on day 31, February of a common year")
            << QStringLiteral("StartDate=2025-02-01T00:00:00;RecurringType=3;Interval=1;IndexKind=0;Day=31") +
                   once8
            << "2025-02-01T00:00:00" << QStringList{"2025-02-28T08:00:00+01:00"};
        // IndexValue -2 with IndexKind 1 counts from the end: 31 January gives the 30th, 28
        // February gives the 27th, 31 March the 30th and 30 April the 29th.
        QTest::newRow("monthly on the second-to-last day")
            << QStringLiteral(
                   "StartDate=2025-01-01T00:00:00;RecurringType=3;Interval=1;IndexKind=1;IndexValue=-2") +
                   once8
            << "2025-01-01T00:00:00"
            << QStringList{"2025-01-30T08:00:00+01:00", "2025-02-27T08:00:00+01:00",
                           "2025-03-30T08:00:00+02:00", "2025-04-29T08:00:00+02:00"};
        // The first day of January falls before the 15 January start, so the first firing is on 1
        // February. Day=20 does not move it.
        QTest::newRow("monthly on the first day (kind Jour, 1), Day key not applied")
            << QStringLiteral("StartDate=2025-01-15T00:00:00;RecurringType=3;Interval=1;IndexKind=1;"
                              "IndexValue=1;Day=20") +
                   once8
            << "2025-01-15T00:00:00" << QStringList{"2025-02-01T08:00:00+01:00", "2025-03-01T08:00:00+01:00"};
        // Counting 40 days back from the end of a 31-day month goes past its first day, and the
        // result is clamped to day 1.
        QTest::newRow("monthly day -40 from the end is day 1")
            << QStringLiteral(
                   "StartDate=2025-01-01T00:00:00;RecurringType=3;Interval=1;IndexKind=1;IndexValue=-40") +
                   once8
            << "2025-01-01T00:00:00" << QStringList{"2025-01-01T08:00:00+01:00"};
        // The Sundays of January 2025 end on the 26th and those of February on the 23rd.
        QTest::newRow("monthly on the last Sunday (kind 10, -1)")
            << QStringLiteral(
                   "StartDate=2025-01-01T00:00:00;RecurringType=3;Interval=1;IndexKind=10;IndexValue=-1") +
                   once8
            << "2025-01-01T00:00:00" << QStringList{"2025-01-26T08:00:00+01:00", "2025-02-23T08:00:00+01:00"};
        // March 2025 has Mondays on 3, 10, 17, 24 and 31, so the 5th is the 31st. April has only
        // four, so the last one, the 28th, stands in.
        QTest::newRow("monthly on a 5th Monday, the last Monday when there is none")
            << QStringLiteral(
                   "StartDate=2025-03-01T00:00:00;RecurringType=3;Interval=1;IndexKind=4;IndexValue=5") +
                   once8
            << "2025-03-01T00:00:00" << QStringList{"2025-03-31T08:00:00+02:00", "2025-04-28T08:00:00+02:00"};
        // Counting five Mondays back from the end of April, which has four, clamps to the first
        // Monday, the 7th.
        QTest::newRow("monthly on the 5th Monday from the end, the first when there is none")
            << QStringLiteral(
                   "StartDate=2025-04-01T00:00:00;RecurringType=3;Interval=1;IndexKind=4;IndexValue=-5") +
                   once8
            << "2025-04-01T00:00:00" << QStringList{"2025-04-07T08:00:00+02:00"};
        // March 2025 begins on a weekend, so its 2nd working day is Tuesday the 4th. May and July
        // begin on Thursday and Tuesday, giving the 2nd. 1 May counts as a working day, so no
        // public holidays are taken into account.
        QTest::newRow("monthly on the 2nd working day every 2 months")
            << QStringLiteral(
                   "StartDate=2025-03-01T00:00:00;RecurringType=3;Interval=2;IndexKind=2;IndexValue=2") +
                   once8
            << "2025-03-01T00:00:00"
            << QStringList{"2025-03-04T08:00:00+01:00", "2025-05-02T08:00:00+02:00",
                           "2025-07-02T08:00:00+02:00"};
        // 1 March 2025 is a Saturday, so it fires on its own start day. In April the first weekend
        // day is Saturday the 5th.
        QTest::newRow("monthly on the first weekend day")
            << QStringLiteral(
                   "StartDate=2025-03-01T00:00:00;RecurringType=3;Interval=1;IndexKind=3;IndexValue=1") +
                   once8
            << "2025-03-01T00:00:00" << QStringList{"2025-03-01T08:00:00+01:00", "2025-04-05T08:00:00+02:00"};
        // In years without 29 February, the day is clamped to the 28th.
        QTest::newRow("yearly on 29 February")
            << QStringLiteral(
                   "StartDate=2024-01-01T00:00:00;RecurringType=4;Interval=1;IndexKind=0;Day=29;Month=2") +
                   once8
            << "2024-01-01T00:00:00"
            << QStringList{"2024-02-29T08:00:00+01:00", "2025-02-28T08:00:00+01:00",
                           "2026-02-28T08:00:00+01:00"};
        // The 2024 occurrence lies before the 1 December start. Every second year from 2024 gives
        // 2026 and 2028, on the last Fridays of November, the 27th and the 24th.
        QTest::newRow("yearly every 2 years on the last Friday of November")
            << QStringLiteral("StartDate=2024-12-01T00:00:00;RecurringType=4;Interval=2;IndexKind=8;"
                              "IndexValue=-1;Month=11") +
                   once8
            << "2024-12-01T00:00:00" << QStringList{"2026-11-27T08:00:00+01:00", "2028-11-24T08:00:00+01:00"};
        // The second step adds 2147483647 months. The expected result is "none", not a wrapped or
        // earlier date.
        QTest::newRow("monthly interval past the calendar's end")
            << QStringLiteral(
                   "StartDate=2025-01-01T00:00:00;RecurringType=3;Interval=2147483647;IndexKind=0;Day=5") +
                   once8
            << "2025-01-01T00:00:00" << QStringList{"2025-01-05T08:00:00+01:00", "none"};
        QTest::newRow("yearly interval past the calendar's end")
            << QStringLiteral("StartDate=2025-01-01T00:00:00;RecurringType=4;Interval=2147483647;IndexKind=0;"
                              "Day=5;Month=3") +
                   once8
            << "2025-01-01T00:00:00" << QStringList{"2025-03-05T08:00:00+01:00", "none"};
        QTest::newRow("daily interval past the calendar's end")
            << QStringLiteral(
                   "StartDate=2025-01-01T00:00:00;RecurringType=1;EveryWeekDay=0;Interval=2147483647") +
                   once8
            << "2025-01-01T00:00:00" << QStringList{"2025-01-01T08:00:00+01:00", "none"};
        // 5400000 ms is 90 minutes between 08:00 and 43200000 ms, which is 12:00. 08:00 itself
        // equals `after` and is left out, and 12:30 would pass the end time, so the day after
        // comes next.
        QTest::newRow("day rhythm every 90 minutes from 08:00 to 12:00")
            << QStringLiteral("StartDate=2025-03-03T00:00:00;RecurringType=1;EveryWeekDay=0;Interval=1;"
                              "fStartTime=28800000;fEndTime=43200000;fInterval=5400000")
            << "2025-03-03T08:00:00"
            << QStringList{"2025-03-03T09:30:00+01:00", "2025-03-03T11:00:00+01:00",
                           "2025-03-04T08:00:00+01:00"};
        // RecurringType 0 uses the start moment itself and needs no time-of-day keys. The second
        // query gives "none".
        QTest::newRow("one-shot fires once at its start moment")
            << QStringLiteral("StartDate=2025-03-03T14:05:00;RecurringType=0") << "2025-03-03T10:00:00"
            << QStringList{"2025-03-03T14:05:00+01:00", "none"};
        // When the search starts after the single moment, there is nothing left to fire.
        QTest::newRow("one-shot already past never fires")
            << QStringLiteral("StartDate=2025-03-03T14:05:00;RecurringType=0") << "2025-03-03T15:00:00"
            << QStringList{"none"};
        // EndType 1 with EndDate 08:00 on 5 March: the firing at exactly that moment is still
        // included.
        QTest::newRow("end date: the end moment itself still fires")
            << QStringLiteral(
                   "StartDate=2025-03-03T00:00:00;RecurringType=1;EveryWeekDay=0;Interval=1;EndType=1;"
                   "EndDate=2025-03-05T08:00:00") +
                   once8
            << "2025-03-03T00:00:00"
            << QStringList{"2025-03-03T08:00:00+01:00", "2025-03-04T08:00:00+01:00",
                           "2025-03-05T08:00:00+01:00", "none"};
        // EndType 2 stops after EndCount firings, counted through the RunCounts that firings()
        // records.
        QTest::newRow("end after 2 firings")
            << QStringLiteral(
                   "StartDate=2025-03-03T00:00:00;RecurringType=1;EveryWeekDay=0;Interval=1;EndType=2;"
                   "EndCount=2") +
                   once8
            << "2025-03-03T00:00:00"
            << QStringList{"2025-03-03T08:00:00+01:00", "2025-03-04T08:00:00+01:00", "none"};
        // EndType 3 counts days, not firings. Two firings at 08:00 and 10:00 (every 7200000 ms up
        // to 36000000 ms) on each of two days, then "none".
        QTest::newRow("end after 2 days, twice a day")
            << QStringLiteral(
                   "StartDate=2025-03-03T00:00:00;RecurringType=1;EveryWeekDay=0;Interval=1;EndType=3;"
                   "EndCount=2;fStartTime=28800000;fEndTime=36000000;fInterval=7200000")
            << "2025-03-03T00:00:00"
            << QStringList{"2025-03-03T08:00:00+01:00", "2025-03-03T10:00:00+01:00",
                           "2025-03-04T08:00:00+01:00", "2025-03-04T10:00:00+01:00", "none"};
        // The clocks go forward at 02:00 on 30 March 2025 in Paris: 02:30 does not exist that day.
        QTest::newRow("spring forward: 02:30 fires once at the end of the gap")
            << QStringLiteral("StartDate=2025-03-01T00:00:00;RecurringType=1;EveryWeekDay=0;Interval=1;"
                              "fStartTime=9000000;fEndTime=9000000;fInterval=1")
            << "2025-03-29T00:00:00"
            << QStringList{"2025-03-29T02:30:00+01:00", "2025-03-30T03:00:00+02:00",
                           "2025-03-31T02:30:00+02:00"};
        // From 01:30 to 03:30 every 30 minutes. 02:00 and 02:30 fall in the skipped hour and
        // together give a single firing at 03:00, followed by 03:30.
        QTest::newRow("spring forward: a rhythm inside the gap fires once after it")
            << QStringLiteral("StartDate=2025-03-01T00:00:00;RecurringType=1;EveryWeekDay=0;Interval=1;"
                              "fStartTime=5400000;fEndTime=12600000;fInterval=1800000")
            << "2025-03-30T00:00:00"
            << QStringList{"2025-03-30T01:30:00+01:00", "2025-03-30T03:00:00+02:00",
                           "2025-03-30T03:30:00+02:00", "2025-03-31T01:30:00+02:00"};
        // They go back at 03:00 on 26 October 2025: 02:30 exists twice and fires at its first passage.
        QTest::newRow("fall back: 02:30 fires once, not twice")
            << QStringLiteral("StartDate=2025-10-01T00:00:00;RecurringType=1;EveryWeekDay=0;Interval=1;"
                              "fStartTime=9000000;fEndTime=9000000;fInterval=1")
            << "2025-10-25T12:00:00" << QStringList{"2025-10-26T02:30:00+02:00", "2025-10-27T02:30:00+01:00"};
        // 02:10 at +01:00 is already in the second passage, an hour after 02:30 at +02:00 went by,
        // so the next firing is on 27 October.
        QTest::newRow("fall back: started during the second passage, nothing fires again")
            << QStringLiteral("StartDate=2025-10-01T00:00:00;RecurringType=1;EveryWeekDay=0;Interval=1;"
                              "fStartTime=9000000;fEndTime=9000000;fInterval=1")
            << "2025-10-26T02:10:00+01:00" << QStringList{"2025-10-27T02:30:00+01:00"};
        // 01:30, 02:00 and 02:30 fire in the first passage at +02:00. The second passage of 02:00
        // and 02:30 at +01:00 fires nothing, and the rhythm resumes at 03:00.
        QTest::newRow("fall back: a rhythm across the repeated hour")
            << QStringLiteral("StartDate=2025-10-01T00:00:00;RecurringType=1;EveryWeekDay=0;Interval=1;"
                              "fStartTime=5400000;fEndTime=12600000;fInterval=1800000")
            << "2025-10-26T00:00:00" << QStringList{"2025-10-26T01:30:00+02:00", "2025-10-26T02:00:00+02:00",
                                                    "2025-10-26T02:30:00+02:00", "2025-10-26T03:00:00+01:00",
                                                    "2025-10-26T03:30:00+01:00", "2025-10-27T01:30:00+01:00"};
    }

    // The number of firings asked for is the expected list's size, so a list ending in "none"
    // stops at exactly that entry.
    void occurrences()
    {
        QFETCH(QString, keys);
        QFETCH(QString, after);
        QFETCH(QStringList, expected);
        QString error;
        const ScheduleRule rule = ruleFrom(keys, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(firings(rule, at(after), int(expected.size())), expected);
    }

    void localMomentsOfTheChangeDays()
    {
        // The instant of a skipped moment is the change itself; a repeated one, its first passage.
        QCOMPARE(withOffset(LocalMoment{QDate(2025, 3, 30), 9000000}.toDateTime()),
                 QStringLiteral("2025-03-30T03:00:00+02:00"));
        QCOMPARE(withOffset(LocalMoment{QDate(2025, 10, 26), 9000000}.toDateTime()),
                 QStringLiteral("2025-10-26T02:30:00+02:00"));
        // An ordinary summer day for comparison: midnight at +02:00.
        QCOMPARE(withOffset(LocalMoment{QDate(2025, 7, 1), 0}.toDateTime()),
                 QStringLiteral("2025-07-01T00:00:00+02:00"));
    }

    void refusals_data()
    {
        // Each row gives rule keys and the exact message readScheduleSection reports when it
        // refuses them.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("message");
        const QString start = QStringLiteral("StartDate=2025-03-03T00:00:00;");
        // 86400000 ms is 24 hours, so the refused value is the first one past the end of the day.
        QTest::newRow("time of day of 24 h") << start + "fStartTime=86400000"
                                             << "Invalid time specification";
        QTest::newRow("end time before start time") << start + "fStartTime=3600000;fEndTime=0"
                                                    << "End time can not be before start time";
        QTest::newRow("daily interval 0") << start + "RecurringType=1;EveryWeekDay=0;Interval=0"
                                          << "Interval should be larger than 0";
        QTest::newRow("weekly without day") << start + "RecurringType=2;DaysOfWeek=0"
                                            << "At least one day of the week should be specified";
        QTest::newRow("IndexValue 0") << start + "RecurringType=3;IndexKind=2;IndexValue=0"
                                      << "IndexValue can not be 0";
        QTest::newRow("day 32") << start + "RecurringType=3;IndexKind=0;Day=32"
                                << "Day values should fall in the range 1 .. 31";
        QTest::newRow("month 13") << start + "RecurringType=4;IndexKind=0;Day=1;Month=13"
                                  << "Month values should fall in the range 1 .. 12";
        // Kinds 0 to 10 appear in accepted rows elsewhere in this file. 11 gets the generic
        // settings message.
        QTest::newRow("index kind 11") << start + "RecurringType=3;IndexKind=11"
                                       << "Invalid schedule settings found.";
        // The refusal quotes the raw value from the file.
        QTest::newRow("unreadable start")
            << QStringLiteral("StartDate=demain") << "'demain' is not a valid date and time";
        // With no StartDate key the quoted value is empty, so a rule is refused without a start
        // date.
        QTest::newRow("empty start") << QStringLiteral("RecurringType=1")
                                     << "'' is not a valid date and time";
    }

    // Only the message matters here. The rule returned after a refusal is not used.
    void refusals()
    {
        QFETCH(QString, keys);
        QFETCH(QString, message);
        QString error;
        ruleFrom(keys, &error);
        QCOMPARE(error, message);
    }

    void settersRefuseAndKeepTheOldValue()
    {
        // A rule of the default type refuses IndexValue before it is made monthly.
        ScheduleRule r;
        QString error;
        QVERIFY(!r.setIndexValue(2, &error));
        QCOMPARE(error, ScheduleError::IndexValueNotSupported);
        r.setRecurringType(RecurringType::Monthly);
        // Under monthly index kind 5, setting a day number is refused, and the day keeps its
        // default of 1.
        QVERIFY(r.setIndexKind(5));
        QVERIFY(!r.setDay(3, &error));
        QCOMPARE(error, ScheduleError::DayNotSupported);
        QCOMPARE(r.monthly().day, 1);
        QVERIFY(r.setDayStartTime(3600000));
        QVERIFY(r.setDayEndTime(7200000));
        QVERIFY(r.setDayInterval(600000));
        // A day interval of 0 means once a day.
        QVERIFY(r.setDayInterval(0));
        // Setting a day interval of 0 also brings the end time back to the start time (3600000),
        // and the stored interval becomes 1.
        QCOMPARE(r.dayEndTime(), 3600000);
        QCOMPARE(r.dayInterval(), 1);
        // An empty day mask is refused, and the mask stays at Monday alone.
        QVERIFY(!r.setDaysOfWeek(0, &error));
        QCOMPARE(r.daysOfWeek(), int(MondayBit));
        // After a daily interval is set, everyWeekDay reads false.
        QVERIFY(r.setDailyInterval(2));
        QVERIFY(!r.everyWeekDay());
    }

    // --- the schedule files ------------------------------------------------------------------

    void tableKeysInOrder_data()
    {
        // Each row lists the exact lines, in order, written after the section header. Keys depend
        // on the rule: a one-shot has no Interval or EndType, EndDate and EndCount appear only for
        // the end types that use them, monthly and yearly rules always carry Day, and Active comes
        // last.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("written");
        const QString start = QStringLiteral("StartDate=2025-03-03T08:00:00;");
        const QString tail = QStringLiteral(";fStartTime=28800000;fEndTime=28800000;fInterval=1");
        QTest::newRow("one-shot: no end rule") << start + "RecurringType=0" + tail
                                               << QStringList{"StartDate=2025-03-03T08:00:00",
                                                              "RecurringType=0",
                                                              "fStartTime=28800000",
                                                              "fEndTime=28800000",
                                                              "fInterval=1",
                                                              "Active=1"};
        QTest::newRow("daily every weekday")
            << start + "RecurringType=1;EveryWeekDay=1" + tail << QStringList{"StartDate=2025-03-03T08:00:00",
                                                                              "RecurringType=1",
                                                                              "EveryWeekDay=1",
                                                                              "Interval=1",
                                                                              "EndType=0",
                                                                              "fStartTime=28800000",
                                                                              "fEndTime=28800000",
                                                                              "fInterval=1",
                                                                              "Active=1"};
        QTest::newRow("weekly, end date")
            << start + "RecurringType=2;DaysOfWeek=17;Interval=2;EndType=1;EndDate=2025-06-01T20:00:00" + tail
            << QStringList{"StartDate=2025-03-03T08:00:00",
                           "RecurringType=2",
                           "DaysOfWeek=17",
                           "Interval=2",
                           "EndType=1",
                           "EndDate=2025-06-01T20:00:00",
                           "fStartTime=28800000",
                           "fEndTime=28800000",
                           "fInterval=1",
                           "Active=1"};
        QTest::newRow("monthly on a day number, end count")
            << start + "RecurringType=3;IndexKind=0;Day=15;Interval=1;EndType=2;EndCount=4" + tail
            << QStringList{"StartDate=2025-03-03T08:00:00",
                           "RecurringType=3",
                           "Interval=1",
                           "IndexKind=0",
                           "Day=15",
                           "EndType=2",
                           "EndCount=4",
                           "fStartTime=28800000",
                           "fEndTime=28800000",
                           "fInterval=1",
                           "Active=1"};
        // Day=1 is written even though index kind 1 does not use it.
        QTest::newRow("monthly on the first day: Day still written")
            << start + "RecurringType=3;IndexKind=1;IndexValue=1;Interval=1" + tail
            << QStringList{"StartDate=2025-03-03T08:00:00",
                           "RecurringType=3",
                           "Interval=1",
                           "IndexKind=1",
                           "IndexValue=1",
                           "Day=1",
                           "EndType=0",
                           "fStartTime=28800000",
                           "fEndTime=28800000",
                           "fInterval=1",
                           "Active=1"};
        QTest::newRow("yearly, end after days")
            << start + "RecurringType=4;IndexKind=10;IndexValue=-1;Month=11;Interval=1;EndType=3;EndCount=5" +
                   tail
            << QStringList{"StartDate=2025-03-03T08:00:00",
                           "RecurringType=4",
                           "Interval=1",
                           "IndexKind=10",
                           "IndexValue=-1",
                           "Day=1",
                           "Month=11",
                           "EndType=3",
                           "EndCount=5",
                           "fStartTime=28800000",
                           "fEndTime=28800000",
                           "fInterval=1",
                           "Active=1"};
    }

    // Without an error pointer, a rule that fails to parse would only log a warning. Every row
    // here is valid.
    void tableKeysInOrder()
    {
        QFETCH(QString, keys);
        QFETCH(QStringList, written);
        const ScheduleRule rule = ruleFrom(keys);
        QVERIFY(saveScheduleTable(tablePath(), {LoadedSchedule{QStringLiteral("Nuit"), rule, true}}));
        // Splitting on "\r\n" also checks that the table is written with CRLF line ends.
        QStringList lines =
            QString::fromUtf8(readFile(tablePath())).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.takeFirst(), QStringLiteral("[Nuit]"));
        QCOMPARE(lines, written);
        // And it reads back as the same rule.
        QList<LoadedSchedule> loaded;
        QVERIFY(loadScheduleTable(tablePath(), &loaded));
        QCOMPARE(loaded.size(), 1);
        // The reread rule must equal the one saved in every field that operator== compares, and
        // the active flag must come back as well.
        QVERIFY(loaded.first().rule == rule);
        QVERIFY(loaded.first().active);
    }

    void olderLocaleDatedFilesAreRead()
    {
        // Written by an older version: French short date and long time.
        writeFile(tablePath(),
                  "[Vieux]\r\nStartDate=14/03/2025 08:30:00\r\nRecurringType=1\r\nEveryWeekDay=0\r\n"
                  "Interval=2\r\nEndType=1\r\nEndDate=30/04/2025 23:00:00\r\nEndCount=1\r\n"
                  "fStartTime=30600000\r\nfEndTime=30600000\r\nfInterval=1\r\nActive=1\r\n");
        QList<LoadedSchedule> loaded;
        QString error;
        QVERIFY2(loadScheduleTable(tablePath(), &loaded, &error), qPrintable(error));
        QCOMPARE(loaded.size(), 1);
        // The day-first text "14/03/2025 08:30:00" is read as 14 March, not as a fourteenth month.
        QCOMPARE(loaded[0].rule.startDate(), QDateTime(QDate(2025, 3, 14), QTime(8, 30)));
        QCOMPARE(loaded[0].rule.endDate(), QDateTime(QDate(2025, 4, 30), QTime(23, 0)));
        QCOMPARE(loaded[0].rule.dailyInterval(), 2);
        // Saved again, the dates become ISO.
        QVERIFY(saveScheduleTable(tablePath(), loaded));
        const QByteArray text = readFile(tablePath());
        QVERIFY(text.contains("StartDate=2025-03-14T08:30:00"));
        QVERIFY(text.contains("EndDate=2025-04-30T23:00:00"));
    }

    void loadStopsAtTheFaultySchedule()
    {
        // B's start date is unreadable, and C is valid but comes after it.
        writeFile(tablePath(), "[A]\r\nStartDate=2025-03-03T08:00:00\r\nRecurringType=0\r\n"
                               "[B]\r\nStartDate=n'importe quoi\r\nRecurringType=0\r\n"
                               "[C]\r\nStartDate=2025-03-03T08:00:00\r\nRecurringType=0\r\n");
        QList<LoadedSchedule> loaded;
        QString error;
        // Loading fails, keeps A alone, and does not go on to C. The error quotes B's bad value.
        QVERIFY(!loadScheduleTable(tablePath(), &loaded, &error));
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded[0].name, QStringLiteral("A"));
        QVERIFY(error.contains(QStringLiteral("n'importe quoi")));

        TestClock clock(at("2025-03-01T10:00:00"));
        Scheduler s;
        configure(s);
        // loadAll reports the same failure but keeps A. A's section has no Active key, yet A comes
        // up Waiting.
        QVERIFY(!s.loadAll(&error));
        QCOMPARE(s.names(), QStringList{"A"});
        QCOMPARE(s.at(0).state, RunState::Waiting);
    }

    void namesDifferingInCaseShareASection()
    {
        ScheduleRule first =
            ruleFrom(QStringLiteral("StartDate=2025-03-03T08:00:00;RecurringType=1;EveryWeekDay=1"));
        ScheduleRule second = ruleFrom(QStringLiteral("StartDate=2025-04-04T09:00:00;RecurringType=0"));
        // Section names ignore case, so "NUIT" rewrites the section "Nuit" was written to, and
        // only the second rule is read back.
        QVERIFY(saveScheduleTable(
            tablePath(), {LoadedSchedule{"Nuit", first, true}, LoadedSchedule{"NUIT", second, true}}));
        QList<LoadedSchedule> loaded;
        QVERIFY(loadScheduleTable(tablePath(), &loaded));
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded[0].rule.startDate(), second.startDate());
        QCOMPARE(loaded[0].rule.recurringType(), RecurringType::OneShot);
    }

    void attachedCopiesSections()
    {
        // Lists are kept per schedule name and can mix job files, group files and folders. The
        // read below shows the name lookup ignores case.
        QVERIFY(writeAttachedCopies(assocsPath(), "Nuit", {"a.sv4", "Dossier/b.sg4", "Dossier"}));
        QVERIFY(writeAttachedCopies(assocsPath(), "Midi", {"c.sv4"}));
        QCOMPARE(readAttachedCopies(assocsPath(), "nuit"),
                 (QStringList{"a.sv4", "Dossier/b.sg4", "Dossier"}));
        // Rewritten whole: a shorter list leaves no key of the longer one.
        QVERIFY(writeAttachedCopies(assocsPath(), "Nuit", {"Dossier"}));
        QCOMPARE(readAttachedCopies(assocsPath(), "Nuit"), QStringList{"Dossier"});
        QVERIFY(!readFile(assocsPath()).contains("1="));
        QVERIFY(saveScheduleTable(tablePath(),
                                  {LoadedSchedule{"Nuit", ruleFrom("StartDate=2025-03-03T08:00:00"), true},
                                   LoadedSchedule{"Midi", ruleFrom("StartDate=2025-03-03T08:00:00"), true}}));
        // Erasing by a name in any case removes both the table section and the attached list, and
        // leaves Midi in both files.
        QVERIFY(eraseScheduleSections(tablePath(), assocsPath(), "NUIT"));
        QCOMPARE(readAttachedCopies(assocsPath(), "Nuit"), QStringList());
        QCOMPARE(readAttachedCopies(assocsPath(), "Midi"), QStringList{"c.sv4"});
        QList<LoadedSchedule> loaded;
        QVERIFY(loadScheduleTable(tablePath(), &loaded));
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded[0].name, QStringLiteral("Midi"));
    }

    void attachedFoldersAreWalked()
    {
        // The hidden file and the hidden folder below are written only to show that the walk skips
        // them.
        const QString a = writeJobFile("Soir/a.sv4");
        const QString b = writeJobFile("Soir/Sous/b.sv4");
        const QString c = writeJobFile("Soir/c.sg4");
        writeJobFile("Soir/.cache.sv4");
        writeJobFile("Soir/.cachee/d.sv4");
        const QString e = writeJobFile("e.sv4");
        // A link to a folder above would make the walk loop.
        QVERIFY(QFile::link(copiesDir(), copiesDir() + "/Soir/Sous/boucle"));
        // A folder yields its own files before those of its subfolders, in the order a, c, b.
        // Entries with backslashes are accepted. The missing file, "..", and the path that climbs
        // out through ".." and back in all yield nothing. Duplicates are kept, so b appears twice.
        QCOMPARE(expandAttachedCopies(copiesDir(), {"Soir", "e.sv4", "absent.sv4", "Soir\\Sous\\b.sv4", "..",
                                                    "Soir/../../Copies/e.sv4"}),
                 (QStringList{a, c, b, e, b}));
    }

    // --- the launch log ----------------------------------------------------------------------

    void launchLogRoundTrip()
    {
        // firingRow builds the date with a leading space and the time as "A hh : mm : ss", both
        // checked below.
        LaunchLog log;
        log.add(LaunchLog::firingRow(QDateTime(QDate(2025, 3, 14), QTime(14, 5)),
                                     "Planification <Été> : a.sv4."));
        // The four fields are date, time, message and image number. Non-Latin text has to survive
        // the save and reload.
        log.add(MessageRow{" 1 avril 2025", "A 00 : 00 : 01", QString::fromUtf8("日本語 ✓"), 3});
        QCOMPARE(log.rows()[0].date, QStringLiteral(" 14 mars 2025"));
        QCOMPARE(log.rows()[0].time, QStringLiteral("A 14 : 05 : 00"));
        QVERIFY(log.save(logPath()));
        const QByteArray bytes = readFile(logPath());
        QVERIFY(bytes.startsWith(QByteArray("LVF\x02\x00\x02\x00\x00\x00\x00\x00", 11)));
        LaunchLog again;
        QVERIFY(again.load(logPath()));
        // The reread rows equal the saved ones in every field.
        QCOMPARE(again.rows(), log.rows());
    }

    void launchLogReadsOlderAnsiTexts()
    {
        // One row as an older version wrote it, in cp1252.
        QByteArray bytes("LVF\x01\x00\x02\x00\x00\x00\x00\x00", 11);
        // Each text is preceded by its byte length, low byte first, then high byte.
        const auto text = [&](const QByteArray &t) {
            bytes.append(char(t.size() & 0xFF)).append(char(t.size() >> 8)).append(t);
        };
        text(" 14 f\xe9vrier 2025");
        text("A 08 : 00 : 00");
        text("Planification <\xc9t\xe9> : a.sv4.");
        writeFile(logPath(), bytes);
        LaunchLog log;
        // The bytes in this older form are read as cp1252 and come back as the accented Unicode
        // texts.
        QVERIFY(log.load(logPath()));
        QCOMPARE(log.count(), 1);
        QCOMPARE(log.rows()[0].date, QString::fromUtf8(" 14 février 2025"));
        QCOMPARE(log.rows()[0].message, QString::fromUtf8("Planification <Été> : a.sv4."));
    }

    void launchLogDamaged_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("rows");
        // Three small rows whose encoding is cut or altered in the rows below.
        QList<MessageRow> three;
        for (int i = 0; i < 3; ++i)
            three.append(MessageRow{"d" + QString::number(i), "t", "m", i});
        const QByteArray whole = LaunchLog::encode(three);
        QTest::newRow("not a launch log") << QByteArray("XYZ\x03\x00", 5) << 0;
        QTest::newRow("magic only") << QByteArray("LVF") << 0;
        // Dropping the last three bytes ends inside the third row, so the two whole rows before it
        // are kept.
        QTest::newRow("cut inside the third row") << whole.left(whole.size() - 3) << 2;
        // Twelve bytes end inside the first row, so no row is kept.
        QTest::newRow("cut inside the first row") << whole.left(12) << 0;
        QByteArray more = whole;
        more[3] = char(200); // claims 200 rows
        // A count larger than the rows present still yields the three whole rows, but the load
        // reports failure.
        QTest::newRow("count larger than the rows") << more << 3;
        QByteArray longText = whole.left(5 + 2 + 4);
        longText.append("\xff\xff", 2).append("abc"); // a caption of 65535 bytes that is not there
        QTest::newRow("text length past the end") << longText << 0;
    }

    void launchLogDamaged()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, rows);
        writeFile(logPath(), bytes);
        LaunchLog log;
        // Every damaged input makes load() return false, while the log keeps the whole rows read
        // before the damage.
        QVERIFY(!log.load(logPath()));
        QCOMPARE(log.count(), rows);
    }

    void launchLogFuzz()
    {
        // Twenty rows with messages of growing length, 0 to 133 characters, so cuts fall at many
        // positions inside texts and lengths.
        QList<MessageRow> rows;
        for (int i = 0; i < 20; ++i)
            rows.append(MessageRow{QString::fromUtf8(" %1 août").arg(i), "A 01 : 02 : 03",
                                   QString(i * 7, QChar('x')), i});
        const QByteArray whole = LaunchLog::encode(rows);
        // Every cut keeps exactly the rows that are whole.
        for (qsizetype n = 0; n <= whole.size(); ++n) {
            // A decoded prefix must be a leading part of the original rows, with nothing invented
            // after them.
            const QList<MessageRow> got = LaunchLog::decode(whole.left(n));
            QVERIFY(got.size() <= rows.size());
            for (qsizetype i = 0; i < got.size(); ++i)
                QCOMPARE(got[i], rows[i]);
        }
        // Random damage never crashes nor reads outside the bytes.
        QRandomGenerator random(18);
        for (int round = 0; round < 3000; ++round) {
            QByteArray bytes = whole;
            // One to eight bytes are overwritten, and the result is then cut to a random length
            // from 0 to its full size.
            const int flips = 1 + random.bounded(8);
            for (int f = 0; f < flips; ++f)
                bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
            const QList<MessageRow> got =
                LaunchLog::decode(bytes.left(random.bounded(int(bytes.size()) + 1)));
            // No damaged count yields more rows than the log's limit.
            QVERIFY(got.size() <= 65535);
        }
    }

    void launchLogKeepsTheNewest65535Rows()
    {
        LaunchLog log;
        // One row more than the limit: the oldest row, "0", is dropped, so the first row kept is
        // "1".
        for (int i = 0; i < 65536; ++i)
            log.add(MessageRow{QString(), QString(), QString::number(i), 0});
        QCOMPARE(log.count(), 65535);
        QCOMPARE(log.rows().first().message, QStringLiteral("1"));
        QVERIFY(log.save(logPath()));
        LaunchLog again;
        QVERIFY(again.load(logPath()));
        QCOMPARE(again.count(), 65535);
        // The newest row, "65535", is still last after the save and reload.
        QCOMPARE(again.rows().last().message, QStringLiteral("65535"));
        // encode() alone also keeps the newest when given more.
        QList<MessageRow> many = log.rows();
        many.append(MessageRow{QString(), QString(), QStringLiteral("plus"), 0});
        // encode() given 65536 rows writes the newest 65535, so "plus" is last and the first row
        // of `many` is gone.
        const QList<MessageRow> decoded = LaunchLog::decode(LaunchLog::encode(many));
        QCOMPARE(decoded.size(), 65535);
        QCOMPARE(decoded.last().message, QStringLiteral("plus"));
    }

    // --- firing --------------------------------------------------------------------------------

    void firingStartsTheEngine_data()
    {
        QTest::addColumn<QStringList>("copies");
        QTest::addColumn<int>("groupEntries"); // 0: one file started directly, -1: nothing started
        QTest::addColumn<QString>("listText");
        QTest::newRow("one job") << QStringList{"Jour/a.sv4"} << 0 << "a.sv4.";
        // Soir holds b, c and d. The hidden .e.sv4 is skipped, giving three group entries. The log
        // text lists file names only, separated by commas and ending with a period.
        QTest::newRow("a folder of three") << QStringList{"Soir"} << 3 << "b.sv4,c.sv4,d.sg4.";
        QTest::newRow("two entries") << QStringList{"Jour/a.sv4", "Soir/b.sv4"} << 2 << "a.sv4,b.sv4.";
        // When nothing can be started, the log still gets a row, with "(aucune copie)." as its
        // list.
        QTest::newRow("no copies") << QStringList{} << -1 << "(aucune copie).";
        QTest::newRow("only missing entries") << QStringList{"absent.sv4"} << -1 << "(aucune copie).";
    }

    void firingStartsTheEngine()
    {
        QFETCH(QStringList, copies);
        QFETCH(int, groupEntries);
        QFETCH(QString, listText);
        // All five files are written for every row. Each row attaches only the ones it needs.
        writeJobFile("Jour/a.sv4");
        writeJobFile("Soir/b.sv4");
        writeJobFile("Soir/c.sv4");
        writeJobFile("Soir/d.sg4");
        writeJobFile("Soir/.e.sv4");
        TestClock clock(at("2025-03-14T14:05:00"));
        QString groupPath;
        {
            Scheduler s;
            configure(s);
            // 14 * 3600000 + 5 * 60000 is 50700000 ms, which is 14:05, the clock's own time.
            const int i = addStarted(s, "Nuit", dailyAt(at("2025-03-01T00:00:00"), 14 * 3600000 + 5 * 60000));
            QVERIFY(s.setAttachedCopies("Nuit", copies));
            QSignalSpy added(&s, &Scheduler::messageAdded);
            // fire() is called directly, without poll(), and the log row takes its date and time
            // from the clock.
            s.fire(i);
            QCOMPARE(added.size(), 1);
            QCOMPARE(s.launchLog().count(), 1);
            const MessageRow row = s.launchLog().rows().first();
            QCOMPARE(row.date, QStringLiteral(" 14 mars 2025"));
            QCOMPARE(row.time, QStringLiteral("A 14 : 05 : 00"));
            QCOMPARE(row.message, "Planification <Nuit> : " + listText);
            QCOMPARE(row.image, 0);
            if (groupEntries < 0) {
                QVERIFY(m_started.isEmpty());
                return;
            }
            QCOMPARE(m_started.size(), 1);
            // Exactly one engine start with a single argument: either the one job's path or a
            // temporary group file.
            QCOMPARE(m_started[0].program, sv::shared::ProgramPath(sv::shared::kEngineProgram));
            QCOMPARE(m_started[0].args.size(), 1);
            const QString target = m_started[0].args.first();
            if (groupEntries == 0) {
                // A single job is started by its absolute path, and no group file is made.
                QCOMPARE(target, copiesDir() + "/" + copies.first());
                QVERIFY(s.temporaryGroupFiles().isEmpty());
                return;
            }
            // Several entries go through a temporary group file with an upper-case .SG4 extension,
            // which the scheduler tracks in temporaryGroupFiles().
            QVERIFY(target.endsWith(".SG4"));
            QCOMPARE(s.temporaryGroupFiles(), QStringList{target});
            sv::shared::GroupFile group(sv::shared::Defaults::Engine);
            QVERIFY(group.load(target, sv::shared::Defaults::Engine));
            QCOMPARE(group.entries.size(), groupEntries);
            // The group is written with ShowWin off.
            QVERIFY(!group.ShowWin);
            groupPath = target;
        }
        // Gone with the scheduler.
        QVERIFY(!QFile::exists(groupPath));
    }

    void switchedOffSchedulingLeavesNoTrace()
    {
        writeJobFile("a.sv4");
        // SchActive off for this test only. init() turns it back on for the next.
        QVERIFY(sv::shared::writeSetting(sv::shared::Setting::SchActive, false));
        TestClock clock(at("2025-03-14T07:00:00"));
        Scheduler s;
        configure(s);
        addStarted(s, "Nuit", dailyAt(at("2025-03-01T00:00:00"), 8 * 3600000));
        QVERIFY(s.setAttachedCopies("Nuit", {"a.sv4"}));
        // One hour later it is exactly 08:00 on 14 March, so the occurrence comes due, yet poll()
        // records nothing and starts nothing.
        clock.advanceMs(3600000);
        s.poll();
        QCOMPARE(s.launchLog().count(), 0);
        QVERIFY(m_started.isEmpty());
        // Its next occurrence is still computed.
        QCOMPARE(s.at(0).nextOccurrence, at("2025-03-15T08:00:00"));
    }

    void timerArmedForTheNearestOccurrence()
    {
        // At 10:00, Huit's 08:00 is already past. It is moved to the next day and not fired late.
        TestClock clock(at("2025-03-14T10:00:00"));
        Scheduler s;
        configure(s);
        addStarted(s, "Huit", dailyAt(at("2025-03-01T00:00:00"), 8 * 3600000));
        addStarted(s, "Midi", dailyAt(at("2025-03-01T00:00:00"), 12 * 3600000));
        QCOMPARE(s.at(0).nextOccurrence, at("2025-03-15T08:00:00")); // not at once
        // The wake-up is the nearest occurrence of all started schedules: Midi at 12:00.
        QCOMPARE(s.nextWakeUp(), at("2025-03-14T12:00:00"));
        QVERIFY(s.timerArmed());
        // Nothing fires before its time.
        clock.advanceMs(2 * 3600000 - 1);
        // One millisecond before 12:00 nothing fires. At 12:00 Midi fires once.
        s.poll();
        QCOMPARE(s.launchLog().count(), 0);
        clock.advanceMs(1);
        s.poll();
        QCOMPARE(s.launchLog().count(), 1);
        // With Midi moved on to 15 March at 12:00, Huit's 08:00 on the 15th is now the nearest.
        QCOMPARE(s.nextWakeUp(), at("2025-03-15T08:00:00"));
        // Firing late does not fire again for the occurrences it was late for.
        clock.advanceMs(3 * 24 * 3600000LL);
        // Three days later, at 17 March 12:00, each schedule fires once for all the occurrences it
        // missed: two more rows, three in total.
        s.poll();
        QCOMPARE(s.launchLog().count(), 3);
        QCOMPARE(s.nextWakeUp(), at("2025-03-18T08:00:00"));
        s.stopSchedule(0);
        s.stopSchedule(1);
        // Once no schedule is started, no timer is left armed.
        QVERIFY(!s.timerArmed());
    }

    void countsRestartAtEveryStart()
    {
        TestClock clock(at("2025-03-14T07:00:00"));
        Scheduler s;
        configure(s);
        ScheduleRule rule = dailyAt(at("2025-03-01T00:00:00"), 8 * 3600000);
        // EndType is passed as its int value, and the rule ends after two firings.
        QVERIFY(rule.setEndType(int(EndType::TriggerCount)) && rule.setEndCount(2));
        addStarted(s, "Deux", rule);
        // Each step lands at 07:00 on the next day, after the previous day's 08:00, so each poll
        // fires once, late. Only the first two firings happen, and the schedule then ends.
        for (int day = 0; day < 4; ++day) {
            clock.advanceMs(24 * 3600000LL);
            s.poll();
        }
        QCOMPARE(s.launchLog().count(), 2);
        QCOMPARE(s.at(0).state, RunState::Ended);
        // Starting an Ended schedule resets its counts, so two more firings happen, four rows in
        // all.
        QVERIFY(s.startSchedule(0));
        QCOMPARE(s.at(0).state, RunState::Waiting);
        for (int day = 0; day < 4; ++day) {
            clock.advanceMs(24 * 3600000LL);
            s.poll();
        }
        QCOMPARE(s.launchLog().count(), 4);
        // A paused schedule resumes with its counts.
        QVERIFY(s.startSchedule(0));
        clock.advanceMs(24 * 3600000LL);
        s.poll();
        s.pauseSchedule(0);
        QVERIFY(s.startSchedule(0));
        clock.advanceMs(24 * 3600000LL);
        s.poll();
        QCOMPARE(s.at(0).state, RunState::Ended);
        QCOMPARE(s.launchLog().count(), 6);
    }

    void cannotRestartWhileExecuting()
    {
        // One minute before 08:00, so the single advance below brings the occurrence due.
        TestClock clock(at("2025-03-14T07:59:00"));
        Scheduler s;
        configure(s);
        addStarted(s, "Nuit", dailyAt(at("2025-03-01T00:00:00"), 8 * 3600000));
        QString error;
        bool refused = false;
        // messageAdded is emitted while the firing is still under way, with the state at
        // Executing, and a start at that point is refused with the message checked below.
        connect(&s, &Scheduler::messageAdded, this, [&] {
            refused = !s.startSchedule(0, &error);
            QCOMPARE(s.at(0).state, RunState::Executing);
        });
        clock.advanceMs(60000);
        s.poll();
        QVERIFY(refused);
        QCOMPARE(error, QStringLiteral("Cannot restart: Event is being triggered or is executing"));
        // After the poll the schedule is back to Waiting for the next day.
        QCOMPARE(s.at(0).state, RunState::Waiting);
    }

    void oneShotSavedBeforeAndAfterFiring()
    {
        TestClock clock(at("2025-03-14T10:00:00"));
        Scheduler s;
        configure(s);
        ScheduleRule rule;
        // A rule with only a start date is saved without EndType, like the one-shot row of
        // tableKeysInOrder.
        rule.setStartDate(at("2025-03-14T11:00:00"));
        addStarted(s, "Une fois", rule);
        QVERIFY(s.saveTable());
        QByteArray text = readFile(tablePath());
        QVERIFY(!text.contains("EndType"));
        QVERIFY(text.contains("Active=1"));
        clock.advanceMs(3600000);
        s.poll();
        QCOMPARE(s.launchLog().count(), 1);
        QCOMPARE(s.at(0).state, RunState::Ended);
        QVERIFY(s.saveTable());
        text = readFile(tablePath());
        // After its single firing the schedule is Ended and stored as Active=0.
        QVERIFY(text.contains("Active=0"));
        QVERIFY(!text.contains("EndType"));
        // Stored stopped, it stays stopped (and stored so) after a restart.
        Scheduler again;
        configure(again);
        // Loaded from Active=0 it comes up Ended, and saving it keeps Active=0.
        QVERIFY(again.loadAll());
        QCOMPARE(again.at(0).state, RunState::Ended);
        QVERIFY(again.saveTable());
        QVERIFY(readFile(tablePath()).contains("Active=0"));
    }

    void oneShotDeletedOnceRunWhenAsked()
    {
        writeJobFile("a.sv4");
        TestClock clock(at("2025-03-14T10:00:00"));
        Scheduler s;
        configure(s);
        ScheduleRule rule;
        rule.setStartDate(at("2025-03-14T11:00:00"));
        addStarted(s, "Garder", rule);
        addStarted(s, "Jetable", rule);
        QVERIFY(s.setAttachedCopies("Jetable", {"a.sv4"}));
        QVERIFY(s.setAttachedCopies("Garder", {"a.sv4"}));
        // The flag is set by name, and the lookup that reads it back ignores case.
        s.setDeleteAfterFiring("Jetable", true);
        QVERIFY(s.deleteAfterFiring("jetable"));
        QVERIFY(s.saveTable());
        QSignalSpy removed(&s, &Scheduler::scheduleRemoved);
        clock.advanceMs(3600000);
        // Both fire. Only Jetable is removed: the signal carries its name, its attached list is
        // erased, and the table on disk no longer has it without a further saveTable() call.
        s.poll();
        QCOMPARE(s.launchLog().count(), 2);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed[0][0].toString(), QStringLiteral("Jetable"));
        QCOMPARE(s.names(), QStringList{"Garder"});
        QCOMPARE(readAttachedCopies(assocsPath(), "Jetable"), QStringList());
        QCOMPARE(readAttachedCopies(assocsPath(), "Garder"), QStringList{"a.sv4"});
        QList<LoadedSchedule> loaded;
        QVERIFY(loadScheduleTable(tablePath(), &loaded));
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded[0].name, QStringLiteral("Garder"));
    }

    void renameMovesTheAttachedCopies()
    {
        TestClock clock(at("2025-03-14T10:00:00"));
        Scheduler s;
        configure(s);
        addStarted(s, "Ancien", dailyAt(at("2025-03-01T00:00:00"), 8 * 3600000));
        QVERIFY(s.setAttachedCopies("Ancien", {"a.sv4", "b.sv4"}));
        QVERIFY(s.saveTable());
        // After renaming and saving, the attached list and the table section both move to the new
        // name, and indexOf finds it in any case.
        QVERIFY(s.renameSchedule(0, "Nouveau"));
        QVERIFY(s.saveTable());
        QCOMPARE(readAttachedCopies(assocsPath(), "Nouveau"), (QStringList{"a.sv4", "b.sv4"}));
        QVERIFY(!readFile(assocsPath()).contains("[Ancien]"));
        QVERIFY(!readFile(tablePath()).contains("[Ancien]"));
        QVERIFY(readFile(tablePath()).contains("[Nouveau]"));
        QCOMPARE(s.indexOf("NOUVEAU"), 0);
        QCOMPARE(s.indexOf("Ancien"), -1);
    }

    void cancelledNewScheduleLeavesTheFilesAlone()
    {
        TestClock clock(at("2025-03-14T10:00:00"));
        Scheduler s;
        configure(s);
        addStarted(s, "Nuit", dailyAt(at("2025-03-01T00:00:00"), 8 * 3600000));
        QVERIFY(s.setAttachedCopies("Nuit", {"a.sv4"}));
        QVERIFY(s.saveTable());
        const QByteArray table = readFile(tablePath());
        const QByteArray assocs = readFile(assocsPath());
        clock.advanceMs(1234);
        // 1234 ms after 10:00, the new schedule starts at 10:00:01.
        const int added = s.addSchedule(Schedule::makeNew());
        // Now, cut to whole seconds.
        QCOMPARE(s.at(added).rule.startDate(), at("2025-03-14T10:00:01"));
        QCOMPARE(s.at(added).state, RunState::NotStarted);
        // Discarding an unsaved schedule changes neither file and leaves the armed wake-up at
        // Nuit's next occurrence.
        s.discardSchedule(added);
        QCOMPARE(s.names(), QStringList{"Nuit"});
        QCOMPARE(readFile(tablePath()), table);
        QCOMPARE(readFile(assocsPath()), assocs);
        QCOMPARE(s.nextWakeUp(), at("2025-03-15T08:00:00"));
    }

    void loadSaveAndLaunchLogSurviveARestart()
    {
        writeJobFile("a.sv4");
        // The clock starts at 07:00, and the advance below brings it to 08:00 on 14 March, when
        // Nuit fires once.
        TestClock clock(at("2025-03-14T07:00:00"));
        {
            Scheduler s;
            configure(s);
            addStarted(s, "Nuit", dailyAt(at("2025-03-01T00:00:00"), 8 * 3600000));
            QVERIFY(s.setAttachedCopies("Nuit", {"a.sv4"}));
            QVERIFY(s.saveTable());
            clock.advanceMs(3600000);
            s.poll();
            // saveAndStop() writes what it holds and empties the scheduler. The new one below
            // reads the table and the log back.
            QVERIFY(s.saveAndStop());
            QCOMPARE(s.count(), 0);
        }
        Scheduler s;
        configure(s);
        QVERIFY(s.loadAll());
        QCOMPARE(s.launchLog().count(), 1);
        QCOMPARE(s.launchLog().rows()[0].message, QStringLiteral("Planification <Nuit> : a.sv4."));
        QCOMPARE(s.nextWakeUp(), at("2025-03-15T08:00:00"));
    }

    // --- clock changes, sleep and catch-up -----------------------------------------------------

    void clockJumpsAndResume_data()
    {
        QTest::addColumn<bool>("catchUp");
        QTest::addColumn<bool>("byLogind");
        QTest::addColumn<QString>("wakeAt");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("nextWake");
        // The wall clock jumps from 14 March 07:00 to 17 March 09:00, past the daily 08:00
        // occurrences in between. Missed ones fire once at most, and only with catch-up on.
        const QString threeDays = QStringLiteral("2025-03-17T09:00:00");
        QTest::newRow("slept through three occurrences, no catch-up")
            << false << false << threeDays << 0 << "2025-03-18T08:00:00";
        QTest::newRow("slept through three occurrences, catch-up once")
            << true << false << threeDays << 1 << "2025-03-18T08:00:00";
        QTest::newRow("resume told by logind, catch-up once")
            << true << true << threeDays << 1 << "2025-03-18T08:00:00";
        QTest::newRow("resume told by logind, no catch-up")
            << false << true << threeDays << 0 << "2025-03-18T08:00:00";
        // A two-minute step past 08:00 still fires without catch-up, while in the next row a
        // six-minute lateness after a resume does not.
        QTest::newRow("clock stepped two minutes past the occurrence: late, not lost")
            << false << false << "2025-03-14T08:02:00" << 1 << "2025-03-15T08:00:00";
        QTest::newRow("woke six minutes after the occurrence, no catch-up")
            << false << true << "2025-03-14T08:06:00" << 0 << "2025-03-15T08:00:00";
    }

    void clockJumpsAndResume()
    {
        QFETCH(bool, catchUp);
        QFETCH(bool, byLogind);
        QFETCH(QString, wakeAt);
        QFETCH(int, rows);
        QFETCH(QString, nextWake);
        // Written for this row only. init() turns catch-up off again for the next test.
        QVERIFY(sv::shared::writeSetting(TraySetting::SchCatchUp, catchUp));
        TestClock clock(at("2025-03-14T07:00:00"));
        Scheduler s;
        configure(s);
        addStarted(s, "Nuit", dailyAt(at("2025-03-01T00:00:00"), 8 * 3600000));
        // The wall clock moves while the monotonic clock stands still: a sleep or a step.
        clock.setNow(at(wakeAt));
        // The resume is delivered by calling the slot by name with false, as a sleep notification
        // would. invokeMethod returns false if no such invokable exists.
        if (byLogind)
            QVERIFY(QMetaObject::invokeMethod(&s, "onPrepareForSleep", Q_ARG(bool, false)));
        else
            s.poll();
        QCOMPARE(s.launchLog().count(), rows);
        QCOMPARE(s.nextWakeUp(), at(nextWake));
        // Back in step: the next regular occurrence fires normally.
        clock.advanceMs(sv::platform::Clock::now().msecsTo(at(nextWake)) + 1000);
        s.poll();
        QCOMPARE(s.launchLog().count(), rows + 1);
    }

    void clockSetBackRearms()
    {
        TestClock clock(at("2025-03-14T07:00:00"));
        Scheduler s;
        configure(s);
        addStarted(s, "Nuit", dailyAt(at("2025-03-01T00:00:00"), 8 * 3600000));
        // At 07:30 nothing is due. Moving the clock back a day then rearms for 13 March 08:00,
        // earlier than the 14 March occurrence armed before.
        clock.setNow(at("2025-03-14T07:30:00"));
        s.poll();
        clock.setNow(at("2025-03-13T07:30:00"));
        s.poll();
        QCOMPARE(s.launchLog().count(), 0);
        QCOMPARE(s.nextWakeUp(), at("2025-03-13T08:00:00"));
    }

    void catchUpAtStart_data()
    {
        QTest::addColumn<bool>("catchUp");
        QTest::addColumn<QString>("lastSeen"); // empty: the tray never watched it
        QTest::addColumn<int>("rows");
        // Last seen on 10 March at 20:00, the 08:00 occurrences of the 11th to the 14th were
        // missed. Catch-up fires once on load, not four times.
        QTest::newRow("off by default") << false << "2025-03-10T20:00:00+01:00" << 0;
        QTest::newRow("four missed, fired once") << true << "2025-03-10T20:00:00+01:00" << 1;
        // Seen at 08:30 on 14 March, after the last occurrence before 10:00, so nothing was
        // missed.
        QTest::newRow("nothing missed") << true << "2025-03-14T08:30:00+01:00" << 0;
        // With no remembered lastSeen, nothing counts as missed, even with catch-up on.
        QTest::newRow("never watched") << true << "" << 0;
    }

    void catchUpAtStart()
    {
        QFETCH(bool, catchUp);
        QFETCH(QString, lastSeen);
        QFETCH(int, rows);
        QVERIFY(sv::shared::writeSetting(TraySetting::SchCatchUp, catchUp));
        QVERIFY(saveScheduleTable(
            tablePath(), {LoadedSchedule{"Nuit", dailyAt(at("2025-03-01T00:00:00"), 8 * 3600000), true}}));
        if (!lastSeen.isEmpty()) {
            ScheduleMemory memory;
            // The string carries its offset, so it names one exact instant.
            memory.lastSeen = QDateTime::fromString(lastSeen, Qt::ISODate);
            QVERIFY(writeScheduleMemory(statePath(), "Nuit", memory));
        }
        TestClock clock(at("2025-03-14T10:00:00"));
        Scheduler s;
        configure(s);
        QVERIFY(s.loadAll());
        QCOMPARE(s.launchLog().count(), rows);
        QCOMPARE(s.nextWakeUp(), at("2025-03-15T08:00:00"));
        // A catch-up firing is stored as lastFired at the clock's current time.
        if (rows)
            QCOMPARE(readScheduleMemory(statePath(), "Nuit").lastFired, clock.now());
    }

    void catchUpFiresAMissedOneShotOnce()
    {
        QVERIFY(sv::shared::writeSetting(TraySetting::SchCatchUp, true));
        ScheduleRule rule;
        rule.setStartDate(at("2025-03-14T08:00:00"));
        QVERIFY(saveScheduleTable(tablePath(), {LoadedSchedule{"Une fois", rule, true}}));
        ScheduleMemory memory;
        // Seen the evening before, the 08:00 one-shot was missed. On load it fires once and ends.
        memory.lastSeen = at("2025-03-13T22:00:00");
        QVERIFY(writeScheduleMemory(statePath(), "Une fois", memory));
        TestClock clock(at("2025-03-14T10:00:00"));
        Scheduler s;
        configure(s);
        QVERIFY(s.loadAll());
        QCOMPARE(s.launchLog().count(), 1);
        QCOMPARE(s.at(0).state, RunState::Ended);
        // The tray's end remembers it watched the schedule; a second start fires nothing.
        QVERIFY(s.saveAndStop());
        Scheduler again;
        configure(again);
        QVERIFY(again.loadAll());
        QCOMPARE(again.launchLog().count(), 1);
    }

    // --- session triggers and stale jobs -------------------------------------------------------

    void sessionTriggers_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("balloon");
        // OnLaunch was written for a.sv4 and Dossier/b.sg4, and OnClose for c.sv4. d.sv4 has no
        // flag and appears in neither list.
        QTest::newRow("start") << int(SessionTrigger::Start) << QStringList{"Dossier/b.sg4", "a.sv4"}
                               << TrayText::SessionStart;
        QTest::newRow("close") << int(SessionTrigger::Close) << QStringList{"c.sv4"}
                               << TrayText::SessionClose;
    }

    void sessionTriggers()
    {
        QFETCH(int, which);
        QFETCH(QStringList, expected);
        QFETCH(QString, balloon);
        writeJobFile("a.sv4", QString(), true, false);
        writeJobFile("Dossier/b.sg4", QString(), true, false);
        writeJobFile("c.sv4", QString(), false, true);
        writeJobFile("d.sv4");
        Scheduler s;
        configure(s);
        QString method;
        QStringList entries;
        QString groupPath;
        // The caller replaces the call to the engine. It reads the group file during the call,
        // while it still exists, and strips each entry to its path relative to the copies folder.
        s.setEngineCaller([&](const QString &m, const QVariantList &args, QString *) {
            method = m;
            groupPath = args.value(0).toString();
            sv::shared::GroupFile group(sv::shared::Defaults::Engine);
            if (group.load(groupPath, sv::shared::Defaults::Engine)) {
                for (const auto &e : group.entries)
                    entries << e.path.mid(copiesDir().size() + 1);
            }
            return true;
        });
        QSignalSpy balloons(&s, &Scheduler::balloonRequested);
        // The trigger sends one OpenGroupFile2 call with the group path as its first argument and
        // raises one information balloon.
        QVERIFY(s.runSessionTrigger(SessionTrigger(which)));
        QCOMPARE(method, QStringLiteral("OpenGroupFile2"));
        QCOMPARE(entries, expected);
        QCOMPARE(balloons.size(), 1);
        QCOMPARE(balloons[0][0].toInt(), int(BalloonInfo));
        QCOMPARE(balloons[0][1].toString(), balloon);
        // The engine has answered once the group ran: the file is gone.
        QVERIFY(groupPath.endsWith(".SG4"));
        // By the time runSessionTrigger returns, the group file has been deleted.
        QVERIFY(!QFile::exists(groupPath));
    }

    void sessionTriggerWithNothingFlagged()
    {
        writeJobFile("d.sv4");
        Scheduler s;
        configure(s);
        bool called = false;
        // The assignment sets the flag and returns true as the engine's answer.
        s.setEngineCaller([&](const QString &, const QVariantList &, QString *) { return called = true; });
        QSignalSpy balloons(&s, &Scheduler::balloonRequested);
        // With nothing flagged for the session close, the trigger still succeeds, calls no engine
        // and shows no balloon.
        QVERIFY(s.runSessionTrigger(SessionTrigger::Close));
        QVERIFY(!called);
        QCOMPARE(balloons.size(), 0);
    }

    void staleAlertNamesTheRightJobs()
    {
        // The clock is set to 20 March. With a 7-day limit, LastRun on 1 March is stale and
        // LastRun on 19 March is not.
        TestClock clock(at("2025-03-20T09:00:00"));
        const QString old = sv::shared::FormatStoredDateTime(at("2025-03-01T12:00:00"));
        const QString recent = sv::shared::FormatStoredDateTime(at("2025-03-19T12:00:00"));
        writeJobFile("Nuit/vieux.sv4", old);
        writeJobFile("Nuit/frais.sv4", recent);
        writeJobFile("jamais.sv4");                      // attached, never run
        writeJobFile("demarrage.sv4", old, true, false); // flagged for the session start
        writeJobFile("oublie.sv4", old);                 // neither attached nor flagged
        // This job reaches the schedule only as a member of g.sg4, which is attached below.
        const QString inGroup = writeJobFile("Groupe/membre.sv4", old);
        QVERIFY(sv::shared::WriteGroupFile(copiesDir() + "/g.sg4", {sv::shared::GroupEntry{inGroup, true}},
                                           false, false, false, 0));
        QVERIFY(saveScheduleTable(
            tablePath(), {LoadedSchedule{"Nuit", dailyAt(at("2025-03-01T00:00:00"), 8 * 3600000), true}}));
        // The attached folder Nuit brings in vieux and frais, alongside the never-run file and the
        // group.
        QVERIFY(writeAttachedCopies(assocsPath(), "Nuit", {"Nuit", "jamais.sv4", "g.sg4"}));
        QVERIFY(sv::shared::writeSetting(TraySetting::StaleAlertDays, 7));
        Scheduler s;
        configure(s);
        QSignalSpy balloons(&s, &Scheduler::balloonRequested);
        QVERIFY(s.loadAll());
        QCOMPARE(balloons.size(), 1);
        QCOMPARE(balloons[0][0].toInt(), int(BalloonWarning));
        const QString text = balloons[0][1].toString();
        // Named: the stale and the never-run attached jobs, the stale job flagged for session
        // start, and the stale group member. Not named: the recent job and the stale one that is
        // neither attached nor flagged.
        for (const char *name : {"vieux", "jamais", "demarrage", "membre"})
            QVERIFY2(text.contains(QLatin1String(name)), qPrintable(text));
        for (const char *name : {"frais", "oublie"})
            QVERIFY2(!text.contains(QLatin1String(name)), qPrintable(text));
        // Once a day: not again the same day, again the next day.
        clock.advanceMs(3600000);
        s.poll();
        QCOMPARE(balloons.size(), 1);
        clock.advanceMs(24 * 3600000LL);
        s.poll();
        QCOMPARE(balloons.size(), 2);
        // Off by default.
        QVERIFY(sv::shared::writeSetting(TraySetting::StaleAlertDays, 0));
        Scheduler quiet;
        configure(quiet);
        QSignalSpy none(&quiet, &Scheduler::balloonRequested);
        QVERIFY(quiet.loadAll());
        QCOMPARE(none.size(), 0);
    }
};

// A QCoreApplication-based main without a GUI. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestTraySchedule)
#include "TestTraySchedule.moc"

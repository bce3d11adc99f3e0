/*
 * Keeps the loaded schedules in memory, works out each one's next occurrence from its rule and
 * counts, and arms one single-shot precise timer for the nearest of them. `poll` runs from that
 * timer and from a one-minute clock check. It fires each due schedule: a log row is written, the
 * attached copies are expanded into files and started through the engine, then the firing is
 * recorded in the state file and the schedule moves to its next occurrence or ends. Clock steps
 * and sleeps are found by comparing wall time with monotonic time measured from a base that
 * `rebaseClock` sets, and logind also reports resume. `loadAll` fills the list and starts the
 * timers, and `saveAndStop` records how long each waiting schedule was watched before emptying the
 * list. Session triggers and stale-job warnings use the same copies folder.
 */
#include "Scheduler.h"

#include "Recurrence.h"
#include "ScheduleFiles.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "shared/AutomationClient.h"
#include "shared/GroupFile.h"
#include "shared/LinkFile.h"
#include "shared/ListFiles.h"
#include "shared/SharedProcs.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QSet>
#include <QTimer>
#include <vector>

namespace sv::tray {

using platform::Clock;

namespace {

// The timer is re-armed at least this often, whatever the next occurrence: a QTimer counts
// monotonic time, which stands still while the machine sleeps.
constexpr qint64 kMaxArmMs = 60 * 60 * 1000;
// How often the wall clock is compared with the monotonic clock.
constexpr int kClockCheckMs = 60 * 1000;
// A difference between the two clocks above this is a change of the clock or a sleep.
constexpr qint64 kJumpToleranceMs = 2000;

// An occurrence passed by a change of the clock or a sleep less than this long ago still fires.
constexpr qint64 kLateGraceMs = 5 * 60 * 1000;

// The logind bus name, object and interface used to subscribe to `PrepareForSleep`.
const QString kLogin1Service = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kLogin1Manager = QStringLiteral("org.freedesktop.login1.Manager");

// Used unless `setEngineCaller` installs another one. It waits for the engine's answer with no
// timeout, and `runSessionTrigger` relies on that to delete its group file afterwards.
bool defaultEngineCaller(const QString &method, const QVariantList &args, QString *error)
{
    return shared::CallEngine(method, args, nullptr, error, shared::kEngineNoTimeout, true);
}

// Only the last path component, so the firing row lists bare file names.
QString fileNameOf(const QString &path)
{
    return shared::LastPathComponent(path);
}

} // namespace

// The schedules are owned through `unique_ptr`, so each `Schedule` keeps its address while the
// vector grows or loses other entries. `poll`, `timeChanged` and `catchUpAtStart` depend on this
// when they hold raw pointers across firings.
struct Scheduler::Private
{
    std::vector<std::unique_ptr<Schedule>> schedules;
    QString tablePath;
    QString copiesFilePath;
    QString copiesDir;
    QString launchLogPath;
    QString statePath;
    // Until `setPaths` is called, every path accessor returns the default location instead.
    bool pathsSet = false;
    EngineCaller engineCaller = defaultEngineCaller;
    LaunchLog log;
    // Group files written by `runTaggedCopies` for firings with several files. They are deleted
    // only in the destructor.
    QStringList tempGroups;
    QTimer *timer = nullptr;
    QTimer *clockCheck = nullptr;
    // The nearest occurrence found by the last `armTimer`. It is invalid when no schedule waits.
    QDateTime wakeUp;
    // A wall time and a monotonic count taken together. `clockJumped` measures drift from this
    // pair.
    QDateTime baseWall;
    qint64 baseMono = 0;
    // The date of the last stale-job check. It stays invalid until `loadAll`, so `poll` does no
    // stale check before that.
    QDate lastStaleCheck;
    // Set while `poll` or `handleTimeChange` runs, so a nested call made from a firing's signals
    // returns at once.
    bool polling = false;
};

// Neither timer is started here. `loadAll` or `armTimer` starts them, and the first drift check is
// measured from this base.
Scheduler::Scheduler(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->timer = new QTimer(this);
    d->timer->setSingleShot(true);
    d->timer->setTimerType(Qt::PreciseTimer);
    connect(d->timer, &QTimer::timeout, this, &Scheduler::poll);
    d->clockCheck = new QTimer(this);
    d->clockCheck->setInterval(Clock::intervalMs(kClockCheckMs));
    connect(d->clockCheck, &QTimer::timeout, this, &Scheduler::poll);
    rebaseClock();
    // Resume from sleep re-arms at once where logind tells it; the periodic check covers the rest.
    QDBusConnection system = QDBusConnection::systemBus();
    // Without a system bus, a resume is noticed only by the one-minute clock check.
    if (system.isConnected())
        system.connect(kLogin1Service, kLogin1Path, kLogin1Manager, QStringLiteral("PrepareForSleep"), this,
                       SLOT(onPrepareForSleep(bool)));
}

// Removes every group file made during the object's life. The files are deleted whether or not the
// runs they started have finished.
Scheduler::~Scheduler()
{
    for (const QString &group : std::as_const(d->tempGroups))
        shared::RemoveTempGroup(group);
}

void Scheduler::setPaths(const QString &tablePath, const QString &copiesFilePath, const QString &copiesDir,
                         const QString &launchLogPath, const QString &statePath)
{
    d->tablePath = tablePath;
    d->copiesFilePath = copiesFilePath;
    d->copiesDir = copiesDir;
    d->launchLogPath = launchLogPath;
    d->statePath = statePath;
    d->pathsSet = true;
}

QString Scheduler::tablePath() const
{
    // The same fallback applies to the four accessors below.
    return d->pathsSet ? d->tablePath : scheduleTablePath();
}

QString Scheduler::copiesFilePath() const
{
    return d->pathsSet ? d->copiesFilePath : scheduleCopiesPath();
}

QString Scheduler::copiesDir() const
{
    return d->pathsSet ? d->copiesDir : shared::GetCopiesDir();
}

QString Scheduler::launchLogPath() const
{
    return d->pathsSet ? d->launchLogPath : LaunchLog::defaultPath();
}

QString Scheduler::statePath() const
{
    return d->pathsSet ? d->statePath : scheduleStatePath();
}

void Scheduler::setEngineCaller(EngineCaller caller)
{
    // An empty caller puts the default back, so `d->engineCaller` is never empty.
    d->engineCaller = caller ? std::move(caller) : EngineCaller(defaultEngineCaller);
}

// --- start and end ------------------------------------------------------------------------------

bool Scheduler::loadAll(QString *error)
{
    // The list is cleared without `stopSchedule`, so nothing from the previous schedules survives.
    // Schedules are re-added in file order, and the active ones are started afresh from the
    // present moment.
    d->log.load(launchLogPath());
    d->timer->stop();
    d->schedules.clear();
    QList<LoadedSchedule> loaded;
    // A read that fails part way still leaves the schedules read before the failing one. They are
    // loaded and started, and `ok` is passed on at the end.
    const bool ok = loadScheduleTable(tablePath(), &loaded, error);
    std::vector<Schedule *> started;
    for (const LoadedSchedule &l : std::as_const(loaded)) {
        Schedule s;
        s.name = l.name;
        s.rule = l.rule;
        const int index = addSchedule(s);
        if (l.active) {
            startSchedule(index);
            started.push_back(d->schedules[index].get());
        } else {
            // Stays stopped, and is stored with `Active` "0" again.
            d->schedules[index]->state = RunState::Ended;
        }
    }
    // The clock base is set again after loading, so the time spent loading is not mistaken for a
    // jump.
    rebaseClock();
    // Catch-up is tried only for schedules started here, not for stopped ones.
    if (shared::readSetting(TraySetting::SchCatchUp))
        catchUpAtStart(started);
    // This also records today's date, which enables the daily recheck in `poll`.
    checkStaleJobs();
    armTimer();
    // The clock check runs even when no schedule waits.
    d->clockCheck->start();
    return ok;
}

bool Scheduler::saveAndStop(QString *error)
{
    // The returned result is only that of saving the log. Failures to write the state file are not
    // reported.
    const bool saved = saveLaunchLog(error);
    const QDateTime now = Clock::now();
    const QString state = statePath();
    for (const auto &s : d->schedules) {
        // Only waiting schedules get `lastSeen`, which `catchUpAtStart` uses on the next load.
        // Paused, stopped and ended schedules keep their old values.
        if (s->state == RunState::Waiting) {
            ScheduleMemory memory = readScheduleMemory(state, s->name);
            memory.lastSeen = now;
            writeScheduleMemory(state, s->name, memory);
        }
    }
    // Stopping from the back keeps each index valid. Every stop re-arms the timer against the
    // shrinking list.
    while (!d->schedules.empty()) {
        stopSchedule(static_cast<int>(d->schedules.size()) - 1);
        d->schedules.pop_back();
    }
    d->timer->stop();
    d->clockCheck->stop();
    d->wakeUp = QDateTime();
    return saved;
}

// --- the schedules -------------------------------------------------------------------------------

int Scheduler::count() const
{
    return static_cast<int>(d->schedules.size());
}

const Schedule &Scheduler::at(int index) const
{
    // `vector::at` throws `std::out_of_range` for an index outside 0..count()-1.
    return *d->schedules.at(static_cast<size_t>(index));
}

Schedule &Scheduler::at(int index)
{
    return *d->schedules.at(static_cast<size_t>(index));
}

QStringList Scheduler::names() const
{
    QStringList list;
    for (const auto &s : d->schedules)
        list.append(s->name);
    return list;
}

// The comparison ignores case, so "Daily" finds "daily". The first match wins, and -1 means no
// match.
int Scheduler::indexOf(const QString &name) const
{
    for (size_t i = 0; i < d->schedules.size(); ++i) {
        if (d->schedules[i]->name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Matches by address. Callers use it to learn whether a schedule they hold a pointer to is still
// in the list.
int Scheduler::indexOfSchedule(const Schedule *schedule) const
{
    for (size_t i = 0; i < d->schedules.size(); ++i) {
        if (d->schedules[i].get() == schedule)
            return static_cast<int>(i);
    }
    return -1;
}

// Stores a copy of the schedule with a fresh state, zeroed counts and no occurrence, at the end of
// the list. No file is written.
int Scheduler::addSchedule(const Schedule &schedule)
{
    auto s = std::make_unique<Schedule>(schedule);
    s->state = RunState::NotStarted;
    s->counts.reset();
    s->nextOccurrence = QDateTime();
    d->schedules.push_back(std::move(s));
    return count() - 1;
}

// A schedule being fired cannot be restarted. A schedule whose rule yields no occurrence after now
// still returns true, but it is left `Ended`.
bool Scheduler::startSchedule(int index, QString *error)
{
    if (index < 0 || index >= count())
        return false;
    Schedule &s = at(index);
    if (s.state == RunState::Triggered || s.state == RunState::Executing) {
        if (error)
            *error = ScheduleError::CannotRestart;
        return false;
    }
    // A paused schedule resumes where it was; any other starts afresh, its counts back to 0.
    if (s.state != RunState::Paused)
        s.counts.reset();
    const std::optional<QDateTime> next = nextOccurrence(s.rule, s.counts, Clock::now());
    s.nextOccurrence = next.value_or(QDateTime());
    s.state = next ? RunState::Waiting : RunState::Ended;
    armTimer();
    return true;
}

// Paused schedules keep their counts, and `startSchedule` later searches for the next occurrence
// from the moment it resumes.
void Scheduler::pauseSchedule(int index)
{
    if (index < 0 || index >= count())
        return;
    Schedule &s = at(index);
    s.state = RunState::Paused;
    s.nextOccurrence = QDateTime();
    armTimer();
}

// Only the in-memory state changes. The files and the state memory keep the schedule.
void Scheduler::stopSchedule(int index)
{
    if (index < 0 || index >= count())
        return;
    Schedule &s = at(index);
    s.state = RunState::NotStarted;
    s.nextOccurrence = QDateTime();
    armTimer();
}

// The copies and the memory are read under the old name before its sections are erased. Afterwards
// the table has no section for either name until `saveTable` writes one. The result is false if
// the erase or the copies write failed, while failed memory writes are ignored.
bool Scheduler::renameSchedule(int index, const QString &newName, QString *error)
{
    if (index < 0 || index >= count())
        return false;
    Schedule &s = at(index);
    const QString oldName = s.name;
    const QStringList copies = attachedCopies(oldName);
    const ScheduleMemory memory = readScheduleMemory(statePath(), oldName);
    bool ok = eraseScheduleSections(tablePath(), copiesFilePath(), oldName, error);
    eraseScheduleMemory(statePath(), oldName);
    s.name = newName;
    if (!copies.isEmpty() && !setAttachedCopies(newName, copies, error))
        ok = false;
    writeScheduleMemory(statePath(), newName, memory);
    return ok;
}

// Unlike `removeSchedule`, this leaves every file untouched.
void Scheduler::discardSchedule(int index)
{
    if (index < 0 || index >= count())
        return;
    d->schedules.erase(d->schedules.begin() + index);
    armTimer();
}

// The file sections are erased even when no schedule of that name is loaded. The name lookup
// ignores case.
bool Scheduler::removeSchedule(const QString &name, QString *error)
{
    const bool ok = eraseScheduleSections(tablePath(), copiesFilePath(), name, error);
    eraseScheduleMemory(statePath(), name);
    const int index = indexOf(name);
    if (index >= 0) {
        stopSchedule(index);
        d->schedules.erase(d->schedules.begin() + index);
        armTimer();
    }
    return ok;
}

bool Scheduler::saveTable(QString *error)
{
    QList<LoadedSchedule> list;
    for (const auto &s : d->schedules)
        list.append(LoadedSchedule{s->name, s->rule, s->isActive()});
    return saveScheduleTable(tablePath(), list, error);
}

QStringList Scheduler::attachedCopies(const QString &name) const
{
    return readAttachedCopies(copiesFilePath(), name);
}

bool Scheduler::setAttachedCopies(const QString &name, const QStringList &copies, QString *error)
{
    return writeAttachedCopies(copiesFilePath(), name, copies, error);
}

bool Scheduler::deleteAfterFiring(const QString &name) const
{
    return readScheduleMemory(statePath(), name).deleteAfterFiring;
}

// Reads the memory, changes the flag and writes it back, so `lastFired` and `lastSeen` are kept.
void Scheduler::setDeleteAfterFiring(const QString &name, bool on)
{
    ScheduleMemory memory = readScheduleMemory(statePath(), name);
    memory.deleteAfterFiring = on;
    writeScheduleMemory(statePath(), name, memory);
}

// --- firing --------------------------------------------------------------------------------------

void Scheduler::poll()
{
    if (d->polling)
        return;
    // The guard resets `polling` to false on every way out of the function.
    QScopedValueRollback<bool> guard(d->polling, true);
    // After a jump the usual due check is replaced by `timeChanged`. Without one, the base is
    // renewed each time, so drift is measured only from the last poll.
    if (clockJumped()) {
        timeChanged();
    } else {
        rebaseClock();
        // Each due schedule in turn; the list may change under a firing (a schedule that removes
        // itself once run), so the pointers are taken first and checked again.
        std::vector<Schedule *> due;
        const QDateTime now = Clock::now();
        for (const auto &s : d->schedules) {
            if (s->state == RunState::Waiting && s->nextOccurrence.isValid() && s->nextOccurrence <= now)
                due.push_back(s.get());
        }
        for (Schedule *s : due) {
            if (indexOfSchedule(s) >= 0 && s->state == RunState::Waiting)
                handleDue(s);
        }
    }
    // The stale check runs again the first time `poll` sees a new day.
    const QDate today = Clock::now().date();
    if (d->lastStaleCheck.isValid() && today != d->lastStaleCheck)
        checkStaleJobs();
    armTimer();
}

void Scheduler::handleDue(Schedule *s)
{
    s->state = RunState::Triggered;
    // The occurrence is kept before `nextOccurrence` is overwritten. The counts record its date,
    // not today's date.
    const QDateTime occurrence = s->nextOccurrence;
    s->state = RunState::Executing;
    s->counts.record(LocalMoment::fromDateTime(occurrence).date);
    // The next occurrence after the present moment: a firing handled late does not fire again
    // for the occurrences it was late for.
    const QDateTime now = Clock::now();
    const std::optional<QDateTime> next = nextOccurrence(s->rule, s->counts, qMax(now, occurrence));
    s->nextOccurrence = next.value_or(QDateTime());
    // The index is looked up again because `fire` works by index.
    const int index = indexOfSchedule(s);
    fire(index);
    afterFiring(s);
}

void Scheduler::afterFiring(Schedule *s)
{
    // The schedule may have been removed while its copies were being started.
    if (indexOfSchedule(s) < 0)
        return;
    const QString name = s->name;
    ScheduleMemory memory = readScheduleMemory(statePath(), name);
    // `lastFired` is the moment the firing was handled, not the occurrence. `catchUpAtStart`
    // compares against this value.
    memory.lastFired = Clock::now();
    writeScheduleMemory(statePath(), name, memory);
    s->state = s->nextOccurrence.isValid() ? RunState::Waiting : RunState::Ended;
    // `scheduleFired` is sent before any removal, while the name is still in the list.
    emit scheduleFired(name);
    if (s->state == RunState::Ended && memory.deleteAfterFiring) {
        QString error;
        // `removeSchedule` destroys `*s`, so only the copied `name` is used after it.
        // `scheduleRemoved` is sent even when the file erase reported an error.
        if (!removeSchedule(name, &error))
            emit firingError(error);
        emit scheduleRemoved(name);
    }
}

QDateTime Scheduler::nextWakeUp() const
{
    return d->wakeUp;
}

bool Scheduler::timerArmed() const
{
    return d->timer->isActive();
}

void Scheduler::armTimer()
{
    QDateTime nearest;
    for (const auto &s : d->schedules) {
        if (s->state == RunState::Waiting && s->nextOccurrence.isValid() &&
            (!nearest.isValid() || s->nextOccurrence < nearest))
            nearest = s->nextOccurrence;
    }
    d->wakeUp = nearest;
    if (!nearest.isValid()) {
        d->timer->stop();
        return;
    }
    // The delay is clamped to 0..kMaxArmMs, which also keeps it within `int`. For example, an
    // occurrence 3 hours away arms 1 hour. That poll finds nothing due and arms the remaining 2
    // hours. An occurrence already past arms 0.
    const qint64 ms = qBound<qint64>(0, Clock::now().msecsTo(nearest), kMaxArmMs);
    d->timer->start(static_cast<int>(ms));
    // Something waits: watch the clock for changes and sleeps.
    if (!d->clockCheck->isActive())
        d->clockCheck->start();
}

void Scheduler::fire(int index)
{
    if (index < 0 || index >= count())
        return;
    // Scheduling switched off leaves no trace of the firing.
    if (!shared::readSetting(shared::Setting::SchActive))
        return;
    const QString name = at(index).name;
    const QStringList files = filesToRun(name);
    QString list;
    // With two files the row lists them as "a.x,b.y.". With none it shows the `NoCopy` text and
    // nothing is started.
    if (files.isEmpty()) {
        list = TrayText::NoCopy;
    } else {
        QStringList names;
        for (const QString &f : files)
            names.append(fileNameOf(f));
        list = names.join(QLatin1Char(',')) + QLatin1Char('.');
    }
    d->log.add(LaunchLog::firingRow(Clock::now(), TrayText::FiringMessage.arg(name, list)));
    // The new row is the last one, so its index is `count() - 1`.
    emit messageAdded(d->log.count() - 1);
    // An error is reported only when there were files and none of them could be started.
    if (!files.isEmpty() && runTaggedCopies(files).isEmpty())
        emit firingError(QString::fromUtf8("La planification <%1> n'a pas pu lancer ses copies.").arg(name));
}

QStringList Scheduler::filesToRun(const QString &name) const
{
    return expandAttachedCopies(copiesDir(), attachedCopies(name));
}

// A single file is started directly. Several files are gathered into a temporary group file, which
// is started instead. The return value is the started path, or empty when nothing was started.
QString Scheduler::runTaggedCopies(const QStringList &files)
{
    if (files.isEmpty())
        return QString();
    QString target = files.first();
    if (files.size() > 1) {
        QString error;
        target = shared::WriteTempGroup(files, &error);
        if (target.isEmpty())
            return QString();
        d->tempGroups.append(target);
    }
    // Started detached; a start that fails is not the schedule's business (the engine reports
    // its own runs), but the path is returned only when the start was made.
    if (!shared::StartEngineFile(target))
        return QString();
    return target;
}

QStringList Scheduler::temporaryGroupFiles() const
{
    return d->tempGroups;
}

// --- clock changes and sleep -------------------------------------------------------------------

void Scheduler::rebaseClock()
{
    d->baseWall = Clock::now();
    d->baseMono = Clock::elapsedMs();
}

bool Scheduler::clockJumped() const
{
    // The expected wall time is the base plus the monotonic time elapsed since then. For example:
    // base 12:00:00, 60 000 ms elapsed, so 12:01:00 is expected. If the wall clock reads 12:31:00,
    // the difference is far above 2000 ms, so a jump is reported.
    const qint64 expected = d->baseWall.toMSecsSinceEpoch() + (Clock::elapsedMs() - d->baseMono);
    return qAbs(Clock::now().toMSecsSinceEpoch() - expected) > kJumpToleranceMs;
}

// Unlike `poll`, this always treats the moment as a clock change, without asking `clockJumped`.
void Scheduler::handleTimeChange()
{
    if (d->polling)
        return;
    QScopedValueRollback<bool> guard(d->polling, true);
    timeChanged();
    armTimer();
}

void Scheduler::timeChanged()
{
    rebaseClock();
    const QDateTime now = Clock::now();
    const bool catchUp = shared::readSetting(TraySetting::SchCatchUp);
    std::vector<Schedule *> waiting;
    for (const auto &s : d->schedules) {
        if (s->state == RunState::Waiting)
            waiting.push_back(s.get());
    }
    for (Schedule *s : waiting) {
        if (indexOfSchedule(s) < 0 || s->state != RunState::Waiting)
            continue;
        // For example, an occurrence at 08:00 seen at 08:03 is within the grace and fires. Seen at
        // 09:00 without catch-up, it is skipped, and the next occurrence is searched from 09:00.
        const bool passed = s->nextOccurrence.isValid() && s->nextOccurrence <= now;
        // An occurrence that came due a moment ago (a small step of the clock, a short sleep) is
        // simply late; one missed longer ago fires only with the catch-up, and then once, never
        // once per missed occurrence.
        if (passed && (catchUp || s->nextOccurrence.msecsTo(now) <= kLateGraceMs)) {
            handleDue(s);
            continue;
        }
        // The counts are left unchanged. After the clock is set back, this search from the new now
        // can give an earlier occurrence than before.
        const std::optional<QDateTime> next = nextOccurrence(s->rule, s->counts, now);
        s->nextOccurrence = next.value_or(QDateTime());
        if (!next)
            s->state = RunState::Ended;
    }
}

// logind sends true before sleeping and false after resume. Only the resume is acted on.
void Scheduler::onPrepareForSleep(bool sleeping)
{
    if (!sleeping)
        handleTimeChange();
}

void Scheduler::catchUpAtStart(const std::vector<Schedule *> &started)
{
    const QDateTime now = Clock::now();
    for (Schedule *s : started) {
        const int index = indexOfSchedule(s);
        if (index < 0)
            continue;
        const ScheduleMemory memory = readScheduleMemory(statePath(), s->name);
        // The last moment the tray is known to have watched this schedule; a schedule it never
        // watched has nothing to catch up.
        const QDateTime since = qMax(memory.lastFired, memory.lastSeen);
        // `missedOccurrence` decides whether any occurrence of the rule fell between `since` and
        // now.
        if (!since.isValid() || !missedOccurrence(s->rule, since, now))
            continue;
        // Once, never once per missed occurrence; the counts of the end rules are not touched.
        const RunState state = s->state;
        s->state = RunState::Executing;
        fire(index);
        s->state = state;
        afterFiring(s);
    }
}

// --- session triggers ----------------------------------------------------------------------------

bool Scheduler::runSessionTrigger(SessionTrigger which, QString *error)
{
    // No static runs for this event means success, with no balloon shown.
    const QStringList files = shared::CollectStaticRuns(
        copiesDir(), which == SessionTrigger::Start ? shared::StaticOnLaunch : shared::StaticOnClose);
    if (files.isEmpty())
        return true;
    emit balloonRequested(BalloonInfo,
                          which == SessionTrigger::Start ? TrayText::SessionStart : TrayText::SessionClose);
    // When the group file cannot be written, `error` holds the reason from `WriteTempGroup` and
    // nothing is run.
    const QString group = shared::WriteTempGroup(files, error);
    if (group.isEmpty())
        return false;
    // The engine answers once the group has run, so the file can go then.
    const bool ok = d->engineCaller(QStringLiteral("OpenGroupFile2"), {group}, error);
    // The group file is removed whether or not the call succeeded.
    shared::RemoveTempGroup(group);
    return ok;
}

// --- stale jobs ----------------------------------------------------------------------------------

QStringList Scheduler::staleJobs(int days, const QDateTime &now) const
{
    QStringList entries;
    // Gathers every schedule's run files plus the launch and close static runs.
    for (const auto &s : d->schedules)
        entries += filesToRun(s->name);
    entries += shared::CollectStaticRuns(copiesDir(), shared::StaticOnLaunch);
    entries += shared::CollectStaticRuns(copiesDir(), shared::StaticOnClose);

    QStringList jobs;
    QSet<QString> seen;
    // Only job file paths are kept, deduplicated by exact path string in first-seen order.
    const auto addJob = [&](const QString &path) {
        if (shared::IsJobFilePath(path) && !seen.contains(path)) {
            seen.insert(path);
            jobs.append(path);
        }
    };
    for (const QString &entry : std::as_const(entries)) {
        QString path = entry;
        // A link is replaced by its target. A group is expanded one level, and a group that fails
        // to load adds nothing.
        if (shared::IsLinkFilePath(path))
            path = shared::ReadLinkTarget(path);
        if (shared::IsGroupFilePath(path)) {
            shared::GroupFile group(shared::Defaults::Engine);
            if (group.load(path, shared::Defaults::Engine)) {
                for (const shared::GroupEntry &e : std::as_const(group.entries))
                    addJob(shared::ResolveCopyPath(e.path));
            }
            continue;
        }
        addJob(path);
    }

    QStringList stale;
    // For example, with 7 days and now on the 20th at 12:00, the limit is the 13th at 12:00. A
    // last run on the 12th, or no readable `LastRun`, makes the job stale. A job file that no
    // longer exists is skipped.
    const QDateTime limit = now.addDays(-days);
    for (const QString &job : std::as_const(jobs)) {
        const platform::IniFile ini(job);
        if (!ini.exists())
            continue;
        const QDateTime lastRun =
            shared::ParseStoredDateTime(ini.readString(QStringLiteral("Infos"), QStringLiteral("LastRun")));
        if (!lastRun.isValid() || lastRun < limit)
            stale.append(job);
    }
    return stale;
}

void Scheduler::checkStaleJobs()
{
    const QDateTime now = Clock::now();
    // The date is recorded before the setting is checked, so a disabled alert is not rechecked
    // until the next day.
    d->lastStaleCheck = now.date();
    const int days = shared::readSetting(TraySetting::StaleAlertDays);
    // A day count of zero or less switches the alert off.
    if (days <= 0)
        return;
    const QStringList stale = staleJobs(days, now);
    if (stale.isEmpty())
        return;
    QStringList names;
    for (const QString &job : stale)
        names.append(shared::JobDisplayName(job));
    emit balloonRequested(BalloonWarning,
                          QString::fromUtf8("Ces copies n'ont pas été exécutées depuis plus de "
                                            "%1 jour(s) : %2.")
                              .arg(days)
                              .arg(names.join(QStringLiteral(", "))));
}

LaunchLog &Scheduler::launchLog()
{
    return d->log;
}

const LaunchLog &Scheduler::launchLog() const
{
    return d->log;
}

bool Scheduler::saveLaunchLog(QString *error) const
{
    // Saves to the same path that `loadAll` loads the log from.
    return d->log.save(launchLogPath(), error);
}

} // namespace sv::tray

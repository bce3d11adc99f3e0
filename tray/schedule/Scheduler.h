#pragma once

// The tray's scheduled events: the schedules, their firing, the launch log and the session
// triggers, without any window. One QTimer is armed for the nearest next occurrence; a cheap
// periodic check compares the wall clock with the monotonic clock so that a clock change or a
// sleep of the machine re-arms it, and logind's PrepareForSleep(false) does the same at once when
// the system bus is there.
//
// Time goes through platform::Clock: tests move a TestClock and call poll().

#include "shared/FastReg.h"
#include "tray/schedule/LaunchLog.h"
#include "tray/schedule/Schedule.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace sv::tray {

// Balloon kinds, as the tray shows them.
enum BalloonKind : int
{
    BalloonError = 1,
    BalloonInfo = 2,
    BalloonWarning = 3
};

enum class SessionTrigger : int
{
    Start = 0, // `OnLaunch`
    Close = 1  // `OnClose`
};

// Settings of the Config key read here (SchActive is shared::Setting::SchActive).
namespace TraySetting {
// Fire once, when the tray starts or the machine resumes, a schedule whose due occurrence was
// missed while the tray was not running or the machine slept.
inline constexpr shared::BoolSetting SchCatchUp{"SchCatchUp", false};
// Warn, at start and once a day, about the scheduled jobs whose last run is older than this many
// days; 0 = off.
inline constexpr shared::IntSetting StaleAlertDays{"StaleAlertDays", 0};
} // namespace TraySetting

// Texts shown by the scheduler.
namespace TrayText {
inline const QString NoCopy = QStringLiteral("(aucune copie).");
inline const QString FiringMessage = QStringLiteral("Planification <%1> : %2");
inline const QString SessionStart =
    QString::fromUtf8("La sauvegarde des éléments au démarrage est en cours...");
inline const QString SessionClose =
    QString::fromUtf8("La sauvegarde des éléments à la fermeture est en cours...");
} // namespace TrayText

class Scheduler : public QObject
{
    Q_OBJECT

public:
    // Calls a method of the engine's automation object; the default is shared::CallEngine,
    // waiting for the answer while the tray's events keep flowing.
    using EngineCaller = std::function<bool(const QString &method, const QVariantList &args, QString *error)>;

    explicit Scheduler(QObject *parent = nullptr);
    // Deletes the temporary group files of its firings still on disc.
    ~Scheduler() override;
    Scheduler(const Scheduler &) = delete;
    Scheduler &operator=(const Scheduler &) = delete;

    // Where the files live; the defaults are the configuration folder, the copies folder and the
    // state folder of the suite. Set before loadAll().
    void setPaths(const QString &tablePath, const QString &copiesFilePath, const QString &copiesDir,
                  const QString &launchLogPath, const QString &statePath);
    QString tablePath() const;
    QString copiesFilePath() const;
    QString copiesDir() const;
    QString launchLogPath() const;
    QString statePath() const;

    void setEngineCaller(EngineCaller caller);

    // --- start and end ----------------------------------------------------------------------
    // Reads the launch log, loads the table and starts every active schedule. On a load error
    // the schedules before the faulty one are kept and started, the error text is returned in
    // `error` and false; the tray shows it. Then fires the missed occurrences once when
    // SchCatchUp is on, and runs the stale-job check.
    bool loadAll(QString *error = nullptr);
    // Writes the launch log, then stops and forgets every schedule, last first.
    bool saveAndStop(QString *error = nullptr);

    // --- the schedules, in table order ---------------------------------------------------------
    int count() const;
    const Schedule &at(int index) const;
    // The live schedule the editor works on: pause it, change its rule, then start it again.
    Schedule &at(int index);
    QStringList names() const;
    // Index of the schedule whose name equals `name` ignoring case, -1 if none.
    int indexOf(const QString &name) const;

    // Appends a schedule (not started) and returns its index.
    int addSchedule(const Schedule &schedule);
    // Starts (or restarts) the schedule: a paused one resumes from its next occurrence, any other
    // is reset first (counts back to 0). Refused with "Cannot restart: ..." while it is being
    // triggered or executing. A schedule with no further occurrence ends.
    bool startSchedule(int index, QString *error = nullptr);
    void pauseSchedule(int index);
    // Stops the schedule (not started, no next occurrence).
    void stopSchedule(int index);
    // Erases the old name's sections in both files, renames the schedule and moves its attached
    // copies and remembered state to the new name. The caller saves the table afterwards.
    bool renameSchedule(int index, const QString &newName, QString *error = nullptr);
    // Forgets the schedule without touching the files (a new schedule whose editor was cancelled).
    void discardSchedule(int index);
    // Erases the name's section in both files, then stops and forgets the schedule of that name.
    bool removeSchedule(const QString &name, QString *error = nullptr);
    // Writes the table whole.
    bool saveTable(QString *error = nullptr);

    // Attached copies (paths relative to the copies folder) of a schedule, from `assocs2.sch`.
    QStringList attachedCopies(const QString &name) const;
    bool setAttachedCopies(const QString &name, const QStringList &copies, QString *error = nullptr);

    // The box "delete this schedule once it has run", kept in the state folder.
    bool deleteAfterFiring(const QString &name) const;
    void setDeleteAfterFiring(const QString &name, bool on);

    // --- firing -------------------------------------------------------------------------------
    // Handles the clock: re-arms after a clock change or a sleep, fires every schedule that is
    // due, and arms the timer for the nearest next occurrence. The timer calls it.
    void poll();
    // The moment the timer is armed for (invalid when no schedule waits).
    QDateTime nextWakeUp() const;
    bool timerArmed() const;
    // Runs the firing handler of the schedule now (the schedule that came due).
    void fire(int index);
    // The files to start for a schedule's attached copies.
    QStringList filesToRun(const QString &name) const;
    // Starts the engine on the files: one file directly, several through a temporary group file
    // deleted when the scheduler ends. Returns the path the engine was started on (empty when
    // nothing was started).
    QString runTaggedCopies(const QStringList &files);
    QStringList temporaryGroupFiles() const;

    // The machine came back from sleep (logind), or the clock was changed: every waiting
    // schedule gets its next occurrence after the present moment. One whose occurrence passed
    // meanwhile fires once when that was less than five minutes ago or SchCatchUp is on, and is
    // otherwise moved on without firing.
    void handleTimeChange();

    // --- session triggers ---------------------------------------------------------------------
    // Runs every file of the copies folder flagged for this trigger as one group through the
    // engine's automation object. Returns false with a text when the engine could not be asked.
    bool runSessionTrigger(SessionTrigger which, QString *error = nullptr);

    // --- stale jobs -----------------------------------------------------------------------------
    // The jobs (".sv4", full paths) attached to a schedule or flagged for a session trigger,
    // directly, through a folder or inside a group file, whose `LastRun` is older than `days`
    // days before `now` or missing.
    QStringList staleJobs(int days, const QDateTime &now) const;
    // When StaleAlertDays is above 0: a warning balloon naming the stale jobs.
    void checkStaleJobs();

    LaunchLog &launchLog();
    const LaunchLog &launchLog() const;
    bool saveLaunchLog(QString *error = nullptr) const;

signals:
    void balloonRequested(int kind, const QString &text);
    // A row was added to the launch log (its index).
    void messageAdded(int row);
    void scheduleFired(const QString &name);
    // A schedule with the box "delete this schedule once it has run" ended and removed itself
    // (its sections in both files are gone).
    void scheduleRemoved(const QString &name);
    // An error inside a firing; the schedule still moves on.
    void firingError(const QString &text);

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    void armTimer();
    void rebaseClock();
    bool clockJumped() const;
    void timeChanged();
    void handleDue(Schedule *schedule);
    void catchUpAtStart(const std::vector<Schedule *> &started);
    void afterFiring(Schedule *schedule);
    int indexOfSchedule(const Schedule *schedule) const;

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace sv::tray

#pragma once

#include "engine/core/StoragePhases.h"
#include "shared/JobOptions.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace sv::engine {

class EngineUi;
struct TDuvarelRec;

// Versions of a job whose target changes from run to run (a target holding path variables such
// as a date, a blank target chosen at each start, a dated archive name): every completed run is
// one version, recorded in the job file's `CopyList` (key = the run's start date-time as stored
// text, value = the expanded target folder), and the oldest versions are deleted automatically,
// by number or by age (AutoDelete/Mode, Param), before or after the run (AutoDelete/BeforeCopy).
//
// The list lives only in the job file and every change is written at once, through the job
// file's CopyList operations.
//
// Deleting a version removes a whole folder, so a folder is deleted only when all of these hold:
// it is recorded in `CopyList`; it is an absolute path without ".." parts; the job's raw target
// holds a path variable and the folder matches that target with each variable standing for some
// text (a blank raw target, chosen at each start, has no pattern to match); it is not the folder
// this run writes into; and it neither is nor contains the root, the home folder, the suite's
// folders, a source of the job, the job file or another recorded version. A folder that fails is
// left alone and keeps its entry.

// The moment of an automatic deletion.
enum class VersionPhase
{
    BeforeRun,
    AfterRun,
};

// The job's target is dynamic: its raw target holds "%SV_" (any case) or is blank, its archive
// name holds "%SV_", or the target was chosen when the run started.
bool IsDynamicTarget(const TDuvarelRec &rec);

// Drops every entry whose folder no longer exists; returns the entries kept, in file order.
QList<shared::CopyListEntry> VersionsPrune(const QString &jobFile);

// Records the run as a version (after a run that went through to its end): nothing for a fixed
// target; otherwise the list is pruned, then, unless the run was marked as not a version, the
// destination is added with the run's start time as key, unless an entry already names the
// folder (without regard to case): one folder is one version. True when an entry was added.
bool VersionRecord(const TDuvarelRec &rec, const QString &jobFile, const QString &destination);

// The entry with the earliest date before `now`, walking the entries in order; entries whose
// key does not parse are skipped. No such entry: an entry with an empty folder.
shared::CopyListEntry VersionOldest(const QList<shared::CopyListEntry> &entries, const QDateTime &now);

// Whether the recorded folder may be deleted as a version of the job (see above); `entries` are
// all the recorded versions. `reason` receives why not.
bool IsDeletableVersion(const QString &folder, const TDuvarelRec &rec,
                        const QList<shared::CopyListEntry> &entries, QString *reason = nullptr);

// The automatic deletion of old versions at one moment of the run. Acts only when AutoDelete/Use
// is set, the moment matches AutoDelete/BeforeCopy and the run was not marked as not a version.
// By number (Mode 0): when more than Param - 1 (before the run) or Param (after it) versions are
// recorded, the oldest is deleted (one per moment). By age (any other Mode): every version whose
// age in whole hours is greater than Param is deleted. Ages come from the engine's clock. The
// versions counted are the recorded folders that belong to the job (the folder of this run
// included); only those that pass IsDeletableVersion are deleted. Returns the number of versions
// deleted; `deleted` (may be null) receives their folders. `ui` shows the wait window (the
// installed EngineUi when null).
int VersionsDelete(const QString &jobFile, VersionPhase phase, const TDuvarelRec &rec, EngineUi *ui = nullptr,
                   QStringList *deleted = nullptr);

// The run's versions phase: the automatic deletion before or after the run and the record of a
// complete run, for the run's job file (the record's job file path).
class AutoDeletePhase final : public VersionsPhase
{
public:
    explicit AutoDeletePhase(EngineUi *ui = nullptr) : m_ui(ui) {}
    bool available() const override { return true; }
    void deleteOldVersions(TDuvarelRec &rec, bool beforeRun) override;
    // VersionRecord with the record's job file and expanded target.
    void recordRunVersion(const TDuvarelRec &rec) override;

private:
    EngineUi *m_ui = nullptr;
};

} // namespace sv::engine

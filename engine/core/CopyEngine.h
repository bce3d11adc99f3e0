#pragma once

#include "CopyHooks.h"
#include "EngineUi.h"
#include "FileAttributes.h"
#include "FileSelection.h"

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sv::engine {

struct TDuvarelRec;
enum class CopyRunState : int;
class SourceWalker;
class CopyWorkers;
class SharedFolder;
struct PooledCopy;

// How one file copy ended.
enum class CopyOutcome
{
    Copied,
    Error,   // counted in the run's errors
    Skipped, // interrupted by a cancellation; not counted
};

// The copy engine of one job run: walks every source (SourceWalker), decides per file, copies or
// moves it (or hands it to the archive), handles errors with retries and the error prompt, removes
// obsolete files in mirror mode, copies back in synchronisation mode, and leaves the counters and
// the report lines for the copy report.
//
// The walk and every decision run on the calling (main) thread. Between blocks and files the engine
// lets the event loop run (at most every few milliseconds), so the copy window's pause and cancel
// buttons, which set rec.run.pauseRequested / cancelRequested, take effect at the next block, file
// or folder.
//
// Where a plain copy of files into a folder tree is asked for (no archive, no NUL target, no
// simulation, no move, no verification, no encryption, going on after errors), the data of the
// files the walk has decided is copied by a small pool of workers (CopyWorkers) while the walk goes
// on, a bounded number of files in flight. Each copy is collected on the main thread in the order
// the walk handed it over: the rename over the target, the error prompt and the retries, the
// report and trace lines, the restore information, the archive stamp and the counters happen there,
// in the same order as on the plain path. Any other line the walk writes first collects every copy
// in flight, so that the report, the trace and the listing read exactly as a plain run's.
//
// The previous backup copy of a file is never lost: a file is copied into a hidden temporary name
// beside its target (".<name>.svtmp<random>") and renamed over the target only once the copy, its
// verification and its encryption succeeded. An error or a cancellation removes the temporary file
// and leaves the old target as it was.
//
// Links and special files: a symbolic link to a file is copied as the content it points to (the
// backup must hold the data, not a pointer that may dangle on the backup medium); a link to a
// folder is not followed (no loops, no escape out of the source tree) and is noted in the report
// at the maximal level; a dangling link and a special file (FIFO, socket, device) are never opened,
// are noted in the report as errors-kind lines (not counted as errors) and the walk goes on.
class CopyEngine
{
public:
    CopyEngine(TDuvarelRec &rec, EngineUi &ui, const CopyHooks &hooks = {},
               const CopyCallbacks &callbacks = {});
    ~CopyEngine();
    CopyEngine(const CopyEngine &) = delete;
    CopyEngine &operator=(const CopyEngine &) = delete;

    // The number of copy workers: 0 keeps every copy on the main thread; -1 (the default) takes
    // SV_COPY_WORKERS from the environment when it is set, else one per core, capped.
    void setWorkerCount(int workers) { m_workerCount = workers; }
    // Tests: called on a copy worker after each block it copied (the file's name in its target
    // folder, the bytes so far); it may hold the worker there.
    void setWorkerBlockHook(std::function<void(const QByteArray &name, qint64 copied)> hook)
    {
        m_workerBlockHook = std::move(hook);
    }

    // Runs the whole copy of the job; returns Succeeded without errors, FatalError finished with
    // errors or stopped on a fatal error, Cancelled or StoppedInWalk cancelled, ZipOpenFailed the
    // ZIP archive could not be opened.
    CopyRunState runCopy();

    // --- the pieces of a run (public for the walker and the tests) -----------------------------

    // Selection filters, then the up-to-date test: true when the file is to be copied.
    bool selectFile(const QString &source, const QString &fileName, const FileStat &st,
                    const QString &target);
    // Up-to-date test: true when the file must be copied. A file found up to date is entered into
    // the restore information and reported (UpToDate).
    bool needsCopy(const QString &source, const FileStat &st, const QString &target);
    // File action for a selected file: display, copy or move, report lines, attributes, deletion
    // of the source. True when the file counts as handled successfully for its folder.
    bool fileAction(const QString &source, const FileStat &st, const QString &target);
    // One file with retries and the error choice; `moveMode` deletes the source after a complete
    // copy.
    // `pooled`: the first attempt was made by a copy worker (its result is taken, and renamed over
    // the target when complete); the retries are made here through the same folders.
    CopyOutcome copyWithRetries(const QString &source, const FileStat &st, const QString &target,
                                bool moveMode, PooledCopy *pooled = nullptr);
    // Where a copy reads and writes: each side as a name in a folder's descriptor, or as a path
    // (AT_FDCWD) when the file lies outside the folders the walk holds open. `targetError`: why
    // the target folder cannot be written (it could not be made or opened).
    struct CopyPlace
    {
        int sourceFd = -1;
        QByteArray sourceName;
        int targetFd = -1;
        QByteArray targetName;
        int targetError = 0;
    };
    CopyPlace placeOf(const QString &source, const QString &target) const;
    // The copy itself into a temporary name, then renamed over `target`; fills `state`. `place`
    // names both sides when given, else the walk's open folders do.
    void rawCopy(const QString &source, const FileStat &st, const QString &target, TCopyFileProc &state,
                 const CopyPlace *place = nullptr);
    // Mirror clean-up: deletes what `targetFolder` holds that `sourceFolder` no longer has.
    void mirrorCleanup(const QString &targetFolder, const QString &sourceFolder);
    // Deletes every entry of the folder (links are removed, never followed), the folder itself
    // stays. No question, no error window. False when something could not be deleted.
    static bool deleteFolderContents(const QString &folder);

    // The MD5 digest of a file, read in blocks; empty when it cannot be read.
    QByteArray fileDigest(const QString &path);

    // --- run state -------------------------------------------------------------------------------

    TDuvarelRec &record() { return m_rec; }
    EngineUi &ui() { return m_ui; }
    ReportSink &reportSink() { return *m_report; }
    void report(const QString &text, ReportLineKind kind);
    void trace(const QString &text, TraceKind kind);
    // Whether a report line of this kind, or a trace line, would be kept (the hot paths build
    // their texts only then).
    bool reporting(ReportLineKind kind) const { return m_report->accepts(m_rec, kind); }
    bool tracing() const;

    // Records why the walk of the current source stops (the cancellation, or an error inside the
    // source; the first reason is kept, an empty one is the cancellation): the walk unwinds while
    // one is recorded, and the run turns it into a report line and the state StoppedInWalk.
    void recordStopReason(const QString &message);
    bool hasStopReason() const { return !m_stopReason.isEmpty(); }
    bool shouldStop() const;
    // Lets the event loop run (at most every few ms unless `force`).
    void pumpEvents(bool force = false);
    // Waits while the copy is paused; false when a cancellation is pending.
    bool waitWhilePaused();
    // The walker's per-folder check: pause, then the cancellation raised as an error.
    bool folderCheckpoint();

    // The target tree of the walk, as a stack of folders opened level by level: the root (the
    // folder the user chose, which may be a link) is opened by path, every folder below it by
    // name from its parent's descriptor, never through a link. Checking, creating and renaming a
    // target look up one name in the innermost folder, however deep it lies. A folder that does
    // not exist yet is created (with its missing parents) when its first file is copied; a link
    // or a file in place of a folder makes every file of that folder an error.
    void beginTargetTree(const QString &root);
    void enterTargetFolder(const QByteArray &name);
    void leaveTargetFolder();
    void endTargetTree();
    // Creates the innermost target folder (and the missing ones above it); false when it cannot
    // be made or opened.
    bool ensureTargetFolder();
    // The folder the walker is reading (its descriptor stays the walker's): the files handed over
    // are opened by name in it.
    void setSourceFolder(const QString &folderWithSeparator, int fd);
    // stat() or lstat() of a target, through the open target folder when the target lies in it.
    FileStat statTarget(const QString &target, bool followLinks);
    // Counts the error of a folder (or, `folder` false, of an entry) that could not be read:
    // report line, trace and run error.
    void folderError(const QString &path, int error, bool folder = true);

    static const QString kCancelMessage; // "Sauvegarde annulée par l'utilisateur."

private:
    CopyRunState runSources();
    void finishRun();
    int askErrorChoice(const TCopyFileProc &state, int attemptsLeft);
    bool deleteSourceFile(const QString &source, const QString &target);
    bool ensureFolder(const QString &folder);
    bool sameDevice(const QString &source, const FileStat &st, const QString &target);
    // What the mirror clean-up of one folder found (or did): files and links of the backup, and
    // those of them without a counterpart in the source.
    struct CleanCount
    {
        qint64 files = 0;
        qint64 obsolete = 0;
    };
    // Cleans (or, with `dryRun`, only counts) the target folder open as `targetFd` against the
    // source folder open as `sourceFd` (-1: the source folder does not exist, all is obsolete).
    void cleanFolder(int targetFd, const QString &targetFolder, int sourceFd, bool dryRun, CleanCount &count);
    bool confirmMirrorDeletion(const QString &sourceFolder, const CleanCount &count);
    // The steps after a file's copy (or, without an outcome, the file of a NUL target): trace and
    // report lines, restore information, archive stamp, deletion of the source. True when the
    // file counts as handled.
    bool afterCopy(const QString &source, const QString &target, std::optional<CopyOutcome> outcome);
    // The per-file display (the copy window, and the job run's count of bytes copied).
    void announceFile(const QString &source, const QString &target, qint64 size);
    // --- the copy workers ---
    bool poolApplies() const;
    void startWorkers();
    void stopWorkers(); // collects what is in flight first
    enum class Submission
    {
        NotPooled, // the copy is to be made on the plain path
        Submitted,
        Dropped, // the run stopped while room was made: the file is not reached
    };
    Submission submitCopy(const QString &source, const FileStat &st, const QString &target);
    void collect(std::unique_ptr<PooledCopy> job);
    void collectReady();
    void waitForOldest();
    // Collects every copy in flight (nothing while one is being collected).
    void drainCopies();
    // Hands the run's pause and cancel requests to the workers.
    void syncWorkers();
    void takePooledResult(PooledCopy &job, TCopyFileProc &state);
    QString displayTarget() const;
    QString zipTargetText(const QString &source) const;
    // Records a file of the backup for its restore; a file that cannot be recorded is an error of
    // the run.
    void enterForRestore(const QString &source, const QString &target);

    TDuvarelRec &m_rec;
    EngineUi &m_ui;
    CopyHooks m_hooks;
    CopyCallbacks m_callbacks;
    std::unique_ptr<ReportSink> m_ownReport;
    ReportSink *m_report = nullptr;
    RestoreInfoSink m_noRestoreInfo;
    std::unique_ptr<FileSelection> m_selection;
    std::unique_ptr<SourceWalker> m_walker;
    QString m_stopReason;
    QElapsedTimer m_pumpTimer;
    qint64 m_lastIconMs = -1;
    // The source as it was opened by the last raw copy that succeeded (unset for other copies).
    std::optional<FileStat> m_openedSource;
    struct TargetLevel
    {
        QString text;    // the folder's path with a trailing separator
        QByteArray name; // its name in the level above (the native path for the root)
        int fd = -1;     // O_PATH descriptor when open
        int error = 0;   // why it is not open: ENOENT not made yet, anything else blocked
        std::shared_ptr<const SharedFolder> shared; // its duplicate for the copies in flight
    };
    std::vector<TargetLevel> m_targetLevels;
    void openTargetLevel(std::size_t index);
    // The name of `target` in the innermost target folder, or empty when it lies elsewhere.
    QByteArray nameInTargetFolder(const QString &target) const;
    QByteArray nameInSourceFolder(const QString &source) const;
    // The path for a call that only takes one: through the folder's descriptor when the file lies
    // in the open source or target folder, else the file's own path.
    QString sourceCallPath(const QString &source) const;
    QString targetCallPath(const QString &target) const;
    QString m_sourceFolder;
    int m_sourceFolderFd = -1;
    std::shared_ptr<const SharedFolder> m_sourceShared; // its duplicate for the copies in flight
    int m_workerCount = -1;
    std::function<void(const QByteArray &name, qint64 copied)> m_workerBlockHook;
    std::unique_ptr<CopyWorkers> m_workers; // while the run copies through the pool
    bool m_collecting = false;
    bool m_poolStopped = false;   // a collected copy stopped the run: the later ones are given up
    bool m_sourceStamped = false; // the worker that made the collected copy stamped its source
    int m_lastPoolPercent = -1;
    quint64 m_previousFileLimit = 0;
    bool m_archiveSaved = false; // the ZIP archive was written: moved sources may be deleted
};

} // namespace sv::engine

#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace sv::engine {

struct TCopyFileProc;
struct TDuvarelRec;

// Kinds of the copy report lines.
enum class ReportLineKind : int
{
    Plain = 0,    // a line set off by blank lines (errors raised inside a source)
    Copied = 1,   // file copied or added
    Obsolete = 2, // obsolete file deleted (mirror)
    UpToDate = 3, // file up to date
    Error = 4,    // error or retry
    End = 5,      // end of copy
    Begin = 6,    // start of copy
    // Kept at every level: something beside the backup could not be written, the backup itself
    // is whole (the stand-alone restorer on a full disc).
    Warning = 7,
};

// Kinds of the trace lines of a run (the colours of the debug console).
enum class TraceKind : int
{
    Phase = 0,  // a phase of the run
    Folder = 1, // entering a folder
    Done = 2,   // finished or up to date
    Error = 3,
    Copied = 4,
};
inline constexpr int kTraceKindCount = 5;

struct ReportLine
{
    QString text;
    ReportLineKind kind = ReportLineKind::Plain;
};

// Where the copy engine's report and trace lines go. The base class keeps the report lines with
// their kinds in `lines`, after the level filter of the copy report: nothing while the job's
// report is off, then minimal keeps the start and end lines only, standard every kind but "up to
// date", maximal everything (a million up-to-date files at a lower level cost no memory). The
// report writer reads `lines` and `closingText` when the run ends. Traces reach the sink only when
// the job's Trace option is on, and the base class drops them.
class ReportSink
{
public:
    virtual ~ReportSink() = default;

    // True when a line of this kind would be kept: the engine builds no text that nobody keeps.
    virtual bool accepts(const TDuvarelRec &rec, ReportLineKind kind) const;
    virtual void addLine(const TDuvarelRec &rec, const QString &text, ReportLineKind kind);
    virtual void trace(const TDuvarelRec &rec, const QString &text, TraceKind kind)
    {
        (void)rec, (void)text, (void)kind;
    }
    // Called once when the copy ends, with the closing line of the run ("Aucune erreur n'est
    // survenue durant la copie." and the like) that the report's header shows. The report writer
    // frames and writes the report here; the base class only keeps the text.
    virtual void finish(TDuvarelRec &rec, const QString &closing)
    {
        (void)rec;
        closingText = closing;
    }

    // True when a line of this kind is kept at the record's report level.
    static bool keptAtLevel(int level, ReportLineKind kind);

    QList<ReportLine> lines;
    QString closingText;
};

// The ZIP archive of a job that stores its backup as an archive. Every call happens on the main
// thread inside the copy run; errors are values.
class ArchiveHooks
{
public:
    virtual ~ArchiveHooks() = default;

    // Opens (or creates) the archive of the job; an error text when it cannot be opened.
    [[nodiscard]] virtual QString open(TDuvarelRec &rec) = 0;
    // A new source is about to be walked.
    virtual void announceSource(const QString &source) { (void)source; }
    // The archive entry that stands for a source file: false when there is none, else its
    // uncompressed size and its last-write time (seconds since the epoch).
    virtual bool findEntry(const QString &source, qint64 *size, qint64 *mtimeSec) = 0;
    // Content comparison of a file with its entry (CompareContents).
    virtual bool entryIdentical(const QString &source) = 0;
    // Adds or replaces the file; on failure fills the error fields of `state`.
    virtual bool addFile(const QString &source, TCopyFileProc &state) = 0;
    // Real-time compression: compress what was added so far.
    virtual void compressNow() {}
    // Removes the entries whose source file no longer exists (mirror clean-up). `confirm` is given
    // the number of entries about to go and the number of entries of that source before any is
    // removed; false keeps them all.
    using ConfirmRemoval = std::function<bool(qint64 obsolete, qint64 entries)>;
    virtual void removeObsoleteEntries(const QString &sourceFolder, const ConfirmRemoval &confirm)
    {
        (void)sourceFolder, (void)confirm;
    }
    // Closes the archive; false when it could not be written.
    virtual bool close() = 0;
    // Why the last close() failed: empty when the user cancelled the save.
    virtual QString closeError() const { return {}; }
    // The archive's file name, shown in the report lines ("name@archive").
    virtual QString archiveName() const = 0;
    // The restore information of the run, told of files that did not reach the archive after all.
    virtual void setRestoreInfo(class RestoreInfoSink *restoreInfo) { (void)restoreInfo; }
};

// Encryption of the copied files (the plain copy is encrypted in place before it takes the
// target's name).
class EncryptionHooks
{
public:
    virtual ~EncryptionHooks() = default;

    // Encrypts the file in place; an error text on failure, else `encryptedSize` receives the new
    // size.
    [[nodiscard]] virtual QString encryptInPlace(const QString &file, qint64 *encryptedSize) = 0;
    // The plain size recorded in an encrypted target; -1 when it cannot be read.
    virtual qint64 plainSize(const QString &target) = 0;
    // Content comparison of a plain source with its encrypted target; `ok` false when either
    // could not be read.
    virtual bool contentsEqual(const QString &source, const QString &target, bool *ok) = 0;
};

// The restore information written beside a backup. The base class records nothing.
class RestoreInfoSink
{
public:
    virtual ~RestoreInfoSink() = default;
    // A file that the backup holds (copied now or already up to date). An error text when the
    // file is in the backup but cannot be recorded for its restore: the run reports it and counts
    // it as an error.
    [[nodiscard]] virtual QString enterFile(const TDuvarelRec &rec, const QString &source,
                                            const QString &target)
    {
        (void)rec, (void)source, (void)target;
        return {};
    }
    // A file entered earlier that the backup does not hold after all (it could no longer be read
    // when the archive was saved): it leaves the listing.
    virtual void forgetFile(const TDuvarelRec &rec, const QString &source) { (void)rec, (void)source; }
    // The run ends: the restore information is written. What could not be written without
    // failing the backup goes to `report` as a warning.
    virtual void close(TDuvarelRec &rec, ReportSink &report) { (void)rec, (void)report; }
};

// The registry export that ends a copy run.
class RegistryBackupHook
{
public:
    virtual ~RegistryBackupHook() = default;
    virtual void run(TDuvarelRec &rec) = 0;
};

// The command a job runs on the first failure of a file (ExecCmdOnError).
class ErrorCommandHook
{
public:
    virtual ~ErrorCommandHook() = default;
    virtual void run(const TDuvarelRec &rec, const QString &commandLine) = 0;
};

// What later parts of the engine plug into a copy run. Every pointer may be null: no archive
// (a ZIP job then fails to open, ZipOpenFailed), no encryption (an encrypting job then fails every file
// rather than write plain copies), nothing recorded for restoring, no registry export, no error
// command, and the report lines kept by a ReportSink owned by the engine.
struct CopyHooks
{
    ReportSink *report = nullptr;
    ArchiveHooks *archive = nullptr;
    EncryptionHooks *encryption = nullptr;
    RestoreInfoSink *restoreInfo = nullptr;
    RegistryBackupHook *registry = nullptr;
    ErrorCommandHook *errorCommand = nullptr;
    // Called before each block of a copied file is written; a non-zero errno makes that write
    // fail as a failing disc would. Empty in a real run: tests use it to break a copy mid-file.
    std::function<int(const QString &target, qint64 offset)> writeFault;
};

// Prompt codes and answers of the copy callbacks.
enum CopyPromptCode : int
{
    PromptBeforeStart = 100,      // WaitBeforeStart
    PromptSourceNotDeleted = 102, // a moved source file could not be deleted
    PromptAnswerCancel = 204,
    PromptAnswerIgnore = 206,
};

// The callbacks of one copy run, each optional. The job run gives only the per-file display.
struct CopyCallbacks
{
    std::function<void(const QString &text)> errorDisplay;
    std::function<void(int stage)> copyStart; // 0 before, 1 after the start line
    std::function<int(int code, const QString &text)> prompt;
    std::function<void(int filesProcessed)> endNotification;
    std::function<void(const QString &text, qint64 size)> perFileDisplay;
};

} // namespace sv::engine

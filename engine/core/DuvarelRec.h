#pragma once

#include "MaskList.h"

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

namespace sv::engine {

// The job record: everything the engine knows about one run of one job. It is filled by the job
// loader (JobLoader.h) from a job file and its copy command line, completed during the run with
// the run's own state and counters, and handed by reference to every phase of the run. Phases
// that need a private snapshot (the cancellation window) copy it by value: every member is a
// value type or an implicitly shared Qt container, so a copy is cheap and never aliases a change.
//
// A record is made empty (texts empty, numbers and flags zero); initialiseForRun() sets the few
// values every run starts from, the placeholder command line resets the copy switches, and the
// loader applies the engine's defaults section by section. A job defined only by its command line
// (Duvarel/DuvarelExclusive) therefore keeps zero in every option its sections would have set.

// Copy methods. The copy command line keeps its historical switch names: "SYNCHRONIZE" selects
// the mirror, "BISYNCHRONIZE" the two-way synchronisation.
enum class CopyMethod : quint8
{
    Standard = 0,
    Mirror = 1,
    Synchronize = 2,
};

// Report levels of the copy report.
enum ReportLevel : int
{
    ReportMinimal = 0,
    ReportStandard = 1,
    ReportMaximal = 2,
};

// Dialog results, the values the error prompt and its default action use.
enum DialogResult : int
{
    DialogOk = 1,
    DialogCancel = 2,
    DialogAbort = 3,
    DialogRetry = 4,
    DialogIgnore = 5,
    DialogYes = 6,
    DialogNo = 7,
};

// The log group of the copy command line ("LOG:name|level|extra").
struct TLogInfo
{
    QString fileName;
    int level = ReportMinimal;
    int extra = -1;
};

struct TReportMailInfo
{
    bool send = false;
    QString sender;
    QString spare1; // left empty by the loader
    QString spare2; // left empty by the loader
    QString recipient;
    QString subject;
    QString server;
    int port = 0;
    bool useAuth = false;
    QString user;
    QString password; // plain text, unscrambled at load; never written anywhere by the engine
};

struct TReportInfo
{
    int successThreshold = 0; // save the report only when the success rate is below this
    bool overwrite = false;   // false: append to the report file
    TReportMailInfo mail;
    QString fileName;  // a bare name is placed in the user's reports folder
    QStringList lines; // the report being built during the run
    bool use = false;
    bool showAtEnd = false;
    bool askBeforeShowing = false;
    bool logDates = false;
    bool autoValidate = false;
};

struct TMessageOpt
{
    bool show = false;
    bool defaultNo = false; // the automatic answer is "no"
    int delay = 0;          // as stored in StartMessage/AutoTimer
    bool autoChoice = false;
    QString text;
};

// How the program before the copy is waited for.
enum class ProgramRunMode : quint8
{
    NoWait = 0,
    WaitForEnd = 1,
    WaitSeconds = 2,
};

struct TProgram
{
    bool use = false;
    QString path;
    QString parameters;
    ProgramRunMode runMode = ProgramRunMode::NoWait;
    int showMode = 0; // 1 normal, 2 minimised, 3 maximised, 0 hidden
    int waitSeconds = 0;
    bool useExitCode = false;
    quint8 codeAction = 0; // 0 abandon if equal, 1 if lower, 2 if greater, 3 accepted as a fourth
    int exitCode = 0;
};

struct TLinkedPrograms
{
    TProgram before;
    TProgram after;
};

// Filled at the end of the copy for the report.
struct TCopySummary
{
    int filesCopied = 0;
    int errors = 0;
    int filesProcessed = 0;
    double successRate = 0.0; // percent
    QString target;
    QString sources;
    QString description;
    QString currentFolder;
    QString jobFileName;
};

struct RRmvControlByName
{
    bool check = false;
    QChar letter;
    QString name;
    bool ask = false;
};

struct RRmvControlBySerial
{
    bool check = false;
    QChar letter;
    QString serial;
    bool ask = false;
};

struct TRemovableOptions
{
    bool presenceCheck = false;
    QChar presenceLetter;
    bool presenceAsk = false;
    RRmvControlByName byName;
    RRmvControlBySerial bySerial;
};

struct TBurnOptions
{
    bool use = false;
    quint8 mode = 0; // 0 add to the burn list, 1 ready and wizard shown, 2 ready and burning started
    QString cdName;
    bool cleanBefore = false;
    bool cleanAfter = false;
};

// What happens when a file cannot be copied.
enum class ErrorMode : quint8
{
    NoMessage = 0, // take the default action
    Ask = 1,
    AskWithAutoChoice = 2,
};

struct TErrorOptions
{
    ErrorMode mode = ErrorMode::NoMessage;
    int defaultAction = 0; // DialogIgnore, DialogAbort or DialogRetry once loaded
    int autoDelay = 0;     // seconds
    int retries = 0;
    bool ignoreSysShared = false;
    bool keepEndWindowOnError = false;
    bool execCmdOnError = false;
    QString cmdLine;
    bool autoRegenerate = false;
};

// Deletion of old versions of a job with a dynamic target.
struct TAutoDeleteOptions
{
    bool use = false;
    bool beforeCopy = false;
    int mode = 0; // 0 keep `param` versions, 1 delete versions older than `param` hours, -1 none
    int param = 0;
};

struct TNetDriveOptions
{
    bool use = false;
    bool askManualConnection = false;
    bool unmountAtEnd = false;
    QChar letter;
    QString password; // plain text
    QString path;
};

struct TNetOptions
{
    TNetDriveOptions source;
    TNetDriveOptions target;
};

struct TZipOptions
{
    bool use = false;
    QString archiveName;
    bool protect = false;
    QString password; // plain text
    QString workFolder;
    bool inPlace = false;
    bool justStore = false;
    bool realTime = false;
    // The entries of a protected archive are encrypted with AES-256 (WinZip AES format) rather
    // than with the traditional PKWARE cipher.
    bool aes = false;
    QString finalArchivePath; // set during the run
};

struct TEncryptOpts
{
    bool use = false;
    bool ask = false;
    QString key;      // the plain password
    QString hash;     // original cipher: MD5 of the password, 32 upper-case hexadecimal digits
    QString verifier; // strong cipher: Argon2id verifier of the password
    // 0: the original cipher (the job file's Method 2 or absent), 3: the strong one. Recorded in
    // the restore information as EncryptionMethod.
    quint8 method = 0;
};

struct TCopyInfo
{
    QString description;
    QString owner;
    QString guid;
};

struct TRestOpt
{
    bool use = false;
    // The restore information of this run (set by the restore-information writer).
    QString settingsFile;
    QString listingFile;
    QString baseName;
    bool copyLoader = false;
    bool smartRelink = false;
};

struct TRegistryOpts
{
    bool use = false;
    QString keys; // registry key paths joined by "|"
    QString fileName;
};

struct TUsrOpt
{
    bool flag = false;
    QString text1;
    QString text2;
    QString text3;
};

struct TSvCacheReg
{
    bool showIcons = false;
    QString webDriveAppPath;
    QString spare;
    QString webDriveCmdAppPath;
};

struct TWebDriveOptions
{
    bool use = false;
    QString server;
    QString user;
    QString password; // plain text
    QChar letter;
    QString folder;
    QString connectionName;
    bool useCreated = false;
};

// Which windows the run shows (MiscOpt/VsHide empties the set).
struct TDisplayFlags
{
    bool copyWindow = false;
    bool waitWindow = false;
    bool endWindow = false;
};

// The run state, never read from the job file except the last target.
struct TInternalSV
{
    QString burnerDrive;
    QString jobFilePath;
    QString jobFileName;
    QString rawDestination; // the target as written in the job file, before expansion
    QDateTime startTime;
    // Choices of the cancellation window.
    bool cancelDeleteArchive = false;
    bool cancelNoRestoreInfo = false;
    bool cancelNoRegistry = false;
    bool cancelNoVersionStamp = false;
    QString lastDestPath; // Cache/LastDestPath
    bool destChosenInteractively = false;
    bool copyFinished = false;
    TDisplayFlags display;
};

// The run's debug console; defined by the run orchestration. Held by a shared pointer so that a
// copy of the record reaches the same console.
class TraceConsole;

// State of a copy run.
enum class CopyRunState : int
{
    Running = -1,
    Succeeded = 0,
    Cancelled = 1,
    FatalError = 2,    // finished with errors, or stopped on a fatal error
    StoppedInWalk = 6, // a cancellation or an error raised inside a source
    ZipOpenFailed = 7,
};

// The counters and flags of the copy engine, reset at the start of each copy run.
struct TCopyRun
{
    CopyRunState state = CopyRunState::Running;
    int filesCopied = 0;    // incremented when a file copy completes
    int errors = 0;         // incremented when a file ends in error
    int filesProcessed = 0; // copied successfully, not selected, or up to date
    bool pauseRequested = false;
    bool cancelRequested = false;
    QStringList pendingDeletions; // sources to delete once the ZIP archive is closed

    bool isRunning() const { return state == CopyRunState::Running; }
    void reset() { *this = TCopyRun(); }
};

// The name lists that selection tests every file against. Each is compiled once when a job is
// loaded: the inclusion and exclusion masks (IncludeExcludeParams or the command line's INCLUDE: and
// EXCLUDE:) and the automatic exclusions of "ExcludeList.Lst". Items are upper case.
struct TEngineLists
{
    MaskList include;
    MaskList exclude;
    MaskList autoExclude;
};

// Option groups and run state.
struct TSvData
{
    TReportInfo report;
    TMessageOpt startMessage;
    TLinkedPrograms programs;
    TCopySummary summary;
    TRemovableOptions removable;
    TBurnOptions burn;
    TErrorOptions errors;
    // Loose options.
    bool showFilesAtEnd = false;
    bool deleteDestBeforeCopy = false;
    bool changeState = false;
    int newState =
        0; // end action armed at load: 0 none, 1 shut down, 2 restart, 3 log off, 4 standby, 5 hibernate
    bool noAutoClose = false;
    bool noEndWin = false;
    TAutoDeleteOptions autoDelete;
    TNetOptions net;
    TZipOptions zip;
    TEncryptOpts encrypt;
    TCopyInfo info;
    TRestOpt restore;
    TRegistryOpts registry;
    bool trace = false;
    std::shared_ptr<TraceConsole> traceConsole;
    TUsrOpt user;
    TSvCacheReg cacheReg;
    TWebDriveOptions webDrive;
    TInternalSV internal;
};

// The paths of the placeholder command line fed to every record before its job file is read:
// folders no real file system has, so a job that never sets its source or target is refused.
inline const QString kNoSourcePlaceholder = QStringLiteral("C:\\?\\NOSRC\\?");
inline const QString kNoDestPlaceholder = QStringLiteral("C:\\?\\NODST\\?");
// The target that writes nothing anywhere.
inline const QString kNulTarget = QStringLiteral("NUL");
// Longest mask text kept from a job file or a command line.
inline constexpr int kMaxMaskText = 8192;

struct TDuvarelRec
{
    QString source;      // source folders joined by "|"
    QString destination; // may hold path variables until the record is expanded
    bool silent = false;
    CopyMethod method = CopyMethod::Standard;
    TLogInfo log;
    bool dateIgnore = false;
    QDateTime date;     // reference date of the date criterion
    bool dateL = false; // last-write day before the reference day
    bool dateE = false; // same day
    bool dateH = false; // later day
    bool sizeIgnore1 = false;
    int size1 = 0;
    bool sizeLw1 = false;
    bool sizeEq1 = false;
    bool sizeHg1 = false;
    bool sizeIgnore2 = false;
    int size2 = 0;
    bool sizeLw2 = false;
    bool sizeEq2 = false;
    bool sizeHg2 = false;
    bool prompt = false;
    bool archiveOnly = false;
    bool hiddenAndSystem = false;
    bool interactive = false;
    bool destMustExist = false;
    bool recopyIfDestModified = false;
    quint8 archAttrSelectiveMode = 0; // 0 not considered, 1 only with the archive bit, 2 only without
    bool recursive = false;
    bool treeOnly = false;
    bool keepAttr = false;
    bool overwriteRO = false;
    bool emptyDirs = false;
    bool clearCopyArchiveBit = false; // with KeepAttr the copy is written without the archive bit
    bool waitBeforeStart = false;
    bool simulation = false;
    bool useAutoExcludeList = false;
    bool excludeByMasks = false;
    QString excludeMasks; // as stored, at most kMaxMaskText characters
    bool includeByMasks = false;
    QString includeMasks;  // as stored, at most kMaxMaskText characters
    bool fullInEx = false; // masks match the full path instead of the file name
    bool force = false;    // copy every selected file, no up-to-date test
    bool compareContents = false;
    bool quiet = false;
    bool continueOnError = false;
    bool fullNames = false;
    bool shortNames = false;
    bool verify = false;
    bool deleteSources = false;
    bool keepSourceFolders = false;
    bool clearSourceArchiveBit = false; // a source loses its archive bit once it is copied
    TSvData options;

    // Compiled selection lists and copy counters of this run.
    TEngineLists lists;
    TCopyRun run;

    bool isZip() const { return options.zip.use; }
    bool isNulTarget() const { return destination.compare(kNulTarget, Qt::CaseInsensitive) == 0; }
};

// Prepares a fresh record for a run: report, start message, programs, removable checks, burn,
// automatic deletion, ZIP and encryption off, the start message text "Lancer la sauvegarde ?",
// the cancellation choices cleared, the start time set to `now` and every window shown.
void initialiseForRun(TDuvarelRec &rec, const QDateTime &now);

} // namespace sv::engine

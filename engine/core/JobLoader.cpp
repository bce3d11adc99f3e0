/*
 * Builds the run record of a job file. loadJobForRun initialises the record, parses a placeholder
 * command line, reads the INI file, applies the job's own command line and, unless that line is
 * exclusive, copies each section into the record through loadJobSections, one loader per section.
 * Two loaders may write back into the job file: one for a GUID, one for a date value that cannot
 * be read. expandRecordPaths is a later step: it expands path variables and only then maps
 * drive-letter paths, and unresolvedDrivePaths reports those still left in drive-letter form. The
 * clock comes from the hooks when one is set, so tests can fix "now".
 */
#include "JobLoader.h"

#include "CmdLineParser.h"
#include "PathVariables.h"
#include "platform/Clock.h"
#include "platform/DriveLetters.h"
#include "platform/IniFile.h"
#include "shared/FastReg.h"
#include "shared/JobFile.h"
#include "shared/SharedProcs.h"
#include "shared/WebDrive.h"

#include <QFileInfo>

namespace sv::engine {

namespace {

using shared::JobFile;

// Every date derived during one load goes through here, so a test's hooks.now fixes them all;
// without the hook the platform clock answers.
QDateTime nowOf(const JobLoadHooks &hooks)
{
    return hooks.now ? hooks.now() : Clock::now();
}

// Midnight at the start of `date`, in the time spec the QDateTime constructor defaults to.
QDateTime startOfDay(const QDate &date)
{
    return QDateTime(date, QTime(0, 0));
}

// Inclusive at both ends: inRange(3, 0, 3) is true. Callers skip the assignment on a value out of
// range, so the record field keeps what it held before.
bool inRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

// The stored masks: upper case, split at ";", trimmed, empty items dropped, then each expanded
// without a job record (a job variable in a mask stays as written).
QStringList expandedMasks(const QString &text, const QDateTime &now)
{
    QStringList masks;
    // Example: "a.txt; ;*.bak" gives the items "A.TXT", " " and "*.BAK"; the blank one is dropped
    // after trimming.
    const QStringList items = text.toUpper().split(QLatin1Char(';'));
    for (const QString &item : items) {
        const QString trimmed = item.trimmed();
        if (trimmed.isEmpty())
            continue;
        // An item whose expansion comes out empty is left out of the list as well.
        const QString expanded = expandPathVariables(trimmed, nullptr, now);
        if (!expanded.isEmpty())
            masks.append(expanded);
    }
    return masks;
}

void loadInfos(const JobFile &job, const QString &path, TDuvarelRec &rec)
{
    TCopyInfo &info = rec.options.info;
    info.guid = job.infos.GUID.trimmed();
    // A GUID is written back in either case, but a new one is only made when the trimmed text is
    // empty; an existing GUID is written back unchanged.
    if (job.guidCreated() || info.guid.isEmpty()) {
        if (info.guid.isEmpty())
            info.guid = JobFile::newGuid();
        // Written at once: every later reader of this job must find the same identity. A file
        // that cannot be written still runs, with this GUID for this run only.
        (void)JobFile::writeGuid(path, info.guid);
    }
    info.description = job.infos.Description;
    info.owner = job.infos.Owner;
}

void loadStartMessage(const JobFile &job, TDuvarelRec &rec)
{
    TMessageOpt &m = rec.options.startMessage;
    const shared::StartMessage &s = job.startMessage;
    m.show = s.ShowMessage;
    // Any non-zero AutoDefault makes No the default answer.
    m.defaultNo = s.AutoDefault != 0;
    m.autoChoice = s.AutoChoice;
    // The delay is read only for an automatic choice; otherwise it keeps the value it had.
    if (s.AutoChoice)
        m.delay = s.AutoTimer;
    m.text = s.Message;
}

void loadPrograms(const JobFile &job, TDuvarelRec &rec)
{
    TProgram &b = rec.options.programs.before;
    const shared::LinkBefore &lb = job.linkBefore;
    b.use = lb.Use;
    b.path = lb.Path;
    b.parameters = lb.Parameters;
    // An unknown run mode leaves runMode unchanged, and the two tests below then act on whatever
    // mode that was.
    switch (lb.RunMode) {
    case shared::RunParallel:
        b.runMode = ProgramRunMode::NoWait;
        break;
    case shared::RunWaitTime:
        b.runMode = ProgramRunMode::WaitSeconds;
        break;
    case shared::RunWaitEnd:
        b.runMode = ProgramRunMode::WaitForEnd;
        break;
    default:
        break;
    }
    b.showMode = lb.ShowMode;
    if (b.runMode == ProgramRunMode::WaitSeconds)
        b.waitSeconds = lb.timerSeconds(5);
    if (b.runMode == ProgramRunMode::WaitForEnd) {
        // The exit-code fields are taken only when the program is waited for; a code action
        // outside 0..3 is ignored.
        b.useExitCode = lb.UseCodeOpt;
        if (inRange(lb.CodeAction, 0, 3))
            b.codeAction = quint8(lb.CodeAction);
        b.exitCode = lb.RetCode;
    }

    // The program run after the copy takes no run mode, wait or exit-code fields here.
    TProgram &a = rec.options.programs.after;
    const shared::LinkAfter &la = job.linkAfter;
    a.use = la.Use;
    a.path = la.Path;
    a.parameters = la.Parameters;
    a.showMode = la.ShowMode;
}

void loadRemovable(const JobFile &job, TDuvarelRec &rec)
{
    TRemovableOptions &o = rec.options.removable;
    const shared::RmvbOpt &r = job.rmvbOpt;
    // A check whose letter is blank is never used, so its other fields are left unset.
    o.presenceCheck = r.DiskPresenceCheck;
    // A null or blank letter leaves the letter and the ask flag of this check unset, though its
    // check flag is still copied.
    if (!r.DiskPresenceLetter.isNull() && !r.DiskPresenceLetter.isSpace()) {
        o.presenceLetter = r.DiskPresenceLetter;
        o.presenceAsk = r.DiskPresenceRequestInsert;
    }
    o.byName.check = r.DiskNameCheck;
    if (!r.DiskNameLetter.isNull() && !r.DiskNameLetter.isSpace()) {
        o.byName.letter = r.DiskNameLetter;
        o.byName.name = r.DiskNameName;
        o.byName.ask = r.DiskNameRequestInsert;
    }
    o.bySerial.check = r.DiskSerialCheck;
    if (!r.DiskSerialLetter.isNull() && !r.DiskSerialLetter.isSpace()) {
        o.bySerial.letter = r.DiskSerialLetter;
        o.bySerial.serial = r.DiskSerialSerial;
        o.bySerial.ask = r.DiskSerialRequestInsert;
    }
}

void loadReport(const JobFile &job, TDuvarelRec &rec)
{
    TReportInfo &o = rec.options.report;
    const shared::ReportOpt &r = job.reportOpt;
    o.use = r.Use;
    if (r.Use) {
        o.successThreshold = r.Percent;
        if (r.Mode == shared::ReportOverwrite)
            o.overwrite = true;
        else if (r.Mode == shared::ReportAppend)
            o.overwrite = false;
        // A bare name goes into the reports folder: "rapport.txt" becomes GetReportsDir() +
        // "/rapport.txt". A name holding "\" or "/" is kept as a path, and a blank name is kept as
        // written.
        QString name = r.FileName;
        if (!name.trimmed().isEmpty() && !name.contains(QLatin1Char('\\')) &&
            !name.contains(QLatin1Char('/')))
            name = shared::GetReportsDir() + QLatin1Char('/') + name;
        o.fileName = name;
        o.showAtEnd = r.ShowAtEnd;
        o.askBeforeShowing = r.AskBeforeShowing;
        o.logDates = r.LogDates;
        o.autoValidate = r.RptAutoValidForm;
        // The log level changes only for a value within ReportMinimal..ReportMaximal.
        if (inRange(r.FullLog, ReportMinimal, ReportMaximal))
            rec.log.level = r.FullLog;
    }
    // The mail settings are read even when the report itself is not used.
    TReportMailInfo &m = o.mail;
    m.send = r.SendMail;
    if (r.SendMail) {
        m.sender = r.MailSender;
        m.recipient = r.MailRcpt;
        m.subject = r.MailSubject;
        m.server = r.MailSMTP;
        m.port = r.MailPort;
        m.useAuth = r.MailUseAuth;
        m.user = r.MailUser;
        m.password = r.MailPasswd;
    }
}

void loadErrors(const JobFile &job, TDuvarelRec &rec)
{
    TErrorOptions &o = rec.options.errors;
    const shared::ErrorOpt &e = job.errorOpt;
    // Modes and default actions outside the three known values each leave the record's current
    // choice in place.
    switch (e.Mode) {
    case shared::ErrorAsk:
        o.mode = ErrorMode::Ask;
        break;
    case shared::ErrorDefaultAction:
        o.mode = ErrorMode::NoMessage;
        break;
    case shared::ErrorAutoChoice:
        o.mode = ErrorMode::AskWithAutoChoice;
        break;
    default:
        break;
    }
    switch (e.Default) {
    case shared::ErrorIgnore:
        o.defaultAction = DialogIgnore;
        break;
    case shared::ErrorCancel:
        o.defaultAction = DialogAbort;
        break;
    case shared::ErrorRetry:
        o.defaultAction = DialogRetry;
        break;
    default:
        break;
    }
    // The automatic delay only matters, and is only read, in the auto-choice mode.
    if (e.Mode == shared::ErrorAutoChoice)
        o.autoDelay = e.AutoDelay;
    o.retries = e.RetryNumber;
    o.ignoreSysShared = e.IgnoreSysShared;
    o.keepEndWindowOnError = e.DontCloseWinOnError;
    o.execCmdOnError = e.ExecCmdOnError;
    o.cmdLine = e.CmdLine;
    o.autoRegenerate = e.AutoRegenerate;
}

void loadMisc(const JobFile &job, TDuvarelRec &rec)
{
    TSvData &o = rec.options;
    const shared::MiscOpt &m = job.miscOpt;
    o.showFilesAtEnd = m.ShowFilesAtEnd;
    o.changeState = m.ChangeState;
    o.noAutoClose = m.NoAutoClose;
    o.noEndWin = m.NoEndWin;
    o.trace = m.Trace;
    // One flag drives all three display flags: VsHide hides every one of them.
    const bool show = !m.VsHide;
    o.internal.display = TDisplayFlags{show, show, show};
    // Arms the end action: the run carries it out at its end, whatever stops it.
    o.newState =
        inRange(m.NewState, shared::StateNone, shared::StateHibernate) ? m.NewState : shared::StateNone;
}

void loadBurn(const JobFile &job, TDuvarelRec &rec)
{
    TBurnOptions &o = rec.options.burn;
    const shared::BurnOpt &b = job.burnOpt;
    o.use = b.Use;
    // Burn modes outside 0..2 are ignored.
    if (inRange(b.Mode, 0, 2))
        o.mode = quint8(b.Mode);
    o.cdName = b.CDName;
    o.cleanBefore = b.CleanBurnZoneBefore;
    o.cleanAfter = b.CleanBurnZoneAfter;
}

void loadRegistry(const JobFile &job, TDuvarelRec &rec)
{
    TRegistryOpts &o = rec.options.registry;
    const shared::RegistryOpt &r = job.registryOpt;
    o.use = r.Use;
    // The registry keys are stored as one text, separated by "|".
    o.keys = r.Keys.join(QLatin1Char('|'));
    o.fileName = r.FileName.trimmed().isEmpty() ? QStringLiteral("Registry.reg") : r.FileName;
}

void loadZip(const JobFile &job, TDuvarelRec &rec)
{
    TZipOptions &o = rec.options.zip;
    const shared::ZipOpt &z = job.zipOpt;
    o.use = z.Use;
    // A job without ZIP leaves every other ZIP field as it was.
    if (!z.Use)
        return;
    // The default name is the same "Sauvegarde.zip" that archiveFilesOf assumes for a blank name.
    o.archiveName = z.ZFileName.trimmed().isEmpty() ? QStringLiteral("Sauvegarde.zip") : z.ZFileName;
    o.protect = z.ZProtect;
    if (z.ZProtect)
        o.password = z.ZPwd;
    // "SvTemp/" is appended directly to the text GetTempDir returns.
    o.workFolder =
        z.ZTempPath.trimmed().isEmpty() ? shared::GetTempDir() + QStringLiteral("SvTemp/") : z.ZTempPath;
    o.inPlace = z.ZInPlaceProceed;
    o.justStore = z.ZJustStore;
    o.realTime = z.ZRTCompress;
    // Any value but the traditional one asks for the strong cipher: a value this version does not
    // know never makes an archive weaker than its job meant.
    o.aes = z.ZEncryption != shared::ZipEncryptionTraditional;
}

void loadEncrypt(const JobFile &job, TDuvarelRec &rec)
{
    TEncryptOpts &o = rec.options.encrypt;
    const shared::EncryptOpt &e = job.encryptOpt;
    o.use = e.Use;
    o.ask = e.Ask;
    // Key, hash and verifier are taken only when encryption is on and the key is not asked at run
    // time.
    if (e.Use && !e.Ask) {
        o.key = e.Key;
        o.hash = e.Hash;
        o.verifier = e.Verifier;
    }
    // Strong encryption is stored as method 3; every other value of the job becomes 0.
    o.method = e.Method == shared::EncryptMethodStrong ? 3 : 0;
}

void loadRestore(const JobFile &job, TDuvarelRec &rec)
{
    TRestOpt &o = rec.options.restore;
    o.use = job.rstOpt.Use;
    o.copyLoader = job.rstOpt.CopySVLoader;
    o.smartRelink = job.smartRelink.Use;
}

void loadNetDrive(int opt, bool unmount, QChar letter, const QString &password, const QString &path,
                  TNetDriveOptions &o)
{
    // This relies on the order NetworkNoCheck < NetworkConnect <= NetworkConnectOrAsk: any option
    // from NetworkConnect upwards uses the drive, and only the last one also asks for a manual
    // connection. Out of range, the options stay untouched.
    if (!inRange(opt, shared::NetworkNoCheck, shared::NetworkConnectOrAsk))
        return;
    o.use = opt >= shared::NetworkConnect;
    o.askManualConnection = opt == shared::NetworkConnectOrAsk;
    if (!o.use)
        return;
    o.unmountAtEnd = unmount;
    // A null letter keeps the letter the options already hold.
    if (!letter.isNull())
        o.letter = letter;
    o.password = password;
    o.path = path;
}

void loadDate(const shared::Copy &c, const QString &path, bool hadDateValue, const QDateTime &now,
              const JobLoadHooks &hooks, TDuvarelRec &rec)
{
    const QDate today = now.date();
    // A relative date counts days back from today: 7 days on the 15th gives midnight on the 8th.
    if (c.DateRelativeUse) {
        rec.date = startOfDay(today.addDays(-c.dateValueDays(0)));
        return;
    }
    // With no DateValue key at all, the reference day is today and nothing is written or shown.
    if (!hadDateValue) {
        rec.date = startOfDay(today);
        return;
    }
    const QDate date = c.dateValueDate();
    if (date.isValid()) {
        rec.date = startOfDay(date);
        return;
    }
    // A key whose date cannot be read is shown as a warning and replaced in the file by today's
    // date; the write's result is not checked.
    if (hooks.warning)
        hooks.warning(kInvalidDateWarning);
    // A file that cannot be corrected shows the warning again at its next run; this run uses today.
    (void)JobFile::writeDateValue(path, today);
    rec.date = startOfDay(today);
}

void loadCopy(const JobFile &job, const QString &path, bool hadDateValue, const JobLoadHooks &hooks,
              TDuvarelRec &rec)
{
    const shared::Copy &c = job.copy;
    const QDateTime now = nowOf(hooks);

    // An empty source or target becomes a single space, so later code always sees a non-empty
    // text.
    rec.source = c.sourceText();
    if (rec.source.isEmpty())
        rec.source = QStringLiteral(" ");
    rec.destination = c.Destination.isEmpty() ? QStringLiteral(" ") : c.Destination;

    // The cast relies on the job's method numbers matching the CopyMethod values.
    if (inRange(c.Method, shared::MethodStandard, shared::MethodSynchronisation))
        rec.method = CopyMethod(c.Method);
    // ModeAllFiles sets force, ModeCompareContent sets content comparison; any other mode in range
    // clears both.
    if (inRange(c.Mode, shared::ModeAllFiles, shared::ModeCompareContent)) {
        rec.force = c.Mode == shared::ModeAllFiles;
        rec.compareContents = c.Mode == shared::ModeCompareContent;
    }
    // Any level from RecursiveNonEmpty upwards walks sub-folders; only RecursiveAll also creates
    // empty ones.
    if (inRange(c.Recursive, shared::RecursiveNone, shared::RecursiveAll)) {
        rec.recursive = c.Recursive >= shared::RecursiveNonEmpty;
        rec.emptyDirs = c.Recursive == shared::RecursiveAll;
    }
    // Mode 1 copies only files whose archive attribute is set, mode 2 clears the attribute on the
    // copy, mode 0 does neither.
    if (inRange(c.ArchAttrMode, 0, 2)) {
        rec.archiveOnly = c.ArchAttrMode == 1;
        rec.clearCopyArchiveBit = c.ArchAttrMode == 2;
    }

    rec.options.deleteDestBeforeCopy = c.DeleteDestDirectory;
    rec.verify = c.CheckAfter;
    rec.deleteSources = c.DelAfter;
    rec.hiddenAndSystem = c.HiddenAndSystem;
    rec.overwriteRO = c.OverwriteRO;
    rec.keepAttr = c.KeepAttr;
    rec.destMustExist = c.DestMustExists;
    rec.recopyIfDestModified = c.RecopyIfDestModified;
    rec.useAutoExcludeList = c.UseAutoExcludeList;
    rec.fullInEx = c.FullInEx;
    rec.treeOnly = c.TreeOnly;
    rec.simulation = c.Simulation;
    rec.shortNames = c.OldFileNames;
    rec.clearSourceArchiveBit = c.ArchAttrReset;
    if (inRange(c.ArchAttrSelectiveMode, 0, 2))
        rec.archAttrSelectiveMode = quint8(c.ArchAttrSelectiveMode);

    // Each of the two size limits is stored as an ignore flag, the inverse of its Use flag.
    rec.sizeIgnore1 = !c.SizeUse1;
    rec.size1 = c.KeySize1;
    rec.sizeLw1 = c.SizeLw1;
    rec.sizeEq1 = c.SizeEq1;
    rec.sizeHg1 = c.SizeHg1;
    rec.sizeIgnore2 = !c.SizeUse2;
    rec.size2 = c.KeySize2;
    rec.sizeLw2 = c.SizeLw2;
    rec.sizeEq2 = c.SizeEq2;
    rec.sizeHg2 = c.SizeHg2;

    rec.dateIgnore = !c.DateUse;
    rec.dateL = c.DateL;
    rec.dateE = c.DateE;
    rec.dateH = c.DateH;
    loadDate(c, path, hadDateValue, now, hooks, rec);

    // The mask text is joined with ";" and cut to kMaxMaskText characters before expansion; the
    // raw text and the expanded list are both kept, and only the list of the chosen mode is set.
    if (inRange(c.IncludeExcludeMode, shared::FilterNone, shared::FilterExclude)) {
        rec.includeByMasks = c.IncludeExcludeMode == shared::FilterInclude;
        rec.excludeByMasks = c.IncludeExcludeMode == shared::FilterExclude;
        const QString text = c.IncludeExcludeParams.join(QLatin1Char(';')).left(kMaxMaskText);
        if (rec.includeByMasks) {
            rec.includeMasks = text;
            rec.lists.include.setMasks(expandedMasks(text, now));
        } else if (rec.excludeByMasks) {
            rec.excludeMasks = text;
            rec.lists.exclude.setMasks(expandedMasks(text, now));
        }
    }

    loadNetDrive(c.NetworkSrcOpt, c.NetworkSrcUnmount, c.NetworkSrcDrive, c.NetworkSrcPwd, c.NetworkSrcPath,
                 rec.options.net.source);
    loadNetDrive(c.NetworkDstOpt, c.NetworkDstUnmount, c.NetworkDstDrive, c.NetworkDstPwd, c.NetworkDstPath,
                 rec.options.net.target);

    // The list is read from its default file only when the job asks for it; otherwise the
    // automatic exclusions stay as they were.
    if (rec.useAutoExcludeList)
        loadAutoExcludeList(rec);
}

void loadAutoDelete(const JobFile &job, TDuvarelRec &rec)
{
    TAutoDeleteOptions &o = rec.options.autoDelete;
    const shared::AutoDelete &a = job.autoDelete;
    o.use = a.Use;
    if (!a.Use)
        return;
    o.beforeCopy = a.BeforeCopy;
    o.mode = a.Mode;
    o.param = a.paramValue(5);
}

void loadWebDrive(const JobFile &job, TDuvarelRec &rec)
{
    TWebDriveOptions &o = rec.options.webDrive;
    const shared::FTPOptions &f = job.ftpOptions;
    o.use = f.Use;
    if (!f.Use)
        return;
    o.server = f.Server;
    o.user = f.User;
    o.password = f.Password;
    o.folder = f.Directory;
    o.connectionName = f.WebDriveCopyName;
    o.useCreated = f.UseCreated;
    // With a created connection the letter comes from that connection's name; otherwise it is the
    // first character of Disk, and a blank Disk keeps the previous letter.
    if (f.UseCreated) {
        o.letter = shared::GetWebDriveLetter(f.WebDriveCopyName, QLatin1Char('X'));
    } else {
        const QString disk = f.Disk.trimmed();
        if (!disk.isEmpty())
            o.letter = disk.at(0);
    }
}

void loadSettings(TDuvarelRec &rec)
{
    TSvCacheReg &o = rec.options.cacheReg;
    // Machine-wide settings, not job settings: they come from the configuration key, with the
    // defaults given here.
    o.showIcons = shared::RegReadBool(shared::kConfigKey, QStringLiteral("ShowIcons"), true);
    o.webDriveAppPath =
        shared::RegReadString(shared::kConfigKey, QStringLiteral("WebDriveAppPath"), QString());
    o.webDriveCmdAppPath =
        shared::RegReadString(shared::kConfigKey, QStringLiteral("WebDriveCmdAppPath"), QString());
}

} // namespace

void loadJobSections(const JobFile &job, const QString &jobFilePath, bool hadDateValue, TDuvarelRec &rec,
                     const JobLoadHooks &hooks)
{
    // Each loader fills its own part of the record; loadInfos and loadDate, reached through
    // loadCopy, may also write into the job file at jobFilePath.
    loadInfos(job, jobFilePath, rec);
    loadStartMessage(job, rec);
    loadPrograms(job, rec);
    loadRemovable(job, rec);
    loadReport(job, rec);
    loadErrors(job, rec);
    loadMisc(job, rec);
    loadBurn(job, rec);
    loadRegistry(job, rec);
    loadZip(job, rec);
    loadEncrypt(job, rec);
    loadRestore(job, rec);
    loadCopy(job, jobFilePath, hadDateValue, hooks, rec);
    loadAutoDelete(job, rec);
    loadWebDrive(job, rec);
    loadSettings(rec);
    rec.options.internal.lastDestPath = job.cache.LastDestPath;
}

QString loadJobForRun(const QString &jobFilePath, TDuvarelRec &rec, const JobLoadHooks &hooks)
{
    // One instant serves the initialisation, both command-line parses and the date and mask
    // loading.
    const QDateTime now = nowOf(hooks);
    initialiseForRun(rec, now);
    // The placeholder line is always accepted.
    (void)parseCopyCommandLine(rec, placeholderCommandLine(), now);

    const platform::IniFile ini(jobFilePath);
    // A missing file returns kJobReadError with the record already initialised by the placeholder
    // line.
    if (!ini.exists())
        return kJobReadError;
    JobFile job(shared::Defaults::Engine);
    job.load(ini, shared::Defaults::Engine);

    // The file's path and name are stored before the job's command line is parsed.
    rec.options.internal.jobFilePath = jobFilePath;
    rec.options.internal.jobFileName = QFileInfo(jobFilePath).fileName();

    // A refused line leaves the record without source and target, which the run then refuses as
    // invalid folders.
    if (job.duvarel.hasCmdLine())
        (void)parseCopyCommandLine(rec, job.duvarel.CmdLine, now);
    // An exclusive command line skips every section: the record holds only what the line and the
    // placeholder set.
    if (job.duvarel.hasCmdLine() && job.duvarel.DuvarelExclusive)
        return QString();

    // Tells a missing DateValue key (today, silently) from one whose date cannot be read (warning
    // and rewrite).
    const bool hadDateValue = ini.valueExists(QStringLiteral("Copy"), QStringLiteral("DateValue"));
    loadJobSections(job, jobFilePath, hadDateValue, rec, hooks);
    return QString();
}

void loadAutoExcludeList(TDuvarelRec &rec, const QString &listFile)
{
    // An empty listFile means the default list; a missing file sets an empty list, clearing any
    // earlier automatic exclusions.
    const QString path = listFile.isEmpty() ? shared::GetExcludeListPath() : listFile;
    QStringList entries;
    if (QFileInfo::exists(path)) {
        const platform::IniFile ini(path);
        const QDateTime now = pathVariablesNow();
        const QStringList keys = ini.keys(QStringLiteral("ExcludeList"));
        for (const QString &key : keys) {
            // The masks are the key names of the [ExcludeList] section, each expanded; their
            // values are not read.
            const QString expanded = expandPathVariables(key, nullptr, now);
            if (!expanded.isEmpty())
                entries.append(expanded);
        }
    }
    rec.lists.autoExclude.setMasks(entries);
}

void expandRecordPaths(TDuvarelRec &rec, const QDateTime &now)
{
    rec.source = expandPathVariables(rec.source, &rec, now);
    // The target text is saved before expansion, so the unexpanded form stays available.
    rec.options.internal.rawDestination = rec.destination;
    rec.destination = expandPathVariables(rec.destination, &rec, now);
    // The archive name is expanded only when the ExpandInZipFileName setting is on (off by
    // default).
    if (shared::RegReadBool(shared::kConfigKey, QStringLiteral("ExpandInZipFileName"), false))
        rec.options.zip.archiveName = expandPathVariables(rec.options.zip.archiveName, &rec, now);
    rec.options.report.fileName = expandPathVariables(rec.options.report.fileName, &rec, now);
    // Path variables first: a variable may stand for a whole "X:\..." path.
    resolveRecordDrives(rec);
}

// "C:", "c:\data" and "d:/x" qualify; "C:data", "é:" and "1:" do not.
bool isDriveLetterPath(const QString &path)
{
    const QString t = path.trimmed();
    if (t.size() < 2 || t.at(1) != QLatin1Char(':'))
        return false;
    const QChar letter = t.at(0);
    if (letter.unicode() > 127 || !letter.isLetter())
        return false;
    return t.size() == 2 || t.at(2) == QLatin1Char('\\') || t.at(2) == QLatin1Char('/');
}

void resolveRecordDrives(TDuvarelRec &rec)
{
    // One DriveLetters serves every path resolved in this call.
    const platform::DriveLetters drives;
    auto resolve = [&drives](QString &path) {
        const QString trimmed = path.trimmed();
        // The placeholders of a job without source or target are markers, refused as written.
        if (trimmed == kNoSourcePlaceholder || trimmed == kNoDestPlaceholder)
            return;
        if (isDriveLetterPath(trimmed))
            path = drives.resolveDrivePath(trimmed);
    };
    // Each "|"-separated source is resolved on its own and the list joined back in the same order.
    QStringList sources = rec.source.split(QLatin1Char('|'));
    for (QString &source : sources)
        resolve(source);
    rec.source = sources.join(QLatin1Char('|'));
    resolve(rec.destination);
    TSvData &o = rec.options;
    resolve(o.zip.workFolder);
    resolve(o.report.fileName);
    resolve(o.programs.before.path);
    resolve(o.programs.after.path);
    resolve(o.cacheReg.webDriveAppPath);
    resolve(o.cacheReg.webDriveCmdAppPath);
}

QStringList unresolvedDrivePaths(const TDuvarelRec &rec)
{
    // Lists the drive-letter paths left after resolving: each source item, the target, the ZIP
    // working folder, the report file and the two program paths, each trimmed.
    QStringList paths;
    const QStringList sources = rec.source.split(QLatin1Char('|'));
    for (const QString &source : sources) {
        if (isDriveLetterPath(source))
            paths.append(source.trimmed());
    }
    const TSvData &o = rec.options;
    for (const QString &path : {rec.destination, o.zip.workFolder, o.report.fileName, o.programs.before.path,
                                o.programs.after.path}) {
        if (isDriveLetterPath(path))
            paths.append(path.trimmed());
    }
    return paths;
}

void expandRecordPaths(TDuvarelRec &rec)
{
    // Uses the path variables' own clock when the caller has no instant to share.
    expandRecordPaths(rec, pathVariablesNow());
}

} // namespace sv::engine

/*
 * Implements JobFile over IniFile. Full loads and saves walk the jobKeys() table, which each key
 * filters through its own hooks. The static helpers open a file, change a few keys and save.
 * setDefaults() resets every section and applies each key's side default, and load() calls it
 * first, so skipped or absent keys keep those defaults. save() normalises dependent fields before
 * writing and then deletes stale encryption keys. The targeted writers all go through
 * openExisting, then a change, then saveIni, so none of them writes into a missing file.
 */
#include "shared/JobFile.h"

#include "platform/IniFile.h"
#include "shared/JobFileKeys.h"
#include "shared/PasswordVerifier.h"

#include <QDir>
#include <QFileInfo>

namespace sv::shared {

using platform::IniFile;
using namespace jobkeys;

namespace {

// The path is shown with the platform's separators.
QString missingFileError(const QString &path)
{
    return QString::fromUtf8("Fichier de copie introuvable : %1").arg(QDir::toNativeSeparators(path));
}

// Opens an existing job file for one of the targeted writers.
bool openExisting(IniFile &ini, QString *error)
{
    // Every targeted writer stops here when the file is missing, so none of them produces a job
    // file holding only its own key.
    if (ini.exists())
        return true;
    if (error)
        *error = missingFileError(ini.path());
    return false;
}

// `error` is left untouched on success and when it is null.
bool saveIni(IniFile &ini, QString *error)
{
    QString e;
    if (ini.save(&e))
        return true;
    if (error)
        *error = e;
    return false;
}

// The records are reset to their in-class values before the table's side defaults are applied.
// Reversing the two steps would wipe the side defaults. The copy list is cleared separately
// because it has no record default.
void setDefaults(JobFile &job, Defaults side)
{
    job.infos = Infos{};
    job.copy = Copy{};
    job.rstOpt = RstOpt{};
    job.zipOpt = ZipOpt{};
    job.burnOpt = BurnOpt{};
    job.miscOpt = MiscOpt{};
    job.ftpOptions = FTPOptions{};
    job.encryptOpt = EncryptOpt{};
    job.autoDelete = AutoDelete{};
    job.staticSchdl = StaticSchdl{};
    job.errorOpt = ErrorOpt{};
    job.smartRelink = SmartRelink{};
    job.linkAfter = LinkAfter{};
    job.linkBefore = LinkBefore{};
    job.startMessage = StartMessage{};
    job.registryOpt = RegistryOpt{};
    job.rmvbOpt = RmvbOpt{};
    job.reportOpt = ReportOpt{};
    job.cache = Cache{};
    job.copyList.clear();
    job.duvarel = Duvarel{};
    for (const JobKey &key : jobKeys())
        applyDefault(key, job, side);
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Loading

JobFile::JobFile(Defaults defaults)
{
    setDefaults(*this, defaults);
}

bool JobFile::load(const QString &path, Defaults defaults, QString *error)
{
    IniFile ini(path);
    if (!ini.exists()) {
        // The record is reset and the flag cleared, so nothing from an earlier load survives a
        // failed one.
        setDefaults(*this, defaults);
        m_guidCreated = false;
        if (error)
            *error = missingFileError(path);
        return false;
    }
    load(ini, defaults);
    return true;
}

void JobFile::load(const IniFile &ini, Defaults defaults)
{
    // Reset first: every key the loop below skips for the engine keeps the engine default set
    // here.
    setDefaults(*this, defaults);
    const bool editor = defaults == Defaults::Editor;

    // The GUID first: it keys every password read afterwards.
    infos.GUID = ini.readString(kInfos, QStringLiteral("GUID")).trimmed();
    // A blank or whitespace-only GUID counts as missing; the new one exists in memory only until
    // the caller writes it.
    m_guidCreated = infos.GUID.isEmpty();
    if (m_guidCreated)
        infos.GUID = newGuid();

    // The context is built after the GUID is settled, so the key readers that unscramble passwords
    // see the final value.
    const KeyContext context{*this, ini};
    for (const JobKey &key : jobKeys()) {
        // Keys marked SaveOnly are never read back.
        if (key.use == Use::SaveOnly)
            continue;
        // The editor reads every key, so that left-over values come back into the dialogs.
        if (!editor && key.engineReads && !key.engineReads(context))
            continue;
        // A key's optional prepare hook runs before its value is read and is told which side is
        // loading.
        if (key.prepare)
            key.prepare(*this, ini, editor);
        readKey(ini, key, *this);
    }
    if (editor)
        copy.Mode = ((copy.Mode % 3) + 3) % 3;
    // Empty include/exclude entries are dropped.
    copy.IncludeExcludeParams.removeAll(QString());

    cache.LastDestPath = ini.readString(kCache, QStringLiteral("LastDestPath"));

    copyList.clear();
    // Each key of the copy list is a date-time stamp, parsed into the entry's time; its value is
    // the folder.
    for (const QString &key : ini.keys(kCopyList))
        copyList.append(CopyListEntry{key, parseDateTime(key), ini.readString(kCopyList, key)});

    // The fallback is the default set by setDefaults().
    duvarel.CmdLine = ini.readString(kDuvarel, QStringLiteral("CmdLine"), duvarel.CmdLine);
    duvarel.DuvarelExclusive = ini.readBool(kDuvarel, QStringLiteral("DuvarelExclusive"), false);
}

// ------------------------------------------------------------------------------------------------
// Saving

bool JobFile::save(const QString &path, const JobSaveOptions &options, QString *error)
{
    // The IniFile is opened on the existing path, so keys this save does not write survive in the
    // file.
    IniFile ini(path);
    save(ini, options);
    return saveIni(ini, error);
}

void JobFile::save(IniFile &ini, const JobSaveOptions &options)
{
    if (infos.GUID.trimmed().isEmpty())
        infos.GUID = newGuid();

    // The rules the dialogs follow, applied here so that every writer stores the same thing.
    if (copy.Method == MethodSynchronisation) {
        copy.Mode = ModeDifferential;
        zipOpt.Use = false;
    }
    // `ChangeState` is always derived from `NewState`, never taken as set.
    miscOpt.ChangeState = miscOpt.NewState != StateNone;
    // Example: destination "D:\Backup" has no "%SV_" and is not blank, so auto-delete is switched
    // off even with a mode chosen.
    if (autoDelete.Mode == AutoDeleteNone || !isDynamicDestination(copy.Destination))
        autoDelete.Use = false;
    if (autoDelete.Mode == AutoDeleteNone)
        autoDelete.Param.clear();
    // The name is forced to ".RP4" only when one is given; a blank name stays blank.
    if (!reportOpt.FileName.trimmed().isEmpty())
        reportOpt.FileName = reportFileName(reportOpt.FileName);
    // Any method other than strong is stored as the original method.
    if (encryptOpt.Method != EncryptMethodStrong)
        encryptOpt.Method = EncryptMethodOriginal;
    // Three cases. With Ask, no verifier is kept. A strong method drops the MD5 hash and keeps or
    // makes a verifier for the key. Any other method stores the key's MD5 digest and drops the
    // verifier.
    if (encryptOpt.Ask) {
        encryptOpt.Verifier.clear();
    } else if (encryptOpt.Method == EncryptMethodStrong) {
        encryptOpt.Hash.clear();
        encryptOpt.Verifier = KeepOrMakePasswordVerifier(encryptOpt.Verifier, encryptOpt.Key);
    } else {
        encryptOpt.Hash = passwordDigest(encryptOpt.Key);
        encryptOpt.Verifier.clear();
    }
    // An invalid `now` falls back to the current time.
    if (options.writeCreationDate)
        infos.CreationDate = options.now.isValid() ? options.now : QDateTime::currentDateTime();

    // The save options go into the context so that a key's written hook can consult them.
    const KeyContext context{*this, ini, &options};
    for (const JobKey &key : jobKeys()) {
        // Keys that are LoadOnly, or refused by their written hook, are skipped and keep whatever
        // the file held before.
        if (key.use == Use::LoadOnly || (key.written && !key.written(context)))
            continue;
        writeKey(ini, key, *this);
    }
    // A file is updated in place, so a key not written keeps its former value: a strong job must
    // not keep an MD5 digest that would make its password fast to guess, nor any job a verifier
    // that no longer goes with its password.
    if (encryptOpt.Method == EncryptMethodStrong)
        ini.deleteKey(kEncryptOpt, QStringLiteral("Hash"));
    if (encryptOpt.Ask || encryptOpt.Method != EncryptMethodStrong)
        ini.deleteKey(kEncryptOpt, QStringLiteral("Verifier"));
}

// ------------------------------------------------------------------------------------------------
// Targeted writers

bool JobFile::writeGuid(const QString &path, const QString &guid, QString *error)
{
    // Writes the given text as the GUID without checking its form.
    IniFile ini(path);
    if (!openExisting(ini, error))
        return false;
    ini.writeString(kInfos, QStringLiteral("GUID"), guid);
    return saveIni(ini, error);
}

QString JobFile::ensureGuid(const QString &path, QString *error)
{
    IniFile ini(path);
    if (!openExisting(ini, error))
        return QString();
    // An existing GUID is returned without saving the file.
    QString guid = ini.readString(kInfos, QStringLiteral("GUID")).trimmed();
    if (!guid.isEmpty())
        return guid;
    guid = newGuid();
    ini.writeString(kInfos, QStringLiteral("GUID"), guid);
    // A failed save returns empty, so the caller never holds a GUID that is not on disk.
    return saveIni(ini, error) ? guid : QString();
}

bool JobFile::writeLastRun(const QString &path, const QDateTime &when, QString *error)
{
    IniFile ini(path);
    if (!openExisting(ini, error))
        return false;
    // Stored in formatDateTime()'s form, which parseDateTime() reads back.
    ini.writeString(kInfos, QStringLiteral("LastRun"), formatDateTime(when));
    return saveIni(ini, error);
}

bool JobFile::writeLastDestPath(const QString &path, const QString &folder, QString *error)
{
    IniFile ini(path);
    if (!openExisting(ini, error))
        return false;
    ini.writeString(kCache, QStringLiteral("LastDestPath"), folder);
    return saveIni(ini, error);
}

bool JobFile::writeLastCopyName(const QString &path, const QString &fileName, QString *error)
{
    IniFile ini(path);
    if (!openExisting(ini, error))
        return false;
    ini.writeString(kSmartRelink, QStringLiteral("LastCopyName"), fileName);
    return saveIni(ini, error);
}

bool JobFile::writeDateValue(const QString &path, const QDate &date, QString *error)
{
    IniFile ini(path);
    if (!openExisting(ini, error))
        return false;
    // Only the date is stored, in formatDate()'s form.
    ini.writeString(kCopy, QStringLiteral("DateValue"), formatDate(date));
    return saveIni(ini, error);
}

QList<CopyListEntry> JobFile::readCopyList(const QString &path)
{
    // The same mapping as in load(): key as the stamp, value as the folder.
    const IniFile ini(path);
    QList<CopyListEntry> entries;
    for (const QString &key : ini.keys(kCopyList))
        entries.append(CopyListEntry{key, parseDateTime(key), ini.readString(kCopyList, key)});
    return entries;
}

bool JobFile::addCopyListEntry(const QString &path, const QDateTime &when, const QString &folder, bool *added,
                               QString *error)
{
    // Cleared first, so it stays false on every early return: a missing file, a duplicate folder
    // or a failed save.
    if (added)
        *added = false;
    IniFile ini(path);
    if (!openExisting(ini, error))
        return false;
    const QStringList keys = ini.keys(kCopyList);
    for (const QString &key : keys) {
        // The folder is already listed without regard to case: success without a write, and
        // `added` stays false.
        if (ini.readString(kCopyList, key).compare(folder, Qt::CaseInsensitive) == 0)
            return true;
    }
    // Two runs within one second must not overwrite each other's entry.
    QDateTime stamp = when.isValid() ? when : QDateTime::currentDateTime();
    QString key = formatDateTime(stamp);
    // Steps one second at a time until a stamp is free. Example: 10:00:00 is taken and 10:00:01 is
    // free, so the entry goes under 10:00:01. After 3600 steps the last candidate is written
    // whether free or not.
    for (int i = 0; i < 3600 && ini.valueExists(kCopyList, key); ++i) {
        stamp = stamp.addSecs(1);
        key = formatDateTime(stamp);
    }
    ini.writeString(kCopyList, key, folder);
    if (!saveIni(ini, error))
        return false;
    if (added)
        *added = true;
    return true;
}

bool JobFile::removeCopyListEntry(const QString &path, const QString &key, QString *error)
{
    IniFile ini(path);
    if (!openExisting(ini, error))
        return false;
    // An absent key counts as success and leaves the file unwritten.
    if (!ini.valueExists(kCopyList, key))
        return true;
    ini.deleteKey(kCopyList, key);
    return saveIni(ini, error);
}

QList<CopyListEntry> JobFile::pruneCopyList(const QString &path,
                                            const std::function<bool(const QString &)> &folderExists,
                                            QString *error)
{
    IniFile ini(path);
    QList<CopyListEntry> kept;
    if (!openExisting(ini, error))
        return kept;
    const std::function<bool(const QString &)> exists =
        folderExists ? folderExists : [](const QString &f) { return QFileInfo(f).isDir(); };
    for (const QString &key : ini.keys(kCopyList)) {
        const QString folder = ini.readString(kCopyList, key);
        // Entries whose folder fails the test are deleted in memory only; the save below writes
        // them out.
        if (exists(folder))
            kept.append(CopyListEntry{key, parseDateTime(key), folder});
        else
            ini.deleteKey(kCopyList, key);
    }
    // The file is rewritten only when at least one entry was removed.
    if (ini.isModified())
        saveIni(ini, error);
    return kept;
}

// ------------------------------------------------------------------------------------------------
// Shared readers

JobSummary JobFile::readSummary(const QString &path)
{
    // No existence check: the summary holds whatever the INI reader returns for each key.
    return readSummary(IniFile(path));
}

JobSummary JobFile::readSummary(const IniFile &ini)
{
    return JobSummary{ini.readString(kCopy, QStringLiteral("Source")),
                      ini.readString(kCopy, QStringLiteral("Destination")),
                      ini.readString(kInfos, QStringLiteral("Owner")),
                      ini.readString(kInfos, QStringLiteral("Description"))};
}

QString JobFile::readGuid(const QString &path)
{
    const IniFile ini(path);
    if (!ini.exists())
        return QString();
    return ini.readString(kInfos, QStringLiteral("GUID")).trimmed();
}

bool JobFile::isSyncJob(const QString &path)
{
    const IniFile ini(path);
    // A missing Method counts as standard, so the job is not a synchronisation.
    return ini.readInteger(kCopy, QStringLiteral("Method"), MethodStandard) == MethodSynchronisation;
}

int JobFile::readStaticSchedule(const QString &path)
{
    const IniFile ini(path);
    if (!ini.exists())
        return 0;
    int flags = 0;
    // Example: OnLaunch true and OnClose false gives 1; both true gives 3.
    if (ini.readBool(kStaticSchdl, QStringLiteral("OnLaunch"), false))
        flags |= 1;
    if (ini.readBool(kStaticSchdl, QStringLiteral("OnClose"), false))
        flags |= 2;
    return flags;
}

bool JobFile::writeStaticSchedule(const QString &path, int which, bool value, QString *error)
{
    IniFile ini(path);
    if (!openExisting(ini, error))
        return false;
    // Any `which` other than 0 writes OnClose.
    ini.writeBool(kStaticSchdl, which == 0 ? QStringLiteral("OnLaunch") : QStringLiteral("OnClose"), value);
    return saveIni(ini, error);
}

bool resetJobUserData(const QString &path, QString *error)
{
    IniFile ini(path);
    if (!openExisting(ini, error))
        return false;
    // The GUID is read before `Infos`, which holds it, is erased.
    const QString guid = ini.readString(kInfos, QStringLiteral("GUID")).trimmed();
    ini.eraseSection(kSmartRelink);
    ini.eraseSection(kInfos);
    ini.eraseSection(kCache);
    // A job without identity would get a new one at its next run and lose its passwords' key.
    ini.writeString(kInfos, QStringLiteral("GUID"), guid.isEmpty() ? JobFile::newGuid() : guid);
    return saveIni(ini, error);
}

} // namespace sv::shared

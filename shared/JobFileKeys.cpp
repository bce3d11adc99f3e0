/*
 * Describes every job-file key in one ordered table, and reads, writes or defaults one key at a
 * time from that description. Each row built by key() names the section, the key and the JobFile
 * member it maps to. Chained calls add the row's text kind, its editor and engine defaults, the
 * predicates that gate reading and writing, a hook that sets a default from members already
 * filled, and a function that forms the saved text. The predicates and hooks look at members
 * filled by earlier rows, so a row must come after the rows it depends on, and passwords are
 * scrambled and unscrambled with the job's GUID. applyDefault, readKey and writeKey each take one
 * row and work on the member its field function points to, dispatching on the member's type or on
 * the row's kind.
 */
#include "shared/JobFileKeys.h"

#include "platform/IniFile.h"
#include "platform/TempFiles.h"
#include "shared/Scrambler.h"

#include <QDate>
#include <QFileInfo>

namespace sv::shared::jobkeys {

using platform::IniFile;

// Each row of kKeys keeps a pointer to one of these strings, not a copy. Defined above the table
// in this file, they are initialised before it.
const QString kInfos = QStringLiteral("Infos");
const QString kCopy = QStringLiteral("Copy");
const QString kRstOpt = QStringLiteral("RstOpt");
const QString kZipOpt = QStringLiteral("ZipOpt");
const QString kBurnOpt = QStringLiteral("BurnOpt");
const QString kMiscOpt = QStringLiteral("MiscOpt");
const QString kFTPOptions = QStringLiteral("FTPOptions");
const QString kEncryptOpt = QStringLiteral("EncryptOpt");
const QString kAutoDelete = QStringLiteral("AutoDelete");
const QString kStaticSchdl = QStringLiteral("StaticSchdl");
const QString kErrorOpt = QStringLiteral("ErrorOpt");
const QString kSmartRelink = QStringLiteral("SmartRelink");
const QString kLinkAfter = QStringLiteral("LinkAfter");
const QString kLinkBefore = QStringLiteral("LinkBefore");
const QString kStartMessage = QStringLiteral("StartMessage");
const QString kRegistryOpt = QStringLiteral("RegistryOpt");
const QString kRmvbOpt = QStringLiteral("RmvbOpt");
const QString kReportOpt = QStringLiteral("ReportOpt");
const QString kCache = QStringLiteral("Cache");
const QString kCopyList = QStringLiteral("CopyList");
const QString kDuvarel = QStringLiteral("Duvarel");

namespace {

// "a | b|c" -> "a", "b", "c". A blank text is an empty list, not a list of one empty item.
QStringList splitTrimmed(const QString &text, QChar separator)
{
    // Blank text returns before splitting, because QString::split would give one empty item. Empty
    // items between separators, as in "a||b", are kept.
    if (text.trimmed().isEmpty())
        return {};
    QStringList items = text.split(separator);
    for (QString &item : items)
        item = item.trimmed();
    return items;
}

QChar firstLetter(const QString &text)
{
    const QString t = text.trimmed();
    // Returns the first character after trimming, so "E:\" gives 'E'. Blank text gives a null
    // QChar, which the letter predicates below treat as unset.
    return t.isEmpty() ? QChar() : t.at(0);
}

// --- defaults known only when the job is loaded ---------------------------------------------------

QString today()
{
    // Formatted with the current locale, as formatDate does, so it reads back through parseDate.
    return JobFile::formatDate(QDate::currentDate());
}

QString defaultZipTempPath()
{
    // Called when the default is applied, not when the table is built, because applyDefault
    // invokes the stored function.
    return platform::tempDir() + QStringLiteral("SvTemp/");
}

// --- what the engine reads only with its controlling flag -------------------------------------------

constexpr When filtered = [](const KeyContext &c) {
    // True only in the include or exclude mode, the two that use IncludeExcludeParams.
    return c.job.copy.IncludeExcludeMode == FilterInclude || c.job.copy.IncludeExcludeMode == FilterExclude;
};
constexpr When networkSrcConnects = [](const KeyContext &c) {
    // Relies on the enum order: NetworkConnect and every option above it count as connecting.
    return c.job.copy.NetworkSrcOpt >= NetworkConnect;
};
constexpr When networkDstConnects = [](const KeyContext &c) {
    return c.job.copy.NetworkDstOpt >= NetworkConnect;
};
// Gates every ZIP key but Use itself; the password needs ZProtect as well.
constexpr When zipUsed = [](const KeyContext &c) { return c.job.zipOpt.Use; };
constexpr When zipPasswordRead = [](const KeyContext &c) {
    // The stored ZIP password matters only when ZIP is on and protection is chosen.
    return c.job.zipOpt.Use && c.job.zipOpt.ZProtect;
};
// Gates every FTP key but Use, the password included.
constexpr When ftpUsed = [](const KeyContext &c) { return c.job.ftpOptions.Use; };
constexpr When encryptKeyRead = [](const KeyContext &c) {
    // Gates Key, Hash and Verifier together: true when encryption is on and Ask is off.
    return c.job.encryptOpt.Use && !c.job.encryptOpt.Ask;
};
constexpr When autoDeleteUsed = [](const KeyContext &c) { return c.job.autoDelete.Use; };
// Gates AutoDelay: true only when the error mode is ErrorAutoChoice.
constexpr When autoDelayRead = [](const KeyContext &c) { return c.job.errorOpt.Mode == ErrorAutoChoice; };
// The timer and the return-code keys depend on the run mode, waiting a set time or waiting for the
// end, and only one of the two holds at a time.
constexpr When timerRead = [](const KeyContext &c) { return c.job.linkBefore.RunMode == RunWaitTime; };
constexpr When returnCodeRead = [](const KeyContext &c) { return c.job.linkBefore.RunMode == RunWaitEnd; };
// AutoTimer is the only row gated by this predicate.
constexpr When autoChoice = [](const KeyContext &c) { return c.job.startMessage.AutoChoice; };
constexpr When presenceLetterSet = [](const KeyContext &c) {
    // A null letter means no drive was read, so the keys tied to it are gated off. Each of the
    // three disk checks has its own letter.
    return !c.job.rmvbOpt.DiskPresenceLetter.isNull();
};
constexpr When nameLetterSet = [](const KeyContext &c) { return !c.job.rmvbOpt.DiskNameLetter.isNull(); };
constexpr When serialLetterSet = [](const KeyContext &c) { return !c.job.rmvbOpt.DiskSerialLetter.isNull(); };
constexpr When reportUsed = [](const KeyContext &c) { return c.job.reportOpt.Use; };
// All mail keys, user and password included, are gated on SendMail alone when reading, though they
// are written under stricter predicates.
constexpr When mailRead = [](const KeyContext &c) { return c.job.reportOpt.SendMail; };

// --- what the editor writes only with its controlling flag ------------------------------------------

constexpr When creationDateStamped = [](const KeyContext &c) {
    // options may be null; without options no creation date is stamped.
    return c.options && c.options->writeCreationDate;
};
constexpr When sizeLimit1 = [](const KeyContext &c) { return c.job.copy.SizeUse1; };
// The second size limit counts only when the first is on, which matches storedSizeUse2.
constexpr When sizeLimit2 = [](const KeyContext &c) { return c.job.copy.SizeUse1 && c.job.copy.SizeUse2; };
constexpr When dateUsed = [](const KeyContext &c) { return c.job.copy.DateUse; };
constexpr When networkSrcChecked = [](const KeyContext &c) {
    // Any option but NetworkNoCheck writes the drive, password, path and unmount keys.
    return c.job.copy.NetworkSrcOpt != NetworkNoCheck;
};
constexpr When networkDstChecked = [](const KeyContext &c) {
    return c.job.copy.NetworkDstOpt != NetworkNoCheck;
};
constexpr When zipKeysWritten = [](const KeyContext &c) {
    // ZIP keys are written only for the standard and mirror methods, whatever ZipOpt::Use holds.
    return c.job.copy.Method == MethodStandard || c.job.copy.Method == MethodMirror;
};
constexpr When zipPasswordWritten = [](const KeyContext &c) {
    // Builds on zipKeysWritten, so the password also needs a standard or mirror copy method.
    return zipKeysWritten(c) && c.job.zipOpt.ZProtect;
};
// Written only when it says more than its absence does, or when the file already has it: a job
// file of an older version keeps its bytes, and a job switched back to the traditional cipher
// says so.
constexpr When zipEncryptionWritten = [](const KeyContext &c) {
    return zipKeysWritten(c) && (c.job.zipOpt.ZEncryption != ZipEncryptionTraditional ||
                                 c.ini.valueExists(kZipOpt, QStringLiteral("ZEncryption")));
};
// A left-over end action would still be armed by the engine, which reads it alone.
constexpr When newStateWritten = [](const KeyContext &c) {
    return c.job.miscOpt.NewState != StateNone || c.ini.valueExists(kMiscOpt, QStringLiteral("NewState"));
};
constexpr When ftpDiskWritten = [](const KeyContext &c) {
    // A disk left blank, or holding only spaces, is not written even with FTP on.
    return c.job.ftpOptions.Use && !c.job.ftpOptions.Disk.trimmed().isEmpty();
};
constexpr When encryptKeyWritten = [](const KeyContext &c) { return !c.job.encryptOpt.Ask; };
// Beside a stored password the original cipher keeps its MD5 digest, the strong one its verifier.
constexpr When encryptHashWritten = [](const KeyContext &c) {
    // Hash and Verifier exclude each other: with a stored key, exactly one of the two is written,
    // chosen by Method.
    return !c.job.encryptOpt.Ask && c.job.encryptOpt.Method != EncryptMethodStrong;
};
constexpr When encryptVerifierWritten = [](const KeyContext &c) {
    return !c.job.encryptOpt.Ask && c.job.encryptOpt.Method == EncryptMethodStrong;
};
// Path, Parameters and ShowMode of the after-link are written only with its Use on.
constexpr When linkAfterUsed = [](const KeyContext &c) { return c.job.linkAfter.Use; };
constexpr When linkBeforeUsed = [](const KeyContext &c) { return c.job.linkBefore.Use; };
// Both this and codeWritten require LinkBefore::Use, so switching the link off drops its timer and
// return-code keys.
constexpr When timerWritten = [](const KeyContext &c) {
    return c.job.linkBefore.Use && c.job.linkBefore.RunMode == RunWaitTime;
};
constexpr When codeWritten = [](const KeyContext &c) {
    return c.job.linkBefore.Use && c.job.linkBefore.UseCodeOpt;
};
constexpr When messageShown = [](const KeyContext &c) { return c.job.startMessage.ShowMessage; };
// Each disk check writes its letter and companion keys only when that check is on.
constexpr When presenceChecked = [](const KeyContext &c) { return c.job.rmvbOpt.DiskPresenceCheck; };
constexpr When nameChecked = [](const KeyContext &c) { return c.job.rmvbOpt.DiskNameCheck; };
constexpr When serialChecked = [](const KeyContext &c) { return c.job.rmvbOpt.DiskSerialCheck; };
// The engine saves a report file whenever it finds a name: a name left by an earlier save (now
// written empty) would keep saving reports the user switched off.
constexpr When reportFileNameWritten = [](const KeyContext &c) {
    return c.job.reportOpt.Use &&
           (!c.job.reportOpt.FileName.isEmpty() || c.ini.valueExists(kReportOpt, QStringLiteral("FileName")));
};
constexpr When reportModeWritten = [](const KeyContext &c) {
    // Mode goes with a file name only; unlike FileName, it is not kept just because the file
    // already has it.
    return c.job.reportOpt.Use && !c.job.reportOpt.FileName.isEmpty();
};
constexpr When mailWritten = [](const KeyContext &c) {
    return c.job.reportOpt.Use && c.job.reportOpt.SendMail;
};
constexpr When mailAuthWritten = [](const KeyContext &c) {
    // Sender, server and subject come with SendMail; user and password need MailUseAuth as well.
    return mailWritten(c) && c.job.reportOpt.MailUseAuth;
};

// --- defaults that follow keys read before ----------------------------------------------------------

// An age defaults to 0 days, a fixed date to today.
void dateValueDefault(JobFile &job, const IniFile &, bool)
{
    // Rests on DateRelativeUse, which the table sets before DateValue: a relative date gives "0",
    // an absolute one today's date text.
    job.copy.DateValue = job.copy.DateRelativeUse ? QStringLiteral("0") : today();
}

void autoDeleteParamDefault(JobFile &job, const IniFile &, bool editor)
{
    // Only the editor, and only for deletion by age, replaces the table's "5" with "72", relying
    // on Mode, which comes earlier in the table.
    if (editor && job.autoDelete.Mode == AutoDeleteByAge)
        job.autoDelete.Param = QStringLiteral("72");
}

// The editor keeps this flag in Copy; a value found here wins, else the editor's applies.
void ignoreSysSharedDefault(JobFile &job, const IniFile &, bool)
{
    // Copies Copy::IgnoreSysShared, which the table fills earlier, in the Copy section.
    job.errorOpt.IgnoreSysShared = job.copy.IgnoreSysShared;
}

void lastCopyNameDefault(JobFile &job, const IniFile &ini, bool)
{
    // The file's own name without its directory: a job at "/jobs/Daily.ini" gives "Daily.ini".
    job.smartRelink.LastCopyName = QFileInfo(ini.path()).fileName();
}

// --- texts saved other than as the member holds them ------------------------------------------------

QString storedDateValue(const JobFile &job)
{
    const Copy &c = job.copy;
    // A relative date is saved as a whole number, so a non-numeric text is saved as "0".
    if (c.DateRelativeUse)
        return QString::number(c.dateValueDays(0));
    const QDate d = c.dateValueDate();
    // An absolute date is re-formatted in the current locale; text that does not parse is saved as
    // it stands rather than lost.
    return d.isValid() ? JobFile::formatDate(d) : c.DateValue;
}

// A second limit without the first makes no sense.
QString storedSizeUse2(const JobFile &job)
{
    // Saved as "1" or "0", so a SizeUse2 left on without SizeUse1 is saved as off.
    return job.copy.SizeUse1 && job.copy.SizeUse2 ? QStringLiteral("1") : QStringLiteral("0");
}

// Keeps the address of section, not a copy, so section must outlive the key; the table passes the
// namespace constants above.
constexpr JobKey key(const QString &section, const char *name, Field f)
{
    JobKey k;
    k.section = &section;
    k.name = name;
    k.field = f;
    return k;
}

// Each alias fixes the JobFile member of one section, so a table row names only the inner member,
// as in copy<&Copy::Method>.
template <auto Member> constexpr Field infos = field<&JobFile::infos, Member>;
template <auto Member> constexpr Field copy = field<&JobFile::copy, Member>;
template <auto Member> constexpr Field rst = field<&JobFile::rstOpt, Member>;
template <auto Member> constexpr Field zip = field<&JobFile::zipOpt, Member>;
template <auto Member> constexpr Field burn = field<&JobFile::burnOpt, Member>;
template <auto Member> constexpr Field misc = field<&JobFile::miscOpt, Member>;
template <auto Member> constexpr Field ftp = field<&JobFile::ftpOptions, Member>;
template <auto Member> constexpr Field encrypt = field<&JobFile::encryptOpt, Member>;
template <auto Member> constexpr Field autoDel = field<&JobFile::autoDelete, Member>;
template <auto Member> constexpr Field schedule = field<&JobFile::staticSchdl, Member>;
template <auto Member> constexpr Field error = field<&JobFile::errorOpt, Member>;
template <auto Member> constexpr Field relink = field<&JobFile::smartRelink, Member>;
template <auto Member> constexpr Field after = field<&JobFile::linkAfter, Member>;
template <auto Member> constexpr Field before = field<&JobFile::linkBefore, Member>;
template <auto Member> constexpr Field message = field<&JobFile::startMessage, Member>;
template <auto Member> constexpr Field registry = field<&JobFile::registryOpt, Member>;
template <auto Member> constexpr Field rmvb = field<&JobFile::rmvbOpt, Member>;
template <auto Member> constexpr Field report = field<&JobFile::reportOpt, Member>;

// clang-format off
const JobKey kKeys[] = {
    // The GUID is read before every other key: it unscrambles the passwords.
    key(kInfos, "GUID", infos<&Infos::GUID>).saveOnly(),
    key(kInfos, "Owner", infos<&Infos::Owner>),
    key(kInfos, "Description", infos<&Infos::Description>),
    key(kInfos, "CreationDate", infos<&Infos::CreationDate>).as(Kind::DateTime).writtenIf(creationDateStamped),
    key(kInfos, "LastRun", infos<&Infos::LastRun>).as(Kind::DateTime).loadOnly(),

    key(kCopy, "Method", copy<&Copy::Method>),
    key(kCopy, "Mode", copy<&Copy::Mode>).defaults(ModeDifferential, ModeAllFiles),
    key(kCopy, "Source", copy<&Copy::Source>).as(Kind::BarList).defaults({}, " "),
    key(kCopy, "Destination", copy<&Copy::Destination>).defaults({}, " "),
    key(kCopy, "Recursive", copy<&Copy::Recursive>).defaults(RecursiveAll, RecursiveNone),
    key(kCopy, "DeleteDestDirectory", copy<&Copy::DeleteDestDirectory>),
    key(kCopy, "CheckAfter", copy<&Copy::CheckAfter>),
    key(kCopy, "DelAfter", copy<&Copy::DelAfter>),
    key(kCopy, "HiddenAndSystem", copy<&Copy::HiddenAndSystem>),
    key(kCopy, "OverwriteRO", copy<&Copy::OverwriteRO>),
    key(kCopy, "KeepAttr", copy<&Copy::KeepAttr>),
    key(kCopy, "DestMustExists", copy<&Copy::DestMustExists>),
    key(kCopy, "IgnoreSysShared", copy<&Copy::IgnoreSysShared>),
    key(kCopy, "UseAutoExcludeList", copy<&Copy::UseAutoExcludeList>).defaults(true, false),
    key(kCopy, "RecopyIfDestModified", copy<&Copy::RecopyIfDestModified>),
    key(kCopy, "IncludeExcludeMode", copy<&Copy::IncludeExcludeMode>),
    key(kCopy, "IncludeExcludeParams", copy<&Copy::IncludeExcludeParams>).as(Kind::SemicolonList).readIf(filtered).writtenIf(filtered),
    key(kCopy, "FullInEx", copy<&Copy::FullInEx>),
    key(kCopy, "SizeUse1", copy<&Copy::SizeUse1>),
    key(kCopy, "SizeLw1", copy<&Copy::SizeLw1>).writtenIf(sizeLimit1),
    key(kCopy, "SizeEq1", copy<&Copy::SizeEq1>).writtenIf(sizeLimit1),
    key(kCopy, "SizeHg1", copy<&Copy::SizeHg1>).writtenIf(sizeLimit1),
    key(kCopy, "KeySize1", copy<&Copy::KeySize1>).writtenIf(sizeLimit1),
    key(kCopy, "SizeUse2", copy<&Copy::SizeUse2>).storedAs(storedSizeUse2),
    key(kCopy, "SizeLw2", copy<&Copy::SizeLw2>).writtenIf(sizeLimit2),
    key(kCopy, "SizeEq2", copy<&Copy::SizeEq2>).writtenIf(sizeLimit2),
    key(kCopy, "SizeHg2", copy<&Copy::SizeHg2>).writtenIf(sizeLimit2),
    key(kCopy, "KeySize2", copy<&Copy::KeySize2>).writtenIf(sizeLimit2),
    key(kCopy, "ArchAttrReset", copy<&Copy::ArchAttrReset>).defaults(true, true),
    key(kCopy, "ArchAttrSelectiveMode", copy<&Copy::ArchAttrSelectiveMode>),
    key(kCopy, "ArchAttrMode", copy<&Copy::ArchAttrMode>).loadOnly(),
    key(kCopy, "TreeOnly", copy<&Copy::TreeOnly>).loadOnly(),
    key(kCopy, "Simulation", copy<&Copy::Simulation>).loadOnly(),
    key(kCopy, "OldFileNames", copy<&Copy::OldFileNames>).loadOnly(),
    key(kCopy, "DateUse", copy<&Copy::DateUse>),
    key(kCopy, "DateRelativeUse", copy<&Copy::DateRelativeUse>).defaults(false, true).writtenIf(dateUsed),
    key(kCopy, "AbsoluteDateUse", copy<&Copy::AbsoluteDateUse>).writtenIf(dateUsed),
    key(kCopy, "DateValue", copy<&Copy::DateValue>).defaults(today, "0").writtenIf(dateUsed).preparedBy(dateValueDefault).storedAs(storedDateValue),
    key(kCopy, "DateL", copy<&Copy::DateL>).writtenIf(dateUsed),
    key(kCopy, "DateE", copy<&Copy::DateE>).writtenIf(dateUsed),
    key(kCopy, "DateH", copy<&Copy::DateH>).writtenIf(dateUsed),
    key(kCopy, "NetworkSrcOpt", copy<&Copy::NetworkSrcOpt>),
    key(kCopy, "NetworkSrcDrive", copy<&Copy::NetworkSrcDrive>).as(Kind::Drive).readIf(networkSrcConnects).writtenIf(networkSrcChecked),
    key(kCopy, "NetworkSrcPwd", copy<&Copy::NetworkSrcPwd>).as(Kind::Password).readIf(networkSrcConnects).writtenIf(networkSrcChecked),
    key(kCopy, "NetworkSrcPath", copy<&Copy::NetworkSrcPath>).readIf(networkSrcConnects).writtenIf(networkSrcChecked),
    key(kCopy, "NetworkSrcUnmount", copy<&Copy::NetworkSrcUnmount>).readIf(networkSrcConnects).writtenIf(networkSrcChecked),
    key(kCopy, "NetworkDstOpt", copy<&Copy::NetworkDstOpt>),
    key(kCopy, "NetworkDstDrive", copy<&Copy::NetworkDstDrive>).as(Kind::Drive).readIf(networkDstConnects).writtenIf(networkDstChecked),
    key(kCopy, "NetworkDstPwd", copy<&Copy::NetworkDstPwd>).as(Kind::Password).readIf(networkDstConnects).writtenIf(networkDstChecked),
    key(kCopy, "NetworkDstPath", copy<&Copy::NetworkDstPath>).readIf(networkDstConnects).writtenIf(networkDstChecked),
    key(kCopy, "NetworkDstUnmount", copy<&Copy::NetworkDstUnmount>).readIf(networkDstConnects).writtenIf(networkDstChecked),

    key(kRstOpt, "Use", rst<&RstOpt::Use>).defaults(true, false),
    key(kRstOpt, "CopySVLoader", rst<&RstOpt::CopySVLoader>),

    key(kZipOpt, "Use", zip<&ZipOpt::Use>),
    key(kZipOpt, "ZFileName", zip<&ZipOpt::ZFileName>).as(Kind::NonBlank).defaults("Sauvegarde.zip", "Sauvegarde.zip").readIf(zipUsed).writtenIf(zipKeysWritten),
    key(kZipOpt, "ZProtect", zip<&ZipOpt::ZProtect>).readIf(zipUsed).writtenIf(zipKeysWritten),
    key(kZipOpt, "ZPwd", zip<&ZipOpt::ZPwd>).as(Kind::Password).readIf(zipPasswordRead).writtenIf(zipPasswordWritten),
    key(kZipOpt, "ZRTCompress", zip<&ZipOpt::ZRTCompress>).readIf(zipUsed).writtenIf(zipKeysWritten),
    key(kZipOpt, "ZTempPath", zip<&ZipOpt::ZTempPath>).as(Kind::NonBlank).defaults(defaultZipTempPath, defaultZipTempPath).readIf(zipUsed).writtenIf(zipKeysWritten),
    key(kZipOpt, "ZInPlaceProceed", zip<&ZipOpt::ZInPlaceProceed>).defaults(true, true).readIf(zipUsed).writtenIf(zipKeysWritten),
    key(kZipOpt, "ZJustStore", zip<&ZipOpt::ZJustStore>).readIf(zipUsed).writtenIf(zipKeysWritten),
    key(kZipOpt, "ZEncryption", zip<&ZipOpt::ZEncryption>).readIf(zipUsed).writtenIf(zipEncryptionWritten),

    key(kBurnOpt, "Use", burn<&BurnOpt::Use>),
    key(kBurnOpt, "Mode", burn<&BurnOpt::Mode>),
    key(kBurnOpt, "CDName", burn<&BurnOpt::CDName>),
    key(kBurnOpt, "CleanBurnZoneBefore", burn<&BurnOpt::CleanBurnZoneBefore>),
    key(kBurnOpt, "CleanBurnZoneAfter", burn<&BurnOpt::CleanBurnZoneAfter>),

    key(kMiscOpt, "ShowFilesAtEnd", misc<&MiscOpt::ShowFilesAtEnd>),
    key(kMiscOpt, "VsHide", misc<&MiscOpt::VsHide>),
    key(kMiscOpt, "Trace", misc<&MiscOpt::Trace>),
    key(kMiscOpt, "NoEndWin", misc<&MiscOpt::NoEndWin>),
    key(kMiscOpt, "NoAutoClose", misc<&MiscOpt::NoAutoClose>).defaults(true, false),
    key(kMiscOpt, "ChangeState", misc<&MiscOpt::ChangeState>),
    key(kMiscOpt, "NewState", misc<&MiscOpt::NewState>).writtenIf(newStateWritten),

    key(kFTPOptions, "Use", ftp<&FTPOptions::Use>),
    key(kFTPOptions, "Mode", ftp<&FTPOptions::Mode>).readIf(ftpUsed).writtenIf(ftpUsed),
    key(kFTPOptions, "Server", ftp<&FTPOptions::Server>).readIf(ftpUsed).writtenIf(ftpUsed),
    key(kFTPOptions, "Disk", ftp<&FTPOptions::Disk>).readIf(ftpUsed).writtenIf(ftpDiskWritten),
    key(kFTPOptions, "Directory", ftp<&FTPOptions::Directory>).readIf(ftpUsed).writtenIf(ftpUsed),
    key(kFTPOptions, "User", ftp<&FTPOptions::User>).readIf(ftpUsed).writtenIf(ftpUsed),
    key(kFTPOptions, "Password", ftp<&FTPOptions::Password>).as(Kind::Password).readIf(ftpUsed).writtenIf(ftpUsed),
    key(kFTPOptions, "UseCreated", ftp<&FTPOptions::UseCreated>).defaults(false, true).readIf(ftpUsed).writtenIf(ftpUsed),
    key(kFTPOptions, "WebDriveCopyName", ftp<&FTPOptions::WebDriveCopyName>).readIf(ftpUsed).writtenIf(ftpUsed),

    key(kEncryptOpt, "Use", encrypt<&EncryptOpt::Use>),
    key(kEncryptOpt, "Ask", encrypt<&EncryptOpt::Ask>),
    key(kEncryptOpt, "Method", encrypt<&EncryptOpt::Method>),
    key(kEncryptOpt, "Key", encrypt<&EncryptOpt::Key>).as(Kind::Password).readIf(encryptKeyRead).writtenIf(encryptKeyWritten),
    key(kEncryptOpt, "Hash", encrypt<&EncryptOpt::Hash>).readIf(encryptKeyRead).writtenIf(encryptHashWritten),
    key(kEncryptOpt, "Verifier", encrypt<&EncryptOpt::Verifier>).readIf(encryptKeyRead).writtenIf(encryptVerifierWritten),

    key(kAutoDelete, "Use", autoDel<&AutoDelete::Use>),
    key(kAutoDelete, "Mode", autoDel<&AutoDelete::Mode>).readIf(autoDeleteUsed),
    key(kAutoDelete, "Param", autoDel<&AutoDelete::Param>).defaults("5", "5").readIf(autoDeleteUsed).preparedBy(autoDeleteParamDefault),
    key(kAutoDelete, "BeforeCopy", autoDel<&AutoDelete::BeforeCopy>).defaults(true, false).readIf(autoDeleteUsed),

    key(kStaticSchdl, "OnLaunch", schedule<&StaticSchdl::OnLaunch>),
    key(kStaticSchdl, "OnClose", schedule<&StaticSchdl::OnClose>),

    key(kErrorOpt, "Mode", error<&ErrorOpt::Mode>),
    key(kErrorOpt, "Default", error<&ErrorOpt::Default>),
    key(kErrorOpt, "RetryNumber", error<&ErrorOpt::RetryNumber>).defaults(3, 3),
    key(kErrorOpt, "AutoDelay", error<&ErrorOpt::AutoDelay>).defaults(10, 5).readIf(autoDelayRead),
    key(kErrorOpt, "DontCloseWinOnError", error<&ErrorOpt::DontCloseWinOnError>).defaults(true, true),
    key(kErrorOpt, "AutoRegenerate", error<&ErrorOpt::AutoRegenerate>),
    key(kErrorOpt, "ExecCmdOnError", error<&ErrorOpt::ExecCmdOnError>),
    key(kErrorOpt, "CmdLine", error<&ErrorOpt::CmdLine>),
    key(kErrorOpt, "IgnoreSysShared", error<&ErrorOpt::IgnoreSysShared>).loadOnly().preparedBy(ignoreSysSharedDefault),

    key(kSmartRelink, "Use", relink<&SmartRelink::Use>),
    key(kSmartRelink, "LastCopyName", relink<&SmartRelink::LastCopyName>).loadOnly().preparedBy(lastCopyNameDefault),

    key(kLinkAfter, "Use", after<&LinkAfter::Use>),
    key(kLinkAfter, "Path", after<&LinkAfter::Path>).writtenIf(linkAfterUsed),
    key(kLinkAfter, "Parameters", after<&LinkAfter::Parameters>).writtenIf(linkAfterUsed),
    key(kLinkAfter, "ShowMode", after<&LinkAfter::ShowMode>).writtenIf(linkAfterUsed),

    key(kLinkBefore, "Use", before<&LinkBefore::Use>),
    key(kLinkBefore, "Path", before<&LinkBefore::Path>).writtenIf(linkBeforeUsed),
    key(kLinkBefore, "Parameters", before<&LinkBefore::Parameters>).writtenIf(linkBeforeUsed),
    key(kLinkBefore, "ShowMode", before<&LinkBefore::ShowMode>).writtenIf(linkBeforeUsed),
    key(kLinkBefore, "RunMode", before<&LinkBefore::RunMode>).writtenIf(linkBeforeUsed),
    key(kLinkBefore, "TimerValue", before<&LinkBefore::TimerValue>).defaults("1", "5").readIf(timerRead).writtenIf(timerWritten),
    key(kLinkBefore, "UseCodeOpt", before<&LinkBefore::UseCodeOpt>).readIf(returnCodeRead).writtenIf(linkBeforeUsed),
    key(kLinkBefore, "CodeAction", before<&LinkBefore::CodeAction>).readIf(returnCodeRead).writtenIf(codeWritten),
    key(kLinkBefore, "RetCode", before<&LinkBefore::RetCode>).readIf(returnCodeRead).writtenIf(codeWritten),

    key(kStartMessage, "ShowMessage", message<&StartMessage::ShowMessage>),
    key(kStartMessage, "Message", message<&StartMessage::Message>).defaults({}, "Lancer la copie ?").writtenIf(messageShown),
    key(kStartMessage, "AutoChoice", message<&StartMessage::AutoChoice>).writtenIf(messageShown),
    // The editor shows an empty delay field, which it saves as 10.
    key(kStartMessage, "AutoTimer", message<&StartMessage::AutoTimer>).defaults(10, 10000).readIf(autoChoice).writtenIf(messageShown),
    key(kStartMessage, "AutoDefault", message<&StartMessage::AutoDefault>).writtenIf(messageShown),

    key(kRegistryOpt, "Use", registry<&RegistryOpt::Use>),
    key(kRegistryOpt, "Keys", registry<&RegistryOpt::Keys>).as(Kind::BarList),
    key(kRegistryOpt, "FileName", registry<&RegistryOpt::FileName>).defaults("Registry.reg", "Registry.reg"),

    key(kRmvbOpt, "DiskPresenceCheck", rmvb<&RmvbOpt::DiskPresenceCheck>),
    key(kRmvbOpt, "DiskPresenceLetter", rmvb<&RmvbOpt::DiskPresenceLetter>).as(Kind::Drive).defaults("a", "a").writtenIf(presenceChecked),
    key(kRmvbOpt, "DiskPresenceRequestInsert", rmvb<&RmvbOpt::DiskPresenceRequestInsert>).readIf(presenceLetterSet).writtenIf(presenceChecked),
    key(kRmvbOpt, "DiskNameCheck", rmvb<&RmvbOpt::DiskNameCheck>),
    key(kRmvbOpt, "DiskNameLetter", rmvb<&RmvbOpt::DiskNameLetter>).as(Kind::Letter).defaults("a", "a").writtenIf(nameChecked),
    key(kRmvbOpt, "DiskNameName", rmvb<&RmvbOpt::DiskNameName>).readIf(nameLetterSet).writtenIf(nameChecked),
    key(kRmvbOpt, "DiskNameRequestInsert", rmvb<&RmvbOpt::DiskNameRequestInsert>).readIf(nameLetterSet).writtenIf(nameChecked),
    key(kRmvbOpt, "DiskSerialCheck", rmvb<&RmvbOpt::DiskSerialCheck>),
    key(kRmvbOpt, "DiskSerialLetter", rmvb<&RmvbOpt::DiskSerialLetter>).as(Kind::Drive).defaults("a", "a").writtenIf(serialChecked),
    key(kRmvbOpt, "DiskSerialSerial", rmvb<&RmvbOpt::DiskSerialSerial>).readIf(serialLetterSet).writtenIf(serialChecked),
    key(kRmvbOpt, "DiskSerialRequestInsert", rmvb<&RmvbOpt::DiskSerialRequestInsert>).readIf(serialLetterSet).writtenIf(serialChecked),

    key(kReportOpt, "Use", report<&ReportOpt::Use>),
    key(kReportOpt, "LogDates", report<&ReportOpt::LogDates>).defaults(true, true).readIf(reportUsed).writtenIf(reportUsed),
    key(kReportOpt, "Percent", report<&ReportOpt::Percent>).defaults(0, 100).readIf(reportUsed).writtenIf(reportUsed),
    key(kReportOpt, "FullLog", report<&ReportOpt::FullLog>).writtenIf(reportUsed),
    key(kReportOpt, "RptAutoValidForm", report<&ReportOpt::RptAutoValidForm>).readIf(reportUsed).writtenIf(reportUsed),
    key(kReportOpt, "AskBeforeShowing", report<&ReportOpt::AskBeforeShowing>).readIf(reportUsed).writtenIf(reportUsed),
    key(kReportOpt, "ShowAtEnd", report<&ReportOpt::ShowAtEnd>).readIf(reportUsed).writtenIf(reportUsed),
    key(kReportOpt, "FileName", report<&ReportOpt::FileName>).readIf(reportUsed).writtenIf(reportFileNameWritten),
    key(kReportOpt, "Mode", report<&ReportOpt::Mode>).readIf(reportUsed).writtenIf(reportModeWritten),
    key(kReportOpt, "SendMail", report<&ReportOpt::SendMail>).writtenIf(reportUsed),
    key(kReportOpt, "MailSender", report<&ReportOpt::MailSender>).defaults({}, "sarvio-noreply@localhost").readIf(mailRead).writtenIf(mailWritten),
    key(kReportOpt, "MailRcpt", report<&ReportOpt::MailRcpt>).readIf(mailRead).writtenIf(mailWritten),
    key(kReportOpt, "MailSMTP", report<&ReportOpt::MailSMTP>).defaults({}, "localhost").readIf(mailRead).writtenIf(mailWritten),
    key(kReportOpt, "MailPort", report<&ReportOpt::MailPort>).defaults(25, 25).readIf(mailRead).writtenIf(mailWritten),
    key(kReportOpt, "MailSubject", report<&ReportOpt::MailSubject>).defaults("Sarvio - Rapport de sauvegarde", "Rapport de copie Sarvio").readIf(mailRead).writtenIf(mailWritten),
    key(kReportOpt, "MailUseAuth", report<&ReportOpt::MailUseAuth>).readIf(mailRead).writtenIf(mailWritten),
    key(kReportOpt, "MailUser", report<&ReportOpt::MailUser>).readIf(mailRead).writtenIf(mailAuthWritten),
    key(kReportOpt, "MailPasswd", report<&ReportOpt::MailPasswd>).as(Kind::Password).readIf(mailRead).writtenIf(mailAuthWritten),
};
// clang-format on

template <class... F> struct Overloaded : F...
{
    using F::operator()...;
};
// Spelled out for compilers without aggregate deduction (clang before 17, used for fuzzing).
template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace

// Returns a view over the static table in its declared order; no copy is made, and the table lives
// for the whole program.
std::span<const JobKey> jobKeys()
{
    return kKeys;
}

void applyDefault(const JobKey &key, JobFile &job, Defaults side)
{
    // Editor and engine keep separate defaults. A monostate one means no default for that side and
    // leaves the member untouched.
    const DefaultValue &value = side == Defaults::Editor ? key.editorDefault : key.engineDefault;
    if (std::holds_alternative<std::monostate>(value))
        return;
    QString text;
    // A text default is either a UTF-8 literal or a function called now, as today() is, so it
    // reflects the moment it is applied.
    if (const auto *utf8 = std::get_if<const char *>(&value))
        text = QString::fromUtf8(*utf8);
    else if (const auto *made = std::get_if<QString (*)()>(&value))
        text = (*made)();
    // Dispatches on the member type. A bool or int member needs a default of the same alternative,
    // else std::get throws std::bad_variant_access. A list member gets a one-item list, so " "
    // gives {" "}. A QChar member gets the first character, "a" giving 'a', or a null one for
    // empty text. No date-time key may carry a default.
    std::visit(Overloaded{[&](bool *m) { *m = std::get<bool>(value); },
                          [&](int *m) { *m = std::get<int>(value); }, [&](QString *m) { *m = text; },
                          [&](QStringList *m) { *m = QStringList{text}; },
                          [&](QChar *m) { *m = text.isEmpty() ? QChar() : text.at(0); },
                          [&](QDateTime *) { Q_ASSERT(false); }},
               key.field(job));
}

void readKey(const IniFile &ini, const JobKey &key, JobFile &job)
{
    const QString &section = *key.section;
    // Key names in the table are plain ASCII literals, so Latin-1 decoding is exact.
    const QString name = QString::fromLatin1(key.name);
    const FieldRef member = key.field(job);
    switch (key.kind) {
    case Kind::Value:
        // The member's current value, such as a default applied before, is the fallback when the
        // key is missing.
        std::visit(Overloaded{[&](bool *m) { *m = ini.readBool(section, name, *m); },
                              [&](int *m) { *m = ini.readInteger(section, name, *m); },
                              [&](QString *m) { *m = ini.readString(section, name, *m); },
                              [](auto *) { Q_ASSERT(false); }},
                   member);
        return;
    case Kind::NonBlank: {
        // A missing or blank value keeps whatever the member held, so ZFileName="  " keeps its
        // default name.
        const QString s = ini.readString(section, name);
        if (!s.trimmed().isEmpty())
            *std::get<QString *>(member) = s;
        return;
    }
    default:
        break;
    }
    // For the remaining kinds, a missing key leaves the member as it is, while a present but empty
    // key still clears it: "Source=" gives an empty list.
    if (!ini.valueExists(section, name))
        return;
    const QString text = ini.readString(section, name);
    switch (key.kind) {
    case Kind::BarList:
        *std::get<QStringList *>(member) = splitTrimmed(text, QLatin1Char('|'));
        break;
    case Kind::SemicolonList:
        *std::get<QStringList *>(member) = splitTrimmed(text, QLatin1Char(';'));
        break;
    case Kind::Drive:
    case Kind::Letter:
        *std::get<QChar *>(member) = firstLetter(text);
        break;
    case Kind::Password:
        *std::get<QString *>(member) = decodeStoredPassword(text, job.infos.GUID);
        break;
    case Kind::DateTime:
        *std::get<QDateTime *>(member) = JobFile::parseDateTime(text);
        break;
    // These two kinds are handled by the first switch; they are listed so the switch covers every
    // kind.
    case Kind::Value:
    case Kind::NonBlank:
        break;
    }
}

void writeKey(IniFile &ini, const JobKey &key, JobFile &job)
{
    const QString &section = *key.section;
    const QString name = QString::fromLatin1(key.name);
    // A stored function, where set, decides the saved text, and the kind is not consulted.
    if (key.stored) {
        ini.writeString(section, name, key.stored(job));
        return;
    }
    const FieldRef member = key.field(job);
    switch (key.kind) {
    case Kind::Value:
    case Kind::NonBlank:
        // Value and NonBlank write alike; NonBlank differs only when reading.
        std::visit(Overloaded{[&](bool *m) { ini.writeBool(section, name, *m); },
                              [&](int *m) { ini.writeInteger(section, name, *m); },
                              [&](QString *m) { ini.writeString(section, name, *m); },
                              [](auto *) { Q_ASSERT(false); }},
                   member);
        break;
    case Kind::BarList:
        // Joined without spaces, so {"C:\a", "D:\b"} gives "C:\a|D:\b". splitTrimmed reverses
        // this, though spaces around items are lost.
        ini.writeString(section, name, std::get<QStringList *>(member)->join(QLatin1Char('|')));
        break;
    case Kind::SemicolonList:
        ini.writeString(section, name, std::get<QStringList *>(member)->join(QLatin1Char(';')));
        break;
    case Kind::Drive:
        // 'E' is saved as "E:\", and a null or blank letter as an empty text.
        ini.writeString(section, name, JobFile::formatDrive(*std::get<QChar *>(member)));
        break;
    case Kind::Letter: {
        const QChar letter = *std::get<QChar *>(member);
        // Saves the bare letter, without colon or backslash; a null letter writes an empty text.
        ini.writeString(section, name, letter.isNull() ? QString() : QString(letter));
        break;
    }
    case Kind::Password:
        // Scrambled with the job's GUID, the same one readKey will need to unscramble it.
        ini.writeString(section, name, encodeStoredPassword(*std::get<QString *>(member), job.infos.GUID));
        break;
    case Kind::DateTime:
        // Written in the current locale; an invalid value writes an empty text, which
        // parseDateTime reads back as invalid.
        ini.writeString(section, name, JobFile::formatDateTime(*std::get<QDateTime *>(member)));
        break;
    }
}

} // namespace sv::shared::jobkeys

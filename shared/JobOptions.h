#pragma once

// The sections of a job file (".sv4"), one record per section, one member per key. Members carry
// the key's exact name so that the code reads like the file. Initial values here are neutral;
// the defaults that apply to an absent key come from JobFile (editor and engine defaults differ).

#include <QChar>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace sv::shared {

// Stored values of the choices offered by the editor's dialogs.

enum CopyMethod : int
{
    MethodStandard = 0,       // "Standard"
    MethodMirror = 1,         // "Miroir"
    MethodSynchronisation = 2 // "Synchronisation"
};

enum CopyMode : int
{
    ModeAllFiles = 0,      // "Copier tous les fichiers"
    ModeDifferential = 1,  // "Sauvegarde différentielle par date"
    ModeCompareContent = 2 // "Sauvegarde différentielle par contenu"
};

enum RecursiveMode : int
{
    RecursiveNone = 0,     // "Ne pas copier les répertoires et sous répertoires."
    RecursiveNonEmpty = 1, // "Copier les répertoires et sous-répertoires non-vides."
    RecursiveAll = 2       // also the empty subfolders
};

enum IncludeExclude : int
{
    FilterNone = 0,
    FilterInclude = 1, // only the files matching the masks
    FilterExclude = 2  // all but the files matching the masks
};

enum ArchAttrSelection : int
{
    ArchAttrIgnored = 0,
    ArchAttrOnlySet = 1,  // "Ne sauvegarder que les fichiers dont le bit est à 1"
    ArchAttrOnlyClear = 2 // "Ne sauvegarder que les fichiers dont le bit est à 0"
};

enum NetworkDriveOpt : int
{
    NetworkNoCheck = 0,
    NetworkConnect = 1,     // check the drive, connect it when not connected
    NetworkConnectOrAsk = 2 // the same, and ask for a manual connection when that fails
};

// The drive check boxes of the network dialog: off, on, on with "Demander la connexion manuelle si
// impossible à connecter".
inline int networkDriveOpt(bool check, bool askManualConnection)
{
    return !check ? NetworkNoCheck : (askManualConnection ? NetworkConnectOrAsk : NetworkConnect);
}

// "Tenir compte du bit d'archive dans le sauvegarde" and the index of its list.
inline int archAttrSelectiveMode(bool use, int listIndex)
{
    return !use ? ArchAttrIgnored : (listIndex == 1 ? ArchAttrOnlyClear : ArchAttrOnlySet);
}

enum BurnMode : int
{
    BurnAddToList = 0,  // files added to the list of files to burn
    BurnShowWizard = 1, // files ready, the burning wizard shown
    BurnStartWizard = 2 // files ready, the wizard started and the burning launched
};

enum EndState : int
{
    StateNone = 0,     // "Aucun"
    StateShutdown = 1, // "Eteindre"
    StateRestart = 2,  // "Redémarrer"
    StateLogOff = 3,   // "Déconnexion"
    StateStandby = 4,  // "Veille"
    StateHibernate = 5 // "Veille prolongée"
};

enum AutoDeleteMode : int
{
    AutoDeleteNone = -1,   // neither rule chosen
    AutoDeleteByCount = 0, // keep `Param` versions
    AutoDeleteByAge = 1    // delete the oldest version when at least `Param` hours old
};

enum ErrorMode : int
{
    ErrorAsk = 0,           // "Message Ignorer, Réessayer, Annuler"
    ErrorDefaultAction = 1, // "Pas de message, utilisation de l'action par défaut"
    ErrorAutoChoice = 2     // "Message avec choix automatique (utilisation du choix ci-dessous)"
};

enum ErrorDefault : int
{
    ErrorIgnore = 0, // "Ignorer"
    ErrorCancel = 1, // "Annuler la copie"
    ErrorRetry = 2   // "Réessayer"
};

// The window state given to a program, as the Windows show command.
enum ShowCommand : int
{
    ShowHidden = 0,
    ShowNormal = 1,
    ShowMinimised = 2,
    ShowMaximised = 3
};
// The program dialogs list "Normal (Taille d'origine)", "Minimisé", "Maximisé", "Caché".
int showModeFromListIndex(int index);
int listIndexFromShowMode(int showMode);

enum RunMode : int
{
    RunParallel = 0, // "Lancer en parallèle"
    RunWaitTime = 1, // "Lancer et attendre x secondes :"
    RunWaitEnd = 2   // "Lancer et attendre la fin "
};

enum CodeAction : int
{
    AbortIfEqual = 0,   // "Abandonner si égal"
    AbortIfLower = 1,   // "Abandonner si inférieur"
    AbortIfGreater = 2, // "Abandonner si supérieur"
    AbortFourth = 3     // accepted by the engine, offered by no dialog
};

enum AutoAnswer : int
{
    AnswerYes = 0,
    AnswerNo = 1
};

// How a protected archive's entries are encrypted (`ZipOpt`/`ZEncryption`).
enum ZipEncryption : int
{
    ZipEncryptionTraditional = 0, // the original PKWARE cipher, read by every ZIP tool
    ZipEncryptionAes256 = 1       // AES-256 in the WinZip AES format
};

enum ReportLevel : int
{
    ReportMinimal = 0,
    ReportStandard = 1,
    ReportMaximal = 2
};

enum ReportFileMode : int
{
    ReportOverwrite = 0,
    ReportAppend = 1 // "Ecrire à la suite (Multi-rapports)"
};

// "Ne pas afficher en fin de copie", "Demander", "Toujours afficher en fin de copie", stored as the
// pair `AskBeforeShowing`, `ShowAtEnd`.
enum class ReportShowing
{
    Never,
    Ask,
    Always
};

// ------------------------------------------------------------------------------------------------

struct Infos
{
    QString GUID; // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex
    QString Owner;
    QString Description;
    QDateTime CreationDate; // invalid when absent
    QDateTime LastRun;      // invalid when absent
};

struct Copy
{
    int Method = MethodStandard;
    int Mode = ModeAllFiles;
    QStringList Source; // folder list
    QString Destination;
    int Recursive = RecursiveNone;
    bool DeleteDestDirectory = false;
    bool CheckAfter = false;
    bool DelAfter = false;
    bool HiddenAndSystem = false;
    bool OverwriteRO = false;
    bool KeepAttr = false;
    bool DestMustExists = false;
    bool IgnoreSysShared = false;
    bool UseAutoExcludeList = false;
    bool RecopyIfDestModified = false;
    int IncludeExcludeMode = FilterNone;
    QStringList IncludeExcludeParams; // mask list
    bool FullInEx = false;
    bool SizeUse1 = false;
    bool SizeLw1 = false;
    bool SizeEq1 = false;
    bool SizeHg1 = false;
    int KeySize1 = 0;
    bool SizeUse2 = false;
    bool SizeLw2 = false;
    bool SizeEq2 = false;
    bool SizeHg2 = false;
    int KeySize2 = 0;
    bool ArchAttrReset = false;
    int ArchAttrSelectiveMode = ArchAttrIgnored;
    int ArchAttrMode = 0;      // engine only, never written by the editor
    bool TreeOnly = false;     // engine only
    bool Simulation = false;   // engine only
    bool OldFileNames = false; // engine only
    bool DateUse = false;
    bool DateRelativeUse = false;
    bool AbsoluteDateUse = false;
    // As stored: a number of days when `DateRelativeUse`, else a date (see JobFile::parseDate and
    // the helpers below).
    QString DateValue;
    bool DateL = false;
    bool DateE = false;
    bool DateH = false;
    int NetworkSrcOpt = NetworkNoCheck;
    QChar NetworkSrcDrive; // null when none
    QString NetworkSrcPwd; // plain text in memory, scrambled in the file
    QString NetworkSrcPath;
    bool NetworkSrcUnmount = false;
    int NetworkDstOpt = NetworkNoCheck;
    QChar NetworkDstDrive;
    QString NetworkDstPwd;
    QString NetworkDstPath;
    bool NetworkDstUnmount = false;

    // `Source` as the engine handles it: the folders joined by "|".
    QString sourceText() const { return Source.join(QLatin1Char('|')); }
    // `DateValue` as a number of days (age); `def` when it is not an integer.
    int dateValueDays(int def = 0) const;
    void setDateValueDays(int days);
    // `DateValue` as a fixed date; invalid when it does not parse.
    QDate dateValueDate() const;
    void setDateValueDate(const QDate &date);
};

struct RstOpt
{
    bool Use = false;
    bool CopySVLoader = false;
};

struct ZipOpt
{
    bool Use = false;
    QString ZFileName;
    bool ZProtect = false;
    QString ZPwd; // plain text in memory
    bool ZRTCompress = false;
    QString ZTempPath;
    bool ZInPlaceProceed = false;
    bool ZJustStore = false;
    int ZEncryption = ZipEncryptionTraditional;
};

struct BurnOpt
{
    bool Use = false;
    int Mode = BurnAddToList;
    QString CDName;
    bool CleanBurnZoneBefore = false;
    bool CleanBurnZoneAfter = false;
};

struct MiscOpt
{
    bool ShowFilesAtEnd = false;
    bool VsHide = false;
    bool Trace = false;
    bool NoEndWin = false;
    bool NoAutoClose = false;
    bool ChangeState = false; // saved as (NewState != 0)
    int NewState = StateNone;
};

struct FTPOptions
{
    bool Use = false;
    int Mode = 0; // "Sauvegarder avec WebDrive"
    QString Server;
    QString Disk; // one drive letter, or empty
    QString Directory;
    QString User;
    QString Password; // plain text in memory
    bool UseCreated = false;
    QString WebDriveCopyName;
};

inline constexpr int EncryptMethodOriginal = 2; // the byte-adding cipher files have always used
inline constexpr int EncryptMethodStrong = 3;   // authenticated, keyed with Argon2id

struct EncryptOpt
{
    bool Use = false;
    bool Ask = false;
    // The cipher: EncryptMethodOriginal (also any value but EncryptMethodStrong), or
    // EncryptMethodStrong. Files without the key hold the original.
    int Method = EncryptMethodOriginal;
    QString Key;      // plain text in memory
    QString Hash;     // original cipher: MD5 of the plain password, 32 upper-case hex digits
    QString Verifier; // strong cipher: Argon2id verifier of the plain password, with its salt
};

struct AutoDelete
{
    bool Use = false;
    int Mode = AutoDeleteByCount;
    QString Param; // a number of versions or of hours, as typed
    bool BeforeCopy = false;

    int paramValue(int def = 5) const;
};

struct StaticSchdl
{
    bool OnLaunch = false;
    bool OnClose = false;
};

struct ErrorOpt
{
    int Mode = ErrorAsk;
    int Default = ErrorIgnore;
    int RetryNumber = 3;
    int AutoDelay = 5;
    bool DontCloseWinOnError = true;
    bool AutoRegenerate = false;
    bool ExecCmdOnError = false;
    QString CmdLine;
    // "skip errors of shared system files": read from this section when present, else from
    // `Copy`/`IgnoreSysShared`, where the editor keeps it. Never written here.
    bool IgnoreSysShared = false;
};

struct SmartRelink
{
    bool Use = true;
    QString LastCopyName;
};

struct LinkAfter
{
    bool Use = false;
    QString Path;
    QString Parameters;
    int ShowMode = ShowNormal;
};

struct LinkBefore
{
    bool Use = false;
    QString Path;
    QString Parameters;
    int ShowMode = ShowNormal;
    int RunMode = RunParallel;
    QString TimerValue; // seconds, as typed
    bool UseCodeOpt = false;
    int CodeAction = AbortIfEqual;
    int RetCode = 0;

    int timerSeconds(int def = 5) const;
};

struct StartMessage
{
    bool ShowMessage = false;
    QString Message;
    bool AutoChoice = false;
    int AutoTimer = 10;
    int AutoDefault = AnswerYes;
};

struct RegistryOpt
{
    bool Use = false;
    QStringList Keys; // key list
    QString FileName;
};

struct RmvbOpt
{
    bool DiskPresenceCheck = false;
    QChar DiskPresenceLetter; // null when blank
    bool DiskPresenceRequestInsert = false;
    bool DiskNameCheck = false;
    QChar DiskNameLetter;
    QString DiskNameName;
    bool DiskNameRequestInsert = false;
    bool DiskSerialCheck = false;
    QChar DiskSerialLetter;
    QString DiskSerialSerial;
    bool DiskSerialRequestInsert = false;
};

struct ReportOpt
{
    bool Use = false;
    bool LogDates = true;
    int Percent = 0;
    int FullLog = ReportMinimal;
    bool RptAutoValidForm = false;
    bool AskBeforeShowing = false;
    bool ShowAtEnd = false;
    QString FileName; // empty: no report file
    int Mode = ReportOverwrite;
    bool SendMail = false;
    QString MailSender;
    QString MailRcpt;
    QString MailSMTP;
    int MailPort = 25;
    QString MailSubject;
    bool MailUseAuth = false;
    QString MailUser;
    QString MailPasswd; // plain text in memory

    ReportShowing showing() const;
    void setShowing(ReportShowing showing);
};

// Engine bookkeeping.
struct Cache
{
    QString LastDestPath;
};

// One version made by a job with a dynamic target: key = date-time of the run, value = the
// expanded target folder of that run.
struct CopyListEntry
{
    QString key;
    QDateTime when; // `key` parsed; invalid when it does not parse
    QString folder;
};

// Read by the engine only, written by no program.
struct Duvarel
{
    QString CmdLine = QStringLiteral("$NONE$");
    bool DuvarelExclusive = false;

    bool hasCmdLine() const { return CmdLine != QLatin1String("$NONE$"); }
};

} // namespace sv::shared

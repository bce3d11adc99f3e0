#pragma once

#include "shared/JobFile.h"
#include "shared/WebDrive.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace sv::platform {
class IniFile;
}

namespace sv::shared {

// --- folders --------------------------------------------------------------------------------
// The `Setup` values when set, else the defaults of this system (the folder of the running
// program; $XDG_DATA_HOME/Sarvio; BinDir/../share/doc/sarvio). All three end with "/".
QString GetBinDir();
QString GetUserDir();
QString GetHelpDir();
// UserDir followed by the name (no trailing "/"); the folder is created when missing, and a
// failure to create it is ignored.
QString GetUserSubDir(const QString &name);
inline QString GetCopiesDir()
{
    return GetUserSubDir(QStringLiteral("Copies"));
}
inline QString GetReportsDir()
{
    return GetUserSubDir(QStringLiteral("Rapports"));
}
inline QString GetConfigDir()
{
    return GetUserSubDir(QStringLiteral("Config"));
}
// A path that names no existing file and starts with "~\" or "~/" is relative to the copies
// folder; the rest of such a path (stored by the Windows version with "\") gets "/" separators.
QString ResolveCopyPath(const QString &path);
QString GetExcludeListPath();
// The system temporary folder with a trailing "/".
QString GetTempDir();
// A new empty file "SV..." in the temporary folder; empty on failure. The caller deletes it.
QString MakeTempFileName();
// The user's documents folder.
QString GetMyDocuments();
// A shell special folder by its CSIDL number (platform/KnownFolders.h); empty when it has no
// meaning here. No trailing "/".
QString GetSpecialFolder(int csidl);
// The system's folder ("/usr"), which %SV_WINDIR% names.
QString GetWindowsDir();

// --- lists and texts ------------------------------------------------------------------------
// Splits at every occurrence of `sep`, each piece trimmed, the text after the last separator
// included (an empty text gives one empty item).
QStringList SplitList(const QString &text, QChar sep);
// The same into `list`, which must be empty: a non-empty list is a programming error reported
// with "Liste d'entrée non vide ..." (assertion in debug builds, warning otherwise; the items are
// then appended).
void SplitList(const QString &text, QChar sep, QStringList &list);
void RemoveEmptyItems(QStringList &list);
// "a|b|c" -> "a, b, c."; a text of one item is returned unchanged.
QString ListToSentence(const QString &text);
bool IsAllDigits(const QString &text);
// True when the path holds "%SV_" (any case) or is blank: the target is chosen at run time.
bool IsDynamicPath(const QString &path);

// --- sizes and times ------------------------------------------------------------------------
// "0 Octets", "1024 Oct.", "1 Ko", "1,5 Mo", "5 Go" with the decimal separator of QLocale().
QString FormatSize(qint64 bytes);
// "Tout de suite", "Il y a 5 minutes", ... for a stored date-time; an unparsable text comes back
// unchanged. `now` defaults to the current time.
QString FormatRelativeTime(const QString &text, const QDateTime &now = QDateTime());
// "Durée de la sauvegarde : 1 minutes et 40 secondes" and the like.
QString FormatDuration(const QDateTime &start, const QDateTime &end);
// Stored date-times (JobFile::formatDateTime / parseDateTime): the short date and long time of
// QLocale() without a time zone; the parser also accepts other regional forms and ISO 8601.
QString FormatStoredDateTime(const QDateTime &dateTime);
QDateTime ParseStoredDateTime(const QString &text);

// --- paths ----------------------------------------------------------------------------------
// Both "/" and "\" separate path parts here: paths written by this system use "/", paths kept
// from the Windows version use "\".
// The part after the last separator. `wholeWhenNone`: the engine's variant gives the whole path
// when there is no separator; the editor's gives an empty text.
QString LastPathComponent(const QString &path, bool wholeWhenNone = true);
// For "\\server\share\dir" or "//server/share/dir": the number of parts after the leading pair
// (3 here); a trailing separator adds nothing. 0 for any other path.
int PathDepth(const QString &path);
// False as soon as two items end with the same last part (without regard to case).
bool FolderNamesAreUnique(const QStringList &folders);
// "X:\" followed by the path, a leading separator dropped and every "/" turned into "\": the
// stored form of a path on a drive letter (drive letters name folders, see DriveLetters).
QString MakeDrivePath(QChar letter, const QString &path);
// Sum of the sizes of the files of the folder and its subfolders (links not followed).
qint64 FolderSize(const QString &folder);
// Last modification time of a file, in local time (invalid when the file does not exist).
QDateTime FileTimeToLocal(const QString &file);
// For a path inside the copies folder: the path relative to it without extension; otherwise the
// file name without extension.
QString JobDisplayName(const QString &path);

// --- files of the copies tree ---------------------------------------------------------------
JobSummary ReadJobSummary(const QString &jobFile);
JobSummary ReadJobSummary(const platform::IniFile &jobFile);
QString ReadJobGuid(const QString &jobFile);
bool IsSyncJob(const QString &jobFile);
// 0 when the file does not exist; bit 0 `StaticSchdl`/`OnLaunch`, bit 1 `StaticSchdl`/`OnClose`.
int ReadStaticSchedule(const QString &file);
// Writes `OnLaunch` (which = 0) or `OnClose` (which = 1) of an existing file.
[[nodiscard]] bool WriteStaticSchedule(const QString &file, int which, bool value, QString *error = nullptr);
// Depth-first search of a folder tree (entries by name, a folder's files before its subfolders)
// for a job file (".sv4") whose `Infos`/`GUID`, or for a file whose name, matches without regard
// to case. True with the full path in `result`; false leaves `result` untouched.
bool FindJobByGuid(const QString &folder, const QString &guid, QString *result);
bool FindFileByName(const QString &folder, const QString &name, QString *result);
// Deletes every file of the folder named like the job file (without extension) with any
// extension. Returns the number of files deleted.
int DeleteRestoreFiles(const QString &folder, const QString &jobFile);
// Appends to `list` the names of the folder's files whose extension is ".RG4" (any case).
void ListRegistryBackups(const QString &folder, QStringList &list);

// --- captions -------------------------------------------------------------------------------
// "&&" becomes a literal "&", a single "&" is dropped. A "*" in the caption comes out as "&".
QString RemoveAccelerators(const QString &caption);
// A single "&" is doubled and "&&" becomes "&&&". A "*" in the caption comes out as "&&&".
QString DoubleAccelerators(const QString &caption);

// --- program ----------------------------------------------------------------------------------
// The version as four numbers "major.minor.release.build".
QString OwnVersion();
// Either Shift key is down. Programs with windows install the probe (widgets/ShiftKey.h); without
// one the answer is false.
bool ShiftKeyDown();
void setShiftKeyProbe(std::function<bool()> probe);

// --- drives and WebDrive ----------------------------------------------------------------------
// The letter maps to an existing folder.
bool DriveExists(QChar letter);
// The serial number of the volume holding the letter's folder; 0 when unreadable.
quint32 GetVolumeSerial(QChar letter);
// GetWebDriveLetter: see WebDrive.h.

// --- start at logon ---------------------------------------------------------------------------
// On: the Run value "Sv4TrayApp" = "\"<BinDir>svtray\" /start" (written when different) and the
// desktop's autostart launcher $XDG_CONFIG_HOME/autostart/svtray.desktop. Off: both removed.
bool RegisterTrayAtLogon(bool on);
bool IsTrayRegisteredAtLogon();
QString TrayAutostartFilePath();

// --- program starters ---------------------------------------------------------------------------
// The programs of the suite in BinDir. Every program gets an argument list; the file names are
// single arguments whatever they hold. Failures to start are not reported (false is returned).
inline const QString kEngineProgram = QStringLiteral("svkernel");
inline const QString kTrayProgram = QStringLiteral("svtray");
inline const QString kEditorProgram = QStringLiteral("jobeditor");
inline const QString kConsoleProgram = QStringLiteral("jobconsole");
inline const QString kDiscStarterProgram = QStringLiteral("discstart");
QString ProgramPath(const QString &program);

bool StartEngine(const QString &file, const QStringList &switches);
bool StartEngineFile(const QString &file);
bool StartTray(const QString &arg = QString());
bool EditJob(const QString &file);
bool EditGroup(const QString &file);
// An empty folder passes the switch alone (the tray does so).
bool NewJob(const QString &folder);
bool NewGroup(const QString &folder);
// Starts the console (no elevation on this system: programs run as the user).
bool StartConsoleElevated(const QString &arg = QString());
// Runs discstart with the arguments and waits for it, the application staying responsive.
// Returns its exit code, -1 when it could not be started.
int RunDiscStarter(const QStringList &args);

} // namespace sv::shared

/*
 * Gathers helper procedures used across the suite. They find folders from the setup settings with
 * platform defaults, and split, join and format lists, sizes, durations and relative times. They
 * also handle paths, search the copies tree, handle caption accelerators, and register the tray
 * program at logon. Every program starter resolves its program through ProgramPath, so the BinDir
 * setting moves them all. Job file reading and date-time rules are delegated to JobFile, so there
 * is one rule for each. The Shift-key state is read through a probe that the caller must install
 * first with setShiftKeyProbe.
 */
#include "SharedProcs.h"

#include "FastReg.h"
#include "TranslatableStrings.h"
#include "platform/DriveLetters.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/KnownFolders.h"
#include "platform/Process.h"
#include "platform/TempFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QtGlobal>

namespace sv::shared {

using platform::IniFile;

namespace {
QString setupDir(const QString &name, const QString &fallback)
{
    // A setting that is absent or blank gives the fallback as it is; a set value is cleaned and
    // always ends with a separator.
    const QString value = RegReadString(kSetupKey, name, QString()).trimmed();
    if (value.isEmpty())
        return fallback;
    return platform::withTrailingSlash(QDir::cleanPath(value));
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

qsizetype lastSeparator(const QString &path)
{
    // Whichever separator comes last, '/' or '\'; -1 when the path has neither.
    return qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

// "#.##": at most two decimals, no grouping, the regional decimal separator.
QString formatDecimal(double value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Rounds to two decimals, then drops trailing zeros and a bare decimal point. For example,
    // 1.50 becomes "1.5" and 2.00 becomes "2", while "100" is never trimmed because it has no
    // decimal point.
    QString text = locale.toString(value, 'f', 2);
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        const QString zero = locale.zeroDigit();
        while (text.endsWith(zero))
            text.chop(zero.size());
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

// Depth first: a folder's files come before its subfolders, both in case-insensitive name order,
// and symlinked folders are not entered. The search stops at the first match, and `result` is
// written only then.
void findInTree(const QString &folder, const std::function<bool(const QFileInfo &)> &match, QString *result,
                bool *found)
{
    const QDir dir(folder);
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files) {
        if (match(file)) {
            *result = file.absoluteFilePath();
            *found = true;
            return;
        }
    }
    const QFileInfoList dirs = dir.entryInfoList(
        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &sub : dirs) {
        findInTree(sub.absoluteFilePath(), match, result, found);
        if (*found)
            return;
    }
}

std::function<bool()> &shiftProbe()
{
    // Empty until setShiftKeyProbe installs a function.
    static std::function<bool()> probe;
    return probe;
}

// A desktop-entry Exec argument: quoted, with the characters the quoting reserves escaped, then
// the escapes of a desktop-entry string value applied.
QString execArgument(const QString &arg)
{
    // For example, a"b% is first quoted as "a\"b%", then % is doubled to "a\"b%%", and then each
    // backslash is doubled for the desktop-entry string, giving "a\\"b%%".
    QString quoted;
    for (QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    QString out;
    for (QChar c : quoted) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    return out;
}

bool start(const QString &program, const QStringList &args, const QString &workingDir = QString())
{
    // The program name is resolved against BinDir; the call returns whether the process could be
    // started, not how it ended.
    return platform::startDetached(ProgramPath(program), args, workingDir);
}
} // namespace

// --- folders ------------------------------------------------------------------------------------

QString GetBinDir()
{
    return setupDir(SetupValue::BinDir, platform::defaultBinDir());
}

QString GetUserDir()
{
    return setupDir(SetupValue::UserDir, platform::defaultUserDir());
}

QString GetHelpDir()
{
    const QString value = RegReadString(kSetupKey, SetupValue::HelpDir, QString()).trimmed();
    if (!value.isEmpty())
        return platform::withTrailingSlash(QDir::cleanPath(value));
    // Beside the programs found through BinDir, so that a BinDir setting moves the help too.
    return platform::withTrailingSlash(QDir::cleanPath(GetBinDir() + QStringLiteral("../share/doc/sarvio")));
}

QString GetUserSubDir(const QString &name)
{
    const QString dir = GetUserDir() + name;
    // Returned even when mkpath fails.
    QDir().mkpath(dir); // a failure shows later, when the folder is used
    return dir;
}

QString ResolveCopyPath(const QString &path)
{
    // Only paths starting with "~/" or "~\" are rewritten; anything else is returned unchanged.
    if (path.size() < 2 || path.at(0) != QLatin1Char('~') || !isSeparator(path.at(1)))
        return path;
    // A file that really exists under the literal name wins over the copies-folder reading.
    if (QFileInfo(path).isFile())
        return path;
    QString rest = path.mid(1);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // For example, "~\work\a.sv4" becomes the copies folder followed by "/work/a.sv4".
    return GetCopiesDir() + rest;
}

QString GetExcludeListPath()
{
    return GetConfigDir() + QStringLiteral("/ExcludeList.Lst");
}

QString GetTempDir()
{
    return platform::tempDir();
}

QString MakeTempFileName()
{
    return platform::makeTempFileName(QStringLiteral("SV"));
}

QString GetMyDocuments()
{
    return platform::myDocuments();
}

QString GetSpecialFolder(int csidl)
{
    return platform::specialFolder(csidl);
}

QString GetWindowsDir()
{
    return platform::windowsDir();
}

// --- lists and texts ------------------------------------------------------------------------

QStringList SplitList(const QString &text, QChar sep)
{
    QStringList list;
    // Empty pieces are kept and every piece is trimmed, so "a| |b" gives "a", "", "b", and an
    // empty text gives one empty item.
    const QStringList pieces = text.split(sep);
    list.reserve(pieces.size());
    for (const QString &piece : pieces)
        list << piece.trimmed();
    return list;
}

void SplitList(const QString &text, QChar sep, QStringList &list)
{
    // A non-empty list is reported and asserted in debug builds; elsewhere the new items are
    // simply appended after the existing ones.
    if (!list.isEmpty()) {
        qWarning("%s", qUtf8Printable(Txt::InputListNotEmpty));
        Q_ASSERT_X(list.isEmpty(), "SplitList", "Liste d'entrée non vide ...");
    }
    list << SplitList(text, sep);
}

void RemoveEmptyItems(QStringList &list)
{
    // Only strictly empty items go; an item made of blanks stays.
    list.removeAll(QString());
}

QString ListToSentence(const QString &text)
{
    const QStringList items = SplitList(text, QLatin1Char('|'));
    // "a|b|c" becomes "a, b, c."; with fewer than two items the text comes back as given,
    // untrimmed.
    if (items.size() < 2)
        return text;
    return items.join(QStringLiteral(", ")) + QLatin1Char('.');
}

bool IsAllDigits(const QString &text)
{
    // Empty text counts as all digits, and only ASCII 0–9 are accepted.
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

bool IsDynamicPath(const QString &path)
{
    // Blank paths count as dynamic, as do paths holding "%SV_" in any case.
    return path.trimmed().isEmpty() || path.contains(QStringLiteral("%SV_"), Qt::CaseInsensitive);
}

// --- sizes and times ------------------------------------------------------------------------

QString FormatSize(qint64 bytes)
{
    // The bounds are inclusive: 1024 bytes still shows as bytes, and 1536 shows as 1.5 in the kilo
    // text.
    if (bytes == 0)
        return Txt::SizeZero;
    if (bytes <= 1024)
        return Txt::SizeBytes.arg(formatDecimal(static_cast<double>(bytes)));
    if (bytes <= 1048576)
        return Txt::SizeKilo.arg(formatDecimal(static_cast<double>(bytes) / 1024.0));
    if (bytes <= 1073741824)
        return Txt::SizeMega.arg(formatDecimal(static_cast<double>(bytes) / 1048576.0));
    return Txt::SizeGiga.arg(formatDecimal(static_cast<double>(bytes) / 1073741824.0));
}

QString FormatRelativeTime(const QString &text, const QDateTime &now)
{
    const QDateTime moment = ParseStoredDateTime(text);
    if (!moment.isValid())
        return text;
    const QDateTime current = now.isValid() ? now : QDateTime::currentDateTime();
    // The absolute span is used, so a moment in the future is described like one as far in the
    // past.
    const qint64 span = qAbs(moment.secsTo(current));
    const QString hhmm = moment.time().toString(QStringLiteral("HH:mm"));
    if (span < 60)
        return Txt::RightNow;
    // Under 59 minutes the text is whole minutes; up to five hours it is whole hours by integer
    // division, so 7300 s gives 2.
    if (span < 3540)
        return Txt::MinutesAgo.arg(span / 60);
    if (span < 300 * 60)
        return Txt::HoursAgo.arg(span / 3600);
    // Within 24 hours, "today" applies only when the moment's hour is earlier than the current
    // hour. Other spans under a day reach "yesterday" below, because days is then 0.
    if (span < 24 * 3600 && moment.time().hour() < current.time().hour())
        return Txt::TodayAt.arg(hhmm);
    const qint64 days = span / 86400;
    if (days <= 1)
        return Txt::YesterdayAt.arg(hhmm);
    if (days == 2)
        return Txt::TwoDaysAgoAt.arg(hhmm);
    // Two days or more: the stored text is returned as it was read.
    return text;
}

QString FormatDuration(const QDateTime &start, const QDateTime &end)
{
    const qint64 s = start.secsTo(end);
    if (s <= 0)
        return Txt::DurationUnderASecond;
    if (s < 60)
        return Txt::DurationSeconds.arg(s);
    // For example, 125 s gives 2 minutes and 5 seconds; a negative or zero span counts as under a
    // second.
    return Txt::DurationMinutesSeconds.arg(s / 60).arg(s % 60);
}

// One rule for every stored date-time: the job file's.
QString FormatStoredDateTime(const QDateTime &dateTime)
{
    return JobFile::formatDateTime(dateTime);
}

QDateTime ParseStoredDateTime(const QString &text)
{
    return JobFile::parseDateTime(text);
}

// --- paths ----------------------------------------------------------------------------------

QString LastPathComponent(const QString &path, bool wholeWhenNone)
{
    const qsizetype at = lastSeparator(path);
    // A trailing separator gives an empty result, since the text after it is empty.
    if (at < 0)
        return wholeWhenNone ? path : QString();
    return path.mid(at + 1);
}

int PathDepth(const QString &path)
{
    // Counts only paths that start with two separators, such as "\\server\share\dir", which gives
    // 3. A run of separators counts as one break, and every other path has depth 0.
    if (path.size() < 2 || !isSeparator(path.at(0)) || !isSeparator(path.at(1)))
        return 0;
    int parts = 0;
    bool inPart = false;
    for (qsizetype i = 2; i < path.size(); ++i) {
        if (isSeparator(path.at(i))) {
            inPart = false;
        } else if (!inPart) {
            inPart = true;
            ++parts;
        }
    }
    return parts;
}

bool FolderNamesAreUnique(const QStringList &folders)
{
    QSet<QString> seen;
    for (QString folder : folders) {
        // Trailing separators are dropped but one character is always kept, so "x/" and "x" give
        // the same name.
        while (folder.size() > 1 && isSeparator(folder.back()))
            folder.chop(1);
        // Compared case-folded on the last component only, so "C:/a/Data" and "D:/b/data/" count
        // as the same name.
        const QString name = LastPathComponent(folder).toCaseFolded();
        if (seen.contains(name))
            return false;
        seen.insert(name);
    }
    return true;
}

QString MakeDrivePath(QChar letter, const QString &path)
{
    qsizetype from = 0;
    // Leading separators are dropped and '/' becomes '\'; for example, ('X', "/a/b") gives
    // "X:\a\b".
    while (from < path.size() && isSeparator(path.at(from)))
        ++from;
    QString rest = path.mid(from);
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return QString(letter) + QStringLiteral(":\\") + rest;
}

qint64 FolderSize(const QString &folder)
{
    qint64 total = 0;
    // Recursive, counting files of every depth but not following symbolic links; a folder that
    // cannot be read adds nothing.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

QDateTime FileTimeToLocal(const QString &file)
{
    const QFileInfo info(file);
    // A missing file gives an invalid QDateTime.
    if (!info.exists())
        return {};
    return info.lastModified().toLocalTime();
}

QString JobDisplayName(const QString &path)
{
    const QString copies = QDir::cleanPath(GetCopiesDir()) + QLatin1Char('/');
    const QString clean = QDir::cleanPath(path);
    // Strictly inside the copies folder, case-insensitively, the name is the relative path without
    // its last extension. For example, ".../work/daily.sv4" gives "work/daily".
    if (clean.startsWith(copies, Qt::CaseInsensitive) && clean.size() > copies.size()) {
        QString relative = clean.mid(copies.size());
        const qsizetype dot = relative.lastIndexOf(QLatin1Char('.'));
        // Only a dot after the last separator counts as an extension, so "a.b/c" stays whole.
        if (dot > lastSeparator(relative))
            relative.truncate(dot);
        return relative;
    }
    // Outside the copies folder only the last extension goes: "x.tar.sv4" gives "x.tar".
    return QFileInfo(clean).completeBaseName();
}

// --- files of the copies tree ---------------------------------------------------------------

JobSummary ReadJobSummary(const IniFile &ini)
{
    return JobFile::readSummary(ini);
}

// The job file model holds the one reading rule of these keys; the procedures keep their names.
JobSummary ReadJobSummary(const QString &jobFile)
{
    return JobFile::readSummary(jobFile);
}

QString ReadJobGuid(const QString &jobFile)
{
    return JobFile::readGuid(jobFile);
}

bool IsSyncJob(const QString &jobFile)
{
    return JobFile::isSyncJob(jobFile);
}

int ReadStaticSchedule(const QString &file)
{
    return JobFile::readStaticSchedule(file);
}

bool WriteStaticSchedule(const QString &file, int which, bool value, QString *error)
{
    return JobFile::writeStaticSchedule(file, which, value, error);
}

bool FindJobByGuid(const QString &folder, const QString &guid, QString *result)
{
    const QString wanted = guid.trimmed();
    // A blank GUID matches nothing and skips the search.
    if (wanted.isEmpty())
        return false;
    bool found = false;
    findInTree(
        folder,
        [&](const QFileInfo &file) {
            // Only ".sv4" files, in any case, are opened for their GUID.
            if (file.suffix().compare(QStringLiteral("sv4"), Qt::CaseInsensitive) != 0)
                return false;
            return ReadJobGuid(file.absoluteFilePath()).trimmed().compare(wanted, Qt::CaseInsensitive) == 0;
        },
        result, &found);
    return found;
}

bool FindFileByName(const QString &folder, const QString &name, QString *result)
{
    bool found = false;
    findInTree(
        folder,
        [&](const QFileInfo &file) { return file.fileName().compare(name, Qt::CaseInsensitive) == 0; },
        result, &found);
    return found;
}

int DeleteRestoreFiles(const QString &folder, const QString &jobFile)
{
    const QFileInfo job(jobFile);
    // Only the given folder is searched, not its subfolders; every file whose name starts with the
    // job's base name and a dot is removed, case-insensitively.
    const QString prefix = job.completeBaseName() + QLatin1Char('.');
    const QString jobPath = job.absoluteFilePath();
    int deleted = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &file : files) {
        if (!file.fileName().startsWith(prefix, Qt::CaseInsensitive))
            continue;
        // A restore folder that happens to hold the job file itself keeps it.
        if (file.absoluteFilePath() == jobPath)
            continue;
        // Files that cannot be removed are skipped, and the result counts only the removed ones.
        if (QFile::remove(file.absoluteFilePath()))
            ++deleted;
    }
    return deleted;
}

void ListRegistryBackups(const QString &folder, QStringList &list)
{
    const QFileInfoList files =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    // Appends bare file names, sorted without regard to case, to whatever the list already holds.
    for (const QFileInfo &file : files) {
        if (file.suffix().compare(QStringLiteral("RG4"), Qt::CaseInsensitive) == 0)
            list << file.fileName();
    }
}

// --- captions -------------------------------------------------------------------------------

QString RemoveAccelerators(const QString &caption)
{
    QString s = caption;
    // "&&" is parked as '*' so the lone '&' can be stripped, then turned back into one '&': "Save
    // && &Quit" gives "Save & Quit".
    s.replace(QStringLiteral("&&"), QStringLiteral("*"));
    s.remove(QLatin1Char('&'));
    s.replace(QLatin1Char('*'), QLatin1Char('&'));
    return s;
}

QString DoubleAccelerators(const QString &caption)
{
    QString s = caption;
    // Traced on "A&&B&C": it becomes "A*B&C", then "A*B&&C", then "A&&&B&&C".
    s.replace(QStringLiteral("&&"), QStringLiteral("*"));
    s.replace(QStringLiteral("&"), QStringLiteral("&&"));
    s.replace(QStringLiteral("*"), QStringLiteral("&&&"));
    return s;
}

// --- program --------------------------------------------------------------------------------

QString OwnVersion()
{
    QStringList parts = QString::fromLatin1(SV_VERSION_TEXT).split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    return parts.mid(0, 4).join(QLatin1Char('.'));
}

bool ShiftKeyDown()
{
    const auto &probe = shiftProbe();
    // False while no probe is installed.
    return probe ? probe() : false;
}

void setShiftKeyProbe(std::function<bool()> probe)
{
    shiftProbe() = std::move(probe);
}

// --- drives ---------------------------------------------------------------------------------

bool DriveExists(QChar letter)
{
    return platform::DriveLetters().driveExists(letter);
}

quint32 GetVolumeSerial(QChar letter)
{
    return platform::DriveLetters().volumeSerial(letter);
}

// --- start at logon ---------------------------------------------------------------------------

QString TrayAutostartFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/svtray.desktop");
}

bool RegisterTrayAtLogon(bool on)
{
    const QString autostart = TrayAutostartFilePath();
    if (!on) {
        // Switching off removes both the Run value and the autostart file, and succeeds only when
        // both are gone; an absent file counts as gone.
        const bool valueGone = RegDeleteValue(kRunKey, kTrayRunValue);
        const bool fileGone = !QFileInfo::exists(autostart) || QFile::remove(autostart);
        return valueGone && fileGone;
    }
    const QString program = ProgramPath(kTrayProgram);
    // The Run value and the desktop file are written independently; the file is still attempted
    // when the value fails, and the result is true only when both succeed.
    const bool valueDone =
        RegWriteString(kRunKey, kTrayRunValue, QStringLiteral("\"%1\" /start").arg(program));

    QDir().mkpath(QFileInfo(autostart).absolutePath());
    // QSaveFile replaces an existing autostart file only on commit, so a failed write leaves the
    // old one in place.
    QSaveFile file(autostart);
    bool fileDone = file.open(QIODevice::WriteOnly);
    if (fileDone) {
        const QString text = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=%1\n"
                                            "Exec=%2 /start\n"
                                            "Terminal=false\n"
                                            "X-GNOME-Autostart-enabled=true\n")
                                 .arg(Txt::ProductName, execArgument(program));
        file.write(text.toUtf8());
        fileDone = file.commit();
    }
    return valueDone && fileDone;
}

bool IsTrayRegisteredAtLogon()
{
    // Either registration counts as registered.
    return RegValueExists(kRunKey, kTrayRunValue) || QFileInfo::exists(TrayAutostartFilePath());
}

// --- program starters -----------------------------------------------------------------------

QString ProgramPath(const QString &program)
{
    return GetBinDir() + program;
}

bool StartEngine(const QString &file, const QStringList &switches)
{
    QStringList args;
    // The file comes first, then every switch trimmed; blank switches are dropped.
    if (!file.isEmpty())
        args << file;
    for (const QString &s : switches) {
        if (!s.trimmed().isEmpty())
            args << s.trimmed();
    }
    return start(kEngineProgram, args);
}

bool StartEngineFile(const QString &file)
{
    return StartEngine(file, {});
}

bool StartTray(const QString &arg)
{
    return start(kTrayProgram, arg.isEmpty() ? QStringList() : QStringList{arg});
}

bool EditJob(const QString &file)
{
    // The editor starts with BinDir as working folder, which the engine and tray starters do not
    // set.
    return start(kEditorProgram, {file, QStringLiteral("/EditCopy")}, GetBinDir());
}

bool EditGroup(const QString &file)
{
    return start(kEditorProgram, {file, QStringLiteral("/EditGroup")}, GetBinDir());
}

bool NewJob(const QString &folder)
{
    QStringList args{QStringLiteral("/CreateCopy")};
    if (!folder.isEmpty())
        args << folder;
    return start(kEditorProgram, args, GetBinDir());
}

bool NewGroup(const QString &folder)
{
    QStringList args{QStringLiteral("/CreateGroup")};
    if (!folder.isEmpty())
        args << folder;
    return start(kEditorProgram, args, GetBinDir());
}

bool StartConsoleElevated(const QString &arg)
{
    // The argument is trimmed, and a blank one passes no argument at all.
    return start(kConsoleProgram, arg.trimmed().isEmpty() ? QStringList() : QStringList{arg.trimmed()});
}

int RunDiscStarter(const QStringList &args)
{
    int code = -1;
    // -1 when runAndWait reports failure; otherwise the program's own exit code.
    if (!platform::runAndWait(ProgramPath(kDiscStarterProgram), args, QString(), 350, &code))
        return -1;
    return code;
}

} // namespace sv::shared

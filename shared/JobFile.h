#pragma once

// The job file (".sv4"): one backup job as an INI file. JobFile holds every section as a record
// (JobOptions.h), loads it with the editor's or the engine's defaults and saves it the way the
// editor does. The engine and the console change only a few bookkeeping keys; they do that with
// the targeted writers below, which touch nothing else in the file.
//
// Loading never writes: a missing GUID is created in memory only (guidCreated()) and the caller
// that wants it kept calls writeGuid() (the engine) or save() (the editor).

#include "shared/JobOptions.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace sv::platform {
class IniFile;
}

namespace sv::shared {

// Which side's values apply to keys absent from the file.
enum class Defaults
{
    Editor,
    Engine
};

// What `ReadJobSummary` gives: the four texts shown for a job.
struct JobSummary
{
    QString source;      // `Copy`/`Source` as stored ("|" list)
    QString destination; // `Copy`/`Destination`
    QString owner;
    QString description;
};

struct JobSaveOptions
{
    // Stamp `Infos`/`CreationDate`: every save that is not the edit of an existing job.
    bool writeCreationDate = false;
    // The moment stamped; the current time when invalid.
    QDateTime now;
};

struct JobFile
{
    Infos infos;
    Copy copy;
    RstOpt rstOpt;
    ZipOpt zipOpt;
    BurnOpt burnOpt;
    MiscOpt miscOpt;
    FTPOptions ftpOptions;
    EncryptOpt encryptOpt;
    AutoDelete autoDelete;
    StaticSchdl staticSchdl;
    ErrorOpt errorOpt;
    SmartRelink smartRelink;
    LinkAfter linkAfter;
    LinkBefore linkBefore;
    StartMessage startMessage;
    RegistryOpt registryOpt;
    RmvbOpt rmvbOpt;
    ReportOpt reportOpt;
    Cache cache;                   // engine only
    QList<CopyListEntry> copyList; // engine only, in file order
    Duvarel duvarel;               // engine only, never written

    // A job with every key at the given side's default (as if read from an empty file). The GUID
    // stays empty.
    explicit JobFile(Defaults defaults = Defaults::Editor);

    // Reads every section of the file with the given defaults. False (and a French text in
    // `error`) when the file does not exist; the record then holds the defaults.
    // With Defaults::Engine a dependent key is read only when its controlling flag applies, as
    // the engine does (mail keys only with `SendMail`, ZIP keys only with `Use`, the network
    // letter, password and path only when the option is not 0, and so on); otherwise the member
    // keeps the engine's default. With Defaults::Editor every key is read, so that left-over
    // values come back into the dialogs. Passwords are unscrambled with `Infos`/`GUID`.
    [[nodiscard]] bool load(const QString &path, Defaults defaults, QString *error = nullptr);
    // The same from a file already open.
    void load(const platform::IniFile &ini, Defaults defaults);

    // True when the last load found no GUID and made a new one (in memory only).
    bool guidCreated() const { return m_guidCreated; }

    // Writes the job the way the editor does, into the existing file if there is one (keys this
    // save does not write keep their values), sections in the editor's order for a new file.
    // Creates the GUID first when the record has none. Atomic: the file on disk is either the
    // old one or the new one.
    [[nodiscard]] bool save(const QString &path, const JobSaveOptions &options = {},
                            QString *error = nullptr);
    // The same into a file already open; the caller saves it.
    void save(platform::IniFile &ini, const JobSaveOptions &options = {});

    // --- formats ---------------------------------------------------------------------------
    static QString newGuid(); // "{...}", upper-case hex digits
    static bool isGuid(const QString &text);
    // Dates as stored: the short date of the regional settings; date-times add the long time.
    // Readers accept the regional form, the French form and ISO 8601.
    static QString formatDate(const QDate &date);
    static QString formatDateTime(const QDateTime &dateTime);
    static QDate parseDate(const QString &text);
    static QDateTime parseDateTime(const QString &text);
    // "X:\" for a drive letter, empty for none.
    static QString formatDrive(QChar letter);
    // The MD5 digest of the password's cp1252 bytes, 32 upper-case hex digits.
    static QString passwordDigest(const QString &plain);
    // A report file name with its extension forced to ".RP4".
    static QString reportFileName(const QString &typed);
    // True when the target contains "%SV_" (any case) or is blank.
    static bool isDynamicDestination(const QString &destination);

    // --- targeted writers (engine, console) ------------------------------------------------
    // Each opens the file, changes only its keys and saves atomically. False with a French
    // text in `error` when the file cannot be written.
    [[nodiscard]] static bool writeGuid(const QString &path, const QString &guid, QString *error = nullptr);
    // The GUID of the file, created and written back when it has none (empty on failure).
    [[nodiscard]] static QString ensureGuid(const QString &path, QString *error = nullptr);
    [[nodiscard]] static bool writeLastRun(const QString &path, const QDateTime &when,
                                           QString *error = nullptr);
    [[nodiscard]] static bool writeLastDestPath(const QString &path, const QString &folder,
                                                QString *error = nullptr);
    [[nodiscard]] static bool writeLastCopyName(const QString &path, const QString &fileName,
                                                QString *error = nullptr);
    // Replaces an invalid fixed date (`Copy`/`DateValue`).
    [[nodiscard]] static bool writeDateValue(const QString &path, const QDate &date,
                                             QString *error = nullptr);

    static QList<CopyListEntry> readCopyList(const QString &path);
    // Adds an entry unless one already holds the folder (without regard to case); `added` tells
    // which happened.
    [[nodiscard]] static bool addCopyListEntry(const QString &path, const QDateTime &when,
                                               const QString &folder, bool *added = nullptr,
                                               QString *error = nullptr);
    [[nodiscard]] static bool removeCopyListEntry(const QString &path, const QString &key,
                                                  QString *error = nullptr);
    // Drops every entry whose folder does not exist according to `folderExists` (default: a
    // folder of this name exists). Returns the entries kept.
    static QList<CopyListEntry> pruneCopyList(const QString &path,
                                              const std::function<bool(const QString &)> &folderExists = {},
                                              QString *error = nullptr);

    // --- shared readers ----------------------------------------------------------------------
    static JobSummary readSummary(const QString &path);
    static JobSummary readSummary(const platform::IniFile &ini);
    static QString readGuid(const QString &path); // empty when the file or the key is missing
    static bool isSyncJob(const QString &path);
    // 0 when the file does not exist; bit 0 `OnLaunch`, bit 1 `OnClose`.
    static int readStaticSchedule(const QString &path);
    // Writes `OnLaunch` (which = 0) or `OnClose` (which = 1) of an existing file.
    [[nodiscard]] static bool writeStaticSchedule(const QString &path, int which, bool value,
                                                  QString *error = nullptr);

private:
    bool m_guidCreated = false;
};

// Forgets what the job has produced: erases the sections `SmartRelink`, `Infos` and `Cache`, then
// writes the GUID back so the job keeps its identity.
[[nodiscard]] bool resetJobUserData(const QString &path, QString *error = nullptr);

} // namespace sv::shared

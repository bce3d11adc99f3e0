#pragma once

#include "DuvarelRec.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace sv::shared {
struct JobFile;
}

namespace sv::engine {

// Turns a job file into the job record of a run.
//
// The file is read once through the job file model with the engine's defaults; the loader then
// maps each section into the record, in this order: Infos, StartMessage, LinkBefore/LinkAfter,
// RmvbOpt, ReportOpt, ErrorOpt, MiscOpt, BurnOpt, RegistryOpt, ZipOpt, EncryptOpt,
// RstOpt/SmartRelink, Copy, AutoDelete, FTPOptions, then the settings and Cache. A job file
// without a GUID gets one written back before anything else is done with it: the GUID keys every
// scrambled password and identifies the job afterwards.

// The end-window text of a run whose job file cannot be read.
inline const QString kJobReadError = QStringLiteral("Erreur lors de la lecture du fichier de copie.");
// Shown (warning, OK) when a fixed date of the job does not parse; today's date replaces it.
inline const QString kInvalidDateWarning = QStringLiteral(
    "Votre copie contient des dates invalides. Sarvio va \r\ncorriger le problème en remplacant les "
    "dates invalides par celle \r\ndu jour.");

struct JobLoadHooks
{
    // A modal warning box with an OK button. None: nothing is shown.
    std::function<void(const QString &text)> warning;
    // The clock (relative dates, the start time). None: the engine's clock (Clock.h).
    std::function<QDateTime()> now;
};

// The first step of a run: a fresh record is initialised, fed the placeholder command line, given
// the job file's path, then the file's `Duvarel`/`CmdLine` (when it is not "$NONE$") and, unless
// `DuvarelExclusive` is set, every section. Returns an empty text on success, kJobReadError when
// the file cannot be read (the record is then only initialised).
QString loadJobForRun(const QString &jobFilePath, TDuvarelRec &rec, const JobLoadHooks &hooks = {});

// Maps the sections of a job file already read with the engine's defaults into the record.
// `hadDateValue` tells whether the file holds `Copy`/`DateValue` (a fixed date that is absent
// means today). The GUID write-back and the date correction are written into `jobFilePath`.
void loadJobSections(const shared::JobFile &job, const QString &jobFilePath, bool hadDateValue,
                     TDuvarelRec &rec, const JobLoadHooks &hooks = {});

// The engine's automatic exclusions: the keys of section `ExcludeList` of `listFile` (by default
// "ExcludeList.Lst" in the user's configuration folder), each with its path variables expanded.
// The list is replaced, so a job never inherits the exclusions of an earlier one; a missing file
// gives an empty list.
void loadAutoExcludeList(TDuvarelRec &rec, const QString &listFile = QString());

// Expands the path variables of the record for its run: Source; Destination (its unexpanded form
// kept in the run state first); the archive name only when the setting `ExpandInZipFileName` is
// on; the report file name. Then resolves the drive letters of the record (resolveRecordDrives).
void expandRecordPaths(TDuvarelRec &rec, const QDateTime &now);
void expandRecordPaths(TDuvarelRec &rec);

// A path on a drive letter: "X:", "X:\rest" or "X:/rest".
bool isDriveLetterPath(const QString &path);

// Job files keep Windows paths ("C:\Data", "Q:\Sauvegardes", "E:\"). Every path of the record on a
// mapped letter (platform/DriveLetters.h) becomes the letter's folder followed by the rest: each
// source, the target, the ZIP working folder, the report file, the programs before and after and
// the WebDrive programs. A path on a letter that is not mapped stays as written: a network drive
// or a removable volume may get its letter later in the run, which then resolves again. Resolving
// twice changes nothing, a resolved path holding no letter.
void resolveRecordDrives(TDuvarelRec &rec);

// The paths of the record still on a drive letter (sources, target, working folder, report file,
// programs), trimmed.
QStringList unresolvedDrivePaths(const TDuvarelRec &rec);

} // namespace sv::engine

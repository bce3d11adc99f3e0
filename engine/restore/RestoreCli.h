#pragma once

#include <QString>
#include <functional>

namespace sv::engine {

// The restore for scripts (`svkernel FILE /restoreto FOLDER`): no window, no question. The version
// is the last one of a job file (as the restore wizard preselects it) or the one of a restore
// settings file; every file is restored with the wizard's defaults, each source folder of the
// backup under FOLDER/<last component of that source>. Existing files are kept unless `overwrite`.
struct RestoreCliRequest
{
    QString file;   // job file (.sv4) or restore settings file (.rg4)
    QString folder; // where the sources are restored
    bool overwrite = false;
    QString passwordFile; // the password of an encrypted backup, in a file; may be empty
};

// Where the password comes from: a file given on the command line, else this environment
// variable. Never the command line itself, which every user of the machine can read.
inline constexpr const char *kRestorePasswordVariable = "SV_RESTORE_PASSWORD";

// Lines written for the person or log watching the restore; the default writes them to standard
// error. Progress is told every 1000 files or every 5 seconds, and a last line gives the counts.
using RestoreCliOutput = std::function<void(const QString &line)>;

// Runs the restore and returns the exit code: 0 every file restored (or kept), 1 some files could
// not be restored, 2 the restore could not start or was stopped (no version, no listing, a missing
// or wrong password, an archive that cannot be opened).
int RestoreToFolder(const RestoreCliRequest &request, const RestoreCliOutput &output = {});

// The folder each source is restored to: FOLDER/<last component>, with " (2)", " (3)"... when two
// sources end with the same name, and "racine" for a source that is a whole drive or "/".
QStringList RestoreCliTargets(const QStringList &sources, const QString &folder);

} // namespace sv::engine

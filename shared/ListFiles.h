#pragma once

// The console's grouped list ("GroupList.svp" in the configuration folder: one full path of a job
// or group file per line, no duplicates without regard to case) and the temporary group files
// ("SV" prefix, ".SG4") through which the console and the tray hand several jobs to one engine run.

#include <QString>
#include <QStringList>

namespace sv::shared {

// The configuration folder's "GroupList.svp".
QString GroupListPath();
// The lines of the file in order, each added unless already present (without regard to case);
// empty lines are skipped. An absent file gives an empty list.
QStringList LoadGroupList(const QString &path);
// Writes the list, one path per line; the old file stays until the new one is complete.
[[nodiscard]] bool SaveGroupList(const QString &path, const QStringList &paths, QString *error = nullptr);
// Appends the path unless the list already holds it (without regard to case); true when added.
bool AddToGroupList(QStringList &list, const QString &path);

// Writes a new temporary group file in the temporary folder ("SV" prefix, ".SG4" extension) with
// each path selected and `ShowWin` = 0, and returns its path (empty on failure, with a French text
// in `error`). The file is registered with the program's temporary files (platform/TempFiles.h),
// which are deleted when the program ends; RemoveTempGroup deletes it earlier.
[[nodiscard]] QString WriteTempGroup(const QStringList &paths, QString *error = nullptr);
bool RemoveTempGroup(const QString &path);

} // namespace sv::shared

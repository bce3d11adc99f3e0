#pragma once

// Link files (".sl4"): a job or group file shown in another folder of the copies tree. One key,
// `Link`/`File`, holds the full path of the file the link stands for; the link is named after
// that file with the extension changed.

#include <QString>
#include <QStringList>

namespace sv::shared {

// `Link`/`File` of an existing link file; empty otherwise.
QString ReadLinkTarget(const QString &link);
// Writes `Link`/`File` = target into the link file, when the target exists. False (with a French
// text in `error`) when the target is missing or the file cannot be written.
[[nodiscard]] bool WriteLinkTarget(const QString &target, const QString &link, QString *error = nullptr);
// The link file that CreateLink makes for the target in the folder: the folder and the target's
// file name with its extension changed to ".SL4".
QString LinkPathFor(const QString &target, const QString &folder);
// Writes that link file (when the target exists) and returns its path; empty on failure.
[[nodiscard]] QString CreateLink(const QString &target, const QString &folder, QString *error = nullptr);
// Points an existing link at a new target chosen by the user (the file dialog is the caller's).
[[nodiscard]] bool RelinkLink(const QString &link, const QString &newTarget, QString *error = nullptr);
// Walks the folder tree and deletes every ".SL4" file whose target equals `target` (without
// regard to case). Returns the links deleted.
QStringList DeleteLinksTo(const QString &target, const QString &folder);

// Which static run CollectStaticRuns gathers.
enum StaticRun : int
{
    StaticOnLaunch = 0,
    StaticOnClose = 1
};
// Walks the folder tree (files sorted by path); a ".SL4" file stands for its target when that
// exists and is skipped otherwise; every ".SV4" or ".SG4" file whose static flags hold the
// requested run is listed once, under its own path.
QStringList CollectStaticRuns(const QString &folder, int which);

} // namespace sv::shared

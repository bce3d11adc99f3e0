#pragma once

#include <QString>
#include <functional>

namespace sv::engine {

// The stand-alone restorer a backup carries (job option CopySVLoader): the launcher "sv" in the
// backup's folder and the restorer bundle (the engine with the libraries and Qt plugins it needs,
// gathered at build time, see cmake/RestorerBundle.cmake) in a folder named kRestorerFolderName.
//
// Space. A job with dated versions writes a new folder per run; a bundle per version would cost
// tens of megabytes each time. So one bundle serves the folder the versions share (the target as
// written in the job, cut before its first dated component), and each version's "sv" finds it
// by a path relative to itself. It is rewritten only when its manifest (the digest of every file
// of the bundle) differs from the running engine's, or a file of it is missing or has another size.
//
// Safety. The bundle is built under a temporary name beside its place and swapped in whole, so a
// backup disc never holds half a bundle; the previous one stays until the new one is complete,
// and stays (still serving) when the new one cannot be written. The launcher is written through a
// temporary name and a rename. A folder of that name that is not a bundle (a source folder
// backed up there) is never touched.

inline const QString kRestorerFolderName = QStringLiteral("sv-restauration");
inline const QString kRestorerManifest = QStringLiteral("MANIFEST");
// The launcher tells the engine where it lies, so that the engine, started without arguments,
// offers the restore settings files beside the launcher, not beside itself.
inline constexpr const char *kLauncherDirVariable = "SV_LAUNCHER_DIR";

// The bundle of the running engine: <program folder>/../lib/sarvio/sv-restauration (build and
// installed trees), else the bundle the engine itself runs from (<program folder>/..). Empty when
// neither holds a manifest.
QString RunningRestorerBundle(const QString &programDir);

// The folder the versions of a job share: the target as written in the job (`rawDestination`),
// cut before its first component holding a "%SV_" variable and expanded by `expand`, when
// `folder` (the run's expanded target) lies under it; otherwise `folder` itself.
QString SharedRestorerFolder(const QString &rawDestination, const QString &folder,
                             const std::function<QString(const QString &)> &expand);

struct RestorerCopyResult
{
    bool bundleWritten = false; // a bundle was (re)written, not only checked
    QString bundlePath;         // the bundle "sv" uses; empty when there is none
    QString warning;            // empty when the launcher and an up-to-date bundle are in place
};

// Writes the launcher "sv" into `folder` and makes sure the bundle in `sharedFolder` is the one
// in `bundle`. Never throws; failures come back as a warning for the report.
RestorerCopyResult CopyRestorer(const QString &bundle, const QString &folder, const QString &sharedFolder);

// The text of the launcher that runs the bundle at `bundleRelative` (relative to the launcher's
// folder, "/" separators).
QByteArray RestorerLauncherText(const QString &bundleRelative);

} // namespace sv::engine

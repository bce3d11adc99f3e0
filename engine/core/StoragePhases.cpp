/*
 * Connects each storage option to what a job uses, to its name in the trace and to the phase
 * object that serves it. firstUnavailable combines usesOption and phaseOf to find an option the
 * job needs but cannot have yet. engineDefaults keeps one shared set of phases for modules to
 * replace. recordVersion adds a dynamic target's run to the job file's version list.
 */
#include "StoragePhases.h"

#include "DuvarelRec.h"
#include "TraceConsole.h"
#include "shared/JobFile.h"

#include <QFileInfo>

namespace sv::engine {

namespace {
// Matches the declaration order of the enum. firstUnavailable walks this array, so it decides
// which option gets named when several are unavailable.
constexpr StorageOption kAllOptions[] = {
    StorageOption::Encryption,  StorageOption::WebDrive,      StorageOption::AutoDelete,
    StorageOption::Burning,     StorageOption::NetworkDrives, StorageOption::RemovableMedia,
    StorageOption::RestoreInfo, StorageOption::Zip,           StorageOption::Registry,
};
} // namespace

bool usesOption(const TDuvarelRec &rec, StorageOption option)
{
    const TSvData &o = rec.options;
    switch (option) {
    case StorageOption::Encryption:
        return o.encrypt.use;
    case StorageOption::WebDrive:
        return o.webDrive.use;
    case StorageOption::AutoDelete:
        return o.autoDelete.use;
    case StorageOption::Burning:
        return o.burn.use;
    case StorageOption::NetworkDrives:
        // Either side being a network drive counts as using the option.
        return o.net.source.use || o.net.target.use;
    case StorageOption::RemovableMedia:
        // Any one of the three removable-media checks is enough.
        return o.removable.presenceCheck || o.removable.byName.check || o.removable.bySerial.check;
    case StorageOption::RestoreInfo:
        return o.restore.use;
    case StorageOption::Zip:
        return o.zip.use;
    case StorageOption::Registry:
        return o.registry.use;
    }
    // Reached only by a value outside the enum, which is then treated as unused.
    return false;
}

QString optionName(StorageOption option)
{
    switch (option) {
    case StorageOption::Encryption:
        return QStringLiteral("encryptage des fichiers");
    case StorageOption::WebDrive:
        return QStringLiteral("serveur FTP (WebDrive)");
    case StorageOption::AutoDelete:
        return QStringLiteral("suppression automatique des anciennes versions");
    case StorageOption::Burning:
        return QStringLiteral("gravure");
    case StorageOption::NetworkDrives:
        return QStringLiteral("disques réseau");
    case StorageOption::RemovableMedia:
        return QStringLiteral("contrôle des périphériques amovibles");
    case StorageOption::RestoreInfo:
        return QStringLiteral("informations de restauration");
    case StorageOption::Zip:
        return QStringLiteral("archive ZIP");
    case StorageOption::Registry:
        return QStringLiteral("sauvegarde du registre");
    }
    return {};
}

// AutoDelete is served by the versions phase, and Zip by the archive phase.
const StoragePhase &StoragePhases::phaseOf(StorageOption option) const
{
    switch (option) {
    case StorageOption::Encryption:
        return *encryption;
    case StorageOption::WebDrive:
        return *webDrive;
    case StorageOption::AutoDelete:
        return *versions;
    case StorageOption::Burning:
        return *burn;
    case StorageOption::NetworkDrives:
        return *network;
    case StorageOption::RemovableMedia:
        return *removable;
    case StorageOption::RestoreInfo:
        return *restoreInfo;
    case StorageOption::Zip:
        return *archive;
    case StorageOption::Registry:
        return *registry;
    }
    return *burn;
}

bool StoragePhases::firstUnavailable(const TDuvarelRec &rec, StorageOption *option) const
{
    for (const StorageOption candidate : kAllOptions) {
        // An unavailable phase blocks only the jobs that use its option. For example, a job whose
        // only option is Zip, with the default ArchivePhase, returns true and reports Zip.
        if (usesOption(rec, candidate) && !phaseOf(candidate).available()) {
            if (option)
                *option = candidate;
            return true;
        }
    }
    return false;
}

StoragePhases &StoragePhases::engineDefaults()
{
    // Function-local static object: built on first use and shared by every later call.
    static StoragePhases phases;
    return phases;
}

bool hasDynamicTarget(const TDuvarelRec &rec)
{
    const TSvData &o = rec.options;
    // Any one of the three conditions makes the target dynamic.
    return shared::JobFile::isDynamicDestination(o.internal.rawDestination) ||
           o.zip.archiveName.contains(QLatin1String("%SV_"), Qt::CaseInsensitive) ||
           o.internal.destChosenInteractively;
}

void VersionsPhase::recordRunVersion(const TDuvarelRec &rec)
{
    recordVersion(rec);
}

void recordVersion(const TDuvarelRec &rec)
{
    const TSvData &o = rec.options;
    // Fixed targets and runs without a job file path leave the list untouched.
    if (!hasDynamicTarget(rec) || o.internal.jobFilePath.isEmpty())
        return;
    // Pruning runs even for a run marked as not a version. Only the new entry is withheld.
    shared::JobFile::pruneCopyList(o.internal.jobFilePath);
    if (o.internal.cancelNoVersionStamp)
        return;
    // One folder is one version: addCopyListEntry keeps an entry that already names the folder.
    QString error;
    if (!shared::JobFile::addCopyListEntry(o.internal.jobFilePath, o.internal.startTime, rec.destination,
                                           nullptr, &error))
        trace(rec, error, TraceKind::Error);
}

} // namespace sv::engine

#pragma once

#include "CopyHooks.h"

#include <QString>
#include <memory>

namespace sv::engine {

class EngineUi;
struct TDuvarelRec;

// The storage phases of a run: what the run calls around the copy for burning, network drives,
// removable media, ZIP archives, encryption, the FTP target, old versions, the registry backup
// and the restore information. Each phase is one small interface; the run holds one object of
// each in StoragePhases. An object that cannot serve yet says so with available() == false: a job
// that uses its option then ends before anything is done, with the end window
// "Cette fonction n'est pas encore disponible." and a trace line naming the option, while a job
// that does not use it runs. Errors are French texts, empty for success.

inline const QString kNotYetAvailable = QStringLiteral("Cette fonction n'est pas encore disponible.");

// Every module keeps its own flag, so that each phase can arrive on its own.
class StoragePhase
{
public:
    virtual ~StoragePhase() = default;
    virtual bool available() const { return false; }
};

// Disc burning: the staging folder is the run's target.
class BurnPhase : public StoragePhase
{
public:
    // Before the copy (the burner check, the staging folder made the target, its cleaning).
    [[nodiscard]] virtual QString prepare(TDuvarelRec &rec)
    {
        (void)rec;
        return kNotYetAvailable;
    }
    // After the copy.
    [[nodiscard]] virtual QString burn(TDuvarelRec &rec)
    {
        (void)rec;
        return kNotYetAvailable;
    }
};

class NetworkPhase : public StoragePhase
{
public:
    [[nodiscard]] virtual QString connectDrives(TDuvarelRec &rec)
    {
        (void)rec;
        return kNotYetAvailable;
    }
    virtual void disconnectDrives(TDuvarelRec &rec) { (void)rec; }
};

class RemovablePhase : public StoragePhase
{
public:
    [[nodiscard]] virtual QString checkMedia(TDuvarelRec &rec)
    {
        (void)rec;
        return kNotYetAvailable;
    }
};

// The ZIP archive of the copy.
class ArchivePhase : public StoragePhase
{
public:
    // The archive of this run, kept by the phase until release(); null when none can be made. Its
    // report lines (obsolete entries, save errors) go to `report`.
    virtual ArchiveHooks *archive(TDuvarelRec &rec, ReportSink *report)
    {
        (void)rec, (void)report;
        return nullptr;
    }
    // Ends the archive of the run, before the run's record goes.
    virtual void release() {}
};

class EncryptionPhase : public StoragePhase
{
public:
    // The run-start check of the password (it may ask for it); a text stops the run.
    [[nodiscard]] virtual QString checkParameters(TDuvarelRec &rec, EngineUi &ui)
    {
        (void)rec, (void)ui;
        return kNotYetAvailable;
    }
    virtual EncryptionHooks *encryption(TDuvarelRec &rec)
    {
        (void)rec;
        return nullptr;
    }
};

// The FTP target through WebDrive.
class WebDrivePhase : public StoragePhase
{
public:
    [[nodiscard]] virtual QString mount(TDuvarelRec &rec)
    {
        (void)rec;
        return kNotYetAvailable;
    }
    virtual void unmount(TDuvarelRec &rec) { (void)rec; }
};

// Old versions of a job with a dynamic target.
class VersionsPhase : public StoragePhase
{
public:
    // Automatic deletion, before or after the run (the job's AutoDelete/BeforeCopy picks one).
    virtual void deleteOldVersions(TDuvarelRec &rec, bool beforeRun) { (void)rec, (void)beforeRun; }
    // Records the run's target in the job's version list after a complete run; the default is
    // recordVersion() below, which needs no module of its own.
    virtual void recordRunVersion(const TDuvarelRec &rec);
};

class RegistryPhase : public StoragePhase
{
public:
    virtual RegistryBackupHook *registryBackup(TDuvarelRec &rec)
    {
        (void)rec;
        return nullptr;
    }
};

class RestoreInfoPhase : public StoragePhase
{
public:
    // Prepares the restore information of the run; the sink it returns records the files.
    virtual RestoreInfoSink *prepare(TDuvarelRec &rec)
    {
        (void)rec;
        return nullptr;
    }
};

// The options a job may use that a phase serves, in the order the run meets them.
enum class StorageOption
{
    Encryption,
    WebDrive,
    AutoDelete,
    Burning,
    NetworkDrives,
    RemovableMedia,
    RestoreInfo,
    Zip,
    Registry,
};

struct StoragePhases
{
    std::shared_ptr<BurnPhase> burn = std::make_shared<BurnPhase>();
    std::shared_ptr<NetworkPhase> network = std::make_shared<NetworkPhase>();
    std::shared_ptr<RemovablePhase> removable = std::make_shared<RemovablePhase>();
    std::shared_ptr<ArchivePhase> archive = std::make_shared<ArchivePhase>();
    std::shared_ptr<EncryptionPhase> encryption = std::make_shared<EncryptionPhase>();
    std::shared_ptr<WebDrivePhase> webDrive = std::make_shared<WebDrivePhase>();
    std::shared_ptr<VersionsPhase> versions = std::make_shared<VersionsPhase>();
    std::shared_ptr<RegistryPhase> registry = std::make_shared<RegistryPhase>();
    std::shared_ptr<RestoreInfoPhase> restoreInfo = std::make_shared<RestoreInfoPhase>();

    // The phase that serves an option.
    const StoragePhase &phaseOf(StorageOption option) const;
    // The first option the job uses whose phase is not available; false when every option it
    // uses can be served.
    bool firstUnavailable(const TDuvarelRec &rec, StorageOption *option) const;

    // The phases of the engine as built so far: later modules install theirs here.
    static StoragePhases &engineDefaults();
};

// Whether the job uses the option.
bool usesOption(const TDuvarelRec &rec, StorageOption option);
// The option's name in the trace ("gravure", "archive ZIP"...).
QString optionName(StorageOption option);

// The version list of a job with a dynamic target: the run's target is recorded in the job
// file's `CopyList` (entries whose folder is gone are dropped first; one folder is one version).
// Nothing for a fixed target, nor for a run marked as not a version. Errors are ignored.
void recordVersion(const TDuvarelRec &rec);
// The job's target is dynamic: its raw target holds "%SV_" or is blank, its archive name holds
// "%SV_", or the target was chosen when the run started.
bool hasDynamicTarget(const TDuvarelRec &rec);

} // namespace sv::engine

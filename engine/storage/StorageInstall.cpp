/*
 * Fills each slot of the run's storage phases with this engine's module, in a single call that
 * replaces whatever each slot held before.
 */
#include "StorageInstall.h"

#include "AutoDelete.h"
#include "Burning.h"
#include "Crypt.h"
#include "NetDrives.h"
#include "RegistryBackup.h"
#include "Removable.h"
#include "WebDriveOps.h"
#include "ZipOps.h"
#include "engine/core/EngineUi.h"
#include "engine/core/StoragePhases.h"

namespace sv::engine {

namespace {

class BurningPhase final : public BurnPhase
{
public:
    bool available() const override { return true; }
    // Unlike the other phases, burning passes the application's EngineUi explicitly. The others
    // are built with no ui and fall back to EngineUi::instance() at each call.
    QString prepare(TDuvarelRec &rec) override { return BurnPrepare(rec, EngineUi::instance()); }
    QString burn(TDuvarelRec &rec) override { return BurnFinish(rec); }
};

} // namespace

void installStoragePhases(StoragePhases &phases)
{
    phases.burn = std::make_shared<BurningPhase>();
    phases.network = std::make_shared<NetworkDrivesPhase>();
    phases.removable = std::make_shared<RemovableMediaPhase>();
    phases.archive = std::make_shared<ZipArchivePhase>();
    phases.encryption = std::make_shared<CryptPhase>();
    phases.webDrive = std::make_shared<WebDriveMountPhase>();
    phases.versions = std::make_shared<AutoDeletePhase>();
    phases.registry = std::make_shared<RegistryBackupPhase>();
}

} // namespace sv::engine

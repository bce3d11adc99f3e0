/*
 * Registers the engine modules with the run. The storage phases and the restore-information phase
 * go into the engine's default phases. Without windows it stops there; otherwise the window
 * implementations of groups, storage, zip saving, encryption and burn waiting are installed.
 */
#include "KernelSetup.h"

#include "engine/core/GroupRun.h"
#include "engine/core/StoragePhases.h"
#include "engine/core/forms/WidgetGroupWindows.h"
#include "engine/restore/RestoreInfo.h"
#include "engine/storage/Burning.h"
#include "engine/storage/CryptUi.h"
#include "engine/storage/StorageInstall.h"
#include "engine/storage/forms/StorageWindows.h"
#include "engine/storage/forms/WidgetCryptUi.h"
#include "engine/storage/forms/ZipSaveForm.h"
#include "ui/BurnWaitForm.h"

#include <memory>

namespace sv::engine {

void installKernelModules(bool withWindows)
{
    StoragePhases &phases = StoragePhases::engineDefaults();
    installStoragePhases(phases);
    phases.restoreInfo = std::make_shared<RestoreInfoRunPhase>();
    if (!withWindows)
        return;
    // Function-local statics live until the program ends, so the pointers given to `setInstance`
    // stay valid, and a second call reuses the same objects.
    static forms::WidgetGroupWindows groupWindows;
    GroupWindows::setInstance(&groupWindows);
    forms::installStorageWindows();
    forms::installZipSaveForm();
    static forms::WidgetCryptUi cryptWindows;
    CryptUi::setInstance(&cryptWindows);
    setBurnWaitWindowFactory([] { return std::make_unique<ui::TBurnWaitForm>(); });
}

} // namespace sv::engine

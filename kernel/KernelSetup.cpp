/*
 * Ties the kernel program's actions to the engine: restore checks, the restore wizard, the restore
 * into a folder, decryption, job reinitialisation and the exclusion list. Actions that open a
 * window for a person first go through refusedWithoutUser, which shows an error box and stops them
 * when no user can be asked. installKernelModules sets up the engine's default storage phases and
 * its restore-information phase in every case, and installs the trace, group, storage, ZIP save,
 * encryption and burn-wait windows only when windows are wanted.
 */
#include "KernelSetup.h"

#include "engine/automation/Reinit.h"
#include "engine/core/EngineUi.h"
#include "engine/core/GroupRun.h"
#include "engine/core/StoragePhases.h"
#include "engine/core/forms/TraceForm.h"
#include "engine/core/forms/WidgetGroupWindows.h"
#include "engine/restore/RestoreChecks.h"
#include "engine/restore/RestoreCli.h"
#include "engine/restore/RestoreInfo.h"
#include "engine/restore/forms/RestoreWizard.h"
#include "engine/storage/Burning.h"
#include "engine/storage/CryptUi.h"
#include "engine/storage/StorageInstall.h"
#include "engine/storage/forms/BurnWaitForm.h"
#include "engine/storage/forms/StorageWindows.h"
#include "engine/storage/forms/WidgetCryptUi.h"
#include "engine/storage/forms/ZipSaveForm.h"

#include <QFileInfo>
#include <memory>

namespace sv::engine {

namespace {

// The restore wizard and the decryption window need a person: without one they are refused with
// a message on standard error rather than left waiting for ever.
bool refusedWithoutUser()
{
    EngineUi &ui = EngineUi::instance();
    if (ui.canAskUser())
        return false;
    // The caller sees true and skips its window.
    ui.errorBox(
        QStringLiteral("Cette fenêtre demande un utilisateur : elle ne peut être ouverte sans écran."));
    return true;
}

} // namespace

QString KernelProgramActions::jobRestoreCheck(const QString &jobFile)
{
    return JobRestoreCheck(jobFile);
}

void KernelProgramActions::restoreWizard(const QString &file)
{
    if (!refusedWithoutUser())
        forms::ShowRestoreWizard(file);
}

// Unlike the window actions, this one does no user check. It packs its arguments into a request
// and returns RestoreToFolder's result unchanged.
int KernelProgramActions::restoreTo(const QString &file, const QString &folder, bool overwrite,
                                    const QString &passwordFile)
{
    RestoreCliRequest request;
    request.file = file;
    request.folder = folder;
    request.overwrite = overwrite;
    request.passwordFile = passwordFile;
    return RestoreToFolder(request);
}

void KernelProgramActions::cantRestoreWindow(const QString &file)
{
    if (!refusedWithoutUser())
        forms::ShowCantRestoreWindow(file);
}

void KernelProgramActions::decryptWindow()
{
    if (!refusedWithoutUser())
        forms::ShowDecryptWindow();
}

void KernelProgramActions::reinitJob(const QString &jobFile, int actions)
{
    // A path that is not an existing regular file is ignored: no error box is shown and reinitJob
    // is not called.
    if (!QFileInfo(jobFile).isFile())
        return;
    const QString error = sv::engine::reinitJob(jobFile, actions);
    // Only a non-empty result is shown, as it stands.
    if (!error.isEmpty())
        EngineUi::instance().errorBox(error);
}

void KernelProgramActions::excludeListWindow()
{
    if (!refusedWithoutUser())
        EngineUi::instance().excludeListWindow();
}

void KernelProgramActions::aboutWindow()
{
    // The about window opens without the user check that the other windows go through.
    EngineUi::instance().aboutWindow();
}

void installKernelModules(bool withWindows)
{
    StoragePhases &phases = StoragePhases::engineDefaults();
    installStoragePhases(phases);
    // This is assigned after installStoragePhases, so it is the restore-information phase that is
    // left in place.
    phases.restoreInfo = std::make_shared<RestoreInfoRunPhase>();
    if (!withWindows)
        return;
    forms::installTraceWindows();
    // Static storage keeps these objects alive after this function returns, because setInstance is
    // given only their address.
    static forms::WidgetGroupWindows groupWindows;
    GroupWindows::setInstance(&groupWindows);
    forms::installStorageWindows();
    forms::installZipSaveForm();
    static forms::WidgetCryptUi cryptWindows;
    CryptUi::setInstance(&cryptWindows);
    // Each call to the factory makes a new burn-wait form, which the caller owns through the
    // unique_ptr.
    setBurnWaitWindowFactory([] { return std::make_unique<burner::TBurnWaitForm>(); });
}

} // namespace sv::engine

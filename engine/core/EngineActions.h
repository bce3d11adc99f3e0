#pragma once

#include <QString>

namespace sv::engine {

// The work that svkernel's command line reaches. Each entry point is one clearly named place;
// the ones whose work is not built yet say so in an error box and do nothing else, never a
// silent success. Later work overrides them here.
class EngineActions
{
public:
    virtual ~EngineActions() = default;

    // Reinitialisation actions of a job.
    enum ReinitAction
    {
        EraseBackup = 1,
        DeleteReport = 2,
        DeleteLinks = 4,
        AllReinitActions = 7
    };

    // Runs return their exit code (ExitCode.h).
    virtual int runJob(const QString &jobFile, const QString &destinationOverride);
    virtual int runGroup(const QString &groupFile, bool masked);
    // The restorability test of a job file: empty when restorable, "#" when its restore listing
    // holds no entry, otherwise an error text.
    virtual QString jobRestoreCheck(const QString &jobFile);
    virtual void restoreWizard(const QString &file);
    // The restore without windows (`/restoreto`): the last version of a job file, or the version
    // of a restore settings file, restored under `folder`; progress and outcome on standard
    // error. `passwordFile` (may be empty) holds the password of an encrypted backup. Returns the
    // exit code (ExitCode.h).
    virtual int restoreTo(const QString &file, const QString &folder, bool overwrite,
                          const QString &passwordFile);
    virtual void cantRestoreWindow(const QString &file);
    virtual void reinitJob(const QString &jobFile, int actions);
    virtual void exportPrefs(const QString &targetFile);
    virtual void runShutdownWindow();
    virtual void aboutWindow();
    virtual void decryptWindow();
    virtual void excludeListWindow();
    virtual void relinkDialog(const QString &linkFile);
    virtual void openLink(const QString &linkFile);
    // Automation start: serve the engine's automation object until the platform ends the process.
    virtual int serveAutomation();

    static void notYetAvailable();
};

} // namespace sv::engine

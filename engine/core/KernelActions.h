#pragma once

#include "EngineActions.h"

namespace sv::engine {

// The entry points svkernel's command line reaches, as far as the engine can serve them now.
class KernelActions : public EngineActions
{
public:
    // Runs the job from its file to its end window (JobRun.h).
    int runJob(const QString &jobFile, const QString &destinationOverride) override;
    void exportPrefs(const QString &targetFile) override;
    void openLink(const QString &linkFile) override;
    void relinkDialog(const QString &linkFile) override;
    // Runs a group file (GroupRun.h); each job goes through runJob() without a target override.
    int runGroup(const QString &groupFile, bool masked) override;
    // The run-and-shut-down window and its sequence (RunAndShutDown.h).
    void runShutdownWindow() override;
};

// The start-up services of the real program: settings, folders, tray, end actions.
struct StartupEnv;
StartupEnv kernelStartupEnv();

} // namespace sv::engine

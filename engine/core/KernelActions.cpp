/*
 * Serves the engine's entry points mostly by handing them on: a job run goes to engine::runJob and
 * comes back as its exit code, a group run sends each of its jobs through that same runJob via
 * GroupRunner hooks, and the shutdown window goes to runAndShutDown. exportPrefs, openLink and
 * relinkDialog do their own work and use EngineUi for the wait, message boxes and the file dialog.
 * openLink falls back to relinkDialog when the link's target is not a file and the user answers
 * Yes. kernelStartupEnv fills a StartupEnv with lambdas bound to the real tray, process,
 * end-action and settings services.
 */
#include "KernelActions.h"

#include "EngineUi.h"
#include "ExitCode.h"
#include "GroupRun.h"
#include "JobRun.h"
#include "RunAndShutDown.h"
#include "Startup.h"
#include "TraceConsole.h"
#include "TrayMessages.h"
#include "platform/EndAction.h"
#include "platform/Process.h"
#include "platform/RegFile.h"
#include "platform/Registry.h"
#include "shared/FastReg.h"
#include "shared/LinkFile.h"
#include "shared/SharedProcs.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace sv::engine {

int KernelActions::runJob(const QString &jobFile, const QString &destinationOverride)
{
    // The bool result of engine::runJob is dropped, so the caller learns the outcome only from
    // this code. It stays ExitStopped unless runJob writes another value.
    int exitCode = ExitStopped;
    engine::runJob(jobFile, false, destinationOverride, {}, &exitCode);
    return exitCode;
}

void KernelActions::exportPrefs(const QString &targetFile)
{
    EngineUi &ui = EngineUi::instance();
    ui.showWait(WaitKind::Preferences);
    platform::Registry hive;
    QString error;
    // An empty target file skips the export, so the box below names an empty path and shows an
    // empty error line.
    const bool ok = !targetFile.isEmpty() && platform::exportKey(hive, platform::RegRoot::CurrentUser,
                                                                 shared::kConfigKey, targetFile, &error);
    // The wait is hidden before any error box, so the box is never shown under it.
    ui.hideWait();
    if (!ok) {
        ui.errorBox(QStringLiteral("Impossible d'exporter les préférences dans \"%1\".\r\n%2")
                        .arg(targetFile, error));
    }
}

void KernelActions::openLink(const QString &linkFile)
{
    const QString target = shared::ReadLinkTarget(linkFile);
    // An empty target, a folder or a missing file all lead to the question instead.
    if (!target.isEmpty() && QFileInfo(target).isFile()) {
        // The desktop hands the job file to whatever program is registered for it.
        platform::openWithDesktop(target);
        return;
    }
    const MsgAnswer answer = EngineUi::instance().messageBox(
        QStringLiteral("Sarvio 4"),
        QStringLiteral("Le lien \"%1\" ne peut être résolu : sa cible \"%2\" est introuvable.\r\n"
                       "Voulez-vous sélectionner une nouvelle cible ?")
            .arg(QFileInfo(linkFile).completeBaseName(), target),
        MsgIcon::Warning, MsgButtons::YesNo);
    // Answering No leaves the link as it is.
    if (answer == MsgAnswer::Yes)
        relinkDialog(linkFile);
}

void KernelActions::relinkDialog(const QString &linkFile)
{
    const QString target = EngineUi::instance().openFileDialog(
        QStringLiteral("Sélectionnez cible..."), QStringLiteral("Fichiers Sarvio (*.*)|*.*"), QString());
    // A cancelled dialog gives an empty name, and then the link is left untouched.
    if (target.isEmpty())
        return;
    QString error;
    if (!shared::RelinkLink(linkFile, target, &error))
        EngineUi::instance().errorBox(error);
}

int KernelActions::runGroup(const QString &groupFile, bool masked)
{
    GroupRunHooks hooks;
    // The lambda captures this and calls the virtual member, so an override of runJob also serves
    // group runs. The exit code it returns is what the runner receives for that job.
    hooks.runJob = [this](const QString &jobFile) { return runJob(jobFile, QString()); };
    return GroupRunner(hooks).run(groupFile, masked);
}

void KernelActions::runShutdownWindow()
{
    runAndShutDown(GroupWindows::instance());
}

StartupEnv kernelStartupEnv()
{
    StartupEnv env;
    // The trailing "/" lets callers append a file name directly.
    env.programDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    env.resolveCopyPath = [](const QString &path) { return shared::ResolveCopyPath(path); };
    env.trayMessage = [](int kind, const QString &text, bool onlyIfRunning) {
        sendTrayMessage(kind, text, onlyIfRunning);
    };
    env.unloadTray = [] { return unloadTray(); };
    env.startProgram = [](const QString &program) {
        QString error;
        // A program that fails to start is only traced; the start-up goes on and no box is shown.
        if (!platform::startDetached(program, {}, QString(), nullptr, &error))
            traceUnexpected(error);
    };
    env.executeEndAction = [](int number) {
        const QString error = platform::executeEndAction(platform::endActionFromNumber(number), true);
        if (!error.isEmpty())
            EngineUi::instance().errorBox(error);
    };
    env.criticalGroupPath = [] {
        // An unset value gives an empty path.
        return shared::RegReadString(shared::kConfigKey, QStringLiteral("CriticalGroupPath"), QString());
    };
    return env;
}

} // namespace sv::engine

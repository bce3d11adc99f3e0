#include "engine/automation/AutomationServer.h"
#include "engine/core/CommandLine.h"
#include "engine/core/EngineUi.h"
#include "engine/core/KernelActions.h"
#include "engine/core/Startup.h"
#include "engine/core/forms/TraceForm.h"
#include "engine/core/forms/WidgetEngineUi.h"
#include "engine/restore/RestorerCopy.h"
#include "kernel/KernelSetup.h"
#include "platform/DBusHelpers.h"
#include "platform/FileNames.h"
#include "platform/TempFiles.h"
#include "shared/widgets/SharedWidgets.h"

#include <QApplication>
#include <cstdio>

using namespace sv::engine;

namespace {

// Without a display Qt cannot open its usual platform: the engine then runs on the offscreen
// platform, where no window can wait for a person.
bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Windows can be shown only on a real screen; on the offscreen platform nobody could answer them.
bool windowsCanBeShown()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

int registerServer(bool install)
{
    using namespace sv::platform;
    QString error;
    const QString service = QString::fromLatin1(kEngineService);
    const bool ok = install ? writeActivationFile(service,
                                                  activationExecLine(QCoreApplication::applicationFilePath(),
                                                                     {QStringLiteral("-Automation")}),
                                                  &error)
                            : removeActivationFile(service, &error);
    if (!ok)
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
    return 0;
}

// Read before the application object exists, since it decides the platform Qt opens.
bool unattendedSwitch(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return CommandLine(args).has(QStringLiteral("unattended"));
}

// Started by the launcher "sv" beside a backup, the engine offers the restore settings files of
// the launcher's folder, not those of its own (the bundle's) folder.
StartupEnv startupEnv()
{
    StartupEnv env = kernelStartupEnv();
    const QByteArray launcherDir = qgetenv(kLauncherDirVariable);
    if (!launcherDir.isEmpty()) {
        env.programDir = sv::platform::decodeFileName(launcherDir);
        if (!env.programDir.endsWith(QLatin1Char('/')))
            env.programDir += QLatin1Char('/');
        // Not for the programs a restore may start.
        qunsetenv(kLauncherDirVariable);
    }
    return env;
}

} // namespace

int main(int argc, char **argv)
{
    const bool unattended = unattendedSwitch(argc, argv);
    if (unattended)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    else if (!hasDisplay() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sarvio"));
    QApplication::setWindowIcon(sv::shared::ApplicationIcon());
    QApplication::setQuitOnLastWindowClosed(false);

    const CommandLine commandLine(QCoreApplication::arguments().mid(1));
    const StartMode mode = startModeOf(commandLine);
    if (mode == StartMode::Register || mode == StartMode::Unregister)
        return registerServer(mode == StartMode::Register);

    sv::shared::installWidgetHooks();
    sv::engine::forms::WidgetEngineUi windows;
    const bool withWindows = windowsCanBeShown();
    if (withWindows)
        EngineUi::setInstance(&windows);
    installKernelModules(withWindows);

    KernelProgramActions actions;
    int exitCode = 0;
    if (mode == StartMode::Automation) {
        // Started by the bus: no command line, the object is served until the engine is idle.
        exitCode = serveAutomation(actions);
    } else {
        // The exit code tells a script or a scheduler how the runs of the command line went
        // (ExitCode.h); a resident engine, whose runs come later through the bus, ends with 0.
        int runCode = 0;
        const StartupResult result = processCommandLine(commandLine, actions, startupEnv(), &runCode);
        // A trace is there to be read: the process stays until its windows are closed.
        if (withWindows)
            sv::engine::forms::waitForTraceWindows();
        if (result == StartupResult::StayResident) {
            // A resident engine serves the object too, for as long as it lives. Without a bus, or
            // with another engine serving already, it simply stays resident.
            AutomationServer server(actions);
            (void)server.start();
            app.exec();
        } else {
            exitCode = runCode;
        }
    }
    EngineUi::setInstance(nullptr);
    sv::platform::deleteRegisteredTempFiles();
    return exitCode;
}

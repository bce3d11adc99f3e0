#pragma once

#include "CommandLine.h"

#include <QString>
#include <functional>

namespace sv::engine {

class EngineActions;

// How svkernel was started.
enum class StartMode
{
    Standalone = 0,
    Automation = 1,
    Register = 2,
    Unregister = 3
};

// Switch names of the platform's start modes. Automation is the switch that a D-Bus activation
// file puts on the command line.
StartMode startModeOf(const CommandLine &commandLine);

// The outside services start-up needs, replaceable in tests.
struct StartupEnv
{
    QString programDir;                                      // folder of svkernel, ending with "/"
    std::function<QString(const QString &)> resolveCopyPath; // "~/x" and "~\x" into the copies folder
    std::function<void(int kind, const QString &text, bool onlyIfRunning)> trayMessage;
    std::function<bool()> unloadTray; // asks a running tray program to end
    std::function<void(const QString &program)> startProgram;
    std::function<void(int number)> executeEndAction; // 1 shutdown .. 5 hibernate, forced
    std::function<QString()> criticalGroupPath;
    std::function<bool(bool install)> registerServer; // writes or removes the activation file
};

enum class StartupResult
{
    End,
    StayResident
};

// Tray message kinds.
enum TrayMessageKind
{
    TrayCritical = 1,
    TrayInformation = 2,
    TrayWarning = 3
};

// Processes one standalone command line: switches in their fixed order, then the file loop, then
// the closing step (post-actions, then end or stay resident). `exitCode`, when given, receives the
// process's exit code (ExitCode.h): the worst outcome of the runs and restores the line started,
// 0 when it started none.
StartupResult processCommandLine(const CommandLine &commandLine, EngineActions &actions,
                                 const StartupEnv &env, int *exitCode = nullptr);

// The restore entry: tilde expansion, the restorability test, then the wizard, the cannot-restore
// window or an error box. Returns the exit code: a stop when the file cannot be restored or the
// wizard cannot be shown for want of a screen.
int restoreEntry(const QString &file, EngineActions &actions, const StartupEnv &env);
// Empty when restorable, "#" when the job's listing is empty, otherwise an error text.
QString restorabilityTest(const QString &file, EngineActions &actions);

inline constexpr const char *kTrayDemoText =
    "La barre de lancement rapide Sarvio est active.\r\nEffectuez un "
    "clic-droit sur cette icône pour plus d'options.";

} // namespace sv::engine

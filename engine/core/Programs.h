#pragma once

#include "CopyHooks.h"

#include <QString>

namespace sv::engine {

class EngineUi;
struct TDuvarelRec;
struct TProgram;

// Programs that a job starts: the program before the copy (which may refuse the run), the
// program after it, and the command run on the first failure of a file. These are command lines
// the user typed, so they run through the shell exactly as typed (after the path variables);
// only the program's path is quoted, so that a path is always taken as one file name.

// The result of launch() for a process that could not be created.
inline constexpr int kLaunchFailed = -1985;
// The result of launch() for a process started without waiting.
inline constexpr int kLaunchNotWaited = -1;

// Starts a command line. With a job record the path variables are expanded first. Without
// waiting returns kLaunchNotWaited; with waiting, the engine keeps handling window events until
// the process ends and returns its exit code. kLaunchFailed when nothing could be started.
// `showMode` (the Windows show command of the job) has no equivalent for a program started
// here: its window manager decides.
int launch(const QString &commandLine, bool wait, int showMode, const TDuvarelRec *rec);

// The command line of a job program: its path (variables expanded, quoted for the shell) and its
// parameters (variables expanded, as typed). Empty when the path is empty.
QString programCommandLine(const TProgram &program, const TDuvarelRec *rec);
// True when the program's path names something that can be started (a file that may be
// executed, or a name found in PATH).
bool programExists(const TProgram &program, const TDuvarelRec *rec);

// The program before the copy; true when the run may go on. A program that cannot be started does
// not stop the run.
bool programBefore(TDuvarelRec &rec, EngineUi &ui);
// The program after the copy, started without waiting. An error text when it could not be
// started ("L'exécution du programme post copie a échoué, ligne de commande invalide."), else
// empty.
[[nodiscard]] QString programAfter(TDuvarelRec &rec);

inline const QString kProgramAfterFailed =
    QStringLiteral("L'exécution du programme post copie a échoué, ligne de commande invalide.");

// Whether an exit code refuses the run, by the code action of the job: 0 equal to the expected
// code, 1 lower than it, 2 greater than it, 3 different from it.
bool exitCodeRefuses(int exitCode, int codeAction, int expectedCode);

// The error command of a job (ErrorOpt/CmdLine), started without waiting.
class ErrorCommand final : public ErrorCommandHook
{
public:
    void run(const TDuvarelRec &rec, const QString &commandLine) override;
};

// Waits `seconds` while handling window events, in steps of a quarter of a second.
void waitSeconds(int seconds);

} // namespace sv::engine

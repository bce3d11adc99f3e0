/*
 * Starts the programs a job names and judges their results. launchProgram checks the expanded
 * path, builds the command line with the path shell-quoted and the parameters as typed, and hands
 * it to launch, which runs it through the platform shell. programBefore chooses how to wait from
 * the run mode and may refuse the run on the exit code. programAfter never waits and reports only
 * a start failure. Path variables are expanded once, while the command line is built, so launch
 * then receives no record.
 */
#include "Programs.h"

#include "DuvarelRec.h"
#include "EngineUi.h"
#include "PathVariables.h"
#include "platform/Clock.h"
#include "platform/Process.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

namespace sv::engine {

namespace {

QString expanded(const QString &text, const TDuvarelRec *rec)
{
    // Without a record nothing is expanded; only the blanks at either end are removed.
    return rec ? expandPathVariables(text, rec) : text.trimmed();
}

// One shell word whatever the text holds: single quotes, each inner quote closed, escaped and
// reopened.
QString shellQuote(const QString &text)
{
    QString quoted = text;
    // Example: it's becomes 'it'\''s', which the shell reads back as the single word it's.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString programPath(const TProgram &program, const TDuvarelRec *rec)
{
    return expanded(program.path.trimmed(), rec);
}

} // namespace

int launch(const QString &commandLine, bool wait, int showMode, const TDuvarelRec *rec)
{
    (void)showMode;
    // A text that is blank after expansion or trimming is refused before any shell starts.
    const QString line = rec ? expandPathVariables(commandLine, rec) : commandLine.trimmed();
    if (line.isEmpty())
        return kLaunchFailed;
    int exitCode = 0;
    if (!platform::runShellCommand(line, wait, &exitCode))
        return kLaunchFailed;
    return wait ? exitCode : kLaunchNotWaited;
}

QString programCommandLine(const TProgram &program, const TDuvarelRec *rec)
{
    const QString path = programPath(program, rec);
    if (path.isEmpty())
        return {};
    const QString parameters = expanded(program.parameters.trimmed(), rec);
    // The final trim drops the separating blank when there are no parameters: path /usr/bin/rsync
    // alone gives '/usr/bin/rsync'.
    return (shellQuote(path) + QLatin1Char(' ') + parameters).trimmed();
}

bool programExists(const TProgram &program, const TDuvarelRec *rec)
{
    const QString path = programPath(program, rec);
    if (path.isEmpty())
        return false;
    // A name without '/' is looked up in PATH, as the shell would do. Any text holding '/',
    // relative ones included, must be an existing file that may be executed.
    if (!path.contains(QLatin1Char('/')))
        return !QStandardPaths::findExecutable(path).isEmpty();
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// The command line is already expanded: launch() is given no record so that a text produced by a
// variable is never expanded a second time.
static int launchProgram(const TProgram &program, bool wait, const TDuvarelRec &rec)
{
    if (!programExists(program, &rec))
        return kLaunchFailed;
    return launch(programCommandLine(program, &rec), wait, program.showMode, nullptr);
}

// Example: action 1 with expected code 2 refuses on exit code 0, since 0 < 2. An unknown action
// never refuses.
bool exitCodeRefuses(int exitCode, int codeAction, int expectedCode)
{
    switch (codeAction) {
    case 0:
        return exitCode == expectedCode;
    case 1:
        return exitCode < expectedCode;
    case 2:
        return exitCode > expectedCode;
    case 3:
        return exitCode != expectedCode;
    default:
        return false;
    }
}

bool programBefore(TDuvarelRec &rec, EngineUi &ui)
{
    const TProgram &program = rec.options.programs.before;
    if (!program.use)
        return true;
    const bool showWait = rec.options.internal.display.waitWindow;
    switch (program.runMode) {
    case ProgramRunMode::NoWait:
        launchProgram(program, false, rec);
        return true;
    case ProgramRunMode::WaitForEnd: {
        if (showWait)
            ui.showWait(WaitKind::ProgramBefore);
        const int code = launchProgram(program, true, rec);
        if (showWait)
            ui.hideWait();
        // A program that could not be started has no exit code to judge the run by.
        if (code == kLaunchFailed)
            return true;
        // With useExitCode off, every exit code lets the run go on.
        return !(program.useExitCode && exitCodeRefuses(code, program.codeAction, program.exitCode));
    }
    case ProgramRunMode::WaitSeconds:
        if (showWait)
            ui.showWait(WaitKind::Fixed);
        launchProgram(program, false, rec);
        // The program is not waited for: the run continues after the fixed delay whatever the
        // program is doing.
        waitSeconds(program.waitSeconds);
        if (showWait)
            ui.hideWait();
        return true;
    }
    return true;
}

QString programAfter(TDuvarelRec &rec)
{
    const TProgram &program = rec.options.programs.after;
    if (!program.use)
        return {};
    // Only a start failure, including a path that names nothing executable, gives the error text.
    return launchProgram(program, false, rec) == kLaunchFailed ? kProgramAfterFailed : QString();
}

void ErrorCommand::run(const TDuvarelRec &rec, const QString &commandLine)
{
    // The record is passed, so this command line's path variables are expanded inside launch.
    launch(commandLine, false, 1, &rec);
}

void waitSeconds(int seconds)
{
    // Example: 3 seconds gives 12 steps; zero or negative seconds return at once. Each step runs
    // its own event loop, so the interface keeps running.
    for (int step = 0; step < seconds * 4; ++step) {
        QEventLoop loop;
        QTimer::singleShot(Clock::intervalMs(250), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

} // namespace sv::engine

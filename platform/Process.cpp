/*
 * Starts other programs with argument lists through QProcess, either detached or waited on in a
 * loop that keeps handling the application's events. runShellCommand and openWithDesktop build on
 * these two functions. Two process-wide hooks, one for desktop opening and one for detached
 * starts, live in function-local statics behind a single mutex. Callers copy a hook under the lock
 * and call the copy after releasing it, so a hook can itself set or clear a hook without deadlock.
 * openWithDesktop ends in startDetached, so when no open hook is set, a start hook also intercepts
 * the xdg-open call.
 */
#include "Process.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QUrl>

namespace sv::platform {

namespace {

QMutex &hookMutex()
{
    static QMutex mutex;
    return mutex;
}

OpenHook &openHook()
{
    static OpenHook hook;
    return hook;
}

StartDetachedHook &startHook()
{
    static StartDetachedHook hook;
    return hook;
}

// Every start error follows one French pattern: the program name, then the detail.
QString startFailure(const QString &program, const QString &detail)
{
    return QStringLiteral("Impossible de lancer le programme \"%1\" : %2").arg(program, detail);
}

bool checkWorkingDir(const QString &program, const QString &workingDir, QString *error)
{
    // An empty working folder means the child inherits the current one. Checking beforehand makes
    // the error name the missing folder rather than give a generic start failure.
    if (workingDir.isEmpty() || QFileInfo(workingDir).isDir())
        return true;
    if (error)
        *error = startFailure(program,
                              QStringLiteral("le dossier de travail \"%1\" n'existe pas.").arg(workingDir));
    return false;
}

} // namespace

bool startDetached(const QString &program, const QStringList &args, const QString &workingDir, qint64 *pid,
                   QString *error)
{
    StartDetachedHook hook;
    {
        QMutexLocker lock(&hookMutex());
        hook = startHook();
    }
    // When a hook handles the call, `pid` and `error` are not touched.
    if (hook)
        return hook(program, args, workingDir);

    if (program.isEmpty()) {
        if (error)
            *error = startFailure(program, QStringLiteral("aucun programme indiqué."));
        return false;
    }
    if (!checkWorkingDir(program, workingDir, error))
        return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    // Input comes from the null device, so the child never waits on this program's input.
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached(pid)) {
        if (error)
            *error = startFailure(program, process.errorString());
        return false;
    }
    if (error)
        error->clear();
    return true;
}

bool runAndWait(const QString &program, const QStringList &args, const QString &workingDir, int pollMs,
                int *exitCode, QString *error)
{
    if (program.isEmpty()) {
        if (error)
            *error = startFailure(program, QStringLiteral("aucun programme indiqué."));
        return false;
    }
    if (!checkWorkingDir(program, workingDir, error))
        return false;

    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    // The child writes straight to this process's standard output and error, and nothing is
    // buffered in QProcess.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    // A timeout of -1 waits without limit until the start either succeeds or fails.
    if (!process.waitForStarted(-1)) {
        if (error)
            *error = startFailure(program, process.errorString());
        return false;
    }

    // A zero or negative pollMs falls back to 350 ms. Example: with 100 ms, a child that runs for
    // one second takes about ten slices, and events are handled between them.
    const int slice = pollMs > 0 ? pollMs : 350;
    while (process.state() != QProcess::NotRunning) {
        if (process.waitForFinished(slice))
            break;
        // Events are handled only when an application object exists, so console tools without one
        // just wait in slices.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }

    if (exitCode) {
        // Example: a child killed by signal 9 reports 137; a crash whose reported code is 0 gives
        // -1.
        if (process.exitStatus() == QProcess::NormalExit)
            *exitCode = process.exitCode();
        else
            // QProcess reports the signal number as the exit code of a crashed child.
            *exitCode = process.exitCode() > 0 ? 128 + process.exitCode() : -1;
    }
    if (error)
        error->clear();
    return true;
}

bool runShellCommand(const QString &commandLine, bool wait, int *exitCode, const QString &workingDir,
                     QString *error)
{
    const QString shell = QStringLiteral("/bin/sh");
    // The whole command line is one argument after -c, so the shell itself does the quoting,
    // redirections and pipes as typed.
    const QStringList args{QStringLiteral("-c"), commandLine};
    if (wait)
        return runAndWait(shell, args, workingDir, 350, exitCode, error);
    return startDetached(shell, args, workingDir, nullptr, error);
}

void setOpenWithDesktopHook(OpenHook hook)
{
    QMutexLocker lock(&hookMutex());
    openHook() = std::move(hook);
}

bool openWithDesktop(const QString &pathOrUrl)
{
    if (pathOrUrl.isEmpty())
        return false;
    OpenHook hook;
    {
        QMutexLocker lock(&hookMutex());
        hook = openHook();
    }
    if (hook)
        return hook(pathOrUrl);
    // A local path goes out absolute, so that a name starting with "-" is never read as an
    // option by the opener.
    QString target = pathOrUrl;
    const QUrl url(pathOrUrl);
    if (url.scheme().size() < 2)
        target = QFileInfo(pathOrUrl).absoluteFilePath();
    // True means xdg-open was started, not that it found a program for the target.
    return startDetached(QStringLiteral("xdg-open"), {target});
}

void setStartDetachedHook(StartDetachedHook hook)
{
    QMutexLocker lock(&hookMutex());
    startHook() = std::move(hook);
}

} // namespace sv::platform

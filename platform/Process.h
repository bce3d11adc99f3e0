#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace sv::platform {

// Starting other programs. Programs always get an argument list: a command text is never handed
// to a shell, except by runShellCommand(), which exists for the command lines that users type
// themselves (programs before and after a copy, the error command).

// Starts `program` without waiting for it. The program is looked up in PATH when it holds no
// "/". Returns false when it could not be started, with a French text in `error`.
[[nodiscard]] bool startDetached(const QString &program, const QStringList &args,
                                 const QString &workingDir = QString(), qint64 *pid = nullptr,
                                 QString *error = nullptr);

// Starts `program` and waits for its end, checking every `pollMs` milliseconds and letting the
// application handle its events between checks, so that windows stay responsive. The child's
// output goes to this program's output; its input is empty. Returns false when the program
// could not be started (then `exitCode` is left alone). A program killed by a signal ends with
// the exit code 128 + signal number when known, -1 otherwise, as a shell would report it.
[[nodiscard]] bool runAndWait(const QString &program, const QStringList &args,
                              const QString &workingDir = QString(), int pollMs = 350,
                              int *exitCode = nullptr, QString *error = nullptr);

// Runs a user's command line exactly as typed through "/bin/sh -c". With `wait` it behaves as
// runAndWait() (a command the shell cannot find ends with the exit code 127); without it the
// shell is started detached and `exitCode` is left alone.
[[nodiscard]] bool runShellCommand(const QString &commandLine, bool wait, int *exitCode = nullptr,
                                   const QString &workingDir = QString(), QString *error = nullptr);

// Hands a file, a folder or an address to the desktop ("open" in a file manager, a browser...).
// Programs with a GUI install a hook built on QDesktopServices::openUrl; without a hook the
// request goes to `xdg-open`. Returns false when nothing could take the request.
using OpenHook = std::function<bool(const QString &pathOrUrl)>;
void setOpenWithDesktopHook(OpenHook hook);
bool openWithDesktop(const QString &pathOrUrl);

// Test seam for startDetached(): when set, every detached start is handed to the hook instead
// of being carried out; the hook's result is returned. Pass an empty function to restore.
using StartDetachedHook =
    std::function<bool(const QString &program, const QStringList &args, const QString &workingDir)>;
void setStartDetachedHook(StartDetachedHook hook);

} // namespace sv::platform

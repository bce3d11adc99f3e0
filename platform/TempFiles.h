#pragma once

#include <QString>
#include <QStringList>

namespace sv::platform {

// The system temporary folder with a trailing "/"; "/tmp/" when the system names a folder that
// does not exist.
QString tempDir();

// Creates a new, empty, unique file in tempDir() whose name starts with `prefix` and ends with
// `suffix` (give the dot yourself: ".SG4"), and returns its full path; empty on failure. The file
// is not registered: callers that want it deleted at the end call registerTempFile().
// Callers that write a sibling with another extension must register that file too.
QString makeTempFileName(const QString &prefix = QStringLiteral("SV"), const QString &suffix = QString());

// The process-wide list of temporary files that the program deletes when it ends. Registering
// the same path twice keeps one entry. The first registration also arranges for the list to be
// deleted when the application object is destroyed, so a program that forgets to call
// deleteRegisteredTempFiles() leaves nothing behind on a normal exit.
void registerTempFile(const QString &path);
void unregisterTempFile(const QString &path);
QStringList registeredTempFiles();
// Deletes every registered file that still exists and empties the list; returns the paths that
// could not be deleted (they stay registered).
QStringList deleteRegisteredTempFiles();

} // namespace sv::platform

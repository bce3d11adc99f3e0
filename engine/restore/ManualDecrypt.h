#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace sv::engine {

class CryptUi;

// The manual decryption of files encrypted by a job, without the restore wizard (files copied by
// hand from a backup medium). A file of the strong method is known by its header and decrypted by
// it (a wrong password or a damaged file is then an error and the file stays as it was); nothing
// identifies a file of the original cipher, so anything else is transformed by that cipher, and
// its password is checked against no digest.

// The checks of the window's "Décrypter" button, in order; the first failure's French text, or
// empty when the decryption may start.
QString ValidateManualDecrypt(const QString &password, const QString &confirmation, bool fileMode,
                              const QString &file, const QStringList &folders);

// The files to decrypt: the one file, or every file of the folders, depth first in directory
// order (the files and subfolders of a folder as they come). Without `subfolders` only the files
// lying directly in the listed folders. Links are not followed.
QStringList ManualDecryptFiles(bool fileMode, const QString &file, const QStringList &folders,
                               bool subfolders);

// Decrypts every file in place with the job cipher keyed by `password` (a read-only file is made
// writable first and stays so). `progress` (may be empty) gets the percentage after each file
// and returns false to stop. Returns the first error text (the loop stops there), empty when all
// went through.
QString ManualDecrypt(const QStringList &files, const QString &password,
                      const std::function<bool(int percent)> &progress = {}, CryptUi *ui = nullptr);

} // namespace sv::engine

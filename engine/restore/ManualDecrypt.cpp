/*
 * Backs manual decryption in three steps: ValidateManualDecrypt checks the inputs and returns an
 * empty string when they are usable; ManualDecryptFiles lists the files to treat; ManualDecrypt
 * rewrites each one in place. walk collects the regular files of a folder, recursing only when
 * subfolders is set.
 */
#include "ManualDecrypt.h"

#include "engine/core/DuvarelRec.h"
#include "engine/core/FileAttributes.h"
#include "engine/storage/Crypt.h"
#include "platform/Clock.h"
#include "platform/FileNames.h"

#include <QFileInfo>

namespace sv::engine {

namespace {

void walk(const QString &folder, bool subfolders, QStringList &files)
{
    QList<QByteArray> names;
    // A folder that cannot be listed adds nothing and raises no error.
    if (!FileAttributes::listFolder(folder, names))
        return;
    const QString withSeparator = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const QByteArray &raw : std::as_const(names)) {
        // The name's own bytes, in the reversible form: a name that is not UTF-8 stays itself.
        const QString path = withSeparator + platform::decodeFileName(raw);
        const FileStat st = FileAttributes::stat(path, false);
        // Symbolic links are skipped, so a link to a folder is never followed and cannot loop the
        // walk.
        if (st.isSymlink || st.isSpecial)
            continue;
        if (st.isDir) {
            if (subfolders)
                walk(path, subfolders, files);
        } else if (st.isFile) {
            files.append(path);
        }
    }
}

} // namespace

QString ValidateManualDecrypt(const QString &password, const QString &confirmation, bool fileMode,
                              const QString &file, const QStringList &folders)
{
    // A password of spaces alone is refused, yet the untrimmed texts are the ones compared and
    // used.
    if (password.trimmed().isEmpty() || confirmation.trimmed().isEmpty())
        return QStringLiteral("Veuillez entrer un mot de passe.");
    if (password != confirmation)
        return QStringLiteral("Les mots de passe ne concordent pas. Veuillez recommencer.");
    if (fileMode) {
        if (!QFileInfo(file).isFile())
            return QStringLiteral("Le fichier à décrypter ne peut être trouvé.");
        return QString();
    }
    if (folders.isEmpty())
        return QStringLiteral("Vous n'avez sélectionné aucun dossier à décrypter.");
    for (const QString &folder : folders) {
        if (!QFileInfo(folder).isDir())
            return QStringLiteral("Le dossier suivant à décrypter ne peut être trouvé : \"%1\"").arg(folder);
    }
    return QString();
}

QStringList ManualDecryptFiles(bool fileMode, const QString &file, const QStringList &folders,
                               bool subfolders)
{
    if (fileMode)
        return {file};
    QStringList files;
    for (const QString &folder : folders)
        walk(folder, subfolders, files);
    return files;
}

QString ManualDecrypt(const QStringList &files, const QString &password,
                      const std::function<bool(int percent)> &progress, CryptUi *ui)
{
    TDuvarelRec rec;
    initialiseForRun(rec, Clock::now());
    rec.options.encrypt.use = true;
    rec.options.encrypt.method = 0; // decryption follows each file's own method
    rec.options.encrypt.key = password;
    // With 4 files each one adds 25. With no files the loop never runs and the result is empty.
    const double step = files.isEmpty() ? 0.0 : 100.0 / static_cast<double>(files.size());
    double done = 0;
    for (const QString &file : files) {
        const FileStat st = FileAttributes::stat(file, true);
        // A read-only file has its mode changed through setMode before it is rewritten in place.
        if (st.exists && FileAttributes::isReadOnly(st.mode))
            FileAttributes::setMode(file, st.mode, true);
        QString error;
        CryptFileInPlace(file, rec, false, true, &error, ui);
        // The first error stops the remaining files and is returned as the message.
        if (!error.isEmpty())
            return error;
        // A cancel returns the same empty string as success.
        if (rec.run.cancelRequested)
            return QString();
        done += step;
        // Rounds to the nearest percent: for 3 files, 33.33 shows as 33, then 67 and 100. A false
        // answer from progress stops the run with an empty string.
        if (progress && !progress(static_cast<int>(done + 0.5)))
            return QString();
    }
    return QString();
}

} // namespace sv::engine

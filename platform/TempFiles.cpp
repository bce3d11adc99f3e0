/*
 * Creates uniquely named files in the system temporary folder and keeps a process-wide registry of
 * paths to delete at exit. The registry is a function-local static whose mutex guards both the
 * path list and the flag saying that the Qt post routine is installed. That routine runs
 * deleteRegisteredTempFiles when the application object is destroyed. Paths are stored absolute
 * and cleaned, so different spellings of one file match in register, unregister and delete.
 */
#include "TempFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryFile>

namespace sv::platform {

namespace {

struct TempRegistry
{
    QMutex mutex;
    QStringList paths;
    bool postRoutineInstalled = false;
};

TempRegistry &tempRegistry()
{
    static TempRegistry registry;
    return registry;
}

void deleteAtExit()
{
    deleteRegisteredTempFiles();
}

} // namespace

QString tempDir()
{
    const QString dir = QDir::tempPath();
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return QStringLiteral("/tmp/");
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

QString makeTempFileName(const QString &prefix, const QString &suffix)
{
    // A prefix or suffix holding a separator would create the file elsewhere than the
    // temporary folder.
    if (prefix.contains(QLatin1Char('/')) || suffix.contains(QLatin1Char('/')))
        return QString();
    // QTemporaryFile replaces XXXXXX with random characters and creates the file exclusively;
    // prefix "SV" and suffix ".SG4" give a name like /tmp/SVa1B2c3.SG4. Auto-remove is off so the
    // file outlives close() and the object's destructor.
    QTemporaryFile file(tempDir() + prefix + QStringLiteral("XXXXXX") + suffix);
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    const QString path = file.fileName();
    file.close();
    return path;
}

void registerTempFile(const QString &path)
{
    if (path.isEmpty())
        return;
    TempRegistry &reg = tempRegistry();
    QMutexLocker lock(&reg.mutex);
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!reg.paths.contains(clean))
        reg.paths.append(clean);
    // A post routine can only be installed once a QCoreApplication exists. Registrations made
    // before that leave the flag false, so a later registration installs it.
    if (!reg.postRoutineInstalled && QCoreApplication::instance()) {
        qAddPostRoutine(deleteAtExit);
        reg.postRoutineInstalled = true;
    }
}

void unregisterTempFile(const QString &path)
{
    TempRegistry &reg = tempRegistry();
    QMutexLocker lock(&reg.mutex);
    reg.paths.removeAll(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

QStringList registeredTempFiles()
{
    TempRegistry &reg = tempRegistry();
    QMutexLocker lock(&reg.mutex);
    return reg.paths;
}

QStringList deleteRegisteredTempFiles()
{
    TempRegistry &reg = tempRegistry();
    QMutexLocker lock(&reg.mutex);
    QStringList failed;
    for (const QString &path : std::as_const(reg.paths)) {
        QFileInfo info(path);
        // A dangling symlink reports exists() as false but still has to be removed, hence the
        // isSymLink test. Files already gone are dropped without counting as failures.
        if (!info.exists() && !info.isSymLink())
            continue;
        if (!QFile::remove(path))
            failed.append(path);
    }
    // Only the failures stay registered, so a later call tries them again.
    reg.paths = failed;
    return failed;
}

} // namespace sv::platform

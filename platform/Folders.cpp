#include "Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace sv::platform {

QString withTrailingSlash(const QString &path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

QString defaultBinDir()
{
    // applicationDirPath() needs an application object; helpers that run before it exists
    // (or tests of plain functions) still get the right folder from the kernel.
    QString dir;
    if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    else
        dir = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    return withTrailingSlash(QDir::cleanPath(dir));
}

QString defaultUserDir()
{
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return withTrailingSlash(QDir::cleanPath(data + QStringLiteral("/Sarvio")));
}

QString defaultHelpDir()
{
    return withTrailingSlash(QDir::cleanPath(defaultBinDir() + QStringLiteral("../share/doc/sarvio")));
}

} // namespace sv::platform

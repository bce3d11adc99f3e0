#pragma once

#include "FileAttributes.h"
#include "shared/SharedProcs.h"

#include <QRandomGenerator>
#include <QString>
#include <sys/stat.h>

// The path pieces that the parts of the copy engine (CopyEngine*.cpp) share.
namespace sv::engine::copypaths {

inline QString fileNameOf(const QString &path)
{
    return shared::LastPathComponent(path);
}

inline QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

// The permission bits a fresh copy gets. With KeepAttr: the source's own bits. Without: never more
// open than the source (a private file stays private on the backup medium), the owner always able
// to read and write, no execute bits, and the user's umask applied as for any new file.
inline mode_t targetMode(const FileStat &source, bool keepAttr)
{
    if (keepAttr)
        return source.mode & 0777;
    static const mode_t mask = [] {
        const mode_t old = ::umask(022);
        ::umask(old);
        return old;
    }();
    return ((source.mode & 0666) | 0600) & ~mask;
}

// The name of a hidden sibling of the target for the copy in progress, without its random end.
// Short whatever the target's name, so that a name near the file-system limit still gets one.
inline QString temporaryPrefix(const QString &target)
{
    return QLatin1String(".") + fileNameOf(target).left(64) + QLatin1String(".svtmp");
}

inline QString temporarySibling(const QString &target)
{
    const quint32 r = QRandomGenerator::global()->generate();
    return parentOf(target) + QLatin1Char('/') + temporaryPrefix(target) + QString::number(r, 36);
}

} // namespace sv::engine::copypaths

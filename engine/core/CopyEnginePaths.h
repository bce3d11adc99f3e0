#pragma once

#include "shared/SharedProcs.h"

#include <QString>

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

} // namespace sv::engine::copypaths

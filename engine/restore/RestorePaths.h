#pragma once

#include <QString>

namespace sv::engine::restorepaths {

// Restore information holds paths written on Windows ("\") and on Linux ("/"): both separate.
inline bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

inline QString withTrailingSeparator(const QString &path)
{
    if (path.isEmpty() || isSeparator(path.back()))
        return path;
    return path + QLatin1Char('/');
}

inline QString withoutTrailingSeparators(QString path)
{
    while (path.size() > 1 && isSeparator(path.back()))
        path.chop(1);
    return path;
}

} // namespace sv::engine::restorepaths

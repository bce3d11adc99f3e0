/*
 * Finds a copy file in a folder tree by name pattern or by stored GUID. Both searches share
 * `walk`, which recurses depth first and stops at the first file its predicate accepts.
 * `wildcardMatch` compares a lower-cased pattern with a lower-cased name.
 */
#include "CopySearch.h"

#include "shared/JobFile.h"

#include <QDir>
#include <QFileInfo>
#include <functional>

namespace sv::engine {

namespace {

// Returns the first file of the walk that `accept` takes, empty when none.
QString walk(const QString &folder, const std::function<bool(const QFileInfo &)> &accept)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot |
                                                                 QDir::Hidden | QDir::System,
                                                             QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir()) {
            // `isDir` is true for a link to a folder, so such links are skipped; linked files are
            // still tested.
            if (entry.isSymLink())
                continue;
            // A match inside a subfolder ends the whole walk; later entries of the parent are
            // never looked at.
            const QString found = walk(entry.absoluteFilePath(), accept);
            if (!found.isEmpty())
                return found;
        } else if (accept(entry)) {
            return entry.absoluteFilePath();
        }
    }
    return {};
}

} // namespace

bool wildcardMatch(const QString &pattern, const QString &name)
{
    const QString p = pattern.toLower();
    const QString n = name.toLower();
    // Greedy scan with one backtracking point (the last "*"): linear for the usual patterns.
    qsizetype pi = 0, ni = 0, star = -1, resume = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p.at(pi) == QLatin1Char('?') || p.at(pi) == n.at(ni))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p.at(pi) == QLatin1Char('*')) {
            // Example: pattern "a*c", name "abxc". "a" matches; the star is recorded with resume
            // 1; "c" fails on "b" and on "x", each failure moving `resume` one further; "c" then
            // matches "c" and the pattern is used up, so the result is true.
            star = pi++;
            resume = ni;
        } else if (star >= 0) {
            pi = star + 1;
            ni = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars match nothing, so "abc*" matches "abc".
    while (pi < p.size() && p.at(pi) == QLatin1Char('*'))
        ++pi;
    return pi == p.size();
}

QString findCopyByName(const QString &folder, const QString &pattern)
{
    return walk(folder, [&](const QFileInfo &file) { return wildcardMatch(pattern, file.fileName()); });
}

QString findCopyByGuid(const QString &folder, const QString &guid)
{
    const QString wanted = guid.trimmed();
    if (wanted.isEmpty())
        return {};
    return walk(folder, [&](const QFileInfo &file) {
        // Each file of the tree is opened until one matches, and files whose GUID reads blank are
        // passed over.
        const QString value = shared::JobFile::readGuid(file.absoluteFilePath()).trimmed();
        return !value.isEmpty() && value.compare(wanted, Qt::CaseInsensitive) == 0;
    });
}

} // namespace sv::engine

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace sv::engine {

// The automatic exclusion list "ExcludeList.Lst" of the user's configuration folder: an INI file
// with one section `ExcludeList`, each key a path or path mask (it may hold path variables) and its
// value a free description. Only the keys take part in the selection.
struct ExcludeEntry
{
    QString path;
    QString description;
};

namespace ExcludeList {

inline const QString kSection = QStringLiteral("ExcludeList");

// "ExcludeList.Lst" in the user's configuration folder.
QString defaultPath();
// The rows in file order; a missing file gives an empty list.
QList<ExcludeEntry> load(const QString &file);
// The keys alone, as the selection uses them (path variables not yet expanded).
QStringList loadPaths(const QString &file);
// Replaces the whole file by the rows, in their order. The new text is written beside the file and
// renamed over it, so a failure leaves the previous list as it was. False with a French text in
// `error` on failure.
[[nodiscard]] bool save(const QString &file, const QList<ExcludeEntry> &entries, QString *error = nullptr);

} // namespace ExcludeList

} // namespace sv::engine

/*
 * Keeps the group list, a text file of paths one per line in the configuration folder, and builds
 * temporary group files from a list of paths. Loading accepts UTF-8 or cp1252 and drops blank
 * lines and duplicates that differ only in case; saving writes UTF-8 with LF line ends through
 * QSaveFile. WriteTempGroup registers its file as temporary, and RemoveTempGroup unregisters and
 * deletes it.
 */
#include "shared/ListFiles.h"

#include "platform/Cp1252.h"
#include "platform/TempFiles.h"
#include "shared/GroupFile.h"
#include "shared/SharedProcs.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>

namespace sv::shared {

QString GroupListPath()
{
    return QDir(GetConfigDir()).filePath(QStringLiteral("GroupList.svp"));
}

QStringList LoadGroupList(const QString &path)
{
    QStringList list;
    QFile file(path);
    // A missing or unreadable file gives an empty list rather than an error.
    if (!file.open(QIODevice::ReadOnly))
        return list;
    const QByteArray bytes = file.readAll();
    // Lists written by the Windows version are in cp1252.
    const QString text =
        platform::isValidUtf8(bytes) ? QString::fromUtf8(bytes) : platform::fromCp1252(bytes);
    QSet<QString> seen;
    // Splitting on LF and chopping a trailing CR reads files with either line end.
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        // The first spelling met is kept: "C:\A.sv4" then "c:\a.sv4" keeps only the first.
        const QString key = line.toCaseFolded();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        list.append(line);
    }
    return list;
}

bool SaveGroupList(const QString &path, const QStringList &paths, QString *error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        for (const QString &p : paths)
            file.write(p.toUtf8() + '\n');
        // The file is replaced only when every line was written; otherwise the error text carries
        // the QSaveFile error string.
        if (file.commit())
            return true;
    }
    if (error)
        *error = QString::fromUtf8("Impossible d'écrire le fichier %1 : %2")
                     .arg(QDir::toNativeSeparators(path), file.errorString());
    return false;
}

bool AddToGroupList(QStringList &list, const QString &path)
{
    // The check ignores case, as LoadGroupList does, so the list gains no duplicate that a load
    // would drop.
    if (path.isEmpty() || list.contains(path, Qt::CaseInsensitive))
        return false;
    list.append(path);
    return true;
}

QString WriteTempGroup(const QStringList &paths, QString *error)
{
    const QString path = platform::makeTempFileName(QStringLiteral("SV"), QStringLiteral(".SG4"));
    if (path.isEmpty()) {
        if (error)
            *error = QString::fromUtf8("Impossible de créer un fichier temporaire dans %1.")
                         .arg(QDir::toNativeSeparators(platform::tempDir()));
        return QString();
    }
    platform::registerTempFile(path);
    QList<GroupEntry> entries;
    for (const QString &p : paths)
        entries.append(GroupEntry{p, true});
    if (!WriteGroupFile(path, entries, false, false, false, GroupNothing, error)) {
        // A failed write unregisters and deletes the half-made file before returning an empty
        // path.
        RemoveTempGroup(path);
        return QString();
    }
    return path;
}

bool RemoveTempGroup(const QString &path)
{
    platform::unregisterTempFile(path);
    // True when the file is already gone or was removed.
    return !QFile::exists(path) || QFile::remove(path);
}

} // namespace sv::shared

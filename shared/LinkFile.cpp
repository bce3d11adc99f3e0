/*
 * Reads and writes link files through IniFile, each holding the single key Link/File with a target
 * path, and walks folder trees to delete the links to a target or to gather the jobs and groups to
 * run statically. WriteLinkTarget refuses a target that does not exist; CreateLink and RelinkLink
 * both go through it, CreateLink after deriving the link path with LinkPathFor. Both tree walks
 * use filesOfTree, whose sorted list keeps their results in the same order from run to run.
 */
#include "shared/LinkFile.h"

#include "platform/IniFile.h"
#include "shared/GroupFile.h"
#include "shared/JobFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace sv::shared {

using platform::IniFile;

namespace {

const QString kLink = QStringLiteral("Link");
const QString kFile = QStringLiteral("File");

// Every file of the tree, sorted so that walks give the same order on every run.
QStringList filesOfTree(const QString &folder, const QString &pattern)
{
    QStringList files;
    // An empty folder name or a path that is not a folder gives no files at all.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return files;
    QDirIterator it(folder, QStringList{pattern}, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    std::sort(files.begin(), files.end());
    return files;
}

QString missingTarget(const QString &target)
{
    return QString::fromUtf8("Fichier introuvable : \r\n%1").arg(QDir::toNativeSeparators(target));
}

} // namespace

QString ReadLinkTarget(const QString &link)
{
    if (!QFileInfo(link).isFile())
        return QString();
    const IniFile ini(link);
    return ini.readString(kLink, kFile);
}

bool WriteLinkTarget(const QString &target, const QString &link, QString *error)
{
    if (!QFileInfo::exists(target)) {
        if (error)
            *error = missingTarget(target);
        return false;
    }
    IniFile ini(link);
    ini.writeString(kLink, kFile, target);
    return ini.save(error);
}

QString LinkPathFor(const QString &target, const QString &folder)
{
    const QFileInfo info(target);
    QString base = info.fileName();
    // Only a dot after the first character ends the base name, so "Backup.v2.SV4" becomes
    // "Backup.v2.SL4" while ".hidden" stays whole as ".hidden.SL4".
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        base.truncate(dot);
    return QDir(folder).filePath(base + QStringLiteral(".SL4"));
}

QString CreateLink(const QString &target, const QString &folder, QString *error)
{
    const QString link = LinkPathFor(target, folder);
    return WriteLinkTarget(target, link, error) ? link : QString();
}

bool RelinkLink(const QString &link, const QString &newTarget, QString *error)
{
    return WriteLinkTarget(newTarget, link, error);
}

QStringList DeleteLinksTo(const QString &target, const QString &folder)
{
    QStringList deleted;
    // ReadLinkTarget returns an empty text for a link without a target, so an empty target would
    // otherwise match, and delete, every such link.
    if (target.isEmpty())
        return deleted;
    for (const QString &file : filesOfTree(folder, QStringLiteral("*"))) {
        if (!IsLinkFilePath(file))
            continue;
        // A link is listed only once its removal succeeded; a file that cannot be removed is
        // skipped without notice.
        if (ReadLinkTarget(file).compare(target, Qt::CaseInsensitive) == 0 && QFile::remove(file))
            deleted.append(file);
    }
    return deleted;
}

QStringList CollectStaticRuns(const QString &folder, int which)
{
    // StaticOnClose tests bit 2 of the static flags; any other value, StaticOnLaunch included,
    // tests bit 1.
    const int bit = which == StaticOnClose ? 2 : 1;
    QStringList runs;
    // A job reached through its own file and through a link runs once.
    QSet<QString> seen;
    for (const QString &file : filesOfTree(folder, QStringLiteral("*"))) {
        QString path = file;
        if (IsLinkFilePath(file)) {
            path = ReadLinkTarget(file);
            if (path.isEmpty() || !QFileInfo(path).isFile())
                continue;
        }
        if (!IsJobFilePath(path) && !IsGroupFilePath(path))
            continue;
        if (!(JobFile::readStaticSchedule(path) & bit))
            continue;
        // The key is the absolute, cleaned, case-folded path, so "C:\Jobs\a.sv4" and
        // "c:/jobs/./A.SV4" count as one job, listed under the path met first in sorted order.
        const QString seenKey = QDir::cleanPath(QFileInfo(path).absoluteFilePath()).toCaseFolded();
        if (seen.contains(seenKey))
            continue;
        seen.insert(seenKey);
        runs.append(path);
    }
    return runs;
}

} // namespace sv::shared

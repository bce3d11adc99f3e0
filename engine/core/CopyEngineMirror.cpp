// Mirror clean-up: what the backup holds that its source no longer has is deleted, after a count
// that asks before a backup is emptied.
#include "CopyEngine.h"
#include "CopyEnginePaths.h"
#include "DuvarelRec.h"
#include "platform/FileNames.h"
#include "shared/FastReg.h"

#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace sv::engine {

using namespace copypaths;

bool CopyEngine::deleteFolderContents(const QString &folder)
{
    QList<QByteArray> names;
    if (!FileAttributes::listFolder(folder, names))
        return !QFileInfo::exists(folder);
    bool ok = true;
    const std::filesystem::path base(FileAttributes::nativePath(folder).toStdString());
    for (const QByteArray &name : std::as_const(names)) {
        std::error_code ec;
        // remove_all removes links themselves and never descends through them.
        std::filesystem::remove_all(base / name.toStdString(), ec);
        if (ec)
            ok = false;
    }
    return ok;
}

void CopyEngine::mirrorCleanup(const QString &targetFolder, const QString &sourceFolder)
{
    const bool showWait = m_rec.options.internal.display.waitWindow;
    if (showWait)
        m_ui.showWait(WaitKind::ObsoleteFiles);
    if (m_rec.isZip()) {
        if (m_hooks.archive)
            m_hooks.archive->removeObsoleteEntries(sourceFolder, [&](qint64 obsolete, qint64 entries) {
                CleanCount count;
                count.obsolete = obsolete;
                count.files = entries;
                return confirmMirrorDeletion(sourceFolder, count);
            });
    } else {
        // The source is the folder the user named (a link there is followed); a source that is
        // missing or cannot be read deletes nothing. The target folder is opened from the chosen
        // target without following a link, and so is every folder below it on both sides.
        const int sourceFd =
            ::open(FileAttributes::nativePath(sourceFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int rootFd = sourceFd < 0
                               ? -1
                               : ::open(FileAttributes::nativePath(parentOf(targetFolder)).constData(),
                                        O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int targetFd = rootFd < 0
                                 ? -1
                                 : FileAttributes::openFolderAt(
                                       rootFd, FileAttributes::nativePath(fileNameOf(targetFolder)), true);
        if (targetFd >= 0) {
            // A first pass only counts, so that a mirror about to empty the backup asks before
            // anything is gone; the second pass deletes, and is spared when nothing is obsolete.
            CleanCount count;
            cleanFolder(targetFd, targetFolder, sourceFd, true, count);
            if (count.obsolete > 0 && !m_rec.run.cancelRequested &&
                confirmMirrorDeletion(sourceFolder, count)) {
                CleanCount deleted;
                cleanFolder(targetFd, targetFolder, sourceFd, false, deleted);
            }
            ::close(targetFd);
        }
        if (rootFd >= 0)
            ::close(rootFd);
        if (sourceFd >= 0)
            ::close(sourceFd);
    }
    if (showWait)
        m_ui.hideWait();
}

bool CopyEngine::confirmMirrorDeletion(const QString &sourceFolder, const CleanCount &count)
{
    const qint64 percent = qBound(0, shared::readSetting(shared::Setting::MirrorDeleteGuard), 100);
    const bool everything = count.obsolete >= count.files;
    if (!everything && count.obsolete * 100 <= percent * count.files)
        return true;
    const QString question =
        QStringLiteral(
            "La copie miroir va supprimer %1 des %2 fichiers de la sauvegarde de \"%3\" (le dossier "
            "source est peut-être vide ou déconnecté). Voulez-vous vraiment les supprimer ?")
            .arg(count.obsolete)
            .arg(count.files)
            .arg(sourceFolder);
    if (m_ui.messageBox(QStringLiteral("Sarvio 4"), question, MsgIcon::Warning, MsgButtons::YesNoDefaultNo) ==
        MsgAnswer::Yes)
        return true;
    // Unanswered (unattended) or refused: the backup stays whole and the run says so.
    const QString text =
        QStringLiteral("La copie miroir n'a supprimé aucun fichier de la sauvegarde de \"%1\" : "
                       "la suppression de %2 des %3 fichiers n'a pas été confirmée.")
            .arg(sourceFolder)
            .arg(count.obsolete)
            .arg(count.files);
    report(text, ReportLineKind::Error);
    trace(text, TraceKind::Error);
    ++m_rec.run.errors;
    return false;
}

void CopyEngine::cleanFolder(int targetFd, const QString &targetFolder, int sourceFd, bool dryRun,
                             CleanCount &count)
{
    QList<QByteArray> targetNames;
    if (!FileAttributes::listFolder(targetFd, targetNames))
        return;
    // The source's names are hashed once per folder: one lookup per target entry. A source folder
    // that cannot be read says nothing about what is obsolete: nothing below it is deleted.
    QSet<QByteArray> present;
    if (sourceFd >= 0) {
        QList<QByteArray> sourceNames;
        if (!FileAttributes::listFolder(sourceFd, sourceNames))
            return;
        present = QSet<QByteArray>(sourceNames.cbegin(), sourceNames.cend());
    }

    const QString targetBase = targetFolder + QLatin1Char('/');
    for (const QByteArray &raw : std::as_const(targetNames)) {
        if (m_rec.run.cancelRequested)
            return;
        const QString name = platform::decodeFileName(raw);
        if (!m_rec.hiddenAndSystem && FileAttributes::isHiddenName(name))
            continue;
        const FileStat st = FileAttributes::statAt(targetFd, raw, false);
        if (!st.exists)
            continue;
        const bool obsolete = !present.contains(raw);
        if (st.isDir) {
            const int subFd = FileAttributes::openFolderAt(targetFd, raw, true);
            if (subFd < 0)
                continue;
            int sourceSubFd = -1;
            if (!obsolete) {
                sourceSubFd = FileAttributes::openFolderAt(sourceFd, raw, true);
                // Unreadable, or no longer a folder (a file, a link): what lies below is kept.
                if (sourceSubFd < 0 && errno != ENOENT) {
                    ::close(subFd);
                    continue;
                }
            }
            cleanFolder(subFd, targetBase + name, sourceSubFd, dryRun, count);
            ::close(subFd);
            if (sourceSubFd >= 0)
                ::close(sourceSubFd);
            if (obsolete && !dryRun && !m_rec.run.cancelRequested &&
                FileAttributes::removeTreeAt(targetFd, raw)) {
                const QString line =
                    QStringLiteral("\"%1\" a été supprimé car il était obsolète.").arg(targetBase + name);
                report(line, ReportLineKind::Obsolete);
                trace(line, TraceKind::Error);
            }
        } else {
            // Files and links alike (a link is removed itself, never followed).
            ++count.files;
            if (obsolete) {
                ++count.obsolete;
                if (!dryRun && ::unlinkat(targetFd, raw.constData(), 0) == 0) {
                    const QString line =
                        QStringLiteral("\"%1\" a été supprimé car il était obsolète.").arg(targetBase + name);
                    report(line, ReportLineKind::Obsolete);
                    trace(line, TraceKind::Error);
                }
            }
        }
        pumpEvents();
    }
}

} // namespace sv::engine

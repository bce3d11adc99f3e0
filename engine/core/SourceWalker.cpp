#include "SourceWalker.h"

#include "CopyEngine.h"
#include "DuvarelRec.h"
#include "EngineUi.h"
#include "FileAttributes.h"
#include "platform/FileNames.h"
#include "shared/FastReg.h"
#include "shared/SharedProcs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace sv::engine {

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// Drops trailing separators, except the one of the file-system root.
QString withoutTrailingSeparator(QString path)
{
    while (path.size() > 1 && isSeparator(path.back()))
        path.chop(1);
    return path;
}

QString withTrailingSeparator(const QString &path)
{
    if (path.isEmpty() || isSeparator(path.back()))
        return path;
    return path + QLatin1Char('/');
}

} // namespace

QStringList sourceFolders(const TDuvarelRec &rec)
{
    QStringList folders;
    const QStringList items = rec.source.split(QLatin1Char('|'));
    for (const QString &item : items) {
        const QString folder = withoutTrailingSeparator(item.trimmed());
        if (!folder.isEmpty())
            folders.append(folder);
    }
    return folders;
}

QStringList missingSources(const TDuvarelRec &rec)
{
    QStringList missing;
    const QStringList folders = sourceFolders(rec);
    for (const QString &folder : folders) {
        if (!QFileInfo(folder).isDir())
            missing.append(folder);
    }
    return missing;
}

QString missingSourcesText(const QStringList &missing)
{
    return QStringLiteral("Sarvio a détecté que certains répertoires sources ont été supprimés. Leur contenu "
                          "ne pourra donc pas être copié :\n") +
           missing.join(QLatin1Char('\n'));
}

bool checkSources(const TDuvarelRec &rec, EngineUi &ui)
{
    if (!shared::readSetting(shared::Setting::CheckSources))
        return true;
    const QStringList missing = missingSources(rec);
    if (missing.isEmpty())
        return true;
    // OK lets the run go on (the missing folders yield nothing), Cancel stops it.
    return ui.messageBox(QStringLiteral("Sarvio 4"), missingSourcesText(missing), MsgIcon::Warning,
                         MsgButtons::OkCancel) == MsgAnswer::Ok;
}

int SourceWalker::walkFolder(const QString &resource, const QString &destIn, const QString &rootIn,
                             bool firstCall)
{
    TDuvarelRec &rec = m_engine.record();
    const QString folderPath = withoutTrailingSeparator(resource);
    QString dest = destIn;
    // The source folder is re-created by name under the target; a synchronised folder's content
    // goes straight into the target, so that both sides hold the same tree.
    const bool byName = firstCall && rec.method != CopyMethod::Synchronize;
    if (byName)
        dest = withTrailingSeparator(dest) + shared::LastPathComponent(folderPath);

    if (m_engine.tracing())
        m_engine.trace(QStringLiteral("Entrée dans \"%1\"...").arg(folderPath), TraceKind::Folder);
    dest = withoutTrailingSeparator(dest);

    if (!m_engine.folderCheckpoint())
        return 0;

    const QString folder = withTrailingSeparator(folderPath);
    const QString root = rootIn.isEmpty() ? folder : rootIn;

    // The top of the tree is the folder the user named (a link there is followed); every folder
    // below it is opened by name from its parent without following links, so that no path length
    // limits the depth and nothing swapped in during the walk leads it elsewhere.
    const int fd = ::open(FileAttributes::nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // A source that does not exist, or is no folder, yields nothing (the source check told the
        // user). One that exists but cannot be read is an error: its backup and its restore
        // information stay as they were, rather than being taken for an empty folder.
        if (error != ENOENT && error != ENOTDIR) {
            m_engine.folderError(folderPath, error);
            rec.options.internal.cancelNoRestoreInfo = true;
        }
        return 0;
    }

    const bool targetTree = !rec.isNulTarget() && !rec.isZip();
    if (targetTree) {
        if (byName) {
            m_engine.beginTargetTree(withoutTrailingSeparator(destIn));
            m_engine.enterTargetFolder(FileAttributes::nativePath(shared::LastPathComponent(folderPath)));
        } else {
            m_engine.beginTargetTree(dest + QLatin1Char('/') + folder.mid(root.size()));
        }
    }
    const auto closeFolders = qScopeGuard([&] {
        m_engine.setSourceFolder(QString(), -1);
        m_engine.endTargetTree();
        ::close(fd);
    });
    const int count = walkOpenFolder(fd, folderPath, dest, root);
    if (rec.deleteSources && !rec.keepSourceFolders && !rec.simulation && !rec.isNulTarget())
        ::rmdir(FileAttributes::nativePath(folderPath).constData()); // only succeeds when empty
    return count;
}

int SourceWalker::walkOpenFolder(int fd, const QString &folderPath, const QString &dest, const QString &root)
{
    TDuvarelRec &rec = m_engine.record();
    const QString folder = withTrailingSeparator(folderPath);
    const bool nulTarget = rec.isNulTarget();
    m_engine.setSourceFolder(folder, fd);

    QList<QByteArray> names;
    int listError = 0;
    if (!FileAttributes::listFolder(fd, names, &listError)) {
        m_engine.folderError(folderPath, listError);
        return 0;
    }

    const bool walkSubfolders = rec.recursive || rec.emptyDirs || rec.simulation;
    int count = 0;
    int copiedHere = 0;
    for (const QByteArray &rawName : std::as_const(names)) {
        if (m_engine.shouldStop())
            break;
        const QString name = platform::decodeFileName(rawName);
        if (!rec.hiddenAndSystem && FileAttributes::isHiddenName(name))
            continue;
        const QString path = folder + name;
        FileStat st = FileAttributes::statAt(fd, rawName, false);
        if (!st.exists) {
            // Vanished since the listing: nothing to back up. Anything else (a folder that can be
            // listed but not searched) hides a file that should be backed up.
            if (st.error != ENOENT)
                m_engine.folderError(path, st.error, false);
            continue;
        }
        if (st.isSymlink) {
            const FileStat pointed = FileAttributes::statAt(fd, rawName, true);
            if (pointed.isDir) {
                m_engine.report(
                    QStringLiteral("\"%1\" est un lien vers un dossier : il n'est pas suivi.").arg(path),
                    ReportLineKind::UpToDate);
                continue;
            }
            if (!pointed.isFile) {
                m_engine.report(
                    QStringLiteral("\"%1\" est un lien rompu ou un fichier spécial : il est ignoré.")
                        .arg(path),
                    ReportLineKind::Error);
                continue;
            }
            st = pointed;
        }
        if (st.isDir) {
            if (!walkSubfolders)
                continue;
            if (m_engine.tracing())
                m_engine.trace(QStringLiteral("Entrée dans \"%1\"...").arg(path), TraceKind::Folder);
            if (!m_engine.folderCheckpoint())
                break;
            const int subFd = FileAttributes::openFolderAt(fd, rawName, true);
            if (subFd < 0) {
                // Gone since the listing: nothing to back up. Unreadable, swapped for a link, or
                // beyond the open-file limit: an error, never a silent gap in the backup.
                if (errno != ENOENT)
                    m_engine.folderError(path, errno);
                continue;
            }
            m_engine.enterTargetFolder(rawName);
            count += walkOpenFolder(subFd, path, dest, root);
            m_engine.leaveTargetFolder();
            ::close(subFd);
            m_engine.setSourceFolder(folder, fd);
            if (rec.deleteSources && !rec.keepSourceFolders && !rec.simulation && !nulTarget)
                ::unlinkat(fd, rawName.constData(), AT_REMOVEDIR); // only succeeds when empty
            continue;
        }
        if (!st.isFile) {
            // FIFOs, sockets and devices are never opened (a FIFO would block the run for ever).
            m_engine.report(
                QStringLiteral(
                    "\"%1\" n'est pas un fichier ordinaire (tube, socket ou périphérique) : il est ignoré.")
                    .arg(path),
                ReportLineKind::Error);
            continue;
        }

        // The relative structure under the source folder is kept in the target. ShortNames has
        // no meaning here: Linux names have no short form.
        const QString target = nulTarget ? kNulTarget : dest + QLatin1Char('/') + path.mid(root.size());
        if (m_engine.selectFile(path, name, st, target)) {
            if (m_engine.fileAction(path, st, target))
                ++copiedHere;
        } else {
            ++count;
        }
        m_engine.pumpEvents();
    }

    count += copiedHere;
    if (!nulTarget && !rec.simulation && !rec.isZip() && (rec.emptyDirs || (rec.recursive && copiedHere > 0)))
        m_engine.ensureTargetFolder();
    return count;
}

} // namespace sv::engine

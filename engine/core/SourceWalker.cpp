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
    if (firstCall && rec.method != CopyMethod::Synchronize)
        dest = withTrailingSeparator(dest) + shared::LastPathComponent(folderPath);

    if (m_engine.tracing())
        m_engine.trace(QStringLiteral("Entrée dans \"%1\"...").arg(folderPath), TraceFolder);
    dest = withoutTrailingSeparator(dest);

    if (!m_engine.folderCheckpoint())
        return 0;

    const QString folder = withTrailingSeparator(folderPath);
    const QString root = rootIn.isEmpty() ? folder : rootIn;

    const bool nulTarget = rec.isNulTarget();
    // The source folder and its target folder stay open while their entries are examined, so
    // that each stat looks up one name rather than the whole path (a job may hold a million
    // files). A descriptor stays open per level during the recursion; beyond kOpenLevels levels
    // the walk uses full paths instead, far from the limit of open files.
    constexpr int kOpenLevels = 48;
    const bool openFolders = m_depth < kOpenLevels;
    const int sourceFd = openFolders ? ::open(FileAttributes::nativePath(folder).constData(),
                                              O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                     : -1;
    // The target folder is the engine's (it reopens it once the copy creates it).
    const QString targetFolder = openFolders && !nulTarget && !rec.isZip()
                                     ? dest + QLatin1Char('/') + folder.mid(root.size())
                                     : QString();
    const auto closeFolders = qScopeGuard([&] {
        m_engine.setTargetFolder(QString());
        if (sourceFd >= 0)
            ::close(sourceFd);
    });
    m_engine.setTargetFolder(targetFolder);

    QList<QByteArray> names;
    const bool listed = sourceFd >= 0 ? FileAttributes::listFolder(sourceFd, names)
                                      : FileAttributes::listFolder(folder, names);
    if (!listed)
        return 0; // a folder that does not exist (or cannot be read) yields nothing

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
        const auto statEntry = [&](bool followLinks) {
            return sourceFd >= 0 ? FileAttributes::statAt(sourceFd, rawName, followLinks)
                                 : FileAttributes::stat(FileAttributes::nativePath(path), followLinks);
        };
        FileStat st = statEntry(false);
        if (!st.exists)
            continue; // vanished since the listing
        if (st.isSymlink) {
            const FileStat pointed = statEntry(true);
            if (pointed.isDir) {
                m_engine.report(
                    QStringLiteral("\"%1\" est un lien vers un dossier : il n'est pas suivi.").arg(path),
                    ReportUpToDate);
                continue;
            }
            if (!pointed.isFile) {
                m_engine.report(
                    QStringLiteral("\"%1\" est un lien rompu ou un fichier spécial : il est ignoré.")
                        .arg(path),
                    ReportError);
                continue;
            }
            st = pointed;
        }
        if (st.isDir) {
            if (walkSubfolders) {
                ++m_depth;
                count += walkFolder(path, dest, root, false);
                --m_depth;
                m_engine.setTargetFolder(targetFolder);
            }
            continue;
        }
        if (!st.isFile) {
            // FIFOs, sockets and devices are never opened (a FIFO would block the run for ever).
            m_engine.report(
                QStringLiteral(
                    "\"%1\" n'est pas un fichier ordinaire (tube, socket ou périphérique) : il est ignoré.")
                    .arg(path),
                ReportError);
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
        QDir().mkpath(withoutTrailingSeparator(dest + QLatin1Char('/') + folder.mid(root.size())));
    if (rec.deleteSources && !rec.keepSourceFolders && !rec.simulation && !nulTarget)
        QDir().rmdir(folderPath); // only succeeds when the folder is empty
    return count;
}

} // namespace sv::engine

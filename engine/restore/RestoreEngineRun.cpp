// The run of a restore: the backup is opened (the archive, its decryption, the password, the
// registry extract), each line of the listing is restored in turn, and the run is finished.
#include "RestoreEngine.h"
#include "RestoreEngineParts.h"
#include "RestoreInfo.h"
#include "RestorePaths.h"
#include "engine/core/FileAttributes.h"
#include "engine/storage/Crypt.h"
#include "engine/storage/CryptUi.h"
#include "engine/storage/ZipArchive.h"
#include "platform/Clock.h"
#include "platform/FileNames.h"
#include "platform/TempFiles.h"
#include "shared/SharedProcs.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace sv::engine {

using namespace restorepaths;
using namespace restoreparts;

namespace {

// How many folder descriptors of the target's present folder chain stay open: the deepest ones.
// A path of thousands of levels is still reached (the shallower folders are opened again when the
// restore climbs back to them) without running out of descriptors.
constexpr qsizetype kHeldFolders = 64;

} // namespace

const QString kZipWrongPassword =
    QStringLiteral("Le mot de passe de l'archive ZIP est erroné : aucun fichier n'a été restauré.");
const QString kZipCipherUnreadable = QStringLiteral(
    "Les fichiers de cette archive ZIP sont chiffrés en AES-256, que la bibliothèque ZIP de ce système ne "
    "sait "
    "pas lire (elle a été construite sans bibliothèque cryptographique) : aucun fichier n'a été restauré.");

// The folders of the restore target, opened from the target root without following links: a
// folder of the target that was swapped for a link to somewhere else stops the file there
// instead of sending it through the link. The root itself (the folder the user chose, or the
// original source folder) is taken as it is, links included.
//
// Files come folder by folder, so the chain of the last folder stays open and the next folder
// reuses what it shares with it: a folder is looked up (or made) once, and a path of any depth is
// reached by openat() from its parent, never by its full path.
class RestoreTargetFolders
{
public:
    RestoreTargetFolders() = default;
    RestoreTargetFolders(const RestoreTargetFolders &) = delete;
    RestoreTargetFolders &operator=(const RestoreTargetFolders &) = delete;
    ~RestoreTargetFolders() { reset(); }

    // Forgets every open folder (a retry looks them up again).
    void reset()
    {
        truncate(0);
        if (m_rootFd >= 0)
            ::close(m_rootFd);
        m_rootFd = -1;
        m_root.clear();
    }

    // The folder `folders` below `root`, opened (made first when `create` and missing); the
    // descriptor stays owned here. -1 with errno set otherwise; `reached` then tells how many of
    // the names were opened (-1: the root itself failed).
    int open(const QByteArray &root, const QList<QByteArray> &folders, bool create, qsizetype *reached)
    {
        if (root != m_root) {
            reset();
            m_root = root;
        }
        if (m_rootFd < 0) {
            m_rootFd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (m_rootFd < 0 && (errno == ENAMETOOLONG || (errno == ENOENT && create)))
                m_rootFd = FileAttributes::openByComponents(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC, create);
            if (m_rootFd < 0) {
                *reached = -1;
                return -1;
            }
        }
        qsizetype common = 0;
        const qsizetype held = static_cast<qsizetype>(m_levels.size());
        while (common < held && common < folders.size() && m_levels[common].name == folders.at(common))
            ++common;
        truncate(common);
        int parent = common == 0 ? m_rootFd : levelFd(common - 1);
        if (parent < 0) {
            const int error = errno;
            truncate(0);
            *reached = 0;
            errno = error;
            return -1;
        }
        for (qsizetype i = common; i < folders.size(); ++i) {
            const int fd = openChild(parent, folders.at(i), create);
            if (fd < 0) {
                *reached = i;
                return -1;
            }
            m_levels.push_back({folders.at(i), fd});
            if (i >= kHeldFolders)
                closeLevel(i - kHeldFolders);
            parent = fd;
        }
        *reached = folders.size();
        return parent;
    }

    // The folder open as `parent` holds `name` as something other than a folder (a link, a
    // file): what a failed open met.
    static bool isLinkAt(int parent, const QByteArray &name)
    {
        struct ::stat st;
        return ::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    }

    // The descriptor of the folder that holds level `level` (the root for level 0).
    int parentOf(qsizetype level) { return level == 0 ? m_rootFd : levelFd(level - 1); }

private:
    struct Level
    {
        QByteArray name;
        int fd = -1;
    };

    static int openChild(int parent, const QByteArray &name, bool create)
    {
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int fd = ::openat(parent, name.constData(), flags);
        if (fd < 0 && errno == ENOENT && create) {
            if (::mkdirat(parent, name.constData(), 0777) != 0 && errno != EEXIST)
                return -1;
            fd = ::openat(parent, name.constData(), flags);
        }
        return fd;
    }

    void closeLevel(qsizetype i)
    {
        if (m_levels[i].fd >= 0)
            ::close(m_levels[i].fd);
        m_levels[i].fd = -1;
    }

    void truncate(qsizetype size)
    {
        for (qsizetype i = static_cast<qsizetype>(m_levels.size()) - 1; i >= size; --i)
            closeLevel(i);
        m_levels.resize(static_cast<size_t>(size));
    }

    // The descriptor of level `i`, opened again from its nearest open ancestor when it was let go.
    int levelFd(qsizetype i)
    {
        if (m_levels[i].fd >= 0)
            return m_levels[i].fd;
        qsizetype first = i;
        while (first > 0 && m_levels[first - 1].fd < 0)
            --first;
        int parent = first == 0 ? m_rootFd : m_levels[first - 1].fd;
        for (qsizetype l = first; l <= i; ++l) {
            const int fd = openChild(parent, m_levels[l].name, false);
            // Only the deepest levels stay open.
            if (l > first && l - 1 <= i - kHeldFolders)
                closeLevel(l - 1);
            if (fd < 0)
                return -1;
            m_levels[l].fd = fd;
            parent = fd;
        }
        return parent;
    }

    QByteArray m_root;
    int m_rootFd = -1;
    std::vector<Level> m_levels;
};

namespace {

const QString kUnreadableLine =
    QStringLiteral("La ligne de listing \"%1\" est illisible : elle n'est pas restaurée.");
const QString kNotFromASource =
    QStringLiteral("\"%1\" n'appartient à aucune source de la sauvegarde : il n'est pas restauré.");
const QString kOutsideItsFolder =
    QStringLiteral("\"%1\" sort du dossier de sa source : il n'est pas restauré.");
const QString kNoTargetFolder =
    QStringLiteral("\"%1\" n'a pas de dossier de restauration (\"%2\") : il n'est pas restauré.");

// Why the folder of a file could not be opened or made, for the report.
QString folderError(RestoreTargetFolders &folders, const QString &root, const QList<QByteArray> &path,
                    qsizetype reached, int error, const QString &relative)
{
    QString folder = withoutTrailingSeparators(root);
    for (qsizetype i = 0; i <= reached && i < path.size(); ++i)
        folder += QLatin1Char('/') + platform::decodeFileName(path.at(i));
    if (reached >= 0 && reached < path.size()) {
        const int parent = folders.parentOf(reached);
        if (parent >= 0 && RestoreTargetFolders::isLinkAt(parent, path.at(reached)))
            return QStringLiteral(
                       "Impossible de restaurer \"%1\" : \"%2\" est un lien symbolique dans la cible "
                       "de restauration, il n'est pas suivi.")
                .arg(relative, folder);
    }
    return QStringLiteral(
               "Impossible de restaurer \"%1\" : le dossier \"%2\" ne peut être ouvert ni créé (%3).")
        .arg(relative, folder, FileAttributes::systemErrorText(error));
}

} // namespace

namespace {

// The job's source folders as the restore settings name them: the only roots a listing line may
// be restored under. A listing is a plain text beside the backup; a line naming any other root
// (or a root's neighbour through its offset) would otherwise write wherever it says.
class RestoreSources
{
public:
    struct Source
    {
        QString key;             // mapped, with a trailing "/"
        bool baseIsSelf = false; // "/" or a drive root: offsets start below the source itself
    };

    RestoreSources(const QString &sources, StoredPathMap &paths)
    {
        const QStringList items = shared::SplitList(sources, QLatin1Char('|'));
        for (const QString &item : items) {
            if (item.isEmpty())
                continue;
            Source source;
            source.key = withTrailingSeparator(withoutTrailingSeparators(paths.map(item)));
            source.baseIsSelf = source.key == QStringLiteral("/") || isDriveRoot(item);
            const qsizetype at = m_sources.size();
            m_sources.append(source);
            m_exact.insert(source.key, at);
            // Folders recorded by the Windows version are named without regard to case.
            if (StoredPathMap::isWindowsPath(item))
                m_folded.insert(source.key.toLower(), at);
        }
    }

    // The source a line belongs to and the file's path below that source; nullptr when the line
    // belongs to none.
    const Source *find(const QString &rawLine, const ListingLine &line, StoredPathMap &paths,
                       QString *relative) const
    {
        if (const Source *s = lookup(line.root); s && !s->baseIsSelf) {
            *relative = line.offset;
            return s;
        }
        // For "/" and drive roots the offset is relative to the root itself, not to its parent.
        const QString raw = withTrailingSeparator(
            withoutTrailingSeparators(paths.map(rawLine.left(rawLine.indexOf(QLatin1Char('|'))))));
        if (const Source *s = lookup(raw); s && s->baseIsSelf) {
            *relative = line.zipOffset;
            return s;
        }
        return nullptr;
    }

private:
    static bool isDriveRoot(const QString &path)
    {
        return (path.size() == 2 || (path.size() == 3 && isSeparator(path.at(2)))) && path.at(0).isLetter() &&
               path.at(0).unicode() < 128 && path.at(1) == QLatin1Char(':');
    }

    const Source *lookup(const QString &root) const
    {
        auto it = m_exact.constFind(root);
        if (it == m_exact.constEnd()) {
            it = m_folded.constFind(root.toLower());
            if (it == m_folded.constEnd())
                return nullptr;
        }
        return &m_sources.at(*it);
    }

    QList<Source> m_sources;
    QHash<QString, qsizetype> m_exact;
    QHash<QString, qsizetype> m_folded;
};

} // namespace

// What restoreRun's phases share: the decrypted copy of an encrypted archive (deleted when the
// run finishes) and how the run went.
struct RestoreEngine::RunState
{
    QString tempArchive;
    bool cancelled = false;
    bool allProcessed = false;
};

// What the lines of one listing are restored with.
struct RestoreEngine::ListingRun
{
    const TRestoreToken &token;
    const TRestoreFolderMap &folders;
    StoredPathMap &paths;
    const RestoreSources &sources;
    const QString backupFolder; // with a trailing separator
    RestoreTargetFolders targetFolders;
};

bool RestoreEngine::restoreRun(TRestoreToken &token, const TRestoreFolderMap &folders, TRestoreResult &result)
{
    result = TRestoreResult();
    RunState run;
    if (!openRun(token, run))
        return finishRun(run, result);

    // The listing is read line by line as the files are restored: a backup of a million files
    // restores in the memory of one line.
    RestoreListingReader lines;
    const bool opened = lines.open(token.listingPath);
    m_progress->setTotalPercent(0);
    const qsizetype total = lines.lineCount();
    const double step = total == 0 ? 0.0 : 100.0 / static_cast<double>(total);
    StoredPathMap paths;
    const RestoreSources sources(token.sources, paths);
    ListingRun listing{token, folders, paths, sources, withTrailingSeparator(token.backupFolder), {}};

    qsizetype index = 0;
    QString line;
    for (; opened && lines.next(&line); ++index) {
        if (m_progress->cancelRequested()) {
            run.cancelled = true;
            break;
        }
        m_progress->setTotalPercent(
            static_cast<int>(std::lround(step * static_cast<double>(qMin(index, total)))));
        if (!restoreLine(line, listing, result)) {
            run.cancelled = true;
            break;
        }
    }
    // A listing that could not be read to its end has files that were never looked at: the
    // restore is not complete, whatever the lines read gave.
    const bool listingRead = opened && !lines.failed();
    if (!listingRead && !run.cancelled)
        result.notes.append(QStringLiteral("Le listing de restauration \"%1\" n'a pu être lu : "
                                           "des fichiers n'ont pas été restaurés.")
                                .arg(token.listingPath));
    run.allProcessed = !run.cancelled && listingRead;
    if (run.allProcessed)
        m_progress->setTotalPercent(100);
    return finishRun(run, result);
}

bool RestoreEngine::openRun(TRestoreToken &token, RunState &run)
{
    initialiseForRun(m_rec, Clock::now());
    m_rec.run.reset();
    m_rec.options.encrypt = TEncryptOpts();
    m_rec.options.encrypt.use = token.encrypted;
    m_progress = m_ui.progressWindow();
    m_archive.reset();
    m_ui.showWait(WaitKind::RestoreInit);

    if (token.compressed) {
        const QString archive = withTrailingSeparator(token.backupFolder) + token.archiveName;
        if (!QFileInfo(archive).isFile()) {
            m_ui.hideWait();
            m_ui.messageBox(QStringLiteral("L'archive source : \"%1\" est introuvable.").arg(archive),
                            MsgIcon::Error, MsgButtons::Ok);
            return false;
        }
        QString toOpen = archive;
        if (token.encrypted) {
            // The backup is never changed: the archive is decrypted in a temporary copy.
            run.tempArchive = platform::makeTempFileName(QStringLiteral("SV"), QStringLiteral(".zip"));
            if (!run.tempArchive.isEmpty()) {
                platform::registerTempFile(run.tempArchive);
                QFile::remove(run.tempArchive);
            }
            if (run.tempArchive.isEmpty() || !restoreCopyFile(archive, run.tempArchive)) {
                run.cancelled = true;
                m_ui.hideWait();
                m_ui.messageBox(
                    QStringLiteral("Impossible de charger l'archive de restauration. Le fichier est "
                                   "sans doute endommagé."),
                    MsgIcon::Error, MsgButtons::Ok);
                return false;
            }
            if (!askAndCheckPassword(token)) {
                run.cancelled = true;
            } else {
                QString error;
                CryptFileInPlace(run.tempArchive, m_rec, false, true, &error, &m_ui.crypt());
                if (m_rec.run.cancelRequested || !error.isEmpty())
                    run.cancelled = true;
                // The strong method refuses a wrong password or a damaged archive by itself: say so
                // (its text names the archive's copy, so the archive's own name is put back).
                if (!error.isEmpty() && !m_rec.run.cancelRequested) {
                    m_ui.hideWait();
                    m_ui.messageBox(error.replace(QFileInfo(run.tempArchive).fileName(), token.archiveName),
                                    MsgIcon::Error, MsgButtons::Ok);
                }
                toOpen = run.tempArchive;
            }
        }
        QString zipPassword;
        if (!run.cancelled && token.zipProtected) {
            if (!m_ui.askPassword(&zipPassword, PasswordForZip))
                run.cancelled = true;
        }
        if (!run.cancelled) {
            token.archiveName = archive;
            if (!openArchive(toOpen, zipPassword)) {
                m_ui.hideWait();
                m_ui.messageBox(
                    token.encrypted
                        ? QStringLiteral("Impossible de charger l'archive de restauration. Le mot de "
                                         "passe est sans doute invalide.")
                        : QStringLiteral("Impossible de charger l'archive de restauration. Le fichier "
                                         "est sans doute endommagé."),
                    MsgIcon::Error, MsgButtons::Ok);
                run.cancelled = true;
            } else if (token.zipProtected && !zipPassword.isEmpty()) {
                // A wrong password is told once, before anything is written, rather than as
                // every file failing; the entries' own check decides, whatever their cipher.
                int zipError = 0;
                if (!m_archive->checkPassword(zipPassword, &zipError)) {
                    m_ui.hideWait();
                    m_ui.messageBox(zipError == ZIP_ER_ENCRNOTSUPP ? kZipCipherUnreadable : kZipWrongPassword,
                                    MsgIcon::Error, MsgButtons::Ok);
                    m_archive.reset();
                    run.cancelled = true;
                }
            }
        }
    } else if (token.encrypted) {
        if (!askAndCheckPassword(token))
            run.cancelled = true;
    }

    m_ui.hideWait();
    if (run.cancelled)
        return false;

    m_ui.trayMessage(QStringLiteral("Début de la restauration..."));
    if (token.restoreRegistry && token.registryChosen && !restoreRegistry(token)) {
        const MsgAnswer answer = m_ui.messageBox(
            QStringLiteral("Impossible de restaurer le registre.\r\nRestaurer les fichiers ?"),
            MsgIcon::Question, MsgButtons::YesNo);
        if (answer != MsgAnswer::Yes)
            return false;
    }
    return true;
}

bool RestoreEngine::restoreLine(const QString &rawLine, ListingRun &run, TRestoreResult &result)
{
    const TRestoreToken &token = run.token;
    const ListingLine line = ParseListingLine(rawLine, &run.paths);

    auto fail = [&](const QString &offset) {
        ++result.failed;
        result.failedFiles.append(offset);
    };
    // A file refused before anything is written: failed, with the reason in the report.
    auto refuse = [&](const QString &offset, const QString &why) {
        fail(offset);
        result.notes.append(why);
        progressLine(RestoreCantRestore, offset);
        return true;
    };

    // Nothing may be written outside the chosen target folders: a line is restored only below
    // the folder one of the backup's sources goes to, and only by a path that stays there.
    if (!line.valid)
        return refuse(rawLine, kUnreadableLine.arg(rawLine));
    QString relative;
    const RestoreSources::Source *source = run.sources.find(rawLine, line, run.paths, &relative);
    if (!source)
        return refuse(line.file, kNotFromASource.arg(line.file));
    if (!IsSafeOffset(relative) || !IsSafeOffset(line.offset) || !IsSafeOffset(line.zipOffset))
        return refuse(relative, kOutsideItsFolder.arg(line.file));
    const QString targetRoot = run.folders.targetFor(source->key);
    if (!targetRoot.startsWith(QLatin1Char('/')))
        return refuse(relative, kNoTargetFolder.arg(line.file, targetRoot));
    const QString backedUp = run.backupFolder +
                             shared::LastPathComponent(withoutTrailingSeparators(line.root)) +
                             QLatin1Char('/') + line.offset;
    const QString target = withTrailingSeparator(targetRoot) + relative;
    // The target's folders by name, in the system's bytes: the file is reached through them.
    const QByteArray rootNative = FileAttributes::nativePath(targetRoot);
    QList<QByteArray> targetPath = FileAttributes::nativePath(relative).split('/');
    const QByteArray name = targetPath.takeLast();

    qsizetype reached = 0;
    const int existingFolder = run.targetFolders.open(rootNative, targetPath, false, &reached);
    const int decision = decideAt(token.compressed ? line.zipOffset : line.offset, backedUp, existingFolder,
                                  name, target, token);
    if (m_rec.run.cancelRequested)
        return false;
    bool stop = false;
    int shown = decision == RestoreStopAll ? RestoreCantRestore : decision;
    if (decision == RestoreSkip) {
        ++result.skipped;
    } else if (decision == RestoreDoIt) {
        for (;;) {
            // Files come folder by folder: the folder is made once, not looked up per file.
            const int folderFd = run.targetFolders.open(rootNative, targetPath, true, &reached);
            bool ok = false;
            if (folderFd < 0) {
                result.notes.append(
                    folderError(run.targetFolders, targetRoot, targetPath, reached, errno, relative));
            } else if (token.compressed) {
                ok = extractInto(folderFd, name, target, line.zipOffset);
            } else {
                QString why;
                ok = copyInto(folderFd, name, target, backedUp, token.keepAttributes, token.encrypted, &why);
                // A file that did not decrypt is not retried: the same bytes would fail the same way.
                if (!ok && !why.isEmpty() && !stopRequested()) {
                    result.notes.append(why);
                    fail(relative);
                    shown = RestoreCantRestore;
                    break;
                }
            }
            if (stopRequested()) {
                stop = true;
                break;
            }
            if (ok) {
                ++result.restored;
                break;
            }
            run.targetFolders.reset(); // a retry looks the folders up again should they have changed
            const int answer =
                token.messageIfCantRestore
                    ? m_ui.abortRetryIgnore(
                          QStringLiteral("Impossible de copier \"%1\" vers \"%2\".\r\nRetenter ?")
                              .arg(backedUp, target),
                          false, DialogIgnore)
                    : DialogIgnore;
            if (answer == DialogRetry) {
                if (folderFd < 0)
                    result.notes.removeLast();
                continue;
            }
            fail(relative);
            shown = RestoreCantRestore;
            if (answer == DialogAbort) {
                m_rec.run.cancelRequested = true;
                stop = true;
            }
            break;
        }
    } else {
        fail(relative);
        stop = decision == RestoreStopAll;
    }
    m_progress->setCounterText(QStringLiteral("Fichiers restaurés : %1").arg(result.restored));
    progressLine(shown, target);
    pumpEvents();
    return !stop;
}

bool RestoreEngine::finishRun(RunState &run, TRestoreResult &result)
{
    if (!run.tempArchive.isEmpty()) {
        QFile::remove(run.tempArchive);
        platform::unregisterTempFile(run.tempArchive);
    }
    m_archive.reset();
    m_ui.finalPause();
    if (run.cancelled)
        m_ui.trayMessage(QStringLiteral("La restauration a été annulée."));
    m_ui.trayMessage(
        QStringLiteral("L'opération est terminée. %1 fichiers ont été restaurés.").arg(result.restored));
    m_progress = std::make_unique<RestoreProgress>();
    result.cancelled = run.cancelled;
    result.success = run.allProcessed && !run.cancelled && result.failed == 0;
    return result.success;
}

} // namespace sv::engine

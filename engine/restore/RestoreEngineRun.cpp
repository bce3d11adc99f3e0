// The run of a restore: the backup is opened (the archive, its decryption, the password, the
// registry extract), each line of the listing is restored in turn, and the run is finished.
#include "RestoreEngine.h"
#include "RestoreEngineParts.h"
#include "RestoreEngineWorkers.h"
#include "RestoreInfo.h"
#include "RestorePaths.h"
#include "engine/core/FileAttributes.h"
#include "engine/storage/Crypt.h"
#include "engine/storage/CryptUi.h"
#include "engine/storage/ZipArchive.h"
#include "engine/storage/ZipInflate.h"
#include "platform/Clock.h"
#include "platform/FileNames.h"
#include "platform/TempFiles.h"
#include "shared/SharedProcs.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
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
    // The last target root and its bytes: lines come source by source.
    QString lastTargetRoot;
    QByteArray lastRootNative;
};

namespace {

// Lines whose file is being written, at most: the main thread decides this far ahead of the
// workers. Bytes of archive entries in memory (read and not yet written), at most (give or take
// one entry).
constexpr size_t kLinesInFlight = 64;
constexpr qint64 kBytesInFlight = 64 * 1024 * 1024;

} // namespace

// One line of the listing, decided and waiting for its turn to be counted, reported and shown.
struct RestoreEngine::PendingLine
{
    PendingLine() = default;
    PendingLine(const PendingLine &) = delete;
    PendingLine &operator=(const PendingLine &) = delete;
    ~PendingLine()
    {
        if (backupFd >= 0)
            ::close(backupFd);
    }

    int decision = RestoreCantRestore;
    bool refused = false; // refused before any decision, for `note`
    QString note;         // a refused line's reason, or why its folder could not be opened
    QString relative;     // the offset listed among the failed files
    QString shown;        // the path the progress line names
    QString backedUp;
    QString target;
    QString targetRoot;
    QString zipOffset;
    QByteArray rootNative;
    QList<QByteArray> targetPath;
    QByteArray name;
    bool folderFailed = false;             // the folder failed when the file was handed over
    int backupFd = -1;                     // the backed-up file the decision opened (owned)
    std::unique_ptr<RestoreFileTask> task; // the file being written by a worker
    qint64 bytes = 0;                      // memory the task holds
};

// The lines of a run decided ahead of the workers, in listing order.
struct RestoreEngine::Pipeline
{
    Pipeline(ListingRun &listing, TRestoreResult &res, int count)
        : run(listing), result(res), workerCount(count)
    {}
    ~Pipeline()
    {
        // The workers finish what they were given before the tasks go; nothing half done stays.
        if (workers)
            workers->requestStop();
        workers.reset();
        for (const auto &line : queue)
            if (line->task)
                line->task->discard();
    }

    ListingRun &run;
    TRestoreResult &result;
    int workerCount;
    std::deque<std::unique_ptr<PendingLine>> queue;
    qint64 bytesInFlight = 0;
    bool stopped = false;
    std::unique_ptr<RestoreWorkers> workers; // made for the first file handed over
};

RestoreEngine::RestoreEngine(RestoreUi &ui) : m_ui(ui)
{
    initialiseForRun(m_rec, Clock::now());
    m_progress = std::make_unique<SilentRestoreProgress>();
}

RestoreEngine::~RestoreEngine() = default;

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
    ListingRun listing{token, folders, paths, sources, withTrailingSeparator(token.backupFolder), {}, {}, {}};
    m_pipeline = std::make_unique<Pipeline>(listing, result,
                                            workerCount < 0 ? RestoreWorkers::defaultCount() : workerCount);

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
    // The files handed over are finished (or, when the restore stopped, removed) in order.
    if (run.cancelled && m_pipeline->workers)
        m_pipeline->workers->requestStop();
    if (!finishPending(true))
        run.cancelled = true;
    m_pipeline.reset();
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
    auto pending = std::make_unique<PendingLine>();
    const auto queue = [&] {
        m_pipeline->queue.push_back(std::move(pending));
        return finishPending(false);
    };
    // A file refused before anything is written: failed, with the reason in the report.
    auto refuse = [&](const QString &offset, const QString &why) {
        pending->refused = true;
        pending->relative = offset;
        pending->shown = offset;
        pending->note = why;
        return queue();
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
    PendingLine &p = *pending;
    p.relative = relative;
    p.backedUp = run.backupFolder + shared::LastPathComponent(withoutTrailingSeparators(line.root)) +
                 QLatin1Char('/') + line.offset;
    p.target = withTrailingSeparator(targetRoot) + relative;
    p.shown = p.target;
    p.targetRoot = targetRoot;
    p.zipOffset = line.zipOffset;
    // The target's folders by name, in the system's bytes: the file is reached through them.
    if (targetRoot != run.lastTargetRoot) {
        run.lastTargetRoot = targetRoot;
        run.lastRootNative = FileAttributes::nativePath(targetRoot);
    }
    p.rootNative = run.lastRootNative;
    p.targetPath = FileAttributes::nativePath(relative).split('/');
    p.name = p.targetPath.takeLast();

    // The box about a read-only target may be followed by a look at the target through its
    // folder: the lines before it are finished first, so that their retries cannot close it.
    if (!token.overwriteReadOnly && token.messageIfCantRestore && token.constraint == 1 &&
        !finishPending(true))
        return false;
    qsizetype reached = 0;
    const int existingFolder = run.targetFolders.open(p.rootNative, p.targetPath, false, &reached);
    p.decision = decideAt(token.compressed ? line.zipOffset : line.offset, p.backedUp, existingFolder, p.name,
                          p.target, token, &p.backupFd);
    // A box of the decision finished the lines before it, and one of them stopped the restore.
    if (m_pipeline->stopped || m_rec.run.cancelRequested)
        return false;
    if (p.decision == RestoreDoIt && !startTask(p, run)) {
        // Written on this thread, once the files before it are done.
        if (!finishPending(true))
            return false;
        return finishLine(p, run, result);
    }
    return queue();
}

bool RestoreEngine::startTask(PendingLine &p, ListingRun &run)
{
    const TRestoreToken &token = run.token;
    // A plain copy is decrypted on this thread (the password and the decryption's windows are
    // here); an encrypted archive was decrypted whole before the walk, its entries are plain.
    if (m_pipeline->workerCount <= 0 || (!token.compressed && token.encrypted))
        return false;
    auto task = std::make_unique<RestoreFileTask>();
    if (token.compressed) {
        if (!m_archive)
            return false;
        QString entryName = p.zipOffset;
        entryName.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const qint64 index = m_archive->locate(entryName);
        ZipArchive::EntryInfo info;
        if (index < 0 || !m_archive->entryInfo(index, &info) || info.isDir ||
            !m_archive->readRawEntry(index, kZipInflateLimit, &task->raw))
            return false;
        task->zip = true;
        task->mtimeSec = info.mtimeSec;
        p.bytes = static_cast<qint64>(task->raw.data.size()) + task->raw.size;
    } else {
        task->backedUp = p.backedUp;
        task->keepMode = token.keepAttributes;
        task->inFd = std::exchange(p.backupFd, -1);
    }
    // Files come folder by folder: the folder is made once, not looked up per file.
    qsizetype reached = 0;
    const int folderFd = run.targetFolders.open(p.rootNative, p.targetPath, true, &reached);
    if (folderFd < 0) {
        p.folderFailed = true;
        p.note = folderError(run.targetFolders, p.targetRoot, p.targetPath, reached, errno, p.relative);
        p.bytes = 0;
        return true;
    }
    task->dirFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (task->dirFd < 0)
        return false;
    task->name = p.name;
    task->target = p.target;
    task->writeFault = &writeFault;
    if (!m_pipeline->workers)
        m_pipeline->workers = std::make_unique<RestoreWorkers>(m_pipeline->workerCount);
    m_pipeline->bytesInFlight += p.bytes;
    m_pipeline->workers->submit(task.get());
    p.task = std::move(task);
    return true;
}

bool RestoreEngine::finishPending(bool all)
{
    if (!m_pipeline)
        return true;
    Pipeline &pl = *m_pipeline;
    while (!pl.queue.empty()) {
        PendingLine &front = *pl.queue.front();
        if (front.task && !front.task->finished()) {
            const bool full = pl.queue.size() > kLinesInFlight || pl.bytesInFlight > kBytesInFlight;
            if (!all && !full && !pl.stopped)
                break;
            // The progress window follows the oldest file; its Cancel reaches the workers.
            while (!pl.workers->waitFor(*front.task, std::chrono::milliseconds(50))) {
                const qint64 size = front.task->size.load(std::memory_order_relaxed);
                if (size > 0)
                    m_progress->setFilePercent(static_cast<int>(std::min<qint64>(
                        100, front.task->done.load(std::memory_order_relaxed) * 100 / size)));
                pumpEvents();
                if (stopRequested())
                    pl.workers->requestStop();
            }
        }
        std::unique_ptr<PendingLine> line = std::move(pl.queue.front());
        pl.queue.pop_front();
        pl.bytesInFlight -= line->bytes;
        if (pl.stopped) {
            if (line->task)
                line->task->discard();
            continue;
        }
        if (!finishLine(*line, pl.run, pl.result)) {
            pl.stopped = true;
            if (pl.workers)
                pl.workers->requestStop();
        }
    }
    return !pl.stopped;
}

MsgAnswer RestoreEngine::askInOrder(const QString &text, MsgIcon icon, MsgButtons buttons)
{
    if (!finishPending(true))
        return MsgAnswer::No;
    return m_ui.messageBox(text, icon, buttons);
}

bool RestoreEngine::finishLine(PendingLine &p, ListingRun &run, TRestoreResult &result)
{
    const TRestoreToken &token = run.token;
    auto fail = [&](const QString &offset) {
        ++result.failed;
        result.failedFiles.append(offset);
    };
    if (p.refused) {
        fail(p.relative);
        result.notes.append(p.note);
        progressLine(RestoreCantRestore, p.shown);
        return true;
    }

    bool stop = false;
    bool interrupted = false; // cancelled in the middle of the file: it was not restored
    int shown = p.decision == RestoreStopAll ? RestoreCantRestore : p.decision;
    if (p.decision == RestoreSkip) {
        ++result.skipped;
    } else if (p.decision == RestoreDoIt) {
        for (bool first = true;; first = false) {
            bool ok = false;
            bool folderFailed = false;
            if (first && p.task) {
                // Written by a worker: it takes its name now, in listing order, unless the
                // restore was cancelled meanwhile.
                if (stopRequested())
                    p.task->discard();
                else
                    ok = p.task->commit();
                if (ok)
                    m_progress->setFilePercent(100);
            } else if (first && p.folderFailed) {
                folderFailed = true;
                result.notes.append(p.note);
            } else {
                qsizetype reached = 0;
                const int folderFd = run.targetFolders.open(p.rootNative, p.targetPath, true, &reached);
                if (folderFd < 0) {
                    folderFailed = true;
                    result.notes.append(folderError(run.targetFolders, p.targetRoot, p.targetPath, reached,
                                                    errno, p.relative));
                } else if (token.compressed) {
                    ok = extractInto(folderFd, p.name, p.target, p.zipOffset);
                } else {
                    QString why;
                    ok = copyInto(folderFd, p.name, p.target, p.backedUp, token.keepAttributes,
                                  token.encrypted, &why);
                    // A file that did not decrypt is not retried: the same bytes would fail the same way.
                    if (!ok && !why.isEmpty() && !stopRequested()) {
                        result.notes.append(why);
                        fail(p.relative);
                        shown = RestoreCantRestore;
                        break;
                    }
                }
            }
            if (ok) {
                // A file complete when Cancel was pressed is in place: it counts.
                ++result.restored;
                stop = stopRequested();
                break;
            }
            if (stopRequested()) {
                stop = true;
                interrupted = true;
                break;
            }
            run.targetFolders.reset(); // a retry looks the folders up again should they have changed
            const int answer =
                token.messageIfCantRestore
                    ? m_ui.abortRetryIgnore(
                          QStringLiteral("Impossible de copier \"%1\" vers \"%2\".\r\nRetenter ?")
                              .arg(p.backedUp, p.target),
                          false, DialogIgnore)
                    : DialogIgnore;
            if (answer == DialogRetry) {
                if (folderFailed)
                    result.notes.removeLast();
                continue;
            }
            fail(p.relative);
            shown = RestoreCantRestore;
            if (answer == DialogAbort) {
                m_rec.run.cancelRequested = true;
                stop = true;
            }
            break;
        }
    } else {
        fail(p.relative);
        stop = p.decision == RestoreStopAll;
    }
    if (!interrupted) {
        if (m_progress->showsText())
            m_progress->setCounterText(QStringLiteral("Fichiers restaurés : %1").arg(result.restored));
        progressLine(shown, p.target);
    }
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
    m_progress = std::make_unique<SilentRestoreProgress>();
    result.cancelled = run.cancelled;
    result.success = run.allProcessed && !run.cancelled && result.failed == 0;
    return result.success;
}

} // namespace sv::engine

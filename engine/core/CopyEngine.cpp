// The copy engine's run state, its selection and up-to-date test, and the target tree it writes
// into. The copy of one file, the mirror clean-up and the run itself live in CopyEngine<Part>.cpp.
#include "CopyEngine.h"

#include "CopyEnginePaths.h"
#include "CopyWorkers.h"
#include "DuvarelRec.h"
#include "FileSelection.h"
#include "SourceWalker.h"
#include "platform/FileNames.h"

#include <QCoreApplication>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sv::engine {

using namespace copypaths;

// The stop reason recorded when a cancellation is raised, and the one `recordStopReason`
// substitutes for an empty message.
const QString CopyEngine::kCancelMessage = QStringLiteral("Sauvegarde annulée par l'utilisateur.");

namespace {

// The event loop runs at most this often during a copy: often enough for the buttons to feel
// immediate, rarely enough to cost nothing against the copy itself.
constexpr qint64 kPumpIntervalMs = 8;

} // namespace

// A report sink from the hooks is used as is; otherwise the engine owns one. A missing restore
// sink is replaced by the engine's own `m_noRestoreInfo`, so later code calls it without null
// checks. `enterForRestore` compares against its address to tell whether a real sink is attached.
CopyEngine::CopyEngine(TDuvarelRec &rec, EngineUi &ui, const CopyHooks &hooks, const CopyCallbacks &callbacks)
    : m_rec(rec), m_ui(ui), m_hooks(hooks), m_callbacks(callbacks)
{
    if (m_hooks.report) {
        m_report = m_hooks.report;
    } else {
        m_ownReport = std::make_unique<ReportSink>();
        m_report = m_ownReport.get();
    }
    if (!m_hooks.restoreInfo)
        m_hooks.restoreInfo = &m_noRestoreInfo;
    m_selection = std::make_unique<FileSelection>(m_rec, m_hooks.archive);
    m_walker = std::make_unique<SourceWalker>(*this);
}

// The pool is torn down before the target folders' descriptors are closed.
CopyEngine::~CopyEngine()
{
    // Copies still in flight (a run left early) are stopped and their temporary files removed.
    m_workers.reset();
    endTargetTree();
}

// --- run state ----------------------------------------------------------------------------------

// Report and trace lines name files: their escaped bytes and line breaks are shown as "\xE9", so a
// line stays one valid line whatever the names hold.
void CopyEngine::report(const QString &text, ReportLineKind kind)
{
    drainCopies(); // the lines of the files handed over earlier come first
    m_report->addLine(m_rec, platform::displayFileName(text), kind);
}

bool CopyEngine::tracing() const
{
    return m_rec.options.trace;
}

void CopyEngine::trace(const QString &text, TraceKind kind)
{
    // Returns before draining, so a trace call with tracing off never collects copies in flight.
    if (!tracing())
        return;
    drainCopies();
    m_report->trace(m_rec, platform::displayFileName(text), kind);
}

void CopyEngine::recordStopReason(const QString &message)
{
    // Only the first reason is kept; an empty message still records a reason (the cancellation),
    // so `hasStopReason` turns true either way.
    if (m_stopReason.isEmpty())
        m_stopReason = message.isEmpty() ? kCancelMessage : message;
}

bool CopyEngine::shouldStop() const
{
    // True once the run no longer counts as running or any stop reason was recorded.
    return !m_rec.run.isRunning() || !m_stopReason.isEmpty();
}

void CopyEngine::pumpEvents(bool force)
{
    // Without an application object nothing is pumped, and the workers are not synced here either.
    if (!QCoreApplication::instance())
        return;
    // The timer is invalid before the first pump, so the first call always runs. A call 3 ms after
    // the last pump returns at once; one 8 ms or more after it pumps.
    if (!force && m_pumpTimer.isValid() && m_pumpTimer.elapsed() < kPumpIntervalMs)
        return;
    QCoreApplication::processEvents();
    m_pumpTimer.restart();
    // Synced after the events, so a pause or cancel set by a button during `processEvents` reaches
    // the workers now.
    syncWorkers();
}

bool CopyEngine::waitWhilePaused()
{
    pumpEvents();
    // Polls about every 20 ms plus up to 50 ms of event handling; a cancellation ends the wait
    // even while the pause is still requested.
    while (m_rec.run.pauseRequested && !m_rec.run.cancelRequested) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        syncWorkers();
        QThread::msleep(20);
    }
    // Hands the final resume or cancel state to the workers before returning.
    syncWorkers();
    return !m_rec.run.cancelRequested;
}

bool CopyEngine::folderCheckpoint()
{
    // A cancellation becomes the stop reason. Without one, the checkpoint still fails when the run
    // stopped or an earlier reason is recorded.
    if (!waitWhilePaused()) {
        recordStopReason(kCancelMessage);
        return false;
    }
    return !shouldStop();
}

// --- selection and the up-to-date test ----------------------------------------------------------

bool CopyEngine::selectFile(const QString &source, const QString &fileName, const FileStat &st,
                            const QString &target)
{
    // Filters come first, so the up-to-date test, which may stat the target or hash both files,
    // runs only for files that pass them.
    if (!m_selection->passes(source, fileName, st, target))
        return false;
    return needsCopy(source, st, target);
}

QString CopyEngine::zipTargetText(const QString &source) const
{
    // The archive hook's name wins over the record's option; e.g. source ".../report.doc" gives
    // "report.doc@" followed by that name.
    const QString archive = m_hooks.archive ? m_hooks.archive->archiveName() : m_rec.options.zip.archiveName;
    return fileNameOf(source) + QLatin1Char('@') + archive;
}

bool CopyEngine::needsCopy(const QString &source, const FileStat &st, const QString &target)
{
    // A forced run copies every selected file without looking at the target.
    if (m_rec.force || m_rec.isNulTarget())
        return true; // nothing is kept for the NUL target, so nothing is ever up to date

    const bool encrypting = m_rec.options.encrypt.use;
    // Times are compared at the 2-second resolution the rules have always used; there is no other
    // tolerance.
    const auto byDateAndSize = [&](qint64 targetSize, qint64 targetSec) {
        // Equal sizes and equal times mean up to date. Otherwise, with `recopyIfDestModified`, any
        // time difference copies. Without it, only a source as new as or newer than the target
        // copies: a target newer by a few seconds is kept even if its size differs.
        const qint64 s = FileAttributes::evenSeconds(st.mtimeSec);
        const qint64 t = FileAttributes::evenSeconds(targetSec);
        if (targetSize == st.size && s == t)
            return false;
        if (m_rec.recopyIfDestModified)
            return s != t; // whichever side is newer
        return s >= t;     // a target newer than its source is left alone
    };

    // Starts as "copy": in ZIP mode a file without an entry, or with no archive hook, is always
    // copied.
    bool copy = true;
    if (!m_rec.isZip()) {
        const FileStat t = statTarget(target, true);
        if (!t.exists)
            return true;
        if (m_rec.compareContents) {
            bool ok = false;
            bool equal = false;
            // Encrypted targets are compared through the encryption hook; without one `ok` stays
            // false and the copy is forced with the warning below.
            if (encrypting) {
                if (m_hooks.encryption)
                    equal = m_hooks.encryption->contentsEqual(sourceCallPath(source), targetCallPath(target),
                                                              &ok);
            } else {
                const QByteArray a = fileDigest(sourceCallPath(source));
                // The target is hashed only when the source digest was obtained.
                const QByteArray b = a.isEmpty() ? QByteArray() : fileDigest(targetCallPath(target));
                ok = !a.isEmpty() && !b.isEmpty();
                equal = ok && a == b;
            }
            if (!ok) {
                // Collects the copies handed over earlier, as `report` does, before the warning
                // goes to the copy window.
                drainCopies();
                m_ui.copyWindow().addWarning(
                    QStringLiteral(
                        "Impossible de calculer la somme de contrôle pour %1. Le fichier doit être "
                        "ouvert. La copie est forcée.")
                        .arg(parentOf(source)));
            }
            // Copied when the comparison failed or the contents differ.
            copy = !ok || !equal;
        } else {
            qint64 targetSize = t.size;
            // The encrypted file's size on disk is not the plain size, so the hook's plain size is
            // compared. Without a hook -1 never equals a file size, and the date rule alone
            // decides.
            if (encrypting)
                targetSize = m_hooks.encryption ? m_hooks.encryption->plainSize(targetCallPath(target)) : -1;
            copy = byDateAndSize(targetSize, t.mtimeSec);
        }
    } else {
        qint64 entrySize = 0;
        qint64 entrySec = 0;
        // In ZIP mode the existing archive entry stands in for the target file.
        if (m_hooks.archive && m_hooks.archive->findEntry(source, &entrySize, &entrySec)) {
            if (m_rec.compareContents)
                copy = !m_hooks.archive->entryIdentical(source);
            else
                copy = byDateAndSize(entrySize, entrySec);
        }
    }

    if (!copy) {
        // An up-to-date file is still entered into the restore information and reported as up to
        // date.
        enterForRestore(source, target);
        if (tracing())
            trace(QStringLiteral("\"%1\" est à jour et n'a pas besoin d'être copié").arg(source),
                  TraceKind::Done);
        if (reporting(ReportLineKind::UpToDate))
            report(QStringLiteral("La destination est à jour. \"%1\" = \"%2\"")
                       .arg(source, m_rec.isZip() ? zipTargetText(source) : target),
                   ReportLineKind::UpToDate);
    }
    return copy;
}

// --- restore information and the target tree -----------------------------------------------------

void CopyEngine::enterForRestore(const QString &source, const QString &target)
{
    // With the engine's own empty sink no drain is made, so an up-to-date file does not collect
    // copies in flight just for that call.
    if (m_hooks.restoreInfo != &m_noRestoreInfo)
        drainCopies(); // the listing keeps the walk's order
    const QString error = m_hooks.restoreInfo->enterFile(m_rec, source, target);
    if (error.isEmpty())
        return;
    // A file that cannot be recorded counts as a run error and gets both a report and a trace
    // line.
    ++m_rec.run.errors;
    report(error, ReportLineKind::Error);
    trace(error, TraceKind::Error);
}

void CopyEngine::beginTargetTree(const QString &root)
{
    // A tree begun earlier is closed first.
    endTargetTree();
    TargetLevel level;
    // The text always ends with "/": "/backup" becomes "/backup/".
    level.text = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    // An empty root is opened as "/".
    level.name = FileAttributes::nativePath(root.isEmpty() ? QStringLiteral("/") : root);
    m_targetLevels.push_back(level);
    openTargetLevel(0);
}

void CopyEngine::enterTargetFolder(const QByteArray &name)
{
    // Without a begun tree, entering a folder is ignored.
    if (m_targetLevels.empty())
        return;
    TargetLevel level;
    // The path is built from the parent's text, e.g. "/backup/" and "docs" give "/backup/docs/".
    // The raw name bytes are kept for the call relative to the parent's descriptor.
    level.text = m_targetLevels.back().text + platform::decodeFileName(name) + QLatin1Char('/');
    level.name = name;
    m_targetLevels.push_back(level);
    // Opened at once; a failure is kept in the level's `error`, not returned.
    openTargetLevel(m_targetLevels.size() - 1);
}

void CopyEngine::leaveTargetFolder()
{
    if (m_targetLevels.empty())
        return;
    // Only opened levels are closed, but every level is popped.
    if (m_targetLevels.back().fd >= 0)
        ::close(m_targetLevels.back().fd);
    m_targetLevels.pop_back();
}

void CopyEngine::endTargetTree()
{
    while (!m_targetLevels.empty())
        leaveTargetFolder();
}

void CopyEngine::openTargetLevel(std::size_t index)
{
    TargetLevel &level = m_targetLevels[index];
    // A level already open is left as it is.
    if (level.fd >= 0)
        return;
    if (index == 0) {
        // The root is the folder the user chose: a link there is the user's own choice.
        level.fd = ::open(level.name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        // On success the error is reset to 0.
        level.error = level.fd < 0 ? errno : 0;
        return;
    }
    const TargetLevel &parent = m_targetLevels[index - 1];
    if (parent.fd < 0) {
        level.error = parent.error; // missing below a missing folder, blocked below a blocked one
        return;
    }
    // Opened by name from the parent's descriptor without following a link.
    level.fd = FileAttributes::openFolderAt(parent.fd, level.name, false);
    level.error = level.fd < 0 ? errno : 0;
    // Only these two errors are examined further; others (ENOENT, permissions) stay as recorded.
    if (level.error == ENOTDIR || level.error == ELOOP) {
        // Something else stands where the backup keeps a folder. A link is never followed: the
        // backup would be written (or cleaned) wherever it points.
        const FileStat st = FileAttributes::statAt(parent.fd, level.name, false);
        // Only a link is reported here and marked ELOOP; anything else in the folder's place keeps
        // its ENOTDIR without a line.
        if (st.isSymlink) {
            level.error = ELOOP;
            // The folder's path without its trailing separator.
            const QString folder = level.text.left(level.text.size() - 1);
            report(QStringLiteral("Le dossier de sauvegarde \"%1\" a été remplacé par un lien symbolique : "
                                  "le lien n'est pas suivi et les fichiers de ce dossier ne sont pas copiés.")
                       .arg(folder),
                   ReportLineKind::Error);
            trace(QStringLiteral("\"%1\" est un lien symbolique : il n'est pas suivi.").arg(folder),
                  TraceKind::Error);
        }
    }
}

bool CopyEngine::ensureTargetFolder()
{
    if (m_targetLevels.empty())
        return false;
    // The first level that is not open, from the top; every level below it is made in turn.
    std::size_t first = m_targetLevels.size();
    // Scans up from the innermost level. With the root open and "a" and "b" below it missing,
    // `first` becomes 1 and "a", then "b", are made.
    while (first > 0 && m_targetLevels[first - 1].fd < 0)
        --first;
    for (std::size_t i = first; i < m_targetLevels.size(); ++i) {
        TargetLevel &level = m_targetLevels[i];
        // Only missing levels are made; any other error (a link, a file, a refused open) stops
        // with false.
        if (level.error != ENOENT)
            return false;
        if (i == 0) {
            // The root is made by path with its missing parents. A failure that left errno 0 is
            // stored as ENOTDIR, so the level never reads as error-free.
            if (!FileAttributes::makePath(level.name)) {
                level.error = errno != 0 ? errno : ENOTDIR;
                return false;
            }
        } else if (::mkdirat(m_targetLevels[i - 1].fd, level.name.constData(), 0777) != 0 &&
                   errno != EEXIST) {
            level.error = errno;
            return false;
        }
        level.error = 0;
        openTargetLevel(i);
        if (level.fd < 0)
            return false;
        // The levels below were marked missing with their parent; they are opened in turn.
        for (std::size_t j = i + 1; j < m_targetLevels.size(); ++j)
            m_targetLevels[j].error = ENOENT;
    }
    return true;
}

void CopyEngine::setSourceFolder(const QString &folderWithSeparator, int fd)
{
    // The descriptor stays the walker's. The shared duplicate belonged to the previous folder and
    // is dropped.
    m_sourceFolder = folderWithSeparator;
    m_sourceFolderFd = fd;
    m_sourceShared.reset();
}

QByteArray CopyEngine::nameInTargetFolder(const QString &target) const
{
    if (m_targetLevels.empty())
        return {};
    const QString &folder = m_targetLevels.back().text;
    const qsizetype prefix = folder.size();
    // Only a target directly inside the innermost folder gets a name. For folder "/backup/docs/",
    // "/backup/docs/a.txt" gives "a.txt", while "/backup/docs/sub/a.txt" and "/backup/docs/" give
    // empty.
    if (target.size() <= prefix || !target.startsWith(folder) ||
        target.indexOf(QLatin1Char('/'), prefix) >= 0)
        return {};
    return FileAttributes::nativePath(target.mid(prefix));
}

QByteArray CopyEngine::nameInSourceFolder(const QString &source) const
{
    const qsizetype prefix = m_sourceFolder.size();
    // The same rule for the source, with empty also while no source folder is set.
    if (m_sourceFolderFd < 0 || source.size() <= prefix || !source.startsWith(m_sourceFolder) ||
        source.indexOf(QLatin1Char('/'), prefix) >= 0)
        return {};
    return FileAttributes::nativePath(source.mid(prefix));
}

CopyEngine::CopyPlace CopyEngine::placeOf(const QString &source, const QString &target) const
{
    CopyPlace place;
    place.sourceName = nameInSourceFolder(source);
    // A source outside the open folder is named by its full path, relative to AT_FDCWD.
    if (place.sourceName.isEmpty()) {
        place.sourceFd = AT_FDCWD;
        place.sourceName = FileAttributes::nativePath(source);
    } else {
        place.sourceFd = m_sourceFolderFd;
    }
    place.targetName = nameInTargetFolder(target);
    if (place.targetName.isEmpty()) {
        place.targetFd = AT_FDCWD;
        place.targetName = FileAttributes::nativePath(target);
    } else {
        const TargetLevel &folder = m_targetLevels.back();
        place.targetFd = folder.fd;
        // The innermost target folder is not open: `targetFd` stays -1 and `targetError` says why,
        // ENOENT when no error was recorded.
        if (folder.fd < 0)
            place.targetError = folder.error != 0 ? folder.error : ENOENT;
    }
    return place;
}

QString CopyEngine::sourceCallPath(const QString &source) const
{
    const QByteArray name = nameInSourceFolder(source);
    // Through the folder's descriptor when the file lies in the open source folder, else the given
    // path.
    return name.isEmpty() ? source : FileAttributes::pathThroughDescriptor(m_sourceFolderFd, name);
}

QString CopyEngine::targetCallPath(const QString &target) const
{
    const QByteArray name = nameInTargetFolder(target);
    // A target folder that is not open falls back to the plain path.
    if (name.isEmpty() || m_targetLevels.back().fd < 0)
        return target;
    return FileAttributes::pathThroughDescriptor(m_targetLevels.back().fd, name);
}

FileStat CopyEngine::statTarget(const QString &target, bool followLinks)
{
    const QByteArray name = nameInTargetFolder(target);
    if (name.isEmpty())
        return FileAttributes::stat(target, followLinks);
    const TargetLevel &folder = m_targetLevels.back();
    // The target folder is not open: the level's error is returned without touching the file
    // system.
    if (folder.fd < 0) {
        FileStat missing;
        missing.error = folder.error;
        return missing;
    }
    return FileAttributes::statAt(folder.fd, name, followLinks);
}

bool CopyEngine::ensureFolder(const QString &folder)
{
    // The innermost level's folder (its text is `folder` plus one "/", e.g. "/backup/docs" against
    // "/backup/docs/") is made through the tree; any other folder is made by path.
    if (!m_targetLevels.empty() && m_targetLevels.back().text.size() == folder.size() + 1 &&
        m_targetLevels.back().text.startsWith(folder))
        return ensureTargetFolder();
    return FileAttributes::makePath(FileAttributes::nativePath(folder));
}

void CopyEngine::folderError(const QString &path, int error, bool folder)
{
    // Two texts: a folder whose content was not saved, or a single entry that was not saved; both
    // count one run error.
    const QString text =
        (folder ? QStringLiteral(
                      "Impossible de lire le dossier \"%1\" : %2. Son contenu n'a pas été sauvegardé.")
                : QStringLiteral("Impossible de lire \"%1\" : %2. Il n'a pas été sauvegardé."))
            .arg(path, FileAttributes::systemErrorText(error));
    report(text, ReportLineKind::Error);
    trace(text, TraceKind::Error);
    ++m_rec.run.errors;
}

bool CopyEngine::sameDevice(const QString &, const FileStat &st, const QString &target)
{
    // "Same drive" is the same file system: the nearest existing folder above the target.
    if (!nameInTargetFolder(target).isEmpty()) {
        // The innermost open level's device decides; if no level is open the parents of the target
        // are tried by path.
        for (auto level = m_targetLevels.rbegin(); level != m_targetLevels.rend(); ++level) {
            struct stat s;
            if (level->fd >= 0 && ::fstat(level->fd, &s) == 0)
                return s.st_dev == st.device;
        }
    }
    QString folder = parentOf(target);
    // Climbs at most 4096 parents to the first existing folder; reaching "/" or "." without one
    // answers false.
    for (int guard = 0; guard < 4096; ++guard) {
        const FileStat f = FileAttributes::stat(folder, true);
        if (f.exists)
            return f.device == st.device;
        if (folder == QLatin1String("/") || folder == QLatin1String("."))
            return false;
        folder = parentOf(folder);
    }
    return false;
}

} // namespace sv::engine

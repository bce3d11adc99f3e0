#include "CopyEngine.h"

#include "CancelOptions.h"
#include "platform/Clock.h"
#include "DuvarelRec.h"
#include "FileCopy.h"
#include "SourceWalker.h"
#include "platform/FileNames.h"
#include "shared/FastReg.h"
#include "shared/SharedProcs.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace sv::engine {

const QString CopyEngine::kCancelMessage = QStringLiteral("Sauvegarde annulée par l'utilisateur.");

namespace {

// The event loop runs at most this often during a copy: often enough for the buttons to feel
// immediate, rarely enough to cost nothing against the copy itself.
constexpr qint64 kPumpIntervalMs = 8;
constexpr qint64 kIconIntervalMs = 5000;

std::function<int(const QString &, qint64)> &writeFailureSeam()
{
    static std::function<int(const QString &, qint64)> seam;
    return seam;
}

const QString kSourceOpenWarning = QStringLiteral("Impossible d'accèder à la source de copie \"%1\". Le "
                                                  "fichier est peut être ouvert par une autre application.");
const QString kTargetOpenWarning = QStringLiteral(
    "Impossible d'accèder à la destination de copie \"%1\".  Le fichier est peut être ouvert par une autre "
    "application.");
const QString kSourceOpenMessage = QStringLiteral("Impossible d'accèder au fichier source. Le disque source "
                                                  "n'est peut-être pas connecté, pas prêt, ou protégé "
                                                  "en écriture.");
const QString kTargetOpenMessage = QStringLiteral("Impossible d'accèder au fichier cible. Le disque cible "
                                                  "n'est peut-être pas connecté, plein, pas prêt, ou "
                                                  "protégé en écriture.");
const QString kWriteMessage = QStringLiteral(
    "L'écriture du fichier a été interrompue. La ressource cible a peut-être été deconnectée, éteinte, ou la "
    "connexion interrompue.");
const QString kSystemErrorFormat = QStringLiteral("%1 <br>Windows a renvoyé l'erreur suivante : %2.");
const QString kUnknownSize = QStringLiteral("Inconnue à ce stade.");

QString fileNameOf(const QString &path)
{
    return shared::LastPathComponent(path);
}

QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

void setSystemError(TCopyFileProc &state, int error, const QString &message, const QString &progress)
{
    state.error = true;
    state.errorCode = error;
    state.progress = progress;
    state.sizeText = kUnknownSize;
    state.message = kSystemErrorFormat.arg(message, FileAttributes::systemErrorText(error));
}

// The permission bits a fresh copy gets. With KeepAttr: the source's own bits. Without: never more
// open than the source (a private file stays private on the backup medium), the owner always able
// to read and write, no execute bits, and the user's umask applied as for any new file.
mode_t targetMode(const FileStat &source, bool keepAttr)
{
    if (keepAttr)
        return source.mode & 0777;
    static const mode_t mask = [] {
        const mode_t old = ::umask(022);
        ::umask(old);
        return old;
    }();
    return ((source.mode & 0666) | 0600) & ~mask;
}

// A hidden sibling of the target for the copy in progress. Short whatever the target's name, so
// that a name near the file-system limit still gets one.
QString temporarySibling(const QString &target)
{
    const QString name = fileNameOf(target).left(64);
    const quint32 r = QRandomGenerator::global()->generate();
    return parentOf(target) + QLatin1String("/.") + name + QLatin1String(".svtmp") + QString::number(r, 36);
}

} // namespace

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

CopyEngine::~CopyEngine()
{
    endTargetTree();
}

void CopyEngine::setWriteFailureSeam(std::function<int(const QString &, qint64)> seam)
{
    writeFailureSeam() = std::move(seam);
}

// --- run state ----------------------------------------------------------------------------------

// Report and trace lines name files: their escaped bytes and line breaks are shown as "\xE9", so a
// line stays one valid line whatever the names hold.
void CopyEngine::report(const QString &text, int kind)
{
    m_report->addLine(m_rec, platform::displayFileName(text), kind);
}

bool CopyEngine::tracing() const
{
    return m_rec.options.trace;
}

void CopyEngine::trace(const QString &text, int kind)
{
    if (tracing())
        m_report->trace(m_rec, platform::displayFileName(text), kind);
}

void CopyEngine::raise(const QString &message)
{
    if (m_raised.isEmpty())
        m_raised = message.isEmpty() ? kCancelMessage : message;
}

bool CopyEngine::shouldStop() const
{
    return !m_rec.run.isRunning() || !m_raised.isEmpty();
}

void CopyEngine::pumpEvents(bool force)
{
    if (!QCoreApplication::instance())
        return;
    if (!force && m_pumpTimer.isValid() && m_pumpTimer.elapsed() < kPumpIntervalMs)
        return;
    QCoreApplication::processEvents();
    m_pumpTimer.restart();
}

bool CopyEngine::waitWhilePaused()
{
    pumpEvents();
    while (m_rec.run.pauseRequested && !m_rec.run.cancelRequested) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return !m_rec.run.cancelRequested;
}

bool CopyEngine::folderCheckpoint()
{
    if (!waitWhilePaused()) {
        raise(kCancelMessage);
        return false;
    }
    return !shouldStop();
}

// --- selection and the up-to-date test ----------------------------------------------------------

bool CopyEngine::selectFile(const QString &source, const QString &fileName, const FileStat &st,
                            const QString &target)
{
    if (!m_selection->passes(source, fileName, st, target))
        return false;
    return needsCopy(source, st, target);
}

QString CopyEngine::zipTargetText(const QString &source) const
{
    const QString archive = m_hooks.archive ? m_hooks.archive->archiveName() : m_rec.options.zip.archiveName;
    return fileNameOf(source) + QLatin1Char('@') + archive;
}

bool CopyEngine::needsCopy(const QString &source, const FileStat &st, const QString &target)
{
    if (m_rec.force || m_rec.isNulTarget())
        return true; // nothing is kept for the NUL target, so nothing is ever up to date

    const bool encrypting = m_rec.options.encrypt.use;
    // Times are compared at the 2-second resolution the rules have always used; there is no other
    // tolerance.
    const auto byDateAndSize = [&](qint64 targetSize, qint64 targetSec) {
        const qint64 s = FileAttributes::evenSeconds(st.mtimeSec);
        const qint64 t = FileAttributes::evenSeconds(targetSec);
        if (targetSize == st.size && s == t)
            return false;
        if (m_rec.recopyIfDestModified)
            return s != t; // whichever side is newer
        return s >= t;     // a target newer than its source is left alone
    };

    bool copy = true;
    if (!m_rec.isZip()) {
        const FileStat t = statTarget(target, true);
        if (!t.exists)
            return true;
        if (m_rec.compareContents) {
            bool ok = false;
            bool equal = false;
            if (encrypting) {
                if (m_hooks.encryption)
                    equal = m_hooks.encryption->contentsEqual(sourceCallPath(source), targetCallPath(target),
                                                              &ok);
            } else {
                const QByteArray a = fileDigest(sourceCallPath(source));
                const QByteArray b = a.isEmpty() ? QByteArray() : fileDigest(targetCallPath(target));
                ok = !a.isEmpty() && !b.isEmpty();
                equal = ok && a == b;
            }
            if (!ok) {
                m_ui.copyWindow().addWarning(
                    QStringLiteral(
                        "Impossible de calculer la somme de contrôle pour %1. Le fichier doit être "
                        "ouvert. La copie est forcée.")
                        .arg(parentOf(source)));
            }
            copy = !ok || !equal;
        } else {
            qint64 targetSize = t.size;
            if (encrypting)
                targetSize = m_hooks.encryption ? m_hooks.encryption->plainSize(targetCallPath(target)) : -1;
            copy = byDateAndSize(targetSize, t.mtimeSec);
        }
    } else {
        qint64 entrySize = 0;
        qint64 entrySec = 0;
        if (m_hooks.archive && m_hooks.archive->findEntry(source, &entrySize, &entrySec)) {
            if (m_rec.compareContents)
                copy = !m_hooks.archive->entryIdentical(source);
            else
                copy = byDateAndSize(entrySize, entrySec);
        }
    }

    if (!copy) {
        enterForRestore(source, target);
        if (tracing())
            trace(QStringLiteral("\"%1\" est à jour et n'a pas besoin d'être copié").arg(source), TraceDone);
        if (reporting(ReportUpToDate))
            report(QStringLiteral("La destination est à jour. \"%1\" = \"%2\"")
                       .arg(source, m_rec.isZip() ? zipTargetText(source) : target),
                   ReportUpToDate);
    }
    return copy;
}

// --- file action ---------------------------------------------------------------------------------

void CopyEngine::enterForRestore(const QString &source, const QString &target)
{
    const QString error = m_hooks.restoreInfo->enterFile(m_rec, source, target);
    if (error.isEmpty())
        return;
    ++m_rec.run.errors;
    report(error, ReportError);
    trace(error, TraceError);
}

void CopyEngine::beginTargetTree(const QString &root)
{
    endTargetTree();
    TargetLevel level;
    level.text = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    level.name = FileAttributes::nativePath(root.isEmpty() ? QStringLiteral("/") : root);
    m_targetLevels.push_back(level);
    openTargetLevel(0);
}

void CopyEngine::enterTargetFolder(const QByteArray &name)
{
    if (m_targetLevels.empty())
        return;
    TargetLevel level;
    level.text = m_targetLevels.back().text + platform::decodeFileName(name) + QLatin1Char('/');
    level.name = name;
    m_targetLevels.push_back(level);
    openTargetLevel(m_targetLevels.size() - 1);
}

void CopyEngine::leaveTargetFolder()
{
    if (m_targetLevels.empty())
        return;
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
    if (level.fd >= 0)
        return;
    if (index == 0) {
        // The root is the folder the user chose: a link there is the user's own choice.
        level.fd = ::open(level.name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        level.error = level.fd < 0 ? errno : 0;
        return;
    }
    const TargetLevel &parent = m_targetLevels[index - 1];
    if (parent.fd < 0) {
        level.error = parent.error; // missing below a missing folder, blocked below a blocked one
        return;
    }
    level.fd = FileAttributes::openFolderAt(parent.fd, level.name, false);
    level.error = level.fd < 0 ? errno : 0;
    if (level.error == ENOTDIR || level.error == ELOOP) {
        // Something else stands where the backup keeps a folder. A link is never followed: the
        // backup would be written (or cleaned) wherever it points.
        const FileStat st = FileAttributes::statAt(parent.fd, level.name, false);
        if (st.isSymlink) {
            level.error = ELOOP;
            const QString folder = level.text.left(level.text.size() - 1);
            report(QStringLiteral("Le dossier de sauvegarde \"%1\" a été remplacé par un lien symbolique : "
                                  "le lien n'est pas suivi et les fichiers de ce dossier ne sont pas copiés.")
                       .arg(folder),
                   ReportError);
            trace(QStringLiteral("\"%1\" est un lien symbolique : il n'est pas suivi.").arg(folder),
                  TraceError);
        }
    }
}

bool CopyEngine::ensureTargetFolder()
{
    if (m_targetLevels.empty())
        return false;
    // The first level that is not open, from the top; every level below it is made in turn.
    std::size_t first = m_targetLevels.size();
    while (first > 0 && m_targetLevels[first - 1].fd < 0)
        --first;
    for (std::size_t i = first; i < m_targetLevels.size(); ++i) {
        TargetLevel &level = m_targetLevels[i];
        if (level.error != ENOENT)
            return false;
        if (i == 0) {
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
    m_sourceFolder = folderWithSeparator;
    m_sourceFolderFd = fd;
}

QByteArray CopyEngine::nameInTargetFolder(const QString &target) const
{
    if (m_targetLevels.empty())
        return {};
    const QString &folder = m_targetLevels.back().text;
    const qsizetype prefix = folder.size();
    if (target.size() <= prefix || !target.startsWith(folder) ||
        target.indexOf(QLatin1Char('/'), prefix) >= 0)
        return {};
    return FileAttributes::nativePath(target.mid(prefix));
}

QByteArray CopyEngine::nameInSourceFolder(const QString &source) const
{
    const qsizetype prefix = m_sourceFolder.size();
    if (m_sourceFolderFd < 0 || source.size() <= prefix || !source.startsWith(m_sourceFolder) ||
        source.indexOf(QLatin1Char('/'), prefix) >= 0)
        return {};
    return FileAttributes::nativePath(source.mid(prefix));
}

QString CopyEngine::sourceCallPath(const QString &source) const
{
    const QByteArray name = nameInSourceFolder(source);
    return name.isEmpty() ? source : FileAttributes::pathThroughDescriptor(m_sourceFolderFd, name);
}

QString CopyEngine::targetCallPath(const QString &target) const
{
    const QByteArray name = nameInTargetFolder(target);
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
    if (folder.fd < 0) {
        FileStat missing;
        missing.error = folder.error;
        return missing;
    }
    return FileAttributes::statAt(folder.fd, name, followLinks);
}

bool CopyEngine::ensureFolder(const QString &folder)
{
    if (!m_targetLevels.empty() && m_targetLevels.back().text.size() == folder.size() + 1 &&
        m_targetLevels.back().text.startsWith(folder))
        return ensureTargetFolder();
    return FileAttributes::makePath(FileAttributes::nativePath(folder));
}

void CopyEngine::folderError(const QString &path, int error, bool folder)
{
    const QString text =
        (folder ? QStringLiteral(
                      "Impossible de lire le dossier \"%1\" : %2. Son contenu n'a pas été sauvegardé.")
                : QStringLiteral("Impossible de lire \"%1\" : %2. Il n'a pas été sauvegardé."))
            .arg(path, FileAttributes::systemErrorText(error));
    report(text, ReportError);
    trace(text, TraceError);
    ++m_rec.run.errors;
}

bool CopyEngine::sameDevice(const QString &, const FileStat &st, const QString &target)
{
    // "Same drive" is the same file system: the nearest existing folder above the target.
    if (!nameInTargetFolder(target).isEmpty()) {
        for (auto level = m_targetLevels.rbegin(); level != m_targetLevels.rend(); ++level) {
            struct stat s;
            if (level->fd >= 0 && ::fstat(level->fd, &s) == 0)
                return s.st_dev == st.device;
        }
    }
    QString folder = parentOf(target);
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

bool CopyEngine::fileAction(const QString &source, const FileStat &st, const QString &target)
{
    TDuvarelRec &r = m_rec;
    if (r.run.cancelRequested) {
        raise(kCancelMessage);
        return false;
    }
    const bool nul = r.isNulTarget();
    const bool zip = r.isZip();

    if (!r.quiet && m_callbacks.perFileDisplay) {
        const QString text = r.fullNames ? source + QStringLiteral(" -> ") + target : source;
        m_callbacks.perFileDisplay(text, st.size);
    }
    if (!nul && !r.simulation && !zip)
        ensureFolder(parentOf(target));

    // With Simulation the file only counts for its folder: nothing is written, reported or
    // changed.
    if (r.simulation)
        return true;

    if (!nul && r.overwriteRO && !zip) {
        const FileStat t = statTarget(target, true);
        if (t.exists && t.isFile && FileAttributes::isReadOnly(t.mode))
            FileAttributes::setMode(targetCallPath(target), t.mode, true);
    }

    if (!nul) {
        bool moveMode = false;
        if (r.deleteSources && !zip && !statTarget(target, false).exists)
            moveMode = sameDevice(source, st, target);
        m_openedSource.reset();
        const CopyOutcome outcome = copyWithRetries(source, st, target, moveMode);
        if (outcome == CopyOutcome::Copied) {
            if (tracing())
                trace(QStringLiteral("\"%1\" a été copié ou ajouté au ZIP avec succès").arg(source),
                      TraceCopied);
            enterForRestore(source, target);
        } else {
            trace(QStringLiteral("\"%1\" n'a pu être copié.").arg(source), TraceError);
            report(QStringLiteral("Erreur fatale lors de la copie de \"%1\" vers \"%2\"").arg(source, target),
                   ReportError);
            if (outcome == CopyOutcome::Skipped) {
                raise(kCancelMessage);
                return false;
            }
            if (!r.continueOnError) {
                if (!r.silent && m_callbacks.errorDisplay)
                    m_callbacks.errorDisplay(QStringLiteral("Erreur fatale lors de la copie de \"") + source +
                                             QStringLiteral("\"."));
                r.run.state = CopyFatalError;
            }
            return false;
        }
    }

    if (reporting(ReportCopied))
        report(QStringLiteral("\"%1\" -> \"%2\".").arg(source, zip ? zipTargetText(source) : target),
               ReportCopied);

    // The stamp records the source as it was when its copy began: a change made during the copy
    // keeps the bit, so the next backup takes the file again.
    if (!nul && r.archAttrReset) {
        if (m_openedSource)
            FileAttributes::clearArchiveBit(source, *m_openedSource);
        else
            FileAttributes::clearArchiveBit(source);
    }

    // A source is only ever deleted once its copy exists: never for the NUL target, which keeps
    // nothing anywhere.
    if (r.deleteSources && !nul && FileAttributes::stat(sourceCallPath(source), false).exists) {
        if (zip)
            r.run.pendingDeletions.append(source);
        else
            deleteSourceFile(source, target);
    }
    return true;
}

bool CopyEngine::deleteSourceFile(const QString &source, const QString &target)
{
    for (;;) {
        if (::unlink(FileAttributes::nativePath(sourceCallPath(source)).constData()) == 0 || errno == ENOENT)
            return true;
        if (m_rec.silent || !m_callbacks.prompt) {
            report(QStringLiteral("Impossible de supprimer le fichier \"%1\".").arg(source), ReportError);
            return false;
        }
        const int answer = m_callbacks.prompt(PromptSourceNotDeleted, target);
        if (answer == PromptAnswerCancel) {
            m_rec.run.state = CopyCancelled;
            if (m_callbacks.copyStart && !m_rec.silent)
                m_callbacks.copyStart(2);
            return false;
        }
        if (answer == PromptAnswerIgnore)
            return false;
    }
}

// --- copy with retries ---------------------------------------------------------------------------

int CopyEngine::askErrorChoice(const TCopyFileProc &state, int attemptsLeft)
{
    const TErrorOptions &o = m_rec.options.errors;
    // Silent runs log and skip their errors instead of asking.
    if (m_rec.silent)
        return DialogIgnore;
    if (o.mode == ErrorMode::NoMessage)
        return o.defaultAction;
    return m_ui.errorPrompt(state, attemptsLeft, o);
}

CopyOutcome CopyEngine::copyWithRetries(const QString &source, const FileStat &st, const QString &target,
                                        bool moveMode)
{
    CopyWindow &window = m_ui.copyWindow();
    const TErrorOptions &options = m_rec.options.errors;
    TCopyFileProc state;
    for (int attempt = 1;; ++attempt) {
        window.refresh();
        if (attempt > 1 && m_rec.log.level == ReportMaximal)
            report(QStringLiteral("Erreur. Retente la copie pour \"%1\" -> \"%2\" (%3).")
                       .arg(source, target)
                       .arg(attempt - 1),
                   ReportError);
        if (m_rec.run.cancelRequested)
            return CopyOutcome::Skipped;

        if (m_rec.options.cacheReg.showIcons && window.isShown()) {
            const qint64 now = Clock::elapsedMs();
            if (m_lastIconMs < 0 || now - m_lastIconMs >= kIconIntervalMs) {
                window.showFileIcon(source);
                m_lastIconMs = now;
            }
        }

        state = TCopyFileProc();
        state.source = source;
        state.target = target;
        state.size = st.size;
        if (!m_rec.isZip()) {
            rawCopy(source, st, target, state);
            if (moveMode && !state.error && !state.skipped)
                ::unlink(FileAttributes::nativePath(sourceCallPath(source)).constData());
        } else if (m_hooks.archive) {
            if (m_hooks.archive->addFile(source, state)) {
                ++m_rec.run.filesCopied;
                if (m_rec.options.zip.realTime)
                    m_hooks.archive->compressNow();
            } else if (!state.error && !state.skipped) {
                state.error = true;
                state.errorCode = -1;
            }
        } else {
            state.error = true;
            state.errorCode = -1;
        }

        if (state.skipped)
            return CopyOutcome::Skipped;
        if (!state.error)
            break;
        // Access refused: with IgnoreSysShared the file is given up at once, without a prompt.
        if ((state.errorCode == EACCES || state.errorCode == EPERM) && options.ignoreSysShared) {
            ++m_rec.run.errors;
            return CopyOutcome::Error;
        }
        if (attempt == 1 && options.execCmdOnError && m_hooks.errorCommand)
            m_hooks.errorCommand->run(m_rec, options.cmdLine);

        const int choice = askErrorChoice(state, options.retries - attempt);
        if (choice == DialogAbort) {
            state.skipped = true;
            m_rec.run.cancelRequested = true;
            return CopyOutcome::Skipped;
        }
        if (choice == DialogRetry && attempt < options.retries)
            continue;
        ++m_rec.run.errors;
        return CopyOutcome::Error;
    }

    if (window.isShown())
        window.fileCopied(state.size);
    return CopyOutcome::Copied;
}

// --- raw copy ------------------------------------------------------------------------------------

QByteArray CopyEngine::fileDigest(const QString &path)
{
    const int fd = ::open(FileAttributes::nativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    struct stat s;
    if (::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) {
        ::close(fd);
        return {};
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    static std::vector<char> buffer(kFileCopyBlockSize);
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return {};
        }
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.data(), n));
        pumpEvents();
    }
    ::close(fd);
    return hash.result();
}

void CopyEngine::rawCopy(const QString &source, const FileStat &st, const QString &target,
                         TCopyFileProc &state)
{
    CopyWindow &window = m_ui.copyWindow();
    state.source = source;
    state.target = target;
    state.size = st.size;

    // O_NONBLOCK: should the entry have been replaced by a FIFO since the walk saw it, the open
    // returns at once instead of waiting for a writer; fstat then refuses anything but a file.
    // Opened by name in the folder the walker holds open, so that no path length limits the depth.
    const QByteArray sourceName = nameInSourceFolder(source);
    const int in =
        sourceName.isEmpty()
            ? ::open(FileAttributes::nativePath(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)
            : ::openat(m_sourceFolderFd, sourceName.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat inStat;
    if (in < 0 || ::fstat(in, &inStat) != 0 || !S_ISREG(inStat.st_mode)) {
        const int error = in < 0 ? errno : EINVAL;
        if (in >= 0)
            ::close(in);
        window.addWarning(kSourceOpenWarning.arg(fileNameOf(source)));
        setSystemError(state, error, kSourceOpenMessage, QStringLiteral("0"));
        return;
    }
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
    const FileStat opened = FileAttributes::fromStat(inStat);
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);

    // A read-only target is not replaced unless OverwriteRO made it writable first: the read-only
    // mark keeps protecting a backup copy as it always did.
    const FileStat existing = statTarget(target, false);
    int createError = 0;
    if (existing.exists && !existing.isSymlink && FileAttributes::isReadOnly(existing.mode))
        createError = EACCES;
    else if (existing.exists && existing.isDir)
        createError = EISDIR;

    // Inside the open target folder the copy is created, renamed and discarded by name. A target
    // folder that could not be made or opened (a link in its place is never followed) is the
    // error of each of its files.
    const QByteArray targetName = nameInTargetFolder(target);
    int folderFd = AT_FDCWD;
    if (!targetName.isEmpty()) {
        folderFd = m_targetLevels.back().fd;
        if (folderFd < 0 && createError == 0)
            createError = m_targetLevels.back().error != 0 ? m_targetLevels.back().error : ENOENT;
    }
    const qsizetype folderPrefix = targetName.isEmpty() ? 0 : m_targetLevels.back().text.size();
    const auto atPath = [&](const QString &path) {
        return FileAttributes::nativePath(path.mid(folderPrefix));
    };
    QString temp;
    int out = -1;
    if (createError == 0) {
        for (int tries = 0; tries < 8 && out < 0; ++tries) {
            temp = temporarySibling(target);
            out = ::openat(folderFd, atPath(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (out < 0 && errno != EEXIST)
                break;
        }
        if (out < 0)
            createError = errno;
    }
    if (out < 0) {
        ::close(in);
        window.addWarning(kTargetOpenWarning.arg(fileNameOf(target)));
        setSystemError(state, createError, kTargetOpenMessage, QStringLiteral("0"));
        return;
    }
    const QByteArray nativeTemp = atPath(temp);
    // The calls that only take a path reach the copy through the folder's descriptor.
    const QString tempCallPath =
        folderFd == AT_FDCWD ? temp : FileAttributes::pathThroughDescriptor(folderFd, nativeTemp);
    const auto discard = [&] {
        if (out >= 0)
            ::close(out);
        out = -1;
        ::unlinkat(folderFd, nativeTemp.constData(), 0);
    };

    const auto &seam = writeFailureSeam();
    FileCopySteps steps;
    if (seam)
        steps.writeFault = [&](qint64 copied) { return seam(target, copied); };
    int lastPercent = -1;
    steps.afterBlock = [&](qint64 copied) {
        const int percent = st.size > 0 ? static_cast<int>(qMin<qint64>(100, copied * 100 / st.size)) : 100;
        if (percent != lastPercent) {
            window.setFilePercent(percent);
            lastPercent = percent;
        }
        window.refresh();
        return waitWhilePaused();
    };
    const FileCopyResult copy =
        waitWhilePaused() ? copyFileBlocks(in, out, steps) : FileCopyResult{FileCopyResult::Outcome::Stopped};
    switch (copy.outcome) {
    case FileCopyResult::Outcome::Complete:
        break; // the whole current content was copied
    case FileCopyResult::Outcome::Stopped:
        state.skipped = true;
        break;
    case FileCopyResult::Outcome::ReadFailed:
        window.addWarning(kSourceOpenWarning.arg(fileNameOf(source)));
        setSystemError(state, copy.error, kSourceOpenMessage, QStringLiteral("0"));
        break;
    case FileCopyResult::Outcome::WriteFailed: {
        const int percent =
            st.size > 0 ? static_cast<int>(qMin<qint64>(100, copy.copied * 100 / st.size)) : 0;
        setSystemError(state, copy.error, kWriteMessage, QString::number(percent) + QStringLiteral(" %"));
        state.sizeText = shared::FormatSize(st.size);
        break;
    }
    }
    ::close(in);

    if (state.error || state.skipped) {
        discard();
        return;
    }
    // Times, then the archive stamp (it records the final size and time), then the permissions
    // (a read-only copy could not be stamped afterwards). Linux has no settable creation time. A
    // plain copy is finished through its open descriptor, which spares three path lookups per
    // file; verification and encryption read and rewrite the file by name, so then it is finished
    // by name once they are done.
    const mode_t mode = targetMode(st, m_rec.keepAttr);
    const bool stampCopy = m_rec.keepAttr && m_rec.archiveReset;
    const bool finishOnDescriptor = !m_rec.verify && !m_rec.options.encrypt.use;
    if (finishOnDescriptor && !finishOpenCopy(out, st, stampCopy, mode))
        window.addWarning(
            QStringLiteral("Impossible de rétablir la date pour \"%1\".").arg(fileNameOf(source)));
    if (::close(out) != 0) {
        out = -1;
        setSystemError(state, errno, kWriteMessage, QStringLiteral("100 %"));
        discard();
        return;
    }
    out = -1;

    if (m_rec.verify && FileAttributes::stat(sourceCallPath(source), true).exists) {
        const QByteArray copied = fileDigest(tempCallPath);
        const QByteArray original = copied.isEmpty() ? QByteArray() : fileDigest(sourceCallPath(source));
        if (copied.isEmpty() || original.isEmpty()) {
            window.addWarning(
                QStringLiteral("Impossible de vérifier \"%1\". Le fichier doit être ouvert. La copie "
                               "est considérée comme bonne.")
                    .arg(fileNameOf(target)));
        } else if (copied != original) {
            state.error = true;
            state.errorCode = -1;
            state.progress = QStringLiteral("100 %");
            state.sizeText = shared::FormatSize(st.size);
            state.message = QStringLiteral("La somme de contrôle MD5 n'est pas correcte.");
            discard();
            return;
        }
    }

    if (m_rec.options.encrypt.use) {
        // Never let a plain copy take the target's name when the job asks for encryption.
        QString error;
        qint64 encryptedSize = 0;
        if (m_hooks.encryption)
            error = m_hooks.encryption->encryptInPlace(tempCallPath, &encryptedSize);
        else
            error = QStringLiteral(
                "Le chiffrement du fichier est impossible : le module de chiffrement n'est pas "
                "disponible.");
        if (!error.isEmpty()) {
            state.error = true;
            state.errorCode = -1;
            state.progress = QStringLiteral("100 %");
            state.sizeText = shared::FormatSize(st.size);
            state.message = error;
            discard();
            return;
        }
        state.size = encryptedSize;
    }

    if (!finishOnDescriptor) {
        if (!FileAttributes::copyTimes(tempCallPath, st))
            window.addWarning(
                QStringLiteral("Impossible de rétablir la date pour \"%1\".").arg(fileNameOf(source)));
        // KeepAttr gives the copy the source's attributes, ArchiveReset without the archive bit.
        if (stampCopy)
            FileAttributes::clearArchiveBit(tempCallPath);
        FileAttributes::setMode(tempCallPath, mode);
    }

    if (::renameat(folderFd, nativeTemp.constData(), folderFd, atPath(target).constData()) != 0) {
        const int error = errno;
        window.addWarning(kTargetOpenWarning.arg(fileNameOf(target)));
        setSystemError(state, error, kTargetOpenMessage, QStringLiteral("100 %"));
        ::unlinkat(folderFd, nativeTemp.constData(), 0);
        return;
    }

    ++m_rec.run.filesCopied;
    m_openedSource = opened;
    state.size = st.size;
    state.progress = QStringLiteral("100 %");
}

// --- mirror clean-up and deletion ----------------------------------------------------------------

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
        m_ui.showWait(6);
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
    report(text, ReportError);
    trace(text, TraceError);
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
                report(line, ReportObsolete);
                trace(line, TraceError);
            }
        } else {
            // Files and links alike (a link is removed itself, never followed).
            ++count.files;
            if (obsolete) {
                ++count.obsolete;
                if (!dryRun && ::unlinkat(targetFd, raw.constData(), 0) == 0) {
                    const QString line =
                        QStringLiteral("\"%1\" a été supprimé car il était obsolète.").arg(targetBase + name);
                    report(line, ReportObsolete);
                    trace(line, TraceError);
                }
            }
        }
        pumpEvents();
    }
}

// --- run copy ------------------------------------------------------------------------------------

QString CopyEngine::displayTarget() const
{
    if (!m_rec.isZip())
        return m_rec.destination;
    QString folder = m_rec.destination;
    while (folder.endsWith(QLatin1Char('/')) && folder.size() > 1)
        folder.chop(1);
    const QString archive = m_hooks.archive ? m_hooks.archive->archiveName() : m_rec.options.zip.archiveName;
    return folder + QLatin1Char('/') + archive;
}

int CopyEngine::runSources()
{
    TDuvarelRec &r = m_rec;
    const QStringList sources = sourceFolders(r);
    QString dest = r.destination.trimmed();
    while (dest.size() > 1 && (dest.endsWith(QLatin1Char('/')) || dest.endsWith(QLatin1Char('\\'))))
        dest.chop(1);
    for (const QString &source : sources) {
        if (!r.run.isRunning())
            break;
        m_raised.clear();
        if (r.isZip() && m_hooks.archive)
            m_hooks.archive->announceSource(source);
        r.run.filesProcessed += m_walker->walkFolder(source, dest, QString(), true);
        if (!hasRaised() && r.run.isRunning()) {
            if (r.method == CopyMethod::Mirror && !r.isNulTarget())
                mirrorCleanup(dest + QLatin1Char('/') + shared::LastPathComponent(source), source);
            else if (r.method == CopyMethod::Synchronize && !r.isZip() && !r.isNulTarget())
                r.run.filesProcessed += m_walker->walkFolder(dest, source, QString(), true);
        }
        if (hasRaised()) {
            report(m_raised, ReportPlain);
            r.run.state = CopyStoppedInWalk;
        }
    }
    return r.run.state;
}

int CopyEngine::runCopy()
{
    TDuvarelRec &r = m_rec;
    r.run.errors = 0;
    if (!r.silent && m_callbacks.copyStart)
        m_callbacks.copyStart(0);
    r.run.pendingDeletions.clear();
    if (r.waitBeforeStart && m_callbacks.prompt)
        m_callbacks.prompt(PromptBeforeStart, QString());

    const QString sourcesText = shared::ListToSentence(r.source);
    report(QStringLiteral("Début de copie : \"%1\" -> \"%2\" (Dossier courant : \"%3\").")
               .arg(sourcesText, displayTarget(), QDir::currentPath()),
           ReportBegin);
    if (!r.silent && m_callbacks.copyStart)
        m_callbacks.copyStart(1);
    r.run.state = CopyRunning;
    r.run.filesCopied = 0;
    r.run.errors = 0;
    r.run.filesProcessed = 0;
    m_previousFileLimit = FileAttributes::raiseOpenFileLimit();
    const auto restoreLimit =
        qScopeGuard([this] { FileAttributes::restoreOpenFileLimit(m_previousFileLimit); });

    if (r.isZip()) {
        // The archive module rebuilds the archive from nothing when the target is to be emptied,
        // and the new archive replaces the old one only once it is saved: deleting it here would
        // leave no backup at all if this run fails.
        trace(QStringLiteral("Suppression de l'archive ZIP source si nécessaire"), TracePhase);
        trace(QStringLiteral("Initialisation du gestionnaire ZIP"), TracePhase);
        const QString error = m_hooks.archive ? m_hooks.archive->open(r)
                                              : QStringLiteral("Le module ZIP n'est pas disponible.");
        if (!error.isEmpty()) {
            r.run.state = CopyZipOpenFailed;
            return CopyZipOpenFailed;
        }
    }

    runSources();

    if (r.isZip() && m_hooks.archive) {
        trace(QStringLiteral("Arret du gestionnaire ZIP"), TracePhase);
        // A save that failed is an error of the run, not a cancellation by the user.
        m_archiveSaved = m_hooks.archive->close();
        if (!m_archiveSaved)
            r.run.state = m_hooks.archive->closeError().isEmpty() ? CopyCancelled : CopyFatalError;
    }

    finishRun();

    if (r.run.state == CopyRunning)
        return r.run.errors > 0 ? CopyFatalError : CopySucceeded;
    return r.run.state;
}

void CopyEngine::finishRun()
{
    TDuvarelRec &r = m_rec;
    TSvData &o = r.options;
    if (r.run.state == CopyCancelled || r.run.state == CopyStoppedInWalk) {
        trace(QStringLiteral("Affichage de la fenêtre d'annulation"), TracePhase);
        applyCancelChoices(m_ui.cancelWindow(r), r);
        if (o.internal.cancelDeleteArchive && !o.zip.finalArchivePath.isEmpty() &&
            QFileInfo(o.zip.finalArchivePath).isFile())
            QFile::remove(o.zip.finalArchivePath);
    } else if (r.isZip() && r.deleteSources && m_archiveSaved) {
        // The archive is closed and saved: the moved sources may go now, never before.
        for (const QString &file : std::as_const(r.run.pendingDeletions))
            ::unlink(FileAttributes::nativePath(file).constData());
    }
    r.run.pendingDeletions.clear();

    if (m_hooks.registry)
        m_hooks.registry->run(r);
    trace(QStringLiteral("Déchargement du module de restauration"), TracePhase);
    m_hooks.restoreInfo->close(r);
    if (m_callbacks.endNotification)
        m_callbacks.endNotification(r.run.filesProcessed);

    trace(QStringLiteral("Préparation du rapport"), TracePhase);
    TCopySummary &summary = o.summary;
    summary.description = o.info.description;
    summary.jobFileName = o.internal.jobFileName;
    summary.target = displayTarget();
    summary.sources = r.source;
    summary.currentFolder = QDir::currentPath();
    summary.filesCopied = r.run.filesCopied;
    summary.errors = r.run.errors;
    summary.filesProcessed = r.run.filesProcessed;

    report(QStringLiteral("Fin de copie : %1 -> %2.  %3 fichiers copiés. %4 erreurs. %5 fichiers traités. %6")
               .arg(shared::ListToSentence(r.source), displayTarget())
               .arg(r.run.filesCopied)
               .arg(r.run.errors)
               .arg(r.run.filesProcessed)
               .arg(shared::FormatDuration(o.internal.startTime, Clock::now())),
           ReportEnd);

    double rate = 100.0;
    if (r.run.filesProcessed != 0)
        rate = static_cast<double>(r.run.filesCopied) / r.run.filesProcessed * 100.0;
    summary.successRate = qMin(rate, 100.0);

    trace(QStringLiteral("Génération du rapport"), TracePhase);
    QString closing;
    if (r.run.state == CopyRunning)
        closing = r.run.errors > 0 ? QStringLiteral("Il y a eu des erreurs.")
                                   : QStringLiteral("Aucune erreur n'est survenue durant la copie.");
    else if (r.run.state == CopyCancelled || r.run.state == CopyStoppedInWalk)
        closing = QStringLiteral("L'utilisateur a annulé la copie.");
    else
        closing = QStringLiteral("Des erreurs sont survenues devant la copie.");
    m_report->finish(r, closing);
}

} // namespace sv::engine

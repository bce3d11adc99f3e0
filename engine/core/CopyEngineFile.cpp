// The copy of one file: the file action of a selected file, its copy with retries and the error
// choice, and the raw copy through a temporary name.
#include "CopyEngine.h"
#include "CopyEnginePaths.h"
#include "CopyWorkers.h"
#include "DuvarelRec.h"
#include "FileCopy.h"
#include "platform/Clock.h"
#include "shared/SharedProcs.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sv::engine {

using namespace copypaths;

namespace {

// The copy window's file icon changes at most this often: fetching an icon costs more than a small
// file's copy.
constexpr qint64 kIconIntervalMs = 5000;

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

void setSystemError(TCopyFileProc &state, int error, const QString &message, const QString &progress)
{
    state.error = true;
    state.errorCode = error;
    state.progress = progress;
    state.sizeText = kUnknownSize;
    state.message = kSystemErrorFormat.arg(message, FileAttributes::systemErrorText(error));
}

} // namespace

// --- file action ---------------------------------------------------------------------------------

bool CopyEngine::fileAction(const QString &source, const FileStat &st, const QString &target)
{
    TDuvarelRec &r = m_rec;
    if (r.run.cancelRequested) {
        recordStopReason(kCancelMessage);
        return false;
    }
    const bool nul = r.isNulTarget();
    const bool zip = r.isZip();

    // A copy handed to the workers is announced when it is collected: each announcement comes
    // right before the counters of its own file move, as on the plain path.
    if (!m_workers)
        announceFile(source, target, st.size);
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

    if (nul)
        return afterCopy(source, target, std::nullopt);
    bool moveMode = false;
    if (r.deleteSources && !zip && !statTarget(target, false).exists)
        moveMode = sameDevice(source, st, target);
    if (m_workers) {
        switch (submitCopy(source, st, target)) {
        case Submission::Submitted:
            return true; // counted now; a copy that fails is taken back from the count
        case Submission::Dropped:
            return false;
        case Submission::NotPooled:
            drainCopies(); // a plain copy comes after every copy handed over before it
            announceFile(source, target, st.size);
            break;
        }
    }
    m_openedSource.reset();
    return afterCopy(source, target, copyWithRetries(source, st, target, moveMode));
}

void CopyEngine::announceFile(const QString &source, const QString &target, qint64 size)
{
    if (m_rec.quiet || !m_callbacks.perFileDisplay)
        return;
    m_callbacks.perFileDisplay(m_rec.fullNames ? source + QStringLiteral(" -> ") + target : source, size);
}

bool CopyEngine::afterCopy(const QString &source, const QString &target, std::optional<CopyOutcome> outcome)
{
    TDuvarelRec &r = m_rec;
    const bool nul = !outcome;
    const bool zip = r.isZip();
    if (outcome) {
        if (*outcome == CopyOutcome::Copied) {
            if (tracing())
                trace(QStringLiteral("\"%1\" a été copié ou ajouté au ZIP avec succès").arg(source),
                      TraceKind::Copied);
            enterForRestore(source, target);
        } else {
            trace(QStringLiteral("\"%1\" n'a pu être copié.").arg(source), TraceKind::Error);
            report(QStringLiteral("Erreur fatale lors de la copie de \"%1\" vers \"%2\"").arg(source, target),
                   ReportLineKind::Error);
            if (*outcome == CopyOutcome::Skipped) {
                recordStopReason(kCancelMessage);
                return false;
            }
            if (!r.continueOnError) {
                if (!r.silent && m_callbacks.errorDisplay)
                    m_callbacks.errorDisplay(QStringLiteral("Erreur fatale lors de la copie de \"") + source +
                                             QStringLiteral("\"."));
                r.run.state = CopyRunState::FatalError;
            }
            return false;
        }
    }

    if (reporting(ReportLineKind::Copied))
        report(QStringLiteral("\"%1\" -> \"%2\".").arg(source, zip ? zipTargetText(source) : target),
               ReportLineKind::Copied);

    // The stamp records the source as it was when its copy began: a change made during the copy
    // keeps the bit, so the next backup takes the file again.
    if (!nul && r.clearSourceArchiveBit) {
        if (m_sourceStamped)
            ; // stamped by the worker that made the copy, through the file it read
        else if (m_openedSource)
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
            report(QStringLiteral("Impossible de supprimer le fichier \"%1\".").arg(source),
                   ReportLineKind::Error);
            return false;
        }
        const int answer = m_callbacks.prompt(PromptSourceNotDeleted, target);
        if (answer == PromptAnswerCancel) {
            m_rec.run.state = CopyRunState::Cancelled;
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
                                        bool moveMode, PooledCopy *pooled)
{
    // The retries of a copy made by a worker go through the folders that copy kept: the walk may
    // have left them since.
    CopyPlace pooledPlace;
    if (pooled) {
        pooledPlace.sourceFd = pooled->sourceFolder->fd();
        pooledPlace.sourceName = pooled->sourceName;
        pooledPlace.targetFd = pooled->targetFolder->fd();
        pooledPlace.targetName = pooled->targetName;
    }
    CopyWindow &window = m_ui.copyWindow();
    const TErrorOptions &options = m_rec.options.errors;
    TCopyFileProc state;
    for (int attempt = 1;; ++attempt) {
        window.refresh();
        if (attempt > 1 && m_rec.log.level == ReportMaximal)
            report(QStringLiteral("Erreur. Retente la copie pour \"%1\" -> \"%2\" (%3).")
                       .arg(source, target)
                       .arg(attempt - 1),
                   ReportLineKind::Error);
        // A copy a worker already renamed over its target is in the backup, cancelled or not.
        if (m_rec.run.cancelRequested && !(pooled && attempt == 1 && pooled->committed))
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
        if (pooled && attempt == 1) {
            takePooledResult(*pooled, state);
        } else if (!m_rec.isZip()) {
            rawCopy(source, st, target, state, pooled ? &pooledPlace : nullptr);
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

void CopyEngine::takePooledResult(PooledCopy &job, TCopyFileProc &state)
{
    using Failure = PooledCopy::Failure;
    CopyWindow &window = m_ui.copyWindow();
    const FileStat &st = job.st;
    // The same warnings and error texts, in the same order, as the plain path's raw copy.
    switch (job.failure) {
    case Failure::None:
        break;
    case Failure::SourceOpen:
    case Failure::Read:
        window.addWarning(kSourceOpenWarning.arg(fileNameOf(state.source)));
        setSystemError(state, job.error, kSourceOpenMessage, QStringLiteral("0"));
        return;
    case Failure::TargetOpen:
        window.addWarning(kTargetOpenWarning.arg(fileNameOf(state.target)));
        setSystemError(state, job.error, kTargetOpenMessage, QStringLiteral("0"));
        return;
    case Failure::Write: {
        const int percent =
            st.size > 0 ? static_cast<int>(qMin<qint64>(100, job.copiedAtFailure * 100 / st.size)) : 0;
        setSystemError(state, job.error, kWriteMessage, QString::number(percent) + QStringLiteral(" %"));
        state.sizeText = shared::FormatSize(st.size);
        return;
    }
    case Failure::Close:
    case Failure::Rename:
        if (job.timesFailed)
            window.addWarning(
                QStringLiteral("Impossible de rétablir la date pour \"%1\".").arg(fileNameOf(state.source)));
        if (job.failure == Failure::Close) {
            setSystemError(state, job.error, kWriteMessage, QStringLiteral("100 %"));
            return;
        }
        window.addWarning(kTargetOpenWarning.arg(fileNameOf(state.target)));
        setSystemError(state, job.error, kTargetOpenMessage, QStringLiteral("100 %"));
        return;
    }
    if (!job.committed) {
        state.skipped = true; // stopped by a cancellation
        return;
    }
    if (job.timesFailed)
        window.addWarning(
            QStringLiteral("Impossible de rétablir la date pour \"%1\".").arg(fileNameOf(state.source)));
    ++m_rec.run.filesCopied;
    m_openedSource = job.opened;
    m_sourceStamped = job.stampSource;
    state.size = st.size;
    state.progress = QStringLiteral("100 %");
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
                         TCopyFileProc &state, const CopyPlace *place)
{
    CopyWindow &window = m_ui.copyWindow();
    state.source = source;
    state.target = target;
    state.size = st.size;

    // Both sides are named through their folders' descriptors: the folders the walk holds open,
    // or those a copy collected later kept for itself; by path only when neither applies.
    const CopyPlace here = place ? *place : placeOf(source, target);
    // O_NONBLOCK: should the entry have been replaced by a FIFO since the walk saw it, the open
    // returns at once instead of waiting for a writer; fstat then refuses anything but a file.
    // Opened by name in the folder the walker holds open, so that no path length limits the depth.
    const int in = ::openat(here.sourceFd, here.sourceName.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat inStat;
    if (in < 0 || ::fstat(in, &inStat) != 0 || !S_ISREG(inStat.st_mode)) {
        const int error = in < 0 ? errno : EINVAL;
        if (in >= 0)
            ::close(in);
        window.addWarning(kSourceOpenWarning.arg(fileNameOf(source)));
        setSystemError(state, error, kSourceOpenMessage, QStringLiteral("0"));
        return;
    }
    // No other status flag was asked for: one call clears O_NONBLOCK.
    ::fcntl(in, F_SETFL, 0);
    const FileStat opened = FileAttributes::fromStat(inStat);
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);

    // A read-only target is not replaced unless OverwriteRO made it writable first: the read-only
    // mark keeps protecting a backup copy as it always did.
    int createError = here.targetError;
    const FileStat existing =
        createError != 0 ? FileStat() : FileAttributes::statAt(here.targetFd, here.targetName, false);
    if (existing.exists && !existing.isSymlink && FileAttributes::isReadOnly(existing.mode))
        createError = EACCES;
    else if (existing.exists && existing.isDir)
        createError = EISDIR;

    // Inside the open target folder the copy is created, renamed and discarded by name. A target
    // folder that could not be made or opened (a link in its place is never followed) is the
    // error of each of its files.
    const int folderFd = here.targetFd;
    const qsizetype folderPrefix = folderFd == AT_FDCWD ? 0 : target.lastIndexOf(QLatin1Char('/')) + 1;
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

    const auto &fault = m_hooks.writeFault;
    FileCopySteps steps;
    if (fault)
        steps.writeFault = [&](qint64 copied) { return fault(target, copied); };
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
    const bool stampCopy = m_rec.keepAttr && m_rec.clearCopyArchiveBit;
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

    const QString sourcePath = here.sourceFd == AT_FDCWD
                                   ? source
                                   : FileAttributes::pathThroughDescriptor(here.sourceFd, here.sourceName);
    if (m_rec.verify && FileAttributes::stat(sourcePath, true).exists) {
        const QByteArray copied = fileDigest(tempCallPath);
        const QByteArray original = copied.isEmpty() ? QByteArray() : fileDigest(sourcePath);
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

    if (::renameat(folderFd, nativeTemp.constData(), folderFd, here.targetName.constData()) != 0) {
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

} // namespace sv::engine

// The copy engine's side of the copy workers: which copies go to them, how they are handed over,
// and how their results are collected on the main thread in the walk's order.
#include "CopyEngine.h"
#include "CopyEnginePaths.h"
#include "CopyWorkers.h"
#include "DuvarelRec.h"

#include <QScopedValueRollback>
#include <cstdlib>

namespace sv::engine {

using namespace copypaths;

namespace {

// Files in flight per worker: enough to keep the workers busy while the walk decides the next
// files, few enough that the descriptors and the work lost to a cancellation stay small.
constexpr int kFilesInFlightPerWorker = 8;

// How long the main thread waits for a copy before it lets the event loop run again.
constexpr int kCollectWaitMs = 8;

} // namespace

bool CopyEngine::poolApplies() const
{
    const TDuvarelRec &r = m_rec;
    // Moving, verifying and encrypting read or change files by name after the copy, an archive
    // and the NUL target have no copies to make, and a run that stops at its first error must
    // not have begun the files after it: all of them take the plain path.
    return !r.isZip() && !r.isNulTarget() && !r.simulation && !r.deleteSources && !r.verify &&
           !r.options.encrypt.use && r.continueOnError && !m_hooks.writeFault;
}

void CopyEngine::startWorkers()
{
    int workers = m_workerCount;
    if (workers < 0) {
        bool ok = false;
        const int forced = qEnvironmentVariableIntValue("SV_COPY_WORKERS", &ok);
        workers = ok ? qBound(0, forced, 16) : CopyWorkers::automaticCount();
    }
    if (workers > 0 && poolApplies())
        m_workers =
            std::make_unique<CopyWorkers>(workers, workers * kFilesInFlightPerWorker, m_workerBlockHook);
}

void CopyEngine::stopWorkers()
{
    drainCopies();
    m_workers.reset();
}

CopyEngine::Submission CopyEngine::submitCopy(const QString &source, const FileStat &st,
                                              const QString &target)
{
    const QByteArray sourceName = nameInSourceFolder(source);
    const QByteArray targetName = nameInTargetFolder(target);
    // A cancellation gets its report line from the first copy it stops; when none was in flight,
    // from the plain path.
    const auto cancelled = [this] {
        drainCopies();
        return m_poolStopped ? Submission::Dropped : Submission::NotPooled;
    };
    if (m_rec.run.cancelRequested)
        return cancelled();
    if (sourceName.isEmpty() || targetName.isEmpty() || m_targetLevels.back().fd < 0)
        return Submission::NotPooled;
    TargetLevel &folder = m_targetLevels.back();
    if (!folder.shared)
        folder.shared = SharedFolder::duplicate(folder.fd);
    if (!m_sourceShared)
        m_sourceShared = SharedFolder::duplicate(m_sourceFolderFd);
    if (folder.shared->fd() < 0 || m_sourceShared->fd() < 0)
        return Submission::NotPooled; // out of descriptors: this file goes the plain way

    auto job = std::make_unique<PooledCopy>();
    job->source = source;
    job->target = target;
    job->sourceFolder = m_sourceShared;
    job->targetFolder = folder.shared;
    job->sourceName = sourceName;
    job->targetName = targetName;
    job->tempPrefix = FileAttributes::nativePath(temporaryPrefix(target));
    job->st = st;
    job->mode = targetMode(st, m_rec.keepAttr);
    job->stampCopy = m_rec.keepAttr && m_rec.clearCopyArchiveBit;
    job->stampSource = m_rec.clearSourceArchiveBit;

    while (m_workers->full())
        waitForOldest();
    // A copy collected meanwhile may have stopped the run: the walk would not have reached this
    // file.
    if (!m_rec.run.isRunning() || hasStopReason())
        return Submission::Dropped;
    if (m_rec.run.cancelRequested || !waitWhilePaused())
        return cancelled();
    m_workers->submit(std::move(job));
    collectReady();
    return Submission::Submitted;
}

void CopyEngine::collect(std::unique_ptr<PooledCopy> job)
{
    const QScopedValueRollback<bool> collecting(m_collecting, true);
    // Once the run stopped, the copies handed over after the one that stopped it are given up as
    // if the walk had never reached them: their temporary files go, their old targets stay. A copy
    // that took its target's name before the stop reached its worker is in the backup: it is
    // reported and listed like any other.
    if ((!m_rec.run.isRunning() || m_poolStopped) && !job->committed) {
        job->discard();
        --m_rec.run.filesProcessed;
        return;
    }
    announceFile(job->source, job->target, job->st.size);
    m_openedSource.reset();
    const CopyOutcome outcome = copyWithRetries(job->source, job->st, job->target, false, job.get());
    if (outcome == CopyOutcome::Skipped)
        m_poolStopped = true;
    const bool handled = afterCopy(job->source, job->target, outcome);
    m_sourceStamped = false;
    if (!handled)
        --m_rec.run.filesProcessed;
    job->discard();
}

void CopyEngine::collectReady()
{
    while (m_workers) {
        std::unique_ptr<PooledCopy> job = m_workers->takeOldest(0);
        if (!job)
            return;
        collect(std::move(job));
    }
}

void CopyEngine::waitForOldest()
{
    CopyWindow &window = m_ui.copyWindow();
    for (;;) {
        syncWorkers();
        if (std::unique_ptr<PooledCopy> job = m_workers->takeOldest(kCollectWaitMs)) {
            m_lastPoolPercent = -1;
            collect(std::move(job));
            return;
        }
        if (m_workers->empty())
            return;
        qint64 size = 0;
        const qint64 copied = m_workers->oldestProgress(&size);
        const int percent = size > 0 ? static_cast<int>(qMin<qint64>(100, copied * 100 / size)) : 100;
        if (percent != m_lastPoolPercent) {
            window.setFilePercent(percent);
            m_lastPoolPercent = percent;
        }
        window.refresh();
        pumpEvents();
    }
}

void CopyEngine::drainCopies()
{
    if (!m_workers || m_collecting)
        return;
    while (!m_workers->empty())
        waitForOldest();
}

void CopyEngine::syncWorkers()
{
    if (!m_workers)
        return;
    m_workers->setPaused(m_rec.run.pauseRequested);
    if (m_rec.run.cancelRequested && !m_workers->cancelled())
        m_workers->cancel();
}

} // namespace sv::engine

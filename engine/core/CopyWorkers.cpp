#include "CopyWorkers.h"

#include "FileCopy.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sv::engine {

namespace {

// A worker waiting in a pause looks at the pool's flags this often.
constexpr auto kPausePoll = std::chrono::milliseconds(10);

// The random end of a temporary name, in base 36 like the plain path's.
QByteArray randomSuffix()
{
    quint32 r = QRandomGenerator::global()->generate();
    char digits[8];
    int n = 0;
    do {
        const quint32 d = r % 36;
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
        r /= 36;
    } while (r != 0);
    QByteArray out;
    out.reserve(n);
    while (n > 0)
        out.append(digits[--n]);
    return out;
}

} // namespace

std::shared_ptr<const SharedFolder> SharedFolder::duplicate(int fd)
{
    return std::make_shared<const SharedFolder>(fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

SharedFolder::~SharedFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void PooledCopy::discard()
{
    if (!tempName.isEmpty() && targetFolder)
        ::unlinkat(targetFolder->fd(), tempName.constData(), 0);
    tempName.clear();
}

PooledCopy::~PooledCopy()
{
    discard();
}

int CopyWorkers::automaticCount()
{
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores < 2)
        return 0;
    return static_cast<int>(std::min(cores, 4U));
}

CopyWorkers::CopyWorkers(int workers, int capacity, BlockHook blockHook)
    : m_capacity(static_cast<std::size_t>(std::max(capacity, 1))), m_blockHook(std::move(blockHook))
{
    for (int i = 0; i < std::max(workers, 1); ++i)
        m_threads.emplace_back([this] { work(); });
}

CopyWorkers::~CopyWorkers()
{
    cancel();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_quit = true;
    }
    m_workReady.notify_all();
    for (std::thread &t : m_threads)
        t.join();
    // The jobs still held remove their temporary files as they go.
    m_inFlight.clear();
}

bool CopyWorkers::full() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_inFlight.size() >= m_capacity;
}

bool CopyWorkers::empty() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_inFlight.empty();
}

void CopyWorkers::submit(std::unique_ptr<PooledCopy> job)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_waiting.push_back(job.get());
        m_inFlight.push_back(std::move(job));
    }
    m_workReady.notify_one();
}

std::unique_ptr<PooledCopy> CopyWorkers::takeOldest(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    const auto ready = [this] { return !m_inFlight.empty() && m_inFlight.front()->done; };
    if (m_inFlight.empty())
        return nullptr;
    if (!ready() &&
        (timeoutMs <= 0 || !m_jobDone.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)))
        return nullptr;
    std::unique_ptr<PooledCopy> job = std::move(m_inFlight.front());
    m_inFlight.pop_front();
    return job;
}

qint64 CopyWorkers::oldestProgress(qint64 *size) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_inFlight.empty()) {
        *size = 0;
        return 0;
    }
    *size = m_inFlight.front()->st.size;
    return m_inFlight.front()->progress.load();
}

void CopyWorkers::cancel()
{
    m_cancel.store(true);
    m_workReady.notify_all();
}

bool CopyWorkers::keepGoing() const
{
    while (m_paused.load() && !m_cancel.load())
        std::this_thread::sleep_for(kPausePoll);
    return !m_cancel.load();
}

void CopyWorkers::work()
{
    for (;;) {
        PooledCopy *job = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_workReady.wait(lock, [this] { return m_quit || !m_waiting.empty(); });
            if (m_waiting.empty())
                return; // quitting with nothing left to start
            job = m_waiting.front();
            m_waiting.pop_front();
        }
        if (keepGoing())
            copy(*job);
        else
            job->stopped = true;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            job->done = true;
        }
        m_jobDone.notify_all();
    }
}

// The worker's part of a copy: the same steps, in the same order, as the plain path's raw copy up
// to the rename, which the main thread makes when it collects the copy.
void CopyWorkers::copy(PooledCopy &job)
{
    using Failure = PooledCopy::Failure;
    const int sourceFd = job.sourceFolder->fd();
    const int folderFd = job.targetFolder->fd();
    const auto fail = [&job](Failure failure, int error) {
        job.failure = failure;
        job.error = error;
    };
    if (sourceFd < 0 || folderFd < 0)
        return fail(sourceFd < 0 ? Failure::SourceOpen : Failure::TargetOpen, EBADF);

    // O_NONBLOCK: an entry replaced by a FIFO since the walk saw it does not block the worker.
    const int in = ::openat(sourceFd, job.sourceName.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat inStat;
    if (in < 0 || ::fstat(in, &inStat) != 0 || !S_ISREG(inStat.st_mode)) {
        const int error = in < 0 ? errno : EINVAL;
        if (in >= 0)
            ::close(in);
        return fail(Failure::SourceOpen, error);
    }
    const auto closeSource = qScopeGuard([in] { ::close(in); });
    // No other status flag was asked for: one call clears O_NONBLOCK.
    ::fcntl(in, F_SETFL, 0);
    job.opened = FileAttributes::fromStat(inStat);
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);

    const FileStat existing = FileAttributes::statAt(folderFd, job.targetName, false);
    int createError = 0;
    if (existing.exists && !existing.isSymlink && FileAttributes::isReadOnly(existing.mode))
        createError = EACCES;
    else if (existing.exists && existing.isDir)
        createError = EISDIR;
    int out = -1;
    if (createError == 0) {
        for (int tries = 0; tries < 8 && out < 0; ++tries) {
            job.tempName = job.tempPrefix + randomSuffix();
            out = ::openat(folderFd, job.tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (out < 0 && errno != EEXIST)
                break;
        }
        if (out < 0)
            createError = errno;
    }
    if (out < 0) {
        job.tempName.clear();
        job.discard();
        return fail(Failure::TargetOpen, createError);
    }

    FileCopySteps steps;
    steps.afterBlock = [&](qint64 copied) {
        job.progress.store(copied);
        if (m_blockHook)
            m_blockHook(job.targetName, copied);
        return keepGoing();
    };
    const FileCopyResult result =
        keepGoing() ? copyFileBlocks(in, out, steps) : FileCopyResult{FileCopyResult::Outcome::Stopped};
    if (result.outcome != FileCopyResult::Outcome::Complete) {
        ::close(out);
        job.discard();
        if (result.outcome == FileCopyResult::Outcome::Stopped)
            job.stopped = true;
        else
            fail(result.outcome == FileCopyResult::Outcome::ReadFailed ? Failure::Read : Failure::Write,
                 result.error);
        job.copiedAtFailure = result.copied;
        return;
    }
    job.timesFailed = !finishOpenCopy(out, job.st, job.stampCopy, job.mode);
    if (::close(out) != 0) {
        const int error = errno;
        job.discard();
        return fail(Failure::Close, error);
    }
    if (::renameat(folderFd, job.tempName.constData(), folderFd, job.targetName.constData()) != 0) {
        const int error = errno;
        job.discard();
        return fail(Failure::Rename, error);
    }
    job.tempName.clear();
    job.committed = true;
    // The stamp records the source as it was when its copy began, through the very file that was
    // copied: a change made during the copy keeps the bit, so the next backup takes it again.
    if (job.stampSource)
        FileAttributes::clearArchiveBit(in, job.opened);
}

} // namespace sv::engine

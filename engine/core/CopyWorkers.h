#pragma once

#include "FileAttributes.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace sv::engine {

// A folder descriptor shared by the copies in flight: a duplicate of the walk's own, so that the
// walk may close its descriptor and move on while the copies still name their files through it.
// Closed when the last copy that needs it is collected.
class SharedFolder
{
public:
    // Duplicates `fd`; the result holds -1 when it could not be duplicated.
    static std::shared_ptr<const SharedFolder> duplicate(int fd);
    explicit SharedFolder(int fd) : m_fd(fd) {}
    ~SharedFolder();
    SharedFolder(const SharedFolder &) = delete;
    SharedFolder &operator=(const SharedFolder &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// One file's copy handed to a worker: the walk decided it, made its target folder and named both
// sides by their folders' descriptors. The worker copies the data into a hidden temporary file
// beside the target, finishes it (times, stamp, permissions), renames it over the target and
// stamps the source; every step after that (report, listing, counters, the error prompt and the
// retries of a copy that failed) belongs to the main thread, which collects the copies in the
// order they were handed over.
struct PooledCopy
{
    // --- set by the walk (the texts are only read back on the main thread) ---
    QString source;
    QString target;
    std::shared_ptr<const SharedFolder> sourceFolder;
    std::shared_ptr<const SharedFolder> targetFolder;
    QByteArray sourceName;
    QByteArray targetName;
    QByteArray tempPrefix; // the temporary name without its random end
    FileStat st;           // the source as the walk saw it
    mode_t mode = 0;       // the copy's permission bits
    bool stampCopy = false;
    bool stampSource = false; // the source gets its archive stamp once its copy took the target's name

    // --- set by the worker ---
    enum class Failure
    {
        None,
        SourceOpen, // the source could not be opened as a regular file
        TargetOpen, // the temporary file could not be made (or a protected target is in the way)
        Read,
        Write,
        Close,  // the data could not be flushed when the copy was closed
        Rename, // the complete copy could not take the target's name
    };
    bool done = false;    // guarded by the pool's lock
    bool stopped = false; // the pool was cancelled before or during the copy: nothing is left
    Failure failure = Failure::None;
    int error = 0;
    qint64 copiedAtFailure = 0;
    bool timesFailed = false;
    bool committed = false; // the copy is the target now
    FileStat opened;        // the source as it was opened
    QByteArray tempName;    // the copy in progress, in the target folder
    std::atomic<qint64> progress{0};

    // Removes a temporary copy still there: the old target stays as it was.
    void discard();
    ~PooledCopy();
};

// A small pool of threads that copy the data of files already decided. At most `capacity` files
// are in flight (submitted and not yet taken back), so memory and descriptors stay flat whatever
// the size of the job. Jobs are started in submission order and taken back in that order. Pause
// and cancel reach a copy between its blocks; a cancelled pool stops every copy it holds, removing
// their temporary files, and starts no other.
class CopyWorkers
{
public:
    // Called on a worker after each block it copied, with the file's name in its folder and the
    // bytes copied so far: tests hold a copy in the middle with it. Empty in a real run.
    using BlockHook = std::function<void(const QByteArray &name, qint64 copied)>;

    CopyWorkers(int workers, int capacity, BlockHook blockHook = {});
    ~CopyWorkers(); // cancels what is left and joins the threads
    CopyWorkers(const CopyWorkers &) = delete;
    CopyWorkers &operator=(const CopyWorkers &) = delete;

    // The number of workers a run uses when it is not forced: the cores, capped to keep the
    // machine responsive; 0 (the plain path) on a single core.
    static int automaticCount();

    bool full() const;
    bool empty() const;
    void submit(std::unique_ptr<PooledCopy> job);
    // The oldest job once it is done; null when it is not done within `timeoutMs` (0: no wait) or
    // when nothing is in flight.
    std::unique_ptr<PooledCopy> takeOldest(int timeoutMs);
    // The bytes copied so far of the oldest job (0 when none) and its size.
    qint64 oldestProgress(qint64 *size) const;

    void setPaused(bool paused) { m_paused.store(paused); }
    void cancel();
    bool cancelled() const { return m_cancel.load(); }

private:
    void work();
    void copy(PooledCopy &job);
    bool keepGoing() const; // between blocks: waits while paused, false once cancelled

    mutable std::mutex m_lock;
    std::condition_variable m_workReady;
    std::condition_variable m_jobDone;
    std::deque<std::unique_ptr<PooledCopy>> m_inFlight; // submission order
    std::deque<PooledCopy *> m_waiting;                 // not yet started
    std::vector<std::thread> m_threads;
    std::size_t m_capacity;
    const BlockHook m_blockHook;
    bool m_quit = false;
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_cancel{false};
};

} // namespace sv::engine

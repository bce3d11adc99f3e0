#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace sv::engine::restoreparts {

// A piece of work handed to the restore's workers: the data of one file whose fate the main
// thread has already decided. It touches no Qt object but the strings it was given.
class WorkerTask
{
public:
    WorkerTask() = default;
    WorkerTask(const WorkerTask &) = delete;
    WorkerTask &operator=(const WorkerTask &) = delete;
    virtual ~WorkerTask() = default;

    // Runs on a worker; `stop` is set when the restore is cancelled and is looked at between
    // blocks.
    virtual void run(const std::atomic<bool> &stop) = 0;
    bool finished() const { return m_finished.load(std::memory_order_acquire); }

private:
    friend class RestoreWorkers;
    std::atomic<bool> m_finished{false};
};

// A small pool of threads that runs tasks in the order they are given. Every task given is run,
// even after a stop (it then returns at once), so that the main thread can always wait for it.
class RestoreWorkers
{
public:
    explicit RestoreWorkers(int count);
    ~RestoreWorkers();
    RestoreWorkers(const RestoreWorkers &) = delete;
    RestoreWorkers &operator=(const RestoreWorkers &) = delete;

    // The task must live until it has finished.
    void submit(WorkerTask *task);
    // True once `task` has finished; waits at most `timeout` for it.
    bool waitFor(const WorkerTask &task, std::chrono::milliseconds timeout);
    void requestStop() { m_stop.store(true, std::memory_order_release); }

    // The workers a restore uses by default: the processors there are, at most four (the disc,
    // not the processor, bounds a restore beyond that).
    static int defaultCount();

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<WorkerTask *> m_queue;
    bool m_quit = false;
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

} // namespace sv::engine::restoreparts

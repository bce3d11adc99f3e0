/*
 * Runs a fixed set of threads that take WorkerTask pointers from a shared queue in the order they
 * were submitted. Each thread runs a task with the pool's stop flag, marks it finished and wakes
 * every waitFor caller. One mutex guards the queue, the quit flag and the finished marks. The
 * destructor sets quit and joins the threads, and the workers empty the queue before they return.
 */
#include "RestoreEngineWorkers.h"

#include <algorithm>

namespace sv::engine::restoreparts {

RestoreWorkers::RestoreWorkers(int count)
{
    count = std::max(1, count);
    m_threads.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        m_threads.emplace_back([this] { work(); });
}

RestoreWorkers::~RestoreWorkers()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread &t : m_threads)
        t.join();
}

void RestoreWorkers::submit(WorkerTask *task)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(task);
    }
    m_wake.notify_one();
}

bool RestoreWorkers::waitFor(const WorkerTask &task, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_done.wait_for(lock, timeout, [&task] { return task.finished(); });
}

int RestoreWorkers::defaultCount()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 4u));
}

void RestoreWorkers::work()
{
    for (;;) {
        WorkerTask *task = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
            // Queued tasks are run before leaving: the main thread waits for each of them.
            if (m_queue.empty())
                return;
            task = m_queue.front();
            m_queue.pop_front();
        }
        task->run(m_stop);
        {
            std::lock_guard lock(m_mutex);
            // The mark is set under the mutex so it cannot fall between waitFor's predicate check
            // and its sleep, where the notify_all would be lost.
            task->m_finished.store(true, std::memory_order_release);
        }
        m_done.notify_all();
    }
}

} // namespace sv::engine::restoreparts

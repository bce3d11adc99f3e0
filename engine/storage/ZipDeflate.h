#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
#include <unordered_map>
#include <vector>

struct zip;
struct zip_source;

namespace sv::engine::zipdeflate {

// Files up to this size are read whole and deflated by the pool of save(); larger ones are
// streamed through libzip's own deflate, so that memory stays bounded whatever the file.
constexpr qint64 kWholeFileLimit = 32LL << 20;
// At most this many bytes (files read and their deflated forms) wait between the pool and the
// archive being written; a single file larger than what is left still goes through alone.
constexpr qint64 kBytesInFlight = 96LL << 20;
// The deflate level: the archive stays within a hair of what the common zip tools make at their
// default level, at a fraction of the time of libzip's default (the slowest level).
constexpr int kLevel = 6;

// How many threads deflate during a save: the processors, at most four; tests force one or two.
int workerCount();
void overrideWorkerCount(std::optional<int> workers);

struct Entry;

// One file to be deflated during one save, in the order libzip writes the entries.
struct Job
{
    QByteArray path;
    qint64 expectedSize = 0;
    // Set by the worker under the session's lock.
    bool started = false;
    bool done = false;
    int zipError = 0;
    int systemError = 0;
    bool stored = false;
    quint32 crc = 0;
    qint64 size = 0;     // the bytes actually read
    qint64 reserved = 0; // what the job counts against kBytesInFlight
    // The entry's data as written: deflated, or the file's bytes when deflate does not shrink them.
    std::unique_ptr<unsigned char[]> data;
    qint64 dataSize = 0;
};

// The pool of one save: workers take the jobs in order and deflate them, at most
// kBytesInFlight ahead of the archive's writer (the main thread), which waits for each job when
// libzip reaches its entry and releases its memory once libzip has copied it.
class Session
{
public:
    Session(std::vector<Entry *> entries, int workers);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Blocks until the job is deflated (or failed).
    void wait(Job &job);
    // The writer is done with the job's data.
    void release(Job &job);

private:
    void work();

    std::vector<Job> m_jobs;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_next = 0;
    size_t m_wanted = 0; // the jobs before this one are awaited by the writer
    qint64 m_inFlight = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

// The entries of an archive whose data is deflated by the pool, by their index.
class Queue
{
public:
    Queue() = default;
    ~Queue();
    Queue(const Queue &) = delete;
    Queue &operator=(const Queue &) = delete;

    // A source for the file at `path` (its status `sb`), to be handed to zip_file_add or
    // zip_file_replace; nullptr when libzip cannot make one. `originalMethod` is the method of the
    // entry it replaces, ZIP_CM_DEFAULT for a new one.
    zip_source *newSource(zip *za, const QByteArray &path, const struct stat &sb, int originalMethod);
    // The entry of that source is now at `index`; sets the method the entry must have until the
    // save knows whether deflate shrinks the data.
    [[nodiscard]] bool placed(zip_source *source, zip *za, quint64 index);

    // Starts deflating the entries (before zip_close) / ends it (after, whatever its outcome).
    void startSave(int workers);
    void endSave();

private:
    friend struct Entry;
    void forget(Entry *entry);

    std::unordered_map<zip_source *, Entry *> m_unplaced;
    std::unordered_map<quint64, Entry *> m_entries;
    std::unique_ptr<Session> m_session;
};

} // namespace sv::engine::zipdeflate

#include "ZipDeflate.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace sv::engine::zipdeflate {

namespace {

std::atomic<int> g_workerOverride{0};

// The general purpose bits 1 and 2 say how hard the deflater tried; level 6 is the "normal" one.
constexpr zip_uint16_t kLevelBitsMask = 0x0006;

qint64 reservationFor(qint64 size)
{
    // The file read whole, and its deflated form, which is at most a little larger.
    return 2 * size + (size >> 8) + 4096;
}

struct Result
{
    int zipError = 0;
    int systemError = 0;
    bool stored = false;
    quint32 crc = 0;
    qint64 size = 0;
    std::unique_ptr<unsigned char[]> data;
    qint64 dataSize = 0;
};

// Reads the file whole (it may have changed since it was queued: what is read now is what the
// entry holds, with the CRC of those very bytes) and deflates it; the file's bytes are kept
// instead when deflate does not shrink them.
Result deflateFile(const QByteArray &path, qint64 expectedSize, libdeflate_compressor *compressor)
{
    Result r;
    // Not blocking on the open: a file swapped for a pipe since it was queued is refused below.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        r.zipError = ZIP_ER_OPEN;
        r.systemError = errno;
        return r;
    }
    struct stat sb
    {};
    if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
        r.zipError = ZIP_ER_OPEN;
        r.systemError = EINVAL;
        ::close(fd);
        return r;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // One byte more than expected shows a file that grew.
    qint64 capacity = std::max<qint64>(expectedSize + 1, 1);
    auto in = std::make_unique_for_overwrite<unsigned char[]>(static_cast<size_t>(capacity));
    qint64 got = 0;
    for (;;) {
        if (got == capacity) {
            if (capacity > kWholeFileLimit) {
                // Grown beyond what is read whole: the save fails as for any changed file, and
                // the caller queues it again as the file it now is.
                r.zipError = ZIP_ER_READ;
                r.systemError = EFBIG;
                ::close(fd);
                return r;
            }
            const qint64 larger = std::min<qint64>(capacity * 2, kWholeFileLimit + 1);
            auto grown = std::make_unique_for_overwrite<unsigned char[]>(static_cast<size_t>(larger));
            std::memcpy(grown.get(), in.get(), static_cast<size_t>(got));
            in = std::move(grown);
            capacity = larger;
        }
        const ssize_t n = ::read(fd, in.get() + got, static_cast<size_t>(capacity - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            r.zipError = ZIP_ER_READ;
            r.systemError = errno;
            ::close(fd);
            return r;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);

    r.size = got;
    r.crc = static_cast<quint32>(libdeflate_crc32(0, in.get(), static_cast<size_t>(got)));
    if (got > 0) {
        const size_t bound = libdeflate_deflate_compress_bound(compressor, static_cast<size_t>(got));
        auto out = std::make_unique_for_overwrite<unsigned char[]>(bound);
        const size_t packed =
            libdeflate_deflate_compress(compressor, in.get(), static_cast<size_t>(got), out.get(), bound);
        if (packed > 0 && static_cast<qint64>(packed) < got) {
            r.data = std::move(out);
            r.dataSize = static_cast<qint64>(packed);
            return r;
        }
    }
    // An empty file, or data that deflate does not shrink, is stored as it is.
    r.stored = true;
    r.data = std::move(in);
    r.dataSize = got;
    return r;
}

struct CompressorDeleter
{
    void operator()(libdeflate_compressor *c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

} // namespace

int workerCount()
{
    const int forced = g_workerOverride.load();
    if (forced > 0)
        return forced;
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1U, 4U));
}

void overrideWorkerCount(std::optional<int> workers)
{
    g_workerOverride.store(workers ? std::max(1, *workers) : 0);
}

// The state of one source: the file as it was queued, where its entry is, and during a save the
// job that deflates it.
struct Entry
{
    Queue *queue = nullptr;
    zip_t *za = nullptr;
    QByteArray path;
    qint64 size = 0;
    time_t mtime = 0;
    mode_t mode = 0;
    int originalMethod = ZIP_CM_DEFAULT;
    bool placed = false;
    quint64 index = 0;
    Session *session = nullptr;
    Job *job = nullptr;
    bool opened = false;
    bool released = false;
    qint64 readPos = 0;
    zip_error_t error{};

    // The method the entry must have for libzip to copy the data as it is. Each value differs
    // from the replaced entry's own method, so that libzip always records it (setting the
    // original method back would only mark the method as unchanged).
    zip_int32_t methodFor(bool stored) const
    {
        if (stored)
            return ZIP_CM_STORE;
        return originalMethod == ZIP_CM_DEFAULT ? ZIP_CM_DEFLATE : ZIP_CM_DEFAULT;
    }

    zip_int64_t fail(int code, int system = 0)
    {
        zip_error_set(&error, code, system);
        return -1;
    }

    zip_int64_t call(void *data, zip_uint64_t len, zip_source_cmd_t cmd);
};

zip_int64_t Entry::call(void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_READABLE |
               zip_source_make_command_bitmap(ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);

    case ZIP_SOURCE_STAT: {
        if (len < sizeof(zip_stat_t))
            return fail(ZIP_ER_INVAL);
        auto *st = static_cast<zip_stat_t *>(data);
        st->mtime = mtime;
        st->valid |= ZIP_STAT_MTIME;
        if (!job) {
            // Outside a save: the file as it was queued.
            st->size = static_cast<zip_uint64_t>(size);
            st->valid |= ZIP_STAT_SIZE;
            return 0;
        }
        session->wait(*job);
        if (job->zipError != 0)
            return fail(job->zipError, job->systemError);
        // Said before libzip looks at the entry's method: data already deflated (or stored),
        // with its sizes and CRC, is copied as it is, and encryption is layered on top.
        if (placed && zip_set_file_compression(za, index, methodFor(job->stored), 0) != 0)
            return fail(ZIP_ER_INTERNAL);
        st->size = static_cast<zip_uint64_t>(job->size);
        st->comp_size = static_cast<zip_uint64_t>(job->dataSize);
        st->crc = job->crc;
        st->comp_method = job->stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        st->encryption_method = ZIP_EM_NONE;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD |
                     ZIP_STAT_ENCRYPTION_METHOD;
        return 0;
    }

    case ZIP_SOURCE_OPEN:
        // Only a save reads the data, once.
        if (!job || released)
            return fail(ZIP_ER_INTERNAL);
        session->wait(*job);
        if (job->zipError != 0)
            return fail(job->zipError, job->systemError);
        opened = true;
        readPos = 0;
        return 0;

    case ZIP_SOURCE_READ: {
        if (!opened)
            return fail(ZIP_ER_INTERNAL);
        const qint64 n = std::min<qint64>(static_cast<qint64>(std::min<zip_uint64_t>(len, INT64_MAX)),
                                          job->dataSize - readPos);
        if (n > 0) {
            std::memcpy(data, job->data.get() + readPos, static_cast<size_t>(n));
            readPos += n;
        }
        return n;
    }

    case ZIP_SOURCE_CLOSE:
        if (opened && job) {
            session->release(*job);
            released = true;
        }
        opened = false;
        return 0;

    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
        if (len < sizeof(zip_file_attributes_t))
            return fail(ZIP_ER_INVAL);
        auto *attributes = static_cast<zip_file_attributes_t *>(data);
        // As libzip's own file source says them: the Unix mode, and the read-only bit of MS-DOS.
        attributes->valid |= ZIP_FILE_ATTRIBUTES_HOST_SYSTEM | ZIP_FILE_ATTRIBUTES_EXTERNAL_FILE_ATTRIBUTES;
        attributes->host_system = ZIP_OPSYS_UNIX;
        attributes->external_file_attributes =
            (static_cast<zip_uint32_t>(mode) << 16) | ((mode & S_IWUSR) ? 0 : 1);
        if (job && job->done && job->zipError == 0 && !job->stored) {
            attributes->valid |=
                ZIP_FILE_ATTRIBUTES_VERSION_NEEDED | ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
            attributes->version_needed = 20;
            attributes->general_purpose_bit_mask = kLevelBitsMask;
            attributes->general_purpose_bit_flags = 0;
        }
        return sizeof(zip_file_attributes_t);
    }

    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error, data, len);

    case ZIP_SOURCE_FREE:
        if (queue)
            queue->forget(this);
        zip_error_fini(&error);
        delete this;
        return 0;

    default:
        return fail(ZIP_ER_OPNOTSUPP);
    }
}

namespace {

zip_int64_t sourceCallback(void *state, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    return static_cast<Entry *>(state)->call(data, len, cmd);
}

} // namespace

// --- the pool -----------------------------------------------------------------------------------

Session::Session(std::vector<Entry *> entries, int workers) : m_jobs(entries.size())
{
    for (size_t i = 0; i < entries.size(); ++i) {
        m_jobs[i].path = entries[i]->path;
        m_jobs[i].expectedSize = entries[i]->size;
        entries[i]->session = this;
        entries[i]->job = &m_jobs[i];
        entries[i]->opened = false;
        entries[i]->released = false;
    }
    // A single entry (a save per file) is deflated by the writer itself: no thread for it.
    const size_t threads =
        m_jobs.size() < 2 ? 0 : std::min(static_cast<size_t>(std::max(workers, 1)), m_jobs.size());
    for (size_t i = 0; i < threads; ++i) {
        try {
            m_threads.emplace_back([this] { work(); });
        } catch (const std::system_error &) {
            // No more threads: those started do the work, or the writer does it itself.
            break;
        }
    }
}

Session::~Session()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    for (std::thread &t : m_threads)
        t.join();
}

void Session::work()
{
    Compressor compressor(libdeflate_alloc_compressor(kLevel));
    std::unique_lock lock(m_mutex);
    for (;;) {
        // In order, and only while the bytes waiting for the writer leave room (one job at least
        // always goes, however large).
        m_changed.wait(lock, [this] {
            return m_stop || m_next >= m_jobs.size() || m_inFlight == 0 || m_next < m_wanted ||
                   m_inFlight + reservationFor(m_jobs[m_next].expectedSize) <= kBytesInFlight;
        });
        if (m_stop || m_next >= m_jobs.size())
            return;
        Job &job = m_jobs[m_next++];
        job.started = true;
        job.reserved = reservationFor(job.expectedSize);
        m_inFlight += job.reserved;
        const QByteArray path = job.path;
        const qint64 expected = job.expectedSize;
        lock.unlock();
        Result r;
        if (compressor)
            r = deflateFile(path, expected, compressor.get());
        else
            r.zipError = ZIP_ER_MEMORY;
        lock.lock();
        job.zipError = r.zipError;
        job.systemError = r.systemError;
        job.stored = r.stored;
        job.crc = r.crc;
        job.size = r.size;
        job.data = std::move(r.data);
        job.dataSize = r.dataSize;
        // What the job holds now, the file's size as read rather than as queued.
        m_inFlight += job.dataSize - job.reserved;
        job.reserved = job.dataSize;
        job.done = true;
        m_changed.notify_all();
    }
}

void Session::wait(Job &job)
{
    std::unique_lock lock(m_mutex);
    // The writer needs this job now: the bytes in flight no longer hold it back.
    m_wanted = std::max(m_wanted, static_cast<size_t>(&job - m_jobs.data()) + 1);
    m_changed.notify_all();
    if (!job.started && m_next < m_jobs.size() && &m_jobs[m_next] == &job) {
        // No worker has taken it (all busy further on, or none could be started): the writer,
        // which needs it now, deflates it itself.
        ++m_next;
        job.started = true;
        const QByteArray path = job.path;
        const qint64 expected = job.expectedSize;
        lock.unlock();
        Compressor compressor(libdeflate_alloc_compressor(kLevel));
        Result r;
        if (compressor)
            r = deflateFile(path, expected, compressor.get());
        else
            r.zipError = ZIP_ER_MEMORY;
        lock.lock();
        job.zipError = r.zipError;
        job.systemError = r.systemError;
        job.stored = r.stored;
        job.crc = r.crc;
        job.size = r.size;
        job.data = std::move(r.data);
        job.dataSize = r.dataSize;
        job.reserved = job.dataSize;
        m_inFlight += job.reserved;
        job.done = true;
        m_changed.notify_all();
        return;
    }
    m_changed.wait(lock, [&job] { return job.done; });
}

void Session::release(Job &job)
{
    {
        std::lock_guard lock(m_mutex);
        m_inFlight -= job.reserved;
        job.reserved = 0;
        job.data.reset();
        job.dataSize = 0;
    }
    m_changed.notify_all();
}

// --- the entries of an archive -----------------------------------------------------------------

Queue::~Queue()
{
    // The sources are libzip's: they outlive nothing here, but never call back into a freed queue.
    m_session.reset();
    for (auto &[source, entry] : m_unplaced)
        entry->queue = nullptr;
    for (auto &[index, entry] : m_entries)
        entry->queue = nullptr;
}

zip_source *Queue::newSource(zip *za, const QByteArray &path, const struct stat &sb, int originalMethod)
{
    // An entry that was stored could not be told "stored" again (libzip would take it as no
    // change of method and keep the one set since): those go the streaming way.
    if (originalMethod == ZIP_CM_STORE || !S_ISREG(sb.st_mode) || sb.st_size > kWholeFileLimit)
        return nullptr;
    auto *entry = new Entry;
    entry->queue = this;
    entry->za = za;
    entry->path = path;
    entry->size = sb.st_size;
    entry->mtime = sb.st_mtime;
    entry->mode = sb.st_mode;
    entry->originalMethod = originalMethod;
    zip_error_init(&entry->error);
    zip_source_t *source = zip_source_function(za, &sourceCallback, entry);
    if (!source) {
        zip_error_fini(&entry->error);
        delete entry;
        return nullptr;
    }
    m_unplaced.emplace(source, entry);
    return source;
}

bool Queue::placed(zip_source *source, zip *za, quint64 index)
{
    const auto found = m_unplaced.find(source);
    if (found == m_unplaced.end())
        return false;
    Entry *entry = found->second;
    m_unplaced.erase(found);
    entry->placed = true;
    entry->index = index;
    m_entries[index] = entry;
    return zip_set_file_compression(za, index, entry->methodFor(false), 0) == 0;
}

void Queue::forget(Entry *entry)
{
    if (entry->placed) {
        const auto found = m_entries.find(entry->index);
        if (found != m_entries.end() && found->second == entry)
            m_entries.erase(found);
    } else {
        std::erase_if(m_unplaced, [entry](const auto &item) { return item.second == entry; });
    }
}

void Queue::startSave(int workers)
{
    m_session.reset();
    std::vector<Entry *> order;
    order.reserve(m_entries.size());
    for (auto &[index, entry] : m_entries)
        order.push_back(entry);
    if (order.empty())
        return;
    // libzip writes the entries in the order of their indexes.
    std::sort(order.begin(), order.end(), [](const Entry *a, const Entry *b) { return a->index < b->index; });
    m_session = std::make_unique<Session>(std::move(order), workers);
}

void Queue::endSave()
{
    // The workers stop before the jobs go; entries still queued (a failed save) forget them.
    m_session.reset();
    for (auto &[index, entry] : m_entries) {
        entry->session = nullptr;
        entry->job = nullptr;
        entry->opened = false;
        entry->released = false;
    }
}

} // namespace sv::engine::zipdeflate

/*
 * Keeps a run's restore listing as a set of line digests plus the line bytes themselves, which
 * live outside memory: lines entered now are gathered in a buffer and appended to a temporary
 * spool file one megabyte at a time, while a previously written listing can be kept open as a base
 * instead of being re-entered. A line taken out is only marked in a removed-digest set and
 * filtered out whenever the base or spool is read. load() first tries to adopt a file exactly as
 * save() writes it, else enters its lines one by one. save() writes the base and then the spool
 * through a QSaveFile, copying bytes as they are unless lines were removed or Windows lines must
 * become cp1252. RestoreListingReader reads a file twice, once to learn its encoding and once to
 * hand out its lines; RestoreListingWriter gathers lines and commits them.
 */
#include "RestoreListing.h"

#include "platform/Cp1252.h"
#include "platform/FileNames.h"
#include "platform/TempFiles.h"

#include <QFile>
#include <QHashFunctions>
#include <QSaveFile>
#include <QUtf8StringView>
#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace sv::engine {

namespace {

// Bytes gathered before one write to the spool or the listing file.
constexpr qsizetype kChunk = 1 << 20;

// Two fixed keys: the same line always has the same digest, whatever the process's own hash seed.
constexpr size_t kKeyA = size_t(0x9e3779b97f4a7c15ULL);
constexpr size_t kKeyB = size_t(0xc2b2ae3d27d4eb4fULL);

// True for an empty view. It finds Windows lines holding bytes of 0x80 and above.
bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

// The identity and time of change of an open file or of a path; false when it cannot be known.
struct FileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    // The time of last modification (st_mtim), in nanoseconds. For example, 2 s and 5 ns gives
    // 2000000005.
    qint64 changeNs = 0;
};

// Always true, so that it can end the && chains below.
bool stampOf(const struct stat &st, FileStamp *stamp)
{
    stamp->device = st.st_dev;
    stamp->inode = st.st_ino;
    stamp->size = st.st_size;
    stamp->changeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

// False for a negative descriptor, a failed fstat, or anything that is not a regular file.
bool stampOfHandle(int fd, FileStamp *stamp)
{
    struct stat st;
    return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && stampOf(st, stamp);
}

// The path goes through encodeFileName so that a name holding raw bytes reaches stat unchanged.
bool stampOfPath(const QString &path, FileStamp *stamp)
{
    struct stat st;
    return ::stat(platform::encodeFileName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           stampOf(st, stamp);
}

QString cannotWrite(const QString &path)
{
    return QStringLiteral("Impossible d'écrire le fichier \"%1\".").arg(path);
}

// Calls `line(QByteArrayView bytes, bool utf8)` with every non-empty line of the file (CR LF or LF
// ends); `utf8` says whether the whole file is valid UTF-8, else each line is decoded by its root
// (RestoreListing::decodeLine). The file is read through twice in chunks, never whole.
template <typename LineFn> bool forEachLine(const QString &path, LineFn line)
{
    // Opened without counting lines, the first pass stops at the first chunk that is not valid
    // UTF-8.
    RestoreListingReader reader;
    if (!reader.open(path, false))
        return false;
    QByteArrayView bytes;
    while (reader.nextBytes(&bytes))
        line(bytes, reader.fileIsUtf8());
    // False after a read error, even when some lines were already handed out.
    return !reader.failed();
}

} // namespace

RestoreListing::RestoreListing() = default;

RestoreListing::~RestoreListing()
{
    clear();
}

// The members start default-initialised, so the clear() in the assignment finds nothing to delete.
RestoreListing::RestoreListing(RestoreListing &&other) noexcept
{
    *this = std::move(other);
}

RestoreListing &RestoreListing::operator=(RestoreListing &&other) noexcept
{
    if (this != &other) {
        // This listing's own spool file is deleted before the other's is taken. The other's
        // members are reset so that its destructor does not delete the spool now held here.
        clear();
        m_seen = std::exchange(other.m_seen, {});
        m_removed = std::exchange(other.m_removed, {});
        m_count = std::exchange(other.m_count, 0);
        m_spool = std::move(other.m_spool);
        m_spoolPath = std::exchange(other.m_spoolPath, {});
        m_pending = std::exchange(other.m_pending, {});
        m_failed = std::exchange(other.m_failed, false);
        m_hasRawLines = std::exchange(other.m_hasRawLines, false);
        m_hasWindowsLines = std::exchange(other.m_hasWindowsLines, false);
        m_base = std::move(other.m_base);
        m_basePath = std::exchange(other.m_basePath, {});
        m_baseSize = std::exchange(other.m_baseSize, 0);
        m_baseChangeNs = std::exchange(other.m_baseChangeNs, 0);
        m_baseWindowsNonAscii = std::exchange(other.m_baseWindowsNonAscii, false);
    }
    return *this;
}

// Open addressing with linear probing over a power-of-two table. The all-zero digest marks an
// empty slot, so that digest itself is tracked by m_hasZero. Returns true only when the digest was
// not already in the set.
bool RestoreListing::DigestSet::insert(const Digest &d)
{
    if (d == Digest())
        return !std::exchange(m_hasZero, true);
    // The table stays at most half full, so every probe ends on an empty slot. The first insert
    // grows an empty table to 1024 slots. With 1024 slots, the 512th digest still fits ((511+1)*2
    // = 1024), and the 513th doubles the table to 2048.
    if ((m_used + 1) * 2 > qsizetype(m_slots.size()))
        grow();
    const size_t mask = m_slots.size() - 1;
    for (size_t i = size_t(d.a) & mask;; i = (i + 1) & mask) {
        Digest &slot = m_slots[i];
        if (slot == d)
            return false;
        if (slot == Digest()) {
            slot = d;
            ++m_used;
            return true;
        }
    }
}

bool RestoreListing::DigestSet::contains(const Digest &d) const
{
    if (d == Digest())
        return m_hasZero;
    // An empty table has no mask, since 0 - 1 would wrap around.
    if (m_slots.empty())
        return false;
    const size_t mask = m_slots.size() - 1;
    for (size_t i = size_t(d.a) & mask;; i = (i + 1) & mask) {
        if (m_slots[i] == d)
            return true;
        if (m_slots[i] == Digest())
            return false;
    }
}

void RestoreListing::DigestSet::grow()
{
    // The size stays a power of two so that masking with size - 1 keeps working.
    const size_t size = qMax<size_t>(1024, m_slots.size() * 2);
    std::vector<Digest> old = std::exchange(m_slots, std::vector<Digest>(size));
    const size_t mask = m_slots.size() - 1;
    for (const Digest &d : old) {
        if (d == Digest())
            continue;
        size_t i = size_t(d.a) & mask;
        while (!(m_slots[i] == Digest()))
            i = (i + 1) & mask;
        m_slots[i] = d;
    }
}

void RestoreListing::DigestSet::clear()
{
    // Swapping with an empty vector also frees the memory, which clear() would keep.
    std::vector<Digest>().swap(m_slots);
    m_used = 0;
    m_hasZero = false;
}

// A digest is the pair of qHashBits values under the two fixed keys. Every set here goes by digest
// alone, so two lines with equal digests count as one line.
RestoreListing::Digest RestoreListing::digestOf(QByteArrayView utf8)
{
    return {quint64(qHashBits(utf8.constData(), size_t(utf8.size()), kKeyA)),
            quint64(qHashBits(utf8.constData(), size_t(utf8.size()), kKeyB))};
}

bool RestoreListing::holdsLineBreak(QByteArrayView bytes)
{
    return bytes.contains('\n') || bytes.contains('\r');
}

QByteArray RestoreListing::encodeLine(const QString &line)
{
    return platform::encodeFileName(line);
}

// A whole file in UTF-8 is decoded as UTF-8. Otherwise each line is decoded by its root: one
// starting with "/" keeps its bytes through decodeFileName, and any other line is read as cp1252.
QString RestoreListing::decodeLine(QByteArrayView bytes, bool fileIsUtf8)
{
    if (fileIsUtf8)
        return QString::fromUtf8(bytes);
    const QByteArray raw = bytes.toByteArray();
    // A Linux root: names as bytes. Anything else was written by the Windows version.
    if (bytes.startsWith('/'))
        return platform::decodeFileName(raw);
    return platform::fromCp1252(raw);
}

bool RestoreListing::add(const QString &line)
{
    return addBytes(encodeLine(line));
}

// Rejects empty lines and lines holding CR or LF. A duplicate is refused unless it was taken out:
// it then counts again without being spooled a second time, since its bytes are still in the base
// or the spool and only the removed set hid them.
bool RestoreListing::addBytes(QByteArrayView bytes)
{
    if (bytes.isEmpty() || holdsLineBreak(bytes))
        return false;
    const Digest digest = digestOf(bytes);
    if (!m_seen.insert(digest)) {
        // A line taken out and entered again is listed again, where it was first spooled.
        if (m_removed.empty() || m_removed.erase(digest) == 0)
            return false;
        ++m_count;
        return true;
    }
    ++m_count;
    // These two flags decide in save() whether Windows lines must be written in cp1252.
    if (!bytes.startsWith('/'))
        m_hasWindowsLines = true;
    else if (!m_hasRawLines && !QUtf8StringView(bytes).isValidUtf8())
        m_hasRawLines = true;
    // Every spooled line ends with CR LF, the form loadWritten() accepts.
    m_pending += bytes;
    m_pending += "\r\n";
    if (m_pending.size() >= kChunk)
        flush();
    return true;
}

bool RestoreListing::removeBytes(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return false;
    const Digest digest = digestOf(bytes);
    // Only a line that is kept can be taken out. Its digest stays in m_seen, which is why entering
    // it again goes through the removed set in addBytes().
    if (!m_seen.contains(digest) || !m_removed.insert(digest).second)
        return false;
    --m_count;
    return true;
}

bool RestoreListing::contains(const QString &line) const
{
    if (line.isEmpty())
        return false;
    const Digest digest = digestOf(encodeLine(line));
    return m_seen.contains(digest) && !m_removed.count(digest);
}

// Reads the file from its start up to `limit` bytes (the whole file when negative), carrying a
// partial line from one chunk to the next. Empty and removed lines are skipped. Returns false when
// the callback refuses, when a read yields nothing before the limit, or when the last piece has no
// LF.
template <typename LineFn> bool RestoreListing::forEachKeptIn(QFile &file, qint64 limit, LineFn line) const
{
    if (!file.seek(0))
        return false;
    QByteArray carry;
    for (qint64 left = limit < 0 ? file.size() : limit; left > 0;) {
        const QByteArray chunk = carry + file.read(qMin<qint64>(kChunk, left));
        // Only the bytes newly read count against the limit, not the carried ones.
        left -= chunk.size() - carry.size();
        if (chunk.size() == carry.size())
            return false;
        qsizetype start = 0;
        for (qsizetype end; (end = chunk.indexOf('\n', start)) >= 0; start = end + 1) {
            QByteArrayView text = QByteArrayView(chunk).sliced(start, end - start);
            if (text.endsWith('\r'))
                text.chop(1);
            if (!text.isEmpty() && (m_removed.empty() || !m_removed.count(digestOf(text))) && !line(text))
                return false;
        }
        carry = chunk.sliced(start);
    }
    return carry.isEmpty();
}

template <typename LineFn> bool RestoreListing::forEachKept(LineFn line) const
{
    // Pending lines must reach the spool first, or they would be missed. The base comes before the
    // spool, in the order the lines were entered.
    if (!flush())
        return false;
    if (m_base && !forEachKeptIn(*m_base, m_baseSize, line))
        return false;
    return !m_spool || forEachKeptIn(*m_spool, -1, line);
}

// Once the spool fails, the failure sticks: the pending lines are dropped, and flush() and save()
// go on returning false.
bool RestoreListing::flush() const
{
    if (m_failed) {
        m_pending.clear(); // nothing more can be kept: save() will refuse to write
        return false;
    }
    if (m_pending.isEmpty())
        return true;
    if (!m_spool) {
        // The spool is created on the first flush only, so a listing that never fills a chunk and
        // is never read or saved writes no temporary file.
        m_spoolPath = platform::makeTempFileName(QStringLiteral("SV"), QStringLiteral(".RL4"));
        if (!m_spoolPath.isEmpty())
            platform::registerTempFile(m_spoolPath);
        m_spool = std::make_unique<QFile>(m_spoolPath);
        if (m_spoolPath.isEmpty() ||
            !m_spool->open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered)) {
            m_failed = true;
            return false;
        }
    }
    // Reading moves the file position, so each write seeks back to the end first.
    if (!m_spool->seek(m_spool->size()) || m_spool->write(m_pending) != m_pending.size()) {
        m_failed = true;
        return false;
    }
    m_pending.clear();
    return true;
}

QStringList RestoreListing::lines() const
{
    QStringList result;
    forEachKept([&result](QByteArrayView text) {
        result.append(platform::decodeFileName(text.toByteArray()));
        return true;
    });
    return result;
}

// Besides resetting the state, this deletes the spool file and unregisters its temporary name.
void RestoreListing::clear()
{
    m_seen.clear();
    m_removed.clear();
    m_count = 0;
    m_pending.clear();
    m_failed = false;
    m_hasRawLines = false;
    m_hasWindowsLines = false;
    m_base.reset();
    m_basePath.clear();
    m_baseSize = 0;
    m_baseChangeNs = 0;
    m_baseWindowsNonAscii = false;
    if (m_spool) {
        m_spool->close();
        m_spool.reset();
    }
    if (!m_spoolPath.isEmpty()) {
        QFile::remove(m_spoolPath);
        platform::unregisterTempFile(m_spoolPath);
        m_spoolPath.clear();
    }
}

// Adopts the file as the base only if it is exactly what save() would write: CR LF ends, no empty
// line, no CR inside a line, no duplicate. Otherwise it returns false with its digests half
// entered. `readError` separates a failed open or read from a file written otherwise.
bool RestoreListing::loadWritten(const QString &path, bool *readError)
{
    *readError = false;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        *readError = true;
        return false;
    }
    FileStamp stamp;
    const bool stamped = stampOfHandle(file->handle(), &stamp);
    bool utf8 = true;
    bool windowsNonAscii = false;
    qint64 size = 0;
    QByteArray chunk;
    // Each pass handles only the whole lines of the data read so far, up to the last LF, and keeps
    // the rest for the next pass. At the end, a trailing piece without LF fails the `end < 0`
    // test.
    for (bool last = false; !last;) {
        const QByteArray read = file->read(kChunk);
        if (file->error() != QFileDevice::NoError) {
            *readError = true;
            return false;
        }
        size += read.size();
        last = read.isEmpty();
        chunk += read;
        const qsizetype cut = last ? chunk.size() : chunk.lastIndexOf('\n') + 1;
        const QByteArrayView whole = QByteArrayView(chunk).first(cut);
        // UTF-8 is checked on whole lines only, so a character split between two reads is not
        // taken as invalid.
        utf8 = utf8 && platform::isValidUtf8(QByteArray::fromRawData(whole.data(), whole.size()));
        for (qsizetype start = 0; start < whole.size();) {
            const qsizetype end = whole.indexOf('\n', start);
            // save() ends every line with CR LF and writes neither an empty line, nor a line
            // holding a CR, nor a line twice: a file with any of them is written otherwise.
            if (end < 0 || end == start || whole.at(end - 1) != '\r')
                return false;
            const QByteArrayView text = whole.sliced(start, end - 1 - start);
            if (text.isEmpty() || text.contains('\r') || !m_seen.insert(digestOf(text)))
                return false;
            ++m_count;
            if (!text.startsWith('/')) {
                m_hasWindowsLines = true;
                windowsNonAscii = windowsNonAscii || !isAscii(text);
            } else if (!m_hasRawLines && !QUtf8StringView(text).isValidUtf8()) {
                m_hasRawLines = true;
            }
            start = end + 1;
        }
        chunk.remove(0, cut);
    }
    // A Windows line of a file that is not UTF-8 is cp1252, listed in UTF-8: not its file's bytes.
    if (!utf8 && windowsNonAscii)
        return false;
    // Only the bytes read are the listing's, should the file change under it.
    m_baseSize = size;
    if (stamped && stamp.size == size) {
        m_basePath = path;
        m_baseChangeNs = stamp.changeNs;
    }
    m_base = std::move(file);
    m_baseWindowsNonAscii = windowsNonAscii;
    return true;
}

// A missing file is an empty listing, not an error.
bool RestoreListing::load(const QString &path, QString *error)
{
    if (!QFile::exists(path))
        return true;
    const auto cannotRead = [&] {
        if (error)
            *error = QStringLiteral("Impossible de lire le fichier \"%1\".").arg(path);
        return false;
    };
    // The usual case: a standard backup's listing as its previous run wrote it.
    if (m_count == 0 && !m_base && !m_spool && m_pending.isEmpty() && m_removed.empty()) {
        bool readError = false;
        if (loadWritten(path, &readError))
            return true;
        // Undoes the digests and counts that the refused loadWritten() entered.
        clear();
        if (readError)
            return cannotRead();
    }
    // Lines are kept in their listing bytes: a Linux line as it is (raw bytes included), a
    // Windows line of a cp1252 file in UTF-8.
    const auto addLine = [this](QByteArrayView bytes, bool utf8) {
        // A Windows line of a file that is not UTF-8 is cp1252, and it is kept in UTF-8.
        if (utf8 || bytes.startsWith('/'))
            addBytes(bytes);
        else
            addBytes(platform::fromCp1252(bytes.toByteArray()).toUtf8());
    };
    if (!forEachLine(path, addLine))
        return cannotRead();
    return true;
}

// True when `path` still names the very file that was read: same device and inode, same size, same
// modification time.
bool RestoreListing::baseStillAt(const QString &path) const
{
    FileStamp held;
    FileStamp there;
    return m_base && !m_basePath.isEmpty() && path == m_basePath && stampOfHandle(m_base->handle(), &held) &&
           stampOfPath(path, &there) && held.device == there.device && held.inode == there.inode &&
           there.size == m_baseSize && there.changeNs == m_baseChangeNs;
}

bool RestoreListing::save(const QString &path, QString *error) const
{
    // Beside raw bytes the file is read line by line, and a Windows line is then read as cp1252:
    // it is written so.
    const bool windowsInCp1252 = m_hasRawLines && m_hasWindowsLines;
    // The kept file's lines are written as they are unless some are taken out or its UTF-8
    // Windows lines must turn cp1252.
    const bool baseAsIs = m_removed.empty() && !(windowsInCp1252 && m_baseWindowsNonAscii);
    // With nothing entered, spooled or removed, skipping the write also keeps the file's
    // modification time.
    if (m_base && baseAsIs && !m_failed && m_pending.isEmpty() && !m_spool && baseStillAt(path)) {
        // Nothing entered since the file was read: writing would give its bytes again.
        return true;
    }
    QSaveFile out(path);
    // The QSaveFile writes a temporary file and replaces `path` only on commit(). On any failure
    // cancelWriting() leaves the previous file in place.
    bool ok = flush() && out.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    QByteArray block;
    const auto writeLine = [&](QByteArrayView text) {
        if (windowsInCp1252 && !text.startsWith('/'))
            block += platform::toCp1252(QString::fromUtf8(text));
        else
            block += text;
        block += "\r\n";
        if (block.size() < kChunk)
            return true;
        const bool written = out.write(block) == block.size();
        block.clear();
        return written;
    };
    const auto copyAll = [&](QFile &file, qint64 size) {
        if (!file.seek(0))
            return false;
        for (qint64 left = size; left > 0;) {
            const QByteArray chunk = file.read(qMin<qint64>(kChunk, left));
            if (chunk.isEmpty() || out.write(chunk) != chunk.size())
                return false;
            left -= chunk.size();
        }
        return true;
    };
    if (ok && m_base)
        ok = baseAsIs ? copyAll(*m_base, m_baseSize) : forEachKeptIn(*m_base, m_baseSize, writeLine);
    // Otherwise the spool is the file, copied as it is (less the lines taken out).
    if (ok && m_spool)
        ok = !m_removed.empty() || windowsInCp1252 ? forEachKeptIn(*m_spool, -1, writeLine)
                                                   : copyAll(*m_spool, m_spool->size());
    // Lines gathered below one chunk are still in `block` and are written here.
    ok = ok && (block.isEmpty() || out.write(block) == block.size());
    if (!ok || !out.commit()) {
        out.cancelWriting();
        if (error)
            *error = cannotWrite(path);
        return false;
    }
    return true;
}

// The lines read before a failure are still returned, with `*ok` false.
QStringList RestoreListing::readLines(const QString &path, bool *ok)
{
    QStringList lines;
    const bool read = forEachLine(
        path, [&lines](QByteArrayView bytes, bool utf8) { lines.append(decodeLine(bytes, utf8)); });
    if (ok)
        *ok = read;
    return lines;
}

bool RestoreListing::writeLines(const QString &path, const QStringList &lines, QString *error)
{
    // The same rule as save(): beside raw bytes, a Windows line is written in cp1252.
    const bool windowsInCp1252 = std::any_of(lines.cbegin(), lines.cend(),
                                             [](const QString &l) { return platform::holdsEscapedBytes(l); });
    RestoreListingWriter out(path, windowsInCp1252);
    for (const QString &line : lines)
        out.append(line);
    return out.commit(error);
}

RestoreListingReader::RestoreListingReader() = default;
RestoreListingReader::~RestoreListingReader() = default;

// Resets every field, then makes the first pass. Without line counting, that pass stops at the
// first invalid chunk, since the encoding is then known. Afterwards the reader goes back to offset
// 0 for nextBytes().
bool RestoreListingReader::open(const QString &path, bool countLines)
{
    m_file = std::make_unique<QFile>(path);
    m_buffer.clear();
    m_pos = 0;
    m_bufferStart = 0;
    m_lineStart = -1;
    m_lineCount = 0;
    m_utf8 = true;
    m_rawLinuxLines = false;
    m_eof = false;
    m_failed = false;
    if (!m_file->open(QIODevice::ReadOnly)) {
        m_failed = true;
        return false;
    }
    // The first reading: whole lines of each chunk are checked (a chunk may end inside a
    // character), counted, and, in a chunk that is not UTF-8, looked at one by one for a Linux
    // line holding raw bytes.
    QByteArray chunk;
    for (bool last = false; !last;) {
        const QByteArray read = m_file->read(kChunk);
        if (m_file->error() != QFileDevice::NoError) {
            m_failed = true;
            return false;
        }
        last = read.isEmpty();
        chunk += read;
        const qsizetype cut = last ? chunk.size() : chunk.lastIndexOf('\n') + 1;
        const QByteArrayView whole = QByteArrayView(chunk).first(cut);
        const bool valid = platform::isValidUtf8(QByteArray::fromRawData(whole.data(), whole.size()));
        m_utf8 = m_utf8 && valid;
        if (!countLines && !m_utf8)
            break; // the encoding is known
        for (qsizetype start = 0; countLines && start < whole.size();) {
            qsizetype end = whole.indexOf('\n', start);
            if (end < 0)
                end = whole.size();
            QByteArrayView text = whole.sliced(start, end - start);
            if (text.endsWith('\r'))
                text.chop(1);
            if (!text.isEmpty()) {
                ++m_lineCount;
                // Raw Linux lines are looked for only in chunks that failed the UTF-8 check, and
                // only while counting.
                if (!valid && !m_rawLinuxLines && text.startsWith('/') &&
                    !QUtf8StringView(text).isValidUtf8())
                    m_rawLinuxLines = true;
            }
            start = end + 1;
        }
        chunk.remove(0, cut);
    }
    return seekTo(0);
}

bool RestoreListingReader::seekTo(qint64 offset)
{
    m_buffer.clear();
    m_pos = 0;
    m_bufferStart = offset;
    m_eof = false;
    m_failed = !m_file || !m_file->seek(offset);
    return !m_failed;
}

// Drops the bytes already handed out and advances m_bufferStart, so that m_bufferStart + m_pos
// stays an offset in the file.
bool RestoreListingReader::fill()
{
    m_buffer.remove(0, m_pos);
    m_bufferStart += m_pos;
    m_pos = 0;
    const QByteArray read = m_file->read(m_readSize);
    if (m_file->error() != QFileDevice::NoError) {
        m_failed = true;
        return false;
    }
    m_eof = read.isEmpty();
    m_buffer += read;
    return true;
}

// The view points into m_buffer and stays valid only until the next call, which may move or refill
// the buffer. Empty lines are skipped, and m_lineStart records the file offset of the line
// returned.
bool RestoreListingReader::nextBytes(QByteArrayView *bytes)
{
    if (m_failed || !m_file)
        return false;
    for (;;) {
        qsizetype end = m_buffer.indexOf('\n', m_pos);
        if (end < 0 && !m_eof) {
            if (!fill())
                return false;
            continue;
        }
        if (end < 0) {
            if (m_pos >= m_buffer.size())
                return false;
            end = m_buffer.size(); // the last line, without an end
        }
        QByteArrayView text = QByteArrayView(m_buffer).sliced(m_pos, end - m_pos);
        const qint64 start = m_bufferStart + m_pos;
        // qMin keeps m_pos inside the buffer after a last line that has no LF.
        m_pos = qMin(end + 1, m_buffer.size());
        if (text.endsWith('\r'))
            text.chop(1);
        if (text.isEmpty())
            continue;
        m_lineStart = start;
        *bytes = text;
        return true;
    }
}

bool RestoreListingReader::next(QString *line)
{
    QByteArrayView bytes;
    if (!nextBytes(&bytes))
        return false;
    *line = RestoreListing::decodeLine(bytes, m_utf8);
    return true;
}

// A failed open leaves m_ok false. Lines are still accepted, but commit() then fails.
RestoreListingWriter::RestoreListingWriter(const QString &path, bool windowsInCp1252)
    : m_out(std::make_unique<QSaveFile>(path)), m_path(path), m_windowsInCp1252(windowsInCp1252)
{
    m_ok = m_out->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

// A writer destroyed without commit() cancels, leaving the target file as it was.
RestoreListingWriter::~RestoreListingWriter()
{
    if (m_out && m_out->isOpen())
        m_out->cancelWriting();
}

bool RestoreListingWriter::append(const QString &line)
{
    const QByteArray bytes = m_windowsInCp1252 && !line.startsWith(QLatin1Char('/'))
                                 ? platform::toCp1252(line)
                                 : RestoreListing::encodeLine(line);
    // An empty line, or one whose bytes hold a line break, is skipped and reported by returning
    // false.
    if (bytes.isEmpty() || RestoreListing::holdsLineBreak(bytes))
        return false;
    m_block += bytes;
    m_block += "\r\n";
    if (m_block.size() >= kChunk)
        flush();
    return true;
}

// After one failed write m_ok stays false, and later blocks are dropped.
bool RestoreListingWriter::flush()
{
    if (m_ok && !m_block.isEmpty())
        m_ok = m_out->write(m_block) == m_block.size();
    m_block.clear();
    return m_ok;
}

bool RestoreListingWriter::commit(QString *error)
{
    if (!flush() || !m_out->commit()) {
        m_out->cancelWriting();
        m_ok = false;
        if (error)
            *error = cannotWrite(m_path);
        return false;
    }
    return true;
}

bool CopyListingFile(const QString &from, const QString &to, QString *error)
{
    RestoreListingReader in;
    if (!in.open(from)) {
        if (error)
            *error = QStringLiteral("Impossible de lire le fichier \"%1\".").arg(from);
        return false;
    }
    // What readLines() then writeLines() would do: beside a raw Linux line, Windows lines are
    // written in cp1252.
    RestoreListingWriter out(to, in.holdsRawLinuxLines());
    QString line;
    while (in.next(&line))
        out.append(line);
    // On a read failure the writer is destroyed without commit(), so `to` is left as it was.
    if (in.failed()) {
        if (error)
            *error = QStringLiteral("Impossible de lire le fichier \"%1\".").arg(from);
        return false;
    }
    return out.commit(error);
}

} // namespace sv::engine

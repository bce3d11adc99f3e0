#include "RestoreListing.h"

#include "platform/Cp1252.h"
#include "platform/FileNames.h"
#include "platform/TempFiles.h"

#include <QFile>
#include <QHashFunctions>
#include <QSaveFile>
#include <QUtf8StringView>
#include <algorithm>
#include <utility>

namespace sv::engine {

namespace {

// Bytes gathered before one write to the spool or the listing file.
constexpr qsizetype kChunk = 1 << 20;

// Two fixed keys: the same line always has the same digest, whatever the process's own hash seed.
constexpr size_t kKeyA = size_t(0x9e3779b97f4a7c15ULL);
constexpr size_t kKeyB = size_t(0xc2b2ae3d27d4eb4fULL);

QString cannotWrite(const QString &path)
{
    return QStringLiteral("Impossible d'écrire le fichier \"%1\".").arg(path);
}

// Calls `line(QByteArrayView bytes, bool utf8)` with every non-empty line of the file (CR LF or LF
// ends); `utf8` says whether the whole file is valid UTF-8, else each line is decoded by its root
// (RestoreListing::decodeLine). The file is read through twice in chunks, never whole.
template <typename LineFn> bool forEachLine(const QString &path, LineFn line)
{
    RestoreListingReader reader;
    if (!reader.open(path, false))
        return false;
    QByteArrayView bytes;
    while (reader.nextBytes(&bytes))
        line(bytes, reader.fileIsUtf8());
    return !reader.failed();
}

} // namespace

RestoreListing::RestoreListing() = default;

RestoreListing::~RestoreListing()
{
    clear();
}

RestoreListing::RestoreListing(RestoreListing &&other) noexcept
{
    *this = std::move(other);
}

RestoreListing &RestoreListing::operator=(RestoreListing &&other) noexcept
{
    if (this != &other) {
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
    }
    return *this;
}

bool RestoreListing::DigestSet::insert(const Digest &d)
{
    if (d == Digest())
        return !std::exchange(m_hasZero, true);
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
    std::vector<Digest>().swap(m_slots);
    m_used = 0;
    m_hasZero = false;
}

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
    if (!bytes.startsWith('/'))
        m_hasWindowsLines = true;
    else if (!m_hasRawLines && !QUtf8StringView(bytes).isValidUtf8())
        m_hasRawLines = true;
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

template <typename LineFn> bool RestoreListing::forEachKept(LineFn line) const
{
    if (!flush())
        return false;
    if (!m_spool)
        return true;
    if (!m_spool->seek(0))
        return false;
    QByteArray carry;
    while (!m_spool->atEnd()) {
        const QByteArray chunk = carry + m_spool->read(kChunk);
        if (chunk.size() == carry.size())
            return false;
        qsizetype start = 0;
        for (qsizetype end; (end = chunk.indexOf('\n', start)) >= 0; start = end + 1) {
            QByteArrayView text = QByteArrayView(chunk).sliced(start, end - start);
            if (text.endsWith('\r'))
                text.chop(1);
            if (!text.isEmpty() && !m_removed.count(digestOf(text)) && !line(text))
                return false;
        }
        carry = chunk.sliced(start);
    }
    return carry.isEmpty();
}

bool RestoreListing::flush() const
{
    if (m_failed) {
        m_pending.clear(); // nothing more can be kept: save() will refuse to write
        return false;
    }
    if (m_pending.isEmpty())
        return true;
    if (!m_spool) {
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
    if (!m_removed.empty()) {
        forEachKept([&result](QByteArrayView text) {
            result.append(platform::decodeFileName(text.toByteArray()));
            return true;
        });
        return result;
    }
    if (!flush() || !m_spool)
        return result;
    m_spool->seek(0);
    const QByteArray all = m_spool->readAll();
    for (const QByteArray &line : all.split('\n')) {
        const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
        if (!text.isEmpty())
            result.append(platform::decodeFileName(text));
    }
    return result;
}

void RestoreListing::clear()
{
    m_seen.clear();
    m_removed.clear();
    m_count = 0;
    m_pending.clear();
    m_failed = false;
    m_hasRawLines = false;
    m_hasWindowsLines = false;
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

bool RestoreListing::load(const QString &path, QString *error)
{
    if (!QFile::exists(path))
        return true;
    // Lines are kept in their listing bytes: a Linux line as it is (raw bytes included), a
    // Windows line of a cp1252 file in UTF-8.
    const auto addLine = [this](QByteArrayView bytes, bool utf8) {
        if (utf8 || bytes.startsWith('/'))
            addBytes(bytes);
        else
            addBytes(platform::fromCp1252(bytes.toByteArray()).toUtf8());
    };
    if (!forEachLine(path, addLine)) {
        if (error)
            *error = QStringLiteral("Impossible de lire le fichier \"%1\".").arg(path);
        return false;
    }
    return true;
}

bool RestoreListing::save(const QString &path, QString *error) const
{
    QSaveFile out(path);
    bool ok = flush() && out.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    // Beside raw bytes the file is read line by line, and a Windows line is then read as cp1252:
    // it is written so. Otherwise the spool is the file, copied as it is (less the lines taken out).
    const bool windowsInCp1252 = m_hasRawLines && m_hasWindowsLines;
    if (ok && (!m_removed.empty() || windowsInCp1252)) {
        QByteArray block;
        ok = forEachKept([&](QByteArrayView text) {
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
        });
        ok = ok && (block.isEmpty() || out.write(block) == block.size());
    } else if (ok && m_spool && m_spool->seek(0)) {
        while (ok && !m_spool->atEnd()) {
            const QByteArray chunk = m_spool->read(kChunk);
            ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
        }
    } else if (ok && m_spool) {
        ok = false;
    }
    if (!ok || !out.commit()) {
        out.cancelWriting();
        if (error)
            *error = cannotWrite(path);
        return false;
    }
    return true;
}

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

RestoreListingWriter::RestoreListingWriter(const QString &path, bool windowsInCp1252)
    : m_out(std::make_unique<QSaveFile>(path)), m_path(path), m_windowsInCp1252(windowsInCp1252)
{
    m_ok = m_out->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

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
    if (bytes.isEmpty() || RestoreListing::holdsLineBreak(bytes))
        return false;
    m_block += bytes;
    m_block += "\r\n";
    if (m_block.size() >= kChunk)
        flush();
    return true;
}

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
    if (in.failed()) {
        if (error)
            *error = QStringLiteral("Impossible de lire le fichier \"%1\".").arg(from);
        return false;
    }
    return out.commit(error);
}

} // namespace sv::engine

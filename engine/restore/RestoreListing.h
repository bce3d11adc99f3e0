#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <memory>
#include <unordered_set>
#include <vector>

class QFile;
class QSaveFile;

namespace sv::engine {

// The ordered, duplicate-free listing of a backup's files (the ".RL4"), built during a run.
//
// A job may hold a million files and a standard backup's listing accumulates every file it ever
// held, so the lines are never kept in memory: the previous listing is read where it lies (its
// file stays open as the start of the new one), new lines are spooled to a temporary file in the
// order they come, and only a 128-bit digest of each line stays, which is what telling a new line from
// one already listed needs (two 64-bit hashes under independent keys: an accidental collision,
// which would drop a file from the listing, is out of reach for any number of files a disk holds).
// Lines are compared exactly: this system's file names are case-sensitive, so "a.txt" and
// "A.txt" are two files.
//
// Encoding. A Linux file name is bytes, and a listing line carries them as they are: a line is
// UTF-8 where its names are UTF-8, and holds the raw bytes of a name that is not (its escaped
// form, platform/FileNames.h, encoded back). A file that is wholly valid UTF-8 is read as UTF-8.
// Any other file is read line by line: a line whose root starts with "/" (every line made on
// Linux) is decoded with the reversible name form, any other line (made on Windows: roots "X:\"
// or "\\server") as cp1252, as the Windows version wrote it. The writers keep that rule true:
// in a file that holds raw bytes, a Windows line is written in cp1252. A line never holds a line
// break: a name with one cannot be listed (it would end its line and start a forged one), so such
// lines are refused.
class RestoreListing
{
public:
    RestoreListing();
    ~RestoreListing();
    RestoreListing(const RestoreListing &) = delete;
    RestoreListing &operator=(const RestoreListing &) = delete;
    RestoreListing(RestoreListing &&other) noexcept;
    RestoreListing &operator=(RestoreListing &&other) noexcept;

    // Appends a line; false for an empty line, a line holding a line break, or one already listed.
    bool add(const QString &line);
    // The same for a line already in its listing bytes (encodeLine()).
    bool addBytes(QByteArrayView line);
    // Takes a listed line out again (a file that did not reach the backup after all); false when
    // it is not listed. Adding it later lists it again.
    bool removeBytes(QByteArrayView line);
    bool contains(const QString &line) const;
    qsizetype size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // The lines in order, read back from the spool (for small listings: tests, diagnostics).
    QStringList lines() const;
    // Forgets every line and deletes the spool.
    void clear();

    // Appends the lines of a listing file, streamed (missing file: nothing, true). Into an empty
    // listing, a file already written as save() writes (every line once, ended by CR LF, in the
    // encoding save() would give it) is read in one scan and kept open as the listing's start;
    // any other file is read line by line into the spool.
    [[nodiscard]] bool load(const QString &path, QString *error = nullptr);
    // Writes every line ended by CR LF through a temporary file renamed over `path`. False, with
    // the previous file left alone, when any line could not be kept or written. When `path` is
    // the file load() kept and the listing is still exactly that file (nothing entered since, nothing
    // taken out, the file not changed meanwhile), the file is left as it is: the same bytes.
    [[nodiscard]] bool save(const QString &path, QString *error = nullptr) const;

    // The lines of a listing file in file order (empty lines dropped), decoded as described above.
    // The whole file is held: for small files only (selections in tests, diagnostics). A restore
    // reads its listing through RestoreListingReader.
    static QStringList readLines(const QString &path, bool *ok = nullptr);
    // Writes the lines (a line holding a line break is left out) ended by CR LF, through a
    // temporary file renamed over `path`.
    [[nodiscard]] static bool writeLines(const QString &path, const QStringList &lines,
                                         QString *error = nullptr);

    // The bytes of a line: its names' own bytes (UTF-8 where they are UTF-8).
    static QByteArray encodeLine(const QString &line);
    // A line of a listing file; `fileIsUtf8` tells whether the whole file is valid UTF-8.
    static QString decodeLine(QByteArrayView bytes, bool fileIsUtf8);
    // True when the bytes hold a line break ("\n" or "\r").
    static bool holdsLineBreak(QByteArrayView bytes);

private:
    struct Digest
    {
        quint64 a = 0;
        quint64 b = 0;
        bool operator==(const Digest &o) const { return a == o.a && b == o.b; }
    };
    struct DigestHash
    {
        size_t operator()(const Digest &d) const { return size_t(d.a ^ (d.b >> 1)); }
    };
    static Digest digestOf(QByteArrayView utf8);

    // The digests seen: an open-addressing table (linear probing, at most half full), one cache
    // line touched per look-up, 32 bytes per line at most. The all-zero digest marks a free slot,
    // so a line whose digest is all zero is remembered apart.
    class DigestSet
    {
    public:
        bool insert(const Digest &d); // false when already there
        bool contains(const Digest &d) const;
        void clear();

    private:
        void grow();
        std::vector<Digest> m_slots;
        qsizetype m_used = 0;
        bool m_hasZero = false;
    };

    bool flush() const;
    // Calls `line` with each line still listed (without its CR LF): the kept file's, then the
    // spool's.
    template <typename LineFn> bool forEachKept(LineFn line) const;
    template <typename LineFn> bool forEachKeptIn(QFile &file, qint64 limit, LineFn line) const;
    // The one-scan reading of load(): false when the file is not as save() writes it (the listing
    // is then left empty for the line-by-line reading); `readError` when it could not be read.
    bool loadWritten(const QString &path, bool *readError);
    // The kept file is still the one read (same file, size and time of change).
    bool baseStillAt(const QString &path) const;

    DigestSet m_seen;
    // Lines taken out after they were spooled: few, so the spool is filtered when read.
    std::unordered_set<Digest, DigestHash> m_removed;
    qsizetype m_count = 0;
    // The spool and the bytes not yet written to it; mutable because reading back or saving
    // first writes what is pending.
    mutable std::unique_ptr<QFile> m_spool;
    mutable QString m_spoolPath;
    mutable QByteArray m_pending;
    mutable bool m_failed = false;
    // What save() must know to keep the file readable: lines that are not UTF-8 (raw bytes of a
    // name), and lines made on Windows (kept in UTF-8 here, written in cp1252 beside raw ones).
    bool m_hasRawLines = false;
    bool m_hasWindowsLines = false;
    // The previous listing file read by load() in one scan, kept open: its bytes are the start of
    // the listing. Its Windows lines are all ASCII unless the file is UTF-8 (a cp1252 line beside
    // raw bytes is read line by line).
    std::unique_ptr<QFile> m_base;
    QString m_basePath;
    qint64 m_baseSize = 0;
    qint64 m_baseChangeNs = 0;
    bool m_baseWindowsNonAscii = false;
};

// Reads a listing file line by line without ever holding it: a backup of a million files restores
// in the memory of one line at a time. open() reads the file through once (whether it is wholly
// UTF-8, which tells how its lines are decoded, and how many lines it holds); the lines then come
// in file order, empty lines left out, each decoded as RestoreListing describes. A line's start
// offset lets a reader come back to it (seekTo) without reading the lines before it.
class RestoreListingReader
{
public:
    RestoreListingReader();
    ~RestoreListingReader();
    RestoreListingReader(const RestoreListingReader &) = delete;
    RestoreListingReader &operator=(const RestoreListingReader &) = delete;

    // False when the file cannot be opened or read. Without `countLines`, the first reading only
    // tells the encoding: lineCount() and holdsRawLinuxLines() are then not known.
    [[nodiscard]] bool open(const QString &path, bool countLines = true);
    qsizetype lineCount() const { return m_lineCount; }
    bool fileIsUtf8() const { return m_utf8; }
    // A line made on Linux holds bytes that are not UTF-8 (a name kept as raw bytes).
    bool holdsRawLinuxLines() const { return m_rawLinuxLines; }

    // The next line in its bytes, without its line end; the view lasts until the next call.
    // False at the end of the file or on a read error (failed() tells which).
    bool nextBytes(QByteArrayView *bytes);
    // The next line decoded.
    bool next(QString *line);
    // The file offset of the line last returned.
    qint64 lineStart() const { return m_lineStart; }
    // Goes on from the line starting at `offset` (a lineStart() of this file).
    bool seekTo(qint64 offset);
    bool failed() const { return m_failed; }
    // Bytes read at once (1 MiB by default); a reader that jumps from line to line reads less.
    void setReadSize(qsizetype bytes) { m_readSize = qMax<qsizetype>(bytes, 4096); }

private:
    bool fill();

    std::unique_ptr<QFile> m_file;
    QByteArray m_buffer;
    qsizetype m_pos = 0;      // the next unread byte of m_buffer
    qint64 m_bufferStart = 0; // the file offset of m_buffer[0]
    qint64 m_lineStart = -1;
    qsizetype m_lineCount = 0;
    bool m_utf8 = true;
    bool m_rawLinuxLines = false;
    qsizetype m_readSize = 1 << 20;
    bool m_eof = false;
    bool m_failed = false;
};

// Writes listing lines as RestoreListing::writeLines does, one at a time: `windowsInCp1252` says
// whether the lines to come hold raw bytes (a Windows line is then written in cp1252, so that the
// file reads back line by line). The file appears under its name at commit() only.
class RestoreListingWriter
{
public:
    RestoreListingWriter(const QString &path, bool windowsInCp1252);
    ~RestoreListingWriter();
    RestoreListingWriter(const RestoreListingWriter &) = delete;
    RestoreListingWriter &operator=(const RestoreListingWriter &) = delete;

    // Appends a line; a line holding a line break, or empty, is left out (false).
    bool append(const QString &line);
    // False, with the previous file left alone, when anything could not be written.
    [[nodiscard]] bool commit(QString *error = nullptr);

private:
    bool flush();

    std::unique_ptr<QSaveFile> m_out;
    QString m_path;
    QByteArray m_block;
    bool m_windowsInCp1252;
    bool m_ok;
};

// Copies a listing file line by line, decoded and written again as writeLines() would write what
// readLines() read, without holding it. False, with `to` left alone, when a file could not be
// read or written.
[[nodiscard]] bool CopyListingFile(const QString &from, const QString &to, QString *error = nullptr);

} // namespace sv::engine

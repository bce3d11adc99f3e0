#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <memory>
#include <unordered_set>
#include <vector>

class QFile;

namespace sv::engine {

// The ordered, duplicate-free listing of a backup's files (the ".RL4"), built during a run.
//
// A job may hold a million files and a standard backup's listing accumulates every file it ever
// held, so the lines are never kept in memory: they are spooled to a temporary file in the order
// they come, and only a 128-bit digest of each line stays, which is what telling a new line from
// one already listed needs (two 64-bit hashes under independent keys: an accidental collision,
// which would drop a file from the listing, is out of reach for any number of files a disk holds).
// Lines are compared exactly: this system's file names are case-sensitive, so "a.txt" and
// "A.txt" are two files.
class RestoreListing
{
public:
    RestoreListing();
    ~RestoreListing();
    RestoreListing(const RestoreListing &) = delete;
    RestoreListing &operator=(const RestoreListing &) = delete;
    RestoreListing(RestoreListing &&other) noexcept;
    RestoreListing &operator=(RestoreListing &&other) noexcept;

    // Appends a line; false for an empty line or one already listed.
    bool add(const QString &line);
    // The same for a line already in UTF-8, the listing file's encoding.
    bool addUtf8(QByteArrayView line);
    // Takes a listed line out again (a file that did not reach the backup after all); false when
    // it is not listed. Adding it later lists it again.
    bool removeUtf8(QByteArrayView line);
    bool contains(const QString &line) const;
    qsizetype size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // The lines in order, read back from the spool (for small listings: tests, diagnostics).
    QStringList lines() const;
    // Forgets every line and deletes the spool.
    void clear();

    // Appends the lines of a listing file, streamed (missing file: nothing, true).
    bool load(const QString &path, QString *error = nullptr);
    // Writes every line ended by CR LF through a temporary file renamed over `path`. False, with
    // the previous file left alone, when any line could not be kept or written.
    bool save(const QString &path, QString *error = nullptr) const;

    // The lines of a listing file in file order (empty lines dropped). The whole file is read:
    // for listings the caller must hold anyway.
    static QStringList readLines(const QString &path, bool *ok = nullptr);
    static bool writeLines(const QString &path, const QStringList &lines, QString *error = nullptr);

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
    // Calls `line` with each line of the spool that is still listed (without its CR LF).
    template <typename LineFn> bool forEachKept(LineFn line) const;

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
};

} // namespace sv::engine

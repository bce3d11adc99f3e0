#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

struct zip;
struct zip_file;

namespace sv::engine {

namespace zipdeflate {
class Queue;
}
struct ZipRawEntry;

// Why an AES-256 entry cannot be written (or read) on this system.
extern const QString kAesUnavailable;

// One ZIP archive on disk, read and changed through libzip. Changes (added, replaced and deleted
// entries) are queued and written by save(): libzip writes the whole archive into a temporary
// file beside it and renames it over the old one only when it is complete, so a failed or
// cancelled save leaves the previous archive exactly as it was.
//
// An added file is only named here; its data is read while saving. Files up to a few tens of MiB
// are read whole and deflated by a small pool of threads ahead of libzip, which writes the data
// as it is (and encrypts it); larger ones, and stored ones, libzip streams from disc itself. Entry names are
// the bytes of the file names: a UTF-8 name is stored with the UTF-8 flag of the format, any other name as
// its raw bytes without the flag. Reading, a name that is not valid UTF-8 is taken as raw bytes (the
// reversible name form of platform/FileNames.h) when its entry was made on Unix, and as cp1252, the code page
// of the Windows version, when it was made elsewhere. The lookup by name is a hash (one per archive), so a
// million entries cost one pass when the archive opens.
class ZipArchive
{
public:
    enum class OpenMode
    {
        OpenOrCreate, // the existing archive, or an empty one when there is no file
        Truncate,     // an empty archive that replaces the file at the next save
        ReadOnly,
    };

    struct EntryInfo
    {
        QString name;
        qint64 size = 0;     // uncompressed
        qint64 mtimeSec = 0; // from the entry's DOS date and time (local time), 0 when unknown
        bool isDir = false;  // a folder entry (name ending with "/" or the folder attribute)
        bool encrypted = false;
    };

    // What save() did. On failure the archive stays open with its queued changes.
    struct SaveResult
    {
        bool ok = false;
        bool cancelled = false;
        int zipError = 0;    // libzip's error code
        int systemError = 0; // errno behind it, 0 when none
        QString message;     // libzip's text
    };

    ZipArchive();
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    // Opens the archive; an error text (libzip's, in English) when it cannot be read.
    [[nodiscard]] QString open(const QString &path, OpenMode mode);
    bool isOpen() const { return m_zip != nullptr; }
    QString path() const { return m_path; }
    // Drops the queued changes and closes the archive; the file is left as it was.
    void discard();

    // The password used to read encrypted entries, whatever their cipher: libzip finds each
    // entry's own from its headers, and the password is given as that cipher wants its bytes.
    void setReadPassword(const QString &password);

    // Index slots, deleted entries included.
    qint64 slotCount() const;
    // Entries that the next save keeps.
    qint64 liveCount() const { return m_live; }
    // The entry of that name, -1 when there is none.
    qint64 locate(const QString &name) const { return m_names.value(name, -1); }
    // False for a deleted slot or an index out of range.
    bool entryInfo(qint64 index, EntryInfo *info) const;
    // The entry existed when the archive was opened (a replaced entry can be reverted to it).
    bool hasOriginal(qint64 index) const;

    // How an added entry is encrypted: not at all without a password, else with the cipher named.
    enum class Cipher
    {
        Traditional, // the original PKWARE cipher
        Aes256,      // AES-256 in the WinZip AES format (authenticated, read by 7-Zip and others)
    };
    struct Protection
    {
        QString password; // empty: the entry is not encrypted
        Cipher cipher = Cipher::Traditional;
    };

    // Queues the file under `name`, replacing an entry of that name. `store` keeps the data
    // uncompressed (otherwise deflate, or stored when deflate does not shrink it); a password in
    // `protection` encrypts the entry with its cipher. The entry's time is the file's
    // modification time when it is added. -1 and `error` on failure.
    [[nodiscard]] qint64 addFile(const QString &name, const QString &file, bool store,
                                 const Protection &protection, QString *error);
    // Marks every entry of the archive as it was opened that is not yet encrypted with the
    // cipher of `protection` to be encrypted with it at the next save: entries left by runs made
    // with the traditional cipher, or before the archive was protected. An entry is marked only
    // once it has been read to its end with the password (the save decrypts it with the same
    // one), so that one left by another password or damaged stays as it is rather than making the
    // save fail. `keepGoing` is asked between entries; false stops the marking there. The number
    // of entries marked.
    qint64 encryptOlderEntries(const Protection &protection, const std::function<bool()> &keepGoing = {});
    bool remove(qint64 index);
    // Forgets the queued change of the entry: a replaced entry gets its old data back, a new one
    // goes away.
    void revert(qint64 index);

    // Writes the archive. `progress` receives the fraction done (0 to 1) and returns false to
    // cancel the save. On success the archive is closed; a save without any entry left removes the
    // file instead of writing an empty archive.
    SaveResult save(const std::function<bool(double)> &progress = {});

private:
    // The added files that save() deflates on a pool of threads before libzip writes them.
    std::unique_ptr<zipdeflate::Queue> m_deflate;

public:
    // Streams the uncompressed data of an entry to `sink` in blocks; `sink` returns false to stop.
    // False and `error` when the entry cannot be read (a wrong password, damaged data) or `sink`
    // stopped; `zipError` receives libzip's code.
    [[nodiscard]] bool readEntry(qint64 index, const std::function<bool(const char *, qint64)> &sink,
                                 QString *error, int *zipError = nullptr);
    // The bytes of an unencrypted entry, stored or deflated and no larger than `limit` once
    // uncompressed, as they lie in the archive, with its method, size and CRC: inflated and
    // checked by inflateZipEntry() (ZipInflate.h), on any thread. False for any other entry, or
    // when its bytes cannot be read: readEntry() then reads it (and says why it fails).
    [[nodiscard]] bool readRawEntry(qint64 index, qint64 limit, ZipRawEntry *raw);

    // The bytes of a password for a cipher. Traditional: cp1252 when the text fits in it (what
    // the Windows version used), else UTF-8. AES-256: UTF-8, as 7-Zip and the other tools that
    // write the format take a password.
    static QByteArray passwordBytes(const QString &password, Cipher cipher = Cipher::Traditional);

    // This system's libzip can write AES-256 entries (it needs a cryptographic library built in).
    static bool aesAvailable();
    // Tests stand in for a libzip built without one; std::nullopt gives the real answer back.
    static void overrideAesAvailable(std::optional<bool> available);

    // Checks `password` against the archive's encrypted entries without changing anything: the
    // smallest one is read to its end, so its integrity check (CRC or authentication code) decides,
    // not the one or two check bytes a wrong password passes now and then. True when no entry is
    // encrypted. `zipError` receives libzip's code on failure (ZIP_ER_WRONGPASSWD, a cipher this
    // libzip cannot read, damaged data).
    [[nodiscard]] bool checkPassword(const QString &password, int *zipError = nullptr);

private:
    QString decodeName(const char *raw, qint64 index) const;
    // Opens an entry with the bytes of `password` its cipher wants (libzip's default password,
    // the traditional form, when `password` is null).
    zip_file *openEntry(quint64 index, const QString *password);
    static quint32 nameFlags(const QByteArray &bytes);
    void buildIndex();
    static int cancelCallback(zip *za, void *state);
    static void progressCallback(zip *za, double done, void *state);

    zip *m_zip = nullptr;
    QString m_path;
    QHash<QString, qint64> m_names;
    qint64 m_live = 0;
    qint64 m_originalCount = 0;
    QString m_readPassword;
    const std::function<bool(double)> *m_progress = nullptr;
    bool m_cancelled = false;
};

} // namespace sv::engine

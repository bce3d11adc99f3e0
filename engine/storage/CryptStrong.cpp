/*
 * Implements the strong file format. A file is a 72-byte header (magic, format version, method,
 * Argon2id limits, salt, password check value, secretstream header) followed by XChaCha20-Poly1305
 * secretstream chunks of kChunkSize plain bytes, each with a 17-byte tag. The last chunk is
 * shorter and tagged final. encrypt and decrypt stream a QIODevice into a Sink chunk by chunk,
 * report through CryptProgress and return a Result that errorText turns into French. Both take
 * keys from the process-wide KeyStore, which derives each password, salt and limits once and keeps
 * the salt this process encrypts with, so many files cost one derivation.
 */
#include "CryptStrong.h"

#include "CryptUi.h"

#include <QHash>
#include <QIODevice>
#include <array>
#include <cmath>
#include <cstring>
#include <sodium.h>
#include <vector>

namespace sv::engine::strongcrypt {

namespace {

constexpr unsigned char kMagic[kMagicSize] = {'S', 'V', 'E', 'N', 'C', 0x1A};
constexpr quint8 kFormatVersion = 1;
constexpr quint8 kMethod = 3;
constexpr int kSaltSize = 16;
constexpr int kCheckSize = 16;
// Header bytes 0 to 47 (magic, version, method, limits, salt, check value) are passed as
// additional data of the first chunk, so changing any of them makes its tag fail; bytes 48 to 71
// hold the secretstream header.
constexpr int kAuthenticatedHead = 48; // what the first chunk authenticates besides itself

// Moderate limits: one derivation takes a fraction of a second, and happens once per password and
// salt in a process, never per file.
constexpr quint32 kOpsLimit = 3;
// 64 MiB expressed in KiB, as the header stores it; key() multiplies by 1024.
constexpr quint32 kMemLimitKiB = 64 * 1024;
// What a header may ask for: a hostile file must not make the process allocate or compute without
// bound.
constexpr quint32 kMaxOpsLimit = 16;
// 1 GiB in KiB; decrypt also requires at least 8 KiB and libsodium's minimum operation count.
constexpr quint32 kMaxMemLimitKiB = 1024 * 1024;

// Exactly crypto_kdf_CONTEXTBYTES characters with no terminator; with subkey ids 1 and 2 it splits
// one Argon2id output into the stream key and the check value, so the stored check value is not
// the stream key.
constexpr char kKdfContext[crypto_kdf_CONTEXTBYTES] = {'S', 'v', 'F', 'i', 'l', 'e', 'K', 'y'};
constexpr quint64 kStreamSubkey = 1;
constexpr quint64 kCheckSubkey = 2;

// These fix the header at 48 + 24 = 72 bytes and kTagSize at libsodium's 17; changing either
// constant stops compilation instead of silently changing the format.
static_assert(crypto_secretstream_xchacha20poly1305_HEADERBYTES == 24);
static_assert(crypto_secretstream_xchacha20poly1305_ABYTES == kTagSize);
static_assert(kAuthenticatedHead + 24 == kHeaderSize);

bool sodiumReady()
{
    // Initialised once, on first use; sodium_init returns 1 when already initialised, which also
    // counts as ready.
    static const bool ready = ::sodium_init() >= 0;
    return ready;
}

// Little-endian, as the header stores its limits: 65536 (0x00010000) gives the bytes 00 00 01 00.
void putLe32(unsigned char *p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Inverse of putLe32, assembling from the highest byte down.
quint32 getLe32(const unsigned char *p)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Both halves come from one Argon2id output: stream keys the secretstream, check is stored in the
// header so decrypt can tell a wrong password from a damaged file.
struct DerivedKey
{
    std::array<unsigned char, crypto_secretstream_xchacha20poly1305_KEYBYTES> stream{};
    std::array<unsigned char, kCheckSize> check{};
};

struct EncryptSalt
{
    std::array<unsigned char, kSaltSize> salt{};
};

// The keys derived in this process, found by a keyed digest of what they were derived from so
// that no password is kept as such. Bounded: a restore reading files of many runs, or a hostile
// backup whose every file has its own salt, never grows it without limit.
class KeyStore
{
public:
    static KeyStore &instance()
    {
        static KeyStore store;
        return store;
    }

    ~KeyStore() { clear(); }

    void clear()
    {
        for (DerivedKey &k : m_keys)
            ::sodium_memzero(&k, sizeof k);
        m_keys.clear();
        m_salts.clear();
    }

    // The salt this process encrypts with for `password`: drawn once.
    std::array<unsigned char, kSaltSize> encryptSalt(const QByteArray &password)
    {
        // Digest with no salt and zero limits; the salt flag inside digest keeps this id apart
        // from every key id of the same password.
        const QByteArray id = digest(password, nullptr, 0, 0);
        auto it = m_salts.constFind(id);
        if (it != m_salts.constEnd())
            return it->salt;
        EncryptSalt s;
        ::randombytes_buf(s.salt.data(), s.salt.size());
        // At 256 passwords every salt is dropped at once, so a later encryption with an earlier
        // password draws a new salt and costs a new derivation.
        if (m_salts.size() >= kMaxEntries)
            m_salts.clear();
        m_salts.insert(id, s);
        return s.salt;
    }

    // The key of the password, salt and limits; false when the derivation fails (out of memory).
    bool key(const QByteArray &password, const unsigned char *salt, quint32 ops, quint32 memKiB,
             DerivedKey &out)
    {
        const QByteArray id = digest(password, salt, ops, memKiB);
        auto it = m_keys.constFind(id);
        if (it != m_keys.constEnd()) {
            out = *it;
            return true;
        }
        std::array<unsigned char, 32> master{};
        // Counted before the attempt, so a failed derivation counts too.
        ++m_derivations;
        // The limit in KiB becomes bytes here; on failure, typically when that much memory cannot
        // be had, nothing is cached and false is returned.
        if (::crypto_pwhash(master.data(), master.size(), password.constData(),
                            static_cast<unsigned long long>(password.size()), salt, ops,
                            static_cast<size_t>(memKiB) * 1024u, crypto_pwhash_ALG_ARGON2ID13) != 0)
            return false;
        DerivedKey k;
        ::crypto_kdf_derive_from_key(k.stream.data(), k.stream.size(), kStreamSubkey, kKdfContext,
                                     master.data());
        ::crypto_kdf_derive_from_key(k.check.data(), k.check.size(), kCheckSubkey, kKdfContext,
                                     master.data());
        ::sodium_memzero(master.data(), master.size());
        // clear() empties both maps, so reaching 256 keys also drops the encryption salts.
        if (m_keys.size() >= kMaxEntries)
            clear();
        m_keys.insert(id, k);
        out = k;
        return true;
    }

    int derivations() const { return m_derivations; }

private:
    static constexpr qsizetype kMaxEntries = 256;

    // A random id key per process: the ids cannot be matched across processes, nor checked against
    // a guessed password without this key.
    KeyStore() { ::randombytes_buf(m_idKey.data(), m_idKey.size()); }

    // A 32-byte keyed BLAKE2b of a flag telling whether a salt is given, both limits in
    // little-endian, the salt if any, then the password bytes.
    QByteArray digest(const QByteArray &password, const unsigned char *salt, quint32 ops,
                      quint32 memKiB) const
    {
        crypto_generichash_state state;
        ::crypto_generichash_init(&state, m_idKey.data(), m_idKey.size(), 32);
        unsigned char params[9] = {};
        params[0] = salt ? 1 : 0;
        putLe32(params + 1, ops);
        putLe32(params + 5, memKiB);
        ::crypto_generichash_update(&state, params, sizeof params);
        if (salt)
            ::crypto_generichash_update(&state, salt, kSaltSize);
        ::crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(password.constData()),
                                    static_cast<unsigned long long>(password.size()));
        QByteArray out(32, Qt::Uninitialized);
        ::crypto_generichash_final(&state, reinterpret_cast<unsigned char *>(out.data()), 32);
        return out;
    }

    std::array<unsigned char, 32> m_idKey{};
    QHash<QByteArray, DerivedKey> m_keys;
    QHash<QByteArray, EncryptSalt> m_salts;
    int m_derivations = 0;
};

// Reads as many bytes as asked unless the input ends first; -1 on a read error.
qint64 readFull(QIODevice &input, char *data, qint64 size)
{
    // QIODevice::read may return fewer bytes than asked before the end, hence the loop; a result
    // below size means the input ended.
    qint64 filled = 0;
    while (filled < size) {
        const qint64 got = input.read(data + filled, size - filled);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        filled += got;
    }
    return filled;
}

// Without a progress object or with a total of 0 or less, the work never stops. Example: 512 of
// 2048 bytes reports 25. The cap holds the value at 100 when done exceeds total; false when the
// progress object answers stop.
bool tellProgress(CryptProgress *progress, qint64 done, qint64 total)
{
    if (!progress || total <= 0)
        return true;
    const int percent =
        static_cast<int>(std::lround(static_cast<double>(done) * 100.0 / static_cast<double>(total)));
    return progress->report(std::min(percent, 100));
}

// Wipes the plain bytes a buffer held once it is done with.
struct WipedBuffer
{
    // The destructor zeroes the bytes on every return path, the early error returns of encrypt and
    // decrypt included.
    explicit WipedBuffer(size_t size) : bytes(size) {}
    ~WipedBuffer() { ::sodium_memzero(bytes.data(), bytes.size()); }
    WipedBuffer(const WipedBuffer &) = delete;
    WipedBuffer &operator=(const WipedBuffer &) = delete;
    std::vector<unsigned char> bytes;
};

} // namespace

// Every stream ends with one final chunk shorter than kChunkSize, empty when plain is a multiple
// of it, hence plain / kChunkSize + 1 tags: 0 plain bytes give 72 + 17 = 89.
qint64 encryptedSize(qint64 plain)
{
    return kHeaderSize + plain + kTagSize * (plain / kChunkSize + 1);
}

// Inverse of encryptedSize; -1 when the size cannot hold the header and one tag. Example: 89 bytes
// give body 17, no full chunk, 0 plain; kChunkSize plain bytes give body kChunkSize + 34, one full
// chunk, kChunkSize plain.
qint64 plainSize(qint64 encrypted)
{
    const qint64 body = encrypted - kHeaderSize;
    if (body < kTagSize)
        return -1;
    const qint64 fullChunks = (body - kTagSize) / (kChunkSize + kTagSize);
    return body - kTagSize * (fullChunks + 1);
}

// True when start holds at least the magic; version and method are left to decrypt.
bool hasMagic(const QByteArray &start)
{
    return start.size() >= kMagicSize && std::memcmp(start.constData(), kMagic, kMagicSize) == 0;
}

Result encrypt(QIODevice &input, qint64 totalSize, const QString &password, const Sink &sink,
               CryptProgress *progress)
{
    if (!sodiumReady())
        return Result::NoLibrary;
    // The key is derived from the password's UTF-8 bytes, not the cp1252 bytes of the original
    // cipher.
    const QByteArray secret = password.toUtf8();
    if (secret.isEmpty())
        return Result::EmptyPassword;

    // Layout: magic, version at 6, method at 7, operation and memory limits at 8 and 12, salt at
    // 16, check value at 32, and the secretstream header at 48, which init_push fills below.
    unsigned char head[kHeaderSize] = {};
    std::memcpy(head, kMagic, kMagicSize);
    head[6] = kFormatVersion;
    head[7] = kMethod;
    putLe32(head + 8, kOpsLimit);
    putLe32(head + 12, kMemLimitKiB);
    // The same salt serves every file this process encrypts with this password, so the key is
    // derived once.
    const auto salt = KeyStore::instance().encryptSalt(secret);
    std::memcpy(head + 16, salt.data(), kSaltSize);
    DerivedKey key;
    if (!KeyStore::instance().key(secret, salt.data(), kOpsLimit, kMemLimitKiB, key))
        return Result::NoLibrary;
    std::memcpy(head + 32, key.check.data(), kCheckSize);
    crypto_secretstream_xchacha20poly1305_state state;
    ::crypto_secretstream_xchacha20poly1305_init_push(&state, head + kAuthenticatedHead, key.stream.data());
    ::sodium_memzero(&key, sizeof key);
    // Written only after init_push has filled the header's last 24 bytes.
    if (!sink(reinterpret_cast<const char *>(head), kHeaderSize))
        return Result::WriteFailed;

    WipedBuffer plain(static_cast<size_t>(kChunkSize));
    std::vector<unsigned char> cipher(static_cast<size_t>(kChunkSize + kTagSize));
    qint64 done = 0;
    bool first = true;
    for (;;) {
        // A short read marks the final chunk; an input whose length is a multiple of kChunkSize
        // ends with an empty final chunk after a read of 0.
        const qint64 got = readFull(input, reinterpret_cast<char *>(plain.bytes.data()), kChunkSize);
        if (got < 0)
            return Result::ReadFailed;
        const bool last = got < kChunkSize;
        // push writes got + 17 bytes; the first chunk also authenticates the 48 header bytes, and
        // only the short last chunk carries TAG_FINAL, as decrypt requires.
        unsigned long long written = 0;
        ::crypto_secretstream_xchacha20poly1305_push(
            &state, cipher.data(), &written, plain.bytes.data(), static_cast<unsigned long long>(got),
            first ? head : nullptr, first ? kAuthenticatedHead : 0,
            last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : 0);
        first = false;
        done += got;
        // Progress is asked before the chunk is written, so a cancellation leaves this chunk
        // unwritten and the output without a final chunk, which decrypt reports as Damaged.
        if (!tellProgress(progress, done, totalSize))
            return Result::Cancelled;
        if (!sink(reinterpret_cast<const char *>(cipher.data()), static_cast<qint64>(written)))
            return Result::WriteFailed;
        if (last)
            return Result::Done;
    }
}

Result decrypt(QIODevice &input, qint64 totalSize, const QString &password, const Sink &sink,
               CryptProgress *progress)
{
    if (!sodiumReady())
        return Result::NoLibrary;
    const QByteArray secret = password.toUtf8();
    if (secret.isEmpty())
        return Result::EmptyPassword;

    unsigned char head[kHeaderSize] = {};
    // A read of fewer than 72 bytes is no error yet; the checks below choose between Damaged and
    // NewerVersion.
    const qint64 headRead = readFull(input, reinterpret_cast<char *>(head), kHeaderSize);
    if (headRead < 0)
        return Result::ReadFailed;
    // Order matters: wrong magic is Damaged; once version and method are readable, a later version
    // or another method is NewerVersion even in a cut header; only then is a short header or
    // version 0 Damaged.
    if (headRead < kMagicSize || std::memcmp(head, kMagic, kMagicSize) != 0)
        return Result::Damaged;
    if (headRead >= 8 && (head[6] > kFormatVersion || head[7] != kMethod))
        return Result::NewerVersion;
    if (headRead < kHeaderSize || head[6] != kFormatVersion)
        return Result::Damaged;
    const quint32 ops = getLe32(head + 8);
    const quint32 memKiB = getLe32(head + 12);
    // The limits are bounded before any derivation, so a header cannot demand more than 16 passes
    // or 1 GiB, and below 8 KiB no derivation is attempted.
    if (ops < crypto_pwhash_OPSLIMIT_MIN || ops > kMaxOpsLimit || memKiB < 8 || memKiB > kMaxMemLimitKiB)
        return Result::Damaged;

    DerivedKey key;
    // Uses the file's own salt and limits, so files of other runs decrypt; each distinct salt and
    // limits cost one derivation, then are cached.
    if (!KeyStore::instance().key(secret, head + 16, ops, memKiB, key))
        return Result::NoLibrary;
    // The check only tells the two failures apart: the stream's tags are what protect the content.
    if (::sodium_memcmp(key.check.data(), head + 32, kCheckSize) != 0) {
        ::sodium_memzero(&key, sizeof key);
        // The comparison above runs in constant time; the key is wiped before returning.
        return Result::WrongPassword;
    }
    crypto_secretstream_xchacha20poly1305_state state;
    const int init = ::crypto_secretstream_xchacha20poly1305_init_pull(&state, head + kAuthenticatedHead,
                                                                       key.stream.data());
    ::sodium_memzero(&key, sizeof key);
    // A secretstream header that libsodium refuses counts as damage.
    if (init != 0)
        return Result::Damaged;

    std::vector<unsigned char> cipher(static_cast<size_t>(kChunkSize + kTagSize));
    WipedBuffer plain(static_cast<size_t>(kChunkSize));
    // Counts input bytes, the header included, for the progress against totalSize.
    qint64 done = kHeaderSize;
    bool first = true;
    for (;;) {
        // Each read asks for a full chunk with its tag; the final chunk is the first shorter read.
        const qint64 got = readFull(input, reinterpret_cast<char *>(cipher.data()), kChunkSize + kTagSize);
        if (got < 0)
            return Result::ReadFailed;
        // The stream ended before its final chunk: a cut file.
        if (got < kTagSize)
            return Result::Damaged;
        unsigned long long length = 0;
        unsigned char tag = 0;
        // The first chunk is checked together with the 48 header bytes, so a changed limit, salt
        // or check value fails here, as does any changed, reordered or foreign chunk.
        if (::crypto_secretstream_xchacha20poly1305_pull(&state, plain.bytes.data(), &length, &tag,
                                                         cipher.data(), static_cast<unsigned long long>(got),
                                                         first ? head : nullptr,
                                                         first ? kAuthenticatedHead : 0) != 0)
            return Result::Damaged;
        first = false;
        // Example: a read of kChunkSize + 17 bytes must carry tag 0 and a shorter one TAG_FINAL;
        // any other tag, such as PUSH or REKEY, is refused.
        const bool full = got == kChunkSize + kTagSize;
        const bool final = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
        // Only a short chunk ends the stream, and a short chunk always does: anything else was
        // put together from pieces of streams.
        if (final == full || (tag != 0 && !final))
            return Result::Damaged;
        if (final) {
            // Any byte after the final chunk makes the file Damaged.
            char extra = 0;
            const qint64 more = input.read(&extra, 1);
            if (more < 0)
                return Result::ReadFailed;
            if (more > 0)
                return Result::Damaged;
        }
        done += got;
        if (!tellProgress(progress, done, totalSize))
            return Result::Cancelled;
        // An empty final chunk gives length 0, and the sink is not called.
        if (length > 0 &&
            !sink(reinterpret_cast<const char *>(plain.bytes.data()), static_cast<qint64>(length)))
            return Result::WriteFailed;
        if (final)
            return Result::Done;
    }
}

// Done gives an empty text; only the read and write failures use the direction, and the file-level
// failures name fileName.
QString errorText(Result result, const QString &fileName, bool encrypting)
{
    const QString direction = encrypting ? QStringLiteral("cryptage") : QStringLiteral("décryptage");
    switch (result) {
    case Result::Done:
        return {};
    case Result::Cancelled:
        return QStringLiteral("Opération annulée par l'utilisateur.");
    case Result::ReadFailed:
        return QStringLiteral("La lecture des données pendant le %1 a échoué.").arg(direction);
    case Result::WriteFailed:
        return QStringLiteral("L'écriture des données pendant le %1 a échoué.").arg(direction);
    case Result::EmptyPassword:
        return QStringLiteral(
            "Le mot de passe d'encryptage est vide : les données n'ont pas été transformées.");
    case Result::WrongPassword:
        return QStringLiteral("Le mot de passe ne permet pas de décrypter le fichier \"%1\" : il n'a pas été "
                              "décrypté.")
            .arg(fileName);
    case Result::Damaged:
        return QStringLiteral(
                   "Le fichier crypté \"%1\" est endommagé ou incomplet : il n'a pas été décrypté.")
            .arg(fileName);
    case Result::NewerVersion:
        return QStringLiteral(
                   "Le fichier crypté \"%1\" a été produit par une version plus récente de Sarvio : "
                   "il n'a pas été décrypté.")
            .arg(fileName);
    case Result::NoLibrary:
        return QStringLiteral(
                   "Le module de chiffrement n'a pu être initialisé : le fichier \"%1\" n'a pas été "
                   "transformé.")
            .arg(fileName);
    }
    // Reached only for a value outside the enumeration.
    return {};
}

// Wipes and drops every cached key and salt: the next encryption draws a new salt, and each
// password is derived again.
void forgetKeys()
{
    KeyStore::instance().clear();
}

int derivationCount()
{
    // The number of Argon2id derivations attempted in this process; cache hits are not counted.
    return KeyStore::instance().derivations();
}

} // namespace sv::engine::strongcrypt

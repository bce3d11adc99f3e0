/*
 * Makes and checks Argon2id password verifiers through libsodium, and keeps a small cache of pairs
 * already checked in this process. MakePasswordVerifier hashes with fixed limits.
 * PasswordMatchesVerifier first asks the cache, then checks the stored text's form and limits, and
 * only then lets libsodium compute. Both functions call sodiumReady before touching CheckedPairs,
 * so the cache's random key is drawn only after libsodium is set up. KeepOrMakePasswordVerifier
 * builds on the check and keeps a matching verifier rather than salting anew.
 */
#include "shared/PasswordVerifier.h"

#include <QHash>
#include <QRegularExpression>
#include <array>
#include <sodium.h>

namespace sv::shared {

namespace {

// The limits of new verifiers: the same moderate cost as the file keys.
constexpr unsigned long long kOpsLimit = 3;
// In bytes (64 MiB), as crypto_pwhash_str_alg takes it; the ceiling below is in KiB, like the "m="
// field of a stored verifier, so 1024 × 1024 KiB is 1 GiB.
constexpr size_t kMemLimit = 64u * 1024u * 1024u;
// The most a stored verifier may ask for.
constexpr unsigned long long kMaxOps = 16;
constexpr unsigned long long kMaxMemKiB = 1024ull * 1024ull;

// Initialises libsodium once per process. sodium_init returns 0, or 1 when already initialised,
// and -1 on failure, so only a failure makes this false for the whole run.
bool sodiumReady()
{
    static const bool ready = ::sodium_init() >= 0;
    return ready;
}

// Pairs already checked in this process, so that saving a job again does not pay Argon2id again.
// Found by a keyed digest of verifier and password: no password is kept as such.
class CheckedPairs
{
public:
    static CheckedPairs &instance()
    {
        static CheckedPairs pairs;
        return pairs;
    }
    bool contains(const QByteArray &verifier, const QByteArray &password) const
    {
        return m_ids.contains(id(verifier, password));
    }
    void add(const QByteArray &verifier, const QByteArray &password)
    {
        // At 64 entries the whole set is dropped rather than one entry; the pair being added then
        // starts a fresh set.
        if (m_ids.size() >= 64)
            m_ids.clear();
        m_ids.insert(id(verifier, password), true);
    }

private:
    // The key is random per process, so an id is meaningless outside this run and cannot be
    // matched against anything stored.
    CheckedPairs() { ::randombytes_buf(m_key.data(), m_key.size()); }
    QByteArray id(const QByteArray &verifier, const QByteArray &password) const
    {
        crypto_generichash_state state;
        ::crypto_generichash_init(&state, m_key.data(), m_key.size(), 32);
        // Only the low byte of the verifier's length is hashed, ahead of the verifier and password
        // bytes, all into one 32-byte keyed generichash digest.
        const unsigned char length[1] = {static_cast<unsigned char>(verifier.size() & 0xFF)};
        ::crypto_generichash_update(&state, length, 1);
        ::crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(verifier.constData()),
                                    static_cast<unsigned long long>(verifier.size()));
        ::crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(password.constData()),
                                    static_cast<unsigned long long>(password.size()));
        QByteArray out(32, Qt::Uninitialized);
        ::crypto_generichash_final(&state, reinterpret_cast<unsigned char *>(out.data()), 32);
        return out;
    }
    std::array<unsigned char, 32> m_key{};
    QHash<QByteArray, bool> m_ids;
};

} // namespace

QString MakePasswordVerifier(const QString &password)
{
    const QByteArray secret = password.toUtf8();
    // An empty password, or a library that failed to start, gives an empty verifier;
    // PasswordMatchesVerifier refuses an empty verifier, so such a result never verifies anything.
    if (secret.isEmpty() || !sodiumReady())
        return {};
    // crypto_pwhash_str_alg writes a NUL-terminated text of at most crypto_pwhash_STRBYTES bytes
    // here, which the QByteArray below copies up to the NUL.
    char out[crypto_pwhash_STRBYTES] = {};
    if (::crypto_pwhash_str_alg(out, secret.constData(), static_cast<unsigned long long>(secret.size()),
                                kOpsLimit, kMemLimit, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    const QByteArray verifier(out);
    // The new pair goes into the cache, so checking the same password right after saving costs no
    // second Argon2id run.
    CheckedPairs::instance().add(verifier, secret);
    return QString::fromLatin1(verifier);
}

bool PasswordMatchesVerifier(const QString &verifier, const QString &password)
{
    const QByteArray secret = password.toUtf8();
    // Trimmed before use; KeepOrMakePasswordVerifier returns this same trimmed form.
    const QByteArray stored = verifier.trimmed().toLatin1();
    if (secret.isEmpty() || stored.isEmpty() || !sodiumReady())
        return false;
    // A cached pair has already passed a full check in this process, so the form and limit tests
    // below need not run again.
    if (CheckedPairs::instance().contains(stored, secret))
        return true;
    // Accepts only Argon2id version 19 with p=1, at most ten digits for m and t, and base64 salt
    // and hash.
    static const QRegularExpression form(QStringLiteral(
        "^\\$argon2id\\$v=19\\$m=(\\d{1,10}),t=(\\d{1,10}),p=1\\$[A-Za-z0-9+/]+\\$[A-Za-z0-9+/]+$"));
    const QRegularExpressionMatch m = form.match(QString::fromLatin1(stored));
    // Refused before any hashing: more than 1 GiB of memory, more than 16 passes, or a text too
    // long for the crypto_pwhash_STRBYTES buffer. For example, "m=2097152" fails here without
    // being computed.
    if (!m.hasMatch() || m.captured(1).toULongLong() > kMaxMemKiB || m.captured(2).toULongLong() > kMaxOps ||
        stored.size() >= static_cast<qsizetype>(crypto_pwhash_STRBYTES))
        return false;
    // crypto_pwhash_str_verify returns 0 only when the password matches and reads the limits from
    // the stored text itself, which is why those limits are capped above.
    if (::crypto_pwhash_str_verify(stored.constData(), secret.constData(),
                                   static_cast<unsigned long long>(secret.size())) != 0)
        return false;
    CheckedPairs::instance().add(stored, secret);
    return true;
}

QString KeepOrMakePasswordVerifier(const QString &verifier, const QString &password)
{
    // A matching verifier is kept, so an unchanged password does not produce a new salt and a
    // changed file on every save.
    if (PasswordMatchesVerifier(verifier, password))
        return verifier.trimmed();
    return MakePasswordVerifier(password);
}

} // namespace sv::shared

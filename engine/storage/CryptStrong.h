#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;

namespace sv::engine {

class CryptProgress;

// The strong file encryption: an authenticated stream cipher (XChaCha20-Poly1305 in libsodium's
// secret stream) keyed from the password with Argon2id. Unlike the original cipher, a wrong
// password, a changed byte or a cut file is an error and never gives garbage.
//
// File format, version 1 (all numbers little-endian):
//     0  6   magic "SVENC" 0x1A
//     6  1   format version (1)
//     7  1   method (3)
//     8  4   Argon2id operations limit
//    12  4   Argon2id memory limit, in KiB
//    16 16   salt
//    32 16   key check: a subkey of the derived key, so a wrong password is told from damage
//    48 24   secret stream header (its random nonce: a new one for every file)
//    72 ..   the content in chunks of 65,536 bytes, each followed by its 17-byte tag; full chunks
//            are tagged "message", the last chunk (shorter, possibly empty) "final". The first
//            chunk authenticates the 48 bytes before the stream header as well.
// So the encrypted size follows from the plain size alone, and a file missing its final chunk
// is known to be incomplete.
//
// Keys. Argon2id is deliberately slow, too slow to run once per file of a backup of a million
// files. A process derives one key per password and salt and keeps it: the files it encrypts with
// one password share one random salt (so one derivation), while every file still gets its own
// random 192-bit nonce from the secret stream header, which is what keeps the stream cipher safe
// under one key for any number of files. Decryption reads the salt and limits from each header and
// derives once per distinct salt. The password counts as its UTF-8 bytes (every character
// counts, unlike the original cipher's cp1252 bytes).
namespace strongcrypt {

inline constexpr int kHeaderSize = 72;
inline constexpr qint64 kChunkSize = 65536;
inline constexpr int kTagSize = 17;
inline constexpr int kMagicSize = 6;

// The size of the encrypted form of `plain` bytes.
qint64 encryptedSize(qint64 plain);
// The plain size an encrypted file of `encrypted` bytes stands for; -1 when no plain size gives it.
qint64 plainSize(qint64 encrypted);
// True when the bytes begin with the format's magic (the method is then told by the header).
bool hasMagic(const QByteArray &start);

enum class Result
{
    Done,
    Cancelled,
    ReadFailed,
    WriteFailed,
    EmptyPassword,
    WrongPassword,
    Damaged,      // a changed byte, a cut file, data after the end
    NewerVersion, // a header of a later format
    NoLibrary,    // the cryptographic library could not start
};

// Streams the sink of a transformation: false is a write failure.
using Sink = std::function<bool(const char *, qint64)>;

// Encrypts `input` (read from where it stands to its end) into the sink. `totalSize` (the input's
// size, 0 when unknown) drives the percentage given to `progress` (may be null) after each chunk.
Result encrypt(QIODevice &input, qint64 totalSize, const QString &password, const Sink &sink,
               CryptProgress *progress = nullptr);
// Decrypts a whole file of the format. Nothing handed to the sink may be trusted unless the result
// is Done: a caller that writes a file removes it on any other result.
Result decrypt(QIODevice &input, qint64 totalSize, const QString &password, const Sink &sink,
               CryptProgress *progress = nullptr);

// The French text of a failed result for the file `fileName`.
QString errorText(Result result, const QString &fileName, bool encrypting);

// Forgets every derived key of the process (tests measure derivations with it).
void forgetKeys();
// How many Argon2id derivations the process has made.
int derivationCount();

} // namespace strongcrypt

} // namespace sv::engine

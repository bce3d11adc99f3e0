#pragma once

#include "CryptUi.h"
#include "engine/core/CopyHooks.h"
#include "engine/core/StoragePhases.h"

#include <QByteArray>
#include <QString>

class QIODevice;

namespace sv::engine {

struct TDuvarelRec;

// The file cipher of encrypted backups: a byte-wise additive cipher keyed by the password, with
// no header, magic or trailer, so an encrypted file keeps the name and length of the plain one.
//
// For a password of L bytes (its cp1252 bytes; characters outside cp1252 count as '?', as the
// stored digests see them) whose byte values add up to KeySum, a byte P at position i of a block
// (i from 1, restarting with every 2048-byte block of the input) becomes
//     C = (P + K[(i - 1) mod L] + L + KeySum + (i mod 256)) mod 256
// and decryption subtracts the same amount. Only the low 8 bits of each sum matter, so 8-bit
// arithmetic gives the exact residue. An empty password cannot key the cipher: nothing is
// transformed.
//
// The password is never written to a log, a trace or an error text.

inline constexpr int kCryptBlockSize = 2048;
// Files above these sizes get a progress window (transformation, content comparison).
inline constexpr qint64 kCryptWindowThreshold = 512000;
inline constexpr qint64 kCompareWindowThreshold = 1048576;

// The encryption methods, as the job record and the restore information keep them: the original
// cipher above, and the strong authenticated one (CryptStrong.h) that a file announces by its
// header. The job file names the original 2.
inline constexpr quint8 kCryptMethod = 0;
inline constexpr quint8 kCryptMethodStrong = 3;

// The method of an encrypted file: kCryptMethodStrong when it begins with the strong format's
// header, else kCryptMethod (the original cipher has no header). Reads at the start of the open
// descriptor without moving it.
quint8 CryptMethodOfFile(int fd);

// The error text of a job whose stored password does not match its digest.
inline const QString kPasswordCheckFailed =
    QStringLiteral("Impossible de continuer, le contrôle du mot de passe a échoué. Regénérez la copie "
                   "depuis l'éditeur de copies.");

// The error text of a job that asks its password at run start when nobody can type it (a run
// without a screen): the run stops rather than copying in plain.
inline const QString kPasswordNeedsUser =
    QStringLiteral("Le mot de passe de cryptage doit être saisi au lancement de la copie : impossible sans "
                   "utilisateur. La copie n'a pas été effectuée.");

// Transforms a whole text of bytes as consecutive blocks of 2048 (the last one shorter). Empty
// when the password is empty.
QByteArray CryptBytes(const QByteArray &data, const QString &password, bool encrypt);

// Reads `input` from its start and appends the transformed bytes to `output`: with the original
// cipher (kCryptMethod) in blocks of 2048 bytes, with kCryptMethodStrong as a stream of the strong
// format (decrypting then fails on a wrong password, a changed byte or a cut input). `progress` (may be null)
// is told the percentage after each block; when it answers stop, `cancelled` is set and the loop ends with
// the block in hand. False with a French text in `error` when the password is empty or a read
// or write fails.
[[nodiscard]] bool CryptTransform(quint8 method, QIODevice &input, QIODevice &output, const QString &password,
                                  bool encrypt, CryptProgress *progress = nullptr, bool *cancelled = nullptr,
                                  QString *error = nullptr);

// Encrypts or decrypts a file of the job in place. Does nothing (returns 0) unless the job
// encrypts (EncryptOpt/Use) and the file exists. Returns the length of the transformed content.
// Encryption uses the job's method; decryption the method the file shows (CryptMethodOfFile), so
// files left by either method decrypt, and a strong file that does not authenticate is an error
// that leaves it as it was.
//
// With `writeBack` the file is streamed through a temporary file beside it which then takes its
// name, so the file never needs its size in memory and is left either untouched or completely
// transformed: an error (empty password, unreadable file, full disc) or a cancellation keeps the
// file as it was, returns 0 and gives a French text in `error`. A cancellation also sets the
// run's cancellation flag. Without `writeBack` nothing is written: the original cipher keeps the
// length, and the strong one's follows from it (only a decryption reads the file's header).
//
// A file larger than 512,000 bytes gets the progress window of `ui` (the installed CryptUi when
// null), and the copy window's pause and cancel buttons are disabled meanwhile.
qint64 CryptFileInPlace(const QString &path, TDuvarelRec &rec, bool encrypt, bool writeBack,
                        QString *error = nullptr, CryptUi *ui = nullptr);

// Encrypts or decrypts the file `from` into the file `to`, which is replaced only once the
// transformed content is complete: it is written to a hidden temporary name beside `to`
// (kCryptTempPrefix, the process id, mode 0600, flushed to disc) and renamed over it, so `to` is always
// either its previous content or the whole new one, and `from` is never changed. A replaced file
// keeps its permissions. Same conditions, progress window and cancellation as CryptFileInPlace;
// returns the length written, 0 with a French text in `error` when nothing was replaced.
qint64 CryptFileTo(const QString &from, const QString &to, TDuvarelRec &rec, bool encrypt,
                   QString *error = nullptr, CryptUi *ui = nullptr);

// The temporary names of CryptFileTo: ".svtmp-<pid>-XXXXXX".
inline const QString kCryptTempPrefix = QStringLiteral(".svtmp-");

// Removes what a killed run left in `folder`: the files and folders (one level deep) named
// `prefix` + "<pid>-..." whose process no longer runs. Those of a live process, and anything
// that is not a regular file or such a folder, are left alone; links are removed, never followed.
// Returns how many were removed.
int RemoveStaleWorkFiles(const QString &folder, const QString &prefix);

// True when the decrypted content of the encrypted copy has the same MD5 digest as the source.
// False when either file is missing or the job does not encrypt. A job of the strong method
// counts a copy that is not of its method, or that does not authenticate, as different: the
// copy is made again, encrypted as the job now says. When a digest cannot be
// computed (a file that cannot be read) the result is false and `ok` receives false; with `ok`
// null the copy window then shows "Impossible de calculer la somme de contrôle pour %s. Le fichier
// doit être ouvert. La copie est forcée." with the source's file name. An encrypted copy larger
// than 1,048,576 bytes gets the progress window (decrypting, the source's file name).
bool CryptSameContent(const QString &source, const QString &encryptedCopy, TDuvarelRec &rec,
                      bool *ok = nullptr, CryptUi *ui = nullptr);

// The password step of a run, once, before anything is copied. Nothing when the job does not
// encrypt. With EncryptOpt/Ask the password entry dialog is shown (without a screen, that is
// with the screenless CryptUi, the run stops with kPasswordNeedsUser): Annuler switches encryption
// off for this run (the files are copied in plain), OK makes the typed text the password and
// its digest the hash. Otherwise the stored digest must match the unscrambled password (both
// trimmed, without regard to case) and the password must not be empty; a job of the strong method
// checks its Argon2id verifier instead, and with Ask gets a verifier of the typed password for the
// restore information (no MD5 digest). Returns the error text that stops the run, empty when it
// may go on.
QString CryptCheckPassword(TDuvarelRec &rec, CryptUi *ui = nullptr);

// The password dialog of existing encrypted data (restores, archives): true when the user
// confirmed, `password` then holds the text; false leaves `password` unchanged.
bool AskPassword(QString &password, int wording, CryptUi *ui = nullptr);

// The encryption of the copy engine for one job: files are encrypted in place before they take
// their target's name, the plain size of an encrypted target is its size, and contents are
// compared through CryptSameContent. The record must outlive the object.
class CryptHooks final : public EncryptionHooks
{
public:
    explicit CryptHooks(TDuvarelRec &rec, CryptUi *ui = nullptr) : m_rec(rec), m_ui(ui) {}

    QString encryptInPlace(const QString &file, qint64 *encryptedSize) override;
    qint64 plainSize(const QString &target) override;
    bool contentsEqual(const QString &source, const QString &target, bool *ok) override;

private:
    TDuvarelRec &m_rec;
    CryptUi *m_ui = nullptr;
};

// The run's encryption phase: the password step at the start of the run and the copy engine's
// encryption for the run's record.
class CryptPhase final : public EncryptionPhase
{
public:
    // `ui` (may be null: the installed CryptUi) shows the password entry and progress windows.
    explicit CryptPhase(CryptUi *ui = nullptr) : m_ui(ui) {}
    bool available() const override { return true; }
    QString checkParameters(TDuvarelRec &rec, EngineUi &ui) override;
    EncryptionHooks *encryption(TDuvarelRec &rec) override;

private:
    CryptUi *m_ui = nullptr;
    std::unique_ptr<CryptHooks> m_hooks;
};

} // namespace sv::engine

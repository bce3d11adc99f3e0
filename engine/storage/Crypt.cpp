#include "Crypt.h"

#include "CryptStrong.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "engine/core/FileAttributes.h"
#include "platform/Cp1252.h"
#include "shared/PasswordVerifier.h"
#include "shared/Scrambler.h"
#include "shared/SharedProcs.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>

namespace sv::engine {

namespace {

// Blocks handed to the progress window at a time: the cipher restarts its position counter
// every 2048 bytes, so reading 64 blocks at once gives the same bytes as reading them one by one
// (only the last block of the input may be short) while the window is told 64 times less often.
constexpr qint64 kChunkBlocks = 64;
constexpr qint64 kChunkSize = kChunkBlocks * kCryptBlockSize;

const QString kCancelledText = QStringLiteral("Opération annulée par l'utilisateur.");
const QString kEmptyPasswordText =
    QStringLiteral("Le mot de passe d'encryptage est vide : les données n'ont pas été transformées.");

// The amount added to the byte at each position of a block (index 0 is position 1). Only the low
// 8 bits of K + L + KeySum + (i mod 256) count, so the sums may wrap freely.
using CipherTable = std::array<quint8, kCryptBlockSize>;

bool makeTable(const QString &password, CipherTable &table)
{
    const QByteArray key = platform::toCp1252(password);
    if (key.isEmpty())
        return false;
    const quint64 length = static_cast<quint64>(key.size());
    quint64 keySum = 0;
    for (const char c : key)
        keySum += static_cast<quint8>(c);
    for (int i = 1; i <= kCryptBlockSize; ++i) {
        const quint64 k = static_cast<quint8>(key.at((i - 1) % key.size()));
        table[static_cast<size_t>(i - 1)] =
            static_cast<quint8>(k + length + keySum + static_cast<quint64>(i % 256));
    }
    return true;
}

// Transforms `size` bytes that start at a block boundary.
void applyTable(char *data, qint64 size, const CipherTable &table, bool encrypt)
{
    auto *bytes = reinterpret_cast<quint8 *>(data);
    for (qint64 offset = 0; offset < size; offset += kCryptBlockSize) {
        const qint64 end = std::min<qint64>(offset + kCryptBlockSize, size);
        if (encrypt) {
            for (qint64 j = offset; j < end; ++j)
                bytes[j] = static_cast<quint8>(bytes[j] + table[static_cast<size_t>(j - offset)]);
        } else {
            for (qint64 j = offset; j < end; ++j)
                bytes[j] = static_cast<quint8>(bytes[j] - table[static_cast<size_t>(j - offset)]);
        }
    }
}

// Reads as many bytes as `buffer` holds unless the input ends first; -1 on a read error.
qint64 readFull(QIODevice &input, QByteArray &buffer)
{
    qint64 filled = 0;
    while (filled < buffer.size()) {
        const qint64 got = input.read(buffer.data() + filled, buffer.size() - filled);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        filled += got;
    }
    return filled;
}

QString directionWord(bool encrypt)
{
    return encrypt ? QStringLiteral("cryptage") : QStringLiteral("décryptage");
}

enum class CipherResult
{
    Done,
    Cancelled,
    Failed,
};

// The block loop shared by the transformations and the content comparison: reads `input` from its
// start, transforms it and hands every transformed piece to `sink` (false from the sink is a
// write failure).
CipherResult runCipher(QIODevice &input, const CipherTable &table, bool encrypt, CryptProgress *progress,
                       const std::function<bool(const char *, qint64)> &sink, QString *error)
{
    if (!input.isSequential() && !input.seek(0)) {
        if (error)
            *error =
                QStringLiteral("La lecture des données pendant le %1 a échoué.").arg(directionWord(encrypt));
        return CipherResult::Failed;
    }
    const qint64 total = input.isSequential() ? 0 : input.size();
    qint64 done = 0;
    QByteArray buffer(static_cast<int>(kChunkSize), Qt::Uninitialized);
    for (;;) {
        const qint64 got = readFull(input, buffer);
        if (got < 0) {
            if (error)
                *error = QStringLiteral("La lecture des données pendant le %1 a échoué.")
                             .arg(directionWord(encrypt));
            return CipherResult::Failed;
        }
        if (got == 0)
            return CipherResult::Done;
        applyTable(buffer.data(), got, table, encrypt);
        done += got;
        if (progress && total > 0) {
            const int percent = static_cast<int>(std::lround(static_cast<double>(done) * 100.0 / total));
            if (!progress->report(std::min(percent, 100)))
                return CipherResult::Cancelled;
        }
        if (!sink(buffer.constData(), got)) {
            if (error)
                *error = QStringLiteral("L'écriture des données pendant le %1 a échoué.")
                             .arg(directionWord(encrypt));
            return CipherResult::Failed;
        }
        if (got < buffer.size())
            return CipherResult::Done;
    }
}

CryptUi &uiOr(CryptUi *ui)
{
    return ui ? *ui : CryptUi::instance();
}

// One transformation of an open file from its start by either cipher, into the sink; the bytes
// handed on are counted in `produced`.
CipherResult runEither(QIODevice &input, qint64 size, bool strong, const QString &password,
                       const CipherTable &table, bool encrypt, CryptProgress *progress,
                       const std::function<bool(const char *, qint64)> &sink, const QString &fileName,
                       qint64 *produced, QString *error)
{
    qint64 count = 0;
    const auto counted = [&](const char *data, qint64 n) {
        count += n;
        return sink(data, n);
    };
    CipherResult result = CipherResult::Done;
    if (!strong) {
        result = runCipher(input, table, encrypt, progress, counted, error);
    } else if (!input.isSequential() && !input.seek(0)) {
        result = CipherResult::Failed;
        if (error)
            *error = strongcrypt::errorText(strongcrypt::Result::ReadFailed, fileName, encrypt);
    } else {
        const strongcrypt::Result r = encrypt
                                          ? strongcrypt::encrypt(input, size, password, counted, progress)
                                          : strongcrypt::decrypt(input, size, password, counted, progress);
        result = r == strongcrypt::Result::Done        ? CipherResult::Done
                 : r == strongcrypt::Result::Cancelled ? CipherResult::Cancelled
                                                       : CipherResult::Failed;
        if (result == CipherResult::Failed && error)
            *error = strongcrypt::errorText(r, fileName, encrypt);
    }
    if (produced)
        *produced = count;
    return result;
}

// Whether an open file carries the strong format's header; the file is left at its start.
bool startsStrong(QIODevice &input)
{
    const QByteArray start = input.peek(strongcrypt::kMagicSize);
    return strongcrypt::hasMagic(start);
}

// Keeps the copy window's pause and cancel buttons disabled while a progress window of ours
// handles the cancellation.
class CopyButtonsLock
{
public:
    explicit CopyButtonsLock(bool active) : m_active(active)
    {
        if (m_active)
            EngineUi::instance().copyWindow().setButtonsEnabled(false);
    }
    ~CopyButtonsLock()
    {
        if (m_active)
            EngineUi::instance().copyWindow().setButtonsEnabled(true);
    }
    CopyButtonsLock(const CopyButtonsLock &) = delete;
    CopyButtonsLock &operator=(const CopyButtonsLock &) = delete;

private:
    bool m_active = false;
};

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Files are named by their bytes (a name need not be UTF-8), so they are opened by POSIX calls
// and only then handed to a QFile.

// Opens a regular file for reading; the errno of the failure otherwise. Opened without blocking
// so that a FIFO put in its place cannot hang the run.
int openForReading(const QByteArray &native, QFile &file)
{
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return EINVAL;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return EIO;
    }
    return 0;
}

// The transformed file is written beside the original under a short hidden name (so that a name
// near the file-system limit still has room for it), and takes the original's name only once
// complete, as a QSaveFile would; a link is followed to the file it names.
class FileReplacement
{
public:
    explicit FileReplacement(const QByteArray &native)
    {
        char resolved[PATH_MAX];
        m_target = ::realpath(native.constData(), resolved) ? QByteArray(resolved) : native;
    }
    ~FileReplacement() { cancel(); }
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    // Creates the temporary file with the permissions of the original; 0 or the errno.
    int open(mode_t mode)
    {
        const qsizetype slash = m_target.lastIndexOf('/');
        const QByteArray folder = slash < 0 ? QByteArray(".") : m_target.left(qMax<qsizetype>(slash, 1));
        for (int tries = 0; tries < 8; ++tries) {
            m_temp = folder + (folder.endsWith('/') ? "" : "/") + ".svcrypt" +
                     QByteArray::number(QRandomGenerator::global()->generate(), 36);
            const int fd = ::open(m_temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd < 0) {
                m_temp.clear();
                return errno;
            }
            ::fchmod(fd, mode & 07777);
            if (!m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
                ::close(fd);
                cancel();
                return EIO;
            }
            return 0;
        }
        m_temp.clear();
        return EEXIST;
    }
    QFile &file() { return m_file; }
    // Flushes, syncs and renames over the original; 0 or the errno (the original then stays).
    int commit()
    {
        int error = 0;
        if (!m_file.flush())
            error = EIO;
        if (error == 0)
            ::fsync(m_file.handle()); // not every file system can: the rename still orders the data
        m_file.close();
        if (error == 0 && ::rename(m_temp.constData(), m_target.constData()) != 0)
            error = errno;
        if (error != 0) {
            cancel();
            return error;
        }
        m_temp.clear();
        return 0;
    }
    void cancel()
    {
        m_file.close();
        if (!m_temp.isEmpty())
            ::unlink(m_temp.constData());
        m_temp.clear();
    }

private:
    QByteArray m_target;
    QByteArray m_temp;
    QFile m_file;
};

} // namespace

QByteArray CryptBytes(const QByteArray &data, const QString &password, bool encrypt)
{
    CipherTable table;
    if (!makeTable(password, table))
        return {};
    QByteArray out = data;
    applyTable(out.data(), out.size(), table, encrypt);
    return out;
}

bool CryptTransform(quint8 method, QIODevice &input, QIODevice &output, const QString &password, bool encrypt,
                    CryptProgress *progress, bool *cancelled, QString *error)
{
    if (cancelled)
        *cancelled = false;
    CipherTable table;
    if (!makeTable(password, table)) {
        setError(error, kEmptyPasswordText);
        return false;
    }
    const qint64 size = input.isSequential() ? 0 : input.size();
    const CipherResult result = runEither(
        input, size, method == kCryptMethodStrong, password, table, encrypt, progress,
        [&output](const char *data, qint64 n) { return output.write(data, n) == n; }, QString(), nullptr,
        error);
    if (result == CipherResult::Cancelled) {
        if (cancelled)
            *cancelled = true;
        setError(error, kCancelledText);
    }
    return result == CipherResult::Done;
}

qint64 CryptFileInPlace(const QString &path, TDuvarelRec &rec, bool encrypt, bool writeBack, QString *error,
                        CryptUi *ui)
{
    setError(error, QString());
    const TEncryptOpts &opts = rec.options.encrypt;
    const QByteArray native = FileAttributes::nativePath(path);
    const FileStat info = FileAttributes::stat(native, true);
    if (!opts.use || !info.exists || info.isDir)
        return 0;
    const QString fileName = shared::LastPathComponent(path);

    CipherTable table;
    if (!makeTable(opts.key, table)) {
        setError(error, kEmptyPasswordText);
        return 0;
    }
    // The original cipher keeps the length and the strong one's follows from it: without writing
    // back there is nothing to transform.
    if (!writeBack && encrypt)
        return opts.method == kCryptMethodStrong ? strongcrypt::encryptedSize(info.size) : info.size;

    QFile input;
    if (const int failed = openForReading(native, input); failed != 0) {
        setError(error, QStringLiteral("Impossible d'ouvrir le fichier \"%1\" : %2.")
                            .arg(fileName, FileAttributes::systemErrorText(failed)));
        return 0;
    }
    const qint64 size = input.size();
    const bool strong = encrypt ? opts.method == kCryptMethodStrong : startsStrong(input);
    if (!writeBack)
        return strong ? std::max<qint64>(0, strongcrypt::plainSize(size)) : size;

    // The transformed bytes go to a temporary file beside the original, which takes its name only
    // once complete: the file is never cut short, and its size is never held in memory.
    FileReplacement output(native);
    if (const int failed = output.open(info.mode); failed != 0) {
        setError(error, QStringLiteral("Impossible d'écrire le fichier \"%1\" : %2.")
                            .arg(fileName, FileAttributes::systemErrorText(failed)));
        return 0;
    }

    const bool withWindow = size > kCryptWindowThreshold;
    std::unique_ptr<CryptProgress> window;
    if (withWindow)
        window = uiOr(ui).progressWindow(fileName, encrypt, &rec.run);
    CopyButtonsLock lock(withWindow);

    QString failure;
    QFile &out = output.file();
    qint64 produced = 0;
    const CipherResult result = runEither(
        input, size, strong, opts.key, table, encrypt, window.get(),
        [&out](const char *data, qint64 n) { return out.write(data, n) == n; }, fileName, &produced,
        &failure);
    input.close();
    window.reset();

    if (result != CipherResult::Done) {
        output.cancel();
        if (result == CipherResult::Cancelled) {
            rec.run.cancelRequested = true;
            rec.run.pauseRequested = false;
            failure = kCancelledText;
        }
        setError(error, failure);
        return 0;
    }
    if (const int failed = output.commit(); failed != 0) {
        setError(error, QStringLiteral("Impossible d'écrire le fichier \"%1\" : %2.")
                            .arg(fileName, FileAttributes::systemErrorText(failed)));
        return 0;
    }
    return produced;
}

namespace {

QByteArray folderOfNative(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

qint64 CryptFileTo(const QString &from, const QString &to, TDuvarelRec &rec, bool encrypt, QString *error,
                   CryptUi *ui)
{
    setError(error, QString());
    if (!rec.options.encrypt.use) {
        setError(error, QStringLiteral("L'encryptage n'est pas activé pour cette copie."));
        return 0;
    }
    CipherTable table;
    if (!makeTable(rec.options.encrypt.key, table)) {
        setError(error, kEmptyPasswordText);
        return 0;
    }
    const QString fileName = shared::LastPathComponent(to);
    const QByteArray source = FileAttributes::nativePath(from);
    const QByteArray target = FileAttributes::nativePath(to);

    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = in < 0 ? errno : EINVAL;
        if (in >= 0)
            ::close(in);
        setError(error, QStringLiteral("Impossible d'ouvrir le fichier \"%1\" : %2.")
                            .arg(shared::LastPathComponent(from), systemText(e)));
        return 0;
    }
    QFile input;
    input.open(in, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    const bool strong = encrypt ? rec.options.encrypt.method == kCryptMethodStrong : startsStrong(input);

    // The new content goes to a hidden name of ours beside the target: a rename within one folder
    // is atomic, and a run killed meanwhile leaves the target as it was and a temporary file that
    // the next run recognises by its process id.
    QByteArray temp = folderOfNative(target) + '/' + kCryptTempPrefix.toLatin1() +
                      QByteArray::number(::getpid()) + "-XXXXXX";
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        setError(
            error,
            QStringLiteral("Impossible d'écrire le fichier \"%1\" : %2.").arg(fileName, systemText(errno)));
        return 0;
    }
    struct stat old;
    if (::stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(out, old.st_mode & 07777);
    QFile output;
    output.open(out, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);

    const bool withWindow = st.st_size > kCryptWindowThreshold;
    std::unique_ptr<CryptProgress> window;
    if (withWindow)
        window = uiOr(ui).progressWindow(fileName, encrypt, &rec.run);
    CopyButtonsLock lock(withWindow);

    QString failure;
    qint64 produced = 0;
    const CipherResult result = runEither(
        input, st.st_size, strong, rec.options.encrypt.key, table, encrypt, window.get(),
        [&output](const char *data, qint64 n) { return output.write(data, n) == n; }, fileName, &produced,
        &failure);
    input.close();
    window.reset();
    output.close();

    int writeError = 0;
    if (result == CipherResult::Done && ::fsync(out) != 0)
        writeError = errno;
    if (::close(out) != 0 && writeError == 0)
        writeError = errno;
    if (result == CipherResult::Done && writeError == 0 &&
        ::rename(temp.constData(), target.constData()) != 0)
        writeError = errno;
    if (result != CipherResult::Done || writeError != 0) {
        ::unlink(temp.constData());
        if (result == CipherResult::Cancelled) {
            rec.run.cancelRequested = true;
            rec.run.pauseRequested = false;
            failure = kCancelledText;
        } else if (writeError != 0) {
            failure = QStringLiteral("Impossible d'écrire le fichier \"%1\" : %2.")
                          .arg(fileName, systemText(writeError));
        }
        setError(error, failure);
        return 0;
    }
    // The rename itself reaches the disc with the folder.
    const int dir = ::open(folderOfNative(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return produced;
}

int RemoveStaleWorkFiles(const QString &folder, const QString &prefix)
{
    const QByteArray lead = prefix.toLatin1();
    const int dirFd = ::open(FileAttributes::nativePath(folder).constData(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (dirFd < 0)
        return 0;
    QList<QByteArray> names;
    FileAttributes::listFolder(dirFd, names);
    int removed = 0;
    for (const QByteArray &name : std::as_const(names)) {
        if (!name.startsWith(lead))
            continue;
        const QByteArray rest = name.mid(lead.size());
        const qsizetype dash = rest.indexOf('-');
        bool ok = false;
        const qint64 pid = dash > 0 ? rest.left(dash).toLongLong(&ok) : 0;
        if (!ok || pid <= 0 || pid > INT_MAX)
            continue;
        // Only a process that no longer exists left it behind; a live one (this process, a
        // parallel run) is still working with it.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        // A private work folder goes with what it holds, never through a link.
        if (FileAttributes::removeTreeAt(dirFd, name))
            ++removed;
    }
    ::close(dirFd);
    return removed;
}

bool CryptSameContent(const QString &source, const QString &encryptedCopy, TDuvarelRec &rec, bool *ok,
                      CryptUi *ui)
{
    if (ok)
        *ok = true;
    const QByteArray nativeSource = FileAttributes::nativePath(source);
    const QByteArray nativeCopy = FileAttributes::nativePath(encryptedCopy);
    const QString sourceName = shared::LastPathComponent(source);
    if (!rec.options.encrypt.use || !FileAttributes::stat(nativeSource, true).isFile ||
        !FileAttributes::stat(nativeCopy, true).isFile)
        return false;
    CipherTable table;
    if (!makeTable(rec.options.encrypt.key, table))
        return false;

    const auto unreadable = [&] {
        if (ok) {
            *ok = false;
        } else {
            EngineUi::instance().copyWindow().addWarning(
                QStringLiteral("Impossible de calculer la somme de contrôle pour %1. Le fichier doit être "
                               "ouvert. La copie est forcée.")
                    .arg(sourceName));
        }
        return false;
    };

    QFile copy;
    if (openForReading(nativeCopy, copy) != 0)
        return unreadable();

    // A strong job reads its copies only in its own format: a copy of the original cipher is
    // different, so the next copy encrypts it as the job now says.
    const bool strong = rec.options.encrypt.method == kCryptMethodStrong;
    if (strong && !startsStrong(copy))
        return false;

    QByteArray copyDigest;
    {
        const bool withWindow = copy.size() > kCompareWindowThreshold;
        std::unique_ptr<CryptProgress> window;
        if (withWindow)
            window = uiOr(ui).progressWindow(sourceName, false, &rec.run);
        CopyButtonsLock lock(withWindow);
        QCryptographicHash hash(QCryptographicHash::Md5);
        QString failure;
        const CipherResult result = runEither(
            copy, copy.size(), strong, rec.options.encrypt.key, table, false, window.get(),
            [&hash](const char *data, qint64 n) {
                hash.addData(QByteArrayView(data, n));
                return true;
            },
            sourceName, nullptr, &failure);
        if (result == CipherResult::Cancelled) {
            rec.run.cancelRequested = true;
            rec.run.pauseRequested = false;
            return false;
        }
        // A strong copy that does not authenticate (damaged, or made with another password) is
        // simply not the same content: it is copied again. A read error is the unreadable case.
        if (result == CipherResult::Failed)
            return strong && copy.error() == QFileDevice::NoError ? false : unreadable();
        copyDigest = hash.result();
    }

    QFile plain;
    if (openForReading(nativeSource, plain) != 0)
        return unreadable();
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&plain))
        return unreadable();
    return hash.result() == copyDigest;
}

QString CryptCheckPassword(TDuvarelRec &rec, CryptUi *ui)
{
    TEncryptOpts &opts = rec.options.encrypt;
    if (!opts.use)
        return {};
    if (opts.ask) {
        CryptUi &entry = uiOr(ui);
        // The screenless base has nobody to type the password: a plain copy would be a choice
        // nobody made, so the run stops instead.
        if (typeid(entry) == typeid(CryptUi))
            return kPasswordNeedsUser;
        QString typed;
        if (!entry.passwordEntry(&typed)) {
            // Annuler chosen by the user: this run copies in plain.
            opts.use = false;
            return {};
        }
        opts.key = typed;
        if (opts.method == kCryptMethodStrong) {
            // What the restore checks the password against; a strong job keeps no MD5 digest.
            opts.hash.clear();
            opts.verifier = shared::MakePasswordVerifier(typed);
        } else {
            opts.hash = shared::PasswordDigest(typed);
        }
        return {};
    }
    if (opts.method == kCryptMethodStrong) {
        if (opts.key.isEmpty() || !shared::PasswordMatchesVerifier(opts.verifier, opts.key))
            return kPasswordCheckFailed;
        return {};
    }
    const QString stored = opts.hash.trimmed().toLower();
    const QString computed = shared::PasswordDigest(opts.key).trimmed().toLower();
    // An empty password cannot key the cipher: every file would fail, so the run stops here.
    if (stored != computed || opts.key.isEmpty())
        return kPasswordCheckFailed;
    return {};
}

quint8 CryptMethodOfFile(int fd)
{
    char start[strongcrypt::kMagicSize] = {};
    const ssize_t got = ::pread(fd, start, sizeof start, 0);
    if (got == static_cast<ssize_t>(sizeof start) &&
        strongcrypt::hasMagic(QByteArray::fromRawData(start, sizeof start)))
        return kCryptMethodStrong;
    return kCryptMethod;
}

bool AskPassword(QString &password, int wording, CryptUi *ui)
{
    QString typed;
    if (!uiOr(ui).askPassword(&typed, wording))
        return false;
    password = typed;
    return true;
}

QString CryptHooks::encryptInPlace(const QString &file, qint64 *encryptedSize)
{
    if (encryptedSize)
        *encryptedSize = 0;
    if (!m_rec.options.encrypt.use)
        return QStringLiteral("L'encryptage n'est pas activé pour cette copie.");
    if (!FileAttributes::stat(file, true).isFile)
        return QStringLiteral("Le fichier \"%1\" à crypter est introuvable.")
            .arg(shared::LastPathComponent(file));
    QString error;
    const qint64 size = CryptFileInPlace(file, m_rec, true, true, &error, m_ui);
    if (!error.isEmpty())
        return error;
    if (encryptedSize)
        *encryptedSize = size;
    return {};
}

qint64 CryptHooks::plainSize(const QString &target)
{
    const FileStat info = FileAttributes::stat(target, true);
    if (!info.isFile)
        return -1;
    // The strong format's size follows from the plain size: a file of the original cipher (same
    // size as its source) never matches it, so the job's next copy encrypts it anew.
    if (m_rec.options.encrypt.method == kCryptMethodStrong)
        return strongcrypt::plainSize(info.size);
    return info.size;
}

bool CryptHooks::contentsEqual(const QString &source, const QString &target, bool *ok)
{
    bool readable = true;
    const bool equal = CryptSameContent(source, target, m_rec, &readable, m_ui);
    if (ok)
        *ok = readable;
    return equal;
}

QString CryptPhase::checkParameters(TDuvarelRec &rec, EngineUi &ui)
{
    (void)ui; // the password windows are the encryption's own
    return CryptCheckPassword(rec, m_ui);
}

EncryptionHooks *CryptPhase::encryption(TDuvarelRec &rec)
{
    m_hooks = std::make_unique<CryptHooks>(rec, m_ui);
    return m_hooks.get();
}

} // namespace sv::engine

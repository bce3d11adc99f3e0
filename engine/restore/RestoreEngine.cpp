#include "RestoreEngine.h"

#include "RestoreEngineParts.h"
#include "RestorePaths.h"
#include "engine/core/FileAttributes.h"
#include "engine/core/FileCopy.h"
#include "engine/core/TrayMessages.h"
#include "engine/storage/Crypt.h"
#include "engine/storage/CryptStrong.h"
#include "engine/storage/CryptUi.h"
#include "engine/storage/ZipArchive.h"
#include "engine/storage/ZipInflate.h"
#include "platform/Clock.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/RegFile.h"
#include "platform/Registry.h"
#include "shared/JobFile.h"
#include "shared/PasswordVerifier.h"
#include "shared/SharedProcs.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sv::engine {

namespace {

// Blocks of a restored plain copy: large enough that the system calls cost nothing next to the
// data, small enough that progress and a cancellation are seen several times a second. A whole
// number of cipher blocks, so an encrypted file is decrypted block by block as it is copied.
constexpr qint64 kCopyBlockSize = 1 << 20;
static_assert(kCopyBlockSize % kCryptBlockSize == 0);

using namespace restorepaths;
using namespace restoreparts;

QString folderOf(const QString &path)
{
    qsizetype i = path.size() - 1;
    while (i >= 0 && !isSeparator(path.at(i)))
        --i;
    return path.left(i + 1);
}

QString fileNameOf(const QString &path)
{
    return shared::LastPathComponent(path);
}

// Nanoseconds since the epoch of a file's last write.
qint64 mtimeNs(const FileStat &st)
{
    return st.mtimeSec * 1000000000LL + st.mtimeNsec;
}

// A descriptor closed when it goes out of scope.
struct Fd
{
    int fd = -1;
    Fd() = default;
    explicit Fd(int d) : fd(d) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Opens a file of the backup for reading; a file deeper than the system's path limit is reached
// through its folders. O_NONBLOCK: a FIFO put in the backup's place returns at once (and is then
// refused as not being a file) instead of waiting for a writer.
int openBackedUp(const QString &path)
{
    const QByteArray native = FileAttributes::nativePath(path);
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    return FileAttributes::openLongPath(native, flags);
}

// The backed-up file open as `fd` is a file (its facts in `st`), read blocking from now on.
bool checkBackedUpFile(const Fd &fd, struct ::stat &st)
{
    if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    // O_NONBLOCK is the only status flag it was opened with.
    ::fcntl(fd.fd, F_SETFL, 0);
    return true;
}

// The backed-up file open for reading, with its facts: false when it is missing or not a file.
bool openBackedUpFile(const QString &path, Fd &fd, struct ::stat &st)
{
    fd.fd = openBackedUp(path);
    if (fd.fd < 0)
        return false;
    return checkBackedUpFile(fd, st);
}

// The MD5 digest of an open file from its start, decrypted first when `key` is given (by the
// cipher the file shows). Empty when it cannot be read, or decrypted as the strong format.
QByteArray digestOf(int fd, const QString *key)
{
    static std::vector<char> buffer(kCopyBlockSize);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (key && CryptMethodOfFile(fd) == kCryptMethodStrong) {
        QFile input;
        if (!input.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            return {};
        const strongcrypt::Result r =
            strongcrypt::decrypt(input, input.size(), *key, [&hash](const char *data, qint64 n) {
                hash.addData(QByteArrayView(data, n));
                pumpEvents();
                return true;
            });
        if (r != strongcrypt::Result::Done) {
            errno = EINVAL;
            return {};
        }
        return hash.result();
    }
    for (;;) {
        const ssize_t n = readFull(fd, buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (n == 0)
            break;
        if (key) {
            const QByteArray plain = CryptBytes(QByteArray(buffer.data(), n), *key, false);
            if (plain.size() != n)
                return {};
            hash.addData(plain);
        } else {
            hash.addData(QByteArrayView(buffer.data(), n));
        }
        pumpEvents();
        if (n < static_cast<ssize_t>(buffer.size()))
            break;
    }
    return hash.result();
}

QString digestError(const QString &path, int error)
{
    return QStringLiteral("Impossible de calculer la somme de contrôle de \"%1\" : %2")
        .arg(path, FileAttributes::systemErrorText(error));
}

// The hidden temporary name under which a file is written before it takes its name. A name may
// be 255 bytes, the longest a folder entry can be: the temporary name keeps only a short head of
// it (cut where a character begins), so it always fits.
QByteArray temporaryName(const QByteArray &name)
{
    qsizetype keep = std::min<qsizetype>(name.size(), 40);
    while (keep > 0 && keep < name.size() && (static_cast<uchar>(name.at(keep)) & 0xC0) == 0x80)
        --keep;
    return '.' + name.left(keep) + ".svtmp" + QByteArray::number(QRandomGenerator::global()->generate(), 36);
}

// Creates the temporary file beside `name` in the folder open as `dirFd`. Never through a link:
// O_EXCL refuses any existing entry, a link included.
int createTemporary(int dirFd, const QByteArray &name, QByteArray &temp)
{
    for (int tries = 0; tries < 8; ++tries) {
        temp = temporaryName(name);
        const int fd =
            ::openat(dirFd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Ends the copy into the temporary file `temp`: closed, then renamed over `name` when the copy
// (`ok`) and the close succeeded, else removed. The rename replaces whatever has the name, a link
// included, and never follows it.
bool commitTemporary(int dirFd, const QByteArray &temp, const QByteArray &name, int out, bool ok)
{
    if (::close(out) != 0)
        ok = false;
    if (ok)
        ok = ::renameat(dirFd, temp.constData(), dirFd, name.constData()) == 0;
    if (!ok)
        ::unlinkat(dirFd, temp.constData(), 0);
    return ok;
}

// Writes `size` bytes to `out` block by block; `beforeBlock` (offset) says whether to write the
// next block, `afterBlock` (bytes written) whether to go on.
template <typename Before, typename After>
bool writeBlocks(int out, const char *data, qint64 size, Before beforeBlock, After afterBlock)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = std::min<qint64>(kCopyBlockSize, size - done);
        if (!beforeBlock(done) || !FileAttributes::writeAll(out, data + done, n))
            return false;
        done += n;
        if (!afterBlock(done))
            return false;
    }
    return true;
}

// An archive entry's times on the file open as `out` (its DOS time; none when unknown).
void setEntryTimes(int out, qint64 mtimeSec)
{
    if (mtimeSec <= 0)
        return;
    FileStat times;
    times.mtimeSec = mtimeSec;
    times.atimeSec = mtimeSec;
    FileAttributes::copyTimes(out, times);
}

// The folder of a given path and the file's name in it, for the callers that name a file by its
// path (the folder itself is taken as given, links included).
bool openParent(const QString &path, Fd &dir, QByteArray &name)
{
    const QByteArray native = FileAttributes::nativePath(path);
    const qsizetype slash = native.lastIndexOf('/');
    name = native.mid(slash + 1);
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : native.left(slash);
    if (name.isEmpty())
        return false;
    dir.fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd < 0 && errno == ENAMETOOLONG)
        dir.fd = FileAttributes::openByComponents(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, false);
    return dir.fd >= 0;
}

} // namespace

namespace restoreparts {

// Lets the progress window's buttons work, at most every 50 ms.
void pumpEvents()
{
    static QElapsedTimer last;
    if (!last.isValid() || last.elapsed() >= 50) {
        QCoreApplication::processEvents();
        last.restart();
    }
}

// --- the data of a file written by a worker ---------------------------------------------------

RestoreFileTask::~RestoreFileTask()
{
    if (dirFd >= 0)
        ::close(dirFd);
    if (inFd >= 0)
        ::close(inFd);
}

void RestoreFileTask::run(const std::atomic<bool> &stop)
{
    const auto stopped = [&stop] { return stop.load(std::memory_order_acquire); };
    if (stopped())
        return;
    Fd in(inFd);
    inFd = -1;
    struct ::stat st;
    if (!zip && (in.fd >= 0 ? !checkBackedUpFile(in, st) : !openBackedUpFile(backedUp, in, st)))
        return;
    const int out = createTemporary(dirFd, name, temp);
    if (out < 0) {
        temp.clear();
        return;
    }
    bool complete = false;
    if (zip) {
        size.store(raw.size, std::memory_order_relaxed);
        std::unique_ptr<char[]> scratch;
        const char *bytes = inflateZipEntry(raw, scratch);
        complete = bytes && writeBlocks(
                                out, bytes, raw.size,
                                [&](qint64 offset) {
                                    return !(writeFault && *writeFault && !(*writeFault)(target, offset));
                                },
                                [&](qint64 written) {
                                    done.store(written, std::memory_order_relaxed);
                                    return !stopped();
                                });
        if (complete)
            setEntryTimes(out, mtimeSec);
    } else {
        ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        const FileStat sourceStat = FileAttributes::fromStat(st);
        size.store(st.st_size, std::memory_order_relaxed);
        FileCopySteps steps;
        steps.blockSize = kCopyBlockSize;
        if (writeFault && *writeFault) {
            steps.transform = [this](char *, qint64, qint64 offset) { return (*writeFault)(target, offset); };
        }
        steps.afterBlock = [&](qint64 copied) {
            done.store(copied, std::memory_order_relaxed);
            return !stopped();
        };
        complete = copyFileBlocks(in.fd, out, steps).outcome == FileCopyResult::Outcome::Complete &&
                   finishOpenCopy(out, sourceStat, false,
                                  keepMode ? std::optional<mode_t>(sourceStat.mode) : std::nullopt);
    }
    if (::close(out) != 0)
        complete = false;
    if (!complete) {
        ::unlinkat(dirFd, temp.constData(), 0);
        temp.clear();
    }
    // The data is no longer needed once written: memory in flight stays what the queue holds.
    raw.data = std::vector<char>();
    ok = complete;
}

bool RestoreFileTask::commit()
{
    if (!ok || temp.isEmpty())
        return false;
    if (::renameat(dirFd, temp.constData(), dirFd, name.constData()) != 0) {
        discard();
        return false;
    }
    temp.clear();
    return true;
}

void RestoreFileTask::discard()
{
    if (!temp.isEmpty())
        ::unlinkat(dirFd, temp.constData(), 0);
    temp.clear();
    ok = false;
}

} // namespace restoreparts

// --- token and folder map ----------------------------------------------------------------------

bool ReadRestoreToken(const QString &settingsPath, TRestoreToken &token)
{
    platform::IniFile ini(settingsPath);
    if (!ini.exists())
        return false;
    StoredPathMap paths;
    const QString s = kRestoreSection;
    token.settingsPath = settingsPath;
    token.listingPath = paths.map(ini.readString(s, QStringLiteral("ListFile")).trimmed());
    token.compressed = ini.readBool(s, QStringLiteral("Compressed"), false);
    token.zipProtected = ini.readBool(s, QStringLiteral("CProtected"), false);
    token.archiveName = ini.readString(s, QStringLiteral("CFileName")).trimmed();
    if (token.archiveName.isEmpty())
        token.archiveName = kDefaultArchiveName;
    token.encrypted = ini.readBool(s, QStringLiteral("Encrypted"), false);
    token.passwordHash = ini.readString(s, QStringLiteral("PasswordHash"));
    token.encryptionMethod =
        ini.readInteger(s, QStringLiteral("EncryptionMethod"), 0) == kStrongEncryptionMethod
            ? kCryptMethodStrong
            : 0;
    token.passwordVerifier = ini.readString(s, QStringLiteral("PasswordVerifier")).trimmed();
    token.backupFolder =
        withoutTrailingSeparators(paths.map(ini.readString(s, QStringLiteral("Destination")).trimmed()));
    token.sources = withoutTrailingSeparators(ini.readString(s, QStringLiteral("Sources")).trimmed());
    token.restoreRegistry = ini.readBool(s, QStringLiteral("SaveRegistry"), false);
    token.registryFileName = ini.readString(s, QStringLiteral("RegistryFileName")).trimmed();
    if (token.registryFileName.isEmpty())
        token.registryFileName = kDefaultRegistryFileName;

    // A backup medium mounted elsewhere (or a burnt disc) carries its settings file beside the
    // backup: its own folder is then the backup folder.
    const QString own = withoutTrailingSeparators(folderOf(QFileInfo(settingsPath).absoluteFilePath()));
    if (!QFileInfo(token.backupFolder).isDir() && QFileInfo(own).isDir())
        token.backupFolder = own;
    if (!token.listingPath.isEmpty() && !QFileInfo(token.listingPath).isFile()) {
        const QString beside = withTrailingSeparator(own) + fileNameOf(token.listingPath);
        if (QFileInfo(beside).isFile())
            token.listingPath = beside;
    }
    return true;
}

void TRestoreFolderMap::add(const QString &root, const QString &target)
{
    const QString r = withTrailingSeparator(root.trimmed());
    const QString t = withTrailingSeparator(target.trimmed());
    if (r.isEmpty() || t.isEmpty())
        return;
    m_exact.insert(r, t);
    m_folded.insert(r.toLower(), t);
}

QString TRestoreFolderMap::targetFor(const QString &root) const
{
    const QString r = withTrailingSeparator(root);
    auto it = m_exact.constFind(r);
    if (it != m_exact.constEnd())
        return *it;
    auto folded = m_folded.constFind(r.toLower());
    if (folded != m_folded.constEnd())
        return *folded;
    return r;
}

// --- windows ---------------------------------------------------------------------------------

RestoreUi::RestoreUi(EngineUi *engine, CryptUi *crypt) : m_engine(engine), m_crypt(crypt) {}

RestoreUi::~RestoreUi() = default;

EngineUi &RestoreUi::engine() const
{
    return m_engine ? *m_engine : EngineUi::instance();
}

CryptUi &RestoreUi::crypt() const
{
    return m_crypt ? *m_crypt : CryptUi::instance();
}

MsgAnswer RestoreUi::messageBox(const QString &text, MsgIcon icon, MsgButtons buttons)
{
    return engine().messageBox(QStringLiteral("Sarvio"), text, icon, buttons);
}

int RestoreUi::abortRetryIgnore(const QString &text, bool warning, int unattended)
{
    engine().messageBox(QStringLiteral("Sarvio"), text, warning ? MsgIcon::Warning : MsgIcon::Error,
                        MsgButtons::Ok);
    return unattended;
}

bool RestoreUi::askPassword(QString *password, int wording)
{
    return crypt().askPassword(password, wording);
}

std::unique_ptr<RestoreProgress> RestoreUi::progressWindow()
{
    return std::make_unique<SilentRestoreProgress>();
}

QString RestoreUi::openFileDialog(const QString &title, const QString &filter)
{
    return engine().openFileDialog(title, filter, QString());
}

void RestoreUi::trayMessage(const QString &text)
{
    sendTrayMessage(2, text);
}

void RestoreUi::finalPause()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
}

// --- engine ----------------------------------------------------------------------------------

bool RestoreEngine::stopRequested() const
{
    return m_rec.run.cancelRequested || (m_progress && m_progress->cancelRequested());
}

bool RestoreEngine::openArchive(const QString &path, const QString &zipPassword, QString *error)
{
    m_archive = std::make_unique<ZipArchive>();
    if (!zipPassword.isEmpty())
        m_archive->setReadPassword(zipPassword);
    const QString failure = m_archive->open(path, ZipArchive::OpenMode::ReadOnly);
    if (!failure.isEmpty()) {
        m_archive.reset();
        if (error)
            *error = failure;
        return false;
    }
    return true;
}

bool RestoreEngine::askAndCheckPassword(const TRestoreToken &token)
{
    for (;;) {
        QString password;
        if (!m_ui.askPassword(&password, PasswordForFiles))
            return false;
        const bool strong = token.encryptionMethod == kCryptMethodStrong;
        const QString digest = strong ? QString() : shared::JobFile::passwordDigest(password);
        // A strong backup is checked against its Argon2id verifier; without one (a settings file
        // made by hand) the files themselves refuse a wrong password.
        bool accept = strong ? token.passwordVerifier.isEmpty() ||
                                   shared::PasswordMatchesVerifier(token.passwordVerifier, password)
                             : digest.trimmed().toLower() == token.passwordHash.trimmed().toLower();
        if (!accept) {
            const int answer = m_ui.abortRetryIgnore(
                QStringLiteral(
                    "Le mot de passe entré ne peut être vérifié par Sarvio.\r\nIl semble être erroné."),
                true, DialogAbort);
            if (answer == DialogAbort)
                return false;
            if (answer == DialogRetry)
                continue;
            accept = true;
        }
        m_rec.options.encrypt.use = true;
        m_rec.options.encrypt.method = token.encryptionMethod;
        m_rec.options.encrypt.key = password;
        m_rec.options.encrypt.hash = digest;
        return true;
    }
}

bool RestoreEngine::copyInto(int dirFd, const QByteArray &name, const QString &target,
                             const QString &backedUp, bool keepMode, bool decrypt, QString *why)
{
    m_progress->setFilePercent(0);
    Fd in;
    struct ::stat st;
    if (!openBackedUpFile(backedUp, in, st))
        return false;
    ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const FileStat sourceStat = FileAttributes::fromStat(st);
    const bool strong = decrypt && CryptMethodOfFile(in.fd) == kCryptMethodStrong;
    // A backup of the strong method holds only files of its format: anything else in its place
    // would be "decrypted" by the original cipher into garbage without a word.
    if (decrypt && !strong && m_rec.options.encrypt.method == kCryptMethodStrong) {
        if (why)
            *why = strongcrypt::errorText(strongcrypt::Result::Damaged, fileNameOf(backedUp), false);
        return false;
    }
    QByteArray temp;
    const int out = createTemporary(dirFd, name, temp);
    if (out < 0)
        return false;

    const qint64 size = st.st_size;
    if (strong) {
        // Streamed through the authenticated decryption into the temporary file, which takes the
        // target's name only when the whole file authenticated: a wrong password, a changed byte
        // or a cut file leaves nothing behind.
        QFile input;
        if (!input.open(in.fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            return commitTemporary(dirFd, temp, name, out, false);
        qint64 written = 0;
        bool stopped = false;
        const strongcrypt::Result r =
            strongcrypt::decrypt(input, size, m_rec.options.encrypt.key, [&](const char *data, qint64 n) {
                if (writeFault && !writeFault(target, written))
                    return false;
                qint64 done = 0;
                while (done < n) {
                    const ssize_t w = ::write(out, data + done, static_cast<size_t>(n - done));
                    if (w < 0 && errno == EINTR)
                        continue;
                    if (w <= 0)
                        return false;
                    done += w;
                }
                written += n;
                if (size > 0)
                    m_progress->setFilePercent(
                        static_cast<int>(std::min<qint64>(100, input.pos() * 100 / size)));
                pumpEvents();
                if (stopRequested()) {
                    stopped = true;
                    return false;
                }
                return true;
            });
        bool ok = r == strongcrypt::Result::Done;
        if (!ok && !stopped && why)
            *why = strongcrypt::errorText(r, fileNameOf(backedUp), false);
        if (ok)
            ok = finishOpenCopy(out, sourceStat, false,
                                keepMode ? std::optional<mode_t>(sourceStat.mode) : std::nullopt);
        return commitTemporary(dirFd, temp, name, out, ok);
    }
    // Plain reads and writes for an encrypted backup (decrypted block by block on its way) and
    // under a write fault that watches each block; otherwise the kernel copies the blocks.
    FileCopySteps steps;
    steps.blockSize = kCopyBlockSize;
    if (writeFault || decrypt) {
        steps.transform = [&](char *data, qint64 n, qint64 offset) {
            if (writeFault && !writeFault(target, offset))
                return false;
            if (!decrypt)
                return true;
            const QByteArray plain = CryptBytes(QByteArray(data, n), m_rec.options.encrypt.key, false);
            if (plain.size() != n)
                return false;
            std::memcpy(data, plain.constData(), static_cast<size_t>(n));
            return true;
        };
    }
    steps.afterBlock = [&](qint64 copied) {
        if (size > 0)
            m_progress->setFilePercent(static_cast<int>(std::min<qint64>(100, copied * 100 / size)));
        pumpEvents();
        return !stopRequested();
    };
    bool ok = copyFileBlocks(in.fd, out, steps).outcome == FileCopyResult::Outcome::Complete;
    if (ok)
        ok = finishOpenCopy(out, sourceStat, false,
                            keepMode ? std::optional<mode_t>(sourceStat.mode) : std::nullopt);
    return commitTemporary(dirFd, temp, name, out, ok);
}

bool RestoreEngine::extractInto(int dirFd, const QByteArray &name, const QString &target,
                                const QString &entry)
{
    if (!m_archive)
        return false;
    QString entryName = entry;
    entryName.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qint64 index = m_archive->locate(entryName);
    if (index < 0)
        return false;
    ZipArchive::EntryInfo info;
    if (!m_archive->entryInfo(index, &info) || info.isDir)
        return false;

    m_progress->setFilePercent(0);
    // An unencrypted entry of a bounded size is inflated in one piece by libdeflate, its CRC
    // checked here; any other is streamed by libzip.
    ZipRawEntry raw;
    const bool whole = m_archive->readRawEntry(index, kZipInflateLimit, &raw);
    QByteArray temp;
    const int out = createTemporary(dirFd, name, temp);
    if (out < 0)
        return false;
    if (whole) {
        std::unique_ptr<char[]> scratch;
        const char *bytes = inflateZipEntry(raw, scratch);
        bool ok = bytes && writeBlocks(
                               out, bytes, raw.size,
                               [&](qint64 offset) { return !(writeFault && !writeFault(target, offset)); },
                               [&](qint64 written) {
                                   if (raw.size > 0)
                                       m_progress->setFilePercent(
                                           static_cast<int>(std::min<qint64>(100, written * 100 / raw.size)));
                                   pumpEvents();
                                   return !stopRequested();
                               });
        if (ok)
            setEntryTimes(out, info.mtimeSec);
        return commitTemporary(dirFd, temp, name, out, ok);
    }
    qint64 done = 0;
    QString error;
    bool ok = m_archive->readEntry(
        index,
        [&](const char *data, qint64 size) {
            if (writeFault && !writeFault(target, done))
                return false;
            if (!FileAttributes::writeAll(out, data, size))
                return false;
            done += size;
            if (info.size > 0)
                m_progress->setFilePercent(static_cast<int>(std::min<qint64>(100, done * 100 / info.size)));
            pumpEvents();
            return !stopRequested();
        },
        &error);
    if (ok)
        setEntryTimes(out, info.mtimeSec);
    return commitTemporary(dirFd, temp, name, out, ok);
}

bool RestoreEngine::restoreCopyFile(const QString &backedUp, const QString &target, bool keepMode)
{
    Fd dir;
    QByteArray name;
    return openParent(target, dir, name) && copyInto(dir.fd, name, target, backedUp, keepMode, false);
}

bool RestoreEngine::restoreExtract(const QString &target, const QString &entry)
{
    Fd dir;
    QByteArray name;
    return openParent(target, dir, name) && extractInto(dir.fd, name, target, entry);
}

int RestoreEngine::restoreDecide(const QString &entry, const QString &backedUp, const QString &target,
                                 const TRestoreToken &token)
{
    Fd dir;
    QByteArray name;
    if (!openParent(target, dir, name))
        dir.fd = -1;
    return decideAt(entry, backedUp, dir.fd, name, target, token);
}

int RestoreEngine::decideAt(const QString &entry, const QString &backedUp, int dirFd, const QByteArray &name,
                            const QString &target, const TRestoreToken &token, int *backupFd)
{
    // The target is looked at in its folder, itself: a link in its place is an entry of its own
    // (the restore replaces it), never the file it points to.
    const FileStat t = dirFd >= 0 ? FileAttributes::statAt(dirFd, name, false) : FileStat();
    const bool targetExists = t.exists && !t.isDir;
    if ((token.restoreMode == 1 && !targetExists) || (token.restoreMode == 2 && targetExists))
        return RestoreSkip;

    // The digest of the target's present content (empty with `error` set when it cannot be read).
    const auto targetDigest = [&](QString *error) -> QByteArray {
        Fd fd(::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct ::stat st;
        if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            *error = digestError(target, fd.fd < 0 ? errno : EINVAL);
            return {};
        }
        ::fcntl(fd.fd, F_SETFL, ::fcntl(fd.fd, F_GETFL) & ~O_NONBLOCK);
        const QByteArray digest = digestOf(fd.fd, nullptr);
        if (digest.isEmpty())
            *error = digestError(target, errno);
        return digest;
    };

    int result = RestoreDoIt;
    // The restored file takes the target's name by a rename, so a read-only target needs no
    // change here: it is replaced only when the restore really happens.
    if (targetExists && !t.isSymlink && !token.overwriteReadOnly && FileAttributes::isReadOnly(t.mode)) {
        result = RestoreCantRestore;
        if (token.messageIfCantRestore) {
            const MsgAnswer answer = askInOrder(
                QStringLiteral(
                    "Impossible de restaurer :\r\n\r\n%1\r\n\r\nLe fichier de destination existe déjà "
                    "et ne peut être écrasé.\r\nContinuer ?")
                    .arg(backedUp),
                MsgIcon::Warning, MsgButtons::YesNo);
            result = answer == MsgAnswer::Yes ? RestoreCantRestore : RestoreStopAll;
        }
    }

    if (token.compressed) {
        QString entryName = entry;
        entryName.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const qint64 index = m_archive ? m_archive->locate(entryName) : -1;
        ZipArchive::EntryInfo info;
        if (index < 0 || !m_archive->entryInfo(index, &info) || info.isDir) {
            if (!token.messageIfMissing)
                return RestoreCantRestore;
            const MsgAnswer answer = askInOrder(
                QStringLiteral(
                    "Impossible de restaurer :\r\n\r\n%1\r\n\r\nLe fichier n'est plus présent dans "
                    "l'archive de sauvegarde.\r\nContinuer ?")
                    .arg(fileNameOf(backedUp)),
                MsgIcon::Warning, MsgButtons::YesNo);
            return answer == MsgAnswer::Yes ? RestoreCantRestore : RestoreStopAll;
        }
        // DOS times have a two-second resolution: times are compared at that resolution.
        const qint64 entrySec = FileAttributes::evenSeconds(info.mtimeSec);
        const qint64 targetSec = FileAttributes::evenSeconds(t.mtimeSec);
        switch (token.constraint) {
        case 1:
            if (targetExists && t.isFile && t.size == info.size) {
                QString error;
                const QByteArray plain = targetDigest(&error);
                QCryptographicHash hash(QCryptographicHash::Md5);
                const bool read = !plain.isEmpty() && m_archive->readEntry(
                                                          index,
                                                          [&](const char *data, qint64 size) {
                                                              hash.addData(QByteArrayView(data, size));
                                                              return true;
                                                          },
                                                          &error);
                if (read && hash.result() == plain)
                    return RestoreSkip;
            }
            break;
        case 2:
            if (targetExists && entrySec >= targetSec)
                return RestoreSkip;
            break;
        case 3:
            if (targetExists && targetSec >= entrySec)
                return RestoreSkip;
            break;
        default:
            break;
        }
        return result;
    }

    Fd backup;
    struct ::stat bst;
    if (!openBackedUpFile(backedUp, backup, bst)) {
        if (!token.messageIfMissing)
            return RestoreCantRestore;
        const MsgAnswer answer = askInOrder(
            QStringLiteral("Impossible de restaurer :\r\n\r\n%1\r\n\r\nLe fichier n'est plus présent dans le "
                           "répertoire de restauration.\r\nContinuer ?")
                .arg(backedUp),
            MsgIcon::Warning, MsgButtons::YesNo);
        return answer == MsgAnswer::Yes ? RestoreCantRestore : RestoreStopAll;
    }
    const FileStat b = FileAttributes::fromStat(bst);
    switch (token.constraint) {
    case 1:
        // A target that does not exist differs from anything: nothing to compare. An encrypted
        // copy is compared by its decrypted content.
        if (targetExists) {
            QString error;
            const QByteArray left =
                digestOf(backup.fd, token.encrypted ? &m_rec.options.encrypt.key : nullptr);
            if (left.isEmpty())
                error = digestError(backedUp, errno);
            const QByteArray right = left.isEmpty() ? QByteArray() : targetDigest(&error);
            if (left.isEmpty() || right.isEmpty())
                askInOrder(error, MsgIcon::Warning, MsgButtons::Ok);
            else if (left == right)
                return RestoreSkip;
        }
        break;
    case 2:
        if (targetExists && mtimeNs(b) >= mtimeNs(t))
            return RestoreSkip;
        break;
    case 3:
        if (targetExists && mtimeNs(t) >= mtimeNs(b))
            return RestoreSkip;
        break;
    default:
        break;
    }
    // The file looked at is the one copied: it is not opened a second time.
    if (backupFd && result == RestoreDoIt &&
        (token.constraint != 1 || ::lseek(backup.fd, 0, SEEK_SET) == 0)) {
        *backupFd = backup.fd;
        backup.fd = -1;
    }
    return result;
}
bool RestoreEngine::restoreRegistry(const TRestoreToken &token)
{
    QString file = withTrailingSeparator(folderOf(token.settingsPath)) + token.registryFileName;
    if (!QFileInfo(file).isFile()) {
        const MsgAnswer answer = m_ui.messageBox(
            QStringLiteral("Impossible de restaurer le registre car le fichier contenant les \r\ndonnées à "
                           "appliquer est introuvable.\r\nSouhaitez-vous le sélectionner manuellement ?"),
            MsgIcon::Question, MsgButtons::YesNo);
        if (answer != MsgAnswer::Yes)
            return false;
        file = m_ui.openFileDialog(QStringLiteral("Restauration du registre"),
                                   QStringLiteral("Extraits du registre (*.reg) |*.reg"));
        if (file.isEmpty() || !QFileInfo(file).isFile())
            return false;
    }
    platform::Registry registry;
    QString error;
    return platform::importFile(registry, file, &error);
}

void RestoreEngine::progressLine(int decision, const QString &target)
{
    if (!m_progress->showsText())
        return;
    QString text;
    const QString name = fileNameOf(target);
    switch (decision) {
    case RestoreSkip:
        text = QStringLiteral("Le fichier \"%1\" ne correspond pas au critère de copie, il a été passé.")
                   .arg(name);
        break;
    case RestoreDoIt:
        text = QStringLiteral("Le fichier \"%1\" a été correctement restauré.").arg(name);
        break;
    default:
        text = QStringLiteral("Impossible de restaurer \"%1\".").arg(name);
        break;
    }
    m_progress->addLine(Clock::now(), text, decision);
}

// --- report ----------------------------------------------------------------------------------

int RestoreSuccessRate(const TRestoreResult &result)
{
    const int total = result.failed + result.skipped + result.restored;
    if (result.failed == 0 || total == 0)
        return 100;
    return 100 - (result.failed * 100) / total;
}

QString RestoreReportText(const TRestoreResult &result)
{
    return QStringLiteral(
               "Fichiers restaurés : %1\nFichiers ne correspondant pas aux critères de restauration : "
               "%2\nFichiers n'ayant pu être restaurés : %3\nTaux de succès : %4%\nListe des fichiers "
               "n'ayant pu être restaurés :\n(les fichiers sont listés par rapport à leur répertoire "
               "relatif de restauration)\n----------------------------------------------------\n%5")
               .arg(result.restored)
               .arg(result.skipped)
               .arg(result.failed)
               .arg(RestoreSuccessRate(result))
               .arg(result.failedFiles.join(QLatin1Char('\n')))
           // The reasons that are not a plain failed copy (a refused listing line, a link in the way).
           + (result.notes.isEmpty()
                  ? QString()
                  : QStringLiteral("\n----------------------------------------------------\n") +
                        result.notes.join(QLatin1Char('\n')));
}

} // namespace sv::engine
